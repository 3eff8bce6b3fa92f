// VOZiru through its exports against a loopback peer: properties, refusals, line splitting,
// pieces, pausing, closing from inside DataIn, partial sends and resets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_peer.h"
#include "under_wine.h"
#include "voziru_client.h"

namespace tessaro::test {
namespace {

// Exercises one instance, through its exported functions, against a socket that the same test
// drives. Each client records its events in rec. Both ends share one thread, so nothing moves
// unless the test pumps: a wait is a PumpUntil with a condition that also accepts or reads on the
// peer's side where needed. Tests that react from within an event install rec.answer before
// connecting. The early groups cover properties and failed connects on fresh clients; the
// VOZiruConnected fixture supplies a listener, a client and the accepted peer for the rest.
constexpr const char* kLoopback = "127.0.0.1";
const std::string kCrLf = "\r\n";
constexpr const char* kWineNoReset = "Wine closes a lingering socket without a reset";

struct IntDefault {
    int32_t id;
    intptr_t value;
};

TEST(VOZiruProperties, DefaultsAfterInit) {
    Client c;
    // SocketHandle reads -1 while no socket exists; later tests use the same value to show that a
    // connection has been torn down.
    const IntDefault defaults[] = {
        {TESSARO_VOZIRU_RECEIVE_ENABLED, 1},
        {TESSARO_VOZIRU_LAST_SEND_COUNT, 0},
        {TESSARO_VOZIRU_IS_CONNECTED, 0},
        {TESSARO_VOZIRU_RECEIVE_BUFFER_SIZE, 2048},
        {TESSARO_VOZIRU_KEEP_ALIVE, 0},
        {TESSARO_VOZIRU_LINGER, 1},
        {TESSARO_VOZIRU_LOCAL_PORT, 0},
        {TESSARO_VOZIRU_MAX_LINE_SIZE, 2048},
        {TESSARO_VOZIRU_SEND_BUFFER_SIZE, 2048},
        {TESSARO_VOZIRU_REMOTE_PORT, 0},
        {TESSARO_VOZIRU_SOCKET_HANDLE, -1},
        {TESSARO_VOZIRU_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED, 1},
    };
    for (const auto& d : defaults) EXPECT_EQ(c.Get(d.id), d.value) << "property " << d.id;
    // Starts at -1 so that a length the call never wrote can't pass for the expected 0. An unset
    // terminator must still come back as a valid pointer to an empty string, not as null.
    int32_t length = -1;
    const char* terminator =
        reinterpret_cast<const char*>(c.Get(TESSARO_VOZIRU_LINE_TERMINATOR, 0, &length));
    ASSERT_NE(terminator, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(terminator, "");
    EXPECT_EQ(c.Str(TESSARO_VOZIRU_REMOTE_HOST), "");
}

TEST(VOZiruProperties, ReadOnlyWriteOnlyAndUnknown) {
    Client c;
    EXPECT_EQ(c.Get(TESSARO_VOZIRU_SEND_DATA), 0);
    // Provokes an error on purpose so that there is a text to preserve. The refused writes below
    // answer with TESSARO_UNKNOWN_PROPERTY, for read-only ids just as for the unknown 9999, and
    // must leave that text as it was.
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_MAX_LINE_SIZE, 0), 113);
    const std::string before = c.Error();
    for (int32_t id : {TESSARO_VOZIRU_LAST_SEND_COUNT, TESSARO_VOZIRU_LOCAL_HOST,
                       TESSARO_VOZIRU_SOCKET_HANDLE, 9999})
        EXPECT_EQ(c.Set(id, 1), TESSARO_UNKNOWN_PROPERTY) << "property " << id;
    EXPECT_EQ(c.Error(), before);
}

TEST(VOZiruProperties, RemoteHostReadsBackDotted) {
    Client c;
    EXPECT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, "127.0.0.9"), 0);
    EXPECT_EQ(c.Str(TESSARO_VOZIRU_REMOTE_HOST), "127.0.0.9");
    EXPECT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, ""), 0);
    EXPECT_EQ(c.Str(TESSARO_VOZIRU_REMOTE_HOST), "");
}

TEST(VOZiruProperties, MaxLineSizeRange) {
    struct Case {
        intptr_t size;
        intptr_t result;
    };
    // One client runs through the rows, so order counts. The three refusals come first and must
    // leave the default of 2048 in place; the first accepted size must then clear the error text
    // they left behind.
    const Case cases[] = {{0, 113}, {-1, 113}, {65536, 113}, {1, 0}, {65535, 0}, {100, 0}};
    Client c;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.size);
        intptr_t before = c.Get(TESSARO_VOZIRU_MAX_LINE_SIZE);
        EXPECT_EQ(c.Set(TESSARO_VOZIRU_MAX_LINE_SIZE, k.size), k.result);
        if (k.result == 0) {
            EXPECT_EQ(c.Get(TESSARO_VOZIRU_MAX_LINE_SIZE), k.size);
            EXPECT_EQ(c.Error(), "");
        } else {
            EXPECT_EQ(c.Get(TESSARO_VOZIRU_MAX_LINE_SIZE), before);
            EXPECT_EQ(c.Error(), "MaxLineSize must be between 1 and 65535.");
        }
    }
}

