// LineBuffer on its own: reads fed in as the receive loop feeds them, lines and pieces taken
// out as it takes them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/line_buffer.h"

namespace tessaro::test {
namespace {

// One result of Feed. `complete` is true for a line that NextLine returned and false for bytes
// taken because the buffer was full, so a test can tell "abcd" ended by a terminator from "abcd"
// cut by the capacity.
struct Out {
    std::string text;
    bool complete;
    bool operator==(const Out&) const = default;
};
// GoogleTest prints a failed comparison through this operator. It finds it by argument-dependent
// lookup, so the operator has to stay in the namespace of Out.
std::ostream& operator<<(std::ostream& os, const Out& o) {
    return os << '"' << o.text << '"' << (o.complete ? "" : " (piece)");
}

// Delivers what the receive loop would after each read: complete lines, then a full buffer's
// bytes as a piece. Bytes that do not fit wait for the next round, as they would in the socket.
std::vector<Out> Feed(LineBuffer& buffer, const std::vector<std::string>& reads) {
    std::vector<Out> out;
    // A copy, because the loop erases from `pending` what the buffer has taken.
    for (std::string pending : reads) {
        for (;;) {
            LineBuffer::Piece line;
            // Lines come out before room is asked for, so a zero `room` below means a full buffer
            // without a line end in it. In the other order, a full buffer holding "a\nb\n" would
            // come out as one piece.
            while (buffer.NextLine(&line))
                out.push_back({std::string(line.data, line.length), true});
            uint16_t room = 0;
            char* space = buffer.FreeSpace(&room);
            // With capacity 4, "abcd\nef\n" first fills the buffer with "abcd" and leaves as a
            // piece. The next round takes "\nef\n", which gives an empty line and "ef". `continue`
            // asks for space again, since `space` and `room` still describe the full buffer.
            if (room == 0) {
                LineBuffer::Piece all = buffer.TakeAll();
                out.push_back({std::string(all.data, all.length), false});
                continue;
            }
            // Tested only after lines and a full buffer are out, so a read that exactly fills the
            // buffer still gives its piece before the next read starts.
            if (pending.empty()) break;
            const size_t n = std::min<size_t>(room, pending.size());
            std::memcpy(space, pending.data(), n);
            // FreeSpace only lends the memory; the bytes count as held once Added is told how many
            // were written. The cast cannot lose bits, as n is at most `room`.
            buffer.Added(static_cast<uint16_t>(n));
            pending.erase(0, n);
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string terminator;
    // False: the whole terminator must match in order. True: each of its bytes ends a line, and a
    // CR LF pair counts as one end.
    bool characterSet;
    uint16_t capacity;
    // Each string is one read. The cuts matter: without a terminator every read is a line of its
    // own.
    std::vector<std::string> reads;
    std::vector<Out> lines;
    std::string left;  // still buffered afterwards
};

TEST(LineBuffer, SplitsAsTheConnectionDelivers) {
    // The set cases turn on what a leading LF means. After "A\r" the line is already out, so the
    // LF opening the next read belongs to that CR and gives no line. After "A\r\n" the pair is
    // finished, so a following "\r\n" is an empty line.
    const Case cases[] = {
        {"sequence keeps the tail", "\r\n", false, 2048, {"AB\r\nCD"}, {{"AB", true}}, "CD"},
        {"sequence across reads",
         "\r\n",
         false,
         2048,
         {"AB\r", "\nCD\r\n"},
         {{"AB", true}, {"CD", true}},
         ""},
        {"sequence empty lines",
         "\n",
         false,
         2048,
         {"\n\na\n"},
         {{"", true}, {"", true}, {"a", true}},
         ""},
        {"sequence CR alone is data", "\r\n", false, 2048, {"a\rb\r\n"}, {{"a\rb", true}}, ""},
        {"long terminator split three ways",
         "--END--",
         false,
         2048,
         {"x--E", "N", "D--y"},
         {{"x", true}},
         "y"},
        {"pieces of the capacity",
         "\n",
         false,
         4,
         {"0123456789"},
         {{"0123", false}, {"4567", false}},
         "89"},
        {"rest after pieces completes",
         "\n",
         false,
         4,
         {"0123456789", "\n"},
         {{"0123", false}, {"4567", false}, {"89", true}},
         ""},
        {"line exactly the capacity",
         "\n",
         false,
         4,
         {"abcd\nef\n"},
         {{"abcd", false}, {"", true}, {"ef", true}},
         ""},
        {"no terminator: one piece per read",
         "",
         false,
         2048,
         {"abc", "d\r\ne"},
         {{"abc", true}, {"d\r\ne", true}},
         ""},
        {"set: CR LF, CR and LF each end a line",
         "\r\n",
         true,
         2048,
         {"A\rB\nC\r\nD\n"},
         {{"A", true}, {"B", true}, {"C", true}, {"D", true}},
         ""},
        {"set: pair split between reads",
         "\r\n",
         true,
         2048,
         {"A\r", "\nB\r\n"},
         {{"A", true}, {"B", true}},
         ""},
        {"set: empty line after a whole pair at a read's end",
         "\r\n",
         true,
         2048,
         {"A\r\n", "\r\nB\r\n"},
         {{"A", true}, {"", true}, {"B", true}},
         ""},
        {"set: lone CR then CR is an empty line",
         "\r\n",
         true,
         2048,
         {"A\r", "\rB\n"},
         {{"A", true}, {"", true}, {"B", true}},
         ""},
        {"set: LF CR is two line ends",
         "\r\n",
         true,
         2048,
         {"A\n\rB\n"},
         {{"A", true}, {"", true}, {"B", true}},
         ""},
        {"set: tail kept", "\r\n", true, 2048, {"A\r\nBC"}, {{"A", true}}, "BC"},
        {"set: pieces",
         "\r\n",
         true,
         3,
         {"abcdefg\r\n"},
         {{"abc", false}, {"def", false}, {"g", true}},
         ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LineBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(k.capacity));
        ASSERT_TRUE(
            buffer.SetTerminator(k.terminator.data(), static_cast<uint16_t>(k.terminator.size())));
        buffer.SetCharacterSetMode(k.characterSet);
        EXPECT_EQ(Feed(buffer, k.reads), k.lines);
        // Feed never hands out an unfinished tail, so it is taken here: "x--END--y" gives the line
        // "x" and leaves "y".
        LineBuffer::Piece rest = buffer.TakeAll();
        EXPECT_EQ(std::string(rest.data, rest.length), k.left);
    }
}

TEST(LineBuffer, SplitIsIndependentOfReadBoundaries) {
    // Every way of cutting the stream in three gives the lines of the uncut stream: a search
    // that found nothing resumes correctly after one read and after the next. The streams hold
    // terminator heads that do not complete ("\r" alone, "--EN-").
    struct Mode {
        std::string terminator;
        bool characterSet;
        std::string stream;
    };
    // With the sequence "\r\n" this gives "one", an empty line and "two\rthree\n\nfour\r". As a
    // set it gives seven lines, because each lone CR or LF counts too. "five" stays buffered
    // either way.
    const std::string crlf = "one\r\n\r\ntwo\rthree\n\nfour\r\r\nfive";
    // In the last stream "b---END--" has one dash too many: the match starts at the second dash,
    // so the line is "b-". A search that drops a failed partial match without going back would
    // miss it.
    const Mode modes[] = {
        {"\r\n", false, crlf},
        {"\r\n", true, crlf},
        {"\n", false, crlf},
        {"\n", true, crlf},
        {"--END--", false, "a--EN--END--b---END--c--END-"},
    };
    for (const Mode& m : modes) {
        // Capacity 64 is larger than any of the streams, so no pieces arise whose limits would
        // depend on the cuts. A failed ASSERT leaves only this lambda, not the test.
        auto fresh = [&](LineBuffer& b) {
            ASSERT_TRUE(b.Allocate(64));
            ASSERT_TRUE(
                b.SetTerminator(m.terminator.data(), static_cast<uint16_t>(m.terminator.size())));
            b.SetCharacterSetMode(m.characterSet);
        };
        LineBuffer whole;
        fresh(whole);
        // The reference comes from the same class fed in one read, so this test proves
        // consistency; the table in the test above fixes what the lines are.
        const std::vector<Out> expected = Feed(whole, {m.stream});
        for (size_t i = 1; i < m.stream.size(); ++i) {
            // Starting at j == i makes the middle read empty, which covers the cuts in two as
            // well.
            for (size_t j = i; j < m.stream.size(); ++j) {
                SCOPED_TRACE(testing::Message() << m.terminator.size() << "-byte terminator, set "
                                                << m.characterSet << ", cuts " << i << " " << j);
                LineBuffer split;
                fresh(split);
                ASSERT_EQ(Feed(split, {m.stream.substr(0, i), m.stream.substr(i, j - i),
                                       m.stream.substr(j)}),
                          expected);
            }
        }
    }
}

TEST(LineBuffer, NewTerminatorOrModeSearchesHeldBytesAgain) {
    // A search that found no line must not let the next one skip bytes under other rules.
    struct Case {
        const char* name;
        std::string before;  // terminator of the fruitless search
        bool beforeSet;
        std::string after;
        bool afterSet;
    };
    // The held bytes are "ab\rxcd\r". Under each new rule the first match is at offset 2, while
    // the fruitless search has already passed it. A search resumed near the end could at best find
    // the last CR and return too long a line.
    const Case cases[] = {
        {"sequence to shorter sequence", "\r\n", false, "\r", false},
        {"sequence to character set", "\r\n", false, "\r\n", true},
        {"character set to sequence", "\n", true, "\rx", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LineBuffer buffer;
        ASSERT_TRUE(buffer.Allocate(64));
        ASSERT_TRUE(buffer.SetTerminator(k.before.data(), static_cast<uint16_t>(k.before.size())));
        buffer.SetCharacterSetMode(k.beforeSet);
        // Makes sure the first search really ran over all the bytes and found nothing, without
        // which the rest would prove little.
        EXPECT_EQ(Feed(buffer, {"ab\rxcd\r"}), std::vector<Out>{});
        // Each setter is called only for a real change, so the first case shows that SetTerminator
        // alone restarts the search and the second that SetCharacterSetMode alone does.
        if (k.after != k.before) {
            ASSERT_TRUE(
                buffer.SetTerminator(k.after.data(), static_cast<uint16_t>(k.after.size())));
        }
        if (k.afterSet != k.beforeSet) buffer.SetCharacterSetMode(k.afterSet);
        LineBuffer::Piece line;
        ASSERT_TRUE(buffer.NextLine(&line));
        EXPECT_EQ(std::string(line.data, line.length), "ab");
    }
}

TEST(LineBuffer, ByteAfterEveryPieceIsStorage) {
    // The connection writes a NUL behind each piece for the host; that byte must exist.
    LineBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(4));
    uint16_t room = 0;
    char* space = buffer.FreeSpace(&room);
    // The room is the bare capacity: the extra byte for the NUL is not offered to a read.
    ASSERT_EQ(room, 4);
    std::memcpy(space, "wxyz", 4);
    buffer.Added(4);
    LineBuffer::Piece all = buffer.TakeAll();
    ASSERT_EQ(all.length, 4);
    all.data[all.length] = 0;  // within the capacity + 1 bytes
    EXPECT_STREQ(all.data, "wxyz");
}

TEST(LineBuffer, ReallocationEmptiesAndKeepsTheTerminator) {
    LineBuffer buffer;
    ASSERT_TRUE(buffer.Allocate(8));
    ASSERT_TRUE(buffer.SetTerminator("\n", 1));
    // No "\n" in it, so the three bytes stay held and the next Allocate has something to discard.
    Feed(buffer, {"abc"});
    EXPECT_EQ(buffer.Count(), 3);
    ASSERT_TRUE(buffer.Allocate(16));
    EXPECT_EQ(buffer.Count(), 0);
    EXPECT_EQ(buffer.Capacity(), 16);
    EXPECT_STREQ(buffer.Terminator(), "\n");
    ASSERT_TRUE(buffer.SetTerminator(nullptr, 0));
    EXPECT_EQ(buffer.TerminatorLength(), 0);
    // EXPECT_STREQ tells a null pointer from "", so a cleared terminator must still be a readable
    // empty string.
    EXPECT_STREQ(buffer.Terminator(), "");
}

}  // namespace
}  // namespace tessaro::test
