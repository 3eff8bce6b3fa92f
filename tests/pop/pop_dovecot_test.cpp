// POP against dovecot with prepared mailboxes: login, STAT/LIST caching, TOP, RETR into
// LocalFile and into events (compared with the messages as they were stored), DELE committed
// by QUIT and undone by RSET.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peers/pop_peer.h"
#include "pop_client.h"

namespace tessaro::test {
namespace {

// Runs the POP component against a real dovecot server and compares what it reports with the
// message files the server was given. Login connects a test's own PopClient as one user; Commands
// then joins the traced commands into one string, so a single comparison shows what was sent, in
// which order and how often. Tests that delete messages use mailboxes of their own, while the
// others log in as alice, odd or many. Retrieved files get their names from Scratch and are
// removed at the end of the test.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that can't be opened yields an empty string, just as an empty file does; a test that
    // must tell the two apart opens the file itself.
    s << in.rdbuf();
    return s.str();
}

// The body of a stored message: everything after the empty line that ends its header.
std::string BodyOf(const std::string& message) {
    // The first empty line ends the header, whatever the body holds later. For "A: b\r\n\r\nhi"
    // the search gives 4, and skipping the four line-end bytes leaves "hi". A message without an
    // empty line has no body.
    const size_t end = message.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : message.substr(end + 4);
}

class PopDovecot : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    void Login(PopClient& pop, const std::string& user) {
        pop.Server(peer.Port(), user, PopPeer::PasswordOf(user));
        ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    }
    int Count(PopClient& pop) { return static_cast<int>(pop.Get(TESSARO_POP_MESSAGE_COUNT)); }
    std::string Commands(PopClient& pop) {
        std::string out;
        // Direction 0 is what the client sent, as traced, so passwords show up here masked.
        for (const Trace& t : pop.Traces(0)) out += t.text + "|";
        return out;
    }
    std::string Scratch(const char* stem) {
        // The running test's name is part of the file name, so two tests with the same stem do not
        // share a file.
        return peer.LocalPath(std::string("pop/") + stem + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    PopPeer peer;
};

TEST_F(PopDovecot, StatAndListAreSentOncePerConnection) {
    PopClient pop;
    Login(pop, "alice");
    const std::string sizes[] = {ReadFile(peer.SourcePath("alice", 1)),
                                 ReadFile(peer.SourcePath("alice", 2)),
                                 ReadFile(peer.SourcePath("alice", 3))};
    EXPECT_EQ(Count(pop), 3);
    // The second read must come from the stored answer: the command list below allows for one
    // STAT, which also has to supply the mailbox size.
    EXPECT_EQ(Count(pop), 3);
    EXPECT_EQ(pop.Get(TESSARO_POP_MAILBOX_SIZE),
              static_cast<intptr_t>(sizes[0].size() + sizes[1].size() + sizes[2].size()));
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);
    // The first read sends LIST 2 and the second is answered without a command.
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_SIZE), static_cast<intptr_t>(sizes[1].size()));
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_SIZE), static_cast<intptr_t>(sizes[1].size()));
    EXPECT_EQ(Commands(pop), "USER alice|PASS ********|STAT|LIST 2|");
    // A reconnect forgets both.
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), TESSARO_POP_REFUSED);  // already in
    // The refused connect left the old connection open, so it has to be closed before Login can
    // start a new one.
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_DISCONNECT), 0) << pop.Error();
    Login(pop, "alice");
    EXPECT_EQ(Count(pop), 3);
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_SIZE), static_cast<intptr_t>(sizes[1].size()));
    // The refused connect was reported through its return code alone, without an Error event.
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_ERROR), 0u);
}

TEST_F(PopDovecot, RetrieveDeliversHeadersAndBodyAndWritesTheBodyByteForByte) {
    PopClient pop;
    Login(pop, "alice");
    const std::string file = Scratch("small");
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    const std::string stored = ReadFile(peer.SourcePath("alice", 1));
    EXPECT_EQ(ReadFile(file), BodyOf(stored));
    using H = std::pair<std::string, std::string>;
    // A header line is split at its colon and loses one space after it, so two spaces leave one in
    // the value. A folded line arrives as an entry of its own, with an empty name and without its
    // leading blank.
    EXPECT_EQ(pop.Headers(), (std::vector<H>{{"Return-Path", "<sender@example.com>"},
                                             {"From", "Sender Name <sender@example.com>"},
                                             {"To", "alice@example.com"},
                                             {"Subject", "A folded"},
                                             {"", "subject line"},
                                             {"X-NoSpace", "value"},
                                             {"X-TwoSpaces", " two"},
                                             {"Date", "Mon, 1 Jan 2024 00:00:00 +0000"}}));
    std::string lines;
    for (const auto& [count, text] : pop.Lines()) lines += text + "|";
    // Lines that start with dots come back with the server's extra dot removed, and the empty body
    // line shows as "||".
    EXPECT_EQ(lines, "first line|.|..|...|.leading dot||last line|");
    // The last count covers the whole message: header, body, line ends, no stuffing dots.
    EXPECT_EQ(pop.Lines().back().first, static_cast<intptr_t>(stored.size()));
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_START_TRANSFER), 1u);
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_END_TRANSFER), 1u);
    std::remove(file.c_str());
}

