// Cross-checks against independent implementations on this machine: what we encode, Python's
// base64, binascii, quopri, uu and urllib modules, coreutils base64 and sharutils uudecode
// decode to the input; what they encode, we decode to the input. Where the formats differ on
// purpose, the expectation says so. A missing tool skips its check with the reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "under_wine.h"
#include "viruder_client.h"

namespace tessaro::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";

// One operation a line: OP reads each named file and writes FILE.OP.
constexpr const char* kHelper = R"(import sys, base64, binascii, quopri, io, urllib.parse
import warnings
warnings.simplefilter("ignore")
import uu
def uu_enc(b):
    o = io.BytesIO(); uu.encode(io.BytesIO(b), o, "py.bin", 0o644); return o.getvalue()
def uu_dec(b):
    o = io.BytesIO(); uu.decode(io.BytesIO(b), o, quiet=True); return o.getvalue()
ops = {
    "b64dec": lambda b: base64.b64decode(b),
    "b64lines": base64.encodebytes,
    "b64one": base64.b64encode,
    "a2b_b64": lambda b: b"".join(binascii.a2b_base64(l) for l in b.splitlines()),
    "a2b_qp": binascii.a2b_qp,
    "quopri_dec": quopri.decodestring,
    "b2a_qp_text": binascii.b2a_qp,
    "b2a_qp_bin": lambda b: binascii.b2a_qp(b, istext=False),
    "quopri_enc": quopri.encodestring,
    "uu_enc": uu_enc,
    "uu_dec": uu_dec,
    "url_dec": urllib.parse.unquote_to_bytes,
    "url_enc": lambda b: urllib.parse.quote_from_bytes(b, safe="").encode(),
}
op = ops[sys.argv[1]]
for name in sys.argv[2:]:
    with open(name, "rb") as f: data = f.read()
    with open(name + "." + sys.argv[1], "wb") as f: f.write(op(data))
)";

bool Runs(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

struct Sample {
    std::string name;
    std::string bytes;
};

// Empty, 1 to 3 bytes, the line lengths of every format and one more, bytes 0 and 255,
// long lines, and random data.
std::vector<Sample> BinarySamples() {
    std::vector<Sample> s = {{"empty", ""},
                             {"one", "\x01"},
                             {"two", "ab"},
                             {"three", "xyz"},
                             {"zeros", std::string(100, '\0')},
                             {"ffs", std::string(100, '\xff')}};
    for (size_t n : {44, 45, 46, 53, 54, 55, 56, 57, 58, 75, 76, 77})
        s.push_back({"len" + std::to_string(n), RandomBytes(n, static_cast<uint32_t>(n))});
    for (uint32_t seed = 1; seed <= 4; ++seed)
        s.push_back({"random" + std::to_string(seed), RandomBytes(seed * 7919, seed)});
    return s;
}

// Text with CR LF and lone LF line ends, blanks at line ends and lines longer than any buffer.
std::vector<Sample> TextSamples() {
    std::vector<Sample> s = {
        {"t_empty", ""},
        {"t_crlf", "line one\r\nline two \r\n\tlast\t\r\n"},
        {"t_lf", "line one\nline two \n\tlast\t\n"},
        {"t_nofinal", "a\nb"},
        {"t_long", std::string(1000, 'L') + "\n" + std::string(300, ' ') + "x\n"},
        {"t_equals", "a=b==c=\n=41\n"}};
    for (uint32_t seed = 1; seed <= 4; ++seed)
        s.push_back({"t_random" + std::to_string(seed), RandomText(seed * 3001, seed)});
    return s;
}

std::string ToCrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

class CrossCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (UnderWine())
            GTEST_SKIP() << "the independent implementations are programs of the host system, "
                            "which a Windows executable under Wine cannot start";
        if (!Runs(std::string(kPython) + " -c 'import base64, binascii, quopri, urllib.parse'"))
            GTEST_SKIP() << kPython << " with base64, binascii, quopri and urllib is not available";
        WriteBytes(dir / "helper.py", kHelper);
    }

    // Runs a helper operation over the files; false when Python failed.
    bool Python(const std::string& op, const std::vector<std::string>& files) {
        std::string command = std::string(kPython) + " " + Quote(dir / "helper.py") + " " + op;
        for (const std::string& f : files) command += " " + Quote(f);
        return std::system(command.c_str()) == 0;
    }

    // VirUder's file action between two files.
    intptr_t FileAction(intptr_t action, int format, const std::string& decoded,
                        const std::string& encoded) {
        VirUderClient v;
        v.Set(TESSARO_VIRUDER_FORMAT, format);
        v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
        v.SetText(TESSARO_VIRUDER_FILE_NAME, decoded);
        v.SetData(TESSARO_VIRUDER_DECODED_DATA, decoded);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, encoded);
        intptr_t rc = v.Run(action);
        EXPECT_EQ(rc, 0) << decoded << ": " << v.Error();
        return rc;
    }

    std::string MemoryDecode(int format, const std::string& encoded) {
        VirUderClient v;
        intptr_t rc = 0;
        std::string out = v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, format, encoded, &rc);
        EXPECT_EQ(rc, 0) << v.Error();
        return out;
    }

    // Writes the samples as files and returns their paths.
    std::vector<std::string> Files(const std::vector<Sample>& samples) {
        std::vector<std::string> paths;
        for (const Sample& s : samples) {
            paths.push_back(dir / s.name);
            WriteBytes(paths.back(), s.bytes);
        }
        return paths;
    }

    ScratchDir dir;
};

