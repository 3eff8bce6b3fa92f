/*
 * Runs the data side of one transfer at a time, from Begin until the connection and files are
 * closed. The socket layer calls the On... hooks and DataIn, which write to the local file, raise
 * events for the host or assemble listing lines, while uploads move forward as SendPending is
 * called. Errors are kept in three places: failure_ ends the running action, fileError_ lets a
 * download run on but decides its result, and closeError_ marks data that may be incomplete. Each
 * holds the first error until the next Begin clears it.
 */
#include "components/clients/ftp_data.h"

#include <cstdio>
#include <cstdlib>

#include "components/clients/ftp.h"
#include "components/clients/ftp_replies.h"
#include "net/winsock_library.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr size_t kNoteSize = 160;
// Winsock codes start here; OnError uses it to tell socket errors from local file codes.
constexpr int kFirstWinsockError = 10000;

}  // namespace

bool FtpDataConnection::Prepare(platform::Hwnd window) {
    if (!InitializeOn(window)) return false;
    KeepSystemBufferSizes(true);
    return SetMaxLineSize(kDataBufferSize) == 0;
}

void FtpDataConnection::Destroy() {
    CloseFiles();
    std::free(block_);
    block_ = nullptr;
    localFile_.Free();
    line_.Free();
    DataListener::Destroy();
}

// End comes first because closing the previous transfer can still raise events and record errors;
// the resets below then wipe them, so nothing old leaks into the new result. The count starts at
// the restart offset, so Transfer events show the position in the whole file.
int FtpDataConnection::Begin(DataMode mode, const char* localFile, int32_t offset,
                             bool skipSummary) {
    End();
    mode_ = mode;
    offset_ = offset;
    count_ = offset;
    skipSummary_ = skipSummary;
    sent_ = false;
    blockStart_ = blockLength_ = 0;
    line_.Clear();
    lineCut_ = false;
    fileTried_ = false;
    failure_ = fileError_ = closeError_ = 0;
    failureText_ = fileErrorText_ = nullptr;
    if (!localFile_.Assign(localFile)) return kOutOfMemory;
    // Listings are lines; everything else passes through as the socket delivers it.
    if (mode == DataMode::Listing) return SetLineTerminator(kCrLf, 2);
    return SetLineTerminator(nullptr, 0);
}

// For a transfer that delivered no bytes DataIn never ran and fileTried_ is still false, so the
// file is created here. In other modes, or after a first attempt, the open does nothing.
void FtpDataConnection::Complete() {
    // An empty file arrived as no data at all.
    OpenDownloadFile();
    CloseFiles();
}

void FtpDataConnection::Abandon() {
    StopListening();
    // Read before the teardown below, so that EndTransfer is raised only for a connection that was
    // really up.
    const bool wasConnected = Connected();
    if (SocketOpen()) {
        // At once, even from inside this connection's own receive pass: the server has to see
        // the transfer end before it reads ABOR. What was still coming is thrown away.
        const WinsockTable& w = Winsock();
        // Linger on with a zero timeout makes the close a reset. Notifications are switched off
        // before it, so no further message for this socket is requested.
        const ws::Linger abortive{1, 0};
        w.WSAAsyncSelect(socket_, window_, 0, 0);
        w.setsockopt(socket_, ws::kSolSocket, ws::kSoLinger,
                     reinterpret_cast<const char*>(&abortive), sizeof abortive);
        CleanUp();
    }
    CloseFiles();
    if (wasConnected) owner_.Raise(TESSARO_FTP_END_TRANSFER);
}

void FtpDataConnection::End() {
    StopListening();
    if (SocketOpen()) Close(0);
    CloseFiles();
}

int FtpDataConnection::ConnectTo(uint32_t address, uint16_t port) {
    if (SocketOpen()) Close(0);
    remoteAddress_ = address;
    remotePort_ = port;
    return Connect();
}

// Can be called repeatedly, as closed files are skipped. A failing close of the written file
// counts as a write error, since the last data may not have reached the disk.
void FtpDataConnection::CloseFiles() {
    if (writer_.IsOpen() && !writer_.Close())
        FileFailed(kFtpFileWriteFailed, kFtpFileWriteFailedText);
    if (reader_ != platform::kInvalidFile) {
        platform::FileClose(reader_);
        reader_ = platform::kInvalidFile;
    }
}

void FtpDataConnection::Fail(int code, const char* text) {
    if (failure_ != 0) return;
    failure_ = code;
    failureText_ = text;
}

