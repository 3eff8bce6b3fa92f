// Telnet through its exports against a scripted peer: a loopback socket of the test that
// sends what no real server sends (a command cut at every byte, a subnegotiation that never
// ends, one that outgrows the buffer) and checks the exact bytes the component sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../voziru/loopback_peer.h"
#include "telnet_client.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

const std::string kIac = "\xff";
const std::string kSb = kIac + "\xfa";
const std::string kSe = kIac + "\xf0";

// A client connected to a scripted peer's socket.
struct Session {
    PeerListener listener;
    PeerSocket peer;
    TelnetClient client;

    void Open() {
        ASSERT_TRUE(listener.Valid());
        ASSERT_EQ(client.SetText(TESSARO_TELNET_REMOTE_HOST, "127.0.0.1"), 0);
        ASSERT_EQ(client.Set(TESSARO_TELNET_REMOTE_PORT, listener.Port()), 0);
        ASSERT_EQ(client.Set(TESSARO_TELNET_IS_CONNECTED, 1), 0);
        ASSERT_TRUE(client.PumpUntil([&] {
            if (!peer.Valid()) peer = listener.Accept();
            return peer.Valid() && client.Count(TESSARO_TELNET_CONNECT_DONE) > 0;
        }));
        ASSERT_TRUE(client.Connected());
    }
    // What the peer has received after the client was pumped until `n` bytes came (or
    // `steps` rounds passed).
    std::string Received(size_t n, int steps = kMaxPumpSteps) {
        std::string got;
        client.PumpUntil(
            [&] {
                peer.Receive(&got);
                return got.size() >= n;
            },
            steps);
        return got;
    }
    void Send(const std::string& bytes) {
        ASSERT_TRUE(peer.SendAll(bytes, [&] { client.DoEvents(); }));
    }
};

TEST(TelnetProperties, DefaultsAndAccess) {
    TelnetClient c;
    struct Default {
        int32_t id;
        intptr_t value;
    };
    const Default defaults[] = {
        {TESSARO_TELNET_RECEIVE_ENABLED, 1},
        {TESSARO_TELNET_LAST_SEND_COUNT, 0},
        {TESSARO_TELNET_IS_CONNECTED, 0},
        {TESSARO_TELNET_KEEP_ALIVE, 0},
        {TESSARO_TELNET_LINGER, 1},
        {TESSARO_TELNET_LOCAL_PORT, 0},
        {TESSARO_TELNET_REMOTE_PORT, 23},
        {TESSARO_TELNET_SOCKET_HANDLE, -1},
        {TESSARO_TELNET_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED, 1},
    };
    for (const Default& d : defaults) EXPECT_EQ(c.Get(d.id), d.value) << "property " << d.id;
    EXPECT_EQ(c.Str(TESSARO_TELNET_REMOTE_HOST), "");
    for (int32_t id : {TESSARO_TELNET_LAST_SEND_COUNT, TESSARO_TELNET_LOCAL_HOST,
                       TESSARO_TELNET_SOCKET_HANDLE, 9999})
        EXPECT_EQ(c.Set(id, 1), TESSARO_UNKNOWN_PROPERTY) << "property " << id;
    // Every sender refuses while there is no connection, with the Winsock text.
    const std::string one = "x";
    for (int32_t id :
         {TESSARO_TELNET_COMMAND_CODE, TESSARO_TELNET_DO_OPTION, TESSARO_TELNET_DONT_OPTION,
          TESSARO_TELNET_WILL_OPTION, TESSARO_TELNET_WONT_OPTION}) {
        EXPECT_EQ(c.Get(id), 0) << "write only " << id;
        EXPECT_EQ(c.Set(id, 1), 10057) << "property " << id;
        EXPECT_NE(c.Error().find("Socket is not connected"), std::string::npos);
    }
    for (int32_t id :
         {TESSARO_TELNET_SEND_DATA, TESSARO_TELNET_SUB_OPTION, TESSARO_TELNET_URGENT_DATA})
        EXPECT_EQ(c.SetData(id, one), 10057) << "property " << id;
}

TEST(TelnetScriptedPeer, EachWriteSendsItsSequence) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Open());
    std::string data(1500, 'd');
    data[0] = '\xff';  // as given: the host doubles a 255 itself
    struct Case {
        int32_t id;
        intptr_t value;  // or, for a binary property, `bytes`
        std::string bytes;
        std::string sent;
    };
    const Case cases[] = {
        {TESSARO_TELNET_WILL_OPTION, 24, "", kIac + "\xfb\x18"},
        {TESSARO_TELNET_WONT_OPTION, 24, "", kIac + "\xfc\x18"},
        {TESSARO_TELNET_DO_OPTION, 1, "", kIac + "\xfd\x01"},
        {TESSARO_TELNET_DONT_OPTION, 1, "", kIac + "\xfe\x01"},
        {TESSARO_TELNET_COMMAND_CODE, 244, "", kIac + "\xf4"},
        {TESSARO_TELNET_COMMAND_CODE, 0x1F1, "", kIac + "\xf1"},  // the low 8 bits
        {TESSARO_TELNET_SEND_DATA, 0,
         "a\xff"
         "b",
         "a\xff"
         "b"},
        {TESSARO_TELNET_SUB_OPTION, 0, "\x18\x00VT100", kSb + "\x18\x00VT100" + kSe},
        // Cut to 1020 bytes: 1024 in all.
        {TESSARO_TELNET_SUB_OPTION, 0, data, kSb + data.substr(0, 1020) + kSe},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const intptr_t code = k.bytes.empty() && k.id != TESSARO_TELNET_SEND_DATA
                                  ? s.client.Set(k.id, k.value)
                                  : s.client.SetData(k.id, k.bytes);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(s.Received(k.sent.size()), k.sent);
        EXPECT_EQ(s.client.Get(TESSARO_TELNET_LAST_SEND_COUNT),
                  static_cast<intptr_t>(k.sent.size()));
    }
}

