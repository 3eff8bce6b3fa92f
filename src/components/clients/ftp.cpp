/*
 * Runs FTP actions over a control connection, with data_ carrying the second connection that
 * transfers and listings use. PutAction starts an action, Perform logs on if needed and picks the
 * commands, and Exchange sends one command and lets Judge read replies until a final one. Transfer
 * sets up the data path before its command and weighs the results of both connections afterwards.
 * Events may call back in while a reply is awaited, so an abort can arrive in the middle of a
 * command; aborted_ and abortSent_ carry it up to the code that is waiting.
 */
#include "components/clients/ftp.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "components/clients/ftp_replies.h"
#include "frame/exports.h"
#include "net/command_text.h"
#include "net/connection_rows.h"
#include "net/messages.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

constexpr ActionRules kActionRules = {TESSARO_FTP_ACTION_INTERRUPT,
                                      // Every other number runs: those above the last
                                      // action only log on.
                                      std::numeric_limits<int>::max(),
                                      kFtpBusy,
                                      kFtpBusyText,
                                      TESSARO_FTP_ACTION_RAW_COMMAND,
                                      {kFtpLineBreak, kFtpCommandLineBreakText}};
constexpr ClientReports kClientReports = {
    TESSARO_FTP_PROTOCOL_TRACE, TESSARO_FTP_ERROR,       kFtpConnectionError,   kFtpConnectedNote,
    kFtpDisconnectedNote,       kFtpConnectFailedFormat, kFtpDisconnectedFormat};
constexpr int kTransferTypeAscii = 1;
constexpr int kTransferTypeBinary = 2;
// Room for a 32-bit number in decimal: at most 11 characters, as in "-2147483648", and the closing
// zero.
constexpr size_t kNumberTextSize = 16;
constexpr size_t kNoteSize = 160;
// Telnet "interrupt process" and "data mark", sent as urgent data before ABOR (RFC 959).
constexpr char kAbortUrgent[] = {'\xFF', '\xF4', '\xFF', '\xF2'};

// These values become command arguments, so a line break inside one would end the command early
// and start another.
constexpr FieldRules NameRules(const char* lineBreakText) {
    return CutTo(kFtpNameLength, OneLine({kFtpLineBreak, lineBreakText}));
}

// The verb of a command line, compared without regard to case.
bool HasVerb(const char* line, const char* verb) {
    // Only letters of the line are folded, so the verb has to be given in upper case.
    size_t i = 0;
    for (; verb[i]; ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != verb[i]) return false;
    }
    // The verb must end here too: "abor" and "ABOR x" match ABOR, "ABORT" does not.
    return line[i] == 0 || line[i] == ' ';
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool FTP::Initialize() {
    if (!DOVAre::Initialize()) return false;
    return SetUpLineClient(kActionRules, kClientReports, kFtpPort) && data_.Prepare(window_);
}

void FTP::Destroy() {
    // The password does not outlive the instance in freed memory.
    std::memset(password_, 0, sizeof password_);
    // The data path and the error text go before the base class, which is taken down last.
    data_.Destroy();
    errorText_.Free();
    DOVAre::Destroy();
}

platform::LResult FTP::HandleMessage(uint32_t message, platform::WParam wParam,
                                     platform::LParam lParam) {
    // Both connections report with the same message number and differ by the socket in wParam.
    // Whatever is not for the open control socket goes to data_, and so does every such message
    // once the control socket is closed.
    if (message == kMsgStreamSocket && !(SocketOpen() && wParam == SocketHandle()))
        return data_.HandleMessage(message, wParam, lParam);
    return DOVAre::HandleMessage(message, wParam, lParam);
}

int FTP::PollWait() {
    // Transfer sets transferring_ only around its command's Exchange, so at other times there is
    // nothing to check here.
    if (!transferring_) return 0;
    // An upload has to push its data while the server's final reply is still awaited; a download
    // or listing is only checked for failure.
    const int code = uploading_ ? data_.SendPending() : data_.Failure();
    if (code == 0) return 0;
    return data_.FailureText() ? Fail(code, data_.FailureText()) : code;
}

// --- commands and replies --------------------------------------------------------------------