TEST_F(PopDovecot, LargeMessageArrivesWhole) {
    PopClient pop;
    Login(pop, "alice");
    const std::string file = Scratch("large");
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    const std::string stored = ReadFile(peer.SourcePath("alice", 2));
    const std::string body = ReadFile(file);
    EXPECT_EQ(body.size(), BodyOf(stored).size());
    // Compared as a bool, so a mismatch does not print megabytes of message text.
    EXPECT_TRUE(body == BodyOf(stored));
    EXPECT_EQ(pop.Lines().back().first, static_cast<intptr_t>(stored.size()));
    std::remove(file.c_str());
}

TEST_F(PopDovecot, TopFetchesTheHeaderAndTheFirstLinesOnly) {
    PopClient pop;
    Login(pop, "alice");
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 3);
    // A line count above zero makes Retrieve send TOP in place of RETR.
    pop.Set(TESSARO_POP_TOP_LINES, 5);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    std::string lines;
    for (const auto& [count, text] : pop.Lines()) lines += text + "|";
    EXPECT_EQ(lines, "body line 1|body line 2|body line 3|body line 4|body line 5|");
    EXPECT_EQ(pop.Headers().size(), 3u);
    EXPECT_EQ(Commands(pop), "USER alice|PASS ********|TOP 3 5|");
}

TEST_F(PopDovecot, DeleteIsCommittedByQuit) {
    PopClient pop;
    // The deletion is committed here, so it needs a mailbox whose count no other test relies on.
    Login(pop, "dele");
    EXPECT_EQ(Count(pop), 3);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_DELETE), 0) << pop.Error();
    // The count stays what STAT said until the next connect.
    EXPECT_EQ(Count(pop), 3);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_DISCONNECT), 0) << pop.Error();
    EXPECT_FALSE(pop.Connected());
    Login(pop, "dele");
    EXPECT_EQ(Count(pop), 2);
    // The server numbers messages afresh for each session: with message 2 gone, the former message
    // 3 is now number 2, as its body line shows.
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    EXPECT_EQ(pop.Lines().back().second, "message 3 for dele");
}

TEST_F(PopDovecot, ResetUndoesTheDeletions) {
    PopClient pop;
    Login(pop, "rset");
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_DELETE), 0) << pop.Error();
    // RSET has to come before the disconnect, because the QUIT sent there commits whatever is
    // still marked deleted.
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RESET), 0) << pop.Error();
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_DISCONNECT), 0) << pop.Error();
    Login(pop, "rset");
    // This count comes from a new STAT after the reconnect, so it shows what the server kept.
    EXPECT_EQ(Count(pop), 2);
}

TEST_F(PopDovecot, RefusedPasswordKeepsTheConnection) {
    PopClient pop;
    pop.Server(peer.Port(), "alice", "wrong");
    // The server's refusal becomes the return code and its reply line the error text.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), TESSARO_POP_REFUSED);
    EXPECT_EQ(pop.Error(), "-ERR [AUTH] Authentication failed.");
    EXPECT_TRUE(pop.Connected());
    // Only the trace is masked: the server saw the password (and refused it).
    EXPECT_EQ(pop.Traces(0).back().text, "PASS ********");
    // The connection survived the refused login, so QUIT can still be sent and answered with +OK.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DISCONNECT), 0) << pop.Error();
    EXPECT_EQ(pop.Str(TESSARO_POP_SERVER_REPLY).substr(0, 3), "+OK");
    // Direction 2 holds the component's own notes, apart from the lines sent (0) and received (1).
    const std::vector<Trace> notes = pop.Traces(2);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].text, "Connecting to mail server.");
    EXPECT_EQ(notes[1].text, "Connected.");
    EXPECT_EQ(notes[2].text, "Disconnected.");
    EXPECT_EQ(pop.Traces(1).front().text, PopPeer::kGreeting);
}

