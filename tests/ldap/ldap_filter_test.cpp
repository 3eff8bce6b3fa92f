// Filter texts to their BER encodings, and the texts that must be refused with a code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ber/ber_writer.h"
#include "components/directory/ldap_filter.h"

namespace tessaro::test {
namespace {

// Writes each byte as two upper-case digits, high half first, with a space between bytes. An empty
// writer gives an empty string.
std::string Show(const BerWriter& w) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < w.Length(); ++i) {
        if (i) out += ' ';
        out += digits[w.Data()[i] >> 4];
        out += digits[w.Data()[i] & 15];
    }
    return out;
}

// Uses a new writer for each call and fills bytes even when the filter is refused, so a caller can
// also check what a failure left behind.
int Encode(const std::string& text, std::string* bytes) {
    BerWriter w;
    const int code = AppendLdapFilter(text.data(), text.size(), w);
    *bytes = Show(w);
    return code;
}

// The expected bytes are tag, length and contents. For (cn=a), A3 is the equality match, 07 its
// length, 04 02 63 6E the string "cn" and 04 01 61 the string "a". The first byte tells the
// comparisons apart: A5 for >=, A6 for <=, A8 for ~=. In a substrings item 80, 81 and 82 mark the
// initial, any and final pieces. A presence test, 87, holds the bare attribute name without an
// inner string.
TEST(LdapFilter, EncodesEachKindOfItem) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"(cn=a)", "A3 07 04 02 63 6E 04 01 61"},
        {"cn=a", "A3 07 04 02 63 6E 04 01 61"},
        {"  (cn=a)  ", "A3 07 04 02 63 6E 04 01 61"},
        {"cn>=m", "A5 07 04 02 63 6E 04 01 6D"},
        {"(cn<=m)", "A6 07 04 02 63 6E 04 01 6D"},
        {"(cn~=m)", "A8 07 04 02 63 6E 04 01 6D"},
        {"(cn=*)", "87 02 63 6E"},
        // A present item and a substrings item with initial, any and final pieces.
        {"(&(objectClass=*)(cn=ab*c*d))",
         "A0 1F 87 0B 6F 62 6A 65 63 74 43 6C 61 73 73 A4 10 04 02 63 6E 30 0A 80 02 61 62 81 "
         "01 63 82 01 64"},
        {"(cn=*x*)", "A4 09 04 02 63 6E 30 03 81 01 78"},
        {"(cn=x*)", "A4 09 04 02 63 6E 30 03 80 01 78"},
        {"(cn=*x)", "A4 09 04 02 63 6E 30 03 82 01 78"},
        {"(|(a=1)\t\r\n (b=2))", "A1 10 A3 06 04 01 61 04 01 31 A3 06 04 01 62 04 01 32"},
        {"(!(a=1))", "A2 08 A3 06 04 01 61 04 01 31"},
        {"(&)", "A0 00"},
        // Parentheses in a value count, so the item ends at its own partner.
        {"(cn=f(x))", "A3 0A 04 02 63 6E 04 04 66 28 78 29"},
        // An escaped character is an ordinary one: no wildcard, no parenthesis, no split.
        {"(cn=a\\*b)", "A3 09 04 02 63 6E 04 03 61 2A 62"},
        {"(cn=a\\)b)", "A3 09 04 02 63 6E 04 03 61 29 62"},
        {"(c\\=n=a)", "A3 08 04 03 63 3D 6E 04 01 61"},
        {"(cn=a\\\\)", "A3 08 04 02 63 6E 04 02 61 5C"},
        {"(cn\\<=a)", "A3 08 04 03 63 6E 3C 04 01 61"},
        {"(cn=)", "A3 06 04 02 63 6E 04 00"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(Encode(c.text, &bytes), 0) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

TEST(LdapFilter, RefusesWhatDoesNotParseAndWritesNothing) {
    // In the last text the backslash takes the first closing parenthesis into the value, so the
    // second one closes the item and nothing closes the "&". Others lack an attribute name, an
    // operator or a partner, or go on after a complete filter.
    const char* invalid[] = {
        "",           "   ",          "(cn=a",    "cn=a)",   "(cn=a))",  ")(",
        "(cna)",      "cna",          "(=a)",     "(<=a)",   "((cn=a))", "(&(cn=a)",
        "(&(cn=a)x)", "(cn=a)(sn=b)", "(cn=a) x", "(cn=a\\", "cn=a\\",   "(&(cn=a\\))",
    };
    for (const char* text : invalid) {
        BerWriter w;
        // The NULL stands for content written before the filter. A refusal must take back only its
        // own bytes, so 05 00 has to remain, neither extended nor cleared.
        ASSERT_EQ(w.AppendNull(), 0);
        EXPECT_EQ(AppendLdapFilter(text, std::strlen(text), w), kLdapInvalidFilter) << text;
        EXPECT_EQ(Show(w), "05 00") << text;
    }
}

TEST(LdapFilter, DeepNestingIsBoundedNotRecursed) {
    // This text is balanced and well formed, so its depth is the only reason to refuse it.
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "(&";
    deep += "(cn=a)";
    for (int i = 0; i < 10000; ++i) deep += ")";
    std::string bytes;
    EXPECT_EQ(Encode(deep, &bytes), kLdapInvalidFilter);
    // Only opening parentheses, and plain parentheses around an item.
    EXPECT_EQ(Encode(std::string(10000, '('), &bytes), kLdapInvalidFilter);
    EXPECT_EQ(Encode(std::string(10000, '(') + "cn=a" + std::string(10000, ')'), &bytes),
              kLdapInvalidFilter);
    // A value may hold deep parentheses: they are counted, not parsed.
    EXPECT_EQ(Encode("(cn=" + std::string(10000, '(') + std::string(10000, ')') + ")", &bytes), 0);

    // Exactly kLdapMaxFilterDepth negations around an item are accepted, and one more is refused.
    // The item itself does not count towards the limit.
    std::string limit;
    for (int i = 0; i < kLdapMaxFilterDepth; ++i) limit += "(!";
    limit += "(cn=a)";
    for (int i = 0; i < kLdapMaxFilterDepth; ++i) limit += ")";
    EXPECT_EQ(Encode(limit, &bytes), 0);
    EXPECT_EQ(Encode("(!" + limit + ")", &bytes), kLdapInvalidFilter);
}

TEST(LdapFilter, TooLargeToEncodeIsRefused) {
    // Each item encodes to 12 bytes, 2 of header and 10 of contents, so 7000 of them need 84000
    // bytes. The text is valid and nested only one level deep, which is why the code is the
    // writer's own and not kLdapInvalidFilter.
    std::string wide = "(|";
    for (int i = 0; i < 7000; ++i) wide += "(cn=abcd)";
    wide += ")";
    std::string bytes;
    EXPECT_EQ(Encode(wide, &bytes), kBerCannotEncode);
    EXPECT_EQ(bytes, "");
}

}  // namespace
}  // namespace tessaro::test
