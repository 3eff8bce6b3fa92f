// NNTP against INN (innd and nnrpd) with two prepared articles in local.general: group lists,
// GROUP counts, overviews, ARTICLE/HEAD/BODY with their events and byte counts, posting an
// article that the server then serves back unchanged, refused posts and AUTHINFO.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "nntp_client.h"
#include "peers/peers.h"

namespace tessaro::test {
namespace {

class NntpInn : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    // A name no other run of the suite uses.
    std::string Unique(const char* stem) {
        // The address of a local and the clock in seconds make the number; two calls in one test
        // may get the same one, so the stem has to tell them apart, as "post" and "attached" do
        // below.
        int here = 0;
        return std::string(stem) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
               std::to_string(reinterpret_cast<uintptr_t>(&here) ^ std::time(nullptr));
    }

    Peer peer{"inn"};
};

TEST_F(NntpInn, GroupsAreListedAndSelectedWithTheirCounts) {
    NntpClient news;
    news.Server(peer.Port());
    // No connect is asked for: the first action opens the connection itself, which the two notes
    // checked at the end record.
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_LIST_GROUPS), 0) << news.Error();
    EXPECT_EQ(news.Groups(),
              (std::vector<std::string>{"control 1 0 0", "control.cancel 1 0 0", "junk 1 0 0",
                                        "local.general 1 2 1", "local.test 1 0 1"}));
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_NEW_GROUPS), 0) << news.Error();
    // The prepared groups have no creation times: none is new.
    EXPECT_EQ(news.Groups().size(), 5u);

    // Setting the property sends GROUP at once, and the reply fills the three properties read
    // next.
    ASSERT_EQ(news.SetText(TESSARO_NNTP_CURRENT_GROUP, "local.general"), 0) << news.Error();
    EXPECT_EQ(news.Get(TESSARO_NNTP_ARTICLE_COUNT), 2);
    EXPECT_EQ(news.Get(TESSARO_NNTP_FIRST_ARTICLE), 1);
    EXPECT_EQ(news.Get(TESSARO_NNTP_LAST_ARTICLE), 2);
    // A group the server does not know: refused, and the property is empty again.
    EXPECT_EQ(news.SetText(TESSARO_NNTP_CURRENT_GROUP, "no.such.group"), TESSARO_NNTP_REFUSED);
    EXPECT_EQ(news.Error().substr(0, 4), "411 ");
    EXPECT_EQ(news.Str(TESSARO_NNTP_CURRENT_GROUP), "");
    // No date was set, so NEWGROUPS asks from 000101 000000. The string covers the whole test,
    // since nothing cleared the recorder, and so also shows that reading the counts sent no
    // command.
    EXPECT_EQ(news.Commands(),
              "LIST|NEWGROUPS 000101 000000|GROUP local.general|"
              "GROUP no.such.group|");
    // Direction 2 holds the client's own notes, which is why Commands(), limited to direction 0,
    // has none of them.
    const std::vector<Trace> notes = news.Traces(2);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Connecting to news server.");
    EXPECT_EQ(notes[1].text, "Connected.");
}

TEST_F(NntpInn, OverviewLinesCarryEveryFieldAndTheRest) {
    NntpClient news;
    news.Server(peer.Port());
    // XOVER takes article numbers within the selected group, so the group comes first.
    ASSERT_EQ(news.SetText(TESSARO_NNTP_CURRENT_GROUP, "local.general"), 0) << news.Error();
    news.SetText(TESSARO_NNTP_OVERVIEW_RANGE, "1-2");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_OVERVIEW), 0) << news.Error();
    ASSERT_EQ(news.Count(TESSARO_NNTP_GROUP_OVERVIEW), 2u);
    const RecordedEvent* e = news.rec.Last(TESSARO_NNTP_GROUP_OVERVIEW);
    // Indices follow the callback's parameters: strings sit in bytes and numbers in values under
    // one numbering, so article number, byte count and line count are values 0, 6 and 7.
    EXPECT_EQ(e->values[0], 2);
    EXPECT_EQ(e->bytes[1], "Re: First prepared article");
    EXPECT_EQ(e->bytes[2], "other@example.com");
    EXPECT_NE(e->bytes[3].find("(UTC)"), std::string::npos) << e->bytes[3];
    EXPECT_EQ(e->bytes[4], "<second@example.com>");
    EXPECT_EQ(e->bytes[5], "<first@example.com>");
    EXPECT_GT(e->values[6], 0);
    EXPECT_EQ(e->values[7], 1);
    EXPECT_EQ(e->bytes[8], "Xref: news.example.com local.general:2");
    EXPECT_EQ(news.Traces(0).back().text, "XOVER 1-2");
}

