// The conversions of the codec engine over memory and file streams: exact output for the
// edge cases, the decoders' tolerance and failures, and round trips on random data.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/file_codec_stream.h"
#include "codec/memory_codec_stream.h"
#include "codec_test_util.h"

namespace tessaro::test {
namespace {

using namespace codec;

// Checks the uuencode, base64, quoted-printable and URL conversions by running them between memory
// or file streams and comparing the output bytes, the return code and the source's started mark.
// RunMemory joins a source and a sink around one conversion and packs the outcome into a Result;
// Encode and Decode pick the conversion by kind on top of it. Encode reads its source as binary
// and Decode reads as text, so CR LF is folded only on the way back. Tests about output names or
// numbered parts build file streams themselves, and close a sink by ending its scope before they
// read what it wrote.
enum class Mode { Binary, Text };

// What one conversion leaves behind: its return code, the bytes the sink counted, and whether the
// source was still marked as started afterwards. Some failures clear that mark and others leave it
// set, so it cannot be worked out from the code alone.
struct Result {
    int code;
    std::string out;
    bool started;
};

// Runs a conversion from a memory source into a memory sink of the given capacity.
template <class Convert>
Result RunMemory(const std::string& in, Convert convert, Mode source = Mode::Binary,
                 Mode sink = Mode::Binary, size_t capacity = 0) {
    // A capacity of 0 asks for ample room. An escape turns one byte into three and soft breaks add
    // a little more, so four times the input covers the body, and the extra 1024 covers the
    // framing lines that even an empty input gets.
    std::vector<char> block(capacity ? capacity : in.size() * 4 + 1024);
    MemoryCodecStream src(static_cast<const void*>(in.data()), static_cast<uint32_t>(in.size()));
    // Set before the conversion runs, because a text source folds CR LF to LF while it hands out
    // lines.
    src.SetBinary(source == Mode::Binary);
    MemoryCodecStream dst(block.data(), static_cast<uint32_t>(block.size()));
    dst.SetBinary(sink == Mode::Binary);
    int code = convert(src, dst);
    // Only the first Count() bytes belong to the output; the rest of the block is untouched.
    // Building the string by length also keeps zero bytes that the conversion wrote.
    return {code, std::string(block.data(), dst.Count()), src.Started()};
}

// Encodes with source and sink both binary, so each CR LF in the result was written by the encoder
// itself and not added by a text-mode sink. The part size is 0 wherever the conversion takes one,
// which gives a single unsplit output.
std::string Encode(int kind, const std::string& in) {
    auto r = RunMemory(in, [&](CodecStream& s, CodecStream& d) {
        switch (kind) {
            case kUuencode:
                return UuEncode(s, d, "f.bin", "644", 0, 0);
            case kBase64:
                return Base64Encode(s, d, 0);
            case kQuotedPrintable:
                return QpEncode(s, d, 0);
            default:
                return UrlEncode(s, d);
        }
    });
    EXPECT_EQ(r.code, 0);
    return r.out;
}

// The text-mode source makes CR LF and LF input look alike to the decoder, while the binary sink
// keeps decoded line feeds from being widened to CR LF. The strict flag reaches UuDecode alone and
// changes nothing for the other kinds.
Result Decode(int kind, const std::string& in, bool strict = true) {
    return RunMemory(
        in,
        [&](CodecStream& s, CodecStream& d) {
            // UuDecode fills this with the mode from the "begin" line; the extra byte leaves room
            // for the terminating zero.
            char mode[kUuModeCapacity + 1] = {};
            switch (kind) {
                case kUuencode:
                    return UuDecode(s, d, nullptr, strict, mode);
                case kBase64:
                    return Base64Decode(s, d);
                case kQuotedPrintable:
                    return QpDecode(s, d);
                default:
                    return UrlDecode(s, d);
            }
        },
        Mode::Text);
}

TEST(Estimators, FollowTheirFormulas) {
    EXPECT_EQ(UuDecodedSize(0), 1u);
    EXPECT_EQ(UuDecodedSize(4600), 3376u);  // 4500 * 3 / 4 + 1
    // 45 bytes fill one line of 63: the length character, 60 data characters and CR LF. The name
    // adds its own length, 5 for "a.bin", and a null name is counted as 260.
    EXPECT_EQ(UuEncodedSize(45, "a.bin"), 63u + 5 + 157);
    EXPECT_EQ(UuEncodedSize(45, nullptr), 63u + 260 + 157);
    EXPECT_EQ(Base64DecodedSize(72), 54u);
    EXPECT_EQ(Base64EncodedSize(54), 82u);
    // The estimate is not a plain multiple. 100 bytes give 303, 30000 would triple to 90000 but
    // are held at 65534, and 70000 give one and a half times the input, 105000.
    EXPECT_EQ(QpEncodedSize(100), 303u);
    EXPECT_EQ(QpEncodedSize(30000), 65534u);
    EXPECT_EQ(QpEncodedSize(70000), 105000u);
    EXPECT_EQ(QpDecodedSize(15), 1023u);
    EXPECT_EQ(QpDecodedSize(15000), 16000u);
    EXPECT_EQ(QpDecodedSize(62000), 65534u);
    EXPECT_EQ(QpDecodedSize(70000), 105000u);
    // Large inputs stay large instead of wrapping round in 32 bits.
    EXPECT_EQ(UuEncodedSize(100000000, "n"), 100000000ull * 63 / 45 + 1 + 157);
    // Three quarters of this input is still more than 32 bits can hold, so the result stops at the
    // largest value.
    EXPECT_EQ(Base64DecodedSize(0xffffffffull * 4), UINT32_MAX);
    // Both the backslash and the slash end a directory, on whichever platform the test runs. A
    // path that ends in a separator has an empty base name.
    EXPECT_STREQ(FileBaseName("C:\\dir\\photo.JPG"), "photo.JPG");
    EXPECT_STREQ(FileBaseName("dir/sub/x"), "x");
    EXPECT_STREQ(FileBaseName("plain"), "plain");
    EXPECT_STREQ(FileBaseName("dir/"), "");
}

TEST(UuEncode, WritesBeginDataEndAndTheTrailingSpace) {
    std::string line61 = "M" + std::string(60, '?');
    // Splits at CR LF and also keeps what follows the last one, so the single space after the
    // "end" line counts as a line of its own in the sizes checked below.
    auto lines = [](const std::string& s) {
        std::vector<std::string> v;
        size_t at = 0;
        for (size_t e; (e = s.find("\r\n", at)) != std::string::npos; at = e + 2)
            v.push_back(s.substr(at, e - at));
        v.push_back(s.substr(at));
        return v;
    };
    auto run = [](size_t n) {
        return RunMemory(std::string(n, '\xff'), [](CodecStream& s, CodecStream& d) {
            return UuEncode(s, d, "a.bin", "0644", 0, 0);
        });
    };
    // No input still gives the whole frame: the begin line, the backquote line for zero bytes,
    // "end" and the trailing space.
    Result empty = run(0);
    EXPECT_EQ(empty.out, "begin 0644 a.bin\r\n`\r\nend\r\n ");
    // 90 bytes are exactly two lines of 45, so the six entries are the begin line, two data lines,
    // the backquote, "end" and the space. Each data line opens with 'M', character 32 + 45,
    // followed by 60 characters.
    std::vector<std::string> ninety = lines(run(90).out);
    ASSERT_EQ(ninety.size(), 6u);
    EXPECT_EQ(ninety[0], "begin 0644 a.bin");
    EXPECT_EQ(ninety[1].size(), 61u);
    EXPECT_EQ(ninety[1][0], 'M');
    EXPECT_EQ(ninety[2], ninety[1]);
    EXPECT_EQ(ninety[3], "`");
    EXPECT_EQ(ninety[4], "end");
    EXPECT_EQ(ninety[5], " ");
    std::vector<std::string> fortySix = lines(run(46).out);
    EXPECT_EQ(fortySix[1].size(), 61u);
    // The 46th byte stands alone on the second data line. Its length character is 32 + 1, '!', and
    // the bits 111111 and 110000 give 63 and 48, which plus 32 are '_' and 'P'.
    EXPECT_EQ(fortySix[2], "!_P``");  // 0xff then padding; a zero value is the backquote
    // A multiple of 45 adds no further data line: begin, one data line, backquote, "end" and the
    // space make five.
    EXPECT_EQ(lines(run(45).out).size(), 5u);

    // An empty name is refused before the begin line is written, so the sink stays empty.
    auto unnamed = RunMemory(
        "x", [](CodecStream& s, CodecStream& d) { return UuEncode(s, d, "", "644", 0, 0); });
    EXPECT_EQ(unnamed.code, kNoUuencodeFileName);
    EXPECT_EQ(unnamed.out, "");
}

TEST(UuDecode, TakesModeAndNameFromTheBeginLine) {
    std::string data = Encode(kUuencode, "hello");
    // Swaps only the begin line and leaves its CR LF in place. The blanks after the name must not
    // become part of it.
    data.replace(0, data.find("\r\n"), "begin 644 data.bin   ");
    MemoryCodecStream src(static_cast<const void*>(data.data()),
                          static_cast<uint32_t>(data.size()));
    src.SetBinary(false);
    char out[64];
    MemoryCodecStream dst(out, sizeof out);
    char name[kUuNameCapacity + 1] = "";
    // Starts with a value that is not a mode, so the check below passes only if UuDecode really
    // overwrites it.
    char mode[kUuModeCapacity + 1] = "x";
    ASSERT_EQ(UuDecode(src, dst, name, true, mode), 0);
    EXPECT_STREQ(mode, "644");
    EXPECT_STREQ(name, "data.bin");
    EXPECT_EQ(std::string(out, dst.Count()), "hello");
}

TEST(UuDecode, NamesFromTheDataStayInTheChosenDirectory) {
    ScratchDir dir;
    // The slash at the end matters: a name that ends in a separator is a directory alone, and the
    // decoder completes it with the name found in the data. With a file name after the slash, the
    // name from the data is not used.
    const std::string base = dir.Dir() + "/";
    struct Case {
        const char* beginName;
        const char* outputName;  // appended to the directory; null: no output name at all
        int code;
        const char* written;  // file expected inside the directory
    } cases[] = {
        {"data.bin", "", 0, "data.bin"},
        {"../../escape.bin", "", 0, "escape.bin"},
        {"/etc/abs.bin", "", 0, "abs.bin"},
        {"sub\\win.bin", "", 0, "win.bin"},
        {"C:\\dir\\drive.bin", "", 0, "drive.bin"},
        {"kept.bin", "chosen.bin", 0, "chosen.bin"},
        {"..", "", kUnusableBeginName, nullptr},
        {".", "", kUnusableBeginName, nullptr},
        {"", "", kUnusableBeginName, nullptr},
        {"dir/..", "", kUnusableBeginName, nullptr},
        {"..", "named.bin", 0, "named.bin"},  // the host's own name does not need the data's
    };
    // Each case decodes the same three bytes. In the data line '#' is 32 + 3, the byte count, and
    // "86)C" stands for 24, 22, 9 and 35, whose 24 bits are 'a', 'b' and 'c'.
    for (const Case& c : cases) {
        std::string data = "begin 600 " + std::string(c.beginName) + "\n" + "#86)C\n`\nend\n";
        MemoryCodecStream src(static_cast<const void*>(data.data()),
                              static_cast<uint32_t>(data.size()));
        src.SetBinary(false);
        char name[kUuNameCapacity + 1];
        // The buffer works both ways: UuDecode receives the directory or full path in it and
        // leaves the completed path there. It is filled anew for each case, as the previous one
        // has changed it.
        std::snprintf(name, sizeof name, "%s%s", base.c_str(), c.outputName);
        {
            // The stream is handed over unopened; UuDecode opens it once the output name is
            // settled from the begin line.
            FileCodecStream dst(nullptr, true, 0);  // holds the file to itself until it closes
            char mode[kUuModeCapacity + 1];
            EXPECT_EQ(UuDecode(src, dst, name, true, mode), c.code) << c.beginName;
        }
        if (c.written) {
            EXPECT_STREQ(name, (base + c.written).c_str());
            EXPECT_EQ(ReadBytes(base + c.written), "abc") << c.beginName;
        }
    }
    // Seven cases succeed, each under a different name. An eighth entry would mean that a refused
    // name had still produced a file, and a missing one that a file had landed outside the
    // directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 7);
    // Into memory nothing is opened, so an unusable name is no failure; it is not taken.
    std::string data = "begin 600 ..\n#86)C\n`\nend\n";
    MemoryCodecStream src(static_cast<const void*>(data.data()),
                          static_cast<uint32_t>(data.size()));
    src.SetBinary(false);
    char out[8];
    MemoryCodecStream dst(out, sizeof out);
    // An empty name asks for the one in the data, yet ".." is not handed back: the buffer is still
    // empty after a successful decode.
    char name[kUuNameCapacity + 1] = "";
    char mode[kUuModeCapacity + 1];
    EXPECT_EQ(UuDecode(src, dst, name, true, mode), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(std::string(out, dst.Count()), "abc");
}

TEST(UuDecode, JoinedNameThatDoesNotFitIsRefusedForAFileAndCutForMemory) {
    // No mode digits: the name takes all of the 271-character "begin" line after "begin ".
    const std::string found(265, 'n');
    const std::string data = "begin " + found + "\n#86)C\n`\nend\n";
    // With 265 characters added, the joined names come to 275, 365 and 523, too long in each case,
    // while the prefix by itself still fits the buffer even at 258.
    for (size_t folder : {10u, 100u, 258u}) {
        const std::string prefix = std::string(folder - 1, 'd') + "/";
        for (bool toFile : {true, false}) {
            MemoryCodecStream src(static_cast<const void*>(data.data()),
                                  static_cast<uint32_t>(data.size()));
            src.SetBinary(false);
            char name[kUuNameCapacity + 1];
            std::snprintf(name, sizeof name, "%s", prefix.c_str());
            char mode[kUuModeCapacity + 1];
            char out[8];
            MemoryCodecStream memory(out, sizeof out);
            FileCodecStream file(nullptr, true, 0);
            // The cast gives both arms of the conditional a common type; the two stream classes do
            // not convert to each other.
            CodecStream& dst = toFile ? static_cast<CodecStream&>(file) : memory;
            const int code = UuDecode(src, dst, name, true, mode);
            if (toFile) {
                // Nothing is opened: cut, the name would be another file's.
                EXPECT_EQ(code, kBadFileName) << folder;
                // On refusal the caller's buffer keeps the prefix, with no half-joined name left
                // in it.
                EXPECT_EQ(std::string(name), prefix);
            } else {
                EXPECT_EQ(code, 0) << folder;
                // With a memory sink the name is only information, so it is cut to the capacity
                // and the decode goes on.
                EXPECT_EQ(std::string(name), (prefix + found).substr(0, kUuNameCapacity));
                EXPECT_EQ(std::string(out, memory.Count()), "abc");
            }
        }
    }
}

TEST(UuDecode, FailuresAndTheStartedMark) {
    const std::string full = Encode(kUuencode, std::string(100, 'q'));
    // Points at the CR that ends the last data line. Adding 2 therefore keeps the data lines
    // complete, and adding 5 also keeps the backquote line with its CR LF.
    const size_t backquote = full.find("\r\n`\r\n");
    // The third case stops 30 characters into the first data line, which should have 61. The mark
    // tells failures apart: it stays set when "begin" is missing or the data runs out, and it is
    // cleared when only the closing "end" is missing.
    struct Case {
        std::string data;
        int code;
        bool started;
    } cases[] = {
        {full, 0, true},
        {"no begin here\r\nat all\r\n", kBeginNotFound, true},
        {full.substr(0, full.find("\r\n") + 2 + 30), kShortUuencodedFile, true},
        {full.substr(0, backquote + 5), kClosingEndNotFound, false},
        {full.substr(0, backquote + 5) + "not the end\r\n", kClosingEndNotFound, false},
        {full.substr(0, backquote + 2) + "end\r\n", 0, true},  // "end" without the backquote line
    };
    for (const Case& c : cases) {
        Result r = Decode(kUuencode, c.data);
        EXPECT_EQ(r.code, c.code) << c.data;
        EXPECT_EQ(r.started, c.started) << c.data;
    }
    EXPECT_EQ(Decode(kUuencode, full).out, std::string(100, 'q'));
}

TEST(UuDecode, StrictModeSkipsForeignLinesLaxModeDecodesThem) {
    const std::string payload = "The quick brown fox jumps over the lazy dog, twice over!";
    std::string data = Encode(kUuencode, payload);
    // Finds the start of the second data line by stepping over the begin line and the first data
    // line. The 56 characters of the payload take a full line of 45 and one of 11, so the foreign
    // lines land between two real ones.
    size_t second = data.find("\r\n", data.find("\r\n") + 2) + 2;
    data.insert(second, "-------- End of part 1 of 2 --------\r\n\r\nsome mail text\r\n");
    Result strict = Decode(kUuencode, data, true);
    EXPECT_EQ(strict.code, 0);
    EXPECT_EQ(strict.out, payload);
    Result lax = Decode(kUuencode, data, false);
    // In lax mode the inserted lines are decoded like data, so the output gains bytes and no
    // longer matches the payload.
    EXPECT_NE(lax.out, payload);
    EXPECT_GT(lax.out.size(), payload.size());
    // Lax mode reads a line that lost its trailing blanks as if they were still there.
    std::string cut = "begin 644 x\n#8  \n`\nend\n";
    std::string trimmed = "begin 644 x\n#8\n`\nend\n";
    EXPECT_EQ(Decode(kUuencode, trimmed, false).out, Decode(kUuencode, cut, false).out);
    // The '#' promises three bytes, and they are delivered although just one data character is
    // left on the line.
    EXPECT_EQ(Decode(kUuencode, trimmed, false).out.size(), 3u);
}

TEST(Base64Encode, GroupsPaddingAndLines) {
    EXPECT_EQ(Encode(kBase64, ""), "");
    EXPECT_EQ(Encode(kBase64, "a"), "YQ==\r\n");
    EXPECT_EQ(Encode(kBase64, "ab"), "YWI=\r\n");
    EXPECT_EQ(Encode(kBase64, "abc"), "YWJj\r\n");
    // The length is given because the literal starts with a zero byte. The four groups of six bits
    // are 0, 15, 63 and 62, which brings in both '/' and '+'.
    EXPECT_EQ(Encode(kBase64, std::string("\x00\xff\xfe", 3)), "AP/+\r\n");
    // A line carries 54 bytes as 72 characters, so the first CR LF is at 72 and the 55th byte
    // starts at 74. As 'z' is 0x7a, its groups are 30 and 32, "eg", followed by padding.
    std::string two = Encode(kBase64, std::string(55, 'z'));
    EXPECT_EQ(two.find("\r\n"), 72u);
    EXPECT_EQ(two.substr(74), "eg==\r\n");
}

TEST(Base64Decode, IsLenientAboutLayout) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"YWJj\n", "abc"},
        {"\t  YWJj\r\n", "abc"},
        {"YQ==\nYWI=\n", "aab"},
        {"YQ\nYWI\n", "aab"},         // without padding
        {"YWJjZA\nZWY\n", "abcdef"},  // every line by itself
        {"Y\n", ""},                  // a single character gives nothing
        {"YWJj", "abc"},              // no final line end
        {"\n\n   \n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(kBase64, c.in).out, c.out) << c.in;
    // One long line, as some encoders write it, arrives in pieces that split groups.
    const std::string bytes = RandomBytes(3000, 7);
    // 3000 bytes are a multiple of three, so once the line ends are removed there are 4000
    // characters with no padding among them. The decoder must carry an unfinished group from one
    // piece to the next.
    std::string oneLine = Encode(kBase64, bytes);
    std::erase(oneLine, '\r');
    std::erase(oneLine, '\n');
    Result r = Decode(kBase64, oneLine);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, bytes);
    // A line that stops one character into a group is flagged for a caller that asks.
    for (const auto& [in, cut] : {std::pair{"YWJjZ\n", true}, std::pair{"YWJj\nZ", true},
                                  std::pair{"YWJjZA\n", false}, std::pair{"YQ==\n", false}}) {
        // Set to false afresh for each input. One left-over character holds six bits, too few for
        // a byte, and raises the flag; two characters, as in "ZA", are enough for one byte and do
        // not.
        bool flagged = false;
        RunMemory(in, [&](CodecStream& s, CodecStream& d) { return Base64Decode(s, d, &flagged); });
        EXPECT_EQ(flagged, cut) << in;
    }
}

TEST(QpEncode, EscapesAndSoftBreaks) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"trailing \n", "trailing=20\r\n"},
        {"tab\t\nx", "tab=09\r\nx"},
        {"end ", "end=20"},
        {"a b", "a b"},
        {"1=2", "1=3D2"},
        {"caf\xe9", "caf=E9"},
        {"\x7f\x01", "=7F=01"},
        {"cr\rlf\r\n", "cr=0Dlf\r\n"},
        {std::string(80, 'x'), std::string(75, 'x') + "=\r\n" + std::string(5, 'x')},
        {std::string(26, '\xff'),
         [] {
             std::string s;
             // 25 escapes take 75 characters and the soft break's '=' is the 76th, so the last
             // escape moves to the next line whole.
             for (int i = 0; i < 25; ++i) s += "=FF";
             return s + "=\r\n=FF";
         }()},
        {std::string(71, 'x') + "\xff\xff", std::string(71, 'x') + "=FF=\r\n=FF"},
    };
    for (const Case& c : cases) {
        // Read as text, a CR LF reaches the encoder as a line feed and is written as a hard line
        // end. A CR without a line feed is data and comes out as "=0D".
        Result r = RunMemory(
            c.in, [](CodecStream& s, CodecStream& d) { return QpEncode(s, d, 0); }, Mode::Text);
        EXPECT_EQ(r.out, c.out) << c.in;
    }
    // No line of the output passes 76 characters, whatever the input.
    std::string out = Encode(kQuotedPrintable, RandomBytes(5000, 3));
    size_t at = 0;
    // The distance from at to e includes the '=' of a soft break but not the CR LF after it, which
    // matches how the limit of 76 is counted.
    for (size_t e; (e = out.find("\r\n", at)) != std::string::npos; at = e + 2)
        EXPECT_LE(e - at, 76u);
}

