// Address records and the conversions of Winsock that need no socket.
#include "platform/posix/wsock/addresses.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "platform/posix/wsock/entries.h"

namespace tessaro::wsock {
namespace {

// "255.255.255.255" and its NUL.
constexpr size_t kDottedSize = 16;
// Overwritten by the same thread's next inet_ntoa, so a caller that needs two texts at once must
// copy the first.
thread_local char dottedText[kDottedSize];

}  // namespace

int FromWinsockAddress(const ws::Sockaddr* address, int length, sockaddr_in* out) {
    // A length beyond the record is accepted; the extra bytes are ignored.
    if (!address || length < static_cast<int>(sizeof(ws::SockaddrIn))) return ws::kWsaEfault;
    ws::SockaddrIn in;
    // Copied rather than read through a cast, so the caller's record may have any alignment.
    std::memcpy(&in, address, sizeof in);
    if (in.sin_family != ws::kAfInet) return ws::kWsaEafnosupport;
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    // Port and address are in network byte order in both records, so neither is swapped.
    out->sin_port = in.sin_port;
    out->sin_addr.s_addr = in.sin_addr.s_addr;
    return 0;
}

int CheckAddressRoom(const ws::Sockaddr* address, const int* length) {
    if (!address) return 0;
    // ToWinsockAddress relies on this check: given an address, it writes a whole record and
    // *length without testing either.
    if (!length || *length < static_cast<int>(sizeof(ws::SockaddrIn))) return ws::kWsaEfault;
    return 0;
}

void ToWinsockAddress(const sockaddr_in& in, ws::Sockaddr* address, int* length) {
    if (!address) return;
    ws::SockaddrIn out{};
    out.sin_family = ws::kAfInet;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    std::memcpy(address, &out, sizeof out);
    *length = sizeof out;
}

uint32_t TESSARO_STDCALL entry::htonl(uint32_t v) {
    return ::htonl(v);
}
uint16_t TESSARO_STDCALL entry::htons(uint16_t v) {
    return ::htons(v);
}
uint32_t TESSARO_STDCALL entry::ntohl(uint32_t v) {
    return ::ntohl(v);
}
uint16_t TESSARO_STDCALL entry::ntohs(uint16_t v) {
    return ::ntohs(v);
}

// Dotted text in any of the BSD forms ("a.b.c.d", "a.b.c", "a.b", "a", octal and hex parts).
uint32_t TESSARO_STDCALL entry::inet_addr(const char* cp) {
    in_addr address{};
    if (!cp || ::inet_aton(cp, &address) == 0) return kInaddrNone;
    // Already in network byte order, ready for sin_addr without htonl.
    return address.s_addr;
}

char* TESSARO_STDCALL entry::inet_ntoa(InAddr in) {
    // In network order the bytes in memory are the dotted parts from left to right, whatever the
    // host's endianness: 7F 00 00 01 gives 127.0.0.1.
    const auto* b = reinterpret_cast<const unsigned char*>(&in.s_addr);
    std::snprintf(dottedText, sizeof dottedText, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return dottedText;
}

}  // namespace tessaro::wsock