int FTP::Exchange(const char* verb, const char* argument) {
    // Traced cut to this client's limit (the engine masks what is secret in it).
    char text[kFtpTraceLength + 1];
    // Without a verb nothing is traced and only a reply is awaited, as Logon does for the server's
    // greeting.
    if (verb) {
        size_t n = 0;
        // Stops at the trace limit, so the closing zero still fits in the extra byte. "RETR" and
        // "a.txt" give "RETR a.txt".
        auto add = [&](const char* s) {
            while (s && *s && n < kFtpTraceLength) text[n++] = *s++;
        };
        add(verb);
        if (argument && *argument) {
            add(" ");
            add(argument);
        }
        text[n] = 0;
    }
    // The command gets the full argument; only the traced copy is cut.
    const int code = Command(verb, argument, verb ? text : nullptr);
    if (code != 0) return code;
    // A raw command arrives whole in the verb, which is why it is compared by HasVerb and not as a
    // plain string.
    const int result = Judge(verb && HasVerb(verb, "ABOR"));
    // An abort sent while this command's reply was awaited: the server answers this command
    // first (426 for an aborted transfer), then ABOR.
    if (abortSent_ && result != kInterrupted) {
        // A failure to read ABOR's reply replaces the result; otherwise the interrupted command's
        // own result stands.
        if (const int aborted = AbortReply()) return aborted;
    }
    return result;
}

// Reads replies until one decides the command and returns 0 for the classes 2 and 3. For a RETR
// answered by "150" and then "226", the first only leads to another read and the second ends the
// loop.
int FTP::Judge(bool abortCommand) {
    for (int code = 0;;) {
        if (ftp::OpensMultiLineReply(ReplyText(), ReplyLength())) {
            // The opening code is copied because NextReply replaces the text it is compared with.
            char opener[3];
            std::memcpy(opener, ReplyText(), sizeof opener);
            do {
                if ((code = NextReply()) != 0) return code;
            } while (!ftp::EndsMultiLineReply(ReplyText(), ReplyLength(), opener));
        }
        const char* line = ReplyText();
        switch (line[0]) {
            case '1':
                break;
            case '2':
            case '3':
                return 0;
            case '4':
                // The server's end of the aborted transfer comes before ABOR's own reply.
                if (abortCommand && std::strncmp(line, "426", 3) == 0) break;
                // Without abortCommand a 426 ends up here as well: it is then the interrupted
                // command's own final reply.
                return Refused();
            default:
                return Refused();
        }
        // Reached after a preliminary reply or a skipped 426, when the deciding reply is still to
        // come.
        if ((code = NextReply()) != 0) return code;
    }
}

int FTP::AbortReply() {
    abortSent_ = false;
    // The interrupted command's failure stays the text; ABOR's reply only has to be read.
    const char* kept = lastError_;
    int code = NextReply();
    // Judged as an ABOR, so a 426 that comes first is passed over and the reply after it counts.
    if (code == 0) code = Judge(true);
    lastError_ = kept;
    // A refused ABOR is not an error of the interrupted command; a lost connection or another
    // failure to read is.
    return code == kFtpRefused ? 0 : code;
}

int FTP::Refused() {
    // The reply is copied so that the error text does not change when the next reply arrives.
    if (!errorText_.Assign(ReplyText(), ReplyLength())) return kOutOfMemory;
    return Fail(kFtpRefused, errorText_.c_str());
}

// --- actions ---------------------------------------------------------------------------------

int FTP::PutAction(int32_t action) {
    // An abort has to get through while another action runs, so it bypasses StartAction. With no
    // action running it starts like the others and reaches Abort through Perform.
    if (action == TESSARO_FTP_ACTION_ABORT && CurrentAction() != 0) {
        ClearLastError();
        return Abort();
    }
    return StartAction(action);
}