TEST_F(NntpInn, ArticleHeadAndBodyDeliverTheirPartsWithByteCounts) {
    NntpClient news;
    news.Server(peer.Port());
    news.SetText(TESSARO_NNTP_ARTICLE_ID, "<first@example.com>");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_HEAD), 0) << news.Error();
    const std::vector<std::string> headers = news.Headers();
    EXPECT_EQ(news.Count(TESSARO_NNTP_START_TRANSFER), 0u);
    EXPECT_EQ(news.Count(TESSARO_NNTP_END_TRANSFER), 0u);
    ASSERT_GE(headers.size(), 6u);
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Subject: First prepared article"),
              headers.end());
    // A folded header line arrives with an empty field.
    EXPECT_NE(std::find_if(headers.begin(), headers.end(),
                           [](const std::string& h) { return h.rfind(": ", 0) == 0; }),
              headers.end());

    // Without this the header events from HEAD would still be there, and the count of 0 below
    // would fail.
    news.rec.Clear();
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_BODY), 0) << news.Error();
    // On the wire a line that starts with a dot has one more dot in front; the lines expected here
    // have it removed, so ".." is the article's own text.
    const std::string body = "first line|.|..two dots||last line|";
    EXPECT_EQ(news.Lines(), body);
    // The body's bytes, line ends included, stuffing dots not.
    EXPECT_EQ(news.LastCount(), static_cast<intptr_t>(std::string("first line\r\n.\r\n..two dots"
                                                                  "\r\n\r\nlast line\r\n")
                                                          .size()));
    EXPECT_EQ(news.Order().front(), TESSARO_NNTP_PROTOCOL_TRACE);
    EXPECT_EQ(news.Count(TESSARO_NNTP_START_TRANSFER), 1u);
    EXPECT_EQ(news.Count(TESSARO_NNTP_END_TRANSFER), 1u);
    EXPECT_EQ(news.Count(TESSARO_NNTP_HEADER), 0u);

    news.rec.Clear();
    ASSERT_EQ(news.SetText(TESSARO_NNTP_CURRENT_GROUP, "local.general"), 0) << news.Error();
    news.SetText(TESSARO_NNTP_ARTICLE_ID, "1");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_ARTICLE), 0) << news.Error();
    EXPECT_EQ(news.Headers().size(), headers.size());
    EXPECT_EQ(news.Lines(), body);
    // Header and body: every line with its line end, the empty line between them.
    size_t bytes = 2 + body.size() - 5 + 5 * 2;
    // The base is 2 for the empty line plus 35 - 5 + 10 = 40 for the body, whose five "|" each
    // stand for a two-byte line end. A header adds its field, ": ", value and line end, so
    // "Subject: First prepared article" is 7 + 2 + 22 + 2 = 33; a folded line has 1 for its
    // leading blank in place of field and colon.
    for (const auto& e : news.rec.events)
        if (e.number == TESSARO_NNTP_HEADER)
            bytes += (e.bytes[0].empty() ? 1 : e.bytes[0].size() + 2) + e.bytes[1].size() + 2;
    EXPECT_EQ(news.LastCount(), static_cast<intptr_t>(bytes));
    EXPECT_EQ(news.Count(TESSARO_NNTP_END_TRANSFER), 1u);

    news.SetText(TESSARO_NNTP_ARTICLE_ID, "<no-such@example.com>");
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_BODY), TESSARO_NNTP_REFUSED);
    EXPECT_EQ(news.Error().substr(0, 4), "430 ");
}

TEST_F(NntpInn, PostedArticleIsServedBackUnchanged) {
    const std::string id = "<" + Unique("post") + "@example.com>";
    const std::string file = peer.LocalPath(Unique("attached"));
    {
        // The inner block closes the stream, so the file is complete before the post reads it;
        // binary mode keeps each \r\n from gaining another \r on Windows.
        std::ofstream out(file, std::ios::binary);
        out << ".file starts with a dot\r\n.\r\nfile end\r\n";
    }
    NntpClient news;
    news.Server(peer.Port());
    news.SetText(TESSARO_NNTP_FROM, "Poster <poster@example.com>");
    news.SetText(TESSARO_NNTP_SUBJECT, "Posted by the suite");
    // No Newsgroups: the current group is the one posted to.
    ASSERT_EQ(news.SetText(TESSARO_NNTP_CURRENT_GROUP, "local.test"), 0) << news.Error();
    news.SetText(TESSARO_NNTP_ORGANIZATION, "Suite");
    // The value ends with an empty line that must not reach the article, where it would end the
    // headers early or put a blank line ahead of the text compared below.
    news.SetText(TESSARO_NNTP_OTHER_HEADERS, ("Message-ID: " + id + "\r\n\r\n").c_str());
    // Lines that start with a dot, one of them "..", have to be stuffed on the way out; the bare
    // "." in the file would otherwise end the article there.
    news.SetText(TESSARO_NNTP_ARTICLE_TEXT, ".text starts with a dot\r\n..\r\ntext end\r\n");
    news.SetText(TESSARO_NNTP_ATTACHED_FILE, file);
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_POST), 0) << news.Error();
    EXPECT_EQ(news.Count(TESSARO_NNTP_START_TRANSFER), 2u);
    EXPECT_EQ(news.Count(TESSARO_NNTP_END_TRANSFER), 2u);
    // The article's own lines are not traced as commands; only the closing "." is.
    EXPECT_EQ(news.Commands(), "GROUP local.test|POST|.|");
    std::remove(file.c_str());

    news.rec.Clear();
    news.SetText(TESSARO_NNTP_ARTICLE_ID, id);
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_ARTICLE), 0) << news.Error();
    // The text and the file come back joined as one body, with one more empty line after "file
    // end".
    EXPECT_EQ(news.Lines(),
              ".text starts with a dot|..|text end|.file starts with a dot|.|"
              "file end||");
    const std::vector<std::string> headers = news.Headers();
    for (const char* h : {"From: Poster <poster@example.com>", "Subject: Posted by the suite",
                          "Newsgroups: local.test", "Organization: Suite"})
        EXPECT_NE(std::find(headers.begin(), headers.end(), h), headers.end()) << h;
}

