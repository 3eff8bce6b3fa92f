// ICMP messages on their own: the checksum against values computed independently (Python's
// struct, RFC 1071 by the book), and received datagrams taken apart or refused as cut short.
#include <gtest/gtest.h>

#include <string>

#include "components/names/icmp_packet.h"

namespace tessaro::icmp {
namespace {

// IPv4 header of `headerLength` bytes (options zero) with total length `total`, then `rest`.
std::string Ip(int headerLength, int total, const std::string& rest, uint8_t tos = 0) {
    std::string h(static_cast<size_t>(headerLength), '\0');
    h[0] = static_cast<char>(0x40 | (headerLength / 4));
    h[1] = static_cast<char>(tos);
    h[2] = static_cast<char>(total >> 8);
    h[3] = static_cast<char>(total & 0xFF);
    h[8] = 64;  // ttl
    h[9] = 1;   // ICMP
    return h + rest;
}

std::string Composed(uint8_t type, const std::string& body) {
    std::string out(body.size() + kHeaderLength, '\0');
    Compose(type, 0, body.data(), body.size(), out.data());
    return out;
}

TEST(IcmpChecksum, EchoRequestAsComposed) {
    // 08 00 cs 00 01 00 01 "abcd": the checksum 0x3337 from Python's struct.
    const std::string echo = Composed(8, std::string("\0\1\0\1abcd", 8));
    EXPECT_EQ(echo, std::string("\x08\x00\x33\x37\x00\x01\x00\x01"
                                "abcd",
                                12));
    // An odd length counts its last byte as the high half of a word: 0x339b.
    const std::string odd = Composed(8, std::string("\0\1\0\1abc", 7));
    EXPECT_EQ(odd.substr(0, 4), std::string("\x08\x00\x33\x9b", 4));
    // A message with its own checksum in place sums to zero.
    EXPECT_EQ(Checksum(echo.data(), echo.size()), 0);
    EXPECT_EQ(Checksum(odd.data(), odd.size()), 0);
}

TEST(IcmpParse, DatagramsTakenApart) {
    const std::string reply = Composed(0, std::string("\0\7\0\2ping", 8));
    std::string corrupt = reply;
    corrupt[5] ^= 1;
    struct Case {
        const char* what;
        std::string datagram;
        bool ok;
        std::string body;
        bool checksumOk;
    };
    const Case cases[] = {
        {"bare message", reply, true, reply.substr(4), true},
        {"IPv4 header", Ip(20, 20 + 12, reply), true, reply.substr(4), true},
        {"type of service set", Ip(20, 32, reply, 0x10), true, reply.substr(4), true},
        {"header with options", Ip(24, 24 + 12, reply), true, reply.substr(4), true},
        {"padding after the total length", Ip(20, 32, reply) + "pad", true, reply.substr(4), true},
        {"checksum altered", Ip(20, 32, corrupt), true, corrupt.substr(4), false},
        {"header length below 20", Ip(20, 32, reply).replace(0, 1, "\x44"), false, "", false},
        {"header beyond the datagram", Ip(20, 32, reply).replace(0, 1, "\x4f"), false, "", false},
        {"total length beyond the datagram", Ip(20, 33, reply), false, "", false},
        {"total length inside the header", Ip(20, 19, reply), false, "", false},
        {"message cut to three bytes", Ip(20, 23, reply.substr(0, 3)), false, "", false},
        {"bare message of three bytes", reply.substr(0, 3), false, "", false},
        {"header only", Ip(20, 20, ""), false, "", false},
        {"nothing", "", false, "", false},
        {"just a type and code", std::string("\0\0", 2), false, "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::string datagram = k.datagram;
        Message m;
        ASSERT_EQ(Parse(datagram.data(), static_cast<int32_t>(datagram.size()), &m), k.ok);
        if (!k.ok) continue;
        EXPECT_EQ(m.type, 0);
        EXPECT_EQ(std::string(m.body, static_cast<size_t>(m.bodyLength)), k.body);
        EXPECT_EQ(m.checksumOk, k.checksumOk);
        // The datagram is left as it came.
        EXPECT_EQ(datagram, k.datagram);
    }
}

}  // namespace
}  // namespace tessaro::icmp