int FTP::Perform(int action) {
    // A flag left from an earlier action would make Transfer report an interruption or make
    // Exchange wait for an ABOR reply that is not coming.
    aborted_ = abortSent_ = false;
    switch (action) {
        case TESSARO_FTP_ACTION_LOGON:
            return Logon();
        case TESSARO_FTP_ACTION_LOGOFF:
            return Logoff();
        default:
            break;
    }
    // Every action except logon and logoff connects and logs on by itself when there is no
    // connection.
    if (!Connected())
        if (const int code = Logon()) return code;
    int code = 0;
    switch (action) {
        case TESSARO_FTP_ACTION_ABORT:
            code = Abort();
            break;
        case TESSARO_FTP_ACTION_DOWNLOAD:
            // With no LocalFile set, the download runs in the Events mode instead of writing a
            // file.
            code = Transfer("RETR", remoteFile_, *localFile_ ? DataMode::File : DataMode::Events);
            break;
        case TESSARO_FTP_ACTION_UPLOAD:
            code = Upload("STOR", true);
            break;
        case TESSARO_FTP_ACTION_DELETE:
            code = Exchange("DELE", remoteFile_);
            break;
        case TESSARO_FTP_ACTION_RENAME:
            code = Exchange("RNFR", remoteFile_);
            // The server answers RNFR with 350, which Judge takes as success; RNTO makes sense
            // only after that.
            if (code == 0) code = Exchange("RNTO", renameTo_);
            break;
        case TESSARO_FTP_ACTION_LIST_NAMES:
            code = Transfer("NLST", remoteFile_, DataMode::Listing);
            break;
        case TESSARO_FTP_ACTION_LIST_DIRECTORY:
            code = Transfer("LIST", remoteFile_, DataMode::Listing);
            break;
        case TESSARO_FTP_ACTION_MAKE_DIRECTORY:
            code = Exchange("MKD", remoteFile_);
            break;
        case TESSARO_FTP_ACTION_REMOVE_DIRECTORY:
            code = Exchange("RMD", remoteFile_);
            break;
        case TESSARO_FTP_ACTION_APPEND:
            code = Upload("APPE", true);
            break;
        case TESSARO_FTP_ACTION_STORE_UNIQUE:
            // The server picks the name for STOU, so RemoteFile may be empty here.
            code = Upload("STOU", false);
            break;
        case TESSARO_FTP_ACTION_SET_ASCII:
            code = Exchange("TYPE", "A");
            // Stored only once the server has accepted it, since Logon sends the stored type
            // again.
            if (code == 0) transferType_ = kTransferTypeAscii;
            break;
        case TESSARO_FTP_ACTION_SET_BINARY:
            code = Exchange("TYPE", "I");
            if (code == 0) transferType_ = kTransferTypeBinary;
            break;
        case TESSARO_FTP_ACTION_CHANGE_DIRECTORY:
            // The parent directory has its own command, so ".." is not sent as a path.
            code = std::strcmp(remotePath_, "..") == 0 ? Exchange("CDUP")
                                                       : Exchange("CWD", remotePath_);
            break;
        case TESSARO_FTP_ACTION_RAW_COMMAND:
            code = RawCommand();
            break;
        default:
            break;
    }
    // Whatever the action left of a data path comes down with it.
    data_.End();
    return code;
}

int FTP::Logon() {
    // On a connection that is already open only the user, password and type commands are sent
    // again.
    if (!Connected()) {
        Note(kFtpConnectingNote);
        if (const int code = ConnectAndWait()) return code;
        // Sends nothing and judges the greeting. A "120" is read past as preliminary, and the
        // "220" after it lets the logon go on.
        if (const int code = Exchange(nullptr)) return code;
    }
    bool loggedOn = false;
    if (*user_) {
        // Both outcomes of USER pass as success: "331" asks for the password, "230" means the user
        // is already in.
        if (const int code = Exchange("USER", user_)) return code;
        // Logged on by the name alone: a PASS now would be refused as out of sequence.
        loggedOn = ReplyText()[0] == '2';
    }
    if (*password_ && !loggedOn)
        if (const int code = Exchange("PASS", password_)) return code;
    // The transfer type is the session's: every new logon sets it again.
    if (transferType_ == kTransferTypeAscii) return Exchange("TYPE", "A");
    // With type 0 no TYPE is sent and the server's own default applies.
    if (transferType_ == kTransferTypeBinary) return Exchange("TYPE", "I");
    return 0;
}

