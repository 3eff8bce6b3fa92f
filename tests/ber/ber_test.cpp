// The BER codec against known X.690 encodings, and hostile inputs that must give a code.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ber/ber_writer.h"
#include "frame/texts.h"

namespace tessaro::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads two digits and skips one separator, so "02 01 FF" gives three bytes. An empty text gives
// no bytes, and a lone last digit is dropped.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The inverse of Hex. Comparing texts instead of vectors makes a failed expectation print readable
// bytes.
std::string Show(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        // The space goes before each byte but the first, so the result has no trailing space and
        // matches the literals exactly.
        if (i) out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}
std::string Show(const BerWriter& w) {
    return Show(w.Data(), w.Length());
}
std::string Show(const Bytes& b) {
    return Show(b.data(), b.size());
}

// Built from the vector's pointer and length, so keep the vector alive and unresized while the
// view is in use. A temporary such as View(Hex(...)) lasts until the end of the full expression.
BerBytes View(const Bytes& b) {
    return {b.data(), b.size()};
}

// One row: append must return 0 and leave exactly these bytes in a fresh writer. The label shows
// up only in failure messages.
struct Encoding {
    const char* what;
    std::function<int(BerWriter&)> append;
    const char* bytes;
};

// Integers take the fewest two's-complement bytes that keep the sign. 128 needs a leading 00
// because 80 alone would read as -128, while -128 itself fits in that one byte. The unsigned kinds
// follow the same rule, so 2^31 takes five content bytes and UINT64_MAX nine.
TEST(BerEncoding, MatchesKnownBytes) {
    // In the object identifiers the first two numbers share one value, first * 40 + second: 1.3
    // gives 43 (2B), and 2.999 gives 1079 = 8 * 128 + 55, written 88 37. Larger numbers go out in
    // groups of seven bits with the top bit set on all but the last: 200 = 1 * 128 + 72 becomes 81
    // 48. Empty numbers count as 0, so "1..3." encodes like 1.0.3.0.
    const Encoding cases[] = {
        {"0", [](BerWriter& w) { return w.AppendInteger(0); }, "02 01 00"},
        {"127", [](BerWriter& w) { return w.AppendInteger(127); }, "02 01 7F"},
        {"128", [](BerWriter& w) { return w.AppendInteger(128); }, "02 02 00 80"},
        {"256", [](BerWriter& w) { return w.AppendInteger(256); }, "02 02 01 00"},
        {"32767", [](BerWriter& w) { return w.AppendInteger(32767); }, "02 02 7F FF"},
        {"32768", [](BerWriter& w) { return w.AppendInteger(32768); }, "02 03 00 80 00"},
        {"8388607", [](BerWriter& w) { return w.AppendInteger(8388607); }, "02 03 7F FF FF"},
        {"8388608", [](BerWriter& w) { return w.AppendInteger(8388608); }, "02 04 00 80 00 00"},
        {"max", [](BerWriter& w) { return w.AppendInteger(INT32_MAX); }, "02 04 7F FF FF FF"},
        {"-1", [](BerWriter& w) { return w.AppendInteger(-1); }, "02 01 FF"},
        {"-128", [](BerWriter& w) { return w.AppendInteger(-128); }, "02 01 80"},
        {"-129", [](BerWriter& w) { return w.AppendInteger(-129); }, "02 02 FF 7F"},
        {"-32768", [](BerWriter& w) { return w.AppendInteger(-32768); }, "02 02 80 00"},
        {"-32769", [](BerWriter& w) { return w.AppendInteger(-32769); }, "02 03 FF 7F FF"},
        {"min", [](BerWriter& w) { return w.AppendInteger(INT32_MIN); }, "02 04 80 00 00 00"},
        {"enumerated", [](BerWriter& w) { return w.AppendInteger(2, kBerEnumerated); }, "0A 01 02"},
        {"u 127", [](BerWriter& w) { return w.AppendUnsigned(127, 0x41); }, "41 01 7F"},
        {"u 2^31", [](BerWriter& w) { return w.AppendUnsigned(0x80000000u, 0x41); },
         "41 05 00 80 00 00 00"},
        {"u max", [](BerWriter& w) { return w.AppendUnsigned(UINT32_MAX, 0x42); },
         "42 05 00 FF FF FF FF"},
        {"u64 0", [](BerWriter& w) { return w.AppendUnsigned64(0, 0x46); }, "46 01 00"},
        {"u64 2^32", [](BerWriter& w) { return w.AppendUnsigned64(uint64_t{1} << 32, 0x46); },
         "46 05 01 00 00 00 00"},
        {"u64 max", [](BerWriter& w) { return w.AppendUnsigned64(UINT64_MAX, 0x46); },
         "46 09 00 FF FF FF FF FF FF FF FF"},
        {"null", [](BerWriter& w) { return w.AppendNull(); }, "05 00"},
        {"sysDescr", [](BerWriter& w) { return w.AppendOidText("1.3.6.1.2.1.1.1.0"); },
         "06 08 2B 06 01 02 01 01 01 00"},
        {"200", [](BerWriter& w) { return w.AppendOidText("1.3.200"); }, "06 03 2B 81 48"},
        {"group edges", [](BerWriter& w) { return w.AppendOidText("1.3.127.128.16383.16384"); },
         "06 09 2B 7F 81 00 FF 7F 81 80 00"},
        {"32-bit arc", [](BerWriter& w) { return w.AppendOidText("1.3.4294967295"); },
         "06 06 2B 8F FF FF FF 7F"},
        // X.690's own example: the second arc under 2 is not limited to 39.
        {"2.999.3", [](BerWriter& w) { return w.AppendOidText("2.999.3"); }, "06 03 88 37 03"},
        {"one number", [](BerWriter& w) { return w.AppendOidText("1"); }, "06 01 00"},
        {"empty numbers", [](BerWriter& w) { return w.AppendOidText("1..3."); }, "06 03 28 03 00"},
    };
    for (const Encoding& c : cases) {
        BerWriter w;
        // ASSERT leaves the whole test at the first append that fails, because the bytes would
        // mean nothing after that.
        ASSERT_EQ(c.append(w), 0) << c.what;
        EXPECT_EQ(Show(w), c.bytes) << c.what;
    }
}

