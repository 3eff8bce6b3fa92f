// MX against a scripted DNS responder: the queries it sends, and the replies no real name
// server sends (pointers that lead forward or loop, names and records that run past the end,
// counts that promise more than the reply holds, answers to other queries or from others).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mx_client.h"
#include "scripted_dns_responder.h"

namespace tessaro::test {
namespace {

// Every case starts with a fresh client aimed at its own responder, so identifiers, outstanding
// queries and recorded events do not carry over.
class MxScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(responder.Valid());
        ASSERT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, "127.0.0.1"), 0);
        ASSERT_EQ(mx.Set(TESSARO_MX_DNS_PORT, responder.Port()), 0);
    }
    // Asks for `domain` and returns the query the responder got.
    std::string Query(const std::string& domain) {
        // The check is not fatal, so after a failed Ask the code still goes on to TakeQuery, which
        // gives an empty string when no datagram comes.
        EXPECT_EQ(mx.Ask(domain), 0) << mx.Error();
        return responder.TakeQuery([&] { mx.DoEvents(); });
    }
    // A few rounds of waits: what the reply brings has come.
    void Settle() { mx.Pump(5); }

    ScriptedDnsResponder responder;
    Mx mx;
};

std::string QueryBytes(uint16_t id, const std::string& wireName) {
    std::string q = {
        static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), 1, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    // The type (15, MX) and class (1, IN) contain zero bytes, so the length 4 is given; without it
    // the string would stop at the first byte and be empty.
    return q + wireName + std::string("\0\x0f\0\x01", 4);
}

TEST_F(MxScriptedTest, TheQueryAsked) {
    // 0x7FFE is 32766, so the four queries below carry 32766, 32767, 0 and 1, which shows the step
    // from the highest identifier back to 0.
    ASSERT_EQ(mx.Set(TESSARO_MX_REQUEST_ID, 0x7FFE), 0);
    EXPECT_EQ(Query("someone@else@Example.Test"), QueryBytes(0x7FFE, Wire("Example.Test")))
        << "the part after the last '@'";
    EXPECT_EQ(Query("Example.Test."), QueryBytes(0x7FFF, Wire("Example.Test")))
        << "a trailing dot adds nothing";
    // An '@' in first position is not a separator: the whole text is asked for as one label, '@'
    // included.
    EXPECT_EQ(Query("@lead"), QueryBytes(0, Wire("@lead"))) << "wraps after 32767";
    // Written out by hand because Wire(".") would give two zero bytes, an empty label and then the
    // end of the name.
    EXPECT_EQ(Query("."), QueryBytes(1, std::string(1, '\0'))) << "the root";
    EXPECT_EQ(mx.Str(TESSARO_MX_DOMAIN), ".");
}

TEST_F(MxScriptedTest, EscapedLabelsAndCompressedNames) {
    const std::string query = Query("example.test");
    ReplyBuilder reply(query);
    // "odd.name\0x" as one label, then the question's name by pointer.
    const std::string odd = std::string(
        "\x0a"
        "odd.na\\e\0x",
        11);
    // The owner is a pointer to offset 12, the question's name, and the exchange is the odd label
    // followed by the same pointer, so both must be resolved against the whole reply and not the
    // record alone.
    reply.Mx(Pointer(kQuestionOffset), 5, odd + Pointer(kQuestionOffset));
    reply.Mx(Pointer(kQuestionOffset), 7, std::string("\x02mx") + Pointer(kQuestionOffset));
    responder.Reply(reply.Build());
    ASSERT_TRUE(mx.AwaitResponses(2));
    EXPECT_EQ(mx.Responses()[0].mailServer, "odd\\.na\\\\e\\000x.example.test");
    EXPECT_EQ(mx.Responses()[0].domain, "example.test");
    EXPECT_EQ(mx.Responses()[1].mailServer, "mx.example.test");
    EXPECT_EQ(mx.MailServer(), "odd\\.na\\\\e\\000x.example.test");
}

TEST_F(MxScriptedTest, ATruncatedReplyGivesTheRecordsItHolds) {
    const std::string query = Query("example.test");
    ReplyBuilder reply(query);
    reply.Flags(true);
    reply.Mx(Pointer(kQuestionOffset), 10, Wire("a.example.test"));
    reply.Mx(Pointer(kQuestionOffset), 20, Wire("b.example.test"));
    // Counts comes after the two Mx calls because it replaces their running total of 2 with 3;
    // called earlier, each Mx would add to it. The reply then promises a third record and ends
    // before that record is complete.
    std::string bytes = reply.Counts(1, 3).Build() + Pointer(kQuestionOffset) + "\0\x0f";
    responder.Reply(bytes);
    ASSERT_TRUE(mx.AwaitResponses(2));
    Settle();
    EXPECT_EQ(mx.Count(TESSARO_MX_RESPONSE), 2u);
    EXPECT_EQ(mx.Count(TESSARO_MX_ERROR), 0u);
    EXPECT_EQ(mx.MailServer(), "a.example.test");
    EXPECT_EQ(mx.Status(), "Ok");
}