int FTP::Logoff() {
    data_.End();
    // Logging off without a connection counts as done.
    if (!Connected()) return 0;
    const int code = Exchange("QUIT");
    // A failed QUIT does not keep the connection open: it is closed below in either case, and the
    // code is still returned.
    if (code != 0) Note(kFtpForcingNote);
    CloseAndWait();
    return code;
}

// Works in two ways. As an action of its own it sends ABOR and waits for the reply; during another
// action it only sends the line and leaves the reply to Exchange or Transfer.
int FTP::Abort() {
    if (!Connected()) return ws::kWsaEnotconn;
    Winsock().send(SocketHandle(), kAbortUrgent, sizeof kAbortUrgent, ws::kMsgOob);
    data_.Abandon();
    if (CurrentAction() == TESSARO_FTP_ACTION_ABORT) return Exchange("ABOR");
    // Written from inside an event of a running action, whose wait is further up the stack:
    // ABOR goes out now, and that wait reads its reply after the one it waits for.
    if (abortSent_) return 0;
    aborted_ = true;
    // This line does not go through Exchange, so it is traced here.
    OnTrace(kTraceCommand, "ABOR");
    static constexpr char kLine[] = "ABOR\r\n";
    // Six bytes: the array's closing zero is not sent.
    if (const int code = SendAll(kLine, sizeof kLine - 1)) return code;
    // Set only after the line has gone out; after a failed send no reply may be awaited.
    abortSent_ = true;
    return 0;
}

int FTP::RawCommand() {
    // A copy: the host may write Command again from inside an event of this exchange.
    TextValue line;
    if (!line.Assign(DOVAre::RawCommand().c_str(), DOVAre::RawCommand().size()))
        return kOutOfMemory;
    // The whole line travels as the verb, with its arguments inside.
    return Exchange(line.c_str());
}

// --- data connections ------------------------------------------------------------------------

int FTP::OpenDataPath() {
    const WinsockTable& w = Winsock();
    if (!passive_) {
        // Our end's address is the one announced; only the server may connect to it.
        ws::SockaddrIn local{};
        int length = sizeof local;
        // Asked of the control socket, because its local address is the one on which this machine
        // reaches the server.
        if (w.getsockname(SocketHandle(), reinterpret_cast<ws::Sockaddr*>(&local), &length) != 0)
            return w.WSAGetLastError();
        // Set before listening starts, so that the check is in place when the first connection
        // arrives.
        data_.SetExpectedPeer(RemoteAddress());
        if (const int code = data_.Listen(0, local.sin_addr.s_addr)) return code;
        char argument[kPortArgumentSize];
        if (const int code = data_.PortArgument(argument, SocketHandle())) return code;
        return Exchange("PORT", argument);
    }
    if (const int code = Exchange("PASV")) return code;
    ftp::PassiveAddress announced{};
    // Port 0 cannot be connected to, so it is treated like a reply that cannot be parsed.
    if (!ftp::ParsePassiveReply(ReplyText(), ReplyLength(), &announced) || announced.port == 0) {
        // The reply code itself was a success, so Judge reported nothing and the failure has to be
        // raised here.
        OnError(kFtpRefused, kFtpUnexpectedReplyText);
        return Fail(kFtpRefused, kFtpUnexpectedReplyText);
    }
    // The server may name any host and port; the data goes to the server itself.
    if (announced.address != RemoteAddress()) {
        char named[ftp::kDottedSize], own[ftp::kDottedSize], note[kNoteSize];
        ftp::FormatAddress(announced.address, named);
        ftp::FormatAddress(RemoteAddress(), own);
        std::snprintf(note, sizeof note, kFtpPassiveAddressIgnoredFormat, named, own);
        Note(note);
    }
    // Only the port is taken from the announcement.
    return data_.ConnectTo(RemoteAddress(), announced.port);
}