TEST(QpDecode, EscapesSoftBreaksAndForeignText) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"a=\n", "a"},
        {"=4x\n", "=4x\n"},
        {"=41=42c\n", "ABc\n"},
        {"=e9=E9\n", "\xe9\xe9\n"},
        {"soft=\nbreak\n", "softbreak\n"},
        {"x==41\n", "x==41\n"},      // "==" is copied, then "41" as text
        {"last line", "last line"},  // no line end invented
        {"end=", "end"},
        {"end=4", "end=4"},
    };
    // Malformed escapes are copied as they stand and are not reported as errors. A "=" at the end
    // of the line or of the input vanishes as a soft break.
    for (const Case& c : cases) EXPECT_EQ(Decode(kQuotedPrintable, c.in).out, c.out) << c.in;
    // A long line whose pieces end inside an escape.
    std::string longLine;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        // Each round adds four characters. A piece of 270 holds 67 rounds and two characters more,
        // so it ends just after an '=' and the digits arrive with the next piece.
        longLine += "a=41";
        expected += "aA";
    }
    EXPECT_EQ(Decode(kQuotedPrintable, longLine + "\n").out, expected + "\n");
}

TEST(EscapedText, CrLfThatAPieceBoundaryCutsIsOneLineEnd) {
    // A text-mode memory source gives pieces of 270 characters, a file source of 271: the
    // line's CR ends one piece and its LF begins the next.
    ScratchDir dir;
    struct Case {
        int kind;
        std::string tail;      // after the characters that fill the first piece but its CR
        std::string expected;  // what follows those characters in the output
    } cases[] = {
        {kQuotedPrintable, "\r\nb\r\n", "\nb\n"},
        {kUrlEncoding, "\r\nb\r\n", "b"},
        {kQuotedPrintable, "\rb\r\n", "\rb\n"},  // a CR alone stays a CR
        {kUrlEncoding, "\r", "\r"},
    };
    for (const Case& c : cases) {
        for (bool file : {false, true}) {
            // The filler is 269 or 270 characters, which makes the CR at the head of the tail the
            // last character of the first piece. If either piece length changes, this number must
            // follow, or the cut is no longer tested.
            const std::string filler((file ? 271 : 270) - 1, 'a');
            const std::string in = filler + c.tail;
            std::string out;
            if (file) {
                WriteBytes(dir / "in.txt", in);
                FileCodecStream src(nullptr, false, 0);
                ASSERT_EQ(src.Open((dir / "in.txt").c_str(), Access::Read, false, 0), 0);
                std::vector<char> block(in.size() * 2 + 16);
                MemoryCodecStream dst(block.data(), static_cast<uint32_t>(block.size()));
                // The two decoders differ at a line end: quoted-printable writes one line feed,
                // URL decoding writes nothing. A lone CR passes through both.
                ASSERT_EQ(c.kind == kUrlEncoding ? UrlDecode(src, dst) : QpDecode(src, dst), 0);
                out.assign(block.data(), dst.Count());
            } else {
                Result r = Decode(c.kind, in);
                ASSERT_EQ(r.code, 0);
                out = r.out;
            }
            EXPECT_EQ(out, filler + c.expected) << c.kind << " file " << file;
        }
    }
}

