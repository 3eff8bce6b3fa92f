// DOVEZovi through its exports: properties and refusals, echo requests to 127.0.0.1 answered
// by the kernel, the message on the wire read back by a raw socket of the test's own, malformed
// messages with a wrong checksum that socket writes, the privilege a raw socket needs, and a request that nobody
// answers (in a network namespace of a child process whose kernel ignores echo requests).
// Raw sockets need root: without it each case that needs one is skipped with that reason.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "child.h"
#include "component_client.h"
#include "raw_icmp.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

TESSARO_TEST_EXPORTS(DOVEZovi);

constexpr const char* kLoopback = "127.0.0.1";
constexpr intptr_t kEchoRequest = 8;
constexpr intptr_t kEchoReply = 0;
constexpr const char* kNoRawSocketText =
    "[10013] Access denied: opening a raw ICMP socket needs elevated privileges.";

struct Icmp {
    intptr_t type;
    intptr_t code;
    std::string body;
    bool checksumOk;
    std::string source;
};

class Pinger : public ComponentClient<DOVEZoviExports> {
public:
    Pinger()
        : ComponentClient({{TESSARO_DOVEZOVI_DATA_IN, "iibis"}, {TESSARO_DOVEZOVI_ERROR, "is"}}) {}
    intptr_t Open(intptr_t type = kEchoRequest) {
        Set(TESSARO_DOVEZOVI_ICMP_TYPE, type);
        SetText(TESSARO_DOVEZOVI_REMOTE_HOST, kLoopback);
        return Set(TESSARO_DOVEZOVI_ACTIVE, 1);
    }
    intptr_t Send(const std::string& body) { return SetData(TESSARO_DOVEZOVI_SEND_DATA, body); }
    bool Active() { return Get(TESSARO_DOVEZOVI_ACTIVE) != 0; }
    std::vector<Icmp> Received() const {
        std::vector<Icmp> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_DOVEZOVI_DATA_IN)
                out.push_back({e.values[0], e.values[1], e.bytes[2], e.values[3] != 0, e.bytes[4]});
        return out;
    }
    // The first message of `type` whose body starts with `prefix`.
    const Icmp* Find(intptr_t type, const std::string& prefix) {
        found_ = Received();
        for (const Icmp& m : found_)
            if (m.type == type && m.body.compare(0, prefix.size(), prefix) == 0) return &m;
        return nullptr;
    }
    bool Await(intptr_t type, const std::string& prefix, int steps = kMaxPumpSteps) {
        return PumpUntil([&] { return Find(type, prefix) != nullptr; }, steps);
    }

private:
    std::vector<Icmp> found_;
};

// Identifier and sequence number as an echo body begins, big-endian, then the payload.
std::string EchoBody(uint16_t id, uint16_t seq, const std::string& payload) {
    const char head[4] = {static_cast<char>(id >> 8), static_cast<char>(id & 0xFF),
                          static_cast<char>(seq >> 8), static_cast<char>(seq & 0xFF)};
    return std::string(head, 4) + payload;
}

// An identifier of this process, so that other processes' echoes are told apart.
uint16_t OwnId() {
    static const uint16_t id = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(&id) >> 4) ^
                                                     static_cast<uintptr_t>(std::time(nullptr)));
    return id;
}

// Activates `p`, or says why the case cannot run.
#define TESSARO_OPEN_OR_SKIP(p, ...)                                                      \
    do {                                                                                  \
        const intptr_t code = (p).Open(__VA_ARGS__);                                      \
        if (code == 10013) GTEST_SKIP() << "raw sockets need root here: " << (p).Error(); \
        ASSERT_EQ(code, 0) << (p).Error();                                                \
    } while (0)

