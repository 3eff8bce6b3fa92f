// IMAP against the scripted peer (imap_scripted.py), only for the hostile replies no real
// server gives: literal sizes that are no size, literals cut off or never ending, and reply
// lines beyond the limit. Each ends with a clear code, and the next action starts afresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imap_client.h"
#include "peers/peers.h"
#include "read_file.h"

namespace tessaro::test {
namespace {

// The longest reply line the engine collects.
constexpr size_t kLimit = 65536;

class ImapScripted : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    // Logs in as `scenario` and selects; the next fetch gets the scenario's reply.
    void Open(ImapClient& imap, const char* scenario) {
        imap.Server(peer.Port(), scenario, "pw");
        imap.SetText(TESSARO_IMAP_MESSAGE_SET, "1");
        ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SELECT), 0) << imap.Error();
    }

    Peer peer{"imap_scripted"};
};

TEST_F(ImapScripted, HostileLiteralsAndLinesEndWithTheirCode) {
    const struct {
        const char* scenario;
        int action;
        int code;
        const char* error;
    } cases[] = {
        {"cutoff", TESSARO_IMAP_ACTION_FETCH_TEXT, TESSARO_IMAP_LITERAL_CUT_OFF,
         "Connection closed before the end of the literal."},
        {"huge", TESSARO_IMAP_ACTION_FETCH_TEXT, TESSARO_IMAP_LITERAL_TOO_LARGE,
         "The literal is too large to hold in memory; set LocalFile to receive it."},
        {"nodigits", TESSARO_IMAP_ACTION_FETCH_TEXT, TESSARO_IMAP_BAD_LITERAL,
         "The server announced a literal without a valid size."},
        {"letters", TESSARO_IMAP_ACTION_FETCH_TEXT, TESSARO_IMAP_BAD_LITERAL, nullptr},
        {"toolarge", TESSARO_IMAP_ACTION_FETCH_TEXT, TESSARO_IMAP_BAD_LITERAL, nullptr},
        // An untagged line of 1 MiB, a line that never ends, and a literal joined into the
        // reply all pass the engine's limit of a reply line.
        {"longline", TESSARO_IMAP_ACTION_FETCH_TEXT, TESSARO_LINE_TOO_LONG,
         "Reply line longer than 65536 bytes."},
        {"endless", TESSARO_IMAP_ACTION_FETCH_SUMMARY, TESSARO_LINE_TOO_LONG, nullptr},
        {"joined", TESSARO_IMAP_ACTION_FETCH_SUMMARY, TESSARO_LINE_TOO_LONG,
         "Reply line longer than 65536 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        ImapClient imap;
        Open(imap, c.scenario);
        EXPECT_EQ(imap.Action(c.action), c.code);
        if (c.error) {
            EXPECT_EQ(imap.Error(), c.error);
        }
        // The stream cannot be read on from: the connection is gone, and the next action
        // logs in again.
        EXPECT_FALSE(imap.Connected());
        EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_NOOP), 0) << imap.Error();
        EXPECT_TRUE(imap.Connected());
    }
}

TEST_F(ImapScripted, EmptyLiteralsAndLiteralsEndingMidLineAreExact) {
    ImapClient imap;
    Open(imap, "zero");
    imap.SetText(TESSARO_IMAP_MESSAGE_TEXT, "old");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), 0) << imap.Error();
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_TEXT), "");
    EXPECT_EQ(imap.Count(TESSARO_IMAP_START_TRANSFER), 1u);
    EXPECT_EQ(imap.Count(TESSARO_IMAP_END_TRANSFER), 1u);
    EXPECT_EQ(imap.Count(TESSARO_IMAP_TRANSFER), 0u);

    ImapClient mid;
    Open(mid, "midline");
    ASSERT_EQ(mid.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), 0) << mid.Error();
    EXPECT_EQ(mid.Str(TESSARO_IMAP_MESSAGE_TEXT), "abcde");
    EXPECT_EQ(mid.Transferred(), "abcde");
    // What followed the literal on its line is the reply's rest, traced as received.
    EXPECT_EQ(mid.Traces(1).at(mid.Traces(1).size() - 2).text, " FLAGS (\\Seen))");
    EXPECT_TRUE(mid.Connected());
}

TEST_F(ImapScripted, AReplyLineUpToTheLimitIsRead) {
    ImapClient imap;
    Open(imap, "fullline");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), 0) << imap.Error();
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_SUBJECT).size(), kLimit - 200);
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_DATE), "NIL");
}

TEST_F(ImapScripted, AHugeLiteralGoesToLocalFileUntilTheConnectionEnds) {
    ImapClient imap;
    Open(imap, "huge");
    char name[64];
    std::snprintf(name, sizeof name, "imap-huge-%p", static_cast<void*>(&imap));
    const std::string file = peer.LocalPath(name);
    imap.SetText(TESSARO_IMAP_LOCAL_FILE, file);
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), TESSARO_IMAP_LITERAL_CUT_OFF);
    EXPECT_EQ(ReadFile(file), std::string(998, 'y') + "\r\n" + std::string(1000, 'z'));
    std::remove(file.c_str());
}

TEST_F(ImapScripted, AnInterruptInsideALiteralClosesTheConnection) {
    ImapClient imap;
    Open(imap, "stall");
    imap.onEvent = [&](const RecordedEvent& e, intptr_t*) {
        if (e.number == TESSARO_IMAP_TRANSFER) imap.Action(TESSARO_IMAP_ACTION_INTERRUPT);
        return 0;
    };
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), TESSARO_INTERRUPTED);
    EXPECT_EQ(imap.Error(), "Interrupted.");
    EXPECT_EQ(imap.Transferred(), "first line");
    EXPECT_FALSE(imap.Connected());
    imap.onEvent = nullptr;
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_NOOP), 0) << imap.Error();
}

}  // namespace
}  // namespace tessaro::test
