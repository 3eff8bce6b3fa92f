// MX against dnsmasq serving the suite's zone (tests/support/names/zone.conf) on port 53 of a
// loopback address of its own; and against the suite's responder that never answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "mx_client.h"
#include "names.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

// An instance aimed at dnsmasq.
class MxDnsmasqTest : public ::testing::Test {
protected:
    // GoogleTest runs this before each test in the fixture. A skip or a failed ASSERT here also
    // keeps the test body from running, so the bodies can rely on the server being set.
    void SetUp() override {
        TESSARO_SKIP_WITHOUT_NAME_SERVERS();
        ASSERT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, NameServices::Get().dns), 0) << mx.Error();
    }
    // Each test gets a new fixture and so its own instance; recorded events and status do not
    // carry over.
    Mx mx;
};

TEST_F(MxDnsmasqTest, ExchangersInRecordOrderAndThePreferredOne) {
    // Read before asking, because each query uses up the current identifier and moves it on.
    const intptr_t id = mx.NextId();
    // A whole mail address may be given: the part after the @ is what gets asked for, while the
    // property keeps the full text.
    ASSERT_EQ(mx.Ask("postmaster@example.test"), 0) << mx.Error();
    EXPECT_EQ(mx.Str(TESSARO_MX_DOMAIN), "postmaster@example.test");
    EXPECT_EQ(mx.Status(), "") << "nothing waited for";
    ASSERT_TRUE(mx.AwaitResponses(3));
    // Rows are in the order of the reply, not sorted by precedence, so 20 comes before the two
    // 10s. The mail server is then chosen by lowest precedence, and the earlier record wins the
    // tie.
    const std::vector<Exchanger> expected = {
        {id, "example.test", "mx20.example.test", 20, 300, 0, "OK"},
        {id, "example.test", "mx10a.example.test", 10, 300, 0, "OK"},
        {id, "example.test", "mx10b.example.test", 10, 300, 0, "OK"},
    };
    EXPECT_EQ(mx.Responses(), expected);
    EXPECT_EQ(mx.MailServer(), "mx10a.example.test") << "the first of the lowest";
    EXPECT_EQ(mx.Status(), "Ok");
    EXPECT_NE(mx.Get(TESSARO_MX_SOCKET_HANDLE), -1) << "the socket stays open";
}

