// ZIduz through its exports, in multicast groups on loopback: every socket sends through
// interface 127.0.0.1 with time-to-live 0, so nothing leaves the host. Memberships remembered
// and joined at activation, joins and leaves at once, loopback (off: in a network namespace of a
// child process), time-to-live, and two instances with a Python member of the same group.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "child.h"
#include "component_client.h"
#include "peers/peers.h"

namespace tessaro::test {
namespace {

TESSARO_TEST_EXPORTS(ZIduz);

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kGroup = "224.1.2.3";     // the mcast peer's group
constexpr const char* kOwnGroup = "224.1.2.5";  // no peer is in it

struct Datagram {
    std::string data;
    std::string source;
    intptr_t port;
};

class Member : public ComponentClient<ZIduzExports> {
public:
    Member() : ComponentClient({{TESSARO_ZIDUZ_DATA_IN, "bsi"}, {TESSARO_ZIDUZ_ERROR, "is"}}) {
        SetText(TESSARO_ZIDUZ_SEND_INTERFACE, kLoopback);
        SetText(TESSARO_ZIDUZ_RECEIVE_INTERFACE, kLoopback);
        Set(TESSARO_ZIDUZ_TIME_TO_LIVE, 0);
    }
    // Active on `port` (0: the system's choice) with `group` remembered, aimed at group:port.
    intptr_t Join(const char* group, intptr_t port = 0) {
        SetText(TESSARO_ZIDUZ_MULTICAST_GROUP, group);
        Set(TESSARO_ZIDUZ_LOCAL_PORT, port);
        if (const intptr_t code = Set(TESSARO_ZIDUZ_ACTIVE, 1)) return code;
        SetText(TESSARO_ZIDUZ_REMOTE_HOST, group);
        return Set(TESSARO_ZIDUZ_REMOTE_PORT, Port());
    }
    intptr_t Send(const std::string& bytes) { return SetData(TESSARO_ZIDUZ_SEND_DATA, bytes); }
    intptr_t Port() { return Get(TESSARO_ZIDUZ_LOCAL_PORT); }
    std::vector<Datagram> Received() const {
        std::vector<Datagram> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_ZIDUZ_DATA_IN)
                out.push_back({e.bytes[0], e.bytes[1], e.values[2]});
        return out;
    }
    bool Got(const std::string& data) const {
        for (const Datagram& d : Received())
            if (d.data == data) return true;
        return false;
    }
};

// Pumps the members until `done` or about a second has passed with nothing new.
template <class Done>
bool PumpAll(std::initializer_list<Member*> members, Done done, int steps = 300) {
    for (int i = 0; i < steps && !done(); ++i)
        for (Member* m : members) m->DoEvents();
    return done();
}

// Datagrams unique to one run: other runs may use the same group at the same time.
std::string Tagged(const char* text) {
    static const std::string tag =
        std::to_string(reinterpret_cast<uintptr_t>(&tag) ^ static_cast<uintptr_t>(time(nullptr)));
    return std::string(text) + " " + tag;
}

TEST(ZIduzProperties, DefaultsAndRefusals) {
    Member m;
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_REUSE_ADDRESS), 1);
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_LOOPBACK), 1);
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_MAX_PACKET_SIZE), 2048);
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_SOCKET_HANDLE), -1);
    EXPECT_EQ(m.Str(TESSARO_ZIDUZ_MULTICAST_GROUP), "");
    EXPECT_EQ(m.Str(TESSARO_ZIDUZ_SEND_INTERFACE), kLoopback);
    EXPECT_EQ(m.SetText(TESSARO_ZIDUZ_RECEIVE_INTERFACE, "not an address"), 0);
    EXPECT_EQ(m.Str(TESSARO_ZIDUZ_RECEIVE_INTERFACE), "");

    struct Case {
        const char* what;
        intptr_t code;
        const char* text;
    };
    const Case inactive[] = {
        {"+224.1.2.4", 109,
         "The control must be Active before any join/leave operations may be performed."},
        {"-224.1.2.4", 109,
         "The control must be Active before any join/leave operations may be performed."},
    };
    for (const auto& k : inactive) {
        EXPECT_EQ(m.SetText(TESSARO_ZIDUZ_MULTICAST_GROUP, k.what), k.code) << k.what;
        EXPECT_EQ(m.Error(), k.text);
    }
    EXPECT_EQ(m.Send("x"), 109);
    EXPECT_EQ(m.Error(), "ZIduz must be Active for this operation.");

    ASSERT_EQ(m.Join(kOwnGroup), 0) << m.Error();
    struct Write {
        int32_t id;
        intptr_t value;
        intptr_t code;
        const char* text;
    };
    const Write active[] = {
        {TESSARO_ZIDUZ_ACTIVE, 1, 104, "ZIduz is already Active."},
        {TESSARO_ZIDUZ_LOCAL_PORT, 5, 106, "Cannot change the LocalPort while ZIduz is Active."},
        {TESSARO_ZIDUZ_MAX_PACKET_SIZE, 5, 112,
         "Cannot change MaxPacketSize while ZIduz is Active."},
        {TESSARO_ZIDUZ_REMOTE_PORT, 5, 0, ""},
    };
    for (const auto& k : active) {
        EXPECT_EQ(m.Set(k.id, k.value), k.code) << k.id;
        EXPECT_EQ(m.Error(), k.text) << k.id;
    }
    EXPECT_EQ(m.SetText(TESSARO_ZIDUZ_LOCAL_HOST, kLoopback), 107);
    EXPECT_EQ(m.Error(), "Cannot change the LocalHost while ZIduz is Active.");
    EXPECT_EQ(m.SetText(TESSARO_ZIDUZ_REMOTE_HOST, "127.0.0.2"), 0);
}