// An octet string takes the shortest length form: one byte up to 127, 81 plus one byte up to 255,
// then 82 plus two bytes. For 300, which is 0x012C, the header is 04 82 01 2C.
TEST(BerEncoding, LengthForms) {
    struct Case {
        size_t length;
        const char* header;
    } cases[] = {{0, "04 00"},          {127, "04 7F"},       {128, "04 81 80"},
                 {255, "04 81 FF"},     {256, "04 82 01 00"}, {300, "04 82 01 2C"},
                 {65535, "04 82 FF FF"}};
    for (const Case& c : cases) {
        const std::string content(c.length, 'x');
        BerWriter w;
        ASSERT_EQ(w.AppendOctetString(content.data(), content.size()), 0);
        // Whatever precedes the content is the header: a 300-byte string makes 304 bytes in all,
        // so 4 are compared.
        const size_t header = w.Length() - c.length;
        EXPECT_EQ(Show(w.Data(), header), c.header) << c.length;
        // The size worked out from the header must agree with what was written.
        EXPECT_EQ(BerWriter::ElementSize(w.Bytes()), w.Length());
    }
    // A wrap always uses the two-byte form from 128 on.
    struct Wrap {
        size_t length;
        const char* header;
    } wraps[] = {{0, "30 00"},
                 {127, "30 7F"},
                 {128, "30 82 00 80"},
                 {200, "30 82 00 C8"},
                 {65535, "30 82 FF FF"}};
    for (const Wrap& c : wraps) {
        const std::string content(c.length, 'y');
        BerWriter w;
        // Assign loads raw content without a header; WrapSequence then puts one in front of it.
        ASSERT_TRUE(w.Assign(content.data(), content.size()));
        ASSERT_EQ(w.WrapSequence(), 0);
        EXPECT_EQ(Show(w.Data(), w.Length() - c.length), c.header) << c.length;
        uint8_t tag = 0;
        // Unwrapping must undo the wrap exactly, giving back the tag and the original content.
        ASSERT_EQ(w.Unwrap(&tag), 0);
        EXPECT_EQ(tag, kBerSequence);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.Data()), w.Length()), content);
    }
}

