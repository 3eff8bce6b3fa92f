/*
 * Joins a TCP connection to a telnet parser and raises what the parser finds as events. Received
 * bytes go from DataIn to the parser, whose reports come back through OnData, OnCommand, OnOption
 * and OnSubOption. The other way, methods such as SendDo and SendSubOption build sequences that
 * start with IAC; they are bound as write-only properties, so setting one sends it. OnOption
 * answers nothing itself, which leaves the reply to a DO or WILL to the application.
 */
#include "components/remote/telnet.h"

#include <cstring>

#include "frame/exports.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// Keeps the low 16 bits for the connection events, so -1 would be reported as 65535; OnError
// passes its code whole.
constexpr intptr_t Status(int code) {
    return code & 0xFFFF;
}

// Takes the low 8 bits, so 280 is sent as 24 and -1 as 255; no value is refused.
constexpr char Byte(int32_t value) {
    return static_cast<char>(value & 0xFF);
}

}  // namespace

bool Telnet::Initialize() {
    if (!TcpConnection::Initialize()) return false;
    // No buffer-size properties here, so the system's own sizes apply.
    KeepSystemBufferSizes(true);
    parser_.Reset();
    remotePort_ = kTelnetPort;
    return true;
}

// --- the connection's hooks ------------------------------------------------------------------

void Telnet::OnConnect(int code, const char* description) {
    // A sequence cut off by the end of the last connection must not swallow the first bytes of
    // this one, so the parser starts afresh before the application hears of the connection.
    parser_.Reset();
    Raise(TESSARO_TELNET_CONNECT_DONE,
          {EventParam::Int(Status(code)), EventParam::Str(description)});
}

int Telnet::DataIn(char* data, uint16_t length, bool) {
    // TCP may split a sequence between two calls; the parser is a member, so what it holds lasts
    // from one call to the next.
    parser_.Feed(data, length);
    return 0;
}

void Telnet::OnDisconnect(int code, const char* description) {
    Raise(TESSARO_TELNET_CONNECTION_CLOSED,
          {EventParam::Int(Status(code)), EventParam::Str(description)});
}