TEST(VOZiruProperties, PortsBeyondSixteenBitsAreRefusedNotCut) {
    struct Case {
        int32_t id;
        intptr_t value;
        intptr_t result;
        const char* text;
    };
    // 65616 is 65536 + 80, so cutting it to 16 bits would give the valid port 80, and -1 would
    // turn into 65535. Since RemotePort already holds 80, the result code and the text are what
    // expose a cut in the first row.
    const Case cases[] = {
        {TESSARO_VOZIRU_REMOTE_PORT, 65616, TESSARO_PORT_OUT_OF_RANGE,
         "RemotePort must be between 0 and 65535."},
        {TESSARO_VOZIRU_REMOTE_PORT, -1, TESSARO_PORT_OUT_OF_RANGE,
         "RemotePort must be between 0 and 65535."},
        {TESSARO_VOZIRU_LOCAL_PORT, 65536, TESSARO_PORT_OUT_OF_RANGE,
         "LocalPort must be between 0 and 65535."},
        {TESSARO_VOZIRU_REMOTE_PORT, 65535, 0, ""},
        {TESSARO_VOZIRU_LOCAL_PORT, 0, 0, ""},
    };
    Client c;
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, 80), 0);
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_LOCAL_PORT, 81), 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        const intptr_t before = c.Get(k.id);
        EXPECT_EQ(c.Set(k.id, k.value), k.result);
        EXPECT_EQ(c.Error(), k.text);
        EXPECT_EQ(c.Get(k.id), k.result == 0 ? k.value : before);
    }
}

TEST(VOZiruConnect, RefusedBeforeASocketIsOpened) {
    struct Case {
        const char* host;
        intptr_t port;
        intptr_t code;
        const char* text;
    };
    // The first row has both the host and the port wrong and expects 102, which fixes the order of
    // the checks: host before port.
    const Case cases[] = {
        {"", 0, 102, "The RemoteHost address is invalid (0.0.0.0)."},
        {"", 25, 102, "The RemoteHost address is invalid (0.0.0.0)."},
        {kLoopback, 0, 116,
         "RemotePort can't be zero. Please specify a valid service port number."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        Client c;
        ASSERT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, k.host), 0);
        ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, k.port), 0);
        EXPECT_EQ(c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), k.code);
        EXPECT_EQ(c.Error(), k.text);
        EXPECT_EQ(c.Get(TESSARO_VOZIRU_SOCKET_HANDLE), -1);
        // A refusal is reported by the result code alone. Pumping afterwards gives a stray
        // ConnectDone the chance to show up before the event list is checked.
        c.Pump(3);
        EXPECT_TRUE(c.rec.events.empty());
    }
}

TEST(VOZiruConnect, SendWhileNotConnected) {
    Client c;
    EXPECT_EQ(c.SetData(TESSARO_VOZIRU_SEND_DATA, "x"), 10057);
    EXPECT_EQ(c.Error(), "[10057] Socket is not connected");
}

TEST(VOZiruConnect, RefusedByThePeerReportsOnlyConnectDone) {
    Client c;
    const uint16_t port = UnusedLoopbackPort();
    ASSERT_NE(port, 0);
    // Starts at -1 to tell "the hook never ran" from "IsConnected read 0".
    intptr_t connectedInsideEvent = -1;
    c.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == TESSARO_VOZIRU_CONNECT_DONE) connectedInsideEvent = c.Connected();
        return 0;
    };
    ASSERT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, kLoopback), 0);
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, port), 0);
    // Starting the connect succeeds even though nobody listens on the port. The refusal comes
    // later, as a ConnectDone carrying 10061, and no ConnectionClosed follows because the
    // connection never existed.
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0) << c.Error();
    ASSERT_TRUE(c.PumpUntil([&] { return c.Count(TESSARO_VOZIRU_CONNECT_DONE) > 0; }));
    c.Pump(5);
    const RecordedEvent* done = c.rec.Last(TESSARO_VOZIRU_CONNECT_DONE);
    EXPECT_EQ(done->values[0], 10061);
    EXPECT_EQ(done->bytes[1], "[10061] Connection refused");
    EXPECT_EQ(connectedInsideEvent, 0);
    EXPECT_EQ(c.Count(TESSARO_VOZIRU_CONNECTION_CLOSED), 0u);
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(c.Get(TESSARO_VOZIRU_SOCKET_HANDLE), -1);
}

