// LDAP against slapd (version-2 binds allowed), with the machine's ldapsearch as the witness:
// binds, searches with every kind of filter compared with what ldapsearch returns, changes
// checked with ldapsearch, compares, and a search with 10,000 results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ldap_client.h"
#include "ldif.h"
#include "peers/tool_runner.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

// Drives the LDAP client against a slapd peer and, in several tests, asks ldapsearch the same
// question of the same server. The fixture's helpers read the next message id, start the action
// and wait for the result with that id. To be compared, entries take one form: AsLdif turns the
// client's rows into LdifEntry, ParseLdif does the same for the tool's output, and both sides are
// sorted by name because vectors compare in order. The changes form a chain under the scratch
// unit, each step building on the one before.
constexpr const char* kAdmin = "cn=admin,dc=example,dc=com";
constexpr const char* kAdminPassword = "secret";
constexpr const char* kPeople = "ou=people,dc=example,dc=com";
constexpr const char* kScratch = "ou=scratch,dc=example,dc=com";
constexpr const char* kMany = "ou=many,dc=example,dc=com";
constexpr int kManyEntries = 10000;
constexpr int kManyPumpSteps = 60000;

// Sorts the pairs within each entry by type, then value, for comparisons where the order of
// attributes does not count.
void SortAttributes(std::vector<LdifEntry>* entries) {
    for (LdifEntry& e : *entries) std::sort(e.attributes.begin(), e.attributes.end());
}

// Gives each value its own type, as LDIF does. A row with an empty type is a further value of the
// attribute above it, so mail=one followed by an untyped two becomes mail=one, mail=two. Only the
// entries are sorted; attribute order stays and is compared too.
std::vector<LdifEntry> AsLdif(const std::vector<LdapEntry>& entries) {
    std::vector<LdifEntry> out;
    for (const LdapEntry& e : entries) {
        LdifEntry entry{e.dn, {}};
        std::string type;
        for (const auto& [t, value] : e.rows) {
            if (!t.empty()) type = t;
            entry.attributes.emplace_back(type, value);
        }
        out.push_back(entry);
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.dn < b.dn; });
    return out;
}

class LdapSlapd : public ::testing::Test {
protected:
    void SetUp() override {
        TESSARO_SKIP_WITHOUT(slapd);
        TESSARO_SKIP_WITHOUT(tools);
    }

    std::string Url() const { return "ldap://127.0.0.1:" + std::to_string(slapd.Port()); }

    // ldapsearch -LLL over version 2, its entries sorted by name.
    std::vector<LdifEntry> Ldapsearch(const std::string& base, const std::string& filter,
                                      const std::vector<std::string>& attributes = {},
                                      int* exitCode = nullptr) {
        // -x without a bind name asks anonymously, and -LLL leaves out the comments and the
        // version line, which ParseLdif does not tell from attributes.
        std::vector<std::string> argv = {"ldapsearch", "-x",  "-LLL", "-P", "2",
                                         "-H",         Url(), "-b",   base, filter};
        argv.insert(argv.end(), attributes.begin(), attributes.end());
        ToolResult r;
        EXPECT_TRUE(tools.Run(argv, &r)) << "ldapsearch did not end";
        // A caller that expects a failure, such as 32 for a missing base, passes exitCode and
        // judges the code itself; without it a nonzero code fails the test.
        if (exitCode)
            *exitCode = r.code;
        else
            EXPECT_EQ(r.code, 0) << r.err;
        auto entries = ParseLdif(r.out);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.dn < b.dn; });
        return entries;
    }

    // A search through the component; the SearchComplete result in *done.
    std::vector<LdapEntry> Search(LdapClient& ldap, const std::string& base,
                                  const std::string& filter,
                                  const std::vector<std::string>& attributes = {},
                                  LdapResult* done = nullptr, int steps = kMaxPumpSteps) {
        ldap.entries.clear();
        // The bind an action makes by itself would use the search base as the bind name.
        if (ldap.Get(TESSARO_LDAP_SOCKET_HANDLE) == -1) Bind(ldap, "", "");
        ldap.SetText(TESSARO_LDAP_DN, base);
        ldap.SetText(TESSARO_LDAP_SEARCH_FILTER, filter);
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& a : attributes) rows.emplace_back(a, "");
        ldap.Rows(rows);
        // The id is read before the action starts, because the wait and the filter on entries
        // below both need the id this request will carry.
        const int id = ldap.NextMessageId();
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which googletest allows
        // only in void functions.
        EXPECT_EQ(ldap.Action(TESSARO_LDAP_ACTION_SEARCH), 0) << ldap.Error();
        LdapResult result;
        EXPECT_TRUE(ldap.WaitResult(id, &result, steps)) << filter;
        EXPECT_EQ(result.event, TESSARO_LDAP_SEARCH_COMPLETE);
        if (done) *done = result;
        std::vector<LdapEntry> entries;
        for (const LdapEntry& e : ldap.entries)
            if (e.messageId == id) entries.push_back(e);
        return entries;
    }

    // Binds and waits for the bind's result.
    LdapResult Bind(LdapClient& ldap, const std::string& dn, const std::string& password) {
        ldap.Server(slapd.Port(), dn, password);
        return Run(ldap, TESSARO_LDAP_ACTION_BIND);
    }

    // Sends a request and waits for its result.
    LdapResult Run(LdapClient& ldap, int action) {
        // Serves actions that the server answers. Unbind has no response in LDAP, so it goes
        // through Action directly.
        const int id = ldap.NextMessageId();
        EXPECT_EQ(ldap.Action(action), 0) << ldap.Error();
        LdapResult r;
        EXPECT_TRUE(ldap.WaitResult(id, &r));
        return r;
    }

    Peer slapd{"slapd"};
    ToolRunner tools;
};