// The order matters: data_ is prepared, the data path is opened, REST follows if needed, and only
// then comes the command. Its reply, the data connection and the local file are checked in that
// order afterwards, and the first failure is returned.
int FTP::Transfer(const char* verb, const char* argument, DataMode mode) {
    if (const int code =
            data_.Begin(mode, localFile_, restartOffset_, std::strcmp(verb, "LIST") == 0))
        return code;
    if (const int code = OpenDataPath()) return code;
    // REST applies to the command right after it, so it cannot go out before PORT or PASV.
    // Listings have no offset to resume from.
    if (restartOffset_ != 0 && mode != DataMode::Listing) {
        char offset[kNumberTextSize];
        std::snprintf(offset, sizeof offset, "%d", static_cast<int>(restartOffset_));
        if (const int code = Exchange("REST", offset)) return code;
    }
    // Lets PollWait serve the data connection while the reply is awaited; cleared straight
    // afterwards so that later commands are not affected.
    transferring_ = true;
    uploading_ = mode == DataMode::Upload;
    int code = Exchange(verb, argument);
    transferring_ = uploading_ = false;
    if (code == 0 && mode != DataMode::Upload) {
        // The final reply can come before the last data: a download ends when the data
        // connection has closed. An upload closed it itself before the server replied.
        code = WaitUntil([this] { return !data_.Pending() || data_.Failure() != 0; });
        // Aborted after the final reply: ABOR's reply is still to be read.
        if (code == 0 && abortSent_) code = AbortReply();
    }
    // After an abort, both a normal end and a refusal such as 426 become kInterrupted. Other
    // codes, such as a broken connection, are passed on unchanged.
    if (aborted_)
        return code == 0 || code == kFtpRefused ? Fail(kInterrupted, kInterruptedText) : code;
    if (code != 0) return code;
    if (const int failure = data_.Failure())
        return data_.FailureText() ? Fail(failure, data_.FailureText()) : failure;
    if (const int error = data_.CloseError()) return error;
    // Called only when the command and the data connection both succeeded, and before FileError,
    // so that a failure while completing the file is still reported.
    if (mode == DataMode::File) data_.Complete();
    if (const int error = data_.FileError()) return Fail(error, data_.FileErrorText());
    return 0;
}

int FTP::Upload(const char* verb, bool needsRemoteFile) {
    if (needsRemoteFile && !*remoteFile_) return Fail(kFtpNoRemoteFile, kFtpNoRemoteFileText);
    if (!*localFile_) return Fail(kFtpNoLocalFile, kFtpNoLocalFileText);
    // Opened and closed again as a test, so that an unreadable file is found before the server is
    // told to store anything.
    const platform::FileHandle probe =
        platform::FileOpenForRead(localFile_, platform::kShareRead | platform::kShareWrite);
    if (probe == platform::kInvalidFile) return Fail(kFtpNoLocalFile, kFtpCantReadLocalFileText);
    platform::FileClose(probe);
    return Transfer(verb, remoteFile_, DataMode::Upload);
}

// --- properties with behaviour ---------------------------------------------------------------

bool FTP::MayQuery() const {
    // PWD sent during an action or a wait would mix its reply with the replies that the running
    // command expects.
    return Connected() && CurrentAction() == 0 && !Waiting();
}

const char* FTP::GetRemotePath() {
    if (!MayQuery()) return remotePath_;
    ClearLastError();
    // If PWD fails, the path stored last is returned.
    if (Exchange("PWD") == 0)
        ftp::ParseDirectoryReply(ReplyText(), ReplyLength(), remotePath_, sizeof remotePath_);
    return remotePath_;
}

int FTP::SetRemotePath(const char* path) {
    ClearLastError();
    if (!path) path = "";
    if (!FitsOnCommandLine(path)) return Fail(kFtpLineBreak, kFtpRemotePathLineBreakText);
    const size_t n = strnlen(path, kFtpNameLength);
    // A longer path is cut, and the rest of the field is cleared so that nothing of a former value
    // remains behind the new one.
    std::memcpy(remotePath_, path, n);
    std::memset(remotePath_ + n, 0, sizeof remotePath_ - n);
    // Without a connection the path is only stored.
    if (!Connected()) return 0;
    return StartAction(TESSARO_FTP_ACTION_CHANGE_DIRECTORY);
}