TEST(VOZiruConnect, FailedConnectIsIdleInsideItsReportSoTheHookMayTryAgain) {
    PeerListener listener;
    ASSERT_TRUE(listener.Valid());
    Client c;
    intptr_t retune = -1, retry = -1;
    c.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The test on retry limits the hook to one new attempt. Both calls need an idle instance:
        // while a connection is in progress, setting RemotePort is refused with 100 and connecting
        // with 104, so the failed attempt must be cleaned up before its event is raised.
        if (e.number == TESSARO_VOZIRU_CONNECT_DONE && e.values[0] != 0 && retry < 0) {
            retune = c.Set(TESSARO_VOZIRU_REMOTE_PORT, listener.Port());
            retry = c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1);
        }
        return 0;
    };
    ASSERT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, kLoopback), 0);
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, UnusedLoopbackPort()), 0);
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0) << c.Error();
    PeerSocket peer;
    // Waits for two ConnectDone events, the failure and the retry's success, and accepts on the
    // listener meanwhile because the retry is aimed there.
    ASSERT_TRUE(c.PumpUntil([&] {
        if (!peer.Valid()) peer = listener.Accept();
        return c.Count(TESSARO_VOZIRU_CONNECT_DONE) >= 2;
    }));
    EXPECT_EQ(retune, 0);
    EXPECT_EQ(retry, 0) << "refused as already connected while IsConnected read 0";
    EXPECT_EQ(c.rec.Last(TESSARO_VOZIRU_CONNECT_DONE)->values[0], 0);
    EXPECT_TRUE(c.Connected());
}

// A client connected to a peer socket that the test drives.
class VOZiruConnected : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(listener.Valid()); }

    // Connects with whatever the test configured before.
    void Open() {
        ASSERT_EQ(client.SetText(TESSARO_VOZIRU_REMOTE_HOST, kLoopback), 0);
        ASSERT_EQ(client.Set(TESSARO_VOZIRU_REMOTE_PORT, listener.Port()), 0);
        ASSERT_EQ(client.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0) << client.Error();
        // A baseline instead of a plain "> 0", so a ConnectDone recorded for an earlier connection
        // can't end the wait. It is read after the connect call, which means the event has to
        // arrive through pumping.
        const size_t before = client.Count(TESSARO_VOZIRU_CONNECT_DONE);
        ASSERT_TRUE(client.PumpUntil([&] {
            // Accepts only while peer is empty. A test that calls Open a second time has to close
            // the old peer first, as the linger test does.
            if (!peer.Valid()) peer = listener.Accept();
            return peer.Valid() && client.Count(TESSARO_VOZIRU_CONNECT_DONE) > before;
        }));
        ASSERT_EQ(client.rec.Last(TESSARO_VOZIRU_CONNECT_DONE)->values[0], 0);
    }
    void SetTerminator(const std::string& t) {
        ASSERT_EQ(client.SetData(TESSARO_VOZIRU_LINE_TERMINATOR, t), 0);
    }
    void PeerSend(const std::string& data) {
        // Pumps the client between the peer's writes. With both ends on one thread, a large
        // transfer would otherwise stall once the socket buffers were full.
        ASSERT_TRUE(peer.SendAll(data, [&] { client.Pump(1); }));
    }
    bool WaitData(size_t n) {
        return client.PumpUntil([&] { return client.Data().size() >= n; });
    }
    bool WaitClosed() {
        return client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_CONNECTION_CLOSED) > 0; });
    }
    // What the peer reads until the client's end is gone: 0 for a graceful close, else the
    // Winsock error.
    int PeerEnd(std::string* got = nullptr) {
        std::string sink;
        int r = -1;
        // Receive gives -1 while nothing has arrived and 1 when it read something, so both keep
        // the loop going. 0 is a graceful end, and other negative values are negated error codes:
        // -10054 is returned as 10054. If pumping gives up first, the result is 1 or -1, which
        // matches neither outcome.
        client.PumpUntil([&] { return (r = peer.Receive(got ? got : &sink)) != -1 && r != 1; });
        return r == 0 ? 0 : -r;
    }

    PeerListener listener;
    Client client;
    PeerSocket peer;
};

TEST_F(VOZiruConnected, ReportsItsEndsAndRefusesShapingChanges) {
    Open();
    EXPECT_EQ(client.rec.Last(TESSARO_VOZIRU_CONNECT_DONE)->bytes[1], "OK");
    EXPECT_TRUE(client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_SEND_READY) > 0; }));
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.Str(TESSARO_VOZIRU_LOCAL_HOST), kLoopback);
    EXPECT_NE(client.Get(TESSARO_VOZIRU_LOCAL_PORT), 0);
    EXPECT_EQ(client.Str(TESSARO_VOZIRU_REMOTE_HOST), kLoopback);
    EXPECT_NE(client.Get(TESSARO_VOZIRU_SOCKET_HANDLE), -1);

    struct Case {
        int32_t id;
        intptr_t value;
        intptr_t code;
        const char* text;
    };
    // Set takes an intptr_t, so the row for RemoteHost passes the address of its text as a number.
    // The checks after the loop make sure that the refused values were not stored and that the
    // connection survived the attempts.
    const Case cases[] = {
        {TESSARO_VOZIRU_REMOTE_HOST, reinterpret_cast<intptr_t>("127.0.0.2"), 101,
         "You cannot change the RemoteHost at this time. A connection is in progress."},
        {TESSARO_VOZIRU_REMOTE_PORT, 1, 100,
         "You cannot change the RemotePort at this time. A connection is in progress."},
        {TESSARO_VOZIRU_LOCAL_PORT, 1, 106,
         "You cannot change the LocalPort at this time. A connection is in progress."},
        {TESSARO_VOZIRU_MAX_LINE_SIZE, 10, 112,
         "You cannot change MaxLineSize at this time. A connection is in progress."},
        {TESSARO_VOZIRU_IS_CONNECTED, 1, 104,
         "Already connected. If you want to reconnect, close the current connection first."},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(client.Set(k.id, k.value), k.code);
        EXPECT_EQ(client.Error(), k.text);
    }
    EXPECT_EQ(client.Str(TESSARO_VOZIRU_REMOTE_HOST), kLoopback);
    EXPECT_EQ(client.Get(TESSARO_VOZIRU_REMOTE_PORT), listener.Port());
    EXPECT_EQ(client.Get(TESSARO_VOZIRU_MAX_LINE_SIZE), 2048);
    EXPECT_TRUE(client.Connected());
}

