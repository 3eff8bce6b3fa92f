/*
 * Runs a paging dialogue over a line-based connection: a command goes out, its reply is read, and
 * the start of the reply line decides whether the action goes on. Perform picks the action, and
 * the commands pass through Exchange, which gives the code from Command to Judge. SendPage
 * connects when needed, then sends PAGE, the text and SEND, and stops at the first nonzero code.
 * The tables at the end describe the properties and events to the frame.
 */
#include "components/clients/snpp.h"

#include <climits>
#include <cstring>

#include "components/clients/dot_stuffing.h"
#include "frame/exports.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// Codes above the last action reach Perform, which refuses them.
constexpr ActionRules kActionRules = {TESSARO_SNPP_ACTION_INTERRUPT,
                                      INT_MAX,
                                      kSnppBusy,
                                      kSnppBusyText,
                                      TESSARO_SNPP_ACTION_RAW_COMMAND,
                                      {kSnppLineBreak, kSnppCommandLineBreakText}};
constexpr ClientReports kClientReports = {TESSARO_SNPP_PROTOCOL_TRACE, TESSARO_SNPP_ERROR,
                                          kSnppConnectionError,        kSnppConnectedNote,
                                          kSnppDisconnectedNote,       kSnppConnectFailedFormat,
                                          kSnppDisconnectedFormat};
constexpr const char* kHelpReply = "214";
// The leading CR LF puts the dot on a line of its own even when the text has no line end at its
// close.
constexpr const char* kDataEnd = "\r\n.\r\n";

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool SNPP::Initialize() {
    // The base must be up before the rules, reports and port are handed to it; a failure of either
    // step fails the whole call.
    if (!DOVAre::Initialize()) return false;
    return SetUpLineClient(kActionRules, kClientReports, kSnppPort);
}

void SNPP::Destroy() {
    for (TextValue* text : {&callerId_, &message_, &pagerId_, &errorText_}) text->Free();
    DOVAre::Destroy();
}

// --- commands --------------------------------------------------------------------------------

int SNPP::Exchange(const char* verb, const char* argument) {
    return Judge(Command(verb, argument));
}

int SNPP::Judge(int code) {
    for (;; code = NextReply()) {
        if (code != 0) return code;
        const char* line = ReplyText();
        // This test must come before the switch: 214 begins with 2 and would otherwise count as a
        // success with its final line still unread.
        if (std::strncmp(line, kHelpReply, 3) == 0 || line[0] == '1') continue;
        switch (line[0]) {
            case '2':
            case '3':
            case '8':
            case '9':
                return 0;
            // An empty line lands here too, as its first character is the NUL.
            default:
                return Refused();
        }
    }
}

int SNPP::Refused() {
    // The text given to Fail lives in a member, so it outlasts this call and the arrival of the
    // next reply line.
    if (!errorText_.Assign(ReplyText(), ReplyLength())) return kOutOfMemory;
    return Fail(kSnppRefused, errorText_.c_str());
}

// --- actions ---------------------------------------------------------------------------------

int SNPP::Perform(int action) {
    switch (action) {
        case TESSARO_SNPP_ACTION_CONNECT:
            return Connect();
        case TESSARO_SNPP_ACTION_DISCONNECT:
            return Disconnect();
        case TESSARO_SNPP_ACTION_SEND_PAGE:
            return SendPage();
        case TESSARO_SNPP_ACTION_RESET:
            // Reset is local: nothing is sent and the connection stays as it is.
            for (TextValue* text : {&callerId_, &message_, &pagerId_}) text->Clear();
            return 0;
        case TESSARO_SNPP_ACTION_RAW_COMMAND: {
            // The line goes out from its own copy, so a change of the property during the exchange
            // does not reach it.
            TextValue line;
            if (!line.Assign(RawCommand().c_str(), RawCommand().size())) return kOutOfMemory;
            return Exchange(line.c_str());
        }
        default:
            return Fail(kSnppRefused, kSnppInvalidActionText);
    }
}

