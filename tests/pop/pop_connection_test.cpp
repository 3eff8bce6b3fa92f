// POP's connection against dovecot: an interrupted retrieve, a server that closed while the
// host was idle, and empty raw commands that read the rest of a multi-line reply.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "peers/pop_peer.h"
#include "pop_client.h"

namespace tessaro::test {
namespace {

// Checks that commands and replies stay in step when a POP connection is cut short or a reply is
// read line by line. The fixture skips a test when the dovecot peer is not available. Login points
// pop at the peer and connects, and can be called again once a connection has ended, because the
// instance keeps its other settings. Tests that mark a message deleted reset before they finish,
// so the mailbox of alice keeps its three messages.
class PopConnection : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    void Login(const std::string& user = "alice") {
        pop.Server(peer.Port(), user, PopPeer::PasswordOf(user));
        ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    }
    std::string Reply() { return pop.Str(TESSARO_POP_SERVER_REPLY); }

    PopPeer peer;
    PopClient pop;
};

TEST_F(PopConnection, InterruptedRetrieveLeavesNoReplyBehindForTheNextCommand) {
    Login();
    const std::string file = peer.LocalPath("pop/interrupted");
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);  // three megabytes
    pop.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The recorder already holds the event when onEvent runs, so the size is 1 at the first
        // body line and the interrupt is sent only there.
        if (e.number == TESSARO_POP_TRANSFER && pop.Lines().size() == 1)
            pop.Action(TESSARO_POP_ACTION_INTERRUPT);
        return 0;
    };
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), TESSARO_INTERRUPTED);
    pop.onEvent = nullptr;
    EXPECT_FALSE(pop.Connected()) << "the rest of the message would be read as replies";
    // 10057 is Winsock's code for a socket that is not connected.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DELETE), 10057);
    Login();
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DELETE), 0) << pop.Error();
    EXPECT_EQ(Reply().substr(0, 3), "+OK");
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RESET), 0) << pop.Error();
    std::remove(file.c_str());
}

TEST_F(PopConnection, ServerThatClosedWhileTheHostWasIdleIsReconnectedByConnect) {
    Login();
    // The server answers QUIT and closes; nothing is pumped until the next action.
    ASSERT_EQ(pop.SetText(TESSARO_POP_COMMAND, "QUIT"), 0) << pop.Error();
    // Gives the server's close time to arrive, so that Connect meets a connection that has already
    // ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_COUNT), 3);
}

TEST_F(PopConnection, EmptyRawCommandsReadTheRestOfAMultiLineReply) {
    Login();
    ASSERT_EQ(pop.SetText(TESSARO_POP_COMMAND, "UIDL"), 0) << pop.Error();
    const size_t sent = pop.Traces(0).size();
    std::string listing;
    // Three messages and the closing dot make four lines, and two characters of each are enough to
    // tell them apart.
    for (int line = 0; line < 4; ++line) {
        pop.SetText(TESSARO_POP_COMMAND, "");
        listing += Reply().substr(0, 2) + "|";
    }
    EXPECT_EQ(listing, "1 |2 |3 |.|");
    EXPECT_EQ(pop.Traces(0).size(), sent) << "an empty command sends (and traces) nothing";
    // In step: each command reads its own reply.
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DELETE), 0) << pop.Error();
    // Undoes the deletion, which the QUIT of a disconnect would otherwise commit.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RESET), 0) << pop.Error();
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DISCONNECT), 0) << pop.Error();
}

}  // namespace
}  // namespace tessaro::test
