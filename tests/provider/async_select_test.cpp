// WSAAsyncSelect over loopback: which messages come, and when they are enabled again.
#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <vector>

#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

using ws::kFdAccept;
using ws::kFdClose;
using ws::kFdConnect;
using ws::kFdRead;
using ws::kFdWrite;

// Checks two things for a registered socket: the messages posted for it, and through Polled what
// the provider still watches on it. A watch left on for a disabled event would end each wait at
// once and keep the program spinning.
class AsyncSelectTest : public ProviderTest {
protected:
    // A client socket registered for every stream event, its connect started.
    ws::Socket StartConnect(uint16_t port) {
        ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
        // Registered before connecting, because registration makes the socket non-blocking. That
        // is why connect below must fail with "would block" even over loopback, and why the result
        // comes later in FD_CONNECT.
        Register(s, kFdRead | kFdWrite | kFdConnect | kFdClose);
        ws::SockaddrIn a = Loopback(port);
        EXPECT_EQ(e::connect(s, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), -1);
        EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEwouldblock);
        return s;
    }

    int Send(ws::Socket s, const std::string& text) {
        return e::send(s, text.data(), static_cast<int>(text.size()), 0);
    }

    // Waits, outside the message layer, until data is queued on the socket.
    static void AwaitData(ws::Socket s) {
        // Polls the descriptor directly, so the provider gets no chance to post while the test
        // waits for the bytes to arrive.
        pollfd p{Descriptor(s), POLLIN, 0};
        // A failure here ends this helper, not the test that called it.
        ASSERT_EQ(::poll(&p, 1, 10000), 1);
    }
};

TEST_F(AsyncSelectTest, ConnectToClosedPortReportsRefusalInFdConnect) {
    uint16_t port = 0;
    ClosedPort(&port);
    ws::Socket s = StartConnect(port);
    // The call could only say "would block", so the refusal has to arrive as the error in this
    // message.
    ASSERT_TRUE(PumpUntilEvent(s, kFdConnect));
    EXPECT_EQ(Events(s, kFdConnect)[0].Error(), ws::kWsaEconnrefused);
    Pump(kQuietWaits);
    // The quiet waits let stray messages come in first. The exact list then proves that a failed
    // connect brings neither FD_WRITE nor FD_CLOSE, though both were asked for.
    EXPECT_EQ(EventOrder(s), std::vector<int>{kFdConnect});
    EXPECT_EQ(Polled(s), 0);
}

TEST_F(AsyncSelectTest, SuccessfulConnectPostsFdConnectThenOneFdWrite) {
    uint16_t port = 0;
    Listener(&port);
    ws::Socket s = StartConnect(port);
    ASSERT_TRUE(PumpUntilEvent(s, kFdWrite));
    Pump(kQuietWaits);
    EXPECT_EQ(EventOrder(s), (std::vector<int>{kFdConnect, kFdWrite}));
    // A connected socket with free buffer space is writable all the time, so polling on for
    // POLLOUT would make each wait return immediately.
    EXPECT_EQ(Polled(s) & POLLOUT, 0) << "FD_WRITE is disabled, yet polled for";
    EXPECT_EQ(Events(s, kFdConnect)[0].Error(), 0);
}

TEST_F(AsyncSelectTest, FdReadIsEnabledAgainOnlyByRecv) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    Register(server, kFdRead | kFdClose);
    ASSERT_EQ(Send(client, "abc"), 3);
    ASSERT_TRUE(PumpUntilEvent(server, kFdRead));
    Pump(kQuietWaits);
    EXPECT_EQ(Count(server, kFdRead), 1) << "posted again without a recv";
    EXPECT_EQ(Polled(server) & POLLIN, 0) << "FD_READ is disabled, yet polled for";

    char buffer[8];
    // Takes one of the three bytes. The call enables FD_READ again, and the two bytes left cause
    // the second message; reading those two enables it once more, but with nothing queued the
    // count stays at two until "d" arrives.
    ASSERT_EQ(e::recv(server, buffer, 1, 0), 1);
    EXPECT_TRUE(PumpUntilEvent(server, kFdRead, 2)) << "data remains after the recv";
    ASSERT_EQ(e::recv(server, buffer, sizeof buffer, 0), 2);
    Pump(kQuietWaits);
    EXPECT_EQ(Count(server, kFdRead), 2) << "posted with nothing to read";

    ASSERT_EQ(Send(client, "d"), 1);
    EXPECT_TRUE(PumpUntilEvent(server, kFdRead, 3));
    EXPECT_EQ(Count(server, kFdClose), 0);
}

