// SNPP against the SNPP server of libnet-snpp-perl: a one-line page with the caller's id, a
// page of several lines with DATA, refused pager ids and the checks before any traffic.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "peers/peers.h"
#include "snpp_client.h"

namespace tessaro::test {
namespace {

class SnppServer : public ::testing::Test {
protected:
    // gtest does not run the test body once SetUp has skipped, so the tests may assume a running
    // server.
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    // The lines the server wrote for `key` (a pager id or a caller id).
    std::vector<std::string> Recorded(const std::string& key) {
        // The file is opened afresh on each call, so later calls see what the server has added. A
        // file that cannot be opened gives an empty list.
        std::ifstream in(peer.LocalPath("snpp/pages.txt"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (line.find(" " + key) != std::string::npos) out.push_back(line);
        return out;
    }

    Peer peer{"snpp"};
};

TEST_F(SnppServer, AOneLinePageGoesWithMessAfterTheCallerId) {
    SnppClient snpp;
    snpp.Server(peer.Port());
    snpp.SetText(TESSARO_SNPP_CALLER_ID, "suite-caller");
    snpp.SetText(TESSARO_SNPP_PAGER_ID, "5550001");
    snpp.SetText(TESSARO_SNPP_MESSAGE, "one line page");
    // No connect comes first: sending the page opens the connection itself, as the two notes
    // checked below show.
    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_SEND_PAGE), 0) << snpp.Error();
    EXPECT_EQ(snpp.Commands(), "CALL suite-caller|PAGE 5550001|MESS one line page|SEND|");
    EXPECT_EQ(Recorded("suite-caller"), (std::vector<std::string>{"CALL suite-caller"}));
    EXPECT_EQ(Recorded("5550001"), (std::vector<std::string>{"PAGE 5550001 one line page"}));
    // Direction 2 holds progress notes, not lines of the dialogue.
    const std::vector<Trace> notes = snpp.Traces(2);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Connecting to SNPP server.");
    EXPECT_EQ(notes[1].text, "Connected.");

    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_DISCONNECT), 0) << snpp.Error();
    EXPECT_FALSE(snpp.Connected());
    // Each connect sends the caller's id again.
    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_CONNECT), 0) << snpp.Error();
    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_CONNECT), 0) << snpp.Error();
    // One record comes from the connect inside the page and two from the explicit connects. The
    // second of these runs while a connection is already open and still logs in anew.
    EXPECT_EQ(Recorded("suite-caller").size(), 3u);
}

TEST_F(SnppServer, APageOfSeveralLinesGoesWithDataDotStuffed) {
    SnppClient snpp;
    snpp.Server(peer.Port());
    snpp.SetText(TESSARO_SNPP_PAGER_ID, "5550002");
    // The second line is a lone dot, which would end DATA early if sent as it is, and the third
    // begins with a dot. Both must reach the server's record unchanged.
    snpp.SetText(TESSARO_SNPP_MESSAGE, "first line\r\n.\r\n.dot line\r\nlast");
    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_SEND_PAGE), 0) << snpp.Error();
    EXPECT_EQ(snpp.Commands(), "PAGE 5550002|DATA|SEND|");
    // The server writes the page as one record with its line ends spelled out. "last" has one too,
    // although the message ends without a line break.
    EXPECT_EQ(Recorded("5550002"),
              (std::vector<std::string>{"PAGE 5550002 first line\\n.\\n.dot line\\nlast\\n"}));
    // A lone CR is a line end too: no MESS carries it.
    snpp.SetText(TESSARO_SNPP_PAGER_ID, "5550003");
    snpp.SetText(TESSARO_SNPP_MESSAGE, "cr\ronly");
    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_SEND_PAGE), 0) << snpp.Error();
    // Traces pile up over the life of the client: PAGE, DATA and SEND of the first page are 0 to
    // 2, the second PAGE is 3 and its DATA is 4.
    EXPECT_EQ(snpp.Traces(0).at(4).text, "DATA");
    EXPECT_EQ(Recorded("5550003"), (std::vector<std::string>{"PAGE 5550003 cr\\nonly\\n"}));
}

TEST_F(SnppServer, ARefusedPagerIdEndsThePageBeforeItsText) {
    SnppClient snpp;
    snpp.Server(peer.Port());
    EXPECT_EQ(snpp.Action(TESSARO_SNPP_ACTION_SEND_PAGE), TESSARO_SNPP_NO_PAGER_ID);
    EXPECT_EQ(snpp.Error(), "Please specify a PagerID.");
    snpp.SetText(TESSARO_SNPP_PAGER_ID, "alice");
    snpp.SetText(TESSARO_SNPP_MESSAGE, "never sent");
    EXPECT_EQ(snpp.Action(TESSARO_SNPP_ACTION_SEND_PAGE), TESSARO_SNPP_REFUSED);
    EXPECT_EQ(snpp.Error(), "550 Error, Invalid Pager ID");
    // The attempt without a pager id left no command here, and the refused one stopped before MESS
    // and SEND.
    EXPECT_EQ(snpp.Commands(), "PAGE alice|");
    // An undefined action gives the same code as a refusal by the server; only the error text
    // tells them apart.
    EXPECT_EQ(snpp.Action(6), TESSARO_SNPP_REFUSED);
    EXPECT_EQ(snpp.Error(), "Invalid action value");
    // A line break inside a value would split it into two protocol lines, so the setter refuses
    // it, be it CR LF or a lone LF.
    EXPECT_EQ(snpp.SetText(TESSARO_SNPP_PAGER_ID, "555\r\nSEND"), TESSARO_SNPP_LINE_BREAK);
    EXPECT_EQ(snpp.SetText(TESSARO_SNPP_COMMAND, "RESE\nSEND"), TESSARO_SNPP_LINE_BREAK);
    ASSERT_EQ(snpp.SetText(TESSARO_SNPP_COMMAND, "RESE"), 0) << snpp.Error();
    EXPECT_EQ(snpp.Str(TESSARO_SNPP_RESERVED), "");
    // A reset empties the pager id and the message but keeps the remote port, as the last check
    // shows.
    ASSERT_EQ(snpp.Action(TESSARO_SNPP_ACTION_RESET), 0);
    EXPECT_EQ(snpp.Str(TESSARO_SNPP_PAGER_ID), "");
    EXPECT_EQ(snpp.Str(TESSARO_SNPP_MESSAGE), "");
    EXPECT_EQ(snpp.Set(TESSARO_SNPP_RESERVED, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(snpp.Get(TESSARO_SNPP_REMOTE_PORT), static_cast<intptr_t>(peer.Port()));
}

}  // namespace
}  // namespace tessaro::test
