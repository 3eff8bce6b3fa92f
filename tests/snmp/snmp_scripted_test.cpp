// SNMP against a scripted UDP peer on loopback, for what no real agent or manager shows or
// sends: the exact bytes of each message, every value type both ways, and datagrams that are
// malformed, of another version or PDU, or hostile. None of them is ever answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ber_bytes.h"
#include "snmp_client.h"
#include "udp_peer.h"

namespace tessaro::test {
namespace {

// Takes the encoded content of an identifier and not its dotted text, so the tests state the
// expected bytes independently of the component's own encoder.
std::string Oid(const std::string& content) {
    return Tlv(0x06, content);
}
// 1.3.6.1.2.1.1.1.0: the first byte 2B is 43 = 40 * 1 + 3 and stands for "1.3", and each later arc
// is below 128 and takes one byte.
const std::string kSysDescr = Hex("2B 06 01 02 01 01 01 00");

// The value must already be a complete element with tag and length; only the name is wrapped here.
std::string Binding(const std::string& oidContent, const std::string& value) {
    return Tlv(0x30, Oid(oidContent) + value);
}
// Version 0 on the wire is SNMP version 1. The `pdu` tags used here are A0 get, A1 get-next, A2
// response, A3 set and A4 trap. The content is taken as it is, so a test can leave parts out or
// break them.
std::string Message(int version, const std::string& community, int pdu,
                    const std::string& content) {
    return Tlv(0x30, Integer(version) + OctetString(community) + Tlv(pdu, content));
}
std::string Response(int id, int status, int index, const std::string& bindings,
                     const std::string& community = "public") {
    return Message(0, community, 0xA2,
                   Integer(id) + Integer(status) + Integer(index) + Tlv(0x30, bindings));
}

// One UDP socket plays both sides: it catches what the component sends and sends it prepared
// datagrams. Tests build messages with the helpers above and compare them byte for byte.
class SnmpScripted : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.Valid());
        snmp.SetText(TESSARO_SNMP_REMOTE_HOST, "127.0.0.1");
        snmp.Set(TESSARO_SNMP_REMOTE_PORT, peer.Port());
    }
    // The next datagram the component sent to the peer ("" when none came).
    std::string Sent(int steps = 300) {
        std::string bytes;
        // The peer is asked before each pump, so a datagram that is already waiting is returned at
        // once, and the loop stops at the first one.
        for (int i = 0; i < steps && !peer.Receive(&bytes); ++i) snmp.DoEvents();
        return bytes;
    }
    // Opens the component's socket and sends it `bytes`.
    void Deliver(const std::string& bytes) {
        // Opened only once, so that several deliveries in one test reach the same socket and port.
        if (!snmp.Get(TESSARO_SNMP_ACTIVE)) {
            ASSERT_EQ(snmp.Set(TESSARO_SNMP_ACTIVE, 1), 0);
        }
        ASSERT_TRUE(peer.SendTo(static_cast<uint16_t>(snmp.BoundPort()), bytes));
    }
    // Pumps until `events` of both kinds together have arrived.
    bool WaitEvents(size_t events) {
        // A datagram ends up either as a received message or as an error, so counting both lets a
        // test wait without knowing which it will be.
        return snmp.PumpUntil(
            [&] { return snmp.received.size() + snmp.Count(TESSARO_SNMP_ERROR) >= events; });
    }

    SnmpClient snmp;
    UdpPeer peer;
};

TEST_F(SnmpScripted, GetRequestGoesOutAsItsExactBytes) {
    // A get asks for a value, so the type and text given here must not go out; the bytes below end
    // in 05 00, a NULL.
    snmp.Objects({{"1.3.6.1.2.1.1.1.0", TESSARO_SNMP_TYPE_OCTET_STRING, "ignored"}});
    ASSERT_EQ(snmp.Action(TESSARO_SNMP_ACTION_GET), 0) << snmp.Error();
    // The outer length 26 is 38 bytes: 3 for the version, 8 for "public" and 27 for the request.
    // Inside the request come identifier 0, two zeros for status and index, and the list with its
    // one binding.
    EXPECT_EQ(ShowHex(Sent()),
              "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 "
              "0C 06 08 2B 06 01 02 01 01 01 00 05 00");
    // The message carried 0, and the property has already moved on for the next request.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_REQUEST_ID), 1);
    // Sending a get also changes the object in the table, whose type is now NULL.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_TYPE, 1), TESSARO_SNMP_TYPE_NULL);
    // The test never opened the socket; the action did.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_ACTIVE), 1);
}

