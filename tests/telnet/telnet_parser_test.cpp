// The Telnet receive parser on its own: what each byte sequence reports, fed whole, cut in two
// at every point and byte by byte (a command across reads), and subnegotiations that break
// the rules: bare SE among the parameters, IAC IAC before SE, a missing IAC SE, an over-long
// one and one that never ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/remote/telnet_parser.h"

namespace tessaro::test {
namespace {

// One report, written as text: "D:bytes", "C:code", "WILL:opt", "SB:bytes", "TOO-LONG".
class Log final : public TelnetSink {
public:
    std::vector<std::string> events;

    void OnData(char* data, uint16_t length) override {
        data[length] = 0;  // the byte after belongs to the caller's buffer
        Add("D:" + std::string(data, length));
    }
    void OnCommand(uint8_t code) override { Add("C:" + std::to_string(code)); }
    void OnOption(uint8_t verb, uint8_t option) override {
        static const char* const kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
        Add(std::string(kVerbs[verb - 251]) + ":" + std::to_string(option));
    }
    void OnSubOption(char* data, uint16_t length) override {
        data[length] = 0;
        Add("SB:" + std::string(data, length));
    }
    void OnSubOptionTooLong() override { Add("TOO-LONG"); }

    // Adjacent data runs joined, so that streams cut at different points compare.
    std::vector<std::string> Merged() const {
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (!out.empty() && e.rfind("D:", 0) == 0 && out.back().rfind("D:", 0) == 0)
                out.back() += e.substr(2);
            else
                out.push_back(e);
        }
        return out;
    }

private:
    void Add(std::string e) { events.push_back(std::move(e)); }
};

// Feeds each chunk from a buffer of its own, one byte longer, as the connection does.
void Feed(TelnetParser& parser, const std::string& chunk) {
    std::vector<char> copy(chunk.begin(), chunk.end());
    copy.push_back('\x7f');
    parser.Feed(copy.data(), static_cast<uint16_t>(chunk.size()));
}

std::vector<std::string> ParseWhole(const std::string& stream) {
    Log log;
    TelnetParser parser(log);
    Feed(parser, stream);
    return log.events;
}

const std::string kIac = "\xff";
const std::string kSb = kIac + "\xfa";
const std::string kSe = kIac + "\xf0";

struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> events;  // as reported for the stream fed whole
};

std::vector<Case> Cases() {
    return {
        {"plain data and an escaped 255", "AB" + kIac + kIac + "C", {"D:AB", "D:\xff", "D:C"}},
        {"option requests",
         kIac + "\xfd\x18" + kIac + "\xfe\x01" + kIac + "\xfb\x03" + kIac + "\xfc\x05",
         {"DO:24", "DONT:1", "WILL:3", "WONT:5"}},
        {"commands, SE outside a subnegotiation among them",
         "x" + kIac + "\xf1" + kIac + "\xf4" + kIac + "\xf0" + "y",
         {"D:x", "C:241", "C:244", "C:240", "D:y"}},
        {"a subnegotiation", kSb + "\x18\x01" + kSe, {"SB:" + kSb + "\x18\x01" + kIac}},
        {"a bare 240 is a parameter (a window 240 wide)",
         kSb + std::string("\x1f\x00\xf0\x00\x18", 5) + kSe + "z",
         {"SB:" + kSb + std::string("\x1f\x00\xf0\x00\x18", 5) + kIac, "D:z"}},
        {"IAC IAC stays two bytes, and the SE after it is a parameter",
         kSb + "\x18" + kIac + kIac + "\xf0" + "q" + kSe,
         {"SB:" + kSb + "\x18" + kIac + kIac + "\xf0" + "q" + kIac}},
        {"a command inside a subnegotiation ends it: the IAC SE was left off",
         kSb + "\x18\x01" + kIac + "\xf1" + "hi" + kIac + "\xfd\x01",
         {"SB:" + kSb + "\x18\x01" + kIac, "C:241", "D:hi", "DO:1"}},
        {"an option request inside a subnegotiation ends it too",
         kSb + "\x18" + kIac + "\xfb\x01",
         {"SB:" + kSb + "\x18" + kIac, "WILL:1"}},
        {"an empty subnegotiation", kSb + "\x18" + kSe, {"SB:" + kSb + "\x18" + kIac}},
    };
}

TEST(TelnetParser, ReportsEachSequence) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseWhole(c.stream), c.events);
    }
}

TEST(TelnetParser, AnyCutBetweenReadsReportsTheSame) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Log whole;
        TelnetParser wholeParser(whole);
        Feed(wholeParser, c.stream);
        for (size_t cut = 1; cut < c.stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            Log log;
            TelnetParser parser(log);
            Feed(parser, c.stream.substr(0, cut));
            Feed(parser, c.stream.substr(cut));
            EXPECT_EQ(log.Merged(), whole.Merged());
        }
        Log bytes;
        TelnetParser byteParser(bytes);
        for (char b : c.stream) Feed(byteParser, std::string(1, b));
        EXPECT_EQ(bytes.Merged(), whole.Merged());
    }
}

TEST(TelnetParser, OverlongSubnegotiationIsCutOnceAndWhatFollowsIsKept) {
    const std::string parameters(1500, 'a');
    const std::vector<std::string> events =
        ParseWhole(kSb + "\x18" + parameters + kSe + "after" + kIac + "\xfd\x18");
    // Its first 1022 bytes and the IAC before SE.
    const std::string kept = kSb + "\x18" + std::string(1019, 'a') + kIac;
    ASSERT_EQ(kept.size(), kTelnetSubOptionLimit);
    EXPECT_EQ(events, (std::vector<std::string>{"TOO-LONG", "SB:" + kept, "D:after", "DO:24"}));
}

TEST(TelnetParser, SubnegotiationThatNeverEndsHoldsNoMoreThanItsLimit) {
    Log log;
    TelnetParser parser(log);
    Feed(parser, kSb + "\x18");
    const std::string block(4096, 'x');
    for (int i = 0; i < 256; ++i) Feed(parser, block);  // 1 MiB of parameters
    EXPECT_EQ(log.events, std::vector<std::string>{"TOO-LONG"});
    EXPECT_EQ(parser.CommandLength(), kTelnetSubOptionLimit);
    // The first command after it ends it, and the session goes on.
    Feed(parser, kIac + "\xf1" + "more");
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[1].size(), 3u + kTelnetSubOptionLimit);
    EXPECT_EQ(log.events[2], "C:241");
    EXPECT_EQ(log.events[3], "D:more");
}

TEST(TelnetParser, ResetForgetsAnUnfinishedSequence) {
    Log log;
    TelnetParser parser(log);
    Feed(parser, kSb + "\x18" + "half");
    parser.Reset();
    Feed(parser, "hello");
    EXPECT_EQ(log.events, std::vector<std::string>{"D:hello"});
}

}  // namespace
}  // namespace tessaro::test