// Replies that do not parse, each matched to its query: Error 292, no Response, nothing
// changed; the next reply is read as usual.
TEST_F(MxScriptedTest, MalformedRepliesAreReportedAndChangeNothing) {
    struct Case {
        const char* what;
        std::string (*build)(const std::string& query);
    };
    const Case cases[] = {
        {"pointer forward",
         [](const std::string& q) {
             // The 200 zero bytes make offset 200 exist: the reply is 53 bytes without them and
             // 253 with them, so only the pointer's direction is at fault.
             return ReplyBuilder(q).Mx(Pointer(200), 1, Wire("mx.test")).Build() +
                    std::string(200, '\0');
         }},
        {"pointer to itself",
         [](const std::string& q) {
             // The first record starts where the query ends, at offset 30 for example.test, so a
             // pointer to that offset names itself.
             const uint16_t at = static_cast<uint16_t>(q.size());
             return ReplyBuilder(q).Mx(Pointer(at), 1, Wire("mx.test")).Build();
         }},
        {"pointers in a loop",
         [](const std::string& q) {
             // The exchange points back at a label whose pointer leads to the exchange again.
             const uint16_t owner = static_cast<uint16_t>(q.size());
             const uint16_t exchange = static_cast<uint16_t>(owner + 2 + 10 + 2);
             std::string loop = std::string("\x01x") + Pointer(exchange);
             return ReplyBuilder(q)
                 .Record(loop, 15, 300, std::string("\0\x01", 2) + Pointer(owner))
                 .Build();
         }},
        {"pointer cut at the end",
         [](const std::string& q) { return ReplyBuilder(q).Counts(1, 1).Build() + "\xC0"; }},
        {"label past the end",
         [](const std::string& q) { return ReplyBuilder(q).Counts(1, 1).Build() + "\x3fshort"; }},
        {"reserved label type",
         [](const std::string& q) {
             // 0x41 has 01 in its top two bits, neither a length (00) nor a pointer (11).
             return ReplyBuilder(q).Mx(std::string("\x41") + "x", 1, Wire("mx.test")).Build();
         }},
        {"name over 255 bytes",
         [](const std::string& q) {
             std::string labels;
             // Each label is within the limit of 63 bytes; five of them take 5 * 64 = 320 bytes
             // and the closing zero makes 321, so only the total is too long.
             for (int i = 0; i < 5; ++i) labels += '\x3f' + std::string(63, 'a' + i);
             return ReplyBuilder(q).Mx(Pointer(kQuestionOffset), 1, labels + '\0').Build();
         }},
        {"more answers counted than held",
         [](const std::string& q) {
             return ReplyBuilder(q)
                 .Mx(Pointer(kQuestionOffset), 1, Wire("mx.test"))
                 .Counts(1, 4)
                 .Build();
         }},
        {"data length past the end",
         [](const std::string& q) {
             return ReplyBuilder(q)
                 .Record(Pointer(kQuestionOffset), 15, 300, "\0\x01\x02mx", 40)
                 .Build();
         }},
        {"exchange past its record",
         [](const std::string& q) {
             // The record's data ends inside the exchange's name; the next record follows.
             return ReplyBuilder(q)
                 .Record(Pointer(kQuestionOffset), 15, 300, std::string("\0\x01\x04mx", 5), 5)
                 .Mx(Pointer(kQuestionOffset), 2, Wire("two.test"))
                 .Build();
         }},
        {"exchange too short",
         [](const std::string& q) {
             return ReplyBuilder(q)
                 .Record(Pointer(kQuestionOffset), 15, 300, std::string(1, '\0'))
                 .Build();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the events of the round before; otherwise the wait for an error below would end
        // at once.
        mx.rec.Clear();
        const std::string query = Query("example.test");
        ASSERT_FALSE(query.empty());
        responder.Reply(c.build(query));
        ASSERT_TRUE(mx.PumpUntil([&] { return mx.Count(TESSARO_MX_ERROR) > 0; }));
        EXPECT_EQ(mx.rec.Last(TESSARO_MX_ERROR)->values[0], TESSARO_MX_MALFORMED_RESPONSE);
        EXPECT_EQ(mx.rec.Last(TESSARO_MX_ERROR)->bytes[1], "Malformed response");
        EXPECT_EQ(mx.Count(TESSARO_MX_RESPONSE), 0u);
        EXPECT_EQ(mx.Status(), "");
        EXPECT_EQ(mx.MailServer(), "");
    }
    const std::string query = Query("example.test");
    responder.Reply(ReplyBuilder(query).Mx(Pointer(kQuestionOffset), 3, Wire("ok.test")).Build());
    ASSERT_TRUE(mx.AwaitResponses(1));
    EXPECT_EQ(mx.MailServer(), "ok.test");
}

// Replies that answer no outstanding query are dropped without a word; the query still waits
// and its own reply is read.
TEST_F(MxScriptedTest, RepliesToNoOutstandingQueryAreDropped) {
    ScriptedDnsResponder otherAddress("127.0.0.2");
    ScriptedDnsResponder otherPort("127.0.0.1");
    ASSERT_TRUE(otherAddress.Valid() && otherPort.Valid());
    const std::string query = Query("example.test");
    // Builds afresh on each call and returns a copy, so a changed identifier or count stays out of
    // the later replies.
    const auto answer = [&] {
        return ReplyBuilder(query).Mx(Pointer(kQuestionOffset), 1, Wire("mx.test"));
    };
    // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is
    // signed.
    const uint16_t id = static_cast<uint16_t>((uint8_t(query[0]) << 8) | uint8_t(query[1]));

    responder.Reply(answer().Id(static_cast<uint16_t>(id + 1)).Build());  // another identifier
    std::string otherQuestion = QueryBytes(id, Wire("example.tes"));
    responder.Reply(
        ReplyBuilder(otherQuestion).Mx(Pointer(kQuestionOffset), 1, Wire("mx.test")).Build());
    std::string otherType = query;
    // The query's last four bytes are type and class, so the third from the end is the low byte of
    // the type: 15 becomes 1.
    otherType[otherType.size() - 3] = 1;  // type A
    responder.Reply(ReplyBuilder(otherType).Build());
    // Joins a header that counts no question to the bytes after the question, which leaves an
    // answer with a matching identifier but no question to compare.
    responder.Reply(answer().Counts(0, 1).Build().substr(0, 12) +
                    answer().Build().substr(query.size()));
    std::string notAReply = answer().Build();
    notAReply[2] = 0x01;  // QR clear: a query
    responder.Reply(notAReply);
    responder.Reply(answer().Build(), &otherAddress);
    responder.Reply(answer().Build(), &otherPort);
    responder.Reply(query.substr(0, 11));  // shorter than a header
    // Has to come before the checks: without it an empty recorder might only mean that the replies
    // had not been read yet.
    Settle();
    EXPECT_TRUE(mx.rec.events.empty());
    EXPECT_EQ(mx.Status(), "");

    responder.Reply(answer().Build());
    ASSERT_TRUE(mx.AwaitResponses(1));
    EXPECT_EQ(mx.Responses()[0].requestId, id);
    responder.Reply(answer().Build());  // the same reply again: its query is answered
    Settle();
    EXPECT_EQ(mx.Count(TESSARO_MX_RESPONSE), 1u);
}

TEST_F(MxScriptedTest, ALateReplyStillCounts) {
    const std::string first = Query("first.test");
    const std::string second = Query("second.test");
    // Both replies go to the sender of the query taken last, so the first query's reply can arrive
    // only because the two queries left from the same socket.
    responder.Reply(ReplyBuilder(second).Mx(Pointer(kQuestionOffset), 2, Wire("mx2.test")).Build());
    responder.Reply(ReplyBuilder(first).Mx(Pointer(kQuestionOffset), 1, Wire("mx1.test")).Build());
    ASSERT_TRUE(mx.AwaitResponses(2));
    EXPECT_EQ(mx.Responses()[0].domain, "second.test");
    EXPECT_EQ(mx.Responses()[1].domain, "first.test");
    EXPECT_EQ(mx.MailServer(), "mx1.test") << "the reply processed last";
}

TEST_F(MxScriptedTest, AnEmptyDomainClosesTheSocket) {
    Query("example.test");
    EXPECT_NE(mx.Get(TESSARO_MX_SOCKET_HANDLE), -1);
    EXPECT_EQ(mx.Ask(""), 0);
    EXPECT_EQ(mx.Get(TESSARO_MX_SOCKET_HANDLE), -1);
    EXPECT_EQ(mx.Str(TESSARO_MX_DOMAIN), "");
}

}  // namespace
}  // namespace tessaro::test
