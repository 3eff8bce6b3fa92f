// LDAP against a scripted server on loopback, for what no real server shows or does: the exact
// request bytes, responses split across segments, and malformed or hostile responses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../voziru/loopback_peer.h"
#include "ber_bytes.h"
#include "ldap_client.h"

namespace tessaro::test {
namespace {

std::string Str(const std::string& s) {
    return OctetString(s);
}
// Wraps an operation that is already encoded, tag and length included, into the outer sequence
// with its message id.
std::string Message(int id, const std::string& op) {
    return Tlv(0x30, Integer(id) + op);
}
// op is the complete tag byte of the response, such as 0x61 for a bind or 0x65 for the end of a
// search. The code is written as a single byte, so it has to stay below 128 to be read back as a
// positive number.
std::string Result(int id, int op, int code, const std::string& matched, const std::string& text) {
    return Message(
        id, Tlv(op, Tlv(0x0A, std::string(1, static_cast<char>(code))) + Str(matched) + Str(text)));
}
// No values give an empty set, which is how a server answers when only types were asked for.
std::string Attribute(const std::string& type, const std::vector<std::string>& values) {
    std::string set;
    for (const auto& v : values) set += Str(v);
    return Tlv(0x30, Str(type) + Tlv(0x31, set));
}
// attributes is the plain concatenation of Attribute results; the sequence around them is added
// here.
std::string Entry(int id, const std::string& dn, const std::string& attributes) {
    return Message(id, Tlv(0x64, Str(dn) + Tlv(0x30, attributes)));
}

// Client and server end run on the same thread, so each wait in this fixture has to give the
// client's events a turn as well, or neither side would get on.
class LdapScripted : public ::testing::Test {
protected:
    // Binds (connecting first) and takes the server's end of the connection.
    void Connect(const std::string& dn = "cn=a", const std::string& password = "") {
        ASSERT_TRUE(listener.Valid());
        ldap.Server(listener.Port(), dn, password);
        ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_BIND), 0) << ldap.Error();
        // The bind action returns before the connection stands, so accepting and pumping take
        // turns until the server's end is there. A server socket that is still valid would end
        // this loop at once, without accepting the new connection.
        for (int i = 0; i < 200 && !server.Valid(); ++i) {
            server = listener.Accept();
            ldap.DoEvents();
        }
        ASSERT_TRUE(server.Valid());
    }
    // What the client sent since the last call: everything once `bytes` have arrived.
    std::string Sent(size_t bytes) {
        // Gives up after 300 rounds and returns what there is, so a missing byte shows as a
        // difference in the caller's comparison. Surplus bytes that have already arrived are
        // returned too and show in the same way.
        for (int i = 0; i < 300 && received.size() < bytes; ++i) {
            server.Receive(&received);
            if (received.size() < bytes) ldap.DoEvents();
        }
        std::string out = received;
        received.clear();
        return out;
    }
    // The callback lets the client handle its events while the bytes are still being sent.
    void Send(const std::string& bytes) {
        ASSERT_TRUE(server.SendAll(bytes, [&] { ldap.DoEvents(); }));
    }
    // The client closes its socket from its event handling, so this pumps until the handle reads
    // -1.
    bool Closed() {
        return ldap.PumpUntil([&] { return ldap.Get(TESSARO_LDAP_SOCKET_HANDLE) == -1; });
    }

    LdapClient ldap;
    PeerListener listener;
    PeerSocket server;
    std::string received;
};