TEST(BerEncoding, RefusesWhatItCannotWriteAndKeepsTheBuffer) {
    const std::string big(65536, 'z');
    std::string many = "1.3";
    for (int i = 0; i < 63; ++i) many += ".1";  // 65 numbers
    // 28 numbers are well within the count accepted below, so this one is refused for its 131
    // content bytes.
    std::string longContent = "1.3";
    for (int i = 0; i < 26; ++i) longContent += ".4294967295";  // 1 + 26 * 5 bytes
    // The rows break different rules: 65536 is one more than two length bytes can hold, 0x1F and
    // 0x3F have all five low tag bits set, 4294967296 is 2^32, a first number may be at most 2,
    // and the second at most 39 under 1.
    const std::function<int(BerWriter&)> refused[] = {
        [&](BerWriter& w) { return w.AppendOctetString(big.data(), big.size()); },
        [](BerWriter& w) { return w.AppendInteger(1, 0x1F); },  // multi-byte tag form
        [](BerWriter& w) { return w.AppendNull(0x3F); },
        [&](BerWriter& w) { return w.AppendOidText(many.c_str()); },
        [&](BerWriter& w) { return w.AppendOidText(longContent.c_str()); },
        [](BerWriter& w) { return w.AppendOidText("1.3.4294967296"); },
        [](BerWriter& w) { return w.AppendOidText("3.1"); },
        [](BerWriter& w) { return w.AppendOidText("1.40"); },
    };
    int i = 0;
    for (const auto& append : refused) {
        BerWriter w;
        // The element already in the writer shows that a refused append leaves nothing
        // half-written behind it.
        ASSERT_EQ(w.AppendInteger(5), 0);
        EXPECT_EQ(append(w), kBerCannotEncode) << "case " << i++;
        EXPECT_EQ(Show(w), "02 01 05");
    }
    // The same promise for wrapping: content too long for the two-byte form stays as it was, with
    // no header in front.
    BerWriter wide;
    ASSERT_TRUE(wide.Assign(big.data(), big.size()));
    EXPECT_EQ(wide.WrapSequence(), kBerCannotEncode);
    EXPECT_EQ(wide.Length(), big.size());
    EXPECT_EQ(wide.Data()[0], 'z');
    // Two numbers plus 62 make 64, the most that is accepted; the text with 65 above is refused.
    std::string sixtyFour = "1.3";
    for (int k = 0; k < 62; ++k) sixtyFour += ".1";
    BerWriter w;
    EXPECT_EQ(w.AppendOidText(sixtyFour.c_str()), 0);
}

