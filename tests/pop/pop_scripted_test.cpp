// POP and the command/response engine beneath it against a scripted server: exact command
// bytes, replies split and joined, connections that fail or drop, and message delivery with
// every dot and piece case a real server will not produce on demand.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../voziru/loopback_peer.h"
#include "pop_client.h"
#include "scripted_server.h"

namespace tessaro::test {
namespace {

// Plays the server's side from a script, so a test decides exactly which bytes come back and when
// the connection closes. The fixture passes each client event first to the ScriptedServer, which
// picks its answer by the traced command, and then to the test's optional hook, which can act in
// the middle of an action. Login connects with a fixed user, after which the tests compare return
// codes, recorded events and the raw bytes in Received. PopDelivery runs a single retrieve test
// over a table of messages and buffer sizes, and the PopValues tests need no server at all.
constexpr const char* kGreeting = "+OK scripted\r\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    // A TMPDIR that is unset or empty falls back to /tmp.
    std::string path = dir && *dir ? dir : "/tmp";
#ifdef _WIN32
    path = std::getenv("TEMP") ? std::getenv("TEMP") : ".";
#endif
    // The address of a local serves as a number that tends to differ between processes. Within one
    // run the stem keeps files apart, so each test needs a stem of its own.
    return path + "/" + stem + "-" + std::to_string(reinterpret_cast<uintptr_t>(&path));
}

class PopScripted : public ::testing::Test {
protected:
    PopScripted() : server(TESSARO_POP_PROTOCOL_TRACE, kGreeting) {
        pop.onEvent = [this](const RecordedEvent& e, intptr_t* values) {
            // The server must see the event before the hook does, since the script is driven by
            // trace events; a hook may interrupt the action.
            server.Event(e);
            return hook ? hook(e, values) : 0;
        };
        server.On("USER u", "+OK\r\n");
        // Commands are matched by their traced text, so the password is masked here although the
        // bytes received hold the real one.
        server.On("PASS ********", "+OK logged in\r\n");
        // The last argument closes the connection once the reply has been sent.
        server.On("QUIT", "+OK bye\r\n", true);
        server.Otherwise("-ERR unknown\r\n");
    }

    void Login() {
        ASSERT_TRUE(server.Valid());
        pop.Server(server.Port(), "u", "secret");
        ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    }

    PopClient pop;
    ScriptedServer server;
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> hook;
};

TEST_F(PopScripted, CommandsGoOutAsOneLineEachAndThePasswordIsMaskedOnlyInTheTrace) {
    server.On("NOOP", "+OK\r\n");
    server.On("DELE 7", "+OK deleted\r\n");
    server.On("TOP 3 5", "+OK\r\nSubject: t\r\n\r\nbody\r\n.\r\n");
    Login();
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "NOOP"), 0) << pop.Error();
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 7);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DELETE), 0) << pop.Error();
    const std::string file = TempPath("pop-top");
    // The file is named but must not appear: it takes the body from RETR, not from TOP.
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 3);
    pop.Set(TESSARO_POP_TOP_LINES, 5);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();

    // Received holds the bytes off the wire, with the real password, while the trace checked next
    // shows the mask.
    EXPECT_EQ(server.Received(), "USER u\r\nPASS secret\r\nNOOP\r\nDELE 7\r\nTOP 3 5\r\n");
    const std::vector<Trace> sent = pop.Traces(0);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[1].text, "PASS ********");
    // TOP never touches LocalFile.
    EXPECT_FALSE(std::ifstream(file).good());
    EXPECT_EQ(pop.Lines().size(), 1u);
}