TEST_F(SnmpScripted, ValuesAreSentAsTheirTypesSay) {
    snmp.SetText(TESSARO_SNMP_COMMUNITY, "private");
    // 300 does not fit in one byte, so this also checks an identifier of two bytes.
    snmp.Set(TESSARO_SNMP_REQUEST_ID, 300);
    // Status and index are sent as they are set, even in a set request, and are not forced to
    // zero.
    snmp.Set(TESSARO_SNMP_ERROR_STATUS, 2);
    snmp.Set(TESSARO_SNMP_ERROR_INDEX, 1);
    snmp.Objects({{"1.3.1", TESSARO_SNMP_TYPE_INTEGER, "-5 and more"},
                  {"1.3.2", TESSARO_SNMP_TYPE_INTEGER, "no digits"},
                  {"1.3.3", TESSARO_SNMP_TYPE_OCTET_STRING, std::string("a\0b", 3)},
                  {"1.3.4", TESSARO_SNMP_TYPE_IP_ADDRESS, "192.168.0.1"},
                  {"1.3.5", TESSARO_SNMP_TYPE_IP_ADDRESS, "not an address"},
                  {"1.3.6", TESSARO_SNMP_TYPE_COUNTER, "4294967295"},
                  {"1.3.7", TESSARO_SNMP_TYPE_TIME_TICKS, "-1"},
                  {"1.3.8", TESSARO_SNMP_TYPE_COUNTER64, "18446744073709551615"},
                  {"1.3.9", TESSARO_SNMP_TYPE_NULL, "ignored"},
                  {"1.3.10", TESSARO_SNMP_TYPE_OBJECT_ID, Hex("2B 06 01")}});
    ASSERT_EQ(snmp.Action(TESSARO_SNMP_ACTION_SET), 0) << snmp.Error();
    // Unsigned values whose top bit is set get a zero byte in front, because the encoding would
    // otherwise read as negative. So 4294967295 takes five bytes and the largest 64-bit counter
    // nine.
    const std::string bindings =
        Binding(Hex("2B 01"), Integer(-5)) + Binding(Hex("2B 02"), Integer(0)) +
        Binding(Hex("2B 03"), OctetString(std::string("a\0b", 3))) +
        Binding(Hex("2B 04"), Tlv(0x40, Hex("C0 A8 00 01"))) +
        Binding(Hex("2B 05"), Tlv(0x40, Hex("FF FF FF FF"))) +
        Binding(Hex("2B 06"), Tlv(0x41, Hex("00 FF FF FF FF"))) +
        Binding(Hex("2B 07"), Tlv(0x43, Hex("00 FF FF FF FF"))) +
        Binding(Hex("2B 08"), Tlv(0x46, Hex("00 FF FF FF FF FF FF FF FF"))) +
        Binding(Hex("2B 09"), Tlv(0x05, "")) + Binding(Hex("2B 0A"), Tlv(0x06, Hex("2B 06 01")));
    EXPECT_EQ(ShowHex(Sent()),
              ShowHex(Message(0, "private", 0xA3,
                              Integer(300) + Integer(2) + Integer(1) + Tlv(0x30, bindings))));
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_REQUEST_ID), 301);

    // A trap: enterprise, agent address, the trap numbers and a TimeTicks stamp.
    snmp.Set(TESSARO_SNMP_ACTION, TESSARO_SNMP_ACTION_RESET);
    snmp.SetText(TESSARO_SNMP_ENTERPRISE, "1.3.6.1.4.1.99999.1");
    snmp.SetText(TESSARO_SNMP_AGENT_ADDRESS, "10.1.2.3");
    snmp.Set(TESSARO_SNMP_GENERIC_TRAP, 6);
    snmp.Set(TESSARO_SNMP_SPECIFIC_TRAP, 42);
    snmp.Set(TESSARO_SNMP_TIME_STAMP, 12345);
    snmp.Objects({{"1.3.6.1.4.1.99999.1.1", TESSARO_SNMP_TYPE_OCTET_STRING, "hello"}});
    ASSERT_EQ(snmp.Action(TESSARO_SNMP_ACTION_TRAP), 0) << snmp.Error();
    // The community is still "private": the reset before the trap does not touch it. In the
    // enterprise, 86 8D 1F is 99999 in groups of seven bits.
    EXPECT_EQ(
        ShowHex(Sent()),
        ShowHex(Message(
            0, "private", 0xA4,
            Oid(Hex("2B 06 01 04 01 86 8D 1F 01")) + Tlv(0x40, Hex("0A 01 02 03")) + Integer(6) +
                Integer(42) + Integer(12345, 0x43) +
                Tlv(0x30, Binding(Hex("2B 06 01 04 01 86 8D 1F 01 01"), OctetString("hello"))))));
    // A trap takes no request identifier.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_REQUEST_ID), 301);
}

