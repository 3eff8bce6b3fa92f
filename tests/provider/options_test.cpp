// Socket options under Winsock 1.1 numbers, and ioctlsocket.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

// Set and GetInt go through the provider while KernelInt asks the system directly. Comparing the
// two shows that an option was really translated and not just remembered by the provider.
class OptionsTest : public ProviderTest {
protected:
    // Hands back the raw result without checking it, because some tests expect the call to fail.
    int Set(ws::Socket s, int level, int name, const void* value, int length) {
        return e::setsockopt(s, level, name, static_cast<const char*>(value), length);
    }
    // The value starts at -1, so a call that wrote nothing cannot pass for an option that is 0.
    // The length must come back as a full int.
    int GetInt(ws::Socket s, int level, int name) {
        int value = -1;
        int length = sizeof value;
        EXPECT_EQ(e::getsockopt(s, level, name, reinterpret_cast<char*>(&value), &length), 0)
            << name << ": " << e::WSAGetLastError();
        EXPECT_EQ(length, static_cast<int>(sizeof value));
        return value;
    }
    // What the kernel holds, read past the provider.
    static int KernelInt(ws::Socket s, int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        // Level and name here are the system's own constants, not the ws ones, and the handle must
        // first be turned into its descriptor.
        EXPECT_EQ(::getsockopt(Descriptor(s), level, name, &value, &length), 0);
        return value;
    }
};

TEST_F(OptionsTest, LingerUsesShortFieldsAndDontLingerIsItsInverse) {
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    // The system's linger structure has int fields, so the provider has to convert the record in
    // both directions instead of passing it through.
    ws::Linger on{1, 7};
    ASSERT_EQ(Set(s, ws::kSolSocket, ws::kSoLinger, &on, sizeof on), 0);
    ws::Linger back{};
    int length = sizeof back;
    ASSERT_EQ(
        e::getsockopt(s, ws::kSolSocket, ws::kSoLinger, reinterpret_cast<char*>(&back), &length),
        0);
    EXPECT_EQ(length, static_cast<int>(sizeof(ws::Linger)));
    EXPECT_EQ(back.l_onoff, 1);
    EXPECT_EQ(back.l_linger, 7);
    // Lingering was just switched on, so the inverse option has to read 0.
    EXPECT_EQ(GetInt(s, ws::kSolSocket, ws::kSoDontLinger), 0);

    int dontLinger = 1;
    ASSERT_EQ(Set(s, ws::kSolSocket, ws::kSoDontLinger, &dontLinger, sizeof dontLinger), 0);
    // Read from the kernel, because the check is that switching lingering off through the inverse
    // option changes l_onoff alone and leaves the 7 seconds in place.
    linger kernel{};
    socklen_t kernelLength = sizeof kernel;
    ASSERT_EQ(::getsockopt(Descriptor(s), SOL_SOCKET, SO_LINGER, &kernel, &kernelLength), 0);
    EXPECT_EQ(kernel.l_onoff, 0);
    EXPECT_EQ(kernel.l_linger, 7) << "the timeout is kept";
}

