// The engine's cap on collected lines, against a server scripted inside the test: a reply line
// or a header line beyond 65536 bytes fails the action and closes the connection, and the rest
// of the line is never collected.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pop_client.h"
#include "scripted_server.h"

namespace tessaro::test {
namespace {

constexpr size_t kCap = 65536;

struct Case {
    const char* name;
    size_t length;  // of the greeting line, or of the header line, without CR LF
    bool header;
    intptr_t code;
    const char* text;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

class PopLineCapScripted : public ::testing::TestWithParam<Case> {};

TEST_P(PopLineCapScripted, OverlongLineFailsTheActionAndClosesTheConnection) {
    const Case& k = GetParam();
    const std::string greeting =
        k.header ? "+OK ready\r\n" : "+OK " + std::string(k.length - 4, 'g') + "\r\n";
    ScriptedServer server(TESSARO_POP_PROTOCOL_TRACE, greeting);
    ASSERT_TRUE(server.Valid());
    server.On("USER u", "+OK\r\n");
    server.On("PASS ********", "+OK\r\n");
    const std::string field = "X-Long: ";
    server.On("RETR 1", "+OK\r\n" + field + std::string(k.length - field.size(), 'h') +
                            "\r\nSubject: s\r\n\r\nbody\r\n.\r\n");
    PopClient pop;
    pop.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        server.Event(e);
        return 0;
    };
    pop.Server(server.Port(), "u", "secret");
    intptr_t code = pop.Action(TESSARO_POP_ACTION_CONNECT);
    if (k.header) {
        ASSERT_EQ(code, 0) << pop.Error();
        pop.Set(TESSARO_POP_MESSAGE_NUMBER, 1);
        code = pop.Action(TESSARO_POP_ACTION_RETRIEVE);
    }
    EXPECT_EQ(code, k.code);
    if (k.code == 0) {
        ASSERT_FALSE(k.header ? pop.Headers().empty() : pop.Traces(1).empty());
        const size_t collected =
            k.header ? field.size() + pop.Headers()[0].second.size() : pop.Traces(1)[0].text.size();
        EXPECT_EQ(collected, k.length) << "not collected whole";
        EXPECT_TRUE(pop.Connected());
        return;
    }
    EXPECT_EQ(pop.Error(), k.text);
    EXPECT_FALSE(pop.Connected());
    EXPECT_LE(pop.Str(TESSARO_POP_SERVER_REPLY).size(), kCap);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PopLineCapScripted,
    ::testing::Values(Case{"ReplyAtTheCap", kCap, false, 0, ""},
                      Case{"ReplyBeyondTheCap", 4 * kCap, false, TESSARO_LINE_TOO_LONG,
                           "Reply line longer than 65536 bytes."},
                      Case{"HeaderAtTheCap", kCap, true, 0, ""},
                      Case{"HeaderBeyondTheCap", kCap + 1, true, TESSARO_LINE_TOO_LONG,
                           "Header line longer than 65536 bytes."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaro::test