TEST_F(SnmpScripted, EachReceivedTypeBecomesItsText) {
    // The same name is used for nearly all values, which also shows that repeated names are kept
    // apart and in order. The last name ends in 8F FF FF FF 7F, the largest arc of 32 bits.
    Deliver(Response(
        7, 0, 0,
        Binding(kSysDescr, Integer(-5)) + Binding(kSysDescr, Tlv(0x41, Hex("00 FF FF FF FF"))) +
            Binding(kSysDescr, Tlv(0x40, Hex("C0 A8 00 01"))) +
            Binding(kSysDescr, Tlv(0x46, Hex("01 00 00 00 00 00 00 00"))) +
            Binding(kSysDescr, Tlv(0x43, Hex("7B"))) +
            Binding(kSysDescr, Tlv(0x06, Hex("2B 06 01 04"))) + Binding(kSysDescr, Tlv(0x05, "")) +
            Binding(kSysDescr, OctetString(std::string("x\0y", 3))) +
            Binding(Hex("2B 06 01 04 01 8F FF FF FF 7F"), Tlv(0x44, Hex("01 02"))),
        "their community"));
    ASSERT_TRUE(snmp.WaitReceived(1));
    const SnmpReceived& r = snmp.received[0];
    EXPECT_EQ(r.event, TESSARO_SNMP_GET_RESPONSE);
    EXPECT_EQ(r.requestId, 7);
    EXPECT_EQ(r.community, "their community");
    EXPECT_EQ(r.source, "127.0.0.1");
    EXPECT_EQ(r.sourcePort, peer.Port());
    const std::string d = "1.3.6.1.2.1.1.1.0";
    // The type numbers are the tags in decimal, so 0x41 is 65. The 64-bit counter 01 followed by
    // seven zero bytes is 2 to the power of 56. Identifier values and the type 68 arrive as raw
    // bytes and not as text.
    EXPECT_EQ(r.bindings, (std::vector<SnmpBinding>{
                              {d, 2, "-5"},
                              {d, 65, "4294967295"},
                              {d, 64, "192.168.0.1"},
                              {d, 70, "72057594037927936"},
                              {d, 67, "123"},
                              {d, 6, Hex("2B 06 01 04")},
                              {d, 5, ""},
                              {d, 4, std::string("x\0y", 3)},
                              {"1.3.6.1.4.1.4294967295", 68, Hex("01 02")},
                          }));
    // What a message brings leaves the properties for sending alone.
    EXPECT_EQ(snmp.Str(TESSARO_SNMP_COMMUNITY), "public");
    // The response carried 7, yet the property still has its starting value, so a host's next
    // request is not renumbered by what comes in.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_REQUEST_ID), 0);
}

TEST_F(SnmpScripted, TrapsAndRequestsAreReportedWithTheirSender) {
    Deliver(Message(0, "public", 0xA4,
                    Oid(Hex("2B 06 01 04 01 86 8D 1F 01")) + Tlv(0x40, Hex("7F 00 00 01")) +
                        Integer(6) + Integer(42) + Tlv(0x43, Hex("00 FF FF FF FF")) +
                        Tlv(0x30, Binding(kSysDescr, OctetString("up")))));
    Deliver(Message(
        0, "public", 0xA1,
        Integer(77) + Integer(0) + Integer(0) + Tlv(0x30, Binding(kSysDescr, Tlv(0x05, "")))));
    // Both datagrams come from the same socket over loopback, and the checks below rely on their
    // being reported in the order sent.
    ASSERT_TRUE(snmp.WaitReceived(2));
    const SnmpReceived& trap = snmp.received[0];
    EXPECT_EQ(trap.event, TESSARO_SNMP_TRAP);
    EXPECT_EQ(trap.enterprise, "1.3.6.1.4.1.99999.1");
    EXPECT_EQ(trap.agentAddress, "127.0.0.1");
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 42);
    EXPECT_EQ(trap.timeStamp, -1);  // all 32 bits of the TimeTicks
    EXPECT_EQ(trap.sourcePort, peer.Port());
    ASSERT_EQ(trap.bindings.size(), 1u);
    // The tag A1 is reported as an event of its own, apart from a plain get.
    EXPECT_EQ(snmp.received[1].event, TESSARO_SNMP_GET_NEXT_REQUEST);
    EXPECT_EQ(snmp.received[1].requestId, 77);
    std::string nothing;
    // A request is only reported; without a host that answers it in the event, nothing is sent.
    EXPECT_FALSE(peer.Receive(&nothing));
}