TEST_F(LdapSlapd, BindsWithAGoodPasswordAndIsRefusedABadOne) {
    LdapClient ldap;
    LdapResult r = Bind(ldap, "uid=alice,ou=people,dc=example,dc=com", "alicepw");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.description, "[ok]");
    EXPECT_EQ(r.event, TESSARO_LDAP_RESULT);

    LdapClient refused;
    r = Bind(refused, "uid=alice,ou=people,dc=example,dc=com", "wrong-secret");
    // 49 is LDAP's invalidCredentials; the code must reach both the event and the result code
    // property.
    EXPECT_EQ(r.code, 49);
    EXPECT_EQ(refused.Get(TESSARO_LDAP_RESULT_CODE), 49);
    EXPECT_EQ(r.description, "[invalid credentials]");
    // Neither password shows in any event.
    for (const LdapClient* client : {&ldap, &refused})
        for (const auto& e : client->rec.events)
            for (const std::string& text : e.bytes) {
                EXPECT_EQ(text.find("alicepw"), std::string::npos);
                EXPECT_EQ(text.find("wrong-secret"), std::string::npos);
            }
}

TEST_F(LdapSlapd, FiltersFindWhatLdapsearchFinds) {
    // Covers presence, equality, substrings at the start, middle and end, ordering, and nested
    // and, or and not. uid=bob stands without parentheses, a form ldapsearch accepts as well.
    const char* filters[] = {
        "(objectClass=*)",
        "(uid=alice)",
        "uid=bob",
        "(mail=*)",
        "(cn=*Bro*)",
        "(cn=Bob*)",
        "(cn=*Duffy)",
        "(cn=C*Ann*y)",
        "(&(objectClass=inetOrgPerson)(mail=*example.com))",
        "(|(uid=alice)(uid=dave)(sn=Duffy))",
        "(!(mail=*))",
        "(&(objectClass=inetOrgPerson)(!(|(uid=alice)(uid=bob))))",
        "(uid>=d)",
        "(uid<=c)",
        "(uid=nobody)",
    };
    LdapClient ldap;
    // Only the port is set here. The first Search finds no socket and binds anonymously; later
    // ones use the connection that is already open.
    ldap.Server(slapd.Port());
    for (const char* filter : filters) {
        SCOPED_TRACE(filter);
        const auto ours = AsLdif(Search(ldap, kPeople, filter));
        EXPECT_EQ(ours, Ldapsearch(kPeople, filter));
    }
    // Only some attributes, and values that LDIF must write in base64 or fold.
    const auto ours = AsLdif(Search(ldap, kPeople, "(uid=zoe)", {"cn", "sn", "description"}));
    const auto theirs = Ldapsearch(kPeople, "(uid=zoe)", {"cn", "sn", "description"});
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours, theirs);
    // LDIF must write a value with a leading space in base64, so ldapsearch's side passed through
    // DecodeBase64 while ours came straight from the client; both must keep the space.
    EXPECT_EQ(ours[0].attributes[1].second, " leading space");
    EXPECT_EQ(ldap.Count(TESSARO_LDAP_ERROR), 0u);
}