TEST(Url, EncodeAndDecode) {
    EXPECT_EQ(Encode(kUrlEncoding, "a b%"), "a%20b%25");
    EXPECT_EQ(Encode(kUrlEncoding, "~"), "%7E");
    EXPECT_EQ(Encode(kUrlEncoding, "/?&=+#"), "/?&=+#");
    EXPECT_EQ(Encode(kUrlEncoding, "<>\",{}|^'[]`"), "%3C%3E%22%2C%7B%7D%7C%5E%27%5B%5D%60");
    // 0x7f is passed through while 0x80 and the control characters are escaped. The explicit
    // length of 4 keeps the zero byte in the input.
    EXPECT_EQ(Encode(kUrlEncoding, std::string("\x7f\x80\n\x00", 4)), "\x7f%80%0A%00");
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"%41%zz", "A%zz"}, {"a+b%20c", "a+b c"},           {"end%", "end%"},
        {"end%4", "end%4"}, {"two\nlines\r\n", "twolines"}, {"%e9", "\xe9"},
    };
    // A '+' stays a plus and does not turn into a space. Incomplete or invalid escapes are copied,
    // and line ends are dropped, so wrapped text decodes as one run.
    for (const Case& c : cases) EXPECT_EQ(Decode(kUrlEncoding, c.in).out, c.out) << c.in;
}

