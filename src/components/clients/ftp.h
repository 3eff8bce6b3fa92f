// The file-transfer client: logs on, moves around and lists the remote directories, downloads
// into a local file or into events, uploads (store, append, store-unique, with a restart
// offset), renames, deletes, makes and removes directories and passes raw commands. Commands
// go over the control connection; each transfer has a data connection of its own, which the
// server opens (active, PORT) or the client opens (passive, PASV). Every action runs
// synchronously inside the Set that starts it.
//
// What a careful host can rely on, beyond the commands themselves:
// - A value that would reach a command line (User, Password, RemoteFile, RenameTo,
//   RemotePath, Command) and holds CR, LF or NUL is refused with 147; nothing is sent.
// - The trace shows PASS (and ACCT) with the secret masked; the bytes sent are unchanged.
// - Passive mode connects to the control connection's own peer with the port of the 227
//   reply; another address in the reply is ignored, and the trace says so.
// - Active mode listens on our end's address of the control connection and takes the data
//   connection only from the server's address; any other is reset and the wait goes on.
// - A download writes only LocalFile. It fails, instead of reporting success, when the local
//   file could not be written (3, 4, 5, 7 or 8, as its Error events said), when the data
//   connection ended with an error, or when it was aborted (301); what was written stays, so
//   a later RestartOffset can resume it.
// - An upload whose local file cannot be opened or positioned once the data connection is up
//   fails with 145 or 144 at once.
// - A USER that the server answers with 2xx (logged on without a password) sends no PASS.
#pragma once

#include <cstdint>
#include <span>

#include "components/clients/ftp_data.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"
#include "tessaro/tessaro.h"

namespace tessaro {

inline constexpr uint16_t kFtpPort = 21;
// Fixed sizes of the texts (characters, without the NUL).
inline constexpr size_t kFtpUserLength = 32;
inline constexpr size_t kFtpPasswordLength = 64;
inline constexpr size_t kFtpNameLength = 256;
// The longest command text the trace shows.
inline constexpr size_t kFtpTraceLength = 256;

inline constexpr int kFtpRefused = TESSARO_FTP_REFUSED;
inline constexpr const char* kFtpUnexpectedReplyText = "Unexpected server reply.";
inline constexpr int kFtpConnectionError = TESSARO_FTP_CONNECTION_ERROR;
inline constexpr int kFtpBusy = TESSARO_FTP_BUSY;
inline constexpr const char* kFtpBusyText = "Busy performing current action.";
inline constexpr int kFtpLocalFileRead = TESSARO_FTP_LOCAL_FILE_READ_FAILED;
inline constexpr const char* kFtpReadFailedText = "Error reading from local file.";
inline constexpr const char* kFtpSeekFailedText = "Error seeking in local file.";
inline constexpr int kFtpNoLocalFile = TESSARO_FTP_NO_LOCAL_FILE;
inline constexpr const char* kFtpNoLocalFileText = "Please specify a local file for upload.";
inline constexpr const char* kFtpCantReadLocalFileText = "Can't open LocalFile for reading.";
inline constexpr int kFtpNoRemoteFile = TESSARO_FTP_NO_REMOTE_FILE;
inline constexpr const char* kFtpNoRemoteFileText = "Please specify a remote file for upload.";
inline constexpr int kFtpLineBreak = TESSARO_FTP_LINE_BREAK;
inline constexpr const char* kFtpUserLineBreakText = "User must not contain CR, LF or NUL.";
inline constexpr const char* kFtpPasswordLineBreakText = "Password must not contain CR, LF or NUL.";
inline constexpr const char* kFtpRemoteFileLineBreakText =
    "RemoteFile must not contain CR, LF or NUL.";
inline constexpr const char* kFtpRenameToLineBreakText = "RenameTo must not contain CR, LF or NUL.";
inline constexpr const char* kFtpRemotePathLineBreakText =
    "RemotePath must not contain CR, LF or NUL.";
inline constexpr const char* kFtpCommandLineBreakText = "Command must not contain CR, LF or NUL.";
inline constexpr int kFtpValueRange = TESSARO_FTP_VALUE_RANGE;
inline constexpr const char* kFtpTransferTypeRangeText = "TransferType must be 0, 1 or 2.";

// The data connection's local file (Error events; a download's result).
inline constexpr int kFtpFileOpenFailed = TESSARO_FTP_FILE_OPEN_FAILED;
inline constexpr int kFtpFileCreateFailed = TESSARO_FTP_FILE_CREATE_FAILED;
inline constexpr int kFtpFileNotOpen = TESSARO_FTP_FILE_NOT_OPEN;
inline constexpr int kFtpFileWriteFailed = TESSARO_FTP_FILE_WRITE_FAILED;
inline constexpr int kFtpFileSeekFailed = TESSARO_FTP_FILE_SEEK_FAILED;
inline constexpr const char* kFtpFileOpenFailedText = "Error opening local file.";
inline constexpr const char* kFtpFileWriteFailedText = "Error writing to local file.";

inline constexpr const char* kFtpConnectingNote = "Connecting to FTP server.";
inline constexpr const char* kFtpConnectedNote = "Connected.";
inline constexpr const char* kFtpDisconnectedNote = "Disconnected.";
inline constexpr const char* kFtpForcingNote = "Forcing disconnection from FTP server.";
inline constexpr const char* kFtpConnectFailedFormat = "Failed to connect: %s";
inline constexpr const char* kFtpDisconnectedFormat = "Disconnected: %s";
// Notes of the data-connection checks; %s are dotted addresses.
inline constexpr const char* kFtpPassiveAddressIgnoredFormat =
    "The PASV reply names %s; connecting to the server's own address %s instead.";
inline constexpr const char* kFtpPeerRefusedFormat =
    "Refused a data connection from %s:%u: not the server's address.";

class FTP final : public WithProperties<FTP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    FTP() : data_(*this) {}