TEST_F(VOZiruConnected, LinesAndThePartialLineAtThePeersClose) {
    SetTerminator(kCrLf);
    Open();
    PeerSend("AB\r\nCD");
    ASSERT_TRUE(WaitData(1));
    // Extra rounds in which a premature "CD" would show up. The unterminated rest has to stay
    // buffered while the connection is open; the peer's close then releases it with complete
    // false, ahead of ConnectionClosed.
    client.Pump(10);
    EXPECT_EQ(client.Data(), (std::vector<Received>{{"AB", true}}));
    peer.Close();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(client.Data(), (std::vector<Received>{{"AB", true}, {"CD", false}}));
    const RecordedEvent* closed = client.rec.Last(TESSARO_VOZIRU_CONNECTION_CLOSED);
    EXPECT_EQ(closed->values[0], 0);
    EXPECT_EQ(closed->bytes[1], "OK");
    EXPECT_EQ(client.Order().back(), TESSARO_VOZIRU_CONNECTION_CLOSED);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(client.Get(TESSARO_VOZIRU_SOCKET_HANDLE), -1);
}

TEST_F(VOZiruConnected, TerminatorSplitBetweenReadsEndsOneLine) {
    SetTerminator(kCrLf);
    Open();
    PeerSend("AB\r");
    // Gives the client time to read "AB\r" on its own. The lone CR must be neither delivered as
    // text nor dropped, since the LF that completes the terminator comes with the next read.
    client.Pump(20);
    PeerSend("\nCD\r\n");
    ASSERT_TRUE(WaitData(2));
    client.Pump(10);
    EXPECT_EQ(client.Data(), (std::vector<Received>{{"AB", true}, {"CD", true}}));
}

TEST_F(VOZiruConnected, LongLineArrivesInPiecesOfMaxLineSize) {
    SetTerminator("\n");
    ASSERT_EQ(client.Set(TESSARO_VOZIRU_MAX_LINE_SIZE, 4), 0);
    Open();
    PeerSend("0123456789");
    ASSERT_TRUE(WaitData(2));
    client.Pump(10);
    // Ten bytes with a limit of 4 make two full pieces, and "89" waits because it neither fills
    // the buffer nor ends in a terminator. The later "\n" then delivers it with complete true,
    // which marks the end of the whole line.
    EXPECT_EQ(client.Data(), (std::vector<Received>{{"0123", false}, {"4567", false}}));
    PeerSend("\n");
    ASSERT_TRUE(WaitData(3));
    EXPECT_EQ(client.Data().back(), (Received{"89", true}));
}

TEST_F(VOZiruConnected, WithoutTerminatorChunksPassThroughComplete) {
    Open();
    PeerSend("hello\r\nworld");
    ASSERT_TRUE(WaitData(1));
    client.Pump(5);
    // With no terminator set there is nothing to wait for or to strip: the bytes come through as
    // received, CR LF included, and count as complete.
    EXPECT_EQ(client.Data(), (std::vector<Received>{{"hello\r\nworld", true}}));
}

TEST_F(VOZiruConnected, DataIsFollowedByNulDuringTheCall) {
    SetTerminator(kCrLf);
    ASSERT_EQ(client.Set(TESSARO_VOZIRU_MAX_LINE_SIZE, 8), 0);
    int withoutNul = 0;
    client.rec.answer = [&](const RecordedEvent& e, intptr_t* values) -> intptr_t {
        // values[0] is the address of the data and lengths[0] its size, so this reads the byte
        // just past the end. It can only be checked here, while the event is being delivered.
        // "01234567" is the demanding case: it fills all 8 bytes of MaxLineSize, so the NUL needs
        // room beyond them.
        if (e.number == TESSARO_VOZIRU_DATA_IN &&
            reinterpret_cast<const char*>(values[0])[e.lengths[0]] != 0)
            ++withoutNul;
        return 0;
    };
    Open();
    // A line, a piece of a full buffer and, at the close, a partial line.
    PeerSend("abc\r\n0123456789xyz");
    ASSERT_TRUE(WaitData(2));
    peer.Close();
    ASSERT_TRUE(WaitClosed());
    EXPECT_EQ(client.Data(),
              (std::vector<Received>{{"abc", true}, {"01234567", false}, {"89xyz", false}}));
    EXPECT_EQ(withoutNul, 0);
}

