// The routines beside the mail clients: header folding, dot-stuffing (whole texts and streams
// in blocks) and the sender and address-list parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "components/clients/address_list.h"
#include "components/clients/dot_stuffing.h"
#include "components/clients/header_folding.h"
#include "net/trace_secret.h"

namespace tessaro {
namespace {

// Stores `value` folded at `width` and gives a copy that outlives the TextValue. A width of 0
// turns folding off, though line breaks in the value still become spaces. A failed store is
// recorded as a test failure, and the caller goes on.
std::string Folded(const std::string& value, uint16_t width) {
    TextValue out;
    EXPECT_TRUE(StoreFoldedHeader(out, value.c_str(), width));
    return out.c_str();
}

// Splits at each CR LF TAB, the three bytes a fold inserts, and drops them. "ab\r\n\tcd" is cut at
// 2 and resumes at 5, giving "ab" and "cd"; a text without a fold comes back as one line.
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
    // Grows to 151 characters with word22, so at width 72 there must be at least one break. The
    // tail adds commas with no blanks between them.
    for (int i = 0; subject.size() < 150; ++i) subject += "word" + std::to_string(i) + " ";
    subject += "end,of,it";
    const std::string folded = Folded(subject, 72);
    const std::vector<std::string> lines = PhysicalLines(folded);
    ASSERT_GE(lines.size(), 2u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + 1 < lines.size()) {
            // Only a lower bound of 72 - 1 holds: a line runs on past the width until a comma or
            // blank turns up. The last line is exempt, as it takes what is left.
            EXPECT_GE(lines[i].size(), 71u) << lines[i];
        }
        joined += lines[i];
        // The blank a break replaced is gone; a comma stays at the line's end.
        if (i + 1 < lines.size() && lines[i].back() != ',') joined += " ";
    }
    EXPECT_EQ(joined, subject);
    // Width 0 leaves even this long value in one piece.
    EXPECT_EQ(Folded(subject, 0), subject);
}

// The width says when a break becomes possible, not where it falls. At width 3 "abc,def,ghi"
// breaks after each comma, since "abc," already has its 2 characters; the comma stays, while a
// blank at a break is replaced. CR and LF each become a space of their own, hence two for a CR LF.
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

// A line holding a single dot ends a mail in SMTP, so a dot that starts a line has to be doubled
// to pass as text. CR LF counts as one line end but LF CR as two: "c\n\rd" becomes "c\r\n\r\nd".
// Dots inside a line stay single.
TEST(DotStuffing, LineEndsBecomeCrLfAndLeadingDotsOfEveryLineAreDoubled) {
    struct Case {
        const char* text;
        const char* stuffed;
    } cases[] = {
        {".first\r\n.\r\nmid.dle\r\n..two\n.lf", "..first\r\n..\r\nmid.dle\r\n...two\r\n..lf"},
        {"a\rb\r\r\nc\n\rd\r", "a\r\nb\r\n\r\nc\r\n\r\nd\r\n"},
        {"\r.cr\n.lf", "\r\n..cr\r\n..lf"},
        {"no dots", "no dots"},
        {"", ""},
    };
    for (const Case& c : cases) {
        TextValue out;
        ASSERT_TRUE(StoreDotStuffed(out, c.text));
        EXPECT_EQ(std::string(out.c_str()), c.stuffed);
    }
}

TEST(DotStuffing, StreamRemembersTheLineStartAndACrAcrossBlocks) {
    const std::string text = "a\n.b\r\n.\r\r\n..\rc.\r";
    // Twice the input is the worst case, as one byte becomes at most two: a lone LF turns into CR
    // LF, a leading dot into two. The resize then cuts the string to the count Stuff returned.
    std::string whole(2 * text.size(), 0);
    whole.resize(DotStuffer().Stuff(text.data(), text.size(), whole.data()));
    // Block size 1 parts every CR from its LF and every dot from the line end before it; the
    // largest size passes the text in a single call.
    for (size_t block = 1; block <= text.size(); ++block) {
        // A new one for each block size, because it carries its position in the line from call to
        // call.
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
    // The loop only shows that all the splits agree with each other; this holds them to the right
    // text.
    EXPECT_EQ(whole, "a\r\n..b\r\n..\r\n\r\n...\r\nc.\r\n");
    DotStuffer continuing;
    // After Continue the first byte is not taken for the start of a line, so the dot in ".x" stays
    // single.
    continuing.Continue();
    char out[4];
    EXPECT_EQ(std::string(out, continuing.Stuff(".x", 2, out)), ".x");
}

// The address is what stands in angle brackets, or the whole text if there are none; a bracket
// left open runs to the end. A \x07 at the start of the text or of the bracketed part is dropped
// and sets `raw`; at the start of the text, what follows is kept as written, brackets included.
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
    // Given whole: cut, it would be another address; the client refuses it.
    const std::string huge = "<" + std::string(300, 'x') + ">";
    EXPECT_EQ(SenderAddress(huge.c_str()).length, 300u);
}