TEST(DOVEZoviProperties, DefaultsAndRefusals) {
    Pinger p;
    struct Default {
        int32_t id;
        intptr_t value;
    };
    const Default defaults[] = {
        {TESSARO_DOVEZOVI_RECEIVE_ENABLED, 1},
        {TESSARO_DOVEZOVI_ACTIVE, 0},
        {TESSARO_DOVEZOVI_MAX_PACKET_SIZE, 2048},
        {TESSARO_DOVEZOVI_ICMP_TYPE, 0},
        {TESSARO_DOVEZOVI_ICMP_CODE, 0},
        {TESSARO_DOVEZOVI_SOCKET_HANDLE, -1},
        {TESSARO_DOVEZOVI_TIME_TO_LIVE, 0},
        {TESSARO_DOVEZOVI_USE_CONNECTION, 0},
        {TESSARO_DOVEZOVI_RECEIVE_BUFFER_SIZE, 2048},
    };
    for (const auto& d : defaults) EXPECT_EQ(p.Get(d.id), d.value) << "property " << d.id;
    EXPECT_EQ(p.Set(TESSARO_DOVEZOVI_ICMP_TYPE, 256), 10022);
    EXPECT_EQ(p.Get(TESSARO_DOVEZOVI_ICMP_TYPE), 0);
    EXPECT_EQ(p.Send("x"), 109);
    EXPECT_EQ(p.Error(), "DOVEZovi must be Active for this operation.");
    EXPECT_EQ(p.SetText(TESSARO_DOVEZOVI_REMOTE_HOST, "255.255.255.255"), 0);
    EXPECT_EQ(p.Str(TESSARO_DOVEZOVI_REMOTE_HOST), "255.255.255.255");

    TESSARO_OPEN_OR_SKIP(p);
    struct Write {
        int32_t id;
        intptr_t value;
        intptr_t code;
        const char* text;
    };
    const Write active[] = {
        {TESSARO_DOVEZOVI_ACTIVE, 1, 104, "DOVEZovi is already Active."},
        {TESSARO_DOVEZOVI_MAX_PACKET_SIZE, 10, 112,
         "Cannot change MaxPacketSize while DOVEZovi is Active. "},
        {TESSARO_DOVEZOVI_USE_CONNECTION, 1, 117,
         "Cannot change UseConnection option while DOVEZovi is Active."},
    };
    for (const auto& k : active) {
        EXPECT_EQ(p.Set(k.id, k.value), k.code) << k.id;
        EXPECT_EQ(p.Error(), k.text) << k.id;
    }
    EXPECT_EQ(p.SetText(TESSARO_DOVEZOVI_LOCAL_HOST, kLoopback), 107);
    EXPECT_EQ(p.Error(), "Cannot change LocalHost when DOVEZovi is Active.");
    // Reading asks the socket: the system's default until one is set.
    EXPECT_GT(p.Get(TESSARO_DOVEZOVI_TIME_TO_LIVE), 0);
    EXPECT_EQ(p.Set(TESSARO_DOVEZOVI_TIME_TO_LIVE, 5), 0);
    EXPECT_EQ(p.Get(TESSARO_DOVEZOVI_TIME_TO_LIVE), 5);

    Pinger connected;
    ASSERT_EQ(connected.Set(TESSARO_DOVEZOVI_USE_CONNECTION, 1), 0);
    TESSARO_OPEN_OR_SKIP(connected);
    EXPECT_EQ(connected.SetText(TESSARO_DOVEZOVI_REMOTE_HOST, "127.0.0.2"), 114);
    EXPECT_EQ(connected.Error(),
              "Cannot change RemoteHost when UseConnection is set and DOVEZovi is Active.");
}

TEST(DOVEZoviEcho, KernelAnswersWithIdentifierSequenceAndPayload) {
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "connected" : "unconnected");
        Pinger p;
        ASSERT_EQ(p.Set(TESSARO_DOVEZOVI_USE_CONNECTION, connected), 0);
        TESSARO_OPEN_OR_SKIP(p);
        const std::string body = EchoBody(OwnId(), connected ? 2 : 1, "payload of the echo");
        ASSERT_EQ(p.Send(body), 0) << p.Error();
        ASSERT_TRUE(p.Await(kEchoReply, body));
        const Icmp reply = *p.Find(kEchoReply, body);
        EXPECT_EQ(reply.body, body);
        EXPECT_EQ(reply.code, 0);
        EXPECT_TRUE(reply.checksumOk);
        EXPECT_EQ(reply.source, kLoopback);
        // On loopback the socket also sees its own request, without the IP header.
        ASSERT_TRUE(p.Await(kEchoRequest, body));
        EXPECT_TRUE(p.Find(kEchoRequest, body)->checksumOk);
        EXPECT_EQ(p.Count(TESSARO_DOVEZOVI_ERROR), 0u);
    }
}

TEST(DOVEZoviEcho, MessageOnTheWireAsComposed) {
    RawIcmp reader;
    if (!reader.Valid()) GTEST_SKIP() << "raw sockets need root here";
    Pinger p;
    TESSARO_OPEN_OR_SKIP(p);
    // Type 8, code 0, then 00 01 00 01 "abcd": checksum 0x3337 (Python's struct).
    ASSERT_EQ(p.Send(std::string("\0\1\0\1abcd", 8)), 0);
    const std::string expected(
        "\x08\x00\x33\x37\x00\x01\x00\x01"
        "abcd",
        12);
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        const std::string datagram = reader.Receive(100);
        if (datagram.size() < 20) continue;
        const size_t header = (static_cast<unsigned char>(datagram[0]) & 0x0F) * 4u;
        seen = datagram.compare(header, std::string::npos, expected) == 0;
    }
    EXPECT_TRUE(seen) << "the request never appeared on loopback as composed";
}

