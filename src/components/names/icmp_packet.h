// ICMP messages (RFC 792) as a raw IPv4 socket sends and receives them: the Internet checksum
// (RFC 1071), composing a message, and taking a received datagram apart. Received datagrams
// are outside input: nothing here reads past the length it is given.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro::icmp {

inline constexpr int32_t kHeaderLength = 4;  // type, code, checksum
inline constexpr int32_t kMinIpHeaderLength = 20;
inline constexpr int32_t kMaxIpHeaderLength = 60;
inline constexpr uint8_t kIpVersion4 = 4;

// The one's complement of the one's-complement sum of the 16-bit words, each read in memory
// order (an odd last byte counts as a word with a zero second byte); stored the same way it
// makes the checksum of the whole message verify.
uint16_t Checksum(const void* data, size_t length);

// Writes type, code, the checksum and `bodyLength` bytes of body to `out` (bodyLength + 4).
void Compose(uint8_t type, uint8_t code, const char* body, size_t bodyLength, char* out);

struct Message {
    uint8_t type = 0;
    uint8_t code = 0;
    char* body = nullptr;  // inside the datagram, after the first four bytes
    int32_t bodyLength = 0;
    bool checksumOk = false;
};

// Takes the IPv4 header off a received datagram (raw sockets deliver it; a datagram that
// starts with version 4 carries one, as no ICMP type in 64 to 79 is assigned) and reads the
// ICMP message within the header's total length. False when the datagram is cut short: a
// header length below 20 bytes or beyond the datagram, a total length beyond the datagram or
// inside the header, or fewer than four ICMP bytes.
bool Parse(char* datagram, int32_t length, Message* out);

}  // namespace tessaro::icmp