    bool Initialize() override;
    void Destroy() override;
    // Notifications of sockets other than the control socket belong to the data connection.
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    // During a transfer command: sends the next upload blocks and ends the wait when the data
    // connection failed.
    int PollWait() override;

    // For the data connection.
    void DataNote(const char* text) { Note(text); }

private:
    int Perform(int action) override;
    // Action 1 runs beside the action in progress; the others through the engine's rules.
    int PutAction(int32_t action);
    int Logon();
    int Logoff();
    int Abort();
    // One command and its reply, judged: a multi-line reply on its last line, "1" lines read
    // on, "2" and "3" succeed, anything else fails with 141 (426 to ABOR is read on).
    int Exchange(const char* verb, const char* argument = nullptr);
    // Judges the reply from the current line on, reading further lines as needed.
    int Judge(bool abortCommand);
    // Reads and judges the reply to an ABOR sent from inside the running action.
    int AbortReply();
    int Refused();
    int OpenDataPath();
    int Transfer(const char* verb, const char* argument, DataMode mode);
    int Upload(const char* verb, bool needsRemoteFile);
    int RawCommand();

    // RemotePath: PWD while connected and idle, else the stored text; writing changes the
    // directory at once while connected.
    const char* GetRemotePath();
    int SetRemotePath(const char* path);
    // TransferType: the TYPE command at once while connected.
    int SetTransferType(int32_t type);
    bool MayQuery() const;

    char user_[kFtpUserLength + 1] = {};
    char password_[kFtpPasswordLength + 1] = {};
    char localFile_[kFtpNameLength + 1] = {};
    char remoteFile_[kFtpNameLength + 1] = {};
    char remotePath_[kFtpNameLength + 1] = {};
    char renameTo_[kFtpNameLength + 1] = {};
    bool passive_ = false;
    int32_t restartOffset_ = 0;
    int32_t transferType_ = 0;
    FtpDataConnection data_;
    // A transfer command's reply is awaited (PollWait works), and it is an upload's.
    bool transferring_ = false;
    bool uploading_ = false;
    // The running action was aborted (its result is 301), and its ABOR reply is still due.
    bool aborted_ = false;
    bool abortSent_ = false;
    TextValue errorText_;
};

}  // namespace tessaro