TEST(BerDecoding, ReadsBackWhatWasWritten) {
    // The order of these appends fixes the positions 0 to 5 used by the reads below.
    BerWriter w;
    ASSERT_EQ(w.AppendInteger(-5), 0);
    ASSERT_EQ(w.AppendUnsigned(UINT32_MAX, 0x41), 0);
    ASSERT_EQ(w.AppendUnsigned64(UINT64_MAX - 1, 0x46), 0);
    ASSERT_EQ(w.AppendOidText("1.3.6.1.4.1.4294967295.0"), 0);
    ASSERT_EQ(w.AppendOctetString("abc", 3), 0);
    ASSERT_EQ(w.AppendOidText("2.999.3"), 0);
    ASSERT_EQ(w.WrapSequence(0xA2), 0);
    uint8_t tag = 0;
    // The reads address the elements side by side in the buffer, so the outer header has to come
    // off first.
    ASSERT_EQ(w.Unwrap(&tag), 0);
    EXPECT_EQ(tag, 0xA2);

    int32_t i = 0;
    uint32_t u = 0;
    uint64_t u64 = 0;
    char text[kOidTextSize];
    // The second argument counts elements, not bytes.
    EXPECT_EQ(BerWriter::ReadInteger(w.Bytes(), 0, &i, &tag), 0);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(tag, kBerInteger);
    EXPECT_EQ(BerWriter::ReadUnsigned(w.Bytes(), 1, &u, &tag), 0);
    EXPECT_EQ(u, UINT32_MAX);
    EXPECT_EQ(tag, 0x41);
    EXPECT_EQ(BerWriter::ReadUnsigned64(w.Bytes(), 2, &u64), 0);
    EXPECT_EQ(u64, UINT64_MAX - 1);
    EXPECT_EQ(BerWriter::ReadOidText(w.Bytes(), 3, text, sizeof text), 0);
    EXPECT_STREQ(text, "1.3.6.1.4.1.4294967295.0");
    BerElement e;
    EXPECT_EQ(BerWriter::ReadContent(w.Bytes(), 4, &e), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.content.data()), e.content.size()),
              "abc");
    EXPECT_EQ(BerWriter::ReadOidText(w.Bytes(), 5, text, sizeof text), 0);
    EXPECT_STREQ(text, "2.999.3");
    // The integer readers look at the content, not the tag.
    EXPECT_EQ(BerWriter::ReadInteger(w.Bytes(), 4, &i), 0);
    // The content 61 62 63 read as one big-endian number, 6382179 in decimal.
    EXPECT_EQ(i, 0x616263);
    // Six elements fill positions 0 to 5, so 6 is a clean end of the data and not a malformed one.
    EXPECT_EQ(BerWriter::ReadContent(w.Bytes(), 6, &e), kBerNoElement);
}