int FTP::SetTransferType(int32_t type) {
    ClearLastError();
    // Stored before the connection is checked, so that a type chosen while offline is sent by the
    // next Logon.
    transferType_ = type;
    if (!Connected()) return 0;
    if (type == kTransferTypeAscii) return StartAction(TESSARO_FTP_ACTION_SET_ASCII);
    if (type == kTransferTypeBinary) return StartAction(TESSARO_FTP_ACTION_SET_BINARY);
    // Type 0 has no command: the session keeps the type it has.
    return 0;
}

std::span<const PropertyRow> FTP::Properties() {
    using R = Rows<FTP>;
    using N = ConnectionRows<FTP>;
    using F = FTP;
    // Writing RemotePath or TransferType can start an action, so both rows refuse a write while
    // another one runs.
    constexpr Refusal kBusy = {kFtpBusy, kFtpBusyText};
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&DOVAre::CurrentAction, &F::PutAction>(TESSARO_FTP_ACTION, "Action",
                                                        ParamType::Integer),
        R::Text<&F::renameTo_>(TESSARO_FTP_RENAME_TO, "RenameTo", DefaultText(""),
                               NameRules(kFtpRenameToLineBreakText)),
        N::Command(TESSARO_FTP_COMMAND),
        N::ServerReply(TESSARO_FTP_SERVER_REPLY),
        R::Text<&F::localFile_>(TESSARO_FTP_LOCAL_FILE, "LocalFile", DefaultText(""),
                                CutTo(kFtpNameLength)),
        N::LocalHost(TESSARO_FTP_LOCAL_HOST),
        R::Bool<&F::passive_>(TESSARO_FTP_PASSIVE, "Passive", DefaultValue(0)),
        R::Text<&F::password_>(
            TESSARO_FTP_PASSWORD, "Password", DefaultText(""),
            CutTo(kFtpPasswordLength, OneLine({kFtpLineBreak, kFtpPasswordLineBreakText}))),
        R::Text<&F::remoteFile_>(TESSARO_FTP_REMOTE_FILE, "RemoteFile", DefaultText(""),
                                 NameRules(kFtpRemoteFileLineBreakText)),
        N::RemoteHost(TESSARO_FTP_REMOTE_HOST),
        R::Bound<&F::GetRemotePath, &F::SetRemotePath>(TESSARO_FTP_REMOTE_PATH, "RemotePath",
                                                       ParamType::String, DefaultText(""),
                                                       LockedWhileBusy(kBusy)),
        N::RemotePort(TESSARO_FTP_REMOTE_PORT, kFtpPort),
        N::SocketHandle(TESSARO_FTP_SOCKET_HANDLE),
        R::Int<&F::restartOffset_>(TESSARO_FTP_RESTART_OFFSET, "RestartOffset", DefaultValue(0)),
        R::Bound<&F::transferType_, &F::SetTransferType>(
            TESSARO_FTP_TRANSFER_TYPE, "TransferType", ParamType::Integer, DefaultValue(0),
            LockedWhileBusy(
                kBusy, Range(0, kTransferTypeBinary, {kFtpValueRange, kFtpTransferTypeRangeText}))),
        R::Text<&F::user_>(TESSARO_FTP_USER, "User", DefaultText(""),
                           CutTo(kFtpUserLength, OneLine({kFtpLineBreak, kFtpUserLineBreakText}))),
        TESSARO_WINSOCK_PROPERTIES(FTP, TESSARO_FTP_WINSOCK_FIRST),
    };
    // The rows are static, so the returned span stays valid after the call.
    return kRows;
}

namespace {

// Each entry gives an event's name and the types of its parameters in order; an empty list means
// that the event has none.
const EventDef kEvents[] = {
    {"DirEntry",
     {ParamType::String, ParamType::String, ParamType::Boolean, ParamType::Integer,
      ParamType::String}},
    {"EndTransfer", {}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"ProtocolTrace", {ParamType::Integer, ParamType::String}},
    {"StartTransfer", {}},
    {"Transfer", {ParamType::Integer, ParamType::Binary}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* FTP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

// Stands outside the namespace, so the class is given with its full name.
TESSARO_DEFINE_EXPORTS(FTP, tessaro::FTP)