int SNPP::Connect() {
    if (!Connected()) {
        Note(kSnppConnectingNote);
        if (const int code = ConnectAndWait()) return code;
        // Without a verb there is no command to send; this exchange reads and judges the server's
        // greeting.
        if (const int code = Exchange(nullptr)) return code;
    }
    // Also reached when the connection was already open, so a repeated Connect sends CALL again.
    // An empty CallerId sends nothing and succeeds.
    return callerId_.empty() ? 0 : Exchange("CALL", callerId_.c_str());
}

int SNPP::Disconnect() {
    if (!Connected()) return 0;
    const int code = Exchange("QUIT");
    // A refused or failed QUIT does not prevent the close below; its code is kept and returned
    // afterwards.
    if (code != 0) Note(kSnppForcingNote);
    // After a QUIT the server closes too; waiting for that here means the next action finds
    // the connection gone, rather than one that is about to go.
    CloseAndWait();
    return code;
}

int SNPP::SendPage() {
    if (!Connected())
        if (const int code = Connect()) return code;
    // Checked only after connecting, so this error leaves the connection open.
    if (pagerId_.empty()) return Fail(kSnppNoPagerId, kSnppNoPagerIdText);
    if (const int code = Exchange("PAGE", pagerId_.c_str())) return code;
    const char* text = message_.c_str();
    // A line end of any kind sends the text with DATA: inside MESS it would end the command.
    if (!std::strpbrk(text, "\r\n")) {
        if (const int code = Exchange("MESS", text)) return code;
        return Exchange("SEND");
    }
    // The text may follow only once DATA is accepted; Judge takes a reply beginning with 3 as such
    // a success.
    if (const int code = Exchange("DATA")) return code;
    // A line of the text that begins with a dot would end the data early: stuffed, as a mail
    // body is.
    TextValue block;
    if (!StoreDotStuffed(block, text) || !block.Append(kDataEnd)) return kOutOfMemory;
    int code = SendAndWait(block.c_str(), static_cast<int32_t>(block.size()));
    // The text does not go through Command, so its first reply line is traced here, and only when
    // one arrived.
    if (code == 0) OnTrace(kTraceReply, ReplyText());
    // Judged, so that a refused text is not sent on.
    if ((code = Judge(code)) != 0) return code;
    return Exchange("SEND");
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> SNPP::Properties() {
    using R = Rows<SNPP>;
    using N = ConnectionRows<SNPP>;
    using S = SNPP;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::Action(TESSARO_SNPP_ACTION),
        R::Text<&S::callerId_>(TESSARO_SNPP_CALLER_ID, "CallerId", DefaultText(""),
                               OneLine({kSnppLineBreak, kSnppCallerIdLineBreakText})),
        N::Command(TESSARO_SNPP_COMMAND),
        R::Bound<&S::Reserved>(TESSARO_SNPP_RESERVED, "Reserved", ParamType::String),
        R::Text<&S::message_>(TESSARO_SNPP_MESSAGE, "Message"),
        R::Text<&S::pagerId_>(TESSARO_SNPP_PAGER_ID, "PagerID", DefaultText(""),
                              OneLine({kSnppLineBreak, kSnppPagerIdLineBreakText})),
        N::RemoteHost(TESSARO_SNPP_REMOTE_HOST),
        N::RemotePort(TESSARO_SNPP_REMOTE_PORT, kSnppPort),
        N::LocalHost(TESSARO_SNPP_LOCAL_HOST),
        N::SocketHandle(TESSARO_SNPP_SOCKET_HANDLE),
        TESSARO_WINSOCK_PROPERTIES(SNPP, TESSARO_SNPP_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

const EventDef kEvents[] = {
    {"Error", {ParamType::Integer, ParamType::String}},
    {"ProtocolTrace", {ParamType::Integer, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* SNPP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(SNPP, tessaro::SNPP)
