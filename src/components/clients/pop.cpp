/*
 * Runs a mailbox session as commands with one reply line each, on top of the line client in
 * DOVAre. Perform picks the action, Exchange sends a command and judges its reply, and Retrieve
 * then waits for the message behind the reply, whose lines come in through the On... hooks and
 * leave as events. Reading the count and size properties can send STAT or LIST as well; the last
 * results are cached, and Connect clears them.
 */
#include "components/clients/pop.h"

#include <cstdio>
#include <cstring>

#include "frame/exports.h"
#include "net/connection_rows.h"
#include "platform/files.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr ActionRules kActionRules = {TESSARO_POP_ACTION_INTERRUPT,
                                      TESSARO_POP_ACTION_RAW_COMMAND,
                                      kPopBusy,
                                      kPopBusyText,
                                      TESSARO_POP_ACTION_RAW_COMMAND,
                                      {kPopLineBreak, kPopCommandLineBreakText}};
constexpr ClientReports kClientReports = {
    TESSARO_POP_PROTOCOL_TRACE, TESSARO_POP_ERROR,       kPopConnectionError,   kPopConnectedNote,
    kPopDisconnectedNote,       kPopConnectFailedFormat, kPopDisconnectedFormat};
// Status data begin after the success marker and its space.
constexpr size_t kReplyDataOffset = 4;
// Enough for "%u" of any 32-bit value: ten digits and the NUL.
constexpr size_t kNumberTextSize = 16;

// A run of decimal digits ended by the first other character; none gives 0.
int64_t ReadNumber(const char* p, bool signedValue) {
    // Without signedValue a minus sign is simply the first non-digit, so "-5" gives 0.
    bool negative = false;
    if (signedValue && *p == '-') {
        negative = true;
        ++p;
    }
    int64_t n = 0;
    // The mask keeps the low 32 bits after each digit, so n cannot overflow on a long run; the
    // value wraps instead of being held at a maximum: 4294967297 gives 1.
    for (; *p >= '0' && *p <= '9'; ++p) n = (n * 10 + (*p - '0')) & 0xFFFFFFFF;
    return negative ? -n : n;
}

// The result points into the reply itself, so it must be used before the next exchange. A bare
// "+OK" has only three characters and gives an empty text, which the number parsing then reads as
// 0.
const char* ReplyData(const char* reply, size_t length) {
    return length > kReplyDataOffset ? reply + kReplyDataOffset : "";
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool POP::Initialize() {
    if (!DOVAre::Initialize()) return false;
    // The base must be initialised before the rules, the report texts and the default port are
    // handed to it.
    return SetUpLineClient(kActionRules, kClientReports, kPopPort);
}

void POP::Destroy() {
    password_.Free();
    user_.Free();
    errorText_.Free();
    DOVAre::Destroy();
}

void POP::OnHeaderLine(const char* field, const char* value) {
    Raise(TESSARO_POP_HEADER, {EventParam::Str(field), EventParam::Str(value)});
}

void POP::OnHeadersEnd() {
    Raise(TESSARO_POP_START_TRANSFER);
}

void POP::OnBodyLine(int32_t byteCount, char* data, uint16_t length) {
    Raise(TESSARO_POP_TRANSFER, {EventParam::Int(byteCount), EventParam::BinNul(data, length)});
}

void POP::OnMessageEnd() {
    Raise(TESSARO_POP_END_TRANSFER);
}

// --- actions ---------------------------------------------------------------------------------

int POP::Perform(int action) {
    char number[kNumberTextSize];
    // The message number is 16 bits wide, so it takes at most five digits.
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(messageNumber_));
    switch (action) {
        case TESSARO_POP_ACTION_CONNECT:
            return Connect();
        case TESSARO_POP_ACTION_DISCONNECT:
            return Disconnect();
        case TESSARO_POP_ACTION_RETRIEVE:
            return Retrieve();
        case TESSARO_POP_ACTION_DELETE:
            return Exchange("DELE", number);
        case TESSARO_POP_ACTION_RESET:
            return Exchange("RSET");
        case TESSARO_POP_ACTION_RAW_COMMAND: {
            TextValue line;
            // Exchange works on a copy, because the host may set the command property again from
            // an event raised while the exchange runs.
            if (!line.Assign(RawCommand().c_str(), RawCommand().size())) return kOutOfMemory;
            return Exchange(line.c_str());
        }
        default:
            return 0;
    }
}

int POP::Exchange(const char* verb, const char* argument) {
    const int code = Command(verb, argument);
    if (code != 0) return code;
    // Only the first character decides: "+OK" gives 0, while "-ERR" or an empty line goes to
    // Refused.
    return ReplyText()[0] == '+' ? 0 : Refused();
}