TEST_F(SnmpScripted, AnAgentAnswersFromInsideTheRequestEvent) {
    snmp.hook = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // Returning without an action leaves the request unanswered.
        if (e.number != TESSARO_SNMP_GET_REQUEST || e.bytes[1] != "public") return 0;
        // Identifier, host and port have to be copied from the event, since a received message
        // leaves the sending properties alone.
        snmp.Set(TESSARO_SNMP_REQUEST_ID, e.values[0]);
        snmp.SetText(TESSARO_SNMP_REMOTE_HOST, e.bytes[2]);
        snmp.Set(TESSARO_SNMP_REMOTE_PORT, e.values[3]);
        // Only type and value are written. The name of object 1 still stands in the table from the
        // request, so the response carries it unchanged.
        snmp.SetIndexed(TESSARO_SNMP_OBJ_TYPE, 1, TESSARO_SNMP_TYPE_OCTET_STRING);
        // The length is passed along with the pointer: six bytes, without the terminating zero.
        snmp.SetIndexed(TESSARO_SNMP_OBJ_VALUE, 1, reinterpret_cast<intptr_t>("answer"), 6);
        snmp.Action(TESSARO_SNMP_ACTION_RESPONSE);
        return 0;
    };
    const std::string request = Binding(kSysDescr, Tlv(0x05, ""));
    // The request with the wrong community goes first. If it were answered, its response with
    // identifier 9 would be the first datagram caught below and the comparison would fail.
    Deliver(Message(0, "wrong", 0xA0, Integer(9) + Integer(0) + Integer(0) + Tlv(0x30, request)));
    Deliver(Message(0, "public", 0xA0, Integer(10) + Integer(0) + Integer(0) + Tlv(0x30, request)));
    ASSERT_TRUE(snmp.WaitReceived(2));
    // Only the request with the community the host knows is answered.
    EXPECT_EQ(ShowHex(Sent()),
              ShowHex(Response(10, 0, 0, Binding(kSysDescr, OctetString("answer")))));
    std::string more;
    EXPECT_FALSE(peer.Receive(&more));
}

TEST_F(SnmpScripted, WhatDoesNotParseIsReportedAndDropped) {
    const std::string good = Binding(kSysDescr, Integer(1));
    // The expected codes fall into groups: 305 for the version, 306 for a PDU that is not handled,
    // 446 for bytes that break the encoding, and 447 for a message that ends before a needed part.
    // Of the lengths, 84 FF FF FF FF claims 4294967295 bytes, and the arc 90 80 80 80 00 is 2 to
    // the power of 32, one more than fits.
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"version 2c", Tlv(0x30, Integer(1) + OctetString("public") + Tlv(0xA2, "")), 305},
        {"a bulk request", Message(0, "public", 0xA5, Integer(1) + Integer(0) + Integer(0)), 306},
        {"not a sequence at all", "garbage", 446},
        {"an empty datagram", "", 446},
        {"bytes after the message", Response(1, 0, 0, good) + "x", 446},
        {"a length past the datagram", Hex("30 84 FF FF FF FF 02 01 00"), 446},
        {"the indefinite form", Hex("30 80 02 01 00 04 00 A2 00 00 00"), 446},
        {"a request id of five bytes",
         Message(0, "public", 0xA2,
                 Tlv(0x02, Hex("01 02 03 04 05")) + Integer(0) + Integer(0) + Tlv(0x30, good)),
         446},
        {"no bindings", Message(0, "public", 0xA2, Integer(1) + Integer(0) + Integer(0)), 447},
        {"an address of five bytes",
         Response(1, 0, 0, Binding(kSysDescr, Tlv(0x40, Hex("01 02 03 04 05")))), 446},
        {"an address of three bytes",
         Response(1, 0, 0, Binding(kSysDescr, Tlv(0x40, Hex("01 02 03")))), 446},
        {"a counter of six bytes",
         Response(1, 0, 0, Binding(kSysDescr, Tlv(0x41, Hex("00 01 02 03 04 05")))), 446},
        {"an identifier past 32 bits",
         Response(1, 0, 0, Binding(Hex("2B 90 80 80 80 00"), Integer(1))), 446},
        {"a binding without a value", Response(1, 0, 0, Tlv(0x30, Oid(kSysDescr))), 447},
        {"a trap agent of three bytes",
         Message(0, "public", 0xA4,
                 Oid(Hex("2B 06")) + Tlv(0x40, Hex("7F 00 01")) + Integer(0) + Integer(0) +
                     Integer(0, 0x43) + Tlv(0x30, "")),
         446},
    };
    // Counts over the whole table, since one client takes all the cases and its errors add up.
    size_t events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Deliver(c.bytes);
        ASSERT_TRUE(WaitEvents(++events));
        // Exactly one more error for each datagram; a case that was also reported as a message, or
        // reported twice, would break this or the check after the loop.
        ASSERT_EQ(snmp.Count(TESSARO_SNMP_ERROR), events);
        EXPECT_EQ(snmp.rec.Last(TESSARO_SNMP_ERROR)->values[0], c.code);
        // The text is the same for every case, so a host can only tell them apart by the code.
        EXPECT_EQ(snmp.rec.Last(TESSARO_SNMP_ERROR)->bytes[1], "SNMP: Error receiving packet.");
    }
    EXPECT_TRUE(snmp.received.empty());
    // The socket still works, and nothing was ever sent back.
    Deliver(Response(2, 0, 0, good));
    // A sound message after all the broken ones shows that none of them closed or blocked the
    // socket.
    ASSERT_TRUE(snmp.WaitReceived(1));
    std::string nothing;
    EXPECT_FALSE(peer.Receive(&nothing));
}