TEST(CopyStream, CopiesAndReportsAFullSink) {
    const std::string data = RandomBytes(5000, 9);
    EXPECT_EQ(RunMemory(data, CopyStream).out, data);
    // The sink is 1000 bytes short. What fitted before the failure must be the exact beginning of
    // the data.
    Result full = RunMemory(data, CopyStream, Mode::Binary, Mode::Binary, 4000);
    EXPECT_EQ(full.code, kOutputFull);
    EXPECT_EQ(full.out, data.substr(0, 4000));
}

TEST(Conversions, AFullSinkKeepsWhatFitAndFails) {
    const std::string data = RandomBytes(2000, 11);
    for (int kind : {kUuencode, kBase64, kQuotedPrintable, kUrlEncoding}) {
        std::string whole = Encode(kind, data);
        Result r = RunMemory(
            data,
            [&](CodecStream& s, CodecStream& d) {
                switch (kind) {
                    case kUuencode:
                        // These arguments have to match those in Encode, since the output is
                        // compared with the beginning of what Encode returned.
                        return UuEncode(s, d, "f.bin", "644", 0, 0);
                    case kBase64:
                        return Base64Encode(s, d, 0);
                    case kQuotedPrintable:
                        return QpEncode(s, d, 0);
                    default:
                        return UrlEncode(s, d);
                }
            },
            Mode::Binary, Mode::Binary, 1000);
        EXPECT_EQ(r.code, kOutputFull) << kind;
        EXPECT_EQ(r.out, whole.substr(0, 1000)) << kind;
        // Running out of room clears the source's started mark, unlike the uudecode failures that
        // leave it set.
        EXPECT_FALSE(r.started) << kind;
    }
}