int POP::Refused() {
    // The text is copied into a member, so what is passed on as the error does not hang on the
    // reply buffer.
    if (!errorText_.Assign(ReplyText(), ReplyLength())) return kOutOfMemory;
    return Fail(kPopRefused, errorText_.c_str());
}

void POP::ClearCaches() {
    statusKnown_ = false;
    messageCount_ = 0;
    mailboxSize_ = 0;
    // Number 0 marks the stored size as belonging to no message, so the next MessageSize asks the
    // server.
    listNumber_ = 0;
    listSize_ = 0;
}

int POP::Connect() {
    if (!Connected()) {
        Note(kPopConnectingNote);
        if (const int code = ConnectAndWait()) return code;
        // No verb means nothing to send: the server speaks first, and its greeting is judged like
        // any other reply.
        if (const int code = Exchange(nullptr)) return code;
    }
    // Also reached on a connection that is already open, where Connect only logs in again; counts
    // from an earlier login must not outlive it.
    ClearCaches();
    // The protocol wants USER before PASS, and a refused name ends here, before the password is
    // sent.
    if (const int code = Exchange("USER", user_.c_str())) return code;
    // A refused login leaves the connection open.
    return Exchange("PASS", password_.c_str());
}

int POP::Disconnect() {
    if (!Connected()) return 0;
    const int code = Exchange("QUIT");
    // The connection is closed whether or not QUIT succeeded; the code of QUIT is still what the
    // caller gets.
    if (code != 0) Note(kPopForcingNote);
    CloseAndWait();
    return code;
}

int POP::PrepareLocalFile(bool* created) {
    *created = false;
    platform::CreateStatus status;
    // With false an existing file is not replaced; it shows up as the status Exists. A new file is
    // closed again at once, since only the proof that it can be made is needed here.
    const platform::FileHandle file = platform::FileCreateForWrite(LocalFile(), false, &status);
    if (file != platform::kInvalidFile) {
        platform::FileClose(file);
        *created = true;
        return 0;
    }
    // created stays false, so a refused RETR does not delete a file that was there before.
    if (status == platform::CreateStatus::Exists) return 0;
    // Reported as OpenLocalFile reports it.
    return OpenLocalFile();
}

int POP::Retrieve() {
    // Checked first, so that a command that cannot be sent does not touch LocalFile.
    if (!Connected()) return ws::kWsaEnotconn;
    // Holds two numbers and a space: "65535 65535" takes 11 characters and the NUL.
    char argument[2 * kNumberTextSize];
    // LocalFile matters only for a whole message; with TopLines set it is neither created nor
    // opened.
    const bool wantsFile = topLines_ == 0 && *LocalFile() != 0;
    bool created = false;
    int code;
    if (topLines_ != 0) {
        std::snprintf(argument, sizeof argument, "%u %u", static_cast<unsigned>(messageNumber_),
                      static_cast<unsigned>(topLines_));
        // TopLines 20 with message 7 sends "TOP 7 20".
        code = Exchange("TOP", argument);
    } else {
        if (wantsFile && (code = PrepareLocalFile(&created)) != 0) return code;
        std::snprintf(argument, sizeof argument, "%u", static_cast<unsigned>(messageNumber_));
        code = Exchange("RETR", argument);
    }
    // An existing file is replaced only now: a refused RETR leaves it as it was (and takes
    // away the empty file it made). A file that cannot be opened now is reported, and the
    // message is still read to its end, so that the next reply is this connection's next.
    int fileCode = 0;
    // PrepareLocalFile may already have opened the file, when creating it failed but OpenLocalFile
    // then succeeded; it is not opened a second time.
    if (wantsFile && code == 0 && !LocalFileOpen()) fileCode = OpenLocalFile();
    // Runs before the wait below, so it removes the file only when the command itself failed, not
    // when the message breaks off later.
    if (wantsFile && code != 0 && created) platform::FileDelete(LocalFile());
    // The reply paused the line delivery, so the message's first line is still waiting.
    if (code == 0) code = WaitMessage();
    CloseLocalFile();
    // A cut-off message is reported ahead of file trouble; the file codes count only when the
    // message came in whole.
    if (code == kMessageCutOff) return Fail(kPopMessageCutOff, kPopMessageCutOffText);
    if (code == 0 && fileCode != 0) return Fail(fileCode, kLocalFileOpenFailedText);
    // The message was read to its end, but LocalFile does not hold it.
    if (code == 0 && wantsFile && LocalFileFailed())
        return Fail(kLocalFileWriteFailed, kLocalFileWriteFailedText);
    return code;
}

// --- status queries --------------------------------------------------------------------------

bool POP::MayQuery() const {
    // A property can be read from inside an event handler. A command sent then would take the
    // reply that the running action or query is waiting for.
    return Connected() && CurrentAction() == 0 && !Waiting();
}