void Telnet::OnError(int code, const char* description) {
    Raise(TESSARO_TELNET_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void Telnet::OnSendReady() {
    Raise(TESSARO_TELNET_SEND_READY);
}

// --- the parser's reports --------------------------------------------------------------------

void Telnet::OnData(char* data, uint16_t length) {
    Raise(TESSARO_TELNET_DATA_IN, {EventParam::BinNul(data, length)});
}

void Telnet::OnCommand(uint8_t code) {
    Raise(TESSARO_TELNET_COMMAND, {EventParam::Int(code)});
}

void Telnet::OnOption(uint8_t verb, uint8_t option) {
    int event = TESSARO_TELNET_WILL;
    // Each verb has its own event, which carries only the option number. The default stands for
    // DONT, so another value would be reported as that too.
    switch (verb) {
        case telnet::kWill:
            event = TESSARO_TELNET_WILL;
            break;
        case telnet::kWont:
            event = TESSARO_TELNET_WONT;
            break;
        case telnet::kDo:
            event = TESSARO_TELNET_DO;
            break;
        default:
            event = TESSARO_TELNET_DONT;
            break;
    }
    Raise(event, {EventParam::Int(option)});
}

void Telnet::OnSubOption(char* data, uint16_t length) {
    Raise(TESSARO_TELNET_SUB_OPTION_EVENT, {EventParam::BinNul(data, length)});
}

void Telnet::OnSubOptionTooLong() {
    // Goes out as an ordinary Error event; this report raises no SubOption event and hands over
    // none of the data.
    OnError(kTelnetSubOptionTooLong, kTelnetSubOptionTooLongText);
}

// --- sending ---------------------------------------------------------------------------------

int Telnet::SendCommandCode(int32_t code) {
    // Code 246, telnet's Are You There, goes out as the two bytes 255 246.
    const char sequence[] = {static_cast<char>(telnet::kIac), Byte(code)};
    return Send(sequence, sizeof sequence);
}

int Telnet::SendSequence(uint8_t verb, int32_t option) {
    // One option per call: WILL with option 24 becomes 255 251 24.
    const char sequence[] = {static_cast<char>(telnet::kIac), static_cast<char>(verb),
                             Byte(option)};
    return Send(sequence, sizeof sequence);
}

// The four below differ in the verb alone. Setting DoOption to 1 sends 255 253 1, which asks the
// other side to echo.
int Telnet::SendDo(int32_t option) {
    return SendSequence(telnet::kDo, option);
}
int Telnet::SendDont(int32_t option) {
    return SendSequence(telnet::kDont, option);
}
int Telnet::SendWill(int32_t option) {
    return SendSequence(telnet::kWill, option);
}
int Telnet::SendWont(int32_t option) {
    return SendSequence(telnet::kWont, option);
}

int Telnet::SendSubOption(const char* data, int32_t length) {
    // Null or negative input becomes an empty suboption, which is still sent as its 4 frame bytes.
    if (!data || length < 0) length = 0;
    // Longer data is cut, and the result does not tell the caller so; the limit bounds the copy
    // into subOption_.
    if (length > kTelnetSubOptionDataLimit) length = kTelnetSubOptionDataLimit;
    subOption_[0] = static_cast<char>(telnet::kIac);
    subOption_[1] = static_cast<char>(telnet::kSb);
    if (length > 0) std::memcpy(subOption_ + 2, data, static_cast<size_t>(length));
    // The closing pair follows the data directly. Three data bytes fill places 2 to 4, IAC and SE
    // go to 5 and 6, and 3 + 4 = 7 bytes are sent. The data has to begin with the option code, as
    // nothing here adds it.
    subOption_[2 + length] = static_cast<char>(telnet::kIac);
    subOption_[3 + length] = static_cast<char>(telnet::kSe);
    return Send(subOption_, length + kTelnetSubOptionFrame);
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> Telnet::Properties() {
    using R = Rows<Telnet>;
    using N = ConnectionRows<Telnet>;
    using T = TcpConnection;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&T::ReceiveEnabled, &T::SetReceiveEnabled>(TESSARO_TELNET_RECEIVE_ENABLED,
                                                            "ReceiveEnabled", ParamType::Boolean),
        R::Bound<&T::LastSendCount>(TESSARO_TELNET_LAST_SEND_COUNT, "LastSendCount",
                                    ParamType::Integer),
        R::Bound<nullptr, &Telnet::SendCommandCode>(TESSARO_TELNET_COMMAND_CODE, "CommandCode",
                                                    ParamType::Integer),
        R::Bound<&T::Connected, &T::SetConnected>(TESSARO_TELNET_IS_CONNECTED, "IsConnected",
                                                  ParamType::Boolean),
        R::Bound<nullptr, &T::Send>(TESSARO_TELNET_SEND_DATA, "SendData", ParamType::Binary),
        R::Bound<nullptr, &Telnet::SendDont>(TESSARO_TELNET_DONT_OPTION, "DontOption",
                                             ParamType::Integer),
        R::Bound<nullptr, &Telnet::SendDo>(TESSARO_TELNET_DO_OPTION, "DoOption",
                                           ParamType::Integer),
        R::Bound<nullptr, &Telnet::SendSubOption>(TESSARO_TELNET_SUB_OPTION, "SubOption",
                                                  ParamType::Binary),
        R::Bound<&T::KeepAlive, &T::SetKeepAlive>(TESSARO_TELNET_KEEP_ALIVE, "KeepAlive",
                                                  ParamType::Boolean, DefaultValue(0)),
        R::Bound<&T::Linger, &T::SetLinger>(TESSARO_TELNET_LINGER, "Linger", ParamType::Boolean,
                                            DefaultValue(1)),
        N::LocalHost(TESSARO_TELNET_LOCAL_HOST),
        N::LocalPort(TESSARO_TELNET_LOCAL_PORT),
        N::RemoteHost(TESSARO_TELNET_REMOTE_HOST),
        N::RemotePort(TESSARO_TELNET_REMOTE_PORT, kTelnetPort),
        N::SocketHandle(TESSARO_TELNET_SOCKET_HANDLE),
        R::Bound<nullptr, &T::SendUrgent>(TESSARO_TELNET_URGENT_DATA, "UrgentData",
                                          ParamType::Binary),
        R::Bound<nullptr, &Telnet::SendWill>(TESSARO_TELNET_WILL_OPTION, "WillOption",
                                             ParamType::Integer),
        TESSARO_WINSOCK_PROPERTIES(Telnet, TESSARO_TELNET_WINSOCK_FIRST),
        R::Bound<nullptr, &Telnet::SendWont>(TESSARO_TELNET_WONT_OPTION, "WontOption",
                                             ParamType::Integer),
    };
    return kRows;
}

namespace {

// The types match the parameters that the Raise calls above pass: one Integer for each of the four
// option events, none for SendReady.
const EventDef kEvents[] = {
    {"Command", {ParamType::Integer}},
    {"ConnectDone", {ParamType::Integer, ParamType::String}},
    {"DataIn", {ParamType::Binary}},
    {"ConnectionClosed", {ParamType::Integer, ParamType::String}},
    {"Do", {ParamType::Integer}},
    {"Dont", {ParamType::Integer}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"SendReady", {}},
    {"SubOption", {ParamType::Binary}},
    {"Will", {ParamType::Integer}},
    {"Wont", {ParamType::Integer}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* Telnet::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(Telnet, tessaro::Telnet)
