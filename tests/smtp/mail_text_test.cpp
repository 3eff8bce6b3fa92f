// The routines beside the mail clients: header folding, dot-stuffing (whole texts and streams
// in blocks) and the sender and address-list parsers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/clients/address_list.h"
#include "components/clients/dot_stuffing.h"
#include "components/clients/header_folding.h"

namespace tessaro {
namespace {

std::string Folded(const std::string& value, uint16_t width) {
    TextValue out;
    EXPECT_TRUE(StoreFoldedHeader(out, value.c_str(), width));
    return out.c_str();
}

std::vector<std::string> PhysicalLines(const std::string& folded) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t cut; (cut = folded.find("\r\n\t", at)) != std::string::npos; at = cut + 3)
        lines.push_back(folded.substr(at, cut - at));
    lines.push_back(folded.substr(at));
    return lines;
}

TEST(HeaderFolding, LongValueBreaksOnlyAtCommaOrBlankAfterWidthLessOne) {
    std::string subject;
    for (int i = 0; subject.size() < 150; ++i) subject += "word" + std::to_string(i) + " ";
    subject += "end,of,it";
    const std::string folded = Folded(subject, 72);
    const std::vector<std::string> lines = PhysicalLines(folded);
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size()) {
            EXPECT_GE(lines[i].size(), 71u) << lines[i];
        }
        joined += lines[i];
        // The blank a break replaced is gone; a comma stays at the line's end.
        if (i + 1 < lines.size() && lines[i].back() != ',') joined += " ";
    }
    EXPECT_EQ(joined, subject);
    EXPECT_EQ(Folded(subject, 0), subject);
}

TEST(HeaderFolding, Cases) {
    struct Case {
        const char* value;
        uint16_t width;
        const char* stored;
    } cases[] = {
        {"a\r\nb\nc\rd", 0, "a  b c d"},       // line breaks become spaces
        {"a\r\nb", 72, "a  b"},                // also when folding
        {"abcdef ghi", 4, "abcdef\r\n\tghi"},  // a run is never broken inside
        {"abc,def,ghi", 3, "abc,\r\n\tdef,\r\n\tghi"},
        {"ab cd ", 2, "ab\r\n\tcd"},  // no break after the last character
        {"abcdefgh", 3, "abcdefgh"},
        {"", 72, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Folded(c.value, c.width), c.stored) << c.value;
}

TEST(DotStuffing, LeadingDotsOfEveryLineAreDoubled) {
    struct Case {
        const char* text;
        const char* stuffed;
    } cases[] = {
        {".first\r\n.\r\nmid.dle\r\n..two\n.lf", "..first\r\n..\r\nmid.dle\r\n...two\n..lf"},
        {"no dots", "no dots"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TextValue out;
        ASSERT_TRUE(StoreDotStuffed(out, c.text));
        EXPECT_EQ(std::string(out.c_str()), c.stuffed);
    }
}

TEST(DotStuffing, StreamRemembersTheLineStartAcrossBlocks) {
    const std::string text = "a\n.b\n.\n..\nc.";
    std::string whole(2 * text.size(), 0);
    whole.resize(DotStuffer().Stuff(text.data(), text.size(), whole.data()));
    for (size_t block = 1; block <= text.size(); ++block) {
        DotStuffer stuffer;
        std::string out;
        for (size_t at = 0; at < text.size(); at += block) {
            const size_t n = std::min(block, text.size() - at);
            std::string part(DotStuffer::MaxOutput(n), 0);
            part.resize(stuffer.Stuff(text.data() + at, n, part.data()));
            out += part;
        }
        EXPECT_EQ(out, whole) << "block " << block;
    }
    EXPECT_EQ(whole, "a\n..b\n..\n...\nc.");
    DotStuffer continuing;
    continuing.Continue();
    char out[4];
    EXPECT_EQ(std::string(out, continuing.Stuff(".x", 2, out)), ".x");
}

TEST(SenderAddress, Cases) {
    struct Case {
        const char* from;
        const char* address;
        bool raw;
    } cases[] = {
        {"John Smith <john@example.com>", "john@example.com", false},
        {"john@example.com", "john@example.com", false},
        {"<john@example.com>", "john@example.com", false},
        {"\"Smith, J\" <john@example.com> (work)", "john@example.com", false},
        {"Name <unclosed@example.com", "unclosed@example.com", false},
        {"\x07<> SIZE=100", "<> SIZE=100", true},
        {"<\x07raw>", "raw", true},
    };
    for (const Case& c : cases) {
        const AddressText a = SenderAddress(c.from);
        EXPECT_EQ(std::string(a.data, a.length), c.address) << c.from;
        EXPECT_EQ(a.raw, c.raw) << c.from;
    }
    const std::string huge = "<" + std::string(300, 'x') + ">";
    EXPECT_EQ(SenderAddress(huge.c_str()).length, kMaxAddressLength);
}

std::vector<std::string> Addresses(const char* list) {
    std::vector<std::string> out;
    ForEachAddress(list, [&](const char* a, size_t n) {
        out.emplace_back(a, n);
        return 0;
    });
    return out;
}

TEST(AddressList, Cases) {
    using V = std::vector<std::string>;
    struct Case {
        const char* list;
        V addresses;
    } cases[] = {
        {"a@x.org, \"Doe, John\" <john@x.org> (home), b@y.org",
         V{"a@x.org", "john@x.org", "b@y.org"}},
        {"(only a comment)", V{}},
        {", ,,", V{}},
        {"  spaced@x.org  ", V{"spaced@x.org"}},
        {"a@x.org (nested (comment) here) , c@z.org", V{"a@x.org", "c@z.org"}},
        {"Name <a@x.org> trailing, b@y.org", V{"a@x.org", "b@y.org"}},
        {"a@x.org,\r\n\tb@y.org", V{"a@x.org", "b@y.org"}},  // folded like plain
        {"(c) a@x.org", V{"a@x.org"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Addresses(c.list), c.addresses) << c.list;
}

TEST(AddressList, StopsAtTheFirstFailure) {
    int calls = 0;
    EXPECT_EQ(ForEachAddress("a, b, c", [&](const char*, size_t) { return ++calls == 2 ? 7 : 0; }),
              7);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tessaro