TEST_F(PopScripted, ConnectionKeepsTheSystemSocketBuffers) {
    Login();
    // With the 2048-byte buffers of a plain connection the system would report about 4 KiB.
    const auto socket = static_cast<ws::Socket>(pop.Get(TESSARO_POP_SOCKET_HANDLE));
    for (int option : {ws::kSoRcvBuf, ws::kSoSndBuf}) {
        int32_t size = 0;
        int length = sizeof size;
        ASSERT_EQ(PeerWinsock().getsockopt(socket, ws::kSolSocket, option,
                                           reinterpret_cast<char*>(&size), &length),
                  0);
        // 8192 lies well above the 4 KiB that small buffers would report, so passing means the
        // system's own sizes were left in place.
        EXPECT_GT(size, 8192) << option;
    }
}

TEST_F(PopScripted, ReplyLinesArriveWholeAndInOrder) {
    // 250 characters through a 100-byte line buffer: three pieces, one reply.
    const std::string longReply = "+OK " + std::string(246, 'r');
    server.On("LONG", longReply + "\r\n");
    // Two replies in one packet: the second waits for the next command.
    server.On("FIRST", "+OK first\r\n+OK second\r\n");
    // Scripted to send nothing: the reply this command reads is the line left over from FIRST.
    server.On("SECOND", "");
    // Makes the line buffer smaller than the long reply, which must still come back as one text.
    ASSERT_EQ(pop.Set(TESSARO_POP_MAX_LINE_SIZE, 100), 0);
    Login();
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "LONG"), 0) << pop.Error();
    EXPECT_EQ(pop.Str(TESSARO_POP_SERVER_REPLY), longReply);
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "FIRST"), 0) << pop.Error();
    EXPECT_EQ(pop.Str(TESSARO_POP_SERVER_REPLY), "+OK first");
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "SECOND"), 0) << pop.Error();
    EXPECT_EQ(pop.Str(TESSARO_POP_SERVER_REPLY), "+OK second");
}

TEST_F(PopScripted, RefusedReplyIsTheErrorTextAndKeepsTheConnection) {
    Login();
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "XYZZY"), TESSARO_POP_REFUSED);
    EXPECT_EQ(pop.Error(), "-ERR unknown");
    EXPECT_TRUE(pop.Connected());
}

TEST_F(PopScripted, ServerThatDropsTheConnectionDuringAReplyInterruptsOnlyThatAction) {
    // The server closes without a reply, so the action is already waiting when the connection
    // goes.
    server.On("DROP", "", true);
    server.On("NOOP", "+OK\r\n");
    Login();
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "DROP"), TESSARO_INTERRUPTED);
    EXPECT_EQ(pop.Error(), "Interrupted.");
    EXPECT_FALSE(pop.Connected());
    // The engine's own notice of the drop must not end the next action's waits.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "NOOP"), 0) << pop.Error();
    // One connection from Login and one from the reconnect; NOOP was answered on the second.
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(PopScripted, FailedConnectReportsTheWinsockErrorAndTheNextConnectWorks) {
    // Nothing listens on this port, so the system answers with 10061, connection refused.
    pop.Server(UnusedLoopbackPort(), "u", "secret");
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 10061);
    EXPECT_EQ(pop.Error(), "[10061] Connection refused");
    const RecordedEvent* error = pop.rec.Last(TESSARO_POP_ERROR);
    ASSERT_NE(error, nullptr);
    // The event carries the component's general connection code, while the action returns the
    // Winsock number; the event text holds both the number and a prefix.
    EXPECT_EQ(error->values[0], TESSARO_POP_CONNECTION_ERROR);
    EXPECT_EQ(error->bytes[1], "Failed to connect: [10061] Connection refused");
    EXPECT_EQ(pop.Traces(2).front().text, "Connecting to mail server.");
    // Points the same instance at the live server, to show that the failure left nothing behind.
    Login();
}