// The same content goes through all three decoders. A set top bit extends the sign, so FB is -5,
// and the unsigned readers return that pattern at their own width: 0xFFFFFFFB and
// 0xFFFFFFFFFFFFFFFB. Needless leading zeros are accepted, as in 00 00 05. Nine bytes pass only
// the 64-bit reader, and only with 00 in front; empty content fails everywhere.
TEST(BerDecoding, IntegerKindsAndTheirLimits) {
    struct Case {
        const char* content;
        int signedCode;
        int32_t signedValue;
        int unsignedCode;
        uint32_t unsignedValue;
        int wideCode;
        uint64_t wideValue;
    } cases[] = {
        {"FB", 0, -5, 0, 0xFFFFFFFB, 0, 0xFFFFFFFFFFFFFFFB},
        {"00 FF FF FF FF", kBerMalformed, 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {"01 00 00 00 00", kBerMalformed, 0, kBerMalformed, 0, 0, 0x100000000},
        {"80 00 00 00", 0, INT32_MIN, 0, 0x80000000, 0, 0xFFFFFFFF80000000},
        {"00 00 05", 0, 5, 0, 5, 0, 5},
        {"00 FF FF FF FF FF FF FF FF", kBerMalformed, 0, kBerMalformed, 0, 0, UINT64_MAX},
        {"01 FF FF FF FF FF FF FF FF", kBerMalformed, 0, kBerMalformed, 0, kBerMalformed, 0},
        {"", kBerMalformed, 0, kBerMalformed, 0, kBerMalformed, 0},
    };
    for (const Case& c : cases) {
        const Bytes content = Hex(c.content);
        int32_t s = 0;
        uint32_t u = 0;
        uint64_t w = 0;
        EXPECT_EQ(BerWriter::DecodeInteger(View(content), &s), c.signedCode) << c.content;
        // A value is compared only after success; what a refused decode leaves in the variable is
        // not part of the test.
        if (c.signedCode == 0) {
            EXPECT_EQ(s, c.signedValue) << c.content;
        }
        EXPECT_EQ(BerWriter::DecodeUnsigned(View(content), &u), c.unsignedCode) << c.content;
        if (c.unsignedCode == 0) {
            EXPECT_EQ(u, c.unsignedValue) << c.content;
        }
        EXPECT_EQ(BerWriter::DecodeUnsigned64(View(content), &w), c.wideCode) << c.content;
        if (c.wideCode == 0) {
            EXPECT_EQ(w, c.wideValue) << c.content;
        }
    }
}

// The first encoded value splits into two numbers: below 40 it is 0.n, below 80 it is 1.(n - 40),
// and from 80 on 2.(n - 80). So 4F (79) reads as 1.39 and 50 (80) as 2.0, while 4294967295 becomes
// 2.4294967215. Empty content is accepted and reads as "0".
TEST(BerDecoding, ObjectIdentifiers) {
    // 2B stands for two numbers, so 62 further bytes make 64.
    std::string sixtyFour = "2B";
    for (int i = 0; i < 62; ++i) sixtyFour += " 01";
    const std::string sixtyFive = sixtyFour + " 01";
    struct Case {
        std::string content;
        int code;
        const char* text;
    } cases[] = {
        {"", 0, "0"},
        {"00", 0, "0.0"},
        {"2B", 0, "1.3"},
        {"4F", 0, "1.39"},
        {"50", 0, "2.0"},
        {"8F FF FF FF 7F", 0, "2.4294967215"},
        {"2B 8F FF FF FF 7F", 0, "1.3.4294967295"},
        {sixtyFour, 0, nullptr},
        {"2B 90 80 80 80 00", kBerMalformed, nullptr},  // 2^32
        {"2B 80 01", kBerMalformed, nullptr},           // padded with a zero group
        {"80 2B", kBerMalformed, nullptr},
        {"2B 81", kBerMalformed, nullptr},  // ends inside a number
        {sixtyFive, kBerMalformed, nullptr},
    };
    for (const Case& c : cases) {
        const Bytes content = Hex(c.content);
        char text[kOidTextSize];
        EXPECT_EQ(BerWriter::DecodeOid(View(content), text, sizeof text), c.code) << c.content;
        // A null text means that only the code is checked: the 64-number row has no literal, and
        // for refused rows the buffer's content is left open.
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.content;
        }
    }
    // The longest text fits the documented size.
    std::string longest = "8F FF FF FF 7F";
    for (int i = 0; i < 62; ++i) longest += " 8F FF FF FF 7F";
    char text[kOidTextSize];
    EXPECT_EQ(BerWriter::DecodeOid(View(Hex(longest)), text, sizeof text), 0);
    // "2.4294967215" has 12 characters and each of the 62 further numbers adds 11 with its dot,
    // 694 in all. The strict comparison leaves room for the NUL.
    EXPECT_LT(std::string(text).size(), kOidTextSize);
}