TEST(DOVEZoviEcho, LargestBodyIsSentAndItsReplyReceived) {
    Pinger p;
    ASSERT_EQ(p.Set(TESSARO_DOVEZOVI_MAX_PACKET_SIZE, 100), 0);
    TESSARO_OPEN_OR_SKIP(p);
    const std::string body = EchoBody(OwnId(), 3, std::string(96, 'm'));
    ASSERT_EQ(p.Send(body + "!"), 118);
    EXPECT_EQ(p.Error(), "Message can't be longer than MaxMessageSize.");
    ASSERT_EQ(p.Send(body), 0) << p.Error();
    // The reply comes with its IP header, and still fits.
    ASSERT_TRUE(p.Await(kEchoReply, body));
    EXPECT_EQ(p.Count(TESSARO_DOVEZOVI_ERROR), 0u);
}

TEST(DOVEZoviReceive, WrongChecksumFromARawSocket) {
    RawIcmp writer;
    if (!writer.Valid()) GTEST_SKIP() << "raw sockets need root here";
    Pinger p;
    TESSARO_OPEN_OR_SKIP(p);

    // An echo reply whose checksum is wrong is still reported, as such.
    std::string reply = std::string("\0\0\0\0", 4) + EchoBody(OwnId(), 4, "bad sum");
    reply[2] = 0x12;
    reply[3] = 0x34;
    ASSERT_TRUE(writer.SendTo(kLoopback, reply));
    ASSERT_TRUE(p.Await(kEchoReply, reply.substr(4)));
    EXPECT_FALSE(p.Find(kEchoReply, reply.substr(4))->checksumOk);

    // Messages cut short never get this far: the kernel hands raw sockets no ICMP message
    // under 8 bytes and drops malformed IP headers, so those cases are the parser's test.
    EXPECT_EQ(p.Count(TESSARO_DOVEZOVI_ERROR), 0u);
    EXPECT_TRUE(p.Active());
}

TEST(DOVEZoviReceive, DeactivatedFromInsideDataIn) {
    Pinger p;
    TESSARO_OPEN_OR_SKIP(p);
    int closeResult = -1;
    bool activeInside = false;
    p.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number != TESSARO_DOVEZOVI_DATA_IN || closeResult != -1) return 0;
        closeResult = static_cast<int>(p.Set(TESSARO_DOVEZOVI_ACTIVE, 0));
        activeInside = p.Active();
        return 0;
    };
    ASSERT_EQ(p.Send(EchoBody(OwnId(), 5, "close me")), 0);
    ASSERT_TRUE(p.PumpUntil([&] { return p.Count(TESSARO_DOVEZOVI_DATA_IN) > 0; }));
    EXPECT_EQ(closeResult, 0);
    EXPECT_TRUE(activeInside);
    EXPECT_FALSE(p.Active());
    p.Pump(20);
    EXPECT_EQ(p.Count(TESSARO_DOVEZOVI_DATA_IN), 1u);
}

TEST(DOVEZoviPrivilege, WithoutItActivationSaysWhy) {
    int code = -1;
    std::string why;
    const bool ran = RunInChild(
        [] {
            if (!DropPrivileges()) return 2;
            Pinger p;
            if (p.Open() != 10013) return 3;
            if (p.Error() != kNoRawSocketText) return 4;
            return p.Get(TESSARO_DOVEZOVI_SOCKET_HANDLE) == -1 ? 0 : 5;
        },
        &code, &why);
    if (!ran) GTEST_SKIP() << why;
    if (code == 2) GTEST_SKIP() << "the test cannot give up root here (not root?)";
    EXPECT_EQ(code, 0) << "3: not 10013, 4: another text, 5: a socket stayed open";
}

TEST(DOVEZoviEcho, RequestNobodyAnswersTimesOut) {
    int code = -1;
    std::string why;
    const bool ran = RunInChild(
        [] {
            if (!IsolateWithSilentLoopback()) return 2;
            Pinger p;
            if (p.Open() != 0) return 3;
            const std::string body = EchoBody(OwnId(), 6, "is anyone there");
            if (p.Send(body) != 0) return 4;
            // Its own request shows that the message went out; no reply may follow it.
            if (!p.Await(kEchoRequest, body)) return 5;
            p.Pump(30);  // about 300 ms: a loopback reply takes well under one
            return p.Find(kEchoReply, body) ? 6 : 0;
        },
        &code, &why);
    if (!ran) GTEST_SKIP() << why;
    if (code == 2) GTEST_SKIP() << "no network namespace can be made here (not root?)";
    if (code == 3) GTEST_SKIP() << "raw sockets need root here";
    EXPECT_EQ(code, 0) << "4: send failed, 5: own request not seen, 6: answered";
}

}  // namespace
}  // namespace tessaro::test