TEST_F(NntpInn, PostsAreRefusedByTheServerOrBeforeAnyTraffic) {
    NntpClient news;
    news.Server(peer.Port());
    // Each attempt supplies the one item the last error asked for, which fixes the order of the
    // checks: sender, subject, newsgroup.
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_POST), TESSARO_NNTP_NO_SENDER);
    news.SetText(TESSARO_NNTP_FROM, "poster@example.com");
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_POST), TESSARO_NNTP_NO_SUBJECT);
    news.SetText(TESSARO_NNTP_SUBJECT, "refused");
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_POST), TESSARO_NNTP_NO_NEWSGROUP);
    EXPECT_EQ(news.Error(),
              "Please specify at least a newsgroup to post to (CurrentGroup or Newsgroups).");
    // The automatic connect came first; nothing was sent after the greeting.
    EXPECT_EQ(news.Commands(), "");
    news.SetText(TESSARO_NNTP_NEWSGROUPS, "no.such.group");
    news.SetText(TESSARO_NNTP_ARTICLE_TEXT, "text");
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_POST), TESSARO_NNTP_REFUSED);
    EXPECT_EQ(news.Error().substr(0, 4), "441 ");
    // The connection goes on.
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_LIST_GROUPS), 0) << news.Error();

    // Reset clears what a post is made of, and nothing else.
    const int posting[] = {
        TESSARO_NNTP_FROM,          TESSARO_NNTP_REPLY_TO,     TESSARO_NNTP_SUBJECT,
        TESSARO_NNTP_NEWSGROUPS,    TESSARO_NNTP_REFERENCES,   TESSARO_NNTP_ORGANIZATION,
        TESSARO_NNTP_OTHER_HEADERS, TESSARO_NNTP_ARTICLE_TEXT, TESSARO_NNTP_ATTACHED_FILE};
    // Every property in the list gets a value first, so an empty one after Reset proves it was
    // cleared.
    for (int id : posting) ASSERT_EQ(news.SetText(id, "value"), 0);
    news.SetText(TESSARO_NNTP_ARTICLE_ID, "kept");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_RESET), 0) << news.Error();
    for (int id : posting) EXPECT_EQ(news.Str(id), "") << id;
    EXPECT_EQ(news.Str(TESSARO_NNTP_ARTICLE_ID), "kept");
}

TEST_F(NntpInn, AuthinfoLogsInAndThePasswordIsNeverTraced) {
    NntpClient news;
    news.Server(peer.Port());
    news.SetText(TESSARO_NNTP_USER, "reader");
    news.SetText(TESSARO_NNTP_PASSWORD, "readerpw");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_CONNECT), 0) << news.Error();
    EXPECT_EQ(news.Commands(), "AUTHINFO USER reader|AUTHINFO PASS ********|");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_DISCONNECT), 0) << news.Error();
    EXPECT_FALSE(news.Connected());

    news.SetText(TESSARO_NNTP_PASSWORD, "wrong");
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_CONNECT), TESSARO_NNTP_REFUSED);
    EXPECT_EQ(news.Error().substr(0, 4), "481 ");
    // A raw AUTHINFO PASS is masked too (the server still knows the user from before).
    EXPECT_EQ(news.SetText(TESSARO_NNTP_COMMAND, "AUTHINFO PASS readerpw"), 0) << news.Error();
    EXPECT_EQ(news.Traces(0).back().text, "AUTHINFO PASS ********");
    // No direction is given, so the search covers the traces of all directions, from both logins
    // and the raw command.
    for (const Trace& t : news.Traces()) {
        EXPECT_EQ(t.text.find("readerpw"), std::string::npos) << t.text;
        EXPECT_EQ(t.text.find("wrong"), std::string::npos) << t.text;
    }
}

}  // namespace
}  // namespace tessaro::test