TEST(Conversions, RoundTripEdgeAndRandomData) {
    std::vector<std::string> inputs = {"",
                                       "\0",
                                       "\xff",
                                       "ab",
                                       "abc",
                                       std::string(45, '\0'),
                                       std::string(54, '\xff'),
                                       std::string(55, 'x'),
                                       std::string(75, 'y'),
                                       std::string(76, 'y'),
                                       std::string(300, ' ')};
    // The "\0" in the list above converts to an empty string, because the conversion from a
    // literal stops at the first zero. This puts a real zero byte in its place.
    inputs[1] = std::string(1, '\0');
    // The lengths run from 0 to 1843 in steps of 97, so they end at varying places within a line
    // or group.
    for (uint32_t seed = 0; seed < 20; ++seed) inputs.push_back(RandomBytes(seed * 97, seed));
    for (const std::string& in : inputs) {
        EXPECT_EQ(Decode(kUuencode, Encode(kUuencode, in)).out, in);
        EXPECT_EQ(Decode(kBase64, Encode(kBase64, in)).out, in);
        EXPECT_EQ(Decode(kUrlEncoding, Encode(kUrlEncoding, in)).out, in);
    }
    // Quoted-printable is a text encoding: line ends come back as line feeds (the memory sink
    // is binary here), everything else byte for byte.
    for (uint32_t seed = 0; seed < 20; ++seed) {
        std::string text = RandomText(seed * 131, seed);
        std::string plain = text;
        // Builds the expected text by removing the CR of each CR LF pair, as the text-mode source
        // does before the encoder sees the line.
        for (size_t p; (p = plain.find("\r\n")) != std::string::npos;) plain.erase(p, 1);
        Result r = RunMemory(
            text, [](CodecStream& s, CodecStream& d) { return QpEncode(s, d, 0); }, Mode::Text);
        EXPECT_EQ(Decode(kQuotedPrintable, r.out).out, plain);
    }
}

