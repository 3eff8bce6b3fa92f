// The data-connection listener: one inbound connection on a port the system chooses, which
// then behaves as a connected stream; the PORT argument; the expected peer, which resets a
// connection from any other address and keeps waiting; stopping and destroying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../voziru/loopback_peer.h"
#include "net/data_listener.h"
#include "net/winsock_library.h"
#include "platform/platform.h"

namespace tessaro::test {
namespace {

// Exercises DataListener over real loopback sockets. The Listener subclass records what its hooks
// receive, and the tests play the remote side with PeerSocket and PeerListener. Both ends share
// one thread, so the listener makes progress when a test calls DoEvents, directly or through
// PumpUntil. Waiting loops are bounded by a step count, so a missing event fails a test instead of
// hanging it.
constexpr int kMaxSteps = 2000;

class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ModuleAttach(nullptr); }
};
// Registered during static initialization, so ModuleAttach runs before the first test. GoogleTest
// takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

uint32_t Address(const char* dotted) {
    return PeerWinsock().inet_addr(dotted);
}

// What the hooks saw, in order.
class Listener final : public DataListener {
public:
    Listener() { initialized = Initialize(); }
    // Destroy runs here while the log and the other members still exist, because closing may call
    // hooks that write to them. The flag prevents a second call after a test has destroyed the
    // listener itself.
    ~Listener() override {
        if (!destroyed) Destroy();
    }
    void Destroy() override {
        destroyed = true;
        DataListener::Destroy();
    }

    void OnConnect(int code, const char* description) override {
        log.push_back("connect " + std::to_string(code) + " " + description);
    }
    int DataIn(char* data, uint16_t length, bool) override {
        received.append(data, length);
        return 0;
    }
    void OnDisconnect(int code, const char*) override {
        log.push_back("disconnect " + std::to_string(code));
    }
    void OnError(int code, const char* description) override {
        log.push_back("error " + std::to_string(code) + " " + description);
    }
    void OnPeerRefused(uint32_t address, uint16_t) override {
        refused.push_back(PeerWinsock().inet_ntoa(ws::InAddr{address}));
    }

    template <class Done>
    bool PumpUntil(Done done) {
        // The condition is tested before each step and once more at the end, so a change made by
        // the last DoEvents still counts.
        for (int i = 0; i < kMaxSteps && !done(); ++i) DoEvents();
        return done();
    }

    bool initialized = false;
    bool destroyed = false;
    std::vector<std::string> log;
    std::vector<std::string> refused;
    std::string received;
};

// Reads until the other end closes (0) or resets (its negative error); -1 after kMaxSteps.
int ReadToEnd(Listener& l, PeerSocket& peer, std::string* out) {
    for (int i = 0; i < kMaxSteps; ++i) {
        const int r = peer.Receive(out);
        // A result of -1 means nothing has arrived yet, so the loop goes on; system errors come
        // back negated and are below -1.
        if (r == 0 || r < -1) return r;
        l.DoEvents();
    }
    return -1;
}

TEST(DataListener, AcceptsOneConnectionAndThenBehavesAsAConnectedStream) {
    Listener l;
    ASSERT_TRUE(l.initialized);
    ASSERT_EQ(l.Listen(0, Address("127.0.0.1")), 0);
    // The port is saved now because ListenPort returns 0 once the connection is accepted.
    const uint16_t port = l.ListenPort();
    ASSERT_NE(port, 0) << "the system chooses the port";
    EXPECT_TRUE(l.Listening());

    PeerSocket peer = ConnectFrom("127.0.0.1", port);
    ASSERT_TRUE(peer.Valid());
    ASSERT_TRUE(l.PumpUntil([&] { return l.Connected(); }));
    EXPECT_EQ(l.log, (std::vector<std::string>{"connect 0 OK"}));
    EXPECT_FALSE(l.Listening()) << "one connection per Listen";
    EXPECT_EQ(l.ListenPort(), 0);

    // The listening socket is gone: the system refuses a second connection.
    int error = 0;
    EXPECT_FALSE(ConnectFrom("127.0.0.1", port, &error).Valid());
    EXPECT_EQ(error, ws::kWsaEconnrefused);

    ASSERT_TRUE(peer.SendAll("from the server", [&] { l.DoEvents(); }));
    // TCP may deliver the 15 bytes in several pieces, so the test waits for the total and not for
    // one DataIn call.
    ASSERT_TRUE(l.PumpUntil([&] { return l.received.size() == 15; }));
    EXPECT_EQ(l.received, "from the server");
    EXPECT_EQ(l.Send("to the server", 13), 0);
    std::string got;
    for (int i = 0; i < kMaxSteps && got.size() < 13; ++i) peer.Receive(&got);
    EXPECT_EQ(got, "to the server");

    peer.Close();
    ASSERT_TRUE(l.PumpUntil([&] { return !l.Connected(); }));
    EXPECT_EQ(l.log.back(), "disconnect 0");
}