TEST_F(VOZiruConnected, NewTerminatorExaminesBufferedDataAtOnce) {
    SetTerminator("#");
    Open();
    PeerSend("ab\r\ncd");
    client.Pump(20);
    // "#" doesn't occur in the data, so everything is held back. The peer sends nothing more after
    // this; the line "ab" can only come from searching the buffer again when the terminator
    // changes.
    ASSERT_TRUE(client.Data().empty());
    SetTerminator(kCrLf);
    ASSERT_TRUE(WaitData(1));
    EXPECT_EQ(client.Data(), (std::vector<Received>{{"ab", true}}));
}

TEST_F(VOZiruConnected, PausedInsideDataInAndResumed) {
    SetTerminator("\n");
    client.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The hook runs before its event is added to the record, so an empty Data() means this is
        // the first line. Later lines find it non-empty and don't pause again.
        if (e.number == TESSARO_VOZIRU_DATA_IN && client.Data().empty())
            client.Set(TESSARO_VOZIRU_RECEIVE_ENABLED, 0);
        return 0;
    };
    Open();
    PeerSend("1\n2\n3\n");
    ASSERT_TRUE(WaitData(1));
    client.Pump(20);
    PeerSend("4\n");
    client.Pump(20);
    // Neither the lines already received with the first one nor the "4" sent during the pause may
    // come through.
    EXPECT_EQ(client.Data().size(), 1u);
    EXPECT_EQ(client.Get(TESSARO_VOZIRU_RECEIVE_ENABLED), 0);
    // Resuming delivers what was held back without the peer sending anything new.
    ASSERT_EQ(client.Set(TESSARO_VOZIRU_RECEIVE_ENABLED, 1), 0);
    ASSERT_TRUE(WaitData(4));
    EXPECT_EQ(client.Data(),
              (std::vector<Received>{{"1", true}, {"2", true}, {"3", true}, {"4", true}}));
}

TEST_F(VOZiruConnected, DataHeldBackWhilePausedOutlivesThePeersClose) {
    SetTerminator("\n");
    // Paused after the first line and again after the second; the peer is gone meanwhile.
    client.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The size is read before the current line is recorded: 0 for "1" and 1 for "2", so both
        // pause, while "3" finds 2 and lets the rest run through.
        if (e.number == TESSARO_VOZIRU_DATA_IN && client.Data().size() < 2)
            client.Set(TESSARO_VOZIRU_RECEIVE_ENABLED, 0);
        return 0;
    };
    Open();
    PeerSend("1\n2\n3\npartial");
    peer.Close();
    // Each round checks that one more line has come and that the peer's close is still withheld,
    // with IsConnected reading 1, and then resumes. After the second round "3" and the partial
    // line follow, and ConnectionClosed comes last.
    for (size_t delivered = 1; delivered <= 2; ++delivered) {
        ASSERT_TRUE(WaitData(delivered));
        client.Pump(30);
        EXPECT_EQ(client.Data().size(), delivered);
        EXPECT_EQ(client.Count(TESSARO_VOZIRU_CONNECTION_CLOSED), 0u) << "closed while paused";
        EXPECT_TRUE(client.Connected());
        ASSERT_EQ(client.Set(TESSARO_VOZIRU_RECEIVE_ENABLED, 1), 0);
    }
    ASSERT_TRUE(WaitClosed());
    client.Pump(10);
    EXPECT_EQ(client.Data(),
              (std::vector<Received>{{"1", true}, {"2", true}, {"3", true}, {"partial", false}}));
    EXPECT_EQ(client.Count(TESSARO_VOZIRU_CONNECTION_CLOSED), 1u);
    EXPECT_EQ(client.Order().back(), TESSARO_VOZIRU_CONNECTION_CLOSED);
    EXPECT_EQ(client.rec.Last(TESSARO_VOZIRU_CONNECTION_CLOSED)->values[0], 0);
}