TEST(TelnetScriptedPeer, RequestsArriveAsEventsAndAreNeverAnswered) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Open());
    s.Send(kIac + "\xfd\x18" + kIac + "\xfb\x01" + kSb + "\x18\x01" + kSe);
    ASSERT_TRUE(s.client.PumpUntil([&] { return s.client.Stream().size() >= 3; }));
    EXPECT_EQ(s.client.Stream(),
              (std::vector<std::string>{"DO:24", "WILL:1", "SB:" + kSb + "\x18\x01" + kIac}));
    EXPECT_EQ(s.Received(1, 50), "");  // nothing comes back
}

TEST(TelnetScriptedPeer, UrgentDataGoesOutOfBand) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Open());
    EXPECT_EQ(s.client.SetData(TESSARO_TELNET_URGENT_DATA, kIac + "\xf2"), 0);
    // The urgent byte is the last one sent; the peer reads it as out-of-band data.
    char mark = 0;
    ASSERT_TRUE(s.client.PumpUntil(
        [&] { return PeerWinsock().recv(s.peer.Handle(), &mark, 1, ws::kMsgOob) == 1; }));
    EXPECT_EQ(mark, '\xf2');
    EXPECT_EQ(s.Received(1), kIac);
}

TEST(TelnetScriptedPeer, IacAtEveryReadBoundary) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Open());
    const std::string stream = "ab" + kIac + kIac + "c" + kIac + "\xfd\x18" + kSb + "\x1f" +
                               std::string("\x00\xf0\x00\x18", 4) + kSe + kIac + "\xf1" + "d";
    // One byte per read: the client is pumped until each byte is taken before the next goes.
    for (char b : stream) {
        s.Send(std::string(1, b));
        s.client.Pump(3);
    }
    const std::vector<std::string> expected = {
        "D:ab\xff"
        "c",
        "DO:24", "SB:" + kSb + "\x1f" + std::string("\x00\xf0\x00\x18", 4) + kIac, "C:241", "D:d"};
    ASSERT_TRUE(s.client.PumpUntil([&] {
        return s.client.Stream().size() >= expected.size() && s.client.Stream().back() == "D:d";
    }));
    EXPECT_EQ(s.client.Stream(), expected);
}

TEST(TelnetScriptedPeer, SubnegotiationThatNeverEndsNeitherHangsNorFloods) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(s.Open());
    // 256 KiB of parameters: one Error, and the connection keeps its pace.
    s.Send(kSb + "\x18" + std::string(256 * 1024, 'x'));
    s.client.Pump(50);
    ASSERT_EQ(s.client.Count(TESSARO_TELNET_ERROR), 1u);
    const RecordedEvent* error = s.client.rec.Last(TESSARO_TELNET_ERROR);
    EXPECT_EQ(error->values[0], 191);
    EXPECT_EQ(error->bytes[1], "SubOption string too long. Truncated.");
    // The first command ends it; what follows is data again.
    s.Send(kIac + "\xf1" + "more");
    ASSERT_TRUE(s.client.PumpUntil([&] { return s.client.Data() == "more"; }));
    const std::vector<std::string> stream = s.client.Stream();
    ASSERT_EQ(stream.size(), 4u);
    EXPECT_EQ(stream[1], "SB:" + kSb + "\x18" + std::string(1019, 'x') + kIac);
    EXPECT_EQ(stream[2], "C:241");

    // Left open by a closed connection, it does not swallow the next connection's data.
    s.Send(kSb + "\x18" + "unfinished");
    s.peer.Close();
    ASSERT_TRUE(
        s.client.PumpUntil([&] { return s.client.Count(TESSARO_TELNET_CONNECTION_CLOSED) > 0; }));
    s.client.rec.Clear();
    ASSERT_NO_FATAL_FAILURE(s.Open());
    s.Send("hello");
    ASSERT_TRUE(s.client.PumpUntil([&] { return !s.client.Data().empty(); }));
    EXPECT_EQ(s.client.Stream(), std::vector<std::string>{"D:hello"});
}

}  // namespace
}  // namespace tessaro::test