// Incomplete means that more bytes could still finish the element, Malformed that none could. A
// lone 30 is therefore Incomplete, but a lone 1F is already Malformed. Five length bytes are
// refused even though they spell a length of just 1 and that byte is present.
TEST(BerDecoding, HostileFramesGiveCodes) {
    struct Case {
        const char* bytes;
        BerFrame frame;
    } cases[] = {
        {"30 84 FF FF FF FF", BerFrame::Incomplete},  // a length that would wrap
        {"30 84 FF FF FF FF 00 00", BerFrame::Incomplete},
        {"30 80 02 01 00 00 00", BerFrame::Malformed},  // indefinite form
        {"30 85 00 00 00 00 01 00", BerFrame::Malformed},
        {"1F 01 00", BerFrame::Malformed},  // multi-byte tag
        {"1F", BerFrame::Malformed},
        {"30", BerFrame::Incomplete},
        {"30 82 01", BerFrame::Incomplete},
        {"30 03 02 01", BerFrame::Incomplete},
        {"30 81 02 05 00", BerFrame::Complete},  // a long form that need not be
        {"30 84 00 00 00 00", BerFrame::Complete},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Hex(c.bytes);
        BerElement e;
        EXPECT_EQ(BerWriter::Frame(View(bytes), &e), c.frame) << c.bytes;
        BerWriter w;
        ASSERT_TRUE(w.Assign(bytes.data(), bytes.size()));
        uint8_t tag = 0;
        // Unwrap wants exactly one element filling the buffer. The size is looked at only for a
        // Complete frame, since && stops before it otherwise.
        const bool whole = c.frame == BerFrame::Complete && e.size == bytes.size();
        // Unwrap makes no difference between incomplete and malformed input: both give
        // kBerMalformed, and the bytes stay as they were.
        EXPECT_EQ(w.Unwrap(&tag), whole ? 0 : kBerMalformed) << c.bytes;
        if (!whole) {
            EXPECT_EQ(Show(w), Show(bytes)) << "unchanged " << c.bytes;
        }
    }
    // Trailing bytes after the one element are not part of it.
    BerWriter w;
    // 30 00 is a complete empty sequence; the extra 00 makes Unwrap refuse the buffer instead of
    // dropping the byte.
    const Bytes trailing = Hex("30 00 00");
    ASSERT_TRUE(w.Assign(trailing.data(), trailing.size()));
    uint8_t tag;
    EXPECT_EQ(w.Unwrap(&tag), kBerMalformed);
}

TEST(BerDecoding, PositionsPastTheEndOrBehindABrokenElement) {
    const Bytes three = Hex("02 01 01 02 01 02 02 01 03");
    int32_t v = 0;
    EXPECT_EQ(BerWriter::ReadInteger(View(three), 2, &v), 0);
    EXPECT_EQ(v, 3);
    // Positions run from 0 to 2 here; one past the end and a negative position get the same code.
    EXPECT_EQ(BerWriter::ReadInteger(View(three), 3, &v), kBerNoElement);
    EXPECT_EQ(BerWriter::ReadInteger(View(three), -1, &v), kBerNoElement);
    // The second element claims more than its enclosing content holds.
    const Bytes truncated = Hex("02 01 01 04 09 41 42");
    // Reaching position 3 means stepping over the element that claims 9 bytes and has 2, so the
    // walk itself fails. Asking for that broken element gives kBerNoElement, and the intact one
    // before it still reads.
    EXPECT_EQ(BerWriter::ReadInteger(View(truncated), 3, &v), kBerMalformed);
    EXPECT_EQ(BerWriter::ReadInteger(View(truncated), 1, &v), kBerNoElement);
    EXPECT_EQ(BerWriter::ReadInteger(View(truncated), 0, &v), 0);
    const Bytes wrapping = Hex("02 01 01 04 84 FF FF FF FF 41");
    // Adding a length of FF FF FF FF to a 32-bit offset would move it back by one byte, so the
    // length must be checked against what is left before stepping.
    EXPECT_EQ(BerWriter::ReadInteger(View(wrapping), 2, &v), kBerMalformed);
    const Bytes indefinite = Hex("30 80 00 00 02 01 07");
    // The indefinite form is malformed both when read and when stepped over, unlike the truncated
    // element above.
    EXPECT_EQ(BerWriter::ReadInteger(View(indefinite), 0, &v), kBerMalformed);
    EXPECT_EQ(BerWriter::ReadInteger(View(indefinite), 1, &v), kBerMalformed);
    const Bytes longInteger = Hex("02 05 01 02 03 04 05");
    // The framing is fine here, but five significant bytes do not fit in 32 bits, so kBerMalformed
    // covers values that are too large as well.
    EXPECT_EQ(BerWriter::ReadInteger(View(longInteger), 0, &v), kBerMalformed);
}

}  // namespace
}  // namespace tessaro::test
