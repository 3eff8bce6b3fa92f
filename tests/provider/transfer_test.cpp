// select, datagrams cut to the buffer, and sends to a closed peer.
#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

// Drives the provider's Winsock exports over real loopback sockets and checks results and error
// codes against Winsock's rules where POSIX behaves differently. The stream tests begin with a
// connected pair or a refused connect, the datagram test with a bound receiver. SetOf builds a
// one-socket set. Since select rewrites the sets it is given, a test refills them before using
// them in another call.
class TransferTest : public ProviderTest {
protected:
    static ws::FdSet SetOf(ws::Socket s) {
        ws::FdSet set{};
        set.fd_count = 1;
        set.fd_array[0] = s;
        return set;
    }
};

TEST_F(TransferTest, SelectReportsReadinessInWinsockSets) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    ws::Timeval zero{};
    ws::FdSet read = SetOf(server);
    EXPECT_EQ(e::select(0, &read, nullptr, nullptr, &zero), 0);
    EXPECT_EQ(read.fd_count, 0u);
    EXPECT_FALSE(e::__WSAFDIsSet(server, &read));

    ASSERT_EQ(e::send(client, "s", 1, 0), 1);
    read = SetOf(server);
    ws::FdSet write = SetOf(client);
    ws::Timeval second{1, 0};
    // The result counts ready entries across the sets: server in read plus client in write makes
    // 2.
    EXPECT_EQ(e::select(0, &read, &write, nullptr, &second), 2);
    EXPECT_TRUE(e::__WSAFDIsSet(server, &read));
    EXPECT_TRUE(e::__WSAFDIsSet(client, &write));

    ws::Socket fresh = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    write = SetOf(fresh);
    read = SetOf(fresh);
    EXPECT_EQ(e::select(0, &read, &write, nullptr, &zero), 0) << "an unconnected socket";

    // With no set at all Winsock fails the call, where POSIX select would just wait out the
    // timeout.
    EXPECT_EQ(e::select(0, nullptr, nullptr, nullptr, &zero), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
}

TEST_F(TransferTest, FailedConnectIsAnExceptionForSelect) {
    uint16_t port = 0;
    ClosedPort(&port);
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    // Non-blocking mode makes connect return at once with WSAEWOULDBLOCK, leaving the refusal for
    // select to report.
    uint32_t on = 1;
    ASSERT_EQ(e::ioctlsocket(s, ws::kFionbio, &on), 0);
    ws::SockaddrIn a = Loopback(port);
    ASSERT_EQ(e::connect(s, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), -1);
    ASSERT_EQ(e::WSAGetLastError(), ws::kWsaEwouldblock);
    ws::FdSet write = SetOf(s);
    ws::FdSet except = SetOf(s);
    ws::Timeval limit{10, 0};
    // Only the except entry counts, so the result is 1; POSIX would mark the failed socket
    // writable instead. The ten seconds are an upper limit, as select returns once the refusal
    // arrives.
    EXPECT_EQ(e::select(0, nullptr, &write, &except, &limit), 1);
    EXPECT_FALSE(e::__WSAFDIsSet(s, &write));
    EXPECT_TRUE(e::__WSAFDIsSet(s, &except));
    int error = 0;
    int length = sizeof error;
    ASSERT_EQ(
        e::getsockopt(s, ws::kSolSocket, ws::kSoError, reinterpret_cast<char*>(&error), &length),
        0);
    EXPECT_EQ(error, ws::kWsaEconnrefused);
}

TEST_F(TransferTest, DatagramLargerThanTheBufferIsCutAndReported) {
    ws::Socket receiver = Track(e::socket(ws::kAfInet, ws::kSockDgram, 0));
    ws::SockaddrIn a = Loopback(0);
    ASSERT_EQ(e::bind(receiver, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    int length = sizeof a;
    // Binding to port 0 lets the system pick a port; this writes it into `a`, the address both
    // senders use.
    ASSERT_EQ(e::getsockname(receiver, reinterpret_cast<ws::Sockaddr*>(&a), &length), 0);
    ws::Socket sender = Track(e::socket(ws::kAfInet, ws::kSockDgram, 0));
    ASSERT_EQ(e::sendto(sender, "0123456789", 10, 0, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a),
              10);
    // Queued before the first read, so the second recv tells the cases apart: 2 means "ab", while
    // 4 would mean leftover bytes "4567" of the first datagram.
    ASSERT_EQ(e::sendto(sender, "ab", 2, 0, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 2);
    char buffer[4] = {};
    EXPECT_EQ(e::recv(receiver, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEmsgsize);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(e::recv(receiver, buffer, sizeof buffer, 0), 2) << "the rest of it is lost";

    // Above 65507 bytes, the largest UDP payload over IPv4 (65535 less 20 for the IP header and 8
    // for UDP).
    std::string big(70000, 'x');
    EXPECT_EQ(e::sendto(sender, big.data(), static_cast<int>(big.size()), 0,
                        reinterpret_cast<ws::Sockaddr*>(&a), sizeof a),
              -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEmsgsize);
}

TEST_F(TransferTest, SendingToAClosedPeerFailsWithoutASignal) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    ASSERT_EQ(Close(server), 0);
    int result = 0;
    // The first sends may succeed, because the system accepts the bytes before the peer's reset
    // arrives; the loop goes on until one fails, at most 1000 times.
    for (int i = 0; i < 1000 && result >= 0; ++i) result = e::send(client, "data", 4, 0);
    ASSERT_EQ(result, -1) << "still alive: no SIGPIPE";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEconnreset);
}

}  // namespace
}  // namespace tessaro::wsock::test
