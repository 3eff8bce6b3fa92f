// RUZUdiz through its exports: properties and refusals, two instances exchanging datagrams on
// loopback, holding datagrams back, datagrams above MaxPacketSize, closing from inside DataIn,
// broadcast (in a network namespace of a child process), and a connected socket told by the
// kernel that nobody listens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "child.h"
#include "names.h"
#include "ruzudiz_client.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

// Expected as the second argument of the Error event in both receive failures tested below, the
// oversized datagram and the unreachable port.
constexpr const char* kRecvError = "Winsock error in recv()";

// `a` and `b` active on loopback, `a` aimed at `b`.
::testing::AssertionResult Paired(Udp& a, Udp& b) {
    if (a.Open() != 0) return ::testing::AssertionFailure() << a.Error();
    if (b.Open() != 0) return ::testing::AssertionFailure() << b.Error();
    // `b` has to be open by now: its port is chosen by the system at activation, and before that
    // Port() gives only the stored 0.
    if (a.Aim(kLoopback, b.Port()) != 0) return ::testing::AssertionFailure() << a.Error();
    return ::testing::AssertionSuccess();
}

// Nothing is set before the reads, so the table pins what a fresh instance reports, including the
// handle of -1 that stands for no socket.
TEST(RUZUdizProperties, DefaultsAfterInit) {
    Udp u;
    struct Default {
        int32_t id;
        intptr_t value;
    };
    const Default defaults[] = {
        {TESSARO_RUZUDIZ_RECEIVE_ENABLED, 1},
        {TESSARO_RUZUDIZ_ACTIVE, 0},
        {TESSARO_RUZUDIZ_DONT_ROUTE, 0},
        {TESSARO_RUZUDIZ_RECEIVE_BUFFER_SIZE, 2048},
        {TESSARO_RUZUDIZ_LOCAL_PORT, 0},
        {TESSARO_RUZUDIZ_MAX_PACKET_SIZE, 2048},
        {TESSARO_RUZUDIZ_SEND_BUFFER_SIZE, 2048},
        {TESSARO_RUZUDIZ_REMOTE_PORT, 0},
        {TESSARO_RUZUDIZ_REUSE_ADDRESS, 0},
        {TESSARO_RUZUDIZ_SOCKET_HANDLE, -1},
        {TESSARO_RUZUDIZ_USE_CONNECTION, 0},
        {TESSARO_RUZUDIZ_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED, 1},
    };
    for (const auto& d : defaults) EXPECT_EQ(u.Get(d.id), d.value) << "property " << d.id;
    EXPECT_EQ(u.Str(TESSARO_RUZUDIZ_REMOTE_HOST), "");
    EXPECT_EQ(u.Get(TESSARO_RUZUDIZ_SEND_DATA), 0);
    // The handle can be read but not written, and a write is answered as if the property did not
    // exist.
    EXPECT_EQ(u.Set(TESSARO_RUZUDIZ_SOCKET_HANDLE, 5), TESSARO_UNKNOWN_PROPERTY);
}

TEST(RUZUdizProperties, RemoteHostForms) {
    Udp u;
    // The broadcast address is kept as written, without a look-up (it is no inet_addr result).
    EXPECT_EQ(u.SetText(TESSARO_RUZUDIZ_REMOTE_HOST, "255.255.255.255"), 0);
    EXPECT_EQ(u.Str(TESSARO_RUZUDIZ_REMOTE_HOST), "255.255.255.255");
    EXPECT_EQ(u.SetText(TESSARO_RUZUDIZ_REMOTE_HOST, "127.0.0.9"), 0);
    EXPECT_EQ(u.Str(TESSARO_RUZUDIZ_REMOTE_HOST), "127.0.0.9");
}