TEST(DataListener, PortArgumentNamesOurEndOfTheControlConnectionAndTheListeningPort) {
    Listener l;
    char text[kPortArgumentSize];
    EXPECT_NE(l.PortArgument(text, ws::kInvalidSocket), 0) << "not listening";
    EXPECT_STREQ(text, "");

    // A connection whose local end is 127.0.0.2 stands for the control connection.
    PeerListener server;
    ASSERT_TRUE(server.Valid());
    const PeerSocket client = ConnectFrom("127.0.0.2", server.Port());
    ASSERT_TRUE(client.Valid());
    const ws::Socket control = client.Handle();

    ASSERT_EQ(l.Listen(0), 0);
    const uint16_t port = l.ListenPort();
    ASSERT_EQ(l.PortArgument(text, control), 0);
    // The address comes from the control socket and the port from the listening one, split into
    // high and low byte: port 50000 would end in "195,80", as 195 x 256 + 80 = 50000.
    EXPECT_EQ(std::string(text),
              "127,0,0,2," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF));
    ASSERT_EQ(l.StopListening(), 0);
    EXPECT_NE(l.PortArgument(text, control), 0) << "stopped";
}

TEST(DataListener, AConnectionFromAnotherAddressIsResetAndTheListenerWaitsOn) {
    Listener l;
    l.SetExpectedPeer(Address("127.0.0.1"));
    ASSERT_EQ(l.Listen(0), 0);
    const uint16_t port = l.ListenPort();

    // Connecting succeeds even for an unwanted address, since the system completes the handshake
    // before the listener can look at the peer. The refusal follows during DoEvents.
    PeerSocket stranger = ConnectFrom("127.0.0.3", port);
    ASSERT_TRUE(stranger.Valid());
    ASSERT_TRUE(l.PumpUntil([&] { return !l.refused.empty(); }));
    EXPECT_EQ(l.refused, (std::vector<std::string>{"127.0.0.3"}));
    EXPECT_FALSE(l.Connected());
    EXPECT_TRUE(l.Listening());
    EXPECT_TRUE(l.log.empty()) << "nothing is reported as connected";
    std::string ignored;
    // Reset where the system does so (Wine closes it gracefully): closed without a byte.
    const int end = ReadToEnd(l, stranger, &ignored);
    EXPECT_TRUE(end == 0 || end == -ws::kWsaEconnreset) << end;
    EXPECT_EQ(ignored, "");

    // The same Listen call still serves the same port: a refused peer doesn't use up the one
    // connection it accepts.
    PeerSocket server = ConnectFrom("127.0.0.1", port);
    ASSERT_TRUE(server.Valid());
    ASSERT_TRUE(l.PumpUntil([&] { return l.Connected(); }));
    EXPECT_EQ(l.log, (std::vector<std::string>{"connect 0 OK"}));
    EXPECT_FALSE(l.Listening());
}

TEST(DataListener, StoppingOrDestroyingClosesTheListeningSocketSilently) {
    uint16_t port = 0;
    {
        Listener l;
        ASSERT_EQ(l.Listen(0), 0);
        port = l.ListenPort();
        ASSERT_EQ(l.StopListening(), 0);
        EXPECT_FALSE(l.Listening());
        int error = 0;
        EXPECT_FALSE(ConnectFrom("127.0.0.1", port, &error).Valid());
        EXPECT_EQ(error, ws::kWsaEconnrefused);

        // Listening again on the same object shows that StopListening leaves it usable. The new
        // port is saved because it is checked after the object is gone.
        ASSERT_EQ(l.Listen(0), 0);
        port = l.ListenPort();
        // The log stays empty: no connection was ever reported, so closing must not report a
        // disconnect either.
        l.Destroy();
        EXPECT_TRUE(l.log.empty());
    }
    int error = 0;
    EXPECT_FALSE(ConnectFrom("127.0.0.1", port, &error).Valid());
    EXPECT_EQ(error, ws::kWsaEconnrefused);
}

TEST(DataListener, ListenOnAPortInUseFailsAndLeavesNothingListening) {
    PeerListener taken;
    ASSERT_TRUE(taken.Valid());
    Listener l;
    // The failure is returned by Listen itself as the system's error code, without waiting for an
    // event.
    EXPECT_EQ(l.Listen(taken.Port(), Address("127.0.0.1")), ws::kWsaEaddrinuse);
    EXPECT_FALSE(l.Listening());
}

}  // namespace
}  // namespace tessaro::test
