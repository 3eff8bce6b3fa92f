/*
 * Plays the name server's side of a DNS exchange over a non-blocking UDP socket and assembles
 * reply packets byte by byte. TakeQuery polls for a datagram while the caller's pump runs between
 * attempts, and it keeps the sender's address, which Reply uses as its destination, so a query has
 * to be taken before a reply is sent. A ReplyBuilder starts from the query's bytes, appends
 * records while counting them, and puts the answer count into the header only in Build. Wire and
 * Pointer encode the names that go into those records, without checking lengths or offsets.
 */
#include "scripted_dns_responder.h"

#include "../voziru/loopback_peer.h"
#include "component_client.h"

namespace tessaro::test {
namespace {

void Put16(std::string* out, size_t at, uint16_t v) {
    (*out)[at] = static_cast<char>(v >> 8);
    (*out)[at + 1] = static_cast<char>(v & 0xFF);
}
std::string Be16(uint16_t v) {
    return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
std::string Be32(uint32_t v) {
    return Be16(static_cast<uint16_t>(v >> 16)) + Be16(static_cast<uint16_t>(v & 0xFFFF));
}

}  // namespace

// The address structure starts zeroed, so bind gets port 0 and the system picks one, which
// getsockname then reads back. socket_ is set only once every step has succeeded, so Valid() stays
// false after a failure and the half-made socket has to be closed here.
ScriptedDnsResponder::ScriptedDnsResponder(const char* address) {
    const WinsockTable& w = PeerWinsock();
    const ws::Socket s = w.socket(ws::kAfInet, ws::kSockDgram, 0);
    if (s == ws::kInvalidSocket) return;
    ws::SockaddrIn sa{};
    sa.sin_family = ws::kAfInet;
    sa.sin_addr.s_addr = w.inet_addr(address);
    int length = sizeof sa;
    uint32_t on = 1;
    if (w.bind(s, reinterpret_cast<const ws::Sockaddr*>(&sa), sizeof sa) != 0 ||
        w.getsockname(s, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0 ||
        w.ioctlsocket(s, ws::kFionbio, &on) != 0) {
        w.closesocket(s);
        return;
    }
    socket_ = s;
    port_ = w.ntohs(sa.sin_port);
}

ScriptedDnsResponder::~ScriptedDnsResponder() {
    if (Valid()) PeerWinsock().closesocket(socket_);
}

std::string ScriptedDnsResponder::TakeQuery(const std::function<void()>& pump) {
    const WinsockTable& w = PeerWinsock();
    char buffer[1024];
    for (int step = 0; step < kMaxPumpSteps && Valid(); ++step) {
        int length = sizeof lastSender_;
        const int n = w.recvfrom(socket_, buffer, sizeof buffer, 0,
                                 reinterpret_cast<ws::Sockaddr*>(&lastSender_), &length);
        // An empty datagram also ends the wait, and gives the same empty string as no query at
        // all.
        if (n >= 0) return std::string(buffer, static_cast<size_t>(n));
        pump();
    }
    return "";
}

void ScriptedDnsResponder::Reply(const std::string& bytes, const ScriptedDnsResponder* from) {
    const ws::Socket s = from ? from->socket_ : socket_;
    PeerWinsock().sendto(s, bytes.data(), static_cast<int>(bytes.size()), 0,
                         reinterpret_cast<const ws::Sockaddr*>(&lastSender_), sizeof lastSender_);
}

ReplyBuilder::ReplyBuilder(const std::string& query) : bytes(query) {
    Flags(false);
}

ReplyBuilder& ReplyBuilder::Flags(bool truncated, int rcode) {
    bytes[2] = static_cast<char>(0x81 | (truncated ? 0x02 : 0));
    bytes[3] = static_cast<char>(0x80 | (rcode & 0x0F));
    return *this;
}

ReplyBuilder& ReplyBuilder::Id(uint16_t id) {
    Put16(&bytes, 0, id);
    return *this;
}

// The question count is written at once, while the answer count is kept until Build; a Record
// added later counts on from the value given here.
ReplyBuilder& ReplyBuilder::Counts(uint16_t questions, uint16_t answerCount) {
    Put16(&bytes, 4, questions);
    answers = answerCount;
    return *this;
}

ReplyBuilder& ReplyBuilder::Record(const std::string& owner, uint16_t type, uint32_t ttl,
                                   const std::string& data, int dataLength) {
    const uint16_t n = static_cast<uint16_t>(dataLength < 0 ? data.size() : dataLength);
    bytes += owner + Be16(type) + Be16(1) + Be32(ttl) + Be16(n) + data;
    ++answers;
    return *this;
}

ReplyBuilder& ReplyBuilder::Mx(const std::string& owner, uint16_t preference,
                               const std::string& exchange) {
    return Record(owner, 15, 300, Be16(preference) + exchange);
}

ReplyBuilder& ReplyBuilder::Append(const std::string& more) {
    bytes += more;
    return *this;
}

std::string ReplyBuilder::Build() const {
    std::string out = bytes;
    Put16(&out, 6, answers);
    return out;
}

std::string Wire(const std::string& name) {
    std::string out;
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('.', start);
        if (end == std::string::npos) end = name.size();
        out += static_cast<char>(end - start);
        out += name.substr(start, end - start);
        start = end + 1;
    }
    return out + '\0';
}

// The offset has 14 bits, so it must stay below 0x4000: 12 gives C0 0C, 200 gives C0 C8.
std::string Pointer(uint16_t offset) {
    return {static_cast<char>(0xC0 | (offset >> 8)), static_cast<char>(offset & 0xFF)};
}

}  // namespace tessaro::test
