// NNTP's properties as stored, without a server: defaults, folding and stuffing at store time,
// values bound for a command line.
#include <gtest/gtest.h>

#include <string>

#include "nntp_client.h"

namespace tessaro::test {
namespace {

TEST(NntpValues, DefaultsAndTheTable) {
    NntpClient news;
    EXPECT_EQ(news.Get(TESSARO_NNTP_REMOTE_PORT), 119);
    EXPECT_EQ(news.Get(TESSARO_NNTP_MAX_HEADER_LENGTH), 80);
    EXPECT_EQ(news.Str(TESSARO_NNTP_OVERVIEW_RANGE), "-");
    EXPECT_EQ(news.Str(TESSARO_NNTP_NEW_GROUPS_SINCE), "000101 000000");
    EXPECT_EQ(news.Str(TESSARO_NNTP_CURRENT_GROUP), "");
    EXPECT_EQ(news.Get(TESSARO_NNTP_SOCKET_HANDLE), -1);
    EXPECT_EQ(news.Get(TESSARO_NNTP_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED), 1);
    for (int id : {TESSARO_NNTP_ARTICLE_COUNT, TESSARO_NNTP_FIRST_ARTICLE,
                   TESSARO_NNTP_LAST_ARTICLE, TESSARO_NNTP_SERVER_REPLY})
        EXPECT_EQ(news.Set(id, 1), TESSARO_UNKNOWN_PROPERTY) << id;
    EXPECT_EQ(news.Set(TESSARO_NNTP_WINSOCK_FIRST + 6, 0), TESSARO_UNKNOWN_PROPERTY);
}

TEST(NntpValues, HeaderValuesAreFoldedAndTheTextStuffedAsStored) {
    NntpClient news;
    const std::string subject = std::string(85, 's') + " and the rest";
    ASSERT_EQ(news.SetText(TESSARO_NNTP_SUBJECT, subject), 0);
    EXPECT_EQ(news.Str(TESSARO_NNTP_SUBJECT), std::string(85, 's') + "\r\n\tand the rest");
    ASSERT_EQ(news.SetText(TESSARO_NNTP_FROM, "a\r\nb"), 0);
    EXPECT_EQ(news.Str(TESSARO_NNTP_FROM), "a  b");
    ASSERT_EQ(news.SetText(TESSARO_NNTP_ARTICLE_TEXT, ".one\n.\ntwo"), 0);
    // Stored as it goes on the wire: CR LF line ends, leading dots doubled.
    EXPECT_EQ(news.Str(TESSARO_NNTP_ARTICLE_TEXT), "..one\r\n..\r\ntwo");
    news.SetText(TESSARO_NNTP_OTHER_HEADERS, "X-A: 1\r\n");
    EXPECT_EQ(news.Str(TESSARO_NNTP_OTHER_HEADERS), "X-A: 1\r\n");
    // An empty line would end the header there and make the rest the article's body.
    EXPECT_EQ(news.SetText(TESSARO_NNTP_OTHER_HEADERS, "X-A: 1\r\n\r\nbody"),
              TESSARO_NNTP_LINE_BREAK);
    EXPECT_EQ(news.Str(TESSARO_NNTP_OTHER_HEADERS), "X-A: 1\r\n");
}

TEST(NntpValues, ValuesBoundForACommandLineStayOnIt) {
    NntpClient news;
    for (int id : {TESSARO_NNTP_ARTICLE_ID, TESSARO_NNTP_NEW_GROUPS_SINCE,
                   TESSARO_NNTP_OVERVIEW_RANGE, TESSARO_NNTP_USER, TESSARO_NNTP_PASSWORD,
                   TESSARO_NNTP_CURRENT_GROUP, TESSARO_NNTP_COMMAND}) {
        EXPECT_EQ(news.SetText(id, "x\r\nQUIT"), TESSARO_NNTP_LINE_BREAK) << id;
        EXPECT_NE(news.Error().find("must not contain CR, LF or NUL."), std::string::npos);
        EXPECT_EQ(news.SetText(id, "x\nQUIT"), TESSARO_NNTP_LINE_BREAK) << id;
    }
    EXPECT_EQ(news.Str(TESSARO_NNTP_OVERVIEW_RANGE), "-");
}

}  // namespace
}  // namespace tessaro::test