TEST_F(PopScripted, CommandsOnAClosedConnectionFailWithoutTouchingLocalFile) {
    const std::string file = TempPath("pop-closed");
    std::ofstream(file, std::ios::binary) << "keep";
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    // No connection was ever made, so each action must fail before it sends a command or opens the
    // file; the kept file and the empty trace below show both.
    for (int action :
         {TESSARO_POP_ACTION_RETRIEVE, TESSARO_POP_ACTION_DELETE, TESSARO_POP_ACTION_RESET}) {
        EXPECT_EQ(pop.Action(action), 10057) << action;
        EXPECT_EQ(pop.Error(), "[10057] Socket is not connected");
    }
    EXPECT_EQ(ReadFile(file), "keep");
    EXPECT_TRUE(pop.Traces(0).empty());
    std::remove(file.c_str());
}

TEST_F(PopScripted, LocalFileThatCannotBeCreatedFailsBeforeRetr) {
    Login();
    // The directories in this path do not exist, so the file can't be created.
    pop.SetText(TESSARO_POP_LOCAL_FILE, TempPath("no-such-dir") + "/x/message.txt");
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), TESSARO_FILE_OPEN_FAILED);
    EXPECT_EQ(pop.Error(), "Can't open local file for writing.");
    const RecordedEvent* error = pop.rec.Last(TESSARO_POP_ERROR);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->values[0], TESSARO_FILE_OPEN_FAILED);
    // Only the login reached the server: the failure is found before RETR goes out, so no message
    // is left to be read from the connection.
    EXPECT_EQ(server.Received(), "USER u\r\nPASS secret\r\n");
}

struct DeliveryCase {
    const char* name;
    // The longest piece of a line delivered at once; a longer body line arrives as several
    // Transfer events.
    int maxLineSize;
    std::string message;  // as the server sends it after "+OK", ending with ".\r\n"
    std::vector<std::pair<std::string, std::string>> headers;
    // The number is the running count of message bytes, header and line ends included and stuffing
    // dots left out; the text is the piece delivered with it.
    std::vector<std::pair<intptr_t, std::string>> lines;
    std::string file;
};

// Lets GoogleTest name the case in a failure instead of printing the object's raw bytes.
void PrintTo(const DeliveryCase& c, std::ostream* os) {
    *os << c.name;
}