TEST_F(MxDnsmasqTest, RepliesWithoutExchangersAndErrors) {
    struct Case {
        const char* domain;
        std::vector<Exchanger> responses;  // RequestId left 0: filled in below
        const char* mailServer;
        const char* status;
    };
    // A good reply without an exchanger gives no event and the status Ok. An error reply gives one
    // event with an empty server and the DNS code, such as 3 for a name error or 5 for a refusal.
    const Case cases[] = {
        {"single.example.test",
         {{0, "single.example.test", "mail.single.example.test", 5, 300, 0, "OK"}},
         "mail.single.example.test",
         "Ok"},
        {"cnameonly.example.test", {}, "", "Ok"},  // only a CNAME in the answer
        {"target.example.test", {}, "", "Ok"},     // an address, no exchanger
        {"nosuch.example.test",
         {{0, "nosuch.example.test", "", 0, 0, 3, "Name error"}},
         "",
         "Name error"},
        {"elsewhere.test", {{0, "elsewhere.test", "", 0, 0, 5, "Refused"}}, "", "Refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        // One instance serves every row, so events of the row before have to be dropped before the
        // comparison.
        mx.rec.Clear();
        const intptr_t id = mx.NextId();
        ASSERT_EQ(mx.Ask(c.domain), 0) << mx.Error();
        // Waits on the status and not on a count of events, since some rows have none. This relies
        // on Ask emptying the status; an Ok left from the row before would end the wait at once.
        ASSERT_TRUE(mx.PumpUntil([&] { return mx.Status() != ""; }));
        std::vector<Exchanger> expected = c.responses;
        for (auto& e : expected) e.requestId = id;
        EXPECT_EQ(mx.Responses(), expected);
        EXPECT_EQ(mx.MailServer(), c.mailServer);
        EXPECT_EQ(mx.Status(), c.status);
    }
}

TEST_F(MxDnsmasqTest, TheHostsAnswerEndsTheWalk) {
    // Returning 1 for a Response stops the walk through the records, so the second and third
    // exchangers are not reported.
    mx.onEvent = [](const RecordedEvent& e, intptr_t*) {
        return e.number == TESSARO_MX_RESPONSE ? 1 : 0;
    };
    ASSERT_EQ(mx.Ask("example.test"), 0);
    ASSERT_TRUE(mx.PumpUntil([&] { return mx.Status() == "Ok"; }));
    // Further pumping gives an unwanted second event the chance to arrive before the count is
    // checked.
    mx.Pump(5);
    EXPECT_EQ(mx.Count(TESSARO_MX_RESPONSE), 1u);
    EXPECT_EQ(mx.MailServer(), "mx20.example.test") << "preferred among the records walked";
}

TEST_F(MxDnsmasqTest, QueriesInFlightAreReportedEachWithItsIdentifier) {
    const intptr_t first = mx.NextId();
    ASSERT_EQ(mx.Ask("single.example.test"), 0);
    ASSERT_EQ(mx.Ask("nosuch.example.test"), 0);
    // Two queries move the identifier on by two within 15 bits: from 0x7FFF it would be 0x8001 &
    // 0x7FFF, which is 1.
    EXPECT_EQ(mx.NextId(), (first + 2) & 0x7FFF);
    // The name that does not exist also yields a Response, so two queries give two events.
    ASSERT_TRUE(mx.AwaitResponses(2));
    std::vector<intptr_t> ids;
    for (const Exchanger& e : mx.Responses()) ids.push_back(e.requestId);
    // Replies may arrive in either order, so the identifiers are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<intptr_t>{first, (first + 1) & 0x7FFF}));
}

TEST(MxSilentServer, NoAnswerGivesNoEventAndTheHostMayAskAgain) {
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    Mx mx;
    ASSERT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, NameServices::Get().silent), 0);
    const intptr_t id = mx.NextId();
    ASSERT_EQ(mx.Ask("example.test"), 0);
    mx.Pump(100);  // a second of waits: no time-out, no retry
    EXPECT_TRUE(mx.rec.events.empty());
    EXPECT_EQ(mx.Status(), "");
    ASSERT_EQ(mx.Ask("example.test"), 0) << "sent again, by the host";
    // The repeated question takes an identifier of its own instead of reusing the first one.
    EXPECT_EQ(mx.NextId(), (id + 2) & 0x7FFF);
    mx.Pump(10);
    EXPECT_TRUE(mx.rec.events.empty());
}