// Only the first error becomes the download's result, but every call can raise an Error event.
// After a failed create, for example, each block reports the file as not open while fileError_
// keeps the create code.
void FtpDataConnection::FileFailed(int code, const char* text, bool report) {
    if (fileError_ == 0) {
        fileError_ = code;
        fileErrorText_ = text;
    }
    if (report) OnError(code, text);
}

// --- the connection's hooks ------------------------------------------------------------------

void FtpDataConnection::OnConnect(int code, const char*) {
    if (code != 0) {
        // Passive mode: the server's port cannot be reached; the server would wait for ever.
        Fail(code & 0xFFFF, nullptr);
        return;
    }
    count_ = offset_;
    // A download's file waits for its first data: a transfer the server refuses leaves a
    // file the host already has as it was.
    if (mode_ == DataMode::Upload) OpenUploadFile();
    owner_.Raise(TESSARO_FTP_START_TRANSFER);
}

// A failure is told twice: an Error event carries the local file code, and Fail sets the code that
// ends the action. The send block is allocated once and kept for later uploads until Destroy.
void FtpDataConnection::OpenUploadFile() {
    reader_ =
        platform::FileOpenForRead(localFile_.c_str(), platform::kShareRead | platform::kShareWrite);
    if (reader_ == platform::kInvalidFile) {
        OnError(offset_ != 0 ? kFtpFileSeekFailed : kFtpFileOpenFailed, kFtpFileOpenFailedText);
        Fail(kFtpNoLocalFile, kFtpCantReadLocalFileText);
        return;
    }
    if (offset_ != 0 && !platform::FileSeek(reader_, offset_)) {
        OnError(kFtpFileSeekFailed, kFtpFileOpenFailedText);
        Fail(kFtpLocalFileRead, kFtpSeekFailedText);
        return;
    }
    if (!block_) block_ = static_cast<char*>(std::malloc(kUploadBlockSize));
    if (!block_) Fail(kOutOfMemory, nullptr);
}

void FtpDataConnection::OpenDownloadFile() {
    if (mode_ != DataMode::File || fileTried_) return;
    // Set before the attempt, so a failed open is not tried again with every block that arrives.
    fileTried_ = true;
    if (offset_ == 0) {
        if (!writer_.Create(localFile_.c_str()))
            FileFailed(kFtpFileCreateFailed, kFtpFileOpenFailedText);
        return;
    }
    // A resumed download needs the file to exist already; it is opened, not created, so the part
    // before the offset stays.
    if (!writer_.OpenExisting(localFile_.c_str())) {
        FileFailed(kFtpFileCreateFailed, kFtpFileOpenFailedText);
    } else if (!writer_.Seek(offset_)) {
        // Closed so that DataIn finds no open file and cannot write the data at the wrong
        // position.
        writer_.Close();
        FileFailed(kFtpFileSeekFailed, kFtpFileOpenFailedText);
    }
}

// Returns 0 even after a file error, so the transfer runs to its end and the result is taken from
// fileError_. The count follows the bytes received, whether or not they were written.
int FtpDataConnection::DataIn(char* data, uint16_t length, bool lineComplete) {
    switch (mode_) {
        case DataMode::Events:
            count_ += length;
            TransferEvent(data, length);
            break;
        case DataMode::File:
            count_ += length;
            OpenDownloadFile();
            if (!writer_.IsOpen()) {
                FileFailed(kFtpFileNotOpen, kFtpFileWriteFailedText);
            } else if (!writer_.Write(data, length)) {
                writer_.Close();
                FileFailed(kFtpFileWriteFailed, kFtpFileWriteFailedText);
            }
            TransferEvent(nullptr, 0);
            break;
        case DataMode::Listing:
            count_ += length;
            if (!lineCut_) {
                // The line never grows past the limit, so this cannot wrap. With 65530 bytes held
                // and 10 arriving, room is 6: six are kept, lineCut_ is set, and the rest is
                // dropped until the line is complete.
                const size_t room = kMaxListingLine - line_.size();
                const size_t take = length < room ? length : room;
                if (!line_.Append(data, take)) OnError(kOutOfMemory, kOutOfMemoryText);
                lineCut_ = take < length;
            }
            if (lineComplete) {
                ListingLine(line_.c_str(), line_.size());
                line_.Clear();
                lineCut_ = false;
            }
            break;
        default:
            break;
    }
    return 0;
}

void FtpDataConnection::TransferEvent(char* data, uint16_t length) {
    owner_.Raise(TESSARO_FTP_TRANSFER,
                 {EventParam::Int(static_cast<int32_t>(count_)),
                  data ? EventParam::BinNul(data, length) : EventParam::Bin("", 0)});
}