TEST(RUZUdizProperties, UnknownRemoteHostIsRefused) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    Udp u;
    // A good address goes in first, so that the empty string read at the end shows that a failed
    // look-up clears the old host and does not merely leave it unset.
    EXPECT_EQ(u.SetText(TESSARO_RUZUDIZ_REMOTE_HOST, "127.0.0.9"), 0);
    // 11001 is Winsock's WSAHOST_NOT_FOUND. The .invalid domain is reserved, so the name can never
    // resolve.
    EXPECT_EQ(u.SetText(TESSARO_RUZUDIZ_REMOTE_HOST, "no-such-host.invalid"), 11001);
    EXPECT_EQ(u.Str(TESSARO_RUZUDIZ_REMOTE_HOST), "");
}

// Walks one instance through its states in order: inactive, refused activation, active and
// connected, active and unconnected. Each stage builds on the properties the one before left set,
// so the blocks can't be reordered freely.
TEST(RUZUdizProperties, RefusalsAndRanges) {
    Udp u;
    struct Case {
        const char* what;
        int32_t id;
        intptr_t value;
        intptr_t code;
        const char* text;
    };
    // Inactive first.
    const Case inactive[] = {
        {"send", TESSARO_RUZUDIZ_SEND_DATA, 0, 109,
         "The control must be Active for this operation."},
        {"port above 16 bits", TESSARO_RUZUDIZ_REMOTE_PORT, 65536, TESSARO_PORT_OUT_OF_RANGE,
         "RemotePort must be between 0 and 65535."},
        {"local port above 16 bits", TESSARO_RUZUDIZ_LOCAL_PORT, 70000, TESSARO_PORT_OUT_OF_RANGE,
         "LocalPort must be between 0 and 65535."},
        {"negative packet size", TESSARO_RUZUDIZ_MAX_PACKET_SIZE, -1, 10022,
         "[10022] Invalid argument"},
    };
    for (const auto& k : inactive) {
        EXPECT_EQ(u.Set(k.id, k.value, 3), k.code) << k.what;
        // The text is read straight after the Set it belongs to, because the next call replaces
        // it.
        EXPECT_EQ(u.Error(), k.text) << k.what;
    }
    // The refused -1 has not touched the stored value.
    EXPECT_EQ(u.Get(TESSARO_RUZUDIZ_MAX_PACKET_SIZE), 2048);

    // UseConnection with no port opens nothing.
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_USE_CONNECTION, 1), 0);
    // With a valid host in place, the zero port is the only thing left for the activation to
    // object to.
    ASSERT_EQ(u.SetText(TESSARO_RUZUDIZ_REMOTE_HOST, kLoopback), 0);
    EXPECT_EQ(u.Set(TESSARO_RUZUDIZ_ACTIVE, 1), 116);
    EXPECT_EQ(u.Error(),
              "RemotePort can't be zero when UseConnection is set. Please specify a valid service "
              "port number.");
    // The refusal comes without a socket being left open.
    EXPECT_EQ(u.Get(TESSARO_RUZUDIZ_SOCKET_HANDLE), -1);

    // Any port but zero will do, and nobody has to listen there: connecting a UDP socket only
    // fixes the remote address and sends nothing.
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_REMOTE_PORT, 9), 0);
    ASSERT_EQ(u.Open(), 0) << u.Error();
    EXPECT_NE(u.Get(TESSARO_RUZUDIZ_SOCKET_HANDLE), -1);
    const Case active[] = {
        {"again", TESSARO_RUZUDIZ_ACTIVE, 1, 104, "RUZUdiz is already Active."},
        {"local port", TESSARO_RUZUDIZ_LOCAL_PORT, 5, 106,
         "You cannot change the LocalPort while the control is Active."},
        {"packet size", TESSARO_RUZUDIZ_MAX_PACKET_SIZE, 100, 112,
         "Cannot change MaxPacketSize while the control is Active."},
        {"connection", TESSARO_RUZUDIZ_USE_CONNECTION, 0, 117,
         "Cannot change UseConnection option while the control is Active."},
        {"remote port", TESSARO_RUZUDIZ_REMOTE_PORT, 10, 115,
         "Cannot change RemotePort when UseConnection is set and the control is Active."},
    };
    for (const auto& k : active) {
        // These refusals depend on the state reached above. RemotePort, for one, is refused only
        // while the instance is both active and connected; the end of this test changes it on an
        // active, unconnected one.
        EXPECT_EQ(u.Set(k.id, k.value), k.code) << k.what;
        EXPECT_EQ(u.Error(), k.text) << k.what;
    }
    EXPECT_EQ(u.SetText(TESSARO_RUZUDIZ_LOCAL_HOST, ""), 107);
    EXPECT_EQ(u.Error(), "Cannot change LocalHost while the control is Active.");
    EXPECT_EQ(u.SetText(TESSARO_RUZUDIZ_REMOTE_HOST, "127.0.0.2"), 114);
    EXPECT_EQ(u.Error(),
              "Cannot change RemoteHost when UseConnection is set and the control is Active.");
    // None of the refused values was stored: the size is still 2048 and not 100, the port still 9
    // and not 10.
    EXPECT_EQ(u.Get(TESSARO_RUZUDIZ_MAX_PACKET_SIZE), 2048);
    EXPECT_EQ(u.Get(TESSARO_RUZUDIZ_REMOTE_PORT), 9);

    // Unconnected, the remote end may change while active.
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_ACTIVE, 0), 0);
    // Has to follow the deactivation, since this same Set gives 117 on an active instance.
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_USE_CONNECTION, 0), 0);
    ASSERT_EQ(u.Open(), 0);
    EXPECT_EQ(u.Aim("127.0.0.2", 10), 0);
    // A call that succeeds empties the error text, so nothing of the earlier refusals is left to
    // read.
    EXPECT_EQ(u.Error(), "");
}

