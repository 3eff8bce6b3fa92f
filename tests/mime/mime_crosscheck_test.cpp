// MIME cross-checked with Python's email package (/usr/bin/python3): the messages we compose
// parse there without defects into parts whose decoded payloads are the bytes we put in; the
// messages it composes (attachments, a nested multipart/alternative, 7bit, 8bit, base64 and
// quoted-printable parts, with LF and with CR LF line ends) decode here into the same parts
// and bytes, nested multiparts decoded from their part's header and data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../codec/codec_test_util.h"
#include "mime_client.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

// Checks the MIME component against Python's email package in both directions. SetUp writes the
// Python helper into a scratch directory, and each test runs it through the shell: compose makes
// messages, parse takes one apart, and both leave numbered payload files and a count file beside
// the message. PythonLeaves reads these back, so the helper must have run first. OurLeaves decodes
// the same messages with MimeClient, and payloads are compared part by part.
constexpr const char* kPython = "/usr/bin/python3";

// parse MESSAGE OUT: the leaf parts' decoded payloads as OUT.0, OUT.1, ... and their count in
// OUT.count; exit 3 when the parser found defects.
// compose DIR: the messages of `cases` as DIR/NAME.eml, their leaves parsed back as above.
constexpr const char* kHelper = R"(import sys, os, email, email.policy
from email.message import EmailMessage
from email.parser import BytesParser

def leaves(path, out):
    # parsebytes, not parse: parse reads through a text wrapper that turns CR LF into LF.
    with open(path, "rb") as f:
        msg = BytesParser(policy=email.policy.default).parsebytes(f.read())
    found = []
    def walk(m):
        for d in m.defects:
            found.append(type(d).__name__)
        if m.is_multipart():
            for p in m.iter_parts():
                walk(p)
        else:
            payload = m.get_payload(decode=True)
            n = len(leaves.parts)
            with open("%s.%d" % (out, n), "wb") as f:
                f.write(payload)
            leaves.parts.append(n)
    leaves.parts = []
    walk(msg)
    with open(out + ".count", "w") as f:
        f.write(str(len(leaves.parts)))
    if found:
        print("defects:", found, file=sys.stderr)
        sys.exit(3)

def cases():
    blob = bytes(range(256)) * 300
    m = EmailMessage()
    m["Subject"] = "mixed"
    m.set_content("plain 7bit text\nsecond line\n")
    m.add_attachment("caf\u00e9 in 8bit\nline two\n", subtype="plain", cte="8bit")
    m.add_attachment("quoted \u00e9\u00e8 text with a long line " + "x" * 200 + "\n",
                     cte="quoted-printable")
    m.add_attachment(blob, maintype="application", subtype="octet-stream", filename="blob.bin")
    m.add_attachment(blob[:1000], maintype="image", subtype="png", filename="pic.png")
    yield "mixed", m
    n = EmailMessage()
    n["Subject"] = "nested"
    n.set_content("alternative plain\n")
    n.add_alternative("<p>alternative html</p>\n", subtype="html")
    n.add_attachment(blob[:5000], maintype="application", subtype="zip", filename="a.zip")
    yield "nested", n

if sys.argv[1] == "parse":
    leaves(sys.argv[2], sys.argv[3])
else:
    d = sys.argv[2]
    for name, msg in cases():
        for tag, policy in (("lf", email.policy.default), ("crlf", email.policy.SMTP)):
            path = os.path.join(d, "%s-%s.eml" % (name, tag))
            with open(path, "wb") as f:
                f.write(msg.as_bytes(policy=policy))
            leaves(path, path)
)";

// Single quotes make a path one word for the shell that std::system starts, even with spaces in
// it. The text must hold no single quote of its own.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Every line feed with a CR before it.
std::string CrLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A line feed that already follows a CR is left alone, so "a\r\nb\n" becomes "a\r\nb\r\n".
        // The test for i == 0 comes first because nothing stands before the first character.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

class MimeCrossCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (UnderWine())
            GTEST_SKIP() << "Python is a program of the host system, which a Windows executable "
                            "under Wine cannot start";
        // The status is nonzero both when the interpreter is absent and when the import fails, so
        // either one skips the test.
        if (std::system(
                (std::string(kPython) + " -c 'import email.policy' >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << kPython << " with the email package is not available";
        WriteBytes(dir / "helper.py", kHelper);
    }

    // 0 when Python ran the helper without a failure (or a defect found).
    int Python(const std::string& arguments) {
        // std::system returns a wait status here, not the plain exit code, so the helper's exit 3
        // arrives as another nonzero number; callers compare with 0 only.
        return std::system(
            (std::string(kPython) + " " + Quote(dir / "helper.py") + " " + arguments).c_str());
    }

    // The decoded payloads Python wrote for `out`.
    static std::vector<std::string> PythonLeaves(const std::string& out) {
        std::vector<std::string> parts;
        const int n = std::atoi(ReadBytes(out + ".count").c_str());
        for (int i = 0; i < n; ++i) parts.push_back(ReadBytes(out + "." + std::to_string(i)));
        return parts;
    }

    // Our decode of a message, multiparts within it taken apart in turn.
    static void OurLeaves(MimeClient& mime, std::vector<std::string>* out, int depth = 0) {
        // Bounds the recursion: the message itself is depth 0, and multiparts may nest three deep
        // within it.
        ASSERT_LT(depth, 4);
        for (int32_t i = 0; i < mime.Get(TESSARO_MIME_PART_COUNT); ++i) {
            const std::string type = mime.Str(TESSARO_MIME_PART_CONTENT_TYPE, i);
            if (type.rfind("multipart/", 0) != 0) {
                out->push_back(mime.DataAt(i));
                EXPECT_EQ(mime.Error(), "") << type;
                continue;
            }
            MimeClient inner;
            // The boundary that splits a multipart stands in its Content-Type header, so the inner
            // client needs the part's headers besides its data.
            inner.SetText(TESSARO_MIME_MESSAGE_HEADERS, mime.Str(TESSARO_MIME_PART_HEADERS, i));
            inner.SetData(TESSARO_MIME_MESSAGE, mime.DataAt(i));
            ASSERT_EQ(inner.Action(TESSARO_MIME_ACTION_DECODE_MEMORY), 0) << inner.Error();
            // Going down at once keeps the leaves in document order, the order in which the helper
            // numbers them.
            OurLeaves(inner, out, depth + 1);
        }
    }

    ScratchDir dir;
};

TEST_F(MimeCrossCheck, WhatPythonComposesWeDecodeIntoTheSameParts) {
    ASSERT_EQ(Python("compose " + Quote(dir.Dir())), 0);
    for (const char* name : {"mixed-lf", "mixed-crlf", "nested-lf", "nested-crlf"}) {
        const std::string path = dir / (std::string(name) + ".eml");
        const std::vector<std::string> expected = PythonLeaves(path);
        // The mixed message has five leaves and the nested one three, so fewer means the helper's
        // output is incomplete; an empty comparison cannot pass.
        ASSERT_GE(expected.size(), 3u) << name;
        // The message property holds a path for the file action and the bytes themselves for the
        // memory action; both must give the same parts.
        for (const bool fromFile : {true, false}) {
            MimeClient mime;
            if (fromFile)
                mime.SetData(TESSARO_MIME_MESSAGE, path);
            else
                mime.SetData(TESSARO_MIME_MESSAGE, ReadBytes(path));
            ASSERT_EQ(mime.Action(fromFile ? TESSARO_MIME_ACTION_DECODE_FILE
                                           : TESSARO_MIME_ACTION_DECODE_MEMORY),
                      0)
                << name << ": " << mime.Error();
            std::vector<std::string> ours;
            OurLeaves(mime, &ours);
            ASSERT_EQ(ours.size(), expected.size()) << name;
            // EXPECT_TRUE on the comparison, because EXPECT_EQ would print whole payloads on
            // failure, up to 76,800 bytes for the blob (256 * 300).
            for (size_t i = 0; i < ours.size(); ++i)
                EXPECT_TRUE(ours[i] == expected[i])
                    << name << " part " << i << ": ours " << ours[i].size() << " bytes, Python's "
                    << expected[i].size();
        }
    }
}

TEST_F(MimeCrossCheck, WhatWeComposePythonParsesIntoTheBytesWePutIn) {
    const std::string binary = RandomBytes(100000, 3);
    // Quoted-printable is a text encoding: its source is read as text, so every line end
    // goes out (and comes back) as CR LF; lone CRs, NULs and high bytes come through.
    const std::string binaryText = RandomBytes(20000, 4);
    // Mixes bare LF with CR LF and holds an equals sign, a blank before a line end and a
    // 300-character line, each of which quoted-printable would have to escape or break.
    const std::string text = "line one\nline two with a tab\tand = sign\r\n" +
                             std::string(300, 'L') + "\ntrailing blank \n";
    WriteBytes(dir / "photo.jpg", binary.substr(0, 7000));
    WriteBytes(dir / "notes.txt", "note line\r\nsecond note\r\n");
    // A part comes from data or, when file is set, from that file. The expected bytes are kept
    // apart from data because text can come back with other line ends.
    struct Part {
        std::string data;
        int encoding;  // -1: as the data decides
        std::string file;
        std::string expected;
    };
    // Where the data decides, text is expected back with CR LF line ends and binary byte for byte.
    // With 8bit set, the bare LF stays as it is.
    const std::vector<std::vector<Part>> messages = {
        {{text, -1, "", CrLf(text)}},
        {{binary, -1, "", binary}},
        {{text, -1, "", CrLf(text)},
         {binary, TESSARO_MIME_ENCODING_BASE64, "", binary},
         {binaryText, TESSARO_MIME_ENCODING_QUOTED_PRINTABLE, "", CrLf(binaryText)},
         {"8bit caf\xC3\xA9\n", TESSARO_MIME_ENCODING_8BIT, "", "8bit caf\xC3\xA9\n"},
         {"seven bit\r\n", TESSARO_MIME_ENCODING_7BIT, "", "seven bit\r\n"},
         {"", -1, dir / "photo.jpg", binary.substr(0, 7000)},
         {"", -1, dir / "notes.txt", "note line\r\nsecond note\r\n"}},
    };
    int n = 0;
    for (const auto& parts : messages) {
        for (const bool toFile : {false, true}) {
            MimeClient mime;
            mime.Set(TESSARO_MIME_PART_COUNT, static_cast<intptr_t>(parts.size()));
            for (size_t i = 0; i < parts.size(); ++i) {
                const auto index = static_cast<int32_t>(i);
                const Part& p = parts[i];
                // -1 leaves both type and encoding unset, so the component chooses from the data
                // or file.
                if (p.encoding >= 0) {
                    mime.SetAt(TESSARO_MIME_PART_CONTENT_TYPE, index, "application/x-test");
                    mime.SetIntAt(TESSARO_MIME_PART_ENCODING, index, p.encoding);
                }
                if (p.file.empty())
                    mime.SetDataAt(index, p.data);
                else
                    ASSERT_EQ(mime.SetAt(TESSARO_MIME_PART_FILE, index, p.file), 0);
            }
            const std::string body = dir / ("ours" + std::to_string(n) + ".body");
            // For the file action the property names the output, so it must be set before the
            // action; after the memory action the body is read from it.
            if (toFile) mime.SetData(TESSARO_MIME_MESSAGE, body);
            ASSERT_EQ(mime.Action(toFile ? TESSARO_MIME_ACTION_ENCODE_FILE
                                         : TESSARO_MIME_ACTION_ENCODE_MEMORY),
                      0)
                << mime.Error();
            // Headers and body come out separately. The CR LF between them makes the blank line
            // that ends a header block, without which the parser could not tell where the body
            // starts.
            const std::string message =
                mime.Str(TESSARO_MIME_MESSAGE_HEADERS) + "\r\n" +
                (toFile ? ReadBytes(body) : mime.Data(TESSARO_MIME_MESSAGE));
            // The number moves on only here, so the body and the message of one round share it;
            // three messages in two modes give ours0 to ours5.
            const std::string path = dir / ("ours" + std::to_string(n++) + ".eml");
            WriteBytes(path, message);
            // The message's own path serves as the output prefix too, giving ours0.eml.0,
            // ours0.eml.count and so on. A parser defect makes the helper exit 3, which fails this
            // line.
            ASSERT_EQ(Python("parse " + Quote(path) + " " + Quote(path)), 0) << path;
            const std::vector<std::string> leaves = PythonLeaves(path);
            ASSERT_EQ(leaves.size(), parts.size()) << path;
            for (size_t i = 0; i < parts.size(); ++i)
                EXPECT_TRUE(leaves[i] == parts[i].expected)
                    << path << " part " << i << ": " << leaves[i].size() << " bytes, expected "
                    << parts[i].expected.size();
        }
    }
}

}  // namespace
}  // namespace tessaro::test