class PopDelivery : public PopScripted, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(PopDelivery, HeaderAndBodyLinesAreSplitUnstuffedCountedAndWritten) {
    const DeliveryCase& c = GetParam();
    server.On("RETR 1", "+OK\r\n" + c.message);
    // The buffer size is set before the connection is opened, so it holds for the whole exchange.
    ASSERT_EQ(pop.Set(TESSARO_POP_MAX_LINE_SIZE, c.maxLineSize), 0);
    Login();
    const std::string file = TempPath(c.name);
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    ASSERT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    EXPECT_EQ(pop.Headers(), c.headers);
    EXPECT_EQ(pop.Lines(), c.lines);
    EXPECT_EQ(ReadFile(file), c.file);
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_START_TRANSFER), 1u);
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_END_TRANSFER), 1u);
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PopDelivery,
    ::testing::Values(
        DeliveryCase{"plain",
                     2048,
                     "Subject:  two\r\nX:v\r\n\tfolded\r\nNoColon\r\n\r\n"
                     "..\r\n...\r\n..x\r\nplain\r\n\r\n.\r\n",
                     {{"Subject", " two"}, {"X", "v"}, {"", "folded"}, {"NoColon", ""}},
                     {{43, "."}, {47, ".."}, {51, ".x"}, {58, "plain"}, {60, ""}},
                     ".\r\n..\r\n.x\r\nplain\r\n\r\n"},
        // A dot that continues a line split by the buffer is data, never stuffing or the
        // end; a header line longer than the buffer is one header line. A line that fills
        // the buffer exactly ends with an empty piece.
        DeliveryCase{"pieces",
                     4,
                     "Subject: a:b c\r\n\r\nabcd.efg\r\nabcd.\r\n.\r\n",
                     {{"Subject", "a:b c"}},
                     {{22, "abcd"}, {26, ".efg"}, {28, ""}, {32, "abcd"}, {35, "."}},
                     "abcd.efg\r\nabcd.\r\n"},
        // One byte at a time: a lone dot waits to learn whether it ends the message.
        DeliveryCase{"bytes",
                     1,
                     "S: v\r\n\r\n..\r\n.a\r\n.\r\n",
                     {{"S", "v"}},
                     {{9, "."}, {11, ""}, {12, "a"}, {14, ""}},
                     ".\r\na\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PopScripted, ConnectionClosedInsideAMessageEndsTheRetrieveWithItsOwnCode) {
    server.On("RETR 1", "+OK\r\nSubject: x\r\n\r\nfirst\r\nsecond", true);
    Login();
    const std::string file = TempPath("pop-cut");
    pop.SetText(TESSARO_POP_LOCAL_FILE, file);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    // A drop inside a message has a code of its own, unlike a drop while waiting for a reply,
    // which returns TESSARO_INTERRUPTED.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), TESSARO_POP_MESSAGE_CUT_OFF);
    EXPECT_EQ(pop.Error(), "Connection closed before the end of the message.");
    // End is raised only for a message that came in full, so a host can tell a cut one by its
    // absence.
    EXPECT_EQ(pop.rec.Count(TESSARO_POP_END_TRANSFER), 0u);
    // Everything that did arrive was delivered, the unfinished last line included.
    EXPECT_EQ(ReadFile(file), "first\r\nsecond");
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    std::remove(file.c_str());
}

TEST_F(PopScripted, SecondActionFromAnEventIsRefusedAndPropertyReadsSendNothing) {
    server.On("RETR 1", "+OK\r\nS: v\r\n\r\nbody\r\n.\r\n");
    Login();
    std::vector<intptr_t> inside;
    hook = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The message has one body line, so this runs once and adds three values.
        if (e.number == TESSARO_POP_TRANSFER) {
            inside.push_back(pop.Action(TESSARO_POP_ACTION_RESET));
            inside.push_back(pop.Get(TESSARO_POP_MESSAGE_COUNT));
            inside.push_back(pop.Get(TESSARO_POP_MESSAGE_SIZE));
        }
        return 0;
    };
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_RETRIEVE), 0) << pop.Error();
    // Neither value is stored yet, so reading them would need STAT and LIST, whose replies would
    // mix with the message still coming in. They read as 0 instead, and the second action gets the
    // busy code.
    EXPECT_EQ(inside, (std::vector<intptr_t>{TESSARO_POP_BUSY, 0, 0}));
    EXPECT_EQ(server.Received(), "USER u\r\nPASS secret\r\nRETR 1\r\n");
}

TEST_F(PopScripted, InterruptFromAnEventEndsTheWaitingAction) {
    server.On("SILENT", "");
    server.On("NOOP", "+OK\r\n");
    Login();
    hook = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The trace event for the command is the moment to interrupt: the server has no reply for
        // it, so nothing else from the script would end the wait.
        if (e.number == TESSARO_POP_PROTOCOL_TRACE && e.bytes[1] == "SILENT")
            pop.Action(TESSARO_POP_ACTION_INTERRUPT);
        return 0;
    };
    // The interrupt came from inside the event, yet it is the waiting SetText that returns the
    // code.
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "SILENT"), TESSARO_INTERRUPTED);
    EXPECT_EQ(pop.Error(), "Interrupted.");
    EXPECT_FALSE(pop.Connected()) << "its reply may still come, so the connection goes";
    hook = nullptr;
    // Idle, an interrupt does nothing and leaves nothing behind.
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_INTERRUPT), 0);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_CONNECT), 0) << pop.Error();
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "NOOP"), 0) << pop.Error();
}