TEST(RUZUdizExchange, TwoInstancesSeeEachOthersPorts) {
    Udp a, b;
    ASSERT_EQ(a.Open(), 0) << a.Error();
    ASSERT_EQ(b.Open(), 0) << b.Error();
    // Read while both are active: the property then gives the port the system bound, which is the
    // one the other side sees as the sender's.
    const intptr_t portA = a.Port(), portB = b.Port();
    ASSERT_NE(portA, 0);
    ASSERT_NE(portB, 0);
    EXPECT_EQ(a.Str(TESSARO_RUZUDIZ_LOCAL_HOST), kLoopback);
    ASSERT_EQ(a.Aim(kLoopback, portB), 0);
    ASSERT_EQ(b.Aim(kLoopback, portA), 0);

    ASSERT_EQ(a.Send("from a"), 0);
    ASSERT_EQ(b.Send("from b"), 0);
    ASSERT_TRUE(b.AwaitData(1));
    ASSERT_TRUE(a.AwaitData(1));
    // Compares bytes, source address and port at once, so a right text with the wrong sender
    // fails.
    EXPECT_EQ(b.Received()[0], (Datagram{"from a", kLoopback, portA}));
    EXPECT_EQ(a.Received()[0], (Datagram{"from b", kLoopback, portB}));
    // SendReady follows the activation.
    EXPECT_TRUE(a.PumpUntil([&] { return a.Count(TESSARO_RUZUDIZ_SEND_READY) >= 1; }));

    // Closed, the stored port is back.
    ASSERT_EQ(a.Set(TESSARO_RUZUDIZ_ACTIVE, 0), 0);
    // Open stored 0 as LocalPort, and the bound port only showed through while the socket was
    // open.
    EXPECT_EQ(a.Port(), 0);
    EXPECT_EQ(a.Get(TESSARO_RUZUDIZ_SOCKET_HANDLE), -1);
}

