/*
 * Moves codec data through one buffer to or from a disk file, or a row of numbered files sharing a
 * prefix. Open, OpenRange or OpenHandle has to succeed first, since each replaces the buffer and
 * the counts. When reading, Fill loads the buffer and pos_ chases end_; when writing, StoreRun
 * raises pos_ and WriteOut empties the buffer into the file. While Error() is set, reads return 0
 * and puts store nothing.
 */
#include "codec/file_codec_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec/codec_error.h"

namespace tessaro::codec {
namespace {

const char* PartExtension(int kind) {
    switch (kind) {
        case 0:
            return ".UUE";
        case 1:
            return ".B64";
        default:
            return ".Q_P";
    }
}

uint32_t ClampBuffer(uint64_t size) {
    return static_cast<uint32_t>(std::clamp<uint64_t>(size, kMinFileBuffer, kMaxFileBuffer));
}

}  // namespace

// The counter is kept as a pointer and changed by Open and NextPart, so it must outlive the
// stream.
FileCodecStream::FileCodecStream(int16_t* partCounter, bool overwrite, int kind,
                                 ProgressCallback progress, void* cookie, uint16_t step)
    : CodecStream(progress, cookie, step),
      partCounter_(partCounter),
      overwrite_(overwrite),
      kind_(kind) {}

FileCodecStream::~FileCodecStream() {
    // An error from this last write can no longer reach the caller; call Flush beforehand to learn
    // of it.
    if (writing_) WriteOut();
    CloseFile();
    delete[] buffer_;
}

uint8_t* FileCodecStream::AllocateBuffer(uint32_t size) {
    return new (std::nothrow) uint8_t[size];
}

void FileCodecStream::CloseFile() {
    platform::FileClose(file_);
    file_ = platform::kInvalidFile;
}

// With prefix "ab", width 2, kind 0 and counter 3 the name is "ab03.UUE". The width is a minimum,
// so counter 100 gives "ab100.UUE". A name that snprintf had to cut short is refused, not opened.
bool FileCodecStream::FormatName(char* out) const {
    // The user's text is never used as a format: a '%' in a name stays a '%'.
    int n = width_ == 0
                ? std::snprintf(out, platform::kMaxFileName + 1, "%s", prefix_)
                : std::snprintf(out, platform::kMaxFileName + 1, "%s%0*d%s", prefix_,
                                static_cast<int>(width_), *partCounter_, PartExtension(kind_));
    return n >= 0 && static_cast<size_t>(n) <= platform::kMaxFileName;
}

// Overwrites file_, so the previous part must be closed before the call. current_ changes even
// when the open fails.
int FileCodecStream::OpenPart(Access access) {
    if (!FormatName(current_)) return kBadFileName;
    if (access == Access::Write) {
        platform::CreateStatus status;
        file_ = platform::FileCreateForWrite(current_, overwrite_, &status);
        if (file_ != platform::kInvalidFile) return 0;
        return status == platform::CreateStatus::Exists && !overwrite_ ? kFileExists
                                                                       : kCannotCreateFile;
    }
    file_ = platform::FileOpenForRead(current_, platform::kShareRead);
    return file_ == platform::kInvalidFile ? kCannotOpenFile : 0;
}

int FileCodecStream::Open(const char* name, Access access, bool binary, uint32_t bufferSize) {
    if (!name) name = "";
    size_t length = std::strlen(name);
    // Checked before anything is touched: a name that is too long leaves the open file as it was.
    if (length > platform::kMaxFileName) return kBadFileName;
    CloseFile();
    SetBinary(binary);
    writing_ = false;

    const char* run = std::strchr(name, '?');
    size_t runLength = run ? std::strspn(run, "?") : 0;
    if (partCounter_ && runLength) {
        // Everything after the run of '?' gives way to the part number and the extension.
        size_t cut = static_cast<size_t>(run - name);
        std::memcpy(prefix_, name, cut);
        prefix_[cut] = '\0';
        width_ = static_cast<uint32_t>(runLength);
    } else {
        std::memcpy(prefix_, name, length + 1);
        width_ = 0;
    }

    Reset();

    if (access == Access::Write) {
        // The buffer first, so that a lack of memory leaves no empty file behind.
        if (!Allocate(ClampBuffer(bufferSize))) return kCodecOutOfMemory;
        if (int rc = OpenPart(Access::Write)) return rc;
        // Set only once the file is open; after a failed open, PutBytes answers kCannotWrite.
        writing_ = true;
        return 0;
    }

    if (int rc = OpenPart(Access::Read)) return rc;
    uint64_t firstSize = 0;
    if (!platform::FileSize(file_, &firstSize)) firstSize = 0;
    size_ = firstSize;
    if (width_) {
        // The total of all parts, up to the first missing number; then back to the first.
        int16_t first = *partCounter_;
        // With the counter at 1 and parts of 100, 100 and 40 bytes, size_ ends at 240 when part 4
        // fails to open. The INT16_MAX test keeps the increment from overflowing.
        for (;;) {
            CloseFile();
            if (*partCounter_ == INT16_MAX) break;
            ++*partCounter_;
            if (OpenPart(Access::Read) != 0) break;
            uint64_t partSize = 0;
            if (platform::FileSize(file_, &partSize)) size_ += partSize;
        }
        CloseFile();
        *partCounter_ = first;
        // Besides reopening the first part, this puts its name back into current_, which the scan
        // has overwritten.
        if (int rc = OpenPart(Access::Read)) return rc;
    }
    // A reader ignores bufferSize: the first part's size sets the buffer, which then serves the
    // later parts too.
    if (!Allocate(ClampBuffer(firstSize))) {
        CloseFile();
        return kCodecOutOfMemory;
    }
    return 0;
}

// Call Reset first, as the old buffer_ pointer is overwritten here. A request of 8192 is tried at
// 8192, 4096 and 2048 before giving up, while one of 1024 gets a single try. bufferSize_ records
// what was obtained, not what was asked for.
bool FileCodecStream::Allocate(uint32_t size) {
    for (;;) {
        buffer_ = AllocateBuffer(size);
        if (buffer_) {
            bufferSize_ = size;
            return true;
        }
        size /= 2;
        if (size < kMinBufferRetry) return false;
    }
}

void FileCodecStream::Reset() {
    delete[] buffer_;
    buffer_ = nullptr;
    pos_ = end_ = 0;
    size_ = count_ = 0;
    ranged_ = false;
}

int FileCodecStream::OpenRange(const char* name, uint64_t start, uint64_t length, bool binary) {
    if (!name) name = "";
    const size_t n = std::strlen(name);
    if (n > platform::kMaxFileName) return kBadFileName;
    CloseFile();
    Reset();
    SetBinary(binary);
    writing_ = false;
    // Width 0 keeps any '?' literal and makes NextPart answer kNoMoreParts.
    width_ = 0;
    std::memcpy(prefix_, name, n + 1);
    std::memcpy(current_, name, n + 1);
    file_ = platform::FileOpenForRead(name, platform::kShareRead);
    if (file_ == platform::kInvalidFile) return kCannotOpenFile;
    if (!platform::FileSeek(file_, static_cast<int64_t>(start))) {
        CloseFile();
        return kCannotRead;
    }
    if (!Allocate(ClampBuffer(length))) {
        CloseFile();
        return kCodecOutOfMemory;
    }
    size_ = length;
    ranged_ = true;
    rangeLeft_ = length;
    return 0;
}

int FileCodecStream::OpenHandle(platform::FileHandle file, bool binary, uint32_t bufferSize) {
    CloseFile();
    Reset();
    SetBinary(binary);
    width_ = 0;
    prefix_[0] = current_[0] = '\0';
    if (!Allocate(ClampBuffer(bufferSize))) return kCodecOutOfMemory;
    // Taken over only after the buffer exists, so on failure the destructor has no hold on the
    // caller's handle.
    file_ = file;
    writing_ = true;
    return 0;
}

// Call only when the buffer is used up, since it starts by discarding the contents. False means
// either the end of the data or a failure; Error() tells them apart.
bool FileCodecStream::Fill() {
    pos_ = end_ = 0;
    if (file_ == platform::kInvalidFile) return false;
    uint32_t want = bufferSize_;
    if (ranged_) {
        if (rangeLeft_ == 0) return false;
        // Compared in 64 bits before the cast, so a remainder of 4 GB or more is not truncated.
        if (rangeLeft_ < want) want = static_cast<uint32_t>(rangeLeft_);
    }
    uint32_t done = 0;
    // A file that ends before its range does is a failed read: the data is not all there.
    if (!platform::FileRead(file_, buffer_, want, &done) || (ranged_ && done == 0)) {
        SetError(kCannotRead);
        return false;
    }
    if (ranged_) rangeLeft_ -= done;
    end_ = done;
    return done != 0;
}

// Stops at the end of the current part: the caller goes on with NextPart. size_ covers all parts,
// which is why the early-end check is limited to width 0.
uint32_t FileCodecStream::Read(void* buffer, uint32_t max) {
    if (Error() || writing_ || !buffer_) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t n = 0;
    while (n < max) {
        if (pos_ == end_ && !Fill()) {
            // A single file that ends before its size was read was cut while we read it.
            if (!Error() && width_ == 0 && count_ + n < size_) SetError(kSourceEndedEarly);
            break;
        }
        uint32_t c = std::min(max - n, end_ - pos_);
        std::memcpy(out + n, buffer_ + pos_, c);
        pos_ += c;
        n += c;
    }
    Delivered(n);
    return n;
}

// Unlike Read, this crosses into the next part by itself, so a line may begin in one file and end
// in another. consumed counts source bytes and stored those kept: "ab\r\n" in text mode consumes 4
// and returns 3.
uint32_t FileCodecStream::ReadLine(char* buffer, uint32_t max) {
    buffer[0] = '\0';
    if (Error() || writing_ || !buffer_) return 0;
    uint32_t stored = 0;
    uint64_t consumed = 0;
    bool lineEnd = false;
    while (stored < max && !lineEnd) {
        if (pos_ == end_) {
            if (count_ + consumed >= size_) break;
            if (!Fill()) {
                if (Error()) {
                    buffer[0] = '\0';
                    return 0;
                }
                // This part is done: go on with the next one, or stop after the last (which
                // must have brought the size the parts had when they were opened).
                if (NextPart() != 0) {
                    if (count_ + consumed < size_) SetError(kSourceEndedEarly);
                    break;
                }
                // The new part has nothing buffered yet, so go round to Fill; an empty part leads
                // on to the one after it.
                continue;
            }
        }
        uint32_t c = std::min(max - stored, end_ - pos_);
        const void* lf = std::memchr(buffer_ + pos_, '\n', c);
        if (lf) {
            c = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - (buffer_ + pos_)) + 1;
            lineEnd = true;
        }
        std::memcpy(buffer + stored, buffer_ + pos_, c);
        pos_ += c;
        stored += c;
        consumed += c;
    }
    if (!binary_ && lineEnd && stored >= 2 && buffer[stored - 2] == '\r') {
        buffer[stored - 2] = '\n';
        --stored;
    }
    buffer[stored] = '\0';
    // Has to come before the Ctrl-Z test, because AtEndOfData compares count_ with size_ and this
    // piece must be included.
    Delivered(consumed);
    // A Ctrl-Z that ends a text is the old end-of-file mark, not data. Only the last byte of
    // all the data counts: one that merely ends a piece of a long line is kept.
    if (!binary_ && stored && buffer[stored - 1] == kCtrlZ && AtEndOfData())
        buffer[--stored] = '\0';
    return stored;
}

