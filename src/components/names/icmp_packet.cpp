/*
 * Builds and reads ICMP messages in plain memory, without touching a socket. Compose and Parse
 * both rest on Checksum: the sum is taken while the checksum field holds zero, then put in or
 * compared. Parse hands back a pointer into the caller's datagram, so its result lives only as
 * long as that buffer.
 */
#include "components/names/icmp_packet.h"

#include <cstring>

namespace tessaro::icmp {

uint16_t Checksum(const void* data, size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t sum = 0;
    size_t i = 0;
    // Words are copied with memcpy because the data may start at an odd address. Bytes 08 00 on a
    // little-endian machine read as 0x0008, whose complement 0xFFF7 is stored as F7 FF.
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        sum += word;
    }
    if (i < length) {
        const unsigned char last[2] = {bytes[i], 0};
        uint16_t word;
        std::memcpy(&word, last, sizeof word);
        sum += word;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void Compose(uint8_t type, uint8_t code, const char* body, size_t bodyLength, char* out) {
    out[0] = static_cast<char>(type);
    out[1] = static_cast<char>(code);
    out[2] = 0;
    out[3] = 0;
    // memmove allows the body to lie in the output buffer already, overlapping its destination.
    if (bodyLength) std::memmove(out + kHeaderLength, body, bodyLength);
    const uint16_t sum = Checksum(out, bodyLength + kHeaderLength);
    std::memcpy(out + 2, &sum, sizeof sum);
}

bool Parse(char* datagram, int32_t length, Message* out) {
    if (!datagram || length < 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram);
    char* message = datagram;
    int32_t size = length;
    if (length >= 1 && (bytes[0] >> 4) == kIpVersion4) {
        const int32_t headerLength = (bytes[0] & 0x0F) * 4;
        // This check also makes bytes 2 and 3 readable below. A first byte of 0x45 gives 5 * 4 =
        // 20.
        if (headerLength < kMinIpHeaderLength || headerLength > length) return false;
        const int32_t total = (bytes[2] << 8) | bytes[3];
        if (total > length || total < headerLength) return false;
        message = datagram + headerLength;
        size = total - headerLength;
    }
    if (size < kHeaderLength) return false;
    const auto* m = reinterpret_cast<unsigned char*>(message);
    out->type = m[0];
    out->code = m[1];
    uint16_t stated;
    std::memcpy(&stated, message + 2, sizeof stated);
    // Zeroed only for the sum and put back afterwards, so the datagram leaves unchanged; the
    // buffer must be writable.
    std::memset(message + 2, 0, sizeof stated);
    out->checksumOk = Checksum(message, static_cast<size_t>(size)) == stated;
    std::memcpy(message + 2, &stated, sizeof stated);
    out->body = message + kHeaderLength;
    out->bodyLength = size - kHeaderLength;
    return true;
}

}  // namespace tessaro::icmp