TEST_F(SnmpScripted, BindingsAfterTheSixtyFourthAreIgnored) {
    std::string bindings;
    // The counter is both the last arc and the value, which makes each binding recognisable. At
    // ten bytes each, the 70 bindings make 700 bytes, well within the default receive buffer of
    // 2048, so the limit tested is the one on objects.
    for (int i = 0; i < 70; ++i)
        bindings += Binding(Hex("2B 06") + std::string(1, char(i)), Integer(i));
    Deliver(Response(3, 0, 0, bindings));
    ASSERT_TRUE(snmp.WaitReceived(1));
    ASSERT_EQ(snmp.received[0].bindings.size(), 64u);
    // Index 63 is the sixty-fourth binding, so the first ones are kept in order and the tail is
    // cut.
    EXPECT_EQ(snmp.received[0].bindings[63].value, "63");
    // The surplus is dropped silently, and the message does not count as malformed.
    EXPECT_EQ(snmp.Count(TESSARO_SNMP_ERROR), 0u);
}

TEST_F(SnmpScripted, DefaultPortsAreTheAgentsAndTheTrapReceivers) {
    UdpPeer agent(161), receiver(162);
    if (!agent.Valid() || !receiver.Valid())
        GTEST_SKIP() << "ports 161 and 162 of 127.0.0.1 are taken or need privileges here";
    // Replaces the peer's port from SetUp. With 0 the port follows from the action: 161 for a
    // request and 162 for a trap.
    snmp.Set(TESSARO_SNMP_REMOTE_PORT, 0);
    snmp.Objects({{"1.3.6.1.2.1.1.1.0", TESSARO_SNMP_TYPE_NULL, ""}});
    ASSERT_EQ(snmp.Action(TESSARO_SNMP_ACTION_GET_NEXT), 0) << snmp.Error();
    ASSERT_EQ(snmp.Action(TESSARO_SNMP_ACTION_TRAP), 0) << snmp.Error();
    std::string got;
    EXPECT_TRUE(snmp.PumpUntil([&] { return agent.Receive(&got); }, 300));
    EXPECT_TRUE(snmp.PumpUntil([&] { return receiver.Receive(&got); }, 300));
    // A4 is the tag of a trap, which tells this datagram from the get-next sent before it.
    EXPECT_NE(got.find('\xA4'), std::string::npos);
    // The default is chosen anew for each message and not stored in the property.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_REMOTE_PORT), 0);
}