// All requests share one connection, and each takes the next message id, the byte after 02 01 near
// the start: 1 for the bind up to 0A for the unbind. A request added in the middle shifts the ids
// of those after it.
TEST_F(LdapScripted, RequestsGoOutAsTheirExactBytes) {
    Connect();
    // 30 10 frames 16 bytes: message id 1, then the bind 60 0B with version 2, the name "cn=a" and
    // 80 00, a simple password that is empty.
    EXPECT_EQ(ShowHex(Sent(18)), "30 10 02 01 01 60 0B 02 01 02 04 04 63 6E 3D 61 80 00");
    EXPECT_EQ(ldap.NextMessageId(), 2);

    // The same property names the bind identity and the base of a search, so it is emptied to
    // search from the root, seen as 04 00 below.
    ldap.SetText(TESSARO_LDAP_DN, "");
    ldap.SetText(TESSARO_LDAP_SEARCH_FILTER, "(cn=a)");
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_SEARCH), 0) << ldap.Error();
    // After the base come scope 2, alias handling 0, two limits of 0 and a false flag for types
    // only. The final 30 00 is an empty attribute list, which asks for all attributes.
    EXPECT_EQ(ShowHex(Sent(35)),
              "30 21 02 01 02 63 1C 04 00 0A 01 02 0A 01 00 02 01 00 02 01 00 01 01 00 A3 07 04 "
              "02 63 6E 04 01 61 30 00");
    ldap.Set(TESSARO_LDAP_SEARCH_RETURN_VALUES, 0);
    ldap.Rows({{"cn", ""}, {"", ""}});
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_SEARCH), 0) << ldap.Error();
    // attrsOnly true, and every row's type in the list, the empty one too.
    EXPECT_EQ(ShowHex(Sent(41)),
              "30 27 02 01 03 63 22 04 00 0A 01 02 0A 01 00 02 01 00 02 01 00 01 01 FF A3 07 04 "
              "02 63 6E 04 01 61 30 06 04 02 63 6E 04 00");

    // Untyped rows join the attribute above them, or the first one.
    ldap.SetText(TESSARO_LDAP_DN, "o=x");
    // The first row has no type and none above it, so its "z" goes to "mail", the first typed row.
    // That set then holds z, a and b in row order, 9 bytes in all, and "cn" starts a second
    // attribute.
    ldap.Rows({{"", "z"}, {"mail", "a"}, {"", "b"}, {"cn", "c"}});
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_ADD), 0) << ldap.Error();
    EXPECT_EQ(ShowHex(Sent(44)),
              "30 2A 02 01 04 68 25 04 03 6F 3D 78 30 1E 30 11 04 04 6D 61 69 6C 31 09 04 01 7A 04 "
              "01 61 04 01 62 30 09 04 02 63 6E 31 03 04 01 63");
    // The second list gives each row its operation, 1 for delete and 2 for replace, seen as 0A 01
    // 01 and 0A 01 02. Each row becomes a change of its own.
    ldap.Rows({{"mail", "a"}, {"cn", "c"}}, {1, 2});
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_MODIFY), 0) << ldap.Error();
    EXPECT_EQ(ShowHex(Sent(48)),
              "30 2E 02 01 05 66 29 04 03 6F 3D 78 30 22 30 10 0A 01 01 30 0B 04 04 6D 61 69 6C 31 "
              "03 04 01 61 30 0E 0A 01 02 30 09 04 02 63 6E 31 03 04 01 63");
    ldap.SetText(TESSARO_LDAP_NEW_RDN, "cn=b");
    ldap.Set(TESSARO_LDAP_DELETE_OLD_RDN, 1);
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_MODIFY_RDN), 0) << ldap.Error();
    EXPECT_EQ(ShowHex(Sent(21)), "30 13 02 01 06 6C 0E 04 03 6F 3D 78 04 04 63 6E 3D 62 01 01 FF");
    // The delete request is the name itself under tag 4A, with no string header inside.
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_DELETE), 0) << ldap.Error();
    EXPECT_EQ(ShowHex(Sent(10)), "30 08 02 01 07 4A 03 6F 3D 78");
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_COMPARE), 0) << ldap.Error();
    // Row 0 of the table as it stands.
    EXPECT_EQ(ShowHex(Sent(23)),
              "30 15 02 01 08 6E 10 04 03 6F 3D 78 30 09 04 04 6D 61 69 6C 04 01 61");
    // 300 is 0x012C, so the id to abandon takes two bytes, while the request carries its own id 9.
    ldap.Set(TESSARO_LDAP_ABANDON_MESSAGE_ID, 300);
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_ABANDON), 0) << ldap.Error();
    EXPECT_EQ(ShowHex(Sent(9)), "30 07 02 01 09 50 02 01 2C");
    // The unbind has no answer: the client sends it and closes its end, and the peer can still
    // read the 7 bytes.
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_UNBIND), 0) << ldap.Error();
    EXPECT_EQ(ShowHex(Sent(7)), "30 05 02 01 0A 42 00");
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_SOCKET_HANDLE), -1);
    EXPECT_EQ(ldap.Count(TESSARO_LDAP_ERROR), 0u);
}