// Collects what ForEachAddress hands out. Each piece comes as a pointer and a length, and the 0
// returned tells it to go on.
std::vector<std::string> Addresses(const char* list) {
    std::vector<std::string> out;
    ForEachAddress(list, [&](const char* a, size_t n) {
        out.emplace_back(a, n);
        return 0;
    });
    return out;
}

// Commas separate entries only outside quotes and comments, so "Doe, John" stays part of one
// entry. Entries that hold nothing but blanks or a comment yield no address at all, not an empty
// one.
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
    // The callback returns 0 for "a" and 7 for "b". That first nonzero answer becomes the result,
    // and "c" is never visited.
    EXPECT_EQ(ForEachAddress("a, b, c", [&](const char*, size_t) { return ++calls == 2 ? 7 : 0; }),
              7);
    EXPECT_EQ(calls, 2);
}

TEST(TraceSecret, CommandLinesAreTracedWithTheirSecretMasked) {
    struct Case {
        const char* line;
        const char* traced;
    } cases[] = {
        {"PASS hunter2", "PASS ********"},
        {"  pass hunter2", "  pass ********"},
        {"PASS", "PASS"},
        {"ACCT project-42", "ACCT ********"},
        {"AUTH PLAIN AGFsaWNlAHNlY3JldA==", "AUTH PLAIN ********"},
        {"auth\tlogin  dXNlcg==", "auth\tlogin  ********"},
        {"AUTH LOGIN", "AUTH LOGIN"},
        {"AUTHINFO PASS hunter2", "AUTHINFO PASS ********"},
        {"AUTHINFO USER me", "AUTHINFO USER me"},
        {"AUTHINFO SASL PLAIN AGFsaWNl", "AUTHINFO SASL PLAIN ********"},
        {"LOGIN me hunter2", "LOGIN me ********"},
        {"x0001 LOGIN me hunter2", "x0001 LOGIN me ********"},
        {"x0002 authenticate PLAIN AGFs", "x0002 authenticate PLAIN ********"},
        {"USER pass", "USER pass"},
        {"PASSWORD x", "PASSWORD x"},
        {"MAIL FROM:<pass@example.com>", "MAIL FROM:<pass@example.com>"},
    };
    for (const Case& c : cases) {
        // A mask remembers whether an authentication exchange is open, so each row gets its own.
        TraceSecretMask mask;
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.line);
        // Command rewrites the text in place and the mask can be longer than the secret, as with
        // "AGFs", whose four characters become eight asterisks. The limit is the buffer's size
        // less one, which leaves room for the NUL.
        mask.Command(text, std::strlen(text), sizeof text - 1);
        EXPECT_STREQ(text, c.traced) << c.line;
    }
    // The mask stays inside the trace's limit.
    char cut[] = "PASS hunter2";
    TraceSecretMask mask;
    // "PASS " takes five of the eight bytes allowed, so only three asterisks fit.
    EXPECT_EQ(mask.Command(cut, std::strlen(cut), 8), 8u);
    EXPECT_STREQ(cut, "PASS ***");
}

// After an authentication command, a 334 or a + opens the exchange, and the client's next line is
// masked whole because it carries no keyword to go by. Any other reply ends it: after the 235,
// NOOP is traced in the clear again.
TEST(TraceSecret, AnswersToAuthenticationChallengesAreMaskedWhole) {
    struct Step {
        const char* command;  // traced as `traced`, then the server answers `reply`
        const char* traced;
        const char* reply;
    };
    const std::vector<std::vector<Step>> exchanges = {
        {{"AUTH LOGIN", "AUTH LOGIN", "334 VXNlcm5hbWU6"},
         {"dXNlcg==", "********", "334 UGFzc3dvcmQ6"},
         {"cGFzcw==", "********", "235 2.7.0 Authentication successful"},
         {"NOOP", "NOOP", "250 OK"}},
        {{"AUTH PLAIN", "AUTH PLAIN", "+ "},
         {"AGFsaWNl", "********", "+OK Logged in."},
         {"STAT", "STAT", "+OK 1 2"}},
        {{"x1 AUTHENTICATE LOGIN", "x1 AUTHENTICATE LOGIN", "+"},
         {"dXNlcg==", "********", "x1 NO failed"},
         {"x2 NOOP", "x2 NOOP", "x2 OK"}},
        // A challenge code with no exchange open is no challenge.
        {{"NOOP", "NOOP", "334 x"}, {"RSET", "RSET", "+ x"}, {"QUIT", "QUIT", "221 bye"}},
    };
    for (const auto& steps : exchanges) {
        // One mask serves the whole exchange, since what it learns from a reply decides how the
        // next command is traced.
        TraceSecretMask mask;
        for (const Step& s : steps) {
            char text[64];
            std::snprintf(text, sizeof text, "%s", s.command);
            mask.Command(text, std::strlen(text), sizeof text - 1);
            EXPECT_STREQ(text, s.traced) << s.command;
            // Has to follow the check of its own command: the reply bears on the next line only.
            mask.Reply(s.reply, std::strlen(s.reply));
        }
    }
}

}  // namespace
}  // namespace tessaro