TEST_F(LdapSlapd, ChangesAreWhatLdapsearchSeesAfterwards) {
    LdapClient ldap;
    ASSERT_EQ(Bind(ldap, kAdmin, kAdminPassword).code, 0);
    const std::string dn = std::string("cn=Added Person,") + kScratch;
    ldap.SetText(TESSARO_LDAP_DN, dn);
    // The empty type on the last row makes it a second value of mail, hence the two mail pairs
    // expected below.
    ldap.Rows({{"objectClass", "inetOrgPerson"},
               {"cn", "Added Person"},
               {"sn", "Person"},
               {"mail", "one@example.com"},
               {"", "two@example.com"}});
    EXPECT_EQ(Run(ldap, TESSARO_LDAP_ACTION_ADD).code, 0);
    auto seen = Ldapsearch(dn, "(objectClass=*)", {"cn", "sn", "mail"});
    ASSERT_EQ(seen.size(), 1u);
    using A = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(seen[0].attributes, (A{{"cn", "Added Person"},
                                     {"sn", "Person"},
                                     {"mail", "one@example.com"},
                                     {"mail", "two@example.com"}}));
    // The same entry again is refused.
    EXPECT_EQ(Run(ldap, TESSARO_LDAP_ACTION_ADD).code, 68);

    // Replace one attribute, add to another, delete one value.
    ldap.Rows({{"sn", "Changed"}, {"description", "added"}, {"mail", "one@example.com"}},
              {2, 0, 1});
    EXPECT_EQ(Run(ldap, TESSARO_LDAP_ACTION_MODIFY).code, 0);
    seen = Ldapsearch(dn, "(objectClass=*)", {"sn", "description", "mail"});
    ASSERT_EQ(seen.size(), 1u);
    // The expected list is in alphabetical order, so the check does not depend on where slapd puts
    // changed attributes.
    SortAttributes(&seen);
    EXPECT_EQ(seen[0].attributes,
              (A{{"description", "added"}, {"mail", "two@example.com"}, {"sn", "Changed"}}));

    ldap.SetText(TESSARO_LDAP_NEW_RDN, "cn=Renamed Person");
    // With 1 the old name's value leaves the entry; otherwise cn would hold both Added Person and
    // Renamed Person, and the check below would fail.
    ldap.Set(TESSARO_LDAP_DELETE_OLD_RDN, 1);
    EXPECT_EQ(Run(ldap, TESSARO_LDAP_ACTION_MODIFY_RDN).code, 0);
    const std::string renamed = std::string("cn=Renamed Person,") + kScratch;
    seen = Ldapsearch(renamed, "(objectClass=*)", {"cn"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].attributes, (A{{"cn", "Renamed Person"}}));

    // Nothing exists under the old name after the rename, so the delete has to be given the new
    // one.
    ldap.SetText(TESSARO_LDAP_DN, renamed);
    EXPECT_EQ(Run(ldap, TESSARO_LDAP_ACTION_DELETE).code, 0);
    int exitCode = 0;
    EXPECT_TRUE(Ldapsearch(renamed, "(objectClass=*)", {}, &exitCode).empty());
    EXPECT_EQ(exitCode, 32);  // no such object
    EXPECT_EQ(Run(ldap, TESSARO_LDAP_ACTION_DELETE).code, 32);
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_UNBIND), 0);
    EXPECT_EQ(ldap.Get(TESSARO_LDAP_SOCKET_HANDLE), -1);
}

TEST_F(LdapSlapd, CompareAnswersTrueAndFalse) {
    LdapClient ldap;
    ldap.Server(slapd.Port());
    ldap.SetText(TESSARO_LDAP_DN, std::string("uid=bob,") + kPeople);
    ldap.Rows({{"mail", "bob.builder@example.com"}});
    // Not connected: a bind goes first, with the entry's name and no password, which the
    // server refuses; the compare follows at once and is answered as for anyone.
    ASSERT_EQ(ldap.Action(TESSARO_LDAP_ACTION_COMPARE), 0) << ldap.Error();
    LdapResult r;
    // The implied bind takes message id 1, so the compare is number 2. Run would wait for the id
    // that comes next, which here is the bind's.
    ASSERT_TRUE(ldap.WaitResult(2, &r));
    // A compare answers through its result code: 6 is compareTrue and 5 compareFalse, so neither
    // is an error and success is not 0.
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.description, "[true]");
    ASSERT_NE(ldap.Find(1), nullptr);
    // 53 is unwillingToPerform, slapd's answer to a name with an empty password. The ASSERT above
    // keeps a null result from being followed.
    EXPECT_EQ(ldap.Find(1)->code, 53);
    ldap.Rows({{"mail", "nobody@example.com"}});
    r = Run(ldap, TESSARO_LDAP_ACTION_COMPARE);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.description, "[false]");
}

TEST_F(LdapSlapd, SearchUnderAMissingBaseNamesTheMatchedPart) {
    LdapClient ldap;
    ldap.Server(slapd.Port());
    LdapResult done;
    EXPECT_TRUE(Search(ldap, "ou=nowhere,dc=example,dc=com", "(objectClass=*)", {}, &done).empty());
    EXPECT_EQ(done.code, 32);
    // Of the base only dc=example,dc=com exists, and slapd returns that deepest existing ancestor
    // along with code 32.
    EXPECT_EQ(done.matchedDn, "dc=example,dc=com");
}

