// VOZiru against real servers: the greeting of a mail server and a web server's response,
// read as CR LF lines.
#include <gtest/gtest.h>

#include <string>

#include "peers/peers.h"
#include "voziru_client.h"

namespace tessaro::test {
namespace {

// Runs the client against two live servers, one speaking SMTP and one HTTP, and checks that their
// output comes back as separate lines. Both tests connect through ConnectLines, send one request
// that makes the server hang up, and pump until ConnectionClosed, so the reply is judged once it
// is whole.
constexpr const char* kLoopback = "127.0.0.1";

// Returns void because gtest's ASSERT macros need that. The terminator is set before connecting,
// so it applies from the first byte.
void ConnectLines(Client& c, uint16_t port) {
    ASSERT_EQ(c.SetData(TESSARO_VOZIRU_LINE_TERMINATOR, "\r\n"), 0);
    ASSERT_EQ(c.SetText(TESSARO_VOZIRU_REMOTE_HOST, kLoopback), 0);
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_REMOTE_PORT, port), 0);
    ASSERT_EQ(c.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0) << c.Error();
    ASSERT_TRUE(c.PumpUntil([&] { return c.Count(TESSARO_VOZIRU_CONNECT_DONE) > 0; }));
    ASSERT_EQ(c.rec.Last(TESSARO_VOZIRU_CONNECT_DONE)->values[0], 0);
}

bool WaitClosed(Client& c) {
    return c.PumpUntil([&] { return c.Count(TESSARO_VOZIRU_CONNECTION_CLOSED) > 0; });
}

TEST(VOZiruRealPeers, ReadsTheMailServersGreetingAndItsGoodbye) {
    SmtpPeer smtp;
    TESSARO_SKIP_WITHOUT(smtp);
    Client c;
    ConnectLines(c, smtp.Port());
    ASSERT_TRUE(c.PumpUntil([&] { return !c.Data().empty(); }));
    const Received greeting = c.Data()[0];
    EXPECT_TRUE(greeting.complete);
    // The space matters: in SMTP "220-" would announce more greeting lines, and the next
    // assertions count on exactly one.
    EXPECT_EQ(greeting.text.rfind("220 ", 0), 0u) << greeting.text;
    EXPECT_NE(greeting.text.find(SmtpPeer::kHostName), std::string::npos) << greeting.text;

    ASSERT_EQ(c.SetData(TESSARO_VOZIRU_SEND_DATA, "QUIT\r\n"), 0) << c.Error();
    ASSERT_TRUE(WaitClosed(c));
    ASSERT_EQ(c.Data().size(), 2u);
    EXPECT_EQ(c.Data()[1].text.rfind("221", 0), 0u) << c.Data()[1].text;
    EXPECT_EQ(c.rec.Last(TESSARO_VOZIRU_CONNECTION_CLOSED)->values[0], 0);
    EXPECT_FALSE(c.Connected());
}

TEST(VOZiruRealPeers, ReadsAWebServersResponseLineByLine) {
    NginxPeer web;
    TESSARO_SKIP_WITHOUT(web);
    Client c;
    ConnectLines(c, web.Port());
    ASSERT_EQ(
        c.SetData(TESSARO_VOZIRU_SEND_DATA, "GET /index.html HTTP/1.0\r\nHost: localhost\r\n\r\n"),
        0)
        << c.Error();
    ASSERT_TRUE(WaitClosed(c));
    const auto lines = c.Data();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, "HTTP/1.1 200 OK");
    size_t blank = 0;
    long contentLength = -1;
    // Index 0 is the status line, so blank can use 0 for "not found".
    for (size_t i = 1; i < lines.size() && !blank; ++i) {
        EXPECT_TRUE(lines[i].complete) << lines[i].text;
        if (lines[i].text.empty()) blank = i;
        // The prefix is 16 characters long, hence substr(16): "Content-Length: 42" yields 42.
        if (lines[i].text.rfind("Content-Length: ", 0) == 0)
            contentLength = std::stol(lines[i].text.substr(16));
    }
    ASSERT_NE(blank, 0u) << "no empty line after the header";
    std::string body;
    // Puts back the CR LF that splitting removed. An unterminated last piece gets none, which
    // keeps the body exact to the byte.
    for (size_t i = blank + 1; i < lines.size(); ++i)
        body += lines[i].text + (lines[i].complete ? "\r\n" : "");
    EXPECT_EQ(body, NginxPeer::kIndexBody);
    EXPECT_EQ(contentLength, static_cast<long>(body.size()));
    EXPECT_EQ(c.rec.Last(TESSARO_VOZIRU_CONNECTION_CLOSED)->values[0], 0);
}

}  // namespace
}  // namespace tessaro::test