TEST(ZIduzGroups, RememberedGroupIsJoinedAtActivationAndOwnDatagramsComeBack) {
    Member m;
    ASSERT_EQ(m.Join(kOwnGroup), 0) << m.Error();
    EXPECT_EQ(m.Str(TESSARO_ZIDUZ_MULTICAST_GROUP), kOwnGroup);
    const std::string hello = Tagged("hello group");
    ASSERT_EQ(m.Send(hello), 0) << m.Error();
    ASSERT_TRUE(PumpAll({&m}, [&] { return m.Got(hello); }));
    const Datagram d = m.Received().back();
    EXPECT_EQ(d.source, kLoopback);
    EXPECT_EQ(d.port, m.Port());

    // Closed and opened again, the remembered group is joined again.
    ASSERT_EQ(m.Set(TESSARO_ZIDUZ_ACTIVE, 0), 0);
    ASSERT_EQ(m.Join(kOwnGroup), 0);
    const std::string again = Tagged("again");
    ASSERT_EQ(m.Send(again), 0);
    EXPECT_TRUE(PumpAll({&m}, [&] { return m.Got(again); }));
}

TEST(ZIduzGroups, SignedGroupsJoinAndLeaveAtOnceUnremembered) {
    Member m;
    ASSERT_EQ(m.Join(""), 0);
    ASSERT_EQ(m.SetText(TESSARO_ZIDUZ_REMOTE_HOST, kOwnGroup), 0);
    ASSERT_EQ(m.SetText(TESSARO_ZIDUZ_MULTICAST_GROUP, std::string("+") + kOwnGroup), 0)
        << m.Error();
    EXPECT_EQ(m.Str(TESSARO_ZIDUZ_MULTICAST_GROUP), "");
    const std::string joined = Tagged("joined");
    ASSERT_EQ(m.Send(joined), 0);
    ASSERT_TRUE(PumpAll({&m}, [&] { return m.Got(joined); }));

    ASSERT_EQ(m.SetText(TESSARO_ZIDUZ_MULTICAST_GROUP, std::string("-") + kOwnGroup), 0)
        << m.Error();
    EXPECT_EQ(m.Str(TESSARO_ZIDUZ_MULTICAST_GROUP), "");
    const std::string left = Tagged("left");
    ASSERT_EQ(m.Send(left), 0);
    m.Pump(30);
    EXPECT_FALSE(m.Got(left)) << "delivered after leaving the group";
    // Leaving a group not joined is the system's refusal.
    EXPECT_NE(m.SetText(TESSARO_ZIDUZ_MULTICAST_GROUP, std::string("-") + kOwnGroup), 0);
}