TEST_F(VOZiruConnected, CloseFromInsideDataInCompletesOnceAfterTheHook) {
    struct Case {
        bool pauseToo;
        std::vector<Received> expected;
    };
    // Both lines arrive together, and the hook closes during the first. Without a pause "2" is
    // still delivered before the close; with one it is dropped, but the close goes ahead all the
    // same.
    const Case cases[] = {
        {false, {{"1", true}, {"2", true}}},
        // Receiving paused in the same hook: the close still happens.
        {true, {{"1", true}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pauseToo);
        PeerListener fresh;
        Client c;
        ASSERT_EQ(c.SetData(TESSARO_VOZIRU_LINE_TERMINATOR, "\n"), 0);
        intptr_t closeResult = -1;
        bool closedInsideHook = false;
        c.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
            if (e.number == TESSARO_VOZIRU_DATA_IN && c.Data().empty()) {
                if (k.pauseToo) c.Set(TESSARO_VOZIRU_RECEIVE_ENABLED, 0);
                closeResult = c.Set(TESSARO_VOZIRU_IS_CONNECTED, 0);
                // Read right after the Set that asked for the close. It must be false: the request
                // returns 0 at once, and ConnectionClosed waits until the hook has returned.
                closedInsideHook = c.Count(TESSARO_VOZIRU_CONNECTION_CLOSED) > 0;
            }
            return 0;
        };
        ASSERT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, kLoopback), 0);
        ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, fresh.Port()), 0);
        ASSERT_EQ(c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0);
        PeerSocket p;
        ASSERT_TRUE(c.PumpUntil([&] {
            if (!p.Valid()) p = fresh.Accept();
            return p.Valid() && c.Count(TESSARO_VOZIRU_CONNECT_DONE) > 0;
        }));
        ASSERT_TRUE(p.SendAll("1\n2\n", [&] { c.Pump(1); }));
        ASSERT_TRUE(c.PumpUntil([&] { return c.Count(TESSARO_VOZIRU_CONNECTION_CLOSED) > 0; }));
        c.Pump(20);
        EXPECT_EQ(closeResult, 0);
        EXPECT_FALSE(closedInsideHook);
        EXPECT_EQ(c.Count(TESSARO_VOZIRU_CONNECTION_CLOSED), 1u);
        EXPECT_EQ(c.Order().back(), TESSARO_VOZIRU_CONNECTION_CLOSED);
        EXPECT_EQ(c.Data(), k.expected);
        EXPECT_FALSE(c.Connected());
        std::string rest;
        int r = -1;
        // Skips -1, nothing yet, and positive results, data read, so the loop ends on a graceful
        // close or on an error code.
        c.PumpUntil([&] { return (r = p.Receive(&rest)) == 0 || r < -1; });
        EXPECT_EQ(r, 0) << "the peer sees a graceful close";
    }
}

TEST_F(VOZiruConnected, CallbackResultEndsTheReadPassOnlyForFullBufferPieces) {
    struct Case {
        intptr_t answer;
        size_t piecesInFirstPass;
    };
    // Answer 0 lets one pass deliver all three pieces; answer 1 ends the pass after the first,
    // leaving the other two for later rounds. Nothing is lost either way, as the final comparison
    // shows.
    for (const Case k : {Case{0, 3}, Case{1, 1}}) {
        SCOPED_TRACE(k.answer);
        PeerListener fresh;
        Client c;
        ASSERT_EQ(c.Set(TESSARO_VOZIRU_MAX_LINE_SIZE, 4), 0);
        ASSERT_EQ(c.SetData(TESSARO_VOZIRU_LINE_TERMINATOR, "\n"), 0);
        c.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
            return e.number == TESSARO_VOZIRU_DATA_IN ? k.answer : 0;
        };
        ASSERT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, kLoopback), 0);
        ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, fresh.Port()), 0);
        ASSERT_EQ(c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0);
        PeerSocket p;
        ASSERT_TRUE(c.PumpUntil([&] {
            if (!p.Valid()) p = fresh.Accept();
            return p.Valid() && c.Count(TESSARO_VOZIRU_CONNECT_DONE) > 0;
        }));
        // Sent in one go, because the count for the first pass means something only if all 12
        // bytes are there when it starts. No terminator is included, so with a limit of 4 each
        // piece is a full buffer.
        ASSERT_EQ(p.SendSome("aaaabbbbcccc"), 12u);
        // One round at a time: stop right after the round that delivered the first piece.
        ASSERT_TRUE(c.PumpUntil([&] { return !c.Data().empty(); }, [] {}, kMaxPumpSteps));
        EXPECT_EQ(c.Data().size(), k.piecesInFirstPass);
        ASSERT_TRUE(c.PumpUntil([&] { return c.Data().size() >= 3; }));
        EXPECT_EQ(c.Data(),
                  (std::vector<Received>{{"aaaa", false}, {"bbbb", false}, {"cccc", false}}));
    }
}