TEST_F(CrossCheck, Base64) {
    const auto samples = BinarySamples();
    const auto files = Files(samples);
    std::vector<std::string> ours;
    for (const std::string& f : files) {
        FileAction(TESSARO_VIRUDER_ENCODE_FILE, TESSARO_VIRUDER_FORMAT_BASE64, f, f + ".ours");
        ours.push_back(f + ".ours");
    }
    ASSERT_TRUE(Python("b64dec", ours));
    ASSERT_TRUE(Python("a2b_b64", ours));
    ASSERT_TRUE(Python("b64lines", files));
    ASSERT_TRUE(Python("b64one", files));
    const bool coreutils = Runs("base64 --version");
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::string& f = files[i];
        const std::string& in = samples[i].bytes;
        EXPECT_TRUE(ReadBytes(ours[i] + ".b64dec") == in) << samples[i].name;
        EXPECT_TRUE(ReadBytes(ours[i] + ".a2b_b64") == in) << samples[i].name;
        EXPECT_TRUE(MemoryDecode(TESSARO_VIRUDER_FORMAT_BASE64, ReadBytes(f + ".b64lines")) == in)
            << samples[i].name;
        EXPECT_TRUE(MemoryDecode(TESSARO_VIRUDER_FORMAT_BASE64, ReadBytes(f + ".b64one")) == in)
            << samples[i].name;
        FileAction(TESSARO_VIRUDER_DECODE_FILE, TESSARO_VIRUDER_FORMAT_BASE64, f + ".back",
                   f + ".b64one");
        EXPECT_TRUE(ReadBytes(f + ".back") == in) << samples[i].name;
        if (!coreutils) continue;
        // Our lines end in CR LF, which coreutils takes only when told to ignore non-alphabet
        // characters.
        ASSERT_EQ(
            std::system(("base64 -d -i " + Quote(ours[i]) + " > " + Quote(f + ".gnudec")).c_str()),
            0);
        EXPECT_TRUE(ReadBytes(f + ".gnudec") == in) << samples[i].name;
        for (const char* wrap : {"", " -w 0", " -w 4"}) {
            ASSERT_EQ(std::system(("base64" + std::string(wrap) + " " + Quote(f) + " > " +
                                   Quote(f + ".gnu"))
                                      .c_str()),
                      0);
            FileAction(TESSARO_VIRUDER_DECODE_FILE, TESSARO_VIRUDER_FORMAT_BASE64, f + ".back",
                       f + ".gnu");
            EXPECT_TRUE(ReadBytes(f + ".back") == in) << samples[i].name << wrap;
            EXPECT_TRUE(MemoryDecode(TESSARO_VIRUDER_FORMAT_BASE64, ReadBytes(f + ".gnu")) == in)
                << samples[i].name << wrap;
        }
    }
    if (!coreutils) GTEST_SKIP() << "coreutils base64 is not available; Python's checks ran";
}