TEST(MxProperties, DefaultsAndTheNameServerSetting) {
    if (UnderWine())
        GTEST_SKIP() << "the default name server comes from the registry there; tests/win32 "
                        "holds the setting itself";
    const char* saved = std::getenv("TESSARO_NAMESERVER");
    // Copied at once, because the pointer from getenv may no longer be valid after the variable is
    // changed below.
    const std::string keep = saved ? saved : "";
    struct Case {
        const char* setting;
        const char* server;
    };
    // Only a space separates entries; the first is taken unresolved.
    const Case cases[] = {
        {"127.0.0.7 127.0.0.8", "127.0.0.7"},
        {"127.0.0.7,127.0.0.8 x", "127.0.0.7,127.0.0.8"},
        {"ns.example.test", "ns.example.test"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Set before the instance is made, since the default server is in place as soon as the
        // constructor has run.
        SetVariable("TESSARO_NAMESERVER", c.setting);
        Mx mx;
        EXPECT_EQ(mx.Str(TESSARO_MX_DNS_SERVER), c.server) << c.setting;
        EXPECT_EQ(mx.Get(TESSARO_MX_DNS_PORT), 53);
        EXPECT_LE(mx.NextId(), 0x7FFF);
        EXPECT_EQ(mx.Get(TESSARO_MX_SOCKET_HANDLE), -1);
        EXPECT_EQ(mx.Str(TESSARO_MX_MAIL_SERVER), "");
        EXPECT_EQ(mx.Str(TESSARO_MX_STATUS), "");
        if (!*c.server) {
            // With no server the query is refused before a socket exists, which the handle of -1
            // confirms.
            EXPECT_EQ(mx.Ask("example.test"), TESSARO_MX_NO_DNS_SERVER);
            EXPECT_EQ(mx.Error(), "No DNSServer address was given.");
            EXPECT_EQ(mx.Get(TESSARO_MX_SOCKET_HANDLE), -1) << "nothing opened";
        }
    }
    // Puts the earlier setting back for later tests in this process. The loop above uses EXPECT
    // throughout, because a failed ASSERT would return without reaching this line.
    SetVariable("TESSARO_NAMESERVER", keep.c_str());
}

TEST(MxProperties, WritesAndRefusals) {
    Mx mx;
    ASSERT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, "127.0.0.9"), 0);
    EXPECT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, ""), 0);
    EXPECT_EQ(mx.Str(TESSARO_MX_DNS_SERVER), "127.0.0.9") << "an empty text changes nothing";
    EXPECT_EQ(mx.Set(TESSARO_MX_REQUEST_ID, 0x12345), 0);
    // 0x12345 & 0x7FFF drops the top bit and leaves 0x2345.
    EXPECT_EQ(mx.NextId(), 0x2345) << "masked to 15 bits";
    EXPECT_EQ(mx.Set(TESSARO_MX_DNS_PORT, 0x10035), 0);
    // 0x10035 loses its seventeenth bit and becomes 0x35, which is port 53.
    EXPECT_EQ(mx.Get(TESSARO_MX_DNS_PORT), 0x35) << "stored as 16 bits";
    EXPECT_EQ(mx.Set(TESSARO_MX_MAIL_SERVER, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(mx.Set(TESSARO_MX_STATUS, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(mx.Set(TESSARO_MX_SOCKET_HANDLE, 0), TESSARO_UNKNOWN_PROPERTY);

    // Names whose bytes would be read as other labels or types are not sent.
    for (const std::string& domain :
         {std::string("a..example.test"), std::string(".example.test"),
          std::string(64, 'x') + ".test", std::string(130, 'a') + "." + std::string(130, 'b')}) {
        // The four names have an empty label in the middle, an empty label at the front, a label
        // of 64 bytes and labels of 130. A DNS label holds at most 63 bytes, because the two top
        // bits of its length byte mark other kinds of entry; 64 is 0x40 and would set one of them.
        EXPECT_EQ(mx.Ask(domain), TESSARO_MX_BAD_DOMAIN) << domain;
        EXPECT_EQ(mx.Error(), "The domain name cannot be sent in a DNS query.");
    }
}

TEST(MxProperties, NoServerAndAServerByName) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    Mx mx;
    // From the suite's hosts file (under Wine: its /etc/hosts).
    ASSERT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, "hosted.names.test"), 0) << mx.Error();
    // The name is resolved when it is written, and the property then holds the address, unlike a
    // name from the environment variable, which stays as given.
    EXPECT_EQ(mx.Str(TESSARO_MX_DNS_SERVER), "127.0.0.61");
    // The failed lookup's own code is returned from the write and repeated in brackets in the
    // error text.
    EXPECT_EQ(mx.SetText(TESSARO_MX_DNS_SERVER, "no-such-host.invalid"), 11001);
    EXPECT_EQ(mx.Str(TESSARO_MX_DNS_SERVER), "127.0.0.61") << "the old value stays";
    EXPECT_EQ(mx.Error(), "[11001] Host not found");
}

}  // namespace
}  // namespace tessaro::test