TEST_F(VOZiruConnected, PartialSendReportsTheCountAndSendReadyFollows) {
    // Set before connecting. The small receive buffer makes the client's sends back up soon, since
    // the peer reads nothing until a send has been refused outright.
    listener.SetReceiveBufferSize(4096);
    Open();
    ASSERT_TRUE(client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_SEND_READY) > 0; }));
    std::string data(512 << 10, 0);
    // The letters repeat every 23 bytes, which is no divisor of the usual power-of-two block
    // sizes, so a lost or repeated block shifts the pattern. Losing 4096 bytes, for instance,
    // moves it by two letters.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);

    std::string got;
    size_t sent = 0;
    bool sawPartial = false;
    bool sawReadyAfterRefusal = false;
    intptr_t firstResult = -1;
    std::string firstText;
    // Sends up to 256 KiB from the current offset and moves on by what was taken. The cap on
    // rounds keeps a send that never gets anywhere from looping forever.
    for (int round = 0; sent < data.size() && round < 100000; ++round) {
        const std::string rest = data.substr(sent, 256 << 10);
        const intptr_t r = client.SetData(TESSARO_VOZIRU_SEND_DATA, rest);
        const auto taken = static_cast<size_t>(client.Get(TESSARO_VOZIRU_LAST_SEND_COUNT));
        if (firstResult < 0) {
            firstResult = r;
            firstText = client.Error();
        }
        if (r == 0) {
            EXPECT_EQ(taken, rest.size());
            sent += rest.size();
            continue;
        }
        // 10035 doesn't mean that nothing was sent: LastSendCount tells how much was taken, and
        // only the remainder may be sent again. Repeating the whole chunk would duplicate bytes at
        // the peer.
        ASSERT_EQ(r, 10035) << client.Error();
        ASSERT_LT(taken, rest.size());
        sawPartial = sawPartial || taken > 0;
        sent += taken;
        if (taken == 0) {
            // Refused outright: wait for SendReady while the peer reads.
            const size_t ready = client.Count(TESSARO_VOZIRU_SEND_READY);
            ASSERT_TRUE(
                client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_SEND_READY) > ready; },
                                 [&] { peer.Receive(&got); }));
            sawReadyAfterRefusal = true;
        }
    }
    ASSERT_EQ(sent, data.size());
    // What was taken may still be in transit, so the peer goes on reading until it has everything,
    // under a larger step limit.
    ASSERT_TRUE(client.PumpUntil([&] { return got.size() >= data.size(); },
                                 [&] { peer.Receive(&got); }, 100000));
    EXPECT_EQ(firstResult, 10035);
    EXPECT_EQ(firstText, "[10035] Operation would block");
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawReadyAfterRefusal);
    EXPECT_TRUE(got == data) << "the peer received " << got.size() << " of " << data.size();
}

TEST_F(VOZiruConnected, SendReadyFollowsASendTakenOnlyInPart) {
    listener.SetReceiveBufferSize(4096);
    Open();
    ASSERT_TRUE(client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_SEND_READY) > 0; }));
    // 16 MiB in a single call is meant to exceed what the sockets can hold, and the assertion on
    // taken confirms a partial send.
    const std::string data(16 << 20, 'p');
    ASSERT_EQ(client.SetData(TESSARO_VOZIRU_SEND_DATA, data), 10035);
    const auto taken = static_cast<size_t>(client.Get(TESSARO_VOZIRU_LAST_SEND_COUNT));
    ASSERT_GT(taken, 0u) << "refused outright, not taken in part";
    std::string got;
    // The first SendReady came with the connection, hence "> 1". No further send is tried, so the
    // event has to follow from the partial send itself. The peer must then hold exactly the bytes
    // that were reported as taken.
    EXPECT_TRUE(client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_SEND_READY) > 1; },
                                 [&] { peer.Receive(&got); }))
        << "no SendReady after the part was sent";
    EXPECT_TRUE(client.PumpUntil([&] { return got.size() >= taken; }, [&] { peer.Receive(&got); }));
    EXPECT_EQ(got.size(), taken);
}

TEST_F(VOZiruConnected, LingerDecidesBetweenGracefulCloseAndReset) {
    struct Case {
        intptr_t linger;
        int peerEnd;
    };
    // The graceful case comes first, so it still runs under Wine before the reset case skips the
    // rest of the test.
    for (const Case k : {Case{1, 0}, Case{0, 10054}}) {
        SCOPED_TRACE(k.linger);
        if (k.peerEnd != 0 && UnderWine()) GTEST_SKIP() << kWineNoReset;
        // Prepares the second round: with the old peer closed Open accepts a new one, and with the
        // record cleared the count of ConnectionClosed starts from 0 again.
        peer.Close();
        client.rec.Clear();
        Open();
        ASSERT_EQ(client.Set(TESSARO_VOZIRU_LINGER, k.linger), 0) << client.Error();
        EXPECT_EQ(client.Get(TESSARO_VOZIRU_LINGER), k.linger);
        ASSERT_EQ(client.Set(TESSARO_VOZIRU_IS_CONNECTED, 0), 0);
        // Checked without pumping: outside a hook the event is raised before the Set returns,
        // unlike a close requested from inside DataIn.
        EXPECT_EQ(client.Count(TESSARO_VOZIRU_CONNECTION_CLOSED), 1u);
        EXPECT_EQ(client.rec.Last(TESSARO_VOZIRU_CONNECTION_CLOSED)->bytes[1], "OK");
        EXPECT_EQ(PeerEnd(), k.peerEnd);
    }
}

TEST_F(VOZiruConnected, ClosingTheInstanceRaisesNothingAndResetsThePeer) {
    Open();
    ASSERT_TRUE(client.PumpUntil([&] { return client.Count(TESSARO_VOZIRU_SEND_READY) > 0; }));
    const size_t events = client.rec.events.size();
    EXPECT_EQ(VOZiru_Close(client.handle), 0);
    // The instance is gone after VOZiru_Close, so its handle must not be used again.
    client.handle = nullptr;
    EXPECT_EQ(client.rec.events.size(), events);
    // The first client can no longer pump, so a second one keeps the loop running while the peer
    // waits for the end of its connection. Linger is still at its default of 1, which makes for a
    // graceful close through IsConnected, yet closing the instance resets the peer.
    Client pumper;
    std::string sink;
    int r = -1;
    pumper.PumpUntil([&] { return (r = peer.Receive(&sink)) != -1; });
    // Skips late on purpose: the checks that no event was raised have already run under Wine too.
    if (UnderWine()) GTEST_SKIP() << kWineNoReset;
    EXPECT_EQ(r, -10054);
}