TEST(RUZUdizExchange, HeldBackUntilReceiveEnabled) {
    Udp a, b;
    ASSERT_TRUE(Paired(a, b));
    ASSERT_EQ(b.Set(TESSARO_RUZUDIZ_RECEIVE_ENABLED, 0), 0);
    for (const char* text : {"one", "two", "three"}) ASSERT_EQ(a.Send(text), 0);
    // Gives a wrongly reported datagram time to show up; a check straight after the sends would
    // pass whether or not receiving was held back.
    b.Pump(30);
    EXPECT_EQ(b.Count(TESSARO_RUZUDIZ_DATA_IN), 0u);

    ASSERT_EQ(b.Set(TESSARO_RUZUDIZ_RECEIVE_ENABLED, 1), 0);
    // No datagram is sent after the switch, so turning ReceiveEnabled on must by itself lead to
    // the reading of what already waits.
    ASSERT_TRUE(b.AwaitData(3));
    const auto got = b.Received();
    EXPECT_EQ(got[0].data, "one");
    EXPECT_EQ(got[1].data, "two");
    EXPECT_EQ(got[2].data, "three");
}

TEST(RUZUdizExchange, DatagramAboveMaxPacketSizeIsReportedAndLost) {
    Udp a, b;
    // Set before Paired, which activates `b`; from then on the change would be refused.
    ASSERT_EQ(b.Set(TESSARO_RUZUDIZ_MAX_PACKET_SIZE, 10), 0);
    ASSERT_TRUE(Paired(a, b));
    // One byte over the limit of 10, the smallest datagram that can't fit.
    ASSERT_EQ(a.Send(std::string(11, 'x')), 0);
    ASSERT_TRUE(b.PumpUntil([&] { return b.Count(TESSARO_RUZUDIZ_ERROR) == 1; }));
    const RecordedEvent* error = b.rec.Last(TESSARO_RUZUDIZ_ERROR);
    // 10040 is WSAEMSGSIZE, Winsock's code for a datagram larger than the buffer given to the
    // receive. The rest of such a datagram is discarded, which is why it can't be read again.
    EXPECT_EQ(error->values[0], 10040);
    EXPECT_EQ(error->bytes[1], kRecvError);

    // Exactly MaxPacketSize fits, and the socket goes on.
    ASSERT_EQ(a.Send(std::string(10, 'y')), 0);
    ASSERT_TRUE(b.AwaitData(1));
    EXPECT_EQ(b.Received()[0].data, std::string(10, 'y'));
    EXPECT_EQ(b.Count(TESSARO_RUZUDIZ_ERROR), 1u);
}

TEST(RUZUdizExchange, DeactivatedFromInsideDataIn) {
    Udp a, b;
    ASSERT_TRUE(Paired(a, b));
    // Both start with values the checks below reject, so a handler that never ran can't pass for
    // one that closed properly.
    int closeResult = -1;
    bool activeInside = false;
    b.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // Other events, such as the SendReady that follows activation, must not close the instance
        // before a datagram has come.
        if (e.number != TESSARO_RUZUDIZ_DATA_IN) return 0;
        closeResult = static_cast<int>(b.Set(TESSARO_RUZUDIZ_ACTIVE, 0));
        activeInside = b.Active();
        return 0;
    };
    for (const char* text : {"one", "two", "three"}) ASSERT_EQ(a.Send(text), 0);
    ASSERT_TRUE(b.AwaitData(1));
    EXPECT_EQ(closeResult, 0);
    EXPECT_TRUE(activeInside);  // the close waits for the handler to return
    EXPECT_FALSE(b.Active());
    // "two" and "three" were sent as well. Pumping on gives them the chance to be reported after
    // the close, which the count of 1 then rules out.
    b.Pump(20);
    EXPECT_EQ(b.Count(TESSARO_RUZUDIZ_DATA_IN), 1u);
}

TEST(RUZUdizExchange, HostAnswerEndsTheReadPass) {
    Udp a, b;
    ASSERT_TRUE(Paired(a, b));
    b.onEvent = [](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // Answering 1 to DataIn stops the reading after that datagram, so the three texts need a
        // pass each instead of sharing one.
        return e.number == TESSARO_RUZUDIZ_DATA_IN ? 1 : 0;
    };
    for (const char* text : {"one", "two", "three"}) ASSERT_EQ(a.Send(text), 0);
    // The rest waits for later read notifications, and none is lost or repeated.
    ASSERT_TRUE(b.AwaitData(3));
    // AwaitData is content with three or more, so a repeated datagram would only show in this
    // extra pumping and the exact count after it.
    b.Pump(20);
    const auto got = b.Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].data, "three");
}

