/*
 * Exposes one TCP connection to the host as properties and events. The connection calls the hooks,
 * and each hook packs its arguments and raises one event; only DataIn passes the host's answer
 * back. Property access goes the other way, through table rows bound mostly to TcpConnection's own
 * getters and setters. The event table declares the parameter types, which must agree with what
 * the hooks pass to Raise.
 */
#include "components/sockets/voziru.h"

#include "frame/exports.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr intptr_t Status(int code) {
    // Keeps the low 16 bits, so a negative code reaches the host as a positive number: -1 becomes
    // 65535, while 10061 is unchanged.
    return code & 0xFFFF;
}

}  // namespace

// --- hooks: one event each -------------------------------------------------------------------

void VOZiru::OnConnect(int code, const char* description) {
    // Connection results go through Status, here and in OnDisconnect; OnError passes its code
    // whole.
    Raise(TESSARO_VOZIRU_CONNECT_DONE,
          {EventParam::Int(Status(code)), EventParam::Str(description)});
}

int VOZiru::DataIn(char* data, uint16_t length, bool lineComplete) {
    // The data is passed with its length, so zero bytes inside it do not end it.
    const intptr_t answer = Raise(
        TESSARO_VOZIRU_DATA_IN, {EventParam::BinNul(data, length), EventParam::Bool(lineComplete)});
    // Compared with 0 rather than cast: where intptr_t is 64 bits wide, narrowing an answer such
    // as 0x100000000 to int would give 0.
    return answer != 0 ? 1 : 0;
}

void VOZiru::OnDisconnect(int code, const char* description) {
    Raise(TESSARO_VOZIRU_CONNECTION_CLOSED,
          {EventParam::Int(Status(code)), EventParam::Str(description)});
}

void VOZiru::OnError(int code, const char* description) {
    Raise(TESSARO_VOZIRU_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void VOZiru::OnSendReady() {
    Raise(TESSARO_VOZIRU_SEND_READY);
}

// --- properties ------------------------------------------------------------------------------

intptr_t VOZiru::GetLineTerminator(int32_t, int32_t* length) {
    *length = LineTerminatorLength();
    // The length goes out separately because the terminator is binary and may itself contain a
    // zero byte.
    return AsValue(LineTerminator());
}

// A row's template arguments are its getter and setter. SendData has nullptr as getter, as it can
// only be written, and LastSendCount names no setter, as it can only be read. Rows for actions or
// live state, such as IsConnected and SendData, are given no default here, unlike settings such as
// Linger (1) and KeepAlive (0).
std::span<const PropertyRow> VOZiru::Properties() {
    using R = Rows<VOZiru>;
    using N = ConnectionRows<VOZiru>;
    using T = TcpConnection;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&T::ReceiveEnabled, &T::SetReceiveEnabled>(TESSARO_VOZIRU_RECEIVE_ENABLED,
                                                            "ReceiveEnabled", ParamType::Boolean),
        R::Bound<&T::LastSendCount>(TESSARO_VOZIRU_LAST_SEND_COUNT, "LastSendCount",
                                    ParamType::Integer),
        R::Bound<&T::Connected, &T::SetConnected>(TESSARO_VOZIRU_IS_CONNECTED, "IsConnected",
                                                  ParamType::Boolean),
        R::Bound<nullptr, &T::Send>(TESSARO_VOZIRU_SEND_DATA, "SendData", ParamType::Binary),
        R::Bound<&VOZiru::GetLineTerminator, &T::SetLineTerminator>(
            TESSARO_VOZIRU_LINE_TERMINATOR, "LineTerminator", ParamType::Binary, DefaultText("")),
        R::Bound<&T::ReceiveBufferSize, &T::SetReceiveBufferSize>(
            TESSARO_VOZIRU_RECEIVE_BUFFER_SIZE, "ReceiveBufferSize", ParamType::Integer,
            DefaultValue(kDefaultSocketBufferSize)),
        R::Bound<&T::KeepAlive, &T::SetKeepAlive>(TESSARO_VOZIRU_KEEP_ALIVE, "KeepAlive",
                                                  ParamType::Boolean, DefaultValue(0)),
        R::Bound<&T::Linger, &T::SetLinger>(TESSARO_VOZIRU_LINGER, "Linger", ParamType::Boolean,
                                            DefaultValue(1)),
        N::LocalHost(TESSARO_VOZIRU_LOCAL_HOST),
        N::LocalPort(TESSARO_VOZIRU_LOCAL_PORT),
        N::MaxLineSize(TESSARO_VOZIRU_MAX_LINE_SIZE, kDefaultMaxLineSize),
        R::Bound<&T::SendBufferSize, &T::SetSendBufferSize>(TESSARO_VOZIRU_SEND_BUFFER_SIZE,
                                                            "SendBufferSize", ParamType::Integer,
                                                            DefaultValue(kDefaultSocketBufferSize)),
        N::RemoteHost(TESSARO_VOZIRU_REMOTE_HOST),
        N::RemotePort(TESSARO_VOZIRU_REMOTE_PORT, 0),
        N::SocketHandle(TESSARO_VOZIRU_SOCKET_HANDLE),
        TESSARO_WINSOCK_PROPERTIES(VOZiru, TESSARO_VOZIRU_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

// A change to a hook's parameter list has to be made here too, with the same types in the same
// order; SendReady carries none.
const EventDef kEvents[] = {
    {"ConnectDone", {ParamType::Integer, ParamType::String}},
    {"DataIn", {ParamType::Binary, ParamType::Boolean}},
    {"ConnectionClosed", {ParamType::Integer, ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"SendReady", {}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* VOZiru::Events() {
    // The table has static storage, so the pointer stays valid after the call and is the same for
    // each instance.
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(VOZiru, tessaro::VOZiru)