TEST_F(VOZiruConnected, PeerResetIsReportedAndClosesOnce) {
    if (UnderWine()) GTEST_SKIP() << kWineNoReset;
    Open();
    peer.Reset();
    ASSERT_TRUE(WaitClosed());
    client.Pump(20);
    EXPECT_EQ(client.Count(TESSARO_VOZIRU_CONNECTION_CLOSED), 1u);
    // A reset produces two events with the same code, 10054: one Error that names the failing call
    // and one ConnectionClosed with the system's text.
    ASSERT_EQ(client.Count(TESSARO_VOZIRU_ERROR), 1u);
    const RecordedEvent* error = client.rec.Last(TESSARO_VOZIRU_ERROR);
    EXPECT_EQ(error->values[0], 10054);
    EXPECT_EQ(error->bytes[1], "Winsock error in recv()");
    const RecordedEvent* closed = client.rec.Last(TESSARO_VOZIRU_CONNECTION_CLOSED);
    EXPECT_EQ(closed->values[0], 10054);
    EXPECT_EQ(closed->bytes[1], "[10054] Connection reset by peer");
    EXPECT_FALSE(client.Connected());
}

TEST_F(VOZiruConnected, ReconnectFromInsideConnectionClosed) {
    intptr_t reconnect = -1;
    client.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The check on reconnect allows one new attempt, so a later close doesn't connect again.
        // The Set succeeds only if the instance is already idle when it raises ConnectionClosed;
        // otherwise it would be refused with 104.
        if (e.number == TESSARO_VOZIRU_CONNECTION_CLOSED && reconnect < 0)
            reconnect = client.Set(TESSARO_VOZIRU_IS_CONNECTED, 1);
        return 0;
    };
    Open();
    peer.Close();
    ASSERT_TRUE(WaitClosed());
    ASSERT_EQ(reconnect, 0) << client.Error();
    PeerSocket second;
    // The new connection is accepted into its own socket and then moved into peer, because
    // PeerSend writes to that member.
    ASSERT_TRUE(client.PumpUntil([&] {
        if (!second.Valid()) second = listener.Accept();
        return second.Valid() && client.Count(TESSARO_VOZIRU_CONNECT_DONE) > 1;
    }));
    EXPECT_EQ(client.rec.Last(TESSARO_VOZIRU_CONNECT_DONE)->values[0], 0);
    EXPECT_TRUE(client.Connected());
    peer = std::move(second);
    PeerSend("again");
    ASSERT_TRUE(WaitData(1));
    EXPECT_EQ(client.Data().back(), (Received{"again", true}));
}

TEST_F(VOZiruConnected, ManyLinesArriveIntactAndInOrder) {
    constexpr int kMaxLine = 512;
    SetTerminator(kCrLf);
    ASSERT_EQ(client.Set(TESSARO_VOZIRU_MAX_LINE_SIZE, kMaxLine), 0);
    Open();
    std::vector<std::string> lines;
    std::string wire;
    uint32_t seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        // A fixed seed with unsigned arithmetic, which wraps at 32 bits, gives the same lines in
        // each run.
        seed = seed * 1103515245u + 12345u;
        // Mostly short lines, some empty, some several buffers long.
        size_t length = (seed >> 8) % 97 == 0 ? 1500 + (seed >> 4) % 700 : (seed >> 16) % 120;
        std::string line(length, 0);
        // The characters run from '!' to 'z', so a line can't contain CR or LF and be split in the
        // wrong place. Adding i shifts the pattern from line to line, which makes swapped
        // neighbours of equal length differ.
        for (size_t j = 0; j < length; ++j) line[j] = static_cast<char>('!' + (i + j) % 90);
        lines.push_back(line);
        wire += line + kCrLf;
    }
    PeerSend(wire);
    std::vector<std::string> joined;
    std::string partial;
    bool oversizedPiece = false;
    ASSERT_TRUE(client.PumpUntil(
        [&] {
            // Data() returns the events from the start each time, so both accumulators are cleared
            // and the lines rebuilt on every check; otherwise earlier pieces would be counted
            // twice.
            auto data = client.Data();
            joined.clear();
            partial.clear();
            for (const auto& d : data) {
                // While the connection is open, an incomplete piece is allowed only when the
                // buffer is full, so its size must be exactly 512.
                if (!d.complete && d.text.size() != static_cast<size_t>(kMaxLine))
                    oversizedPiece = true;
                partial += d.text;
                if (d.complete) {
                    joined.push_back(partial);
                    partial.clear();
                }
            }
            return joined.size() >= lines.size();
        },
        [] {}, 20000));
    EXPECT_FALSE(oversizedPiece) << "a piece other than a full buffer";
    EXPECT_TRUE(joined == lines);
}

}  // namespace
}  // namespace tessaro::test