void FtpDataConnection::ListingLine(const char* line, size_t length) {
    // Blank lines carry no entry; the summary of a LIST is no entry either. NLST lists only
    // names, and a name may well begin with "to".
    if (length == 0 || (skipSummary_ && ftp::IsListSummaryLine(line, length))) return;
    TextValue entry, name, date;
    bool ok = entry.Assign(line, length);
    bool isDir = false;
    int32_t size = 0;
    if (skipSummary_) {
        const ftp::ListEntry e = ftp::ParseListLine(line, length);
        ok = ok && name.Assign(e.name.data, e.name.length);
        // Joins the date parts with single blanks, so "Jan", "5" and "12:30" give "Jan 5 12:30"
        // however the server padded them.
        for (int i = 0; ok && i < e.dateParts; ++i) {
            if (e.date[i].length == 0) continue;
            if (!date.empty()) ok = date.Append(" ", 1);
            ok = ok && date.Append(e.date[i].data, e.date[i].length);
        }
        isDir = e.isDir;
        size = e.size;
    } else {
        ok = ok && name.Assign(line, length);
    }
    // Without memory the entry is left out rather than raised with missing fields.
    if (!ok) {
        OnError(kOutOfMemory, kOutOfMemoryText);
        return;
    }
    owner_.Raise(TESSARO_FTP_DIR_ENTRY,
                 {EventParam::Str(entry.c_str()), EventParam::Str(name.c_str()),
                  EventParam::Bool(isDir), EventParam::Int(size), EventParam::Str(date.c_str())});
}

void FtpDataConnection::OnDisconnect(int code, const char*) {
    // A listing whose last line lacks its line end still has that entry.
    if (mode_ == DataMode::Listing && !line_.empty()) {
        ListingLine(line_.c_str(), line_.size());
        line_.Clear();
    }
    // The file is closed before EndTransfer is raised, so the host's handler can already use it.
    CloseFiles();
    if ((code & 0xFFFF) != 0 && closeError_ == 0) closeError_ = code & 0xFFFF;
    owner_.Raise(TESSARO_FTP_END_TRANSFER);
}

void FtpDataConnection::OnError(int code, const char* description) {
    // A receive that failed (a reset) lost what was still on its way.
    if (code >= kFirstWinsockError && closeError_ == 0) closeError_ = code;
    owner_.Raise(TESSARO_FTP_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void FtpDataConnection::OnPeerRefused(uint32_t address, uint16_t port) {
    char dotted[ftp::kDottedSize];
    ftp::FormatAddress(address, dotted);
    char note[kNoteSize];
    std::snprintf(note, sizeof note, kFtpPeerRefusedFormat, dotted, static_cast<unsigned>(port));
    owner_.DataNote(note);
}

// --- sending ---------------------------------------------------------------------------------

int FtpDataConnection::SendPending() {
    // A failure is returned again on each call until the next Begin.
    if (mode_ != DataMode::Upload || failure_ != 0) return failure_;
    if (!Connected() || sent_ || reader_ == platform::kInvalidFile || !block_) return 0;
    for (;;) {
        if (blockLength_ == 0) {
            uint32_t done = 0;
            if (!platform::FileRead(reader_, block_, kUploadBlockSize, &done)) {
                Fail(kFtpLocalFileRead, kFtpReadFailedText);
                return failure_;
            }
            if (done == 0) {
                // All sent: the close tells the server the file is complete.
                sent_ = true;
                CloseFiles();
                Close(0);
                return 0;
            }
            blockStart_ = 0;
            blockLength_ = done;
        }
        // A send may take only part of the block. If 16384 of 65536 bytes go out, blockStart_
        // becomes 16384 and blockLength_ 49152, and the next pass or a later call carries on from
        // there. The block is refilled only once it is empty.
        const int code = Send(block_ + blockStart_, static_cast<int32_t>(blockLength_));
        if (code != 0 && code != ws::kWsaEwouldblock) {
            Fail(code, nullptr);
            return failure_;
        }
        const uint32_t taken = code == 0 ? blockLength_ : static_cast<uint32_t>(LastSendCount());
        // Nothing taken: the socket is full, and a write notification comes when it has room.
        if (taken == 0) return 0;
        blockStart_ += taken;
        blockLength_ -= taken;
        count_ += taken;
        TransferEvent(nullptr, 0);
    }
}

}  // namespace tessaro