TEST(Conversions, FilePartsSplitAndReadBack) {
    ScratchDir dir;
    const std::string data = RandomBytes(20000, 5);
    WriteBytes(dir / "in.bin", data);
    for (int kind : {kBase64, kQuotedPrintable}) {
        int16_t counter = 0;
        {
            FileCodecStream src(nullptr, false, 0);
            ASSERT_EQ(src.Open((dir / "in.bin").c_str(), Access::Read, true, 0), 0);
            FileCodecStream dst(&counter, true, kind);
            // The two '?' are replaced by the part number, and the kind given to the constructor
            // supplies the extension.
            ASSERT_EQ(dst.Open((dir / "part??").c_str(), Access::Write, true, 0), 0);
            ASSERT_EQ(kind == kBase64 ? Base64Encode(src, dst, 4000) : QpEncode(src, dst, 4000), 0);
        }
        EXPECT_GE(counter, 5);
        const char* ext = kind == kBase64 ? ".B64" : ".Q_P";
        // The counter holds the number of the last part, counted from 0, so this loop measures the
        // parts that come before the last one.
        for (int i = 0; i < counter; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "part%02d%s", i, ext);
            // A part closes before the first source line that starts past the size; one line
            // of binary data is up to 270 bytes, escaped three times over.
            EXPECT_LE(ReadBytes(dir / name).size(), 4000u + 270 * 3 + 40) << name;
        }
        int16_t readCounter = 0;
        FileCodecStream src(&readCounter, false, kind);
        ASSERT_EQ(src.Open((dir / "part??").c_str(), Access::Read, false, 0), 0);
        char out[20100];
        MemoryCodecStream dst(out, sizeof out);
        ASSERT_EQ(kind == kBase64 ? Base64Decode(src, dst) : QpDecode(src, dst), 0);
        // Only base64 is compared. Quoted-printable gives line ends back as line feeds, so binary
        // data need not return unchanged.
        if (kind == kBase64) {
            EXPECT_EQ(std::string(out, dst.Count()), data);
        }
        // The reader must end on the same part number as the writer, which shows that it went
        // through the whole set.
        EXPECT_EQ(readCounter, counter);
    }
}

