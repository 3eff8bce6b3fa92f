#include "components/sockets/voziru.h"

#include "frame/exports.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

const char* Text(intptr_t value) {
    return reinterpret_cast<const char*>(value);
}
constexpr intptr_t Status(int code) {
    return code & 0xFFFF;
}

}  // namespace

// --- hooks: one event each -------------------------------------------------------------------

void VOZiru::OnConnect(int code, const char* description) {
    Raise(TESSARO_VOZIRU_CONNECT_DONE,
          {EventParam::Int(Status(code)), EventParam::Str(description)});
}

int VOZiru::DataIn(char* data, uint16_t length, bool lineComplete) {
    const intptr_t answer = Raise(
        TESSARO_VOZIRU_DATA_IN, {EventParam::BinNul(data, length), EventParam::Bool(lineComplete)});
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

intptr_t VOZiru::GetReceiveEnabled(int32_t, int32_t*) {
    return ReceiveEnabled();
}
int VOZiru::PutReceiveEnabled(int32_t, intptr_t value, int32_t) {
    return SetReceiveEnabled(value != 0);
}
intptr_t VOZiru::GetLastSendCount(int32_t, int32_t*) {
    return LastSendCount();
}
intptr_t VOZiru::GetIsConnected(int32_t, int32_t*) {
    return Connected();
}
int VOZiru::PutIsConnected(int32_t, intptr_t value, int32_t) {
    return SetConnected(value != 0);
}
int VOZiru::PutSendData(int32_t, intptr_t value, int32_t length) {
    return Send(Text(value), length);
}
intptr_t VOZiru::GetLineTerminator(int32_t, int32_t* length) {
    *length = LineTerminatorLength();
    return reinterpret_cast<intptr_t>(LineTerminator());
}
int VOZiru::PutLineTerminator(int32_t, intptr_t value, int32_t length) {
    return SetLineTerminator(Text(value), length);
}
intptr_t VOZiru::GetReceiveBufferSize(int32_t, int32_t*) {
    return ReceiveBufferSize();
}
int VOZiru::PutReceiveBufferSize(int32_t, intptr_t value, int32_t) {
    return SetReceiveBufferSize(static_cast<int32_t>(value));
}
intptr_t VOZiru::GetKeepAlive(int32_t, int32_t*) {
    return KeepAlive();
}
int VOZiru::PutKeepAlive(int32_t, intptr_t value, int32_t) {
    return SetKeepAlive(value != 0);
}
intptr_t VOZiru::GetLinger(int32_t, int32_t*) {
    return Linger();
}
int VOZiru::PutLinger(int32_t, intptr_t value, int32_t) {
    return SetLinger(value != 0);
}
intptr_t VOZiru::GetLocalHostText(int32_t, int32_t*) {
    return reinterpret_cast<intptr_t>(GetLocalHost());
}
intptr_t VOZiru::GetLocalPortValue(int32_t, int32_t*) {
    return GetLocalPort();
}
int VOZiru::PutLocalPort(int32_t, intptr_t value, int32_t) {
    return SetLocalPort(static_cast<uint16_t>(value));
}
intptr_t VOZiru::GetMaxLineSize(int32_t, int32_t*) {
    return MaxLineSize();
}
int VOZiru::PutMaxLineSize(int32_t, intptr_t value, int32_t) {
    // Values beyond 32 bits are out of range, not truncated into it.
    const int32_t size = value == static_cast<int32_t>(value) ? static_cast<int32_t>(value) : 0;
    return SetMaxLineSize(size);
}
intptr_t VOZiru::GetSendBufferSize(int32_t, int32_t*) {
    return SendBufferSize();
}
int VOZiru::PutSendBufferSize(int32_t, intptr_t value, int32_t) {
    return SetSendBufferSize(static_cast<int32_t>(value));
}
intptr_t VOZiru::GetRemoteHostText(int32_t, int32_t*) {
    return reinterpret_cast<intptr_t>(GetRemoteHost());
}
int VOZiru::PutRemoteHost(int32_t, intptr_t value, int32_t) {
    return SetRemoteHost(Text(value));
}
intptr_t VOZiru::GetRemotePort(int32_t, int32_t*) {
    return RemotePort();
}
int VOZiru::PutRemotePort(int32_t, intptr_t value, int32_t) {
    return SetRemotePort(static_cast<uint16_t>(value));
}
intptr_t VOZiru::GetSocketHandle(int32_t, int32_t*) {
    return static_cast<intptr_t>(SocketHandle());
}

namespace {

using V = VOZiru;

// Table order is also the order in which Init applies the defaults.
const PropertyDef<V> kProperties[] = {
    {TESSARO_VOZIRU_RECEIVE_ENABLED, "ReceiveEnabled", ParamType::Boolean, &V::GetReceiveEnabled,
     &V::PutReceiveEnabled},
    {TESSARO_VOZIRU_LAST_SEND_COUNT, "LastSendCount", ParamType::Integer, &V::GetLastSendCount,
     nullptr},
    {TESSARO_VOZIRU_IS_CONNECTED, "IsConnected", ParamType::Boolean, &V::GetIsConnected,
     &V::PutIsConnected},
    {TESSARO_VOZIRU_SEND_DATA, "SendData", ParamType::Binary, nullptr, &V::PutSendData},
    {TESSARO_VOZIRU_LINE_TERMINATOR, "LineTerminator", ParamType::Binary, &V::GetLineTerminator,
     &V::PutLineTerminator, DefaultText("")},
    {TESSARO_VOZIRU_RECEIVE_BUFFER_SIZE, "ReceiveBufferSize", ParamType::Integer,
     &V::GetReceiveBufferSize, &V::PutReceiveBufferSize, DefaultValue(kDefaultSocketBufferSize)},
    {TESSARO_VOZIRU_KEEP_ALIVE, "KeepAlive", ParamType::Boolean, &V::GetKeepAlive, &V::PutKeepAlive,
     DefaultValue(0)},
    {TESSARO_VOZIRU_LINGER, "Linger", ParamType::Boolean, &V::GetLinger, &V::PutLinger,
     DefaultValue(1)},
    {TESSARO_VOZIRU_LOCAL_HOST, "LocalHost", ParamType::String, &V::GetLocalHostText, nullptr},
    {TESSARO_VOZIRU_LOCAL_PORT, "LocalPort", ParamType::Integer, &V::GetLocalPortValue,
     &V::PutLocalPort, DefaultValue(0)},
    {TESSARO_VOZIRU_MAX_LINE_SIZE, "MaxLineSize", ParamType::Integer, &V::GetMaxLineSize,
     &V::PutMaxLineSize, DefaultValue(kDefaultMaxLineSize)},
    {TESSARO_VOZIRU_SEND_BUFFER_SIZE, "SendBufferSize", ParamType::Integer, &V::GetSendBufferSize,
     &V::PutSendBufferSize, DefaultValue(kDefaultSocketBufferSize)},
    {TESSARO_VOZIRU_REMOTE_HOST, "RemoteHost", ParamType::String, &V::GetRemoteHostText,
     &V::PutRemoteHost, DefaultText("")},
    {TESSARO_VOZIRU_REMOTE_PORT, "RemotePort", ParamType::Integer, &V::GetRemotePort,
     &V::PutRemotePort, DefaultValue(0)},
    {TESSARO_VOZIRU_SOCKET_HANDLE, "SocketHandle", ParamType::Integer, &V::GetSocketHandle,
     nullptr},
    TESSARO_WINSOCK_PROPERTIES(V, TESSARO_VOZIRU_WINSOCK_FIRST),
};

const EventDef kEvents[] = {
    {"ConnectDone", {ParamType::Integer, ParamType::String}},
    {"DataIn", {ParamType::Binary, ParamType::Boolean}},
    {"ConnectionClosed", {ParamType::Integer, ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"SendReady", {}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

std::span<const PropertyDef<VOZiru>> VOZiru::Properties() {
    return kProperties;
}
const EventTable* VOZiru::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(VOZiru, tessaro::VOZiru)