TEST_F(AsyncSelectTest, FdCloseComesOnlyAfterQueuedDataWasRead) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    Register(server, kFdRead | kFdClose);
    ASSERT_EQ(Send(client, "xyz"), 3);
    ASSERT_EQ(Close(client), 0);
    // Makes sure the bytes have arrived before the first pump, so FD_READ is due from the start.
    AwaitData(server);
    ASSERT_TRUE(PumpUntilEvent(server, kFdRead));
    Pump(kQuietWaits);
    EXPECT_EQ(Count(server, kFdClose), 0) << "FD_CLOSE while data is queued";
    // End of stream keeps a descriptor readable, so the provider has to stop polling until a recv
    // makes progress possible.
    EXPECT_EQ(Polled(server), 0) << "end of stream seen, waiting for recv, yet polled";

    // Empties the queue, after which nothing holds FD_CLOSE back.
    EXPECT_EQ(ReceiveExactly(server, 3), "xyz");
    ASSERT_TRUE(PumpUntilEvent(server, kFdClose));
    Pump(kQuietWaits);
    auto closes = Events(server, kFdClose);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].Error(), 0);
    EXPECT_EQ(Polled(server), 0);
    EXPECT_EQ(EventOrder(server).back(), kFdClose);
    char buffer[4];
    // The message does not use up the end of stream: recv still reports it as zero.
    EXPECT_EQ(e::recv(server, buffer, sizeof buffer, 0), 0);
}

TEST_F(AsyncSelectTest, ResetGivesFdCloseWithConnectionReset) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    Register(server, kFdRead | kFdClose);
    // Linger switched on with a time of zero makes close reset the connection instead of ending it
    // in order.
    ws::Linger abortive{1, 0};
    ASSERT_EQ(e::setsockopt(client, ws::kSolSocket, ws::kSoLinger,
                            reinterpret_cast<const char*>(&abortive), sizeof abortive),
              0);
    ASSERT_EQ(Close(client), 0);
    ASSERT_TRUE(PumpUntilEvent(server, kFdClose));
    EXPECT_EQ(Events(server, kFdClose)[0].Error(), ws::kWsaEconnreset);
    char buffer[4];
    // The reset has to be seen twice, in the message and by the next recv. The system clears a
    // pending socket error when it is read, so reporting it in FD_CLOSE must not lose it for the
    // caller.
    EXPECT_EQ(e::recv(server, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEconnreset);
    Pump(kQuietWaits);
    EXPECT_EQ(Count(server, kFdClose), 1);
    EXPECT_EQ(Polled(server), 0);
}

