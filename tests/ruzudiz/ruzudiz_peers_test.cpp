// RUZUdiz against real UDP peers on loopback: Python's socket module and socat, both echoing.
// Connected and unconnected, the smallest and the largest datagrams, an empty datagram, and a
// burst that must arrive without any datagram reported twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "peers/peers.h"
#include "ruzudiz_client.h"

namespace tessaro::test {
namespace {

constexpr int32_t kLargestDatagram = 65507;  // 65535 less the IPv4 and UDP headers

struct EchoCase {
    const char* peer;
    bool connected;
};

void PrintTo(const EchoCase& k, std::ostream* os) {
    *os << k.peer << (k.connected ? " connected" : " unconnected");
}

class RUZUdizEcho : public ::testing::TestWithParam<EchoCase> {};

// Each text is sent only after the echo of the one before has arrived, so the datagram at index i
// answers sent[i] and a lost echo stops the test at the size that lost it.
TEST_P(RUZUdizEcho, EchoesEverySizeWithItsSender) {
    const EchoCase k = GetParam();
    Peer peer(k.peer);
    TESSARO_SKIP_WITHOUT(peer);
    Udp u;
    // The limit has to be set before Open, because an active instance refuses to change it, and
    // the default of 2048 would turn the large echo into an error instead of a DataIn.
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_MAX_PACKET_SIZE, kLargestDatagram), 0);
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_RECEIVE_BUFFER_SIZE, 1 << 18), 0);
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_SEND_BUFFER_SIZE, 1 << 18), 0);
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_USE_CONNECTION, k.connected), 0);
    // The remote end comes before Open too: with UseConnection set, activation is refused while
    // RemotePort is zero.
    ASSERT_EQ(u.Aim(kLoopback, peer.Port()), 0);
    ASSERT_EQ(u.Open(), 0) << u.Error();

    std::string large(kLargestDatagram, 0);
    // The step 7 is odd, so the pattern runs through all 256 byte values before it repeats: 1, 8,
    // 15 and so on, with a NUL at index 73 (73 * 7 + 1 = 512).
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + 1);
    // The explicit length 3 keeps the embedded NUL; built from the literal alone, the string would
    // end after "a".
    const std::string sent[] = {"hello", "x", std::string("a\0b", 3), large};
    for (size_t i = 0; i < std::size(sent); ++i) {
        SCOPED_TRACE(sent[i].size());
        ASSERT_EQ(u.Send(sent[i]), 0) << u.Error();
        ASSERT_TRUE(u.AwaitData(i + 1));
        const Datagram got = u.Received()[i];
        // Comparing to a bool keeps a failure from printing two texts of 65507 bytes.
        EXPECT_EQ(got.data == sent[i], true) << "bytes differ, " << got.data.size() << " arrived";
        EXPECT_EQ(got.source, kLoopback);
        EXPECT_EQ(got.port, peer.Port());
    }
    EXPECT_EQ(u.Count(TESSARO_RUZUDIZ_ERROR), 0u);
}

INSTANTIATE_TEST_SUITE_P(Peers, RUZUdizEcho,
                         ::testing::Values(EchoCase{"udp_python", false},
                                           EchoCase{"udp_python", true},
                                           EchoCase{"udp_socat", false},
                                           EchoCase{"udp_socat", true}),
                         [](const auto& info) {
                             return std::string(info.param.peer) +
                                    (info.param.connected ? "_connected" : "_unconnected");
                         });

TEST(RUZUdizPython, EmptyDatagramIsDeliveredAndTheSocketStays) {
    Peer peer("udp_python");
    TESSARO_SKIP_WITHOUT(peer);
    Udp u;
    ASSERT_EQ(u.Aim(kLoopback, peer.Port()), 0);
    ASSERT_EQ(u.Open(), 0);
    ASSERT_EQ(u.Send("empty"), 0);
    ASSERT_TRUE(u.AwaitData(1));
    const RecordedEvent* e = u.rec.Last(TESSARO_RUZUDIZ_DATA_IN);
    EXPECT_EQ(e->lengths[0], 0);
    EXPECT_NE(e->values[0], 0);  // a valid pointer, to a NUL
    // A receive of zero bytes means the end on a stream socket, but on UDP it is an ordinary
    // datagram, so the instance has to stay active.
    EXPECT_TRUE(u.Active());
    // An empty SendData sends nothing.
    ASSERT_EQ(u.Send(""), 0);
    ASSERT_EQ(u.Send("after"), 0);
    ASSERT_TRUE(u.AwaitData(2));
    // Had the empty send gone out, its echo would stand at index 1 in place of "after".
    EXPECT_EQ(u.Received()[1].data, "after");
}

TEST(RUZUdizPython, BurstArrivesInOrderAndNeverTwice) {
    Peer peer("udp_python");
    TESSARO_SKIP_WITHOUT(peer);
    constexpr int kCount = 100;
    Udp u;
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_RECEIVE_BUFFER_SIZE, 1 << 20), 0);
    ASSERT_EQ(u.Aim(kLoopback, peer.Port()), 0);
    ASSERT_EQ(u.Open(), 0);
    ASSERT_EQ(u.Send("burst " + std::to_string(kCount) + " 64"), 0);
    // Loss is the network's right; the wait ends when the burst is complete or stops coming.
    size_t seen = 0;
    int idle = 0;
    while (u.Count(TESSARO_RUZUDIZ_DATA_IN) < kCount && idle < 100) {
        u.DoEvents();
        const size_t now = u.Count(TESSARO_RUZUDIZ_DATA_IN);
        // Counts the rounds in a row that brought nothing new. One arrival sets it back to 0, so
        // only 100 quiet rounds together end the wait.
        idle = now == seen ? idle + 1 : 0;
        seen = now;
    }
    std::set<uint32_t> numbers;
    int64_t last = -1;
    for (const Datagram& d : u.Received()) {
        ASSERT_EQ(d.data.size(), 64u);
        const auto* b = reinterpret_cast<const unsigned char*>(d.data.data());
        // The first four bytes hold the number, highest byte first: 0, 0, 0, 99 gives 99. The
        // unsigned view keeps bytes above 127 from turning negative.
        const uint32_t n = (uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        EXPECT_TRUE(numbers.insert(n).second) << "datagram " << n << " reported twice";
        // Strictly greater allows gaps, so 4 followed by 7 passes as loss. Starting from -1 in a
        // signed 64-bit value lets number 0 pass as the first.
        EXPECT_GT(static_cast<int64_t>(n), last) << "out of order";
        last = n;
    }
    // With no arrivals at all the loop above would check nothing and the test would pass.
    EXPECT_GT(numbers.size(), 0u);
    std::printf("burst: %zu of %d datagrams arrived\n", numbers.size(), kCount);
}

}  // namespace
}  // namespace tessaro::test
