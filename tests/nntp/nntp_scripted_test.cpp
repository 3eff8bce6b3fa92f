// NNTP against a scripted server (tests/pop/scripted_server.h), only for what no real server
// does: a hang-up inside a list or an article, and a list line past the limit.
#include <gtest/gtest.h>

#include <string>

#include "../pop/scripted_server.h"
#include "nntp_client.h"

namespace tessaro::test {
namespace {

class NntpScripted : public ::testing::Test {
protected:
    // The handler is set before any action runs, so the server is handed the client's events from
    // the first one on; the 200 line is its greeting.
    NntpScripted() : server(TESSARO_NNTP_PROTOCOL_TRACE, "200 scripted\r\n") {
        news.onEvent = [this](const RecordedEvent& e, intptr_t*) {
            server.Event(e);
            return 0;
        };
    }
    void SetUp() override {
        ASSERT_TRUE(server.Valid());
        news.Server(server.Port());
    }

    NntpClient news;
    ScriptedServer server;
};

TEST_F(NntpScripted, AHangUpBeforeTheEndLineIsNoSuccess) {
    // The last argument makes the server hang up after the reply. A list line gives the highest
    // number first, so "alpha 2 1 y" is reported as first 1, last 2, posting 1.
    server.On("LIST", "215 list\r\nalpha 2 1 y\r\n", true);
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_LIST_GROUPS), TESSARO_NNTP_CUT_OFF);
    EXPECT_EQ(news.Error(), "Connection closed before the end of the data.");
    EXPECT_EQ(news.Groups(), (std::vector<std::string>{"alpha 1 2 1"}));

    // The last line has no line end when the connection drops; it is still delivered, but no
    // EndTransfer follows.
    server.On("ARTICLE 1", "220 1 <a@b> article\r\nSubject: s\r\n\r\nbody", true);
    news.SetText(TESSARO_NNTP_ARTICLE_ID, "1");
    EXPECT_EQ(news.Action(TESSARO_NNTP_ACTION_ARTICLE), TESSARO_NNTP_CUT_OFF);
    EXPECT_EQ(news.Lines(), "body|");
    EXPECT_EQ(news.Count(TESSARO_NNTP_END_TRANSFER), 0u);
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(NntpScripted, ListLinesArePutTogetherFromPiecesOrSkippedPastTheLimit) {
    const std::string longName(9000, 'n');
    // The 9000-byte name must come through whole, while the 70000-byte line is dropped with no
    // error and the line after it is read as usual; the stuffed "..dotted" loses one dot.
    server.On("LIST", "215 list\r\n" + longName + " 5 3 n\r\n" + std::string(70000, 'x') +
                          " 1 1 y\r\n..dotted 1 1 y\r\n.\r\n");
    ASSERT_EQ(news.Action(TESSARO_NNTP_ACTION_LIST_GROUPS), 0) << news.Error();
    EXPECT_EQ(news.Groups(), (std::vector<std::string>{longName + " 3 5 0", ".dotted 1 1 1"}));
    EXPECT_TRUE(news.Connected());
}

}  // namespace
}  // namespace tessaro::test