TEST_F(AsyncSelectTest, FdWriteComesAgainOnlyAfterASendThatWouldBlock) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    // Fixed buffers, so both fill up; the receiver's stays above the loopback segment size, or
    // the kernel holds window updates back and draining crawls.
    int sendBuffer = 65536;
    int receiveBuffer = 262144;
    e::setsockopt(client, ws::kSolSocket, ws::kSoSndBuf, reinterpret_cast<const char*>(&sendBuffer),
                  sizeof sendBuffer);
    e::setsockopt(server, ws::kSolSocket, ws::kSoRcvBuf,
                  reinterpret_cast<const char*>(&receiveBuffer), sizeof receiveBuffer);
    Register(client, kFdWrite);
    ASSERT_TRUE(PumpUntilEvent(client, kFdWrite)) << "connected and writable at registration";
    // The send fits completely, so the program has no reason to wait for space and no new message
    // is due.
    ASSERT_EQ(Send(client, "ok"), 2);
    Pump(kQuietWaits);
    EXPECT_EQ(Count(client, kFdWrite), 1) << "a send that succeeded re-enabled FD_WRITE";

    // Send until it would block; while the peer's buffer still takes data, space frees and
    // FD_WRITE comes, so go on until a would-block is followed by no FD_WRITE: both full.
    std::string chunk(65536, 'w');
    // Starts at two for the "ok" sent above, which the receiver has to drain as well.
    long long sent = 2;
    int writes = Count(client, kFdWrite);
    bool full = false;
    for (int round = 0; round < 100 && !full; ++round) {
        bool blocked = false;
        // The bound of 1000 chunks, about 65 MB, is far above what both buffers hold; it stops the
        // loop if the socket never blocks.
        for (int i = 0; i < 1000 && !blocked; ++i) {
            int n = Send(client, chunk);
            if (n > 0) sent += n;
            blocked = n < 0 && e::WSAGetLastError() == ws::kWsaEwouldblock;
        }
        ASSERT_TRUE(blocked);
        Pump(kQuietWaits);
        // Compares with the count before the quiet waits: no new message means that no space was
        // freed after the would-block. Otherwise the new count becomes the base for the next
        // round.
        full = Count(client, kFdWrite) == writes;
        writes = Count(client, kFdWrite);
    }
    ASSERT_TRUE(full);

    std::vector<char> sink(65536);
    // The server is not registered here, so recv waits for data; stopping at the number of bytes
    // sent keeps it from waiting for more. No message wait runs during the drain, so the freed
    // space is noticed afterwards and gives exactly one message.
    for (long long got = 0; got < sent;) {
        int n = e::recv(server, sink.data(), static_cast<int>(sink.size()), 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_TRUE(PumpUntilEvent(client, kFdWrite, writes + 1)) << "space freed after a would-block";
    Pump(kQuietWaits);
    EXPECT_EQ(Count(client, kFdWrite), writes + 1);
}

TEST_F(AsyncSelectTest, FdWriteComesAgainAfterAShortSend) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    int sendBuffer = 65536;
    e::setsockopt(client, ws::kSolSocket, ws::kSoSndBuf, reinterpret_cast<const char*>(&sendBuffer),
                  sizeof sendBuffer);
    Register(client, kFdWrite);
    // Consumes the first FD_WRITE, so the second one can come from the short send alone.
    ASSERT_TRUE(PumpUntilEvent(client, kFdWrite));
    // More than both buffers hold: the socket takes a part and says so by its count alone.
    const std::string big(16 << 20, 's');
    const int taken = Send(client, big);
    ASSERT_GT(taken, 0) << e::WSAGetLastError();
    ASSERT_LT(taken, static_cast<int>(big.size()));
    std::vector<char> sink(65536);
    // Drains exactly what was taken; asking for more would wait for bytes that were never sent.
    for (int got = 0; got < taken;) {
        int n = e::recv(server, sink.data(), static_cast<int>(sink.size()), 0);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_TRUE(PumpUntilEvent(client, kFdWrite, 2)) << "no FD_WRITE once the space freed";
}

TEST_F(AsyncSelectTest, HandleOfAClosedSocketIsNotGivenToTheNextOne) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    Register(server, kFdRead | kFdClose);
    ASSERT_EQ(Send(client, "x"), 1);
    AwaitData(server);
    // The notification is queued, not dispatched, when the socket is closed.
    platform::WaitForMessage(10);
    // Read before the close, while the handle still leads to its descriptor.
    const int descriptor = Descriptor(server);
    ASSERT_EQ(Close(server), 0);
    ws::Socket next = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    // The system gives out the lowest free descriptor, so the number just released comes back.
    // This sets up the confusion that separate handle values have to prevent.
    EXPECT_EQ(Descriptor(next), descriptor) << "the system reuses the descriptor at once";
    EXPECT_NE(next, server);
    Pump(kQuietWaits);
    // The message already queued is still delivered, under the old handle, so a program may hear
    // of a socket it has closed.
    EXPECT_EQ(Count(server, kFdRead), 1);
    EXPECT_TRUE(EventOrder(next).empty()) << "the old socket's notification named the new one";
    EXPECT_EQ(e::closesocket(static_cast<ws::Socket>(descriptor)), -1)
        << "a descriptor is no handle";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEnotsock);
}