TEST(RUZUdizExchange, BroadcastReachesTheNetwork) {
    // A broadcast leaves by the default route: so in a child's own network namespace, whose
    // one route the child points at a veth interface it makes.
    int code = -1;
    std::string why;
    const bool ran = RunInChild(
        [] {
            // The body reports by return code because a failed assertion in a child process would
            // not reach the parent's test result. 2 and 3 mean the surroundings are missing and
            // become skips; 4 to 8 are real failures.
            if (!IsolateNetwork()) return 2;
            // The commands are chained with &&, so the first one that fails skips the others and
            // the whole line counts as code 3.
            if (std::system("ip link add tz0 type veth peer name tz1 && "
                            "ip addr add 10.99.0.1/30 dev tz0 && ip link set tz0 up && "
                            "ip link set tz1 up && ip route add default dev tz0") != 0)
                return 3;
            Udp receiver, sender;
            if (receiver.Set(TESSARO_RUZUDIZ_ACTIVE, 1) != 0) return 4;
            // The receiver must already be active, because its port is not known before.
            if (sender.Aim("255.255.255.255", receiver.Port()) != 0) return 5;
            if (sender.Set(TESSARO_RUZUDIZ_ACTIVE, 1) != 0 || sender.Send("to everyone") != 0)
                return 6;
            if (!receiver.AwaitData(1)) return 7;
            return receiver.Received()[0].data == "to everyone" ? 0 : 8;
        },
        &code, &why);
    // Comes before the looks at `code`, which still holds -1 when the child did not run.
    if (!ran) GTEST_SKIP() << why;
    if (code == 2) GTEST_SKIP() << "no network namespace can be made here (not root?)";
    if (code == 3) GTEST_SKIP() << "the ip command could not make a veth pair here";
    EXPECT_EQ(code, 0) << "4, 6: activation or send failed, 5: address refused, 7: nothing "
                          "arrived, 8: other bytes arrived";
}

TEST(RUZUdizExchange, PortUnreachableOnConnectedSocket) {
    if (UnderWine()) GTEST_SKIP() << "Wine does not report ICMP port unreachable to a UDP socket";
    Udp gone;
    ASSERT_EQ(gone.Open(), 0);
    // Opening and closing `gone` yields a port that was free a moment ago and that nobody listens
    // on now. It has to be read before the close, which puts the property back to 0.
    const intptr_t port = gone.Port();
    ASSERT_EQ(gone.Set(TESSARO_RUZUDIZ_ACTIVE, 0), 0);

    Udp u;
    // The kernel passes an ICMP port unreachable back to a connected UDP socket; an unconnected
    // one would normally hear nothing and the wait below would run out.
    ASSERT_EQ(u.Set(TESSARO_RUZUDIZ_USE_CONNECTION, 1), 0);
    ASSERT_EQ(u.Aim(kLoopback, port), 0);
    ASSERT_EQ(u.Open(), 0) << u.Error();
    ASSERT_EQ(u.Send("anyone there?"), 0);
    ASSERT_TRUE(u.PumpUntil([&] { return u.Count(TESSARO_RUZUDIZ_ERROR) == 1; }));
    const RecordedEvent* error = u.rec.Last(TESSARO_RUZUDIZ_ERROR);
    // 10054 is WSAECONNRESET, which Winsock uses on a UDP socket to say that an earlier send met a
    // closed port.
    EXPECT_EQ(error->values[0], 10054);
    EXPECT_EQ(error->bytes[1], kRecvError);
    // The error is only reported: unlike a reset on a stream, it does not end the socket.
    EXPECT_TRUE(u.Active());
    // A second send is taken as before: the report belongs to the receive side.
    EXPECT_EQ(u.Send("still there?"), 0);
}

}  // namespace
}  // namespace tessaro::test