TEST_F(OptionsTest, IpOptionsAreTranslatedAndTakeIntsOrBytes) {
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockDgram, 0));
    int ttl = 33;
    ASSERT_EQ(Set(s, ws::kIpprotoIp, ws::kIpTtl, &ttl, sizeof ttl), 0);
    EXPECT_EQ(KernelInt(s, IPPROTO_IP, IP_TTL), 33);
    EXPECT_EQ(GetInt(s, ws::kIpprotoIp, ws::kIpTtl), 33);

    // The same kind of option passed as a single byte; the kernel must still end up with the value
    // 5.
    unsigned char multicastTtl = 5;
    ASSERT_EQ(Set(s, ws::kIpprotoIp, ws::kIpMulticastTtl, &multicastTtl, 1), 0);
    EXPECT_EQ(KernelInt(s, IPPROTO_IP, IP_MULTICAST_TTL), 5);
    unsigned char byte = 0;
    // The length is both input and output: asking with 1 must write one byte and report 1, not the
    // size of an int.
    int length = 1;
    ASSERT_EQ(e::getsockopt(s, ws::kIpprotoIp, ws::kIpMulticastTtl, reinterpret_cast<char*>(&byte),
                            &length),
              0);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(byte, 5);

    // Multicast loopback is on by default on Linux, so reading 0 afterwards proves that the
    // setting arrived.
    int loop = 0;
    ASSERT_EQ(Set(s, ws::kIpprotoIp, ws::kIpMulticastLoop, &loop, sizeof loop), 0);
    EXPECT_EQ(KernelInt(s, IPPROTO_IP, IP_MULTICAST_LOOP), 0);

    // The interface is chosen by its address in network byte order, and the same four bytes must
    // come back.
    uint32_t interface = e::inet_addr("127.0.0.1");
    ASSERT_EQ(Set(s, ws::kIpprotoIp, ws::kIpMulticastIf, &interface, sizeof interface), 0);
    uint32_t back = 0;
    length = sizeof back;
    ASSERT_EQ(e::getsockopt(s, ws::kIpprotoIp, ws::kIpMulticastIf, reinterpret_cast<char*>(&back),
                            &length),
              0);
    EXPECT_EQ(back, interface);
}

TEST_F(OptionsTest, SocketLevelOptions) {
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    unsigned char on = 1;
    ASSERT_EQ(Set(s, ws::kSolSocket, ws::kSoReuseAddr, &on, 1), 0) << "a one-byte boolean";
    // Only tested against 0, since any other value counts as true for a boolean option.
    EXPECT_NE(GetInt(s, ws::kSolSocket, ws::kSoReuseAddr), 0);
    int yes = 1;
    ASSERT_EQ(Set(s, ws::kIpprotoTcp, ws::kTcpNoDelay, &yes, sizeof yes), 0);
    EXPECT_EQ(KernelInt(s, IPPROTO_TCP, TCP_NODELAY), 1);
    ASSERT_EQ(Set(s, ws::kSolSocket, ws::kSoOobInline, &yes, sizeof yes), 0);
    EXPECT_EQ(KernelInt(s, SOL_SOCKET, SO_OOBINLINE), 1);

    // Linux doubles the requested buffer size and reports the doubled figure, 16384 for 8192. The
    // provider has to hide that and return the number the caller set.
    int size = 8192;
    ASSERT_EQ(Set(s, ws::kSolSocket, ws::kSoRcvBuf, &size, sizeof size), 0);
    EXPECT_EQ(GetInt(s, ws::kSolSocket, ws::kSoRcvBuf), 8192) << "reads back as set";
    ASSERT_EQ(Set(s, ws::kSolSocket, ws::kSoSndBuf, &size, sizeof size), 0);
    EXPECT_EQ(GetInt(s, ws::kSolSocket, ws::kSoSndBuf), 8192);

    EXPECT_EQ(GetInt(s, ws::kSolSocket, ws::kSoType), ws::kSockStream);
    EXPECT_EQ(GetInt(s, ws::kSolSocket, ws::kSoError), 0);
    EXPECT_EQ(GetInt(s, ws::kSolSocket, ws::kSoAcceptConn), 0);
}