// The parts a file sink holds after a split: each file's bytes, in order.
std::vector<std::string> ReadParts(const ScratchDir& dir, const char* stem, const char* ext) {
    std::vector<std::string> parts;
    // Counts up until a number has no file. Parts left over from an earlier case would be counted
    // too, so a caller has to remove them first or use a stem of its own.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d%s", stem, i, ext);
        if (!Exists(dir / name)) return parts;
        parts.push_back(ReadBytes(dir / name));
    }
}

TEST(Conversions, UuPartMarkersAnnounceThePartsWritten) {
    ScratchDir dir;
    std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {1906, 637}, {0, 245}, {45, 245}, {30000, 10000}, {5000, 300}};
    std::mt19937 gen(11);
    // The fixed seed repeats the same pairs from run to run. Sizes go up to 5999 and part sizes
    // from 245 to 1744.
    for (int i = 0; i < 60; ++i) cases.emplace_back(gen() % 6000, 245 + gen() % 1500);
    for (const auto& [size, partSize] : cases) {
        const std::string data = RandomBytes(size, size);
        WriteBytes(dir / "in.bin", data);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Dir()))
            if (entry.path().extension() == ".UUE") std::filesystem::remove(entry.path());
        // The total appears in the marker at the head of the first part, before the later parts
        // exist. It must therefore be computed in advance, from the same name, mode and part size
        // that the encoder gets.
        const uint32_t announced = UuPartCount(size, "in.bin", "644", partSize);
        {
            int16_t counter = 0;
            FileCodecStream src(nullptr, false, 0);
            ASSERT_EQ(src.Open((dir / "in.bin").c_str(), Access::Read, true, 0), 0);
            FileCodecStream dst(&counter, true, kUuencode);
            ASSERT_EQ(dst.Open((dir / "p??").c_str(), Access::Write, true, 0), 0);
            ASSERT_EQ(UuEncode(src, dst, "in.bin", "644", announced, partSize), 0);
        }
        const std::vector<std::string> parts = ReadParts(dir, "p", ".UUE");
        ASSERT_EQ(parts.size(), announced) << size << " at " << partSize;
        for (size_t k = 1; k <= parts.size(); ++k) {
            const std::string of = " of " + std::to_string(announced) + " --------";
            // Searching backwards from position 0 can match only at the very start, so the marker
            // has to open the part. Markers count from 1 although the files count from 0.
            EXPECT_EQ(parts[k - 1].rfind("------------ Part " + std::to_string(k) + of, 0), 0u);
            EXPECT_NE(parts[k - 1].find("-------- End of part " + std::to_string(k) + of),
                      std::string::npos);
        }
        // Strict decoding passes over the markers of the whole set.
        int16_t counter = 0;
        FileCodecStream src(&counter, false, kUuencode);
        ASSERT_EQ(src.Open((dir / "p??").c_str(), Access::Read, false, 0), 0);
        // The spare bytes give the sink a real block even in the case where the size is 0.
        std::vector<char> out(size + 16);
        MemoryCodecStream dst(out.data(), static_cast<uint32_t>(out.size()));
        char mode[kUuModeCapacity + 1];
        ASSERT_EQ(UuDecode(src, dst, nullptr, true, mode), 0) << size << " at " << partSize;
        EXPECT_TRUE(std::string(out.data(), dst.Count()) == data) << size << " at " << partSize;
    }
}