TEST_F(LdapSlapd, TenThousandResultsArriveWhole) {
    LdapClient ldap;
    ldap.Server(slapd.Port());
    LdapResult done;
    const auto entries =
        Search(ldap, kMany, "(objectClass=inetOrgPerson)", {"uid", "mail"}, &done, kManyPumpSteps);
    EXPECT_EQ(done.code, 0);
    ASSERT_EQ(entries.size(), static_cast<size_t>(kManyEntries));
    std::vector<std::string> uids;
    for (const LdapEntry& e : entries) {
        ASSERT_EQ(e.rows.size(), 2u) << e.dn;
        EXPECT_EQ(e.rows[1].second, e.rows[0].second + "@example.com");
        uids.push_back(e.rows[0].second);
    }
    // Sorting puts the extremes at the ends and equal names side by side, which std::unique needs
    // to find repeats. Zero padding makes text order the same as numeric order, so ten thousand
    // distinct names must run from m00000 to m09999.
    std::sort(uids.begin(), uids.end());
    EXPECT_EQ(uids.front(), "m00000");
    EXPECT_EQ(uids.back(), "m09999");
    EXPECT_EQ(std::unique(uids.begin(), uids.end()), uids.end());
    EXPECT_EQ(ldap.Count(TESSARO_LDAP_ERROR), 0u);
}

TEST_F(LdapSlapd, CommandLineSearchPrintsWhatLdapsearchPrints) {
    if (UnderWine())
        GTEST_SKIP() << "the command-line host of this build is a Windows program, which the "
                        "native tool runner does not start";
    // Each list is a base, a filter and then attribute names, an order both commands take, so the
    // same tail is appended to both.
    const std::vector<std::vector<std::string>> searches = {
        {kPeople, "(objectClass=*)"},
        {kPeople, "(|(uid=zoe)(cn=Bob*))", "cn", "sn", "mail", "description"},
        {"dc=example,dc=com", "(&(objectClass=organizationalUnit)(!(ou=many)))"},
    };
    for (const auto& search : searches) {
        std::vector<std::string> ours = {TESSARO_CLI_PATH, "ldap", "search", "--port",
                                         std::to_string(slapd.Port())};
        std::vector<std::string> theirs = {"ldapsearch", "-x", "-LLL", "-P",
                                           "2",          "-H", Url(),  "-b"};
        ours.insert(ours.end(), search.begin(), search.end());
        theirs.insert(theirs.end(), search.begin(), search.end());
        ToolResult a, b;
        ASSERT_TRUE(tools.Run(ours, &a));
        ASSERT_TRUE(tools.Run(theirs, &b));
        EXPECT_EQ(a.code, 0) << a.err;
        // Compares the raw output without sorting or parsing, so entry order, folding and base64
        // must match as well. Two empty outputs would also be equal, hence the check that follows.
        EXPECT_EQ(a.out, b.out) << search[1];
        EXPECT_FALSE(a.out.empty());
    }
    // A bind whose password comes from a file, never from the command line.
    const std::string passwordFile = ::testing::TempDir() + "ldap-cli-password";
    // Each password ends in a line feed; the good one binds all the same, so the line end is not
    // taken as part of it.
    for (const char* password : {"alicepw\n", "wrong\n"}) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the tool reads it. Opening it again replaces the earlier password.
        std::ofstream(passwordFile) << password;
        ToolResult bound;
        ASSERT_TRUE(
            tools.Run({TESSARO_CLI_PATH, "ldap", "search", "--port", std::to_string(slapd.Port()),
                       "--bind", std::string("uid=alice,") + kPeople, "--password-file",
                       passwordFile, kPeople, "(uid=alice)", "uid"},
                      &bound));
        if (std::string(password) == "wrong\n") {
            EXPECT_EQ(bound.code, 49);
            EXPECT_EQ(bound.err, "ldap_bind: [invalid credentials] (49)\n");
        } else {
            EXPECT_EQ(bound.code, 0) << bound.err;
            EXPECT_EQ(bound.out, std::string("dn: uid=alice,") + kPeople + "\nuid: alice\n\n");
        }
    }
    std::remove(passwordFile.c_str());

    // A missing base: the server's code is the exit code, as ldapsearch's is.
    ToolResult missing;
    ASSERT_TRUE(
        tools.Run({TESSARO_CLI_PATH, "ldap", "search", "--port", std::to_string(slapd.Port()),
                   "ou=nowhere,dc=example,dc=com", "(objectClass=*)"},
                  &missing));
    EXPECT_EQ(missing.code, 32);
    EXPECT_NE(missing.err.find("Matched DN: dc=example,dc=com"), std::string::npos);
}

}  // namespace
}  // namespace tessaro::test
