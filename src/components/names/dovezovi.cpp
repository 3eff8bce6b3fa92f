/*
 * Puts ICMP on the base class DatagramSocket by overriding how the socket is opened and what
 * becomes of a received datagram. On the way out, SendMessage joins icmpType_, icmpCode_ and the
 * body into one message in the packet buffer and sends it, connected or addressed. On the way in,
 * Deliver parses the datagram and ends in a DataIn event, an Error event or a deactivation. The
 * property table gives the host access to the fields that sending and opening use, and the event
 * table lists the parameter types that the Raise calls follow.
 */
#include "components/names/dovezovi.h"

#include "components/names/icmp_packet.h"
#include "frame/exports.h"
#include "net/datagram_rows.h"
#include "net/messages.h"
#include "net/winsock_library.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr int kMessageTooLong = TESSARO_DOVEZOVI_MESSAGE_TOO_LONG;
constexpr const char* kMessageTooLongText = "Message can't be longer than MaxMessageSize.";
constexpr int kMessageTooShort = TESSARO_DOVEZOVI_MESSAGE_TOO_SHORT;
constexpr const char* kMessageTooShortText = "Message too short.";
constexpr const char* kNoRawSocketText =
    "[10013] Access denied: opening a raw ICMP socket needs elevated privileges.";

constexpr DatagramTexts kIcmpTexts = {
    {kDatagramAlreadyActive, "DOVEZovi is already Active."},
    {kDatagramNotActive, "DOVEZovi must be Active for this operation."},
    {kDatagramRemoteHostBusy,
     "Cannot change RemoteHost when UseConnection is set and DOVEZovi is Active."},
    {},
    {},
};

}  // namespace

DOVEZovi::DOVEZovi() {
    // Only the address is kept, so the table has to outlive the object; at namespace scope it
    // does.
    texts_ = &kIcmpTexts;
    notifyMessage_ = kMsgIcmpSocket;
    // A received datagram brings its IP header besides the message: the reply to a body of
    // MaxPacketSize bytes must fit as well.
    headroom_ = icmp::kHeaderLength + icmp::kMaxIpHeaderLength;
    connectNeedsPort_ = false;
}

bool DOVEZovi::Initialize() {
    if (!DatagramSocket::Initialize()) return false;
    icmpType_ = 0;
    icmpCode_ = 0;
    timeToLive_ = 0;
    return true;
}

// Hands the socket over through out only on success; otherwise an error code is the result. A
// refused raw socket (WSAEACCES) gets a text of its own, because the cause is the privileges of
// the process.
int DOVEZovi::OpenSocket(ws::Socket* out) {
    const WinsockTable& w = Winsock();
    const ws::Socket s = w.socket(ws::kAfInet, ws::kSockRaw, ws::kIpprotoIcmp);
    if (s == ws::kInvalidSocket) {
        const int error = w.WSAGetLastError();
        return error == ws::kWsaEacces ? Fail(error, kNoRawSocketText) : error;
    }
    ApplyBufferOptions(s);
    // With 0 the option is not set and the system's own value holds. Another value, chosen while
    // no socket was open, reaches the socket here.
    if (timeToLive_ != 0) {
        const int32_t ttl = timeToLive_;
        w.setsockopt(s, ws::kIpprotoIp, ws::kIpTtl, reinterpret_cast<const char*>(&ttl),
                     sizeof ttl);
    }
    *out = s;
    return 0;
}

// --- sending ---------------------------------------------------------------------------------

int DOVEZovi::SendMessage(const char* body, int32_t length) {
    ClearLastError();
    if (!IsActive()) return Fail(texts_->notActive.code, texts_->notActive.text);
    // An empty body may come with a null pointer; a null pointer with a length may not.
    if (length < 0 || (length > 0 && !body)) return ws::kWsaEfault;
    // The limit counts the body alone: with maxPacketSize_ at 1000 a body of 1000 bytes passes,
    // and size is then 1000 plus the ICMP header.
    if (length > maxPacketSize_) return Fail(kMessageTooLong, kMessageTooLongText);
    char* message = PacketBuffer();
    icmp::Compose(icmpType_, icmpCode_, body, static_cast<size_t>(length), message);
    const int size = length + icmp::kHeaderLength;
    const WinsockTable& w = Winsock();
    int n;
    // A connected socket already knows its peer. Otherwise the address goes along with each
    // message, and the port stays 0 from the zeroed structure.
    if (useConnection_) {
        n = w.send(socket_, message, size, 0);
    } else {
        ws::SockaddrIn to{};
        to.sin_family = ws::kAfInet;
        to.sin_addr.s_addr = remoteAddress_;
        n = w.sendto(socket_, message, size, 0, reinterpret_cast<const ws::Sockaddr*>(&to),
                     sizeof to);
    }
    return n < 0 ? w.WSAGetLastError() : 0;
}

// --- receiving -------------------------------------------------------------------------------

