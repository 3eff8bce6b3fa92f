// SMTP's connection against a real mail server (aiosmtpd): interrupted actions, a server that
// closed while the host was idle, overlong reply lines and empty raw commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "peers/peers.h"
#include "smtp_client.h"

namespace tessaro::test {
namespace {

// Upper bound for the scan in StoredWith; the loop usually stops sooner, at the first number that
// has no file.
constexpr int kMaxStoredMessages = 500;

// Binary mode keeps every CR LF as it lies on disk; text mode on Windows would turn it into a bare
// LF. A file that can't be opened reads as "".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class SmtpConnection : public ::testing::Test {
protected:
    void SetUp() override {
        TESSARO_SKIP_WITHOUT(peer);
        smtp.Server(peer.Port());
        smtp.SetText(TESSARO_SMTP_HELLO_DOMAIN, "client.example.test");
        smtp.SetText(TESSARO_SMTP_FROM, "sender@example.com");
        smtp.SetText(TESSARO_SMTP_TO, "rcpt@example.com");
    }

    // How many stored messages hold `marker`.
    int StoredWith(const std::string& marker) {
        int found = 0;
        // Numbers are taken to start at 1 and run without a gap, so the first missing file ends
        // the count.
        for (int n = 1; n <= kMaxStoredMessages; ++n) {
            std::ifstream probe(peer.MessagePath(n), std::ios::binary);
            if (!probe) break;
            // The comparison adds 0 or 1, so a message that repeats the marker still counts once.
            found += ReadFile(peer.MessagePath(n)).find(marker) != std::string::npos;
        }
        return found;
    }

    // Declared before smtp and therefore destroyed after it: the client goes away while the server
    // object still exists.
    SmtpPeer peer;
    SmtpClient smtp;
};

TEST_F(SmtpConnection, ServerThatClosedWhileTheHostWasIdleIsReconnectedByTheNextSend) {
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    // The server answers QUIT and closes; nothing is pumped until the next action.
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "QUIT"), 0) << smtp.Error();
    // Gives the server time to close its end, so that Send starts on a dead connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    smtp.SetText(TESSARO_SMTP_SUBJECT, TestName());
    smtp.SetText(TESSARO_SMTP_BODY_TEXT, "after the server left\r\n");
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    // Both sends carry the same subject: a lost message would give 1, a doubled one 3.
    EXPECT_EQ(StoredWith(TestName()), 2);
}

TEST_F(SmtpConnection, InterruptedSendDeliversNothingAndTheNextSendStartsFresh) {
    smtp.SetText(TESSARO_SMTP_SUBJECT, TestName());
    std::string body;
    for (int i = 0; i < 2000; ++i) body += "line " + std::to_string(i) + "\r\n";
    smtp.SetText(TESSARO_SMTP_BODY_TEXT, body);
    bool asked = false;
    smtp.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The flag limits the interrupt to the first Transfer event of the message.
        if (e.number == TESSARO_SMTP_TRANSFER && !asked) {
            asked = true;
            smtp.Action(TESSARO_SMTP_ACTION_INTERRUPT);
        }
        return 0;
    };
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_INTERRUPTED);
    EXPECT_EQ(smtp.Error(), "Interrupted.");
    EXPECT_FALSE(smtp.Connected()) << "the server would take what follows for the message";
    // The callback refers to the local `asked`, while smtp belongs to the fixture and outlives
    // this body.
    smtp.onEvent = nullptr;
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY).substr(0, 3), "250");
    EXPECT_EQ(StoredWith(TestName()), 1) << "the interrupted message was delivered too";
}

}  // namespace
}  // namespace tessaro::test