int FileCodecStream::NextPart() {
    if (writing_) {
        WriteOut();
        // Restarts the count for each part, which is what QpEncode measures against its part
        // limit; size_ keeps the total.
        count_ = 0;
    }
    CloseFile();
    if (width_ == 0 || *partCounter_ == INT16_MAX) return kNoMoreParts;
    ++*partCounter_;
    if (writing_) {
        if (int rc = OpenPart(Access::Write)) {
            SetError(rc);
            return rc;
        }
        // A failed write of the old part's last bytes shows up here, even though the new part
        // opened.
        return Error();
    }
    pos_ = end_ = 0;
    if (OpenPart(Access::Read) != 0) {
        // Leaves the counter at the last part that could be opened.
        --*partCounter_;
        return kNoMoreParts;
    }
    return Error();
}

bool FileCodecStream::WriteOut() {
    if (pos_ == 0) return true;
    uint32_t n = pos_;
    // Cleared before the write, so a block that failed is not written again by a later Flush or
    // the destructor.
    pos_ = 0;
    if (file_ != platform::kInvalidFile && platform::FileWrite(file_, buffer_, n)) return true;
    SetError(kCannotWrite);
    return false;
}

bool FileCodecStream::StoreRun(const uint8_t* p, size_t n) {
    while (n) {
        uint32_t c = static_cast<uint32_t>(std::min<size_t>(n, bufferSize_ - pos_));
        std::memcpy(buffer_ + pos_, p, c);
        pos_ += c;
        size_ += c;
        count_ += c;
        p += c;
        n -= c;
        // Emptying a full buffer at once keeps pos_ below bufferSize_ on entry; otherwise c would
        // be 0 and the loop would never end.
        if (pos_ == bufferSize_ && !WriteOut()) return false;
    }
    return true;
}

int FileCodecStream::Put(uint8_t byte) {
    return PutBytes(&byte, 1);
}

// In text mode a CR before the line feed is not looked at, so data that already has CR LF comes
// out as CR CR LF unless the stream is binary.
int FileCodecStream::PutBytes(const void* bytes, size_t length) {
    if (Error()) return Error();
    if (!writing_ || !buffer_) {
        SetError(kCannotWrite);
        return Error();
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (binary_) {
        StoreRun(p, length);
        return Error();
    }
    // Text mode: every line feed is stored as CR LF.
    static constexpr uint8_t kLineEnd[2] = {'\r', '\n'};
    while (length) {
        const void* lf = std::memchr(p, '\n', length);
        size_t run = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - p) : length;
        // A last run without a line feed leaves the loop here, so the run + 1 below never exceeds
        // length.
        if (!StoreRun(p, run) || !lf || !StoreRun(kLineEnd, 2)) break;
        p += run + 1;
        length -= run + 1;
    }
    return Error();
}

int FileCodecStream::Flush() {
    if (writing_) WriteOut();
    return Error();
}

}  // namespace tessaro::codec