TEST_F(PopScripted, StatusReadsCacheTheirAnswersAndReportFailuresAsTheValue) {
    server.On("STAT", "-ERR not now\r\n");
    server.On("LIST 2", "+OK 2 1234\r\n");
    Login();
    // The refusal is returned as the value but not stored, so the next read asks the server again.
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_COUNT), TESSARO_POP_REFUSED);
    // Replaces the earlier answer for STAT. The sign is kept as the server sent it and the text
    // after the second number is ignored.
    server.On("STAT", "+OK 5 -77 extra\r\n");
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_COUNT), 5);
    EXPECT_EQ(pop.Get(TESSARO_POP_MAILBOX_SIZE), -77);
    pop.Set(TESSARO_POP_MESSAGE_NUMBER, 2);
    // LIST answers with the message number and then the size, so the value is the second number.
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_SIZE), 1234);
    EXPECT_EQ(pop.Get(TESSARO_POP_MESSAGE_SIZE), 1234);
    // STAT appears twice because the first was refused, and LIST once because its answer was
    // stored.
    EXPECT_EQ(server.Received(), "USER u\r\nPASS secret\r\nSTAT\r\nSTAT\r\nLIST 2\r\n");
}

TEST(PopValues, LineBreaksInCommandValuesAreRefused) {
    PopClient pop;
    struct Case {
        int32_t id;
        const char* text;
    };
    for (const Case& c : {Case{TESSARO_POP_USER, "me"}, Case{TESSARO_POP_PASSWORD, "pw"}}) {
        // A good value goes in first, so the check after the loop can show that the refused ones
        // did not replace it.
        ASSERT_EQ(pop.SetText(c.id, c.text), 0);
        // CR and LF are each refused alone as well as in a pair, since a line break would let the
        // rest of the value pass as a second command.
        for (const char* bad : {"x\r\nDELE 1", "x\nDELE 1", "x\rDELE 1"}) {
            EXPECT_EQ(pop.SetText(c.id, bad), TESSARO_POP_LINE_BREAK) << c.id;
            EXPECT_NE(pop.Error().find("must not contain CR, LF or NUL"), std::string::npos);
        }
        EXPECT_EQ(pop.Str(c.id), c.text);
    }
    // The instance is not connected here, so this check needs no server.
    EXPECT_EQ(pop.SetText(TESSARO_POP_COMMAND, "NOOP\r\nDELE 1"), TESSARO_POP_LINE_BREAK);
    EXPECT_EQ(pop.Error(), "Command must not contain CR, LF or NUL.");
}

TEST(PopValues, DefaultsAndTable) {
    PopClient pop;
    EXPECT_EQ(pop.Get(TESSARO_POP_REMOTE_PORT), 110);
    EXPECT_EQ(pop.Get(TESSARO_POP_MAX_LINE_SIZE), 2048);
    EXPECT_EQ(pop.Get(TESSARO_POP_SOCKET_HANDLE), -1);
    EXPECT_EQ(pop.Str(TESSARO_POP_LOCAL_FILE), "");
    // The Winsock properties sit in the component's own numbering, as offsets from
    // TESSARO_POP_WINSOCK_FIRST.
    EXPECT_EQ(pop.Get(TESSARO_POP_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED), 1);
    // Values that come from the server can be read but not set, and a write gets the same code as
    // an unknown number.
    EXPECT_EQ(pop.Set(TESSARO_POP_SERVER_REPLY, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(pop.Set(TESSARO_POP_MESSAGE_COUNT, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(pop.Set(23, 0), TESSARO_UNKNOWN_PROPERTY);
    // A null text stores the empty text.
    EXPECT_EQ(pop.Set(TESSARO_POP_USER, 0), 0);
    EXPECT_EQ(pop.Str(TESSARO_POP_USER), "");
    // An action number the component does not know does nothing and reports success, as does a
    // disconnect without a connection.
    EXPECT_EQ(pop.Action(99), 0);
    EXPECT_EQ(pop.Action(TESSARO_POP_ACTION_DISCONNECT), 0);
}

}  // namespace
}  // namespace tessaro::test