TEST_F(LdapScripted, RequestsThatCannotBeBuiltSendNothing) {
    // Not even the bind that would come first on a closed connection.
    ldap.Server(listener.Port());
    // The closing parenthesis is missing. The filter is encoded before anything else happens, so
    // there is no socket, no connection to accept and no message id used.
    ldap.SetText(TESSARO_LDAP_SEARCH_FILTER, "(cn=a");
    EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_SEARCH), 335);
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_SOCKET_HANDLE), -1);
    EXPECT_FALSE(listener.Accept().Valid());
    EXPECT_EQ(ldap.NextMessageId(), 1);

    Connect();
    // Takes the bind's bytes out of the way, so that the last comparison sees only what follows
    // them.
    Sent(18);
    ldap.SetText(TESSARO_LDAP_SEARCH_FILTER, "");
    EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_SEARCH), 335);
    // The filter is not the only thing that can fail: a value of 70000 bytes does not fit a
    // message, which has a code of its own.
    const std::string big(70000, 'v');
    ldap.Rows({{"description", big}});
    EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_ADD), 445);
    // Only the bind has used an id. The two refused requests used none, so the delete below goes
    // out with id 2.
    EXPECT_EQ(ldap.NextMessageId(), 2);
    // The next request is the next thing on the wire.
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_DELETE), 0);
    EXPECT_EQ(ShowHex(Sent(11)), "30 09 02 01 02 4A 04 63 6E 3D 61");
}

TEST_F(LdapScripted, ResultsArriveAsEventsWhenTheirLastSegmentDoes) {
    Connect();
    const std::string done = Result(1, 0x6B, 32, "dc=example", "");
    // Five bytes are the outer header and the message id, without any of the operation. The client
    // has to keep them and report nothing yet.
    Send(done.substr(0, 5));
    ldap.Pump(20);
    EXPECT_TRUE(ldap.results.empty());
    Send(done.substr(5));
    LdapResult r;
    ASSERT_TRUE(ldap.WaitResult(1, &r));
    EXPECT_EQ(r.event, TESSARO_LDAP_RESULT);
    EXPECT_EQ(r.code, 32);
    EXPECT_EQ(r.matchedDn, "dc=example");
    // The server sent no text, so the description is made from the result code, in brackets. A
    // text from the server is passed on as it is, like "bad password" below.
    EXPECT_EQ(r.description, "[no such object]");
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_RESULT_CODE), 32);
    EXPECT_EQ(ldap.Str(TESSARO_LDAP_RESULT_DN), "dc=example");
    EXPECT_EQ(ldap.Str(TESSARO_LDAP_RESULT_DESCRIPTION), "[no such object]");

    // Several messages in one segment: an entry, its end, and a bind answer with a text.
    Send(Entry(2, "cn=x",
               Attribute("cn", {"one", "two"}) + Attribute("empty", {}) +
                   Attribute("sn", {"three"})) +
         Result(2, 0x65, 0, "", "") + Result(0x1234, 0x61, 49, "", "bad password"));
    // Messages are handled in the order they arrive, so once this last one is in, the entry and
    // the end of its search are in as well. The client sent no request with id 2 or 0x1234: it
    // reports a response without looking for the request it belongs to.
    ASSERT_TRUE(ldap.WaitResult(0x1234, &r));
    ASSERT_EQ(ldap.entries.size(), 1u);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ldap.entries[0].dn, "cn=x");
    // The second value of "cn" gets a row with an empty type, the same convention Rows uses for
    // requests. The attribute without values gets no row.
    EXPECT_EQ(ldap.entries[0].rows, (Rows{{"cn", "one"}, {"", "two"}, {"sn", "three"}}));
    ASSERT_NE(ldap.Find(2), nullptr);
    EXPECT_EQ(ldap.Find(2)->event, TESSARO_LDAP_SEARCH_COMPLETE);
    EXPECT_EQ(ldap.Find(2)->description, "[ok]");
    EXPECT_EQ(r.code, 49);
    EXPECT_EQ(r.description, "bad password");
    EXPECT_EQ(ldap.Count(TESSARO_LDAP_ERROR), 0u);
}