TEST_F(SnmpScripted, PropertiesRefuseWhatTheyCannotHold) {
    EXPECT_EQ(snmp.Str(TESSARO_SNMP_COMMUNITY), "public");
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_RECEIVE_BUFFER_SIZE), 2048);
    // The second type is wider than 16 bits; only the low half, 0x44, is kept.
    snmp.Objects({{"1.3.6", TESSARO_SNMP_TYPE_INTEGER, "1"}, {"1.3.7", 0x10044, "x"}});
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_TYPE, 2), 0x44);  // 16 bits
    EXPECT_EQ(snmp.Set(TESSARO_SNMP_OBJ_COUNT, 65), 302);
    EXPECT_EQ(snmp.Error(), "Value exceeds maximum number of objects allowed.");
    // The refused count leaves the old one and the objects in place.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_COUNT), 2);
    EXPECT_EQ(snmp.Str(TESSARO_SNMP_OBJ_ID, 2), "1.3.7");
    // Object indexes start at 1. Reading a bad one gives 0, which could also be a real value, so
    // the error text is what tells them apart.
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_ID, 0), 0);
    EXPECT_EQ(snmp.Error(), "Invalid object index: must be in [1..ObjCount].");
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_TYPE, 3), 0);
    EXPECT_EQ(snmp.SetIndexed(TESSARO_SNMP_OBJ_ID, 3, reinterpret_cast<intptr_t>("1.3")), 301);
    // Its number is the one of "Interrupted.", but a Set keeps the index's own text.
    EXPECT_EQ(snmp.Error(), "Invalid object index: must be in [1..ObjCount].");
    // Shrinking empties the slots behind the new count, which get type 4.
    snmp.Set(TESSARO_SNMP_OBJ_COUNT, 1);
    // Growing the table again makes slot 2 visible, which shows that shrinking cleared it and did
    // not just hide it.
    snmp.Set(TESSARO_SNMP_OBJ_COUNT, 2);
    EXPECT_EQ(snmp.Str(TESSARO_SNMP_OBJ_ID, 2), "");
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_TYPE, 2), TESSARO_SNMP_TYPE_OCTET_STRING);

    // An address needs four parts, each of at most 255. The empty text is accepted as well and
    // clears the property.
    EXPECT_EQ(snmp.SetText(TESSARO_SNMP_AGENT_ADDRESS, "10.0.0"), 303);
    EXPECT_EQ(snmp.Error(), "Value must be an IP address.");
    EXPECT_EQ(snmp.SetText(TESSARO_SNMP_AGENT_ADDRESS, "10.0.0.256"), 303);
    EXPECT_EQ(snmp.SetText(TESSARO_SNMP_AGENT_ADDRESS, "255.255.255.255"), 0);
    EXPECT_EQ(snmp.Str(TESSARO_SNMP_AGENT_ADDRESS), "255.255.255.255");
    EXPECT_EQ(snmp.SetText(TESSARO_SNMP_AGENT_ADDRESS, ""), 0);
    EXPECT_EQ(snmp.Str(TESSARO_SNMP_AGENT_ADDRESS), "");

    EXPECT_EQ(snmp.Action(6), 304);
    EXPECT_EQ(snmp.Error(), "Invalid Action code");
    // Reset clears the objects and the time stamp but keeps the request identifier, so numbers
    // already used do not come back.
    snmp.Set(TESSARO_SNMP_TIME_STAMP, 5);
    snmp.Set(TESSARO_SNMP_REQUEST_ID, 9);
    EXPECT_EQ(snmp.Action(TESSARO_SNMP_ACTION_RESET), 0);
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_OBJ_COUNT), 0);
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_TIME_STAMP), 0);
    EXPECT_EQ(snmp.Get(TESSARO_SNMP_REQUEST_ID), 9);

    ASSERT_EQ(snmp.Set(TESSARO_SNMP_ACTIVE, 1), 0);
    // The local port cannot be changed while the socket is open.
    EXPECT_EQ(snmp.Set(TESSARO_SNMP_LOCAL_PORT, 1000), 106);
    EXPECT_NE(snmp.Get(TESSARO_SNMP_SOCKET_HANDLE), -1);
    // An identifier that cannot be written stops the message before anything is sent.
    snmp.Objects({{"3.1", TESSARO_SNMP_TYPE_NULL, ""}});
    // The first arc can only be 0, 1 or 2, so "3.1" has no encoding.
    EXPECT_EQ(snmp.Action(TESSARO_SNMP_ACTION_GET), 445);
    EXPECT_EQ(snmp.Error(), "Error building SNMP packet.");
    std::string nothing;
    EXPECT_FALSE(peer.Receive(&nothing));
}

}  // namespace
}  // namespace tessaro::test