TEST_F(AsyncSelectTest, FdAcceptIsEnabledAgainByAccept) {
    uint16_t port = 0;
    ws::Socket listener = Listener(&port);
    Register(listener, kFdAccept);
    ws::SockaddrIn a = Loopback(port);
    for (int i = 0; i < 2; ++i) {
        ws::Socket c = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
        // Completes without an accept, because the system finishes the handshake in the listen
        // queue. Two connections are therefore waiting before the first message is looked for.
        ASSERT_EQ(e::connect(c, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    }
    ASSERT_TRUE(PumpUntilEvent(listener, kFdAccept));
    Pump(kQuietWaits);
    EXPECT_EQ(Count(listener, kFdAccept), 1) << "posted again without an accept";
    EXPECT_EQ(Polled(listener), 0);

    ws::SockaddrIn peer{};
    int length = sizeof peer;
    // Taking the first connection enables FD_ACCEPT again, and the one still queued brings the
    // second message. The next accept empties the queue, so the count ends at two.
    Track(e::accept(listener, reinterpret_cast<ws::Sockaddr*>(&peer), &length));
    EXPECT_EQ(peer.sin_addr.s_addr, e::inet_addr("127.0.0.1"));
    EXPECT_TRUE(PumpUntilEvent(listener, kFdAccept, 2)) << "a second connection waits";
    Track(e::accept(listener, nullptr, nullptr));
    Pump(kQuietWaits);
    EXPECT_EQ(Count(listener, kFdAccept), 2);
}

TEST_F(AsyncSelectTest, AcceptedSocketInheritsTheRegistration) {
    uint16_t port = 0;
    ws::Socket listener = Listener(&port);
    // FD_READ is of no use to the listener itself; it is there for the accepted socket to inherit,
    // which is never registered by its own call.
    Register(listener, kFdAccept | kFdRead);
    ws::Socket client = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    ws::SockaddrIn a = Loopback(port);
    ASSERT_EQ(e::connect(client, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(PumpUntilEvent(listener, kFdAccept));
    ws::Socket accepted = Track(e::accept(listener, nullptr, nullptr));
    ASSERT_EQ(Send(client, "hi"), 2);
    EXPECT_TRUE(PumpUntilEvent(accepted, kFdRead));
    char buffer[4];
    uint32_t blocking = 0;
    // The non-blocking mode is inherited along with the events, so switching it off is refused as
    // for a socket registered directly.
    EXPECT_EQ(e::ioctlsocket(accepted, ws::kFionbio, &blocking), -1) << "registered: stays "
                                                                        "non-blocking";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
    EXPECT_EQ(e::recv(accepted, buffer, sizeof buffer, 0), 2);
}

TEST_F(AsyncSelectTest, ReadySocketEndsTheWaitWithItsMessage) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    Register(server, kFdRead);
    Pump(1);
    // Nothing has been sent yet, so a message here would spoil the check below.
    ASSERT_TRUE(posted.empty());
    ASSERT_EQ(Send(client, "p"), 1);
    AwaitData(server);

    platform::WaitForMessage(10);
    // Take the data behind the provider's back: a later poll has nothing to find, so a
    // message present now was posted by the wait.
    char byte;
    ASSERT_EQ(::recv(Descriptor(server), &byte, 1, 0), 1);
    platform::Message m;
    // Taken from the queue by hand instead of through Pump, so no further wait can post the
    // message in place of the one under test.
    ASSERT_TRUE(platform::PeekMessage(&m));
    EXPECT_EQ(m.window, window);
    EXPECT_EQ(m.message, kSelectMessage);
    EXPECT_EQ(m.wParam, server);
    EXPECT_EQ(m.lParam, ws::MakeSelectLParam(kFdRead, 0));
}

TEST_F(AsyncSelectTest, EmptyEventMaskCancelsAndClosesocketForgets) {
    ws::Socket client, server;
    ConnectedPair(&client, &server);
    Register(server, kFdRead);
    // A mask of zero ends the notifications but leaves the socket non-blocking, which the second
    // recv below shows by failing instead of waiting.
    ASSERT_EQ(e::WSAAsyncSelect(server, window, kSelectMessage, 0), 0);
    ASSERT_EQ(Send(client, "q"), 1);
    AwaitData(server);
    Pump(kQuietWaits);
    EXPECT_TRUE(posted.empty());
    char buffer[4];
    EXPECT_EQ(e::recv(server, buffer, sizeof buffer, 0), 1);
    EXPECT_EQ(e::recv(server, buffer, sizeof buffer, 0), -1) << "still non-blocking";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEwouldblock);

    // A closed socket's registration is gone: the next socket on its descriptor is fresh.
    Register(client, kFdRead | kFdWrite);
    const int descriptor = Descriptor(client);
    // The client is connected and writable, so FD_WRITE was due; closing before a wait has run
    // means that nothing may be posted for it.
    ASSERT_EQ(Close(client), 0);
    Pump(kQuietWaits);
    ws::Socket again = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    ASSERT_EQ(Descriptor(again), descriptor);
    uint32_t blocking = 0;
    // Succeeds just because no registration is attached: on a registered socket the same call
    // fails with kWsaEinval. A registration kept by descriptor would be caught here.
    EXPECT_EQ(e::ioctlsocket(again, ws::kFionbio, &blocking), 0);
    EXPECT_EQ(EventOrder(client), std::vector<int>{});
}

TEST_F(AsyncSelectTest, RegistrationNeedsAWindow) {
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    int dead = 0;
    EXPECT_EQ(e::WSAAsyncSelect(s, &dead, kSelectMessage, kFdRead), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
}

TEST_F(AsyncSelectTest, DatagramSocketGetsFdWriteAtOnceAndFdReadPerRecv) {
    ws::Socket receiver = Track(e::socket(ws::kAfInet, ws::kSockDgram, 0));
    ws::SockaddrIn a = Loopback(0);
    ASSERT_EQ(e::bind(receiver, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    int length = sizeof a;
    // Binding to port zero lets the system choose one; this puts the real port into `a`, which the
    // sender then uses as its target.
    ASSERT_EQ(e::getsockname(receiver, reinterpret_cast<ws::Sockaddr*>(&a), &length), 0);
    Register(receiver, kFdRead | kFdWrite);
    // A datagram socket needs no connection to be writable, so FD_WRITE comes without a connect or
    // a send.
    ASSERT_TRUE(PumpUntilEvent(receiver, kFdWrite));

    ws::Socket sender = Track(e::socket(ws::kAfInet, ws::kSockDgram, 0));
    for (const char* text : {"one", "two"})
        ASSERT_EQ(e::sendto(sender, text, 3, 0, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 3);
    ASSERT_TRUE(PumpUntilEvent(receiver, kFdRead));
    Pump(kQuietWaits);
    EXPECT_EQ(Count(receiver, kFdRead), 1);
    char buffer[8];
    ws::SockaddrIn from{};
    int fromLength = sizeof from;
    // One call takes one datagram: three bytes come back although the buffer has room for both.
    // "two" stays queued and brings the second FD_READ.
    ASSERT_EQ(e::recvfrom(receiver, buffer, sizeof buffer, 0,
                          reinterpret_cast<ws::Sockaddr*>(&from), &fromLength),
              3);
    EXPECT_EQ(from.sin_addr.s_addr, e::inet_addr("127.0.0.1"));
    EXPECT_TRUE(PumpUntilEvent(receiver, kFdRead, 2)) << "the second datagram waits";
    // The receiver has sent nothing, so no send could have run short and FD_WRITE must not come
    // again.
    EXPECT_EQ(Count(receiver, kFdWrite), 1);
}

}  // namespace
}  // namespace tessaro::wsock::test