TEST(Conversions, SplitsLeaveNoEmptyPart) {
    ScratchDir dir;
    struct Case {
        int kind;
        uint32_t size;
        uint32_t partSize;
        size_t parts;
    } cases[] = {
        {kBase64, 5400, 76, 100},  // every line passes the threshold, the last one too
        {kBase64, 54, 76, 1},
        {kQuotedPrintable, 600, 10, 3},  // a threshold below 0: no empty part before the first
    };
    int serial = 0;
    for (const Case& c : cases) {
        const std::string data = RandomText(c.size, c.size);
        WriteBytes(dir / "in.txt", data);
        const char* ext = c.kind == kBase64 ? ".B64" : ".Q_P";
        // A stem of its own for each case keeps ReadParts from counting the parts of the case
        // before.
        const std::string stem = "s" + std::to_string(++serial) + "_";
        {
            int16_t counter = 0;
            FileCodecStream src(nullptr, false, 0);
            ASSERT_EQ(src.Open((dir / "in.txt").c_str(), Access::Read, c.kind == kBase64, 0), 0);
            FileCodecStream dst(&counter, true, c.kind);
            ASSERT_EQ(dst.Open((dir / (stem + "??")).c_str(), Access::Write, true, 0), 0);
            ASSERT_EQ(c.kind == kBase64 ? Base64Encode(src, dst, c.partSize)
                                        : QpEncode(src, dst, c.partSize),
                      0);
        }
        const std::vector<std::string> parts = ReadParts(dir, stem.c_str(), ext);
        if (c.kind == kBase64) {
            // 5400 bytes make 100 lines of 54, each in a part of its own, numbered 00 to 99. A
            // part opened after the last line would be the 101st.
            EXPECT_EQ(parts.size(), c.parts);
        }
        for (const std::string& part : parts) EXPECT_FALSE(part.empty()) << c.kind;
        // Read back as one set, the counter names the last part.
        int16_t counter = 0;
        FileCodecStream src(&counter, false, c.kind);
        ASSERT_EQ(src.Open((dir / (stem + "??")).c_str(), Access::Read, false, 0), 0);
        std::vector<char> out(c.size * 2 + 16);
        MemoryCodecStream dst(out.data(), static_cast<uint32_t>(out.size()));
        ASSERT_EQ(c.kind == kBase64 ? Base64Decode(src, dst) : QpDecode(src, dst), 0);
        // Counting from 0, 100 parts leave the counter at 99.
        EXPECT_EQ(static_cast<size_t>(counter) + 1, parts.size());
        if (c.kind == kBase64) {
            EXPECT_TRUE(std::string(out.data(), dst.Count()) == data);
        }
    }
}

}  // namespace
}  // namespace tessaro::test