TEST_F(PopDovecot, DotLineEndsAMessageInItsHeaderAndHeaderLinesAreUnstuffed) {
    PopClient pop;
    Login(pop, "odd");
    const std::string file = Scratch("odd");
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    // All header, no empty line: the "." line that follows it ends the message.
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    using H = std::pair<std::string, std::string>;
    EXPECT_EQ(pop.Headers(), (std::vector<H>{{"From", "odd@example.com"},
                                             {"To", "odd@example.com"},
                                             {"Subject", "headers only"}}));
    // Start marks the beginning of a body, so a message that ends within its header raises End
    // without it.
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_START_TRANSFER), 0u);
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_END_TRANSFER), 1u);
    EXPECT_EQ(ReadFile(file), "");
    // The server stuffs a header line's leading dot as it stuffs a body line's.
    pop.rec.Clear();
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    EXPECT_EQ(pop.Headers(), (std::vector<H>{{"Subject", "dotted"}, {".X-Dot", "1"}}));
    EXPECT_EQ(ReadFile(file), "body\r\n");
    // Counted as stored: the stuffing dot is not.
    EXPECT_EQ(pop.Lines().back().first,
              static_cast<intptr_t>(ReadFile(peer.SourcePath("odd", 2)).size()));
    std::remove(file.c_str());
}

TEST_F(PopDovecot, RefusedRetrieveLeavesLocalFileAsItWas) {
    PopClient pop;
    Login(pop, "alice");
    const std::string precious = Scratch("precious");
    std::ofstream(precious, std::ios::binary) << "precious";
    const std::string fresh = Scratch("fresh");
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 99);
    // One file exists and the other does not: a refused retrieve must neither empty the first nor
    // create the second.
    for (const std::string& file : {precious, fresh}) {
        pop.SetText(TESSARO_POP_LOCAL_FILE, file);
        EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), TESSARO_POP_REFUSED) << file;
    }
    EXPECT_EQ(ReadFile(precious), "precious");
    EXPECT_FALSE(std::ifstream(fresh).good());
    // Once the server has the message, the file is replaced.
    pop.SetText(TESSARO_POP_LOCAL_FILE, precious);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    EXPECT_EQ(ReadFile(precious), BodyOf(ReadFile(peer.SourcePath("alice", 1))));
    std::remove(precious.c_str());
}

TEST_F(PopDovecot, CountsKeepTheirWidthAndSixteenBitValuesRefuseWhatTheyCannotHold) {
    PopClient pop;
    Login(pop, "many");
    EXPECT_EQ(Count(pop), PopPeer::kManyMessages);
    intptr_t size = 0;
    // Each message is 15 bytes plus twice the digits of its number: 17 bytes for message 7, 25 for
    // message 65535. The sum is too large for 16 bits, so a shortened size would not match.
    for (int n = 1; n <= PopPeer::kManyMessages; ++n)
        size += static_cast<intptr_t>(2 * std::to_string(n).size() + 15);
    EXPECT_EQ(pop.Get(TESSARO_POP_MAILBOX_SIZE), size);
    // 65535 is the highest number accepted, and the retrieve below uses it to show that it reaches
    // the server whole.
    ASSERT_EQ(pop.Set(TESSARO_POP_MESSAGE_NUMBER, 65535), 0);
    ASSERT_EQ(pop.Set(TESSARO_POP_TOP_LINES, 1), 0);
    struct Case {
        int32_t id;
        intptr_t value;
        const char* text;
    } cases[] = {
        {TESSARO_POP_MESSAGE_NUMBER, 65537, "MessageNumber must be between 0 and 65535."},
        {TESSARO_POP_MESSAGE_NUMBER, -1, "MessageNumber must be between 0 and 65535."},
        {TESSARO_POP_TOP_LINES, 65536, "TopLines must be between 0 and 65535."},
    };
    // Cut down to 16 bits, 65537 would turn into message 1, -1 into message 65535, and 65536 lines
    // into 0, which would fetch the whole message. Each must be refused with its own range text
    // instead.
    for (const Case& c : cases) {
        EXPECT_EQ(pop.Set(c.id, c.value), TESSARO_POP_VALUE_OUT_OF_RANGE) << c.value;
        EXPECT_EQ(pop.Error(), c.text);
    }
    // The refused values changed nothing: the message is still the one set before.
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_NUMBER), 65535);
    EXPECT_EQ(pop.Get(TESSARO_POP_TOP_LINES), 1);
    // Had a refused value been stored, the TOP command below would carry other numbers.
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    EXPECT_EQ(Commands(pop), "USER many|PASS ********|STAT|TOP 65535 1|");
    using H = std::pair<std::string, std::string>;
    EXPECT_EQ(pop.Headers(), (std::vector<H>{{"Subject", "65535"}}));
}

TEST_F(PopDovecot, SecretsStayOutOfTheTrace) {
    PopClient pop;
    Login(pop, "alice");
    // Sent as written, traced masked, whatever the case and the blanks before the verb. (After
    // the login the server refuses them; a refused login here would slow every later login
    // from this address.)
    for (const char* secret : {" pass alicepw", "auth PLAIN AGFsaWNlAGFsaWNlcHc="})
        EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, secret), TESSARO_POP_REFUSED);
    // The blank before the verb, its case and the AUTH mechanism stay readable; only what follows
    // them is masked.
    EXPECT_EQ(Commands(pop), "USER alice|PASS ********| pass ********|auth PLAIN ********|");
}

}  // namespace
}  // namespace tessaro::test
