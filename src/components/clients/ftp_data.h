// The data connection of the file-transfer client: a listener the server connects to (active
// mode) or a connection to the port the server names (passive mode), on the control
// connection's window. By its mode it writes what arrives into the local file, hands it to the
// host as Transfer events, parses it as a listing, or sends the local file.
#pragma once

#include <cstdint>

#include "frame/text_value.h"
#include "net/data_listener.h"
#include "net/local_file_writer.h"
#include "platform/files.h"

namespace tessaro {

class FTP;

enum class DataMode : uint8_t {
    None = 0,
    Events = 1,   // download without LocalFile: each block raises Transfer with the data
    Upload = 2,   // the local file is read and sent
    File = 3,     // download into LocalFile
    Listing = 4,  // lines ending in CR LF, each raising DirEntry
};

// Uploads are read and sent in blocks of this size; received data is read into a buffer of
// kDataBufferSize bytes. Both far above a line protocol's: the data connection carries bulk.
inline constexpr uint32_t kUploadBlockSize = 64 * 1024;
inline constexpr int32_t kDataBufferSize = 0xFFFF;
// A listing line longer than this is cut (the rest of it is dropped, the line still counts).
inline constexpr size_t kMaxListingLine = 64 * 1024;

class FtpDataConnection final : public DataListener {
public:
    explicit FtpDataConnection(FTP& owner) : owner_(owner) {}

    // On the control connection's window, with the system's socket buffers.
    bool Prepare(platform::Hwnd window);
    void Destroy() override;

    // A new transfer: its mode, local file and restart offset. `skipSummary`: LIST output.
    int Begin(DataMode mode, const char* localFile, int32_t offset, bool skipSummary);
    // The server reported the download complete: a file that got no data is made now.
    void Complete();
    // The data path comes down: the file is closed, the connection closed, the listener
    // stopped. A connection still open is reported closed (EndTransfer).
    void End();
    // The same at once and with a reset, also from inside this connection's own events (an
    // abort): nothing more is received.
    void Abandon();
    // Passive mode: connects to the server's address and announced port (asynchronously).
    int ConnectTo(uint32_t address, uint16_t port);

    void OnConnect(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    void OnPeerRefused(uint32_t address, uint16_t port) override;

    // Upload: sends what the socket takes now; once the file is sent the connection is closed,
    // which tells the server the data is complete. 0 or the code that ends the action.
    int SendPending();

    // A connection is still to come, or is open.
    bool Pending() const { return SocketOpen() || Listening(); }
    // What ends the running action at once (a failed connect, an upload's file), 0 if none,
    // with its fixed text (or null for a Winsock code's own).
    int Failure() const { return failure_; }
    const char* FailureText() const { return failureText_; }
    // The first local file error of a download: the transfer went on, its result is this.
    int FileError() const { return fileError_; }
    const char* FileErrorText() const { return fileErrorText_; }
    // The close of the data connection reported an error: the data may be incomplete.
    int CloseError() const { return closeError_; }
    bool Connected() const { return TcpConnection::Connected(); }

private:
    // The upload's file when the connection is up; the download's at its first data.
    void OpenUploadFile();
    void OpenDownloadFile();
    void Fail(int code, const char* text);
    void FileFailed(int code, const char* text, bool report = true);
    // Transfer with the running count and the received data (none when sending or writing).
    void TransferEvent(char* data, uint16_t length);
    void ListingLine(const char* line, size_t length);
    void CloseFiles();

    FTP& owner_;
    DataMode mode_ = DataMode::None;
    int64_t count_ = 0;
    int32_t offset_ = 0;
    bool skipSummary_ = false;
    TextValue localFile_;
    LocalFileWriter writer_;
    platform::FileHandle reader_ = platform::kInvalidFile;
    char* block_ = nullptr;
    uint32_t blockStart_ = 0;
    uint32_t blockLength_ = 0;
    bool sent_ = false;
    bool fileTried_ = false;  // the download's file was opened, or that failed
    TextValue line_;
    bool lineCut_ = false;
    int failure_ = 0;
    const char* failureText_ = nullptr;
    int fileError_ = 0;
    const char* fileErrorText_ = nullptr;
    int closeError_ = 0;
};

}  // namespace tessaro