TEST(ZIduzGroups, TimeToLiveAndLoopbackWhileActive) {
    Member m;
    ASSERT_EQ(m.Join(kOwnGroup), 0);
    EXPECT_EQ(m.Set(TESSARO_ZIDUZ_TIME_TO_LIVE, 1), 0);
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_TIME_TO_LIVE), 1);
    // The system refuses what no IP header can hold, and says so.
    EXPECT_EQ(m.Set(TESSARO_ZIDUZ_TIME_TO_LIVE, 256), 10022);
    EXPECT_EQ(m.Set(TESSARO_ZIDUZ_TIME_TO_LIVE, 0), 0);
    EXPECT_EQ(m.Set(TESSARO_ZIDUZ_LOOPBACK, 0), 0);
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_LOOPBACK), 0);
    EXPECT_EQ(m.Set(TESSARO_ZIDUZ_LOOPBACK, 1), 0);
    EXPECT_EQ(m.Get(TESSARO_ZIDUZ_LOOPBACK), 1);
}

TEST(ZIduzGroups, LoopbackOffKeepsOwnDatagramsAway) {
    // Over the loopback interface the system hands multicast back whatever the switch says, so
    // this runs in a child's own network namespace on a veth interface that the child makes.
    int code = -1;
    std::string why;
    const bool ran = RunInChild(
        [] {
            if (!IsolateNetwork()) return 2;
            if (std::system("ip link add tz0 type veth peer name tz1 && "
                            "ip addr add 10.99.0.1/30 dev tz0 && ip link set tz0 up && "
                            "ip link set tz1 up") != 0)
                return 3;
            Member m;
            m.SetText(TESSARO_ZIDUZ_SEND_INTERFACE, "10.99.0.1");
            m.SetText(TESSARO_ZIDUZ_RECEIVE_INTERFACE, "10.99.0.1");
            if (m.Join(kOwnGroup) != 0) return 4;
            const std::string on = Tagged("loopback on");
            if (m.Send(on) != 0 || !PumpAll({&m}, [&] { return m.Got(on); })) return 5;
            if (m.Set(TESSARO_ZIDUZ_LOOPBACK, 0) != 0) return 6;
            const std::string off = Tagged("loopback off");
            if (m.Send(off) != 0) return 7;
            m.Pump(30);
            return m.Got(off) ? 8 : 0;
        },
        &code, &why);
    if (!ran) GTEST_SKIP() << why;
    if (code == 2) GTEST_SKIP() << "no network namespace can be made here (not root?)";
    if (code == 3) GTEST_SKIP() << "the ip command could not make a veth pair here";
    EXPECT_EQ(code, 0) << "4: no join, 5: own datagram missing with loopback on, 6: switch "
                          "refused, 7: send failed, 8: own datagram back with loopback off";
}

TEST(ZIduzGroups, TwoInstancesAndAPythonMember) {
    Peer peer("mcast");
    TESSARO_SKIP_WITHOUT(peer);
    Member a, b;
    ASSERT_EQ(a.Join(kGroup), 0) << a.Error();
    ASSERT_EQ(b.Join(kGroup, peer.Port()), 0) << b.Error();
    ASSERT_EQ(a.Set(TESSARO_ZIDUZ_REMOTE_PORT, peer.Port()), 0);

    const std::string hello = Tagged("to the group");
    ASSERT_EQ(a.Send(hello), 0) << a.Error();
    // b is a member on the peer's port; the Python member answers a by unicast.
    ASSERT_TRUE(PumpAll({&a, &b}, [&] { return b.Got(hello) && a.Got("got:" + hello); }));
    for (const Datagram& d : b.Received()) {
        if (d.data != hello) continue;
        EXPECT_EQ(d.source, kLoopback);
        EXPECT_EQ(d.port, a.Port());
    }
    for (const Datagram& d : a.Received()) {
        if (d.data == "got:" + hello) {
            EXPECT_EQ(d.port, peer.Port());
        }
    }
}

}  // namespace
}  // namespace tessaro::test