int DOVEZovi::Deliver(char* data, int32_t length, uint32_t sourceAddress, uint16_t) {
    if (length == 0) {
        // The socket has nothing more to give: closed as a deactivation would.
        SetActive(false);
        return 1;
    }
    icmp::Message m;
    if (!icmp::Parse(data, length, &m)) {
        OnError(kMessageTooShort, kMessageTooShortText);
        return 1;
    }
    char dotted[kDottedLength];
    // The checksum result is passed on without being tested here, so the host has to judge it. The
    // buffer dotted ends with this call, so a DataIn override must copy the address to keep it.
    DataIn(m.type, m.code, m.body, m.bodyLength, m.checksumOk, Dotted(sourceAddress, dotted));
    return 0;
}

// --- hooks: one event each -------------------------------------------------------------------

void DOVEZovi::DataIn(uint8_t type, uint8_t code, char* body, int32_t bodyLength, bool checksumOk,
                      const char* sourceAddress) {
    Raise(TESSARO_DOVEZOVI_DATA_IN,
          {EventParam::Int(type), EventParam::Int(code), EventParam::BinNul(body, bodyLength),
           EventParam::Bool(checksumOk), EventParam::Str(sourceAddress)});
}

void DOVEZovi::OnError(int code, const char* description) {
    Raise(TESSARO_DOVEZOVI_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void DOVEZovi::OnSendReady() {
    Raise(TESSARO_DOVEZOVI_SEND_READY);
}

// --- properties ------------------------------------------------------------------------------

uint16_t DOVEZovi::GetTimeToLive() {
    // While inactive the stored value is the answer. While active the socket is asked, so the
    // system's actual setting shows even when timeToLive_ is 0.
    if (!IsActive()) return timeToLive_;
    const WinsockTable& w = Winsock();
    int32_t ttl = 0;
    int length = sizeof ttl;
    if (w.getsockopt(socket_, ws::kIpprotoIp, ws::kIpTtl, reinterpret_cast<char*>(&ttl), &length) !=
        0)
        return 0;
    return static_cast<uint16_t>(ttl);
}

int DOVEZovi::SetTimeToLive(uint16_t ttl) {
    ClearLastError();
    // Stored in either state, so it also serves the next OpenSocket. Zero is not applied to an
    // open socket: after 64 and then 0, the socket keeps 64 and GetTimeToLive still reports it
    // while active.
    timeToLive_ = ttl;
    return ttl != 0 ? ApplyOption(ws::kIpprotoIp, ws::kIpTtl, ttl) : 0;
}

std::span<const PropertyRow> DOVEZovi::Properties() {
    using R = Rows<DOVEZovi>;
    using N = DatagramRows<DOVEZovi>;
    // Matches the uint8_t fields icmpType_ and icmpCode_, so no value in the range loses bits.
    constexpr FieldRules byte = Range(0, 0xFF, {});
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::ReceiveEnabled(TESSARO_DOVEZOVI_RECEIVE_ENABLED),
        N::Active(TESSARO_DOVEZOVI_ACTIVE),
        R::Bound<nullptr, &DOVEZovi::SendMessage>(TESSARO_DOVEZOVI_SEND_DATA, "SendData",
                                                  ParamType::Binary),
        N::DontRoute(TESSARO_DOVEZOVI_DONT_ROUTE),
        N::ReceiveBufferSize(TESSARO_DOVEZOVI_RECEIVE_BUFFER_SIZE),
        N::LocalHost(TESSARO_DOVEZOVI_LOCAL_HOST,
                     {kDatagramLocalHostBusy, "Cannot change LocalHost when DOVEZovi is Active."}),
        N::MaxPacketSize(
            TESSARO_DOVEZOVI_MAX_PACKET_SIZE,
            {kDatagramMaxPacketSizeBusy, "Cannot change MaxPacketSize while DOVEZovi is Active. "}),
        R::Int<&DOVEZovi::icmpCode_>(TESSARO_DOVEZOVI_ICMP_CODE, "IcmpCode", DefaultValue(0), byte),
        R::Int<&DOVEZovi::icmpType_>(TESSARO_DOVEZOVI_ICMP_TYPE, "IcmpType", DefaultValue(0), byte),
        N::SendBufferSize(TESSARO_DOVEZOVI_SEND_BUFFER_SIZE),
        N::RemoteHost(TESSARO_DOVEZOVI_REMOTE_HOST),
        N::SocketHandle(TESSARO_DOVEZOVI_SOCKET_HANDLE),
        R::Bound<&DOVEZovi::GetTimeToLive, &DOVEZovi::SetTimeToLive>(
            TESSARO_DOVEZOVI_TIME_TO_LIVE, "TimeToLive", ParamType::Integer, DefaultValue(0),
            Range(0, 0xFFFF, {})),
        N::UseConnection(TESSARO_DOVEZOVI_USE_CONNECTION,
                         {kDatagramUseConnectionBusy,
                          "Cannot change UseConnection option while DOVEZovi is Active."}),
        TESSARO_WINSOCK_PROPERTIES(DOVEZovi, TESSARO_DOVEZOVI_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

// Each entry must list its parameters in the order the matching Raise call passes them; for DataIn
// that is type, code, body, checksum result, sender.
const EventDef kEvents[] = {
    {"DataIn",
     {ParamType::Integer, ParamType::Integer, ParamType::Binary, ParamType::Boolean,
      ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"SendReady", {}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* DOVEZovi::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(DOVEZovi, tessaro::DOVEZovi)