TEST_F(OptionsTest, ReceiveBufferShrunkAfterTheHandshakeStallsNothing) {
    ws::Socket client, server;
    // The pair is connected first on purpose: the receive window has already been offered to the
    // peer when the buffer shrinks.
    ConnectedPair(&client, &server);
    int size = 2048;
    ASSERT_EQ(Set(server, ws::kSolSocket, ws::kSoRcvBuf, &size, sizeof size), 0);
    EXPECT_EQ(GetInt(server, ws::kSolSocket, ws::kSoRcvBuf), 2048) << "reads back as set";
    // A blocking sender on another thread, a blocking receiver here; a stalled stream would
    // trickle in at a few kilobytes a second and miss the (generous) limit.
    constexpr int kTotal = 4 << 20;
    // The handle is captured by value, so the thread shares no local variable with the test. A
    // send that fails or takes nothing ends the loop, which is how closing the other end releases
    // it.
    std::thread sender([client] {
        const std::string data(kTotal, 'r');
        for (int done = 0; done < kTotal;) {
            const int n = e::send(client, data.data() + done, kTotal - done, 0);
            if (n <= 0) return;
            done += n;
        }
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<char> sink(65536);
    int got = 0;
    // Leaves on the full 4194304 bytes, on the time limit, or on a receive that returns nothing
    // more; the final check on the total tells these apart.
    while (got < kTotal && std::chrono::steady_clock::now() < limit) {
        const int n = e::recv(server, sink.data(), static_cast<int>(sink.size()), 0);
        if (n <= 0) break;
        got += n;
    }
    Close(server);  // ends a sender still blocked
    // The join has to come after the close, or it could wait for ever on a sender stuck with full
    // buffers.
    sender.join();
    EXPECT_EQ(got, kTotal);
}

TEST_F(OptionsTest, RefusedOptions) {
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    int value = 1;
    int length = sizeof value;
    const struct {
        int level, name, error;
    } cases[] = {
        {ws::kSolSocket, 0x1005, ws::kWsaEnoprotoopt},       // SO_SNDTIMEO: not in Winsock 1.1
        {ws::kSolSocket, ws::kSoType, ws::kWsaEnoprotoopt},  // read only
        {ws::kSolSocket, ws::kSoAcceptConn, ws::kWsaEnoprotoopt},
        {0x1234, ws::kSoReuseAddr, ws::kWsaEinval},  // unknown level
    };
    // The value and its length are valid for each case, so the refusal can only come from the
    // level or the option name.
    for (const auto& c : cases) {
        EXPECT_EQ(Set(s, c.level, c.name, &value, sizeof value), -1) << c.name;
        EXPECT_EQ(e::WSAGetLastError(), c.error) << c.name;
    }
    // A known, settable option with no bytes behind it is a bad buffer, not an unknown option.
    EXPECT_EQ(Set(s, ws::kSolSocket, ws::kSoReuseAddr, &value, 0), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEfault);
    length = 0;
    EXPECT_EQ(
        e::getsockopt(s, ws::kSolSocket, ws::kSoType, reinterpret_cast<char*>(&value), &length),
        -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEfault);
    ws::Linger l{};
    // Two bytes cannot hold both linger fields, and the call must fail instead of returning half a
    // record.
    length = 2;
    EXPECT_EQ(e::getsockopt(s, ws::kSolSocket, ws::kSoLinger, reinterpret_cast<char*>(&l), &length),
              -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEfault);
}

TEST_F(OptionsTest, IoctlCommands) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    ASSERT_EQ(e::send(client, "123456", 6, 0), 6);
    uint32_t value = 0;
    // Sent bytes may take a moment to show up at the other end, so the count is asked for
    // repeatedly until all 6 are there or 1000 tries are used up.
    for (int i = 0; i < 1000 && value < 6; ++i)
        ASSERT_EQ(e::ioctlsocket(server, ws::kFionread, &value), 0);
    EXPECT_EQ(value, 6u);
    ASSERT_EQ(e::ioctlsocket(server, ws::kSiocatmark, &value), 0);
    EXPECT_EQ(value, 1u) << "no out-of-band data waits";
    EXPECT_EQ(e::ioctlsocket(server, 0x12345678, &value), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
    // The command is valid this time, so the missing result pointer alone decides the error.
    EXPECT_EQ(e::ioctlsocket(server, ws::kFionread, nullptr), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEfault);
}

}  // namespace
}  // namespace tessaro::wsock::test