TEST_F(CrossCheck, QuotedPrintable) {
    // Quoted-printable is a text encoding here: our encoder reads line ends as line breaks and
    // writes CR LF, so what comes back is the text with CR LF line ends.
    const auto texts = TextSamples();
    const auto files = Files(texts);
    std::vector<std::string> ours;
    for (const std::string& f : files) {
        FileAction(TESSARO_VIRUDER_ENCODE_FILE, TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE, f,
                   f + ".ours");
        ours.push_back(f + ".ours");
    }
    ASSERT_TRUE(Python("a2b_qp", ours));
    ASSERT_TRUE(Python("quopri_dec", ours));
    ASSERT_TRUE(Python("b2a_qp_text", files));
    ASSERT_TRUE(Python("quopri_enc", files));
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& f = files[i];
        const std::string expected = ToCrLf(texts[i].bytes);
        EXPECT_TRUE(ReadBytes(ours[i] + ".a2b_qp") == expected) << texts[i].name;
        EXPECT_TRUE(ReadBytes(ours[i] + ".quopri_dec") == expected) << texts[i].name;
        // Python writes bare line feeds and "=\n" soft breaks; our text-mode decode writes
        // each line end as CR LF.
        EXPECT_TRUE(MemoryDecode(TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE,
                                 ReadBytes(f + ".b2a_qp_text")) == expected)
            << texts[i].name;
        FileAction(TESSARO_VIRUDER_DECODE_FILE, TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE,
                   f + ".back", f + ".quopri_enc");
        EXPECT_TRUE(ReadBytes(f + ".back") == expected) << texts[i].name;
    }
    // Binary data with every line end escaped by the other side: the decoded bytes come back,
    // except that the text-mode sink writes each line feed byte as CR LF.
    const auto samples = BinarySamples();
    const auto binaries = Files(samples);
    ASSERT_TRUE(Python("b2a_qp_bin", binaries));
    for (size_t i = 0; i < samples.size(); ++i) {
        std::string encoded = ReadBytes(binaries[i] + ".b2a_qp_bin");
        VirUderClient v;
        v.Set(TESSARO_VIRUDER_FORMAT, TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, encoded);
        ASSERT_EQ(v.Run(TESSARO_VIRUDER_DECODE_MEMORY), 0) << samples[i].name;
        std::string expected;
        for (char c : samples[i].bytes) {
            if (c == '\n') expected += '\r';
            expected += c;
        }
        EXPECT_TRUE(v.Data(TESSARO_VIRUDER_DECODED_DATA) == expected) << samples[i].name;
    }
}

TEST_F(CrossCheck, Uuencode) {
    const auto samples = BinarySamples();
    const auto files = Files(samples);
    std::vector<std::string> ours;
    for (const std::string& f : files) {
        // The begin line carries the name given; the data ends "end", CR LF and one space, a
        // trailing blank the other decoders pass over.
        VirUderClient v;
        v.SetText(TESSARO_VIRUDER_FILE_NAME, "x.bin");
        v.SetText(TESSARO_VIRUDER_FILE_MODE, "644");
        v.SetData(TESSARO_VIRUDER_DECODED_DATA, f);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, f + ".ours");
        ASSERT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0) << v.Error();
        ours.push_back(f + ".ours");
    }
    ASSERT_TRUE(Python("uu_dec", ours));
    ASSERT_TRUE(Python("uu_enc", files));
    const bool sharutils = Runs("uudecode --version") && Runs("uuencode --version");
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::string& f = files[i];
        const std::string& in = samples[i].bytes;
        EXPECT_TRUE(ReadBytes(ours[i] + ".uu_dec") == in) << samples[i].name;
        for (bool strict : {true, false}) {
            VirUderClient v;
            v.Set(TESSARO_VIRUDER_STRICT_UUDECODE, strict);
            v.SetText(TESSARO_VIRUDER_FILE_NAME, f + ".back");
            v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
            v.SetData(TESSARO_VIRUDER_ENCODED_DATA, f + ".uu_enc");
            ASSERT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), 0) << samples[i].name << v.Error();
            EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_MODE), "644");
            EXPECT_TRUE(ReadBytes(f + ".back") == in) << samples[i].name << " strict " << strict;
        }
        if (!sharutils) continue;
        ASSERT_EQ(
            std::system(("uudecode -o " + Quote(f + ".gnudec") + " " + Quote(ours[i])).c_str()), 0);
        EXPECT_TRUE(ReadBytes(f + ".gnudec") == in) << samples[i].name;
        ASSERT_EQ(std::system(("uuencode " + Quote(f) + " gnu.bin > " + Quote(f + ".gnu")).c_str()),
                  0);
        VirUderClient v;
        v.SetText(TESSARO_VIRUDER_FILE_NAME, dir.Dir() + "/");
        v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, f + ".gnu");
        ASSERT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), 0) << samples[i].name << v.Error();
        EXPECT_TRUE(ReadBytes(dir / "gnu.bin") == in) << samples[i].name;
    }
    if (!sharutils)
        GTEST_SKIP() << "sharutils uuencode/uudecode are not available; Python's checks ran";
}

TEST_F(CrossCheck, UrlEncoding) {
    const auto samples = BinarySamples();
    const auto files = Files(samples);
    std::vector<std::string> ours;
    for (const std::string& f : files) {
        FileAction(TESSARO_VIRUDER_ENCODE_FILE, TESSARO_VIRUDER_FORMAT_URL, f, f + ".url");
        ours.push_back(f + ".url");
    }
    ASSERT_TRUE(Python("url_dec", ours));
    ASSERT_TRUE(Python("url_enc", files));
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_TRUE(ReadBytes(ours[i] + ".url_dec") == samples[i].bytes) << samples[i].name;
        std::string theirs = ReadBytes(files[i] + ".url_enc");
        EXPECT_TRUE(MemoryDecode(TESSARO_VIRUDER_FORMAT_URL, theirs) == samples[i].bytes)
            << samples[i].name;
    }
}

}  // namespace
}  // namespace tessaro::test