TEST_F(LdapScripted, AnEntryFillsAtMostSixtyFourRowsAndLeavesTheRest) {
    Connect();
    // Requests and entries share one attribute table. These three rows are there to be replaced:
    // the first entry has a single value, so its event must show one row and not three.
    ldap.Rows({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    std::vector<std::string> many;
    for (int i = 0; i < 70; ++i) many.push_back("v" + std::to_string(i));
    Send(Entry(1, "cn=one", Attribute("x", {"only"})) + Entry(1, "cn=many", Attribute("m", many)) +
         Result(1, 0x65, 0, "", ""));
    ASSERT_TRUE(ldap.WaitResult(1));
    ASSERT_EQ(ldap.entries.size(), 2u);
    EXPECT_EQ(ldap.entries[0].rows.size(), 1u);
    // The table holds 64 rows, so v0 to v63 are kept and v64 to v69 are dropped, without an error
    // and without losing the result that follows.
    ASSERT_EQ(ldap.entries[1].rows.size(), 64u);
    EXPECT_EQ(ldap.entries[1].rows[63].second, "v63");
    EXPECT_EQ(ldap.entries[1].rows[1].first, "");
}

TEST_F(LdapScripted, UnknownAndMalformedResponsesAreReportedAndSkipped) {
    Connect();
    // An extended response (v3) no request of version 2 expects.
    Send(Message(0, Tlv(0x78, Tlv(0x0A, "\x02") + Str("") + Str("bye"))));
    // Well framed but broken inside: a message id longer than an integer, a result that lacks
    // its parts, an entry value that claims more than its set holds.
    Send(Tlv(0x30, Tlv(0x02, "\x01\x02\x03\x04\x05") + Tlv(0x61, "")));
    // The zero byte needs the counted constructor, since a string made from the literal "\0" would
    // be empty. The result ends after its code, with no matched name and no text.
    Send(Message(3, Tlv(0x67, Tlv(0x0A, std::string(1, '\0')))));
    // The inner value claims 5 bytes where its set has only 2 left. The literal is split because
    // "a" and "b" are hex digits and would otherwise be read as part of the \x05 escape.
    Send(Message(4, Tlv(0x64, Str("cn=x") + Tlv(0x30, Tlv(0x30, Str("cn") + Tlv(0x31,
                                                                                "\x04\x05"
                                                                                "ab"))))));
    // A good result at the end shows that the stream stayed in step. As it comes last, all errors
    // of the messages before it have been recorded once it arrives.
    Send(Result(5, 0x69, 0, "", ""));
    ASSERT_TRUE(ldap.WaitResult(5));
    std::vector<std::pair<intptr_t, std::string>> errors;
    for (const auto& e : ldap.rec.events)
        if (e.number == TESSARO_LDAP_ERROR) errors.emplace_back(e.values[0], e.bytes[1]);
    using Errors = std::vector<std::pair<intptr_t, std::string>>;
    // One error for each bad message, in order; 120 is the tag 0x78 in decimal. The outer length
    // was right each time, so the client could skip to the next message and keep the connection.
    EXPECT_EQ(errors, (Errors{{336, "unknown response type: 120."},
                              {446, "Error decoding incoming data."},
                              {447, "Error decoding incoming data."},
                              {446, "Error decoding incoming data."}}));
    EXPECT_TRUE(ldap.entries.empty());
    EXPECT_NE(ldap.Get(TESSARO_LDAP_SOCKET_HANDLE), -1);
}

TEST_F(LdapScripted, AStreamThatCannotBeFollowedIsClosed) {
    // Here the outer header itself is unusable, so the client cannot tell where the next message
    // would begin. The second case announces a length of just 5, but spells it with five length
    // bytes, and that alone is refused.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"indefinite length", Hex("30 80 02 01 01 61 00 00 00")},
        {"five length bytes", Hex("30 85 00 00 00 00 05")},
        {"multi-byte tag", Hex("3F 81 02 00")},
        {"length beyond any message", Hex("30 84 FF FF FF FF 02 01 01")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connect();
        // The recorder outlives each connection, so it is cleared for the error count below to
        // cover this case alone.
        ldap.rec.Clear();
        Send(c.bytes);
        ASSERT_TRUE(Closed());
        ASSERT_EQ(ldap.Count(TESSARO_LDAP_ERROR), 1u);
        EXPECT_EQ(ldap.rec.Last(TESSARO_LDAP_ERROR)->values[0], 446);
        // Drops the old server end, because Connect accepts a new connection only while server is
        // not valid.
        server = PeerSocket();
        received.clear();
    }
}

TEST_F(LdapScripted, PropertiesRefuseWhatTheTableCannotHold) {
    // The defaults of a new instance: the standard LDAP port, the whole subtree as scope, values
    // returned along with types, and message ids from 1.
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_REMOTE_PORT), 389);
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_SEARCH_SCOPE), 2);
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_SEARCH_RETURN_VALUES), 1);
    EXPECT_EQ(ldap.NextMessageId(), 1);
    EXPECT_EQ(ldap.Set(TESSARO_LDAP_ATTR_COUNT, 65), 332);
    EXPECT_EQ(ldap.Error(), "Value exceeds maximum number of attributes allowed.");
    ldap.Rows({{"a", "1"}, {"b", "2"}});
    // With two rows, 0 and 1 are the valid indexes; the first one past the end is refused.
    EXPECT_EQ(ldap.SetIndexed(TESSARO_LDAP_ATTR_TYPE, 2, "c"), 331);
    EXPECT_EQ(ldap.Error(), "Invalid attribute index (out of range).");
    // A refused read returns 0, which could also be a real value, so the error text is what tells
    // the two apart.
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_ATTR_VALUE, -1), 0);
    EXPECT_EQ(ldap.Error(), "Invalid attribute index (out of range).");
    EXPECT_EQ(ldap.Str(TESSARO_LDAP_ATTR_VALUE, 1), "2");
    // Shrinking empties the rows behind the new count.
    ldap.Set(TESSARO_LDAP_ATTR_COUNT, 1);
    // Growing the table again brings row 1 back empty, without the "b" it held before.
    ldap.Set(TESSARO_LDAP_ATTR_COUNT, 2);
    EXPECT_EQ(ldap.Str(TESSARO_LDAP_ATTR_TYPE, 1), "");
    EXPECT_EQ(ldap.Action(10), 333);
    EXPECT_EQ(ldap.Error(), "Invalid Action code");
    // The result code comes from responses only, so setting it is refused.
    EXPECT_EQ(ldap.Set(TESSARO_LDAP_RESULT_CODE, 1), -1);
    // Unbind without a connection does nothing; the interrupt action closes nothing either.
    EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_UNBIND), 0);
    EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_INTERRUPT), 0);
    // No server address: the connect's own refusal.
    EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_BIND), 102);
}

}  // namespace
}  // namespace tessaro::test