int POP::EnsureStatus() {
    // When no query may be sent, the caller gets the cached values, which are 0 after ClearCaches.
    if (statusKnown_ || !MayQuery()) return 0;
    ClearLastError();
    if (const int code = Exchange("STAT")) return code;
    // For "+OK 2 320" data is "2 320": the count is 2, and the text after the space gives the size
    // 320. Without a space the size is 0.
    const char* data = ReplyData(ReplyText(), ReplyLength());
    messageCount_ = static_cast<uint32_t>(ReadNumber(data, false));
    const char* space = std::strchr(data, ' ');
    mailboxSize_ = space ? static_cast<int32_t>(ReadNumber(space + 1, true)) : 0;
    // Set only after a good reply, so a failed STAT is tried again at the next read.
    statusKnown_ = true;
    return 0;
}

intptr_t POP::MessageCount() {
    const int code = EnsureStatus();
    // A failed STAT gives its code as the property's value.
    return code != 0 ? code : messageCount_;
}

intptr_t POP::MailboxSize() {
    const int code = EnsureStatus();
    return code != 0 ? code : mailboxSize_;
}

intptr_t POP::MessageSize() {
    // Number 0 is never taken as a cache hit, because listNumber_ 0 means that no size is stored.
    if (!MayQuery() || (listNumber_ == messageNumber_ && messageNumber_ != 0)) return listSize_;
    ClearLastError();
    char number[kNumberTextSize];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(messageNumber_));
    if (const int code = Exchange("LIST", number)) return code;
    // The reply repeats the message number before the size: "+OK 2 200" leaves "2 200", and 200 is
    // what follows the space.
    const char* space = std::strchr(ReplyData(ReplyText(), ReplyLength()), ' ');
    listSize_ = space ? static_cast<int32_t>(ReadNumber(space + 1, false)) : 0;
    listNumber_ = messageNumber_;
    return listSize_;
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> POP::Properties() {
    using R = Rows<POP>;
    using N = ConnectionRows<POP>;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::Action(TESSARO_POP_ACTION),
        N::Command(TESSARO_POP_COMMAND),
        N::ServerReply(TESSARO_POP_SERVER_REPLY),
        N::LocalFile(TESSARO_POP_LOCAL_FILE),
        N::LocalHost(TESSARO_POP_LOCAL_HOST),
        N::RemotePort(TESSARO_POP_REMOTE_PORT, kPopPort),
        N::RemoteHost(TESSARO_POP_REMOTE_HOST),
        N::MaxLineSize(TESSARO_POP_MAX_LINE_SIZE, kDefaultMaxLineSize),
        R::Int<&POP::topLines_>(TESSARO_POP_TOP_LINES, "TopLines", DefaultValue(0),
                                Range(0, kPopMax16, {kPopValueOutOfRange, kPopTopLinesRangeText})),
        R::Bound<&POP::MessageCount>(TESSARO_POP_MESSAGE_COUNT, "MessageCount", ParamType::Integer),
        R::Int<&POP::messageNumber_>(
            TESSARO_POP_MESSAGE_NUMBER, "MessageNumber", DefaultValue(0),
            Range(0, kPopMax16, {kPopValueOutOfRange, kPopMessageNumberRangeText})),
        R::Bound<&POP::MessageSize>(TESSARO_POP_MESSAGE_SIZE, "MessageSize", ParamType::Integer),
        R::Text<&POP::password_>(TESSARO_POP_PASSWORD, "Password", DefaultText(""),
                                 OneLine({kPopLineBreak, kPopPasswordLineBreakText})),
        N::SocketHandle(TESSARO_POP_SOCKET_HANDLE),
        R::Bound<&POP::MailboxSize>(TESSARO_POP_MAILBOX_SIZE, "MailboxSize", ParamType::Integer),
        R::Text<&POP::user_>(TESSARO_POP_USER, "User", DefaultText(""),
                             OneLine({kPopLineBreak, kPopUserLineBreakText})),
        TESSARO_WINSOCK_PROPERTIES(POP, TESSARO_POP_WINSOCK_FIRST),
    };
    // The rows are static, so the returned span stays valid after the call.
    return kRows;
}

namespace {

// The parameter types must match what the hooks pass to Raise: Transfer, for example, takes the
// integer and the binary data that OnBodyLine gives it.
const EventDef kEvents[] = {
    {"EndTransfer", {}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"Header", {ParamType::String, ParamType::String}},
    {"ProtocolTrace", {ParamType::Integer, ParamType::String}},
    {"StartTransfer", {}},
    {"Transfer", {ParamType::Integer, ParamType::Binary}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* POP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(POP, tessaro::POP)
