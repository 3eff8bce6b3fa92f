// The IMAP reply parsers on their own, for what the real server in the other suites does not
// send: literal markers of every kind, quoting and grouping corners, group addresses and a
// multipart directly inside a multipart.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/clients/imap_fetch.h"
#include "components/clients/imap_tokens.h"

namespace tessaro {
namespace {

// Copies each token by its data and length into a string of its own, until Next returns false.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    ImapTokenizer t(text.data(), text.size());
    for (ImapToken token; t.Next(&token);) out.emplace_back(token.data, token.length);
    return out;
}

// Builds the result from pointer and size, so a zero byte in the value would not cut it short.
std::string Unquoted(const std::string& token) {
    TextValue out;
    AppendUnquoted({token.data(), token.size()}, out);
    return std::string(out.c_str(), out.size());
}

TEST(ImapParse, LiteralMarkersAreSizesOfAtMost32BitsThatBeginAToken) {
    // The limit is on the value and on the digits: 4294967295 is the largest 32-bit size and
    // passes, 4294967296 is one too many, and 00000000001 is refused although its value is only 1.
    // A marker has to end the line, so "{5})" is no marker at all, while braces in the right place
    // with bad contents are Invalid rather than None.
    const struct {
        const char* line;
        LiteralMarker marker;
        uint32_t size;
    } cases[] = {
        {"* 1 FETCH (RFC822.TEXT {12}", LiteralMarker::Valid, 12},
        {"* 1 FETCH (RFC822.TEXT {0}", LiteralMarker::Valid, 0},
        {"{4294967295}", LiteralMarker::Valid, 4294967295u},
        {"* LIST () \"/\" (x}", LiteralMarker::None, 0},  // an atom may end in "}"
        {"* 1 FETCH (X foo{3}", LiteralMarker::None, 0},  // a "{" inside a token
        {"* 1 FETCH (X {5})", LiteralMarker::None, 0},
        {"* 1 FETCH (X {}", LiteralMarker::Invalid, 0},
        {"* 1 FETCH (X {12a}", LiteralMarker::Invalid, 0},
        {"* 1 FETCH (X {-1}", LiteralMarker::Invalid, 0},
        {"* 1 FETCH (X {4294967296}", LiteralMarker::Invalid, 0},
        {"* 1 FETCH (X {00000000001}", LiteralMarker::Invalid, 0},
    };
    for (const auto& c : cases) {
        uint32_t size = 0;
        EXPECT_EQ(FindLiteralMarker(c.line, std::strlen(c.line), &size), c.marker) << c.line;
        // For the other two markers the size column is not compared, so these cases promise
        // nothing about what the parser leaves in size.
        if (c.marker == LiteralMarker::Valid) {
            EXPECT_EQ(size, c.size) << c.line;
        }
    }
}

TEST(ImapParse, TokensKeepQuotesGroupsBracketsAndJoinedLiteralsWhole) {
    EXPECT_EQ(Tokens("* 1 FETCH (A \"b c\") NIL"),
              (std::vector<std::string>{"*", "1", "FETCH", "(A \"b c\")", "NIL"}));
    // The literal announces 5 bytes, which are exactly a) "b after the line break. Its parenthesis
    // and its lone quote must not count as grouping or quoting, or the group would end too early.
    // The quoted string holds an escaped quote and a parenthesis for the same reason.
    const std::string group =
        "(A \"q\\\"uo) te\" (d (e))(f) BODY[HEADER.FIELDS (X Y)] {5}\r\n"
        "a) \"b z)";
    // The whole group comes out as one token first. A tokenizer made from that token then walks
    // its inside, so the outer parentheses appear in none of the parts.
    ImapTokenizer outer(group.data(), group.size());
    ImapToken whole;
    ASSERT_TRUE(outer.Next(&whole));
    std::vector<std::string> parts;
    ImapTokenizer t(whole);
    for (ImapToken token; t.Next(&token);) parts.emplace_back(token.data, token.length);
    // (d (e)) and (f) touch without a space and are still two tokens.
    EXPECT_EQ(parts, (std::vector<std::string>{"A", "\"q\\\"uo) te\"", "(d (e))", "(f)",
                                               "BODY[HEADER.FIELDS (X Y)]", "{5}\r\na) \"b", "z"}));
    EXPECT_EQ(Unquoted(parts[1]), "q\"uo) te");
    EXPECT_EQ(Unquoted(parts[5]), "a) \"b");
    EXPECT_EQ(Unquoted("plain"), "plain");
    // A literal whose bytes the text does not hold gives what is there.
    EXPECT_EQ(Unquoted("{10}\r\nabc"), "abc");
}

TEST(ImapParse, GroupAddressesAndNilListsAddNoAddress) {
    // The third field is a group: a mailbox name without a host opens it and an entry of four NILs
    // closes it, so neither is an address. The sixth field holds two real addresses, the second
    // with its name sent as a 3-byte literal.
    const std::string envelope =
        "(NIL NIL ((NIL NIL \"undisclosed\" NIL)(NIL NIL NIL NIL)) NIL NIL "
        "((\"A\" NIL \"a\" \"b\")({3}\r\nB C NIL \"c\" \"d\")) NIL NIL NIL NIL)";
    TextValue f[10];
    const ImapEnvelope to = {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]};
    ASSERT_EQ(ReadEnvelope({envelope.data(), envelope.size()}, to), 0);
    // A NIL in the first field is kept as the text "NIL", whereas a list with only group markers
    // gives an empty value.
    EXPECT_EQ(std::string(f[0].c_str()), "NIL");
    EXPECT_EQ(f[2].size(), 0u);
    // Addresses are separated by a zero byte, hence the explicit length: 9 bytes, the zero, and 9
    // more make 19. A name that came quoted keeps its quotes, one that came as a literal has none.
    EXPECT_EQ(std::string(f[5].c_str(), f[5].size()), std::string("\"A\" <a@b>\0B C <c@d>", 19));
}

TEST(ImapParse, AMultipartInsideAMultipartReportsItsPartsUnderItsNumber) {
    // The inner multipart is part 1 of the outer one, so its two texts become 1.1 and 1.2 and the
    // image becomes 2. The multiparts themselves are not reported.
    const std::string body =
        "(((\"text\" \"plain\" NIL NIL NIL \"7bit\" 1 1)(\"text\" \"html\" NIL NIL NIL \"7bit\" 2 "
        "1) "
        "\"alternative\")(\"image\" \"png\" (\"NAME\" \"p.png\") NIL NIL \"base64\" 3) \"mixed\")";
    std::vector<std::string> parts;
    // An empty file name leaves two spaces in a row, as in "1.1 text/plain  1". The last number is
    // the size in bytes, not the line count that follows it for text parts.
    const ImapPartReport report = [&](const ImapBodyPart& p) {
        parts.push_back(std::string(p.partId) + " " + p.contentType + " " + p.fileName + " " +
                        std::to_string(p.size));
    };
    TextValue type, encoding;
    // Starts at a value no size can have, so that an untouched size can be told from one set to 0.
    int32_t size = -1;
    ASSERT_EQ(ReadBodyStructure({body.data(), body.size()}, &type, &encoding, &size, report), 0);
    EXPECT_EQ(parts, (std::vector<std::string>{"1.1 text/plain  1", "1.2 text/html  2",
                                               "2 image/png p.png 3"}));
    EXPECT_EQ(size, -1);  // a multipart body leaves the size alone
}

}  // namespace
}  // namespace tessaro
