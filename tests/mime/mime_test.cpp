// MIME through its exports: composing (header blocks, boundaries, the type a fresh part takes
// from its file or data, progress), taking apart (header syntax, preamble and epilogue, line
// ends of either kind, parts decoded on demand into private temporary files that go with
// their part), and malformed messages, each with its own code and bounded memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../codec/codec_test_util.h"
#include "mime_client.h"
#include "under_wine.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessaro::test {
namespace {

using namespace std::string_literals;

// Both encode tests compare a whole header block that starts with this line, so its wording and
// its CRLF must match the library's output byte for byte.
constexpr const char* kVersionLine =
    "MIME-Version: 1.0 (produced by Tessaro http://www.tessaro.example/)\r\n";

// Loads both texts, decodes from memory and returns the action's code as decimal text, so success
// compares as "0". With empty headers the decoder takes the header block from the start of body.
// The caller owns the client and can read parts and error text from it afterwards.
std::string Decoded(const std::string& headers, const std::string& body, MimeClient& mime) {
    mime.SetText(TESSARO_MIME_MESSAGE_HEADERS, headers);
    mime.SetData(TESSARO_MIME_MESSAGE, body);
    return std::to_string(mime.Action(TESSARO_MIME_ACTION_DECODE_MEMORY));
}

TEST(MimeEncode, OnePartIsItsContentsAloneWithItsHeaderAbove) {
    MimeClient mime;
    // The second list names encodings. Left empty, the choice falls to the library, and the
    // quoted-printable header expected below is that choice for plain text.
    mime.Parts({"hello"}, {});
    ASSERT_EQ(mime.Action(TESSARO_MIME_ACTION_ENCODE_MEMORY), 0) << mime.Error();
    EXPECT_EQ(mime.Str(TESSARO_MIME_MESSAGE_HEADERS),
              std::string(kVersionLine) +
                  "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n");
    EXPECT_EQ(mime.Data(TESSARO_MIME_MESSAGE), "hello");
    EXPECT_EQ(mime.Str(TESSARO_MIME_CONTENT_TYPE), "text/plain");
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_SIZE, 0), 5);
}

TEST(MimeEncode, SeveralPartsAreMultipartMixedBetweenBoundaries) {
    MimeClient mime;
    // The explicit length 3 is needed: built from the bare literal, the string would end at its
    // leading NUL and be empty.
    mime.Parts({"first", std::string("\0\1\2", 3)}, {});
    ASSERT_EQ(mime.Action(TESSARO_MIME_ACTION_ENCODE_MEMORY), 0) << mime.Error();
    // The boundary is read back after encoding because its tail is not known beforehand. The
    // expected header and body are then built from it, so the test checks that one boundary is
    // used throughout.
    const std::string b = mime.Str(TESSARO_MIME_BOUNDARY);
    // A backward search that starts at position 0 can match only there, so this is a starts-with
    // test.
    EXPECT_EQ(b.rfind("Boundary.generator.Tessaro.v4.MIME.", 0), 0u) << b;
    EXPECT_EQ(mime.Str(TESSARO_MIME_CONTENT_TYPE_ATTR), "boundary=\"" + b + "\"");
    EXPECT_EQ(mime.Str(TESSARO_MIME_MESSAGE_HEADERS),
              std::string(kVersionLine) + "Content-Type: multipart/mixed;\r\n\tboundary=\"" + b +
                  "\"\r\n");
    // Bytes 00 01 02 regroup into the six-bit values 0, 0, 4, 2, which base64 writes as AAEC. Two
    // CRLFs follow it: one ends the base64 line, the other belongs to the boundary. The
    // quoted-printable part has just the boundary's CRLF after "first".
    EXPECT_EQ(mime.Data(TESSARO_MIME_MESSAGE),
              "--" + b +
                  "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: "
                  "quoted-printable\r\n\r\nfirst\r\n--" +
                  b +
                  "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: "
                  "base64\r\n\r\nAAEC\r\n\r\n--" +
                  b + "--\r\n");
    // Progress runs over both parts once, up to 100.
    const std::vector<intptr_t> progress = mime.Progress();
    // This must be an ASSERT, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 100);
    // Equal neighbours are allowed, but a fall is not: progress that started again at 0 for the
    // second part would fail here.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    // A host's boundary is kept to 80 characters.
    mime.SetText(TESSARO_MIME_BOUNDARY, std::string(100, 'b'));
    EXPECT_EQ(mime.Str(TESSARO_MIME_BOUNDARY), std::string(80, 'b'));
}

TEST(MimeEncode, AFreshPartTakesItsTypeFromItsFileOrData) {
    ScratchDir dir;
    struct Case {
        const char* name;
        intptr_t encoding;
        const char* type;
    } cases[] = {
        {"photo.JPG", TESSARO_MIME_ENCODING_BASE64, "image/jpg"},
        {"notes.txt", TESSARO_MIME_ENCODING_QUOTED_PRINTABLE, "text/plain"},
        {"page.html", TESSARO_MIME_ENCODING_BASE64, "application/octet-stream"},
        {"noextension", TESSARO_MIME_ENCODING_BASE64, "application/octet-stream"},
    };
    for (const Case& c : cases) {
        // A new client for each row keeps the type and name taken from one file from carrying over
        // to the next.
        MimeClient mime;
        // The four files hold the same five bytes, so the differing types can come only from the
        // extension. The JPG row also shows that its case does not matter, and page.html shows
        // that an extension may still end in the general binary type.
        WriteBytes(dir / c.name, "12345");
        // The table has to be sized before a part can be addressed; index 0 is valid only once the
        // count is at least 1.
        mime.Set(TESSARO_MIME_PART_COUNT, 1);
        ASSERT_EQ(mime.SetAt(TESSARO_MIME_PART_FILE, 0, dir / c.name), 0) << mime.Error();
        EXPECT_EQ(mime.Get(TESSARO_MIME_PART_ENCODING, 0), c.encoding) << c.name;
        EXPECT_EQ(mime.Str(TESSARO_MIME_PART_CONTENT_TYPE, 0), c.type) << c.name;
        EXPECT_EQ(mime.Str(TESSARO_MIME_PART_NAME, 0), c.name);
        EXPECT_EQ(mime.Str(TESSARO_MIME_PART_FILENAME, 0), c.name);
        EXPECT_EQ(mime.Str(TESSARO_MIME_PART_DISPOSITION, 0), "attachment");
        EXPECT_EQ(mime.Get(TESSARO_MIME_PART_SIZE, 0), 5);
        // Attributes sit on continuation lines made of CRLF and a tab. The name is written bare
        // while the filename is quoted. The literal 2 has to equal TESSARO_MIME_ENCODING_BASE64,
        // or the base64 rows would expect the wrong encoding text.
        EXPECT_EQ(mime.Str(TESSARO_MIME_PART_HEADERS, 0),
                  std::string("Content-Type: ") + c.type + ";\r\n\tname=" + c.name +
                      "\r\nContent-Disposition: attachment;\r\n\tname=" + c.name +
                      ";\r\n\tfilename=\"" + c.name + "\"\r\nContent-Transfer-Encoding: " +
                      (c.encoding == 2 ? "base64" : "quoted-printable") + "\r\n");
    }
    MimeClient mime;
    mime.Set(TESSARO_MIME_PART_COUNT, 2);
    EXPECT_EQ(mime.SetAt(TESSARO_MIME_PART_FILE, 0, dir / "missing"), TESSARO_MIME_NO_FILE);
    EXPECT_EQ(mime.Error(), "No file given");
    // The NUL in the middle makes the data binary, so the part gets base64 and the general type,
    // although its other two bytes are letters.
    mime.SetDataAt(1, std::string("a\0b", 3));
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_ENCODING, 1), TESSARO_MIME_ENCODING_BASE64);
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_CONTENT_TYPE, 1), "application/octet-stream");
    // A part outside the table.
    EXPECT_EQ(mime.SetAt(TESSARO_MIME_PART_NAME, 2, "x"), TESSARO_MIME_INVALID_PART_INDEX);
    EXPECT_EQ(mime.Error(), "Invalid PartIdx");
    // A string read has no code to return, so a bad index shows as an empty result with the reason
    // in the error text.
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_NAME, -1), "");
    EXPECT_EQ(mime.Error(), "Invalid PartIdx");
    EXPECT_EQ(mime.SetIntAt(TESSARO_MIME_PART_ENCODING, 0, 6), TESSARO_CODEC_VALUE_OUT_OF_RANGE);
    // One more than the 16384 parts that the decoder also names as its limit.
    EXPECT_EQ(mime.Set(TESSARO_MIME_PART_COUNT, 16385), TESSARO_CODEC_VALUE_OUT_OF_RANGE);
}

// The event handler calls back into the client while the encode is still on the stack. Both a
// change to the part table and a second action must be refused with the busy code, and the encode
// must still finish with its parts in place.
TEST(MimeEncode, TheHostCannotPullThePartsFromUnderARunningAction) {
    MimeClient mime;
    mime.Parts({std::string(100000, 'x'), "second"}, {});
    std::vector<intptr_t> refused;
    mime.onEvent = [&](const RecordedEvent&, intptr_t*) {
        refused.push_back(mime.Set(TESSARO_MIME_PART_COUNT, 0));
        refused.push_back(mime.Action(TESSARO_MIME_ACTION_DECODE));
        return 0;
    };
    ASSERT_EQ(mime.Action(TESSARO_MIME_ACTION_ENCODE_MEMORY), 0) << mime.Error();
    // Without this check the loop below would pass even if no event had been raised.
    ASSERT_FALSE(refused.empty());
    for (intptr_t code : refused) EXPECT_EQ(code, TESSARO_MIME_BUSY);
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_COUNT), 2);
}

TEST(MimeDecode, HeaderSyntaxBoundaryAndPartsWithPreambleAndEpilogue) {
    MimeClient mime;
    // The odd casing of content-type and BOUNDARY checks that names match without regard to case,
    // and the Subject line checks that foreign headers are passed over.
    const std::string headers =
        "MIME-Version: 1.0 (a comment)\r\n"
        "Subject: not ours\r\n"
        "content-type: multipart/mixed;\r\n\tBOUNDARY=\"outer\"; name=all\r\n";
    // Three near misses surround the real delimiters: --outer in the middle of a line, --outerX
    // with a longer name, and --outer followed by spaces. Only the last one is a boundary. The s
    // suffix keeps the NUL in the PDF part from cutting the text short.
    const std::string body =
        "preamble --outer is not a boundary here\r\n"
        "--outer\r\n"
        "Content-Type: text/plain; charset=us-ascii;\r\n\tname=\"a.txt\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "caf=E9 line\r\n"
        "--outerX is body text too\r\n"
        "--outer  \r\n"
        "Content-Type: application/pdf\r\n"
        "Content-Disposition: attachment; name=x; filename=\"r\xC3\xA9sum\xC3\xA9.pdf\"; "
        "name=last\r\n"
        "\r\n"
        "%PDF\0binary\r\n"
        "--outer--\r\n"
        "epilogue\r\n"s;
    ASSERT_EQ(Decoded(headers, body, mime), "0") << mime.Error();
    EXPECT_EQ(mime.Str(TESSARO_MIME_BOUNDARY), "outer");
    EXPECT_EQ(mime.Str(TESSARO_MIME_CONTENT_TYPE), "multipart/mixed");
    // The attribute text starts after the fold that follows the type and keeps the sender's casing
    // and quotes.
    EXPECT_EQ(mime.Str(TESSARO_MIME_CONTENT_TYPE_ATTR), "BOUNDARY=\"outer\"; name=all");
    ASSERT_EQ(mime.Get(TESSARO_MIME_PART_COUNT), 2);
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_CONTENT_TYPE, 0), "text/plain");
    // A fold inside the attributes is kept as it came, CRLF and tab included, while the name is
    // still found behind it and loses its quotes.
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_CONTENT_TYPE_ATTR, 0),
              "charset=us-ascii;\r\n\tname=\"a.txt\"");
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_NAME, 0), "a.txt");
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_ENCODING, 0), TESSARO_MIME_ENCODING_QUOTED_PRINTABLE);
    // =E9 becomes the single byte E9. The CRLF before the next delimiter belongs to that
    // delimiter, so the data ends without a line end.
    EXPECT_EQ(mime.DataAt(0), "caf\xE9 line\r\n--outerX is body text too");
    // Without an encoding header an application type is binary; the last name wins.
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_ENCODING, 1), TESSARO_MIME_ENCODING_BINARY);
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_FILENAME, 1), "r\xC3\xA9sum\xC3\xA9.pdf");
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_NAME, 1), "last");
    // Four bytes of %PDF, the NUL and six of binary make 11; the length is given so that the
    // comparison reaches past the NUL.
    EXPECT_EQ(mime.DataAt(1), std::string("%PDF\0binary", 11));
    EXPECT_EQ(mime.Str(TESSARO_MIME_PART_HEADERS, 1).rfind("Content-Type: application/pdf\r\n", 0),
              0u);

    MimeClient versions;
    // A message with just an encoding header decodes as a single part, so here the version 2.0 is
    // what causes the refusal.
    EXPECT_EQ(Decoded("MIME-Version: 2.0\r\nContent-Transfer-Encoding: 7bit\r\n", "x", versions),
              std::to_string(TESSARO_MIME_UNKNOWN_TYPE));
    EXPECT_EQ(versions.Error(), "Unknown MIME type");
}

TEST(MimeDecode, ASinglePartAndLineEndsOfEitherKind) {
    {
        // The host's header block: the whole of Message is the body.
        MimeClient mime;
        ASSERT_EQ(Decoded("Content-Type: application/octet-stream; name=blob\r\n"
                          "Content-Transfer-Encoding: BASE64\r\n",
                          "AAEC\r\n/w==\r\n", mime),
                  "0")
            << mime.Error();
        ASSERT_EQ(mime.Get(TESSARO_MIME_PART_COUNT), 1);
        EXPECT_EQ(mime.Str(TESSARO_MIME_PART_NAME, 0), "blob");
        // AAEC gives 00 01 02 and /w== gives FF, so the line end between the groups was skipped.
        // The upper-case BASE64 in the header is accepted too.
        EXPECT_EQ(mime.DataAt(0), std::string("\0\1\2\xff", 4));
    }
    {
        // The header read from Message; bare LF line ends, whose boundary owns just the LF.
        MimeClient mime;
        ASSERT_EQ(Decoded("",
                          "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                          "--b\nContent-Type: text/plain\nContent-Transfer-Encoding: 8bit\n\n"
                          "one\ntwo\n\n--b\n\n--b--\n",
                          mime),
                  "0")
            << mime.Error();
        // The header block comes back with CRLF even though the message used bare LF; the part
        // data below keeps its LF.
        EXPECT_EQ(mime.Str(TESSARO_MIME_MESSAGE_HEADERS),
                  "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n");
        ASSERT_EQ(mime.Get(TESSARO_MIME_PART_COUNT), 2);
        // Two LFs stand before the delimiter. The last belongs to the boundary and the other stays
        // with the data.
        EXPECT_EQ(mime.DataAt(0), "one\ntwo\n");
        // The empty line that ends this part's header is directly followed by the closing
        // boundary, so its LF serves both and the data is empty.
        EXPECT_EQ(mime.DataAt(1), "");
    }
}

TEST(MimeDecode, DecodedFilesArePrivateAndGoWithTheirPart) {
    ScratchDir dir;
    // 1048579 bytes leave a remainder of 1 when divided by three, so the last base64 group is a
    // padded one, and the size makes the file path handle far more than a small buffer.
    const std::string bytes = RandomBytes((1 << 20) + 3, 11);
    MimeClient mime;
    mime.Parts({bytes, "text part\r\n"}, {TESSARO_MIME_ENCODING_BASE64});
    // For the file actions Message holds a path instead of the contents.
    mime.SetData(TESSARO_MIME_MESSAGE, dir / "message.body");
    ASSERT_EQ(mime.Action(TESSARO_MIME_ACTION_ENCODE_FILE), 0) << mime.Error();
    const std::string headers = mime.Str(TESSARO_MIME_MESSAGE_HEADERS);
    // The encode writes the body alone. The headers already end in CRLF, so the one added here
    // forms the empty line that separates them from the body.
    WriteBytes(dir / "message.eml", headers + "\r\n" + ReadBytes(dir / "message.body"));

    MimeClient back;
    back.SetData(TESSARO_MIME_MESSAGE, dir / "message.eml");
    ASSERT_EQ(back.Action(TESSARO_MIME_ACTION_DECODE_FILE), 0) << back.Error();
    ASSERT_EQ(back.Get(TESSARO_MIME_PART_COUNT), 2);
    // Reading this property is what decodes the part into a temporary file. The second read must
    // return the same path instead of producing another file.
    const std::string file = back.Str(TESSARO_MIME_PART_FILE, 0);
    ASSERT_FALSE(file.empty()) << back.Error();
    EXPECT_EQ(back.Str(TESSARO_MIME_PART_FILE, 0), file);  // decoded once
    // EXPECT_TRUE on the comparison keeps a failure from printing a megabyte of random bytes, as
    // EXPECT_EQ would.
    EXPECT_TRUE(ReadBytes(file) == bytes);
    EXPECT_EQ(back.DataAt(1), "text part\r\n");
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    // The name the library chose, not one from the message.
    EXPECT_EQ(file.find("message"), std::string::npos);
    back.Set(TESSARO_MIME_PART_COUNT, 0);
    EXPECT_FALSE(Exists(file));

    // Declared outside the block so that the path can still be checked after the client is gone.
    std::string second;
    {
        MimeClient again;
        again.SetData(TESSARO_MIME_MESSAGE, dir / "message.eml");
        ASSERT_EQ(again.Action(TESSARO_MIME_ACTION_DECODE_FILE), 0) << again.Error();
        second = again.Str(TESSARO_MIME_PART_FILE, 1);
        EXPECT_EQ(ReadBytes(second), "text part\r\n");
    }
    EXPECT_FALSE(Exists(second));  // Close took it
}

TEST(MimeDecode, MalformedMessagesEndWithTheirCodes) {
    struct Case {
        const char* what;
        std::string message;
        intptr_t code;
        const char* text;
    };
    std::string manyParts = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    // Counting from 0 through 16384 makes 16385 parts, one over the limit, each with an empty
    // header. No closing boundary follows, so the limit must be reported before the unclosed body
    // is.
    for (int i = 0; i <= 16384; ++i) manyParts += "--b\r\n\r\n";
    const Case cases[] = {
        {"no boundary and no encoding", "Content-Type: text/plain\r\n\r\nbody",
         TESSARO_MIME_NO_BOUNDARY, "No MIME-boundary found"},
        {"a boundary that never shows",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\nbody\r\n--c\r\n",
         TESSARO_MIME_NO_BOUNDARY, "No MIME-boundary found"},
        {"a boundary that never closes",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nbody\r\n",
         TESSARO_MIME_UNCLOSED, "The multipart body ends without its closing boundary."},
        {"a part header without its empty line",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: x/y\r\n--b--\r\n",
         TESSARO_MIME_HEADER_UNENDED, "A part's header does not end with an empty line."},
        {"a 10 MiB header line", "Subject: " + std::string(size_t{10} << 20, 's') + "\r\n\r\nbody",
         TESSARO_MIME_HEADER_TOO_LONG, "A header line of the message is longer than 65536 bytes."},
        {"more parts than the table takes", manyParts, TESSARO_MIME_TOO_MANY_PARTS,
         "The message has more than 16384 parts."},
    };
    for (const Case& c : cases) {
        MimeClient mime;
        // The empty header text makes the decoder read the header block from the message itself,
        // which the header cases depend on.
        EXPECT_EQ(Decoded("", c.message, mime), std::to_string(c.code)) << c.what;
        EXPECT_EQ(mime.Error(), c.text) << c.what;
    }
    // Base64 cut inside a group: the read gives nothing and says why.
    MimeClient cut;
    // QUJD is a full group, but the lone R is not. Decoding the message still succeeds, because
    // the part's contents are not decoded until they are read.
    ASSERT_EQ(Decoded("Content-Transfer-Encoding: base64\r\n", "QUJD\r\nR", cut), "0");
    // The three bytes of the complete group are not handed out as a partial result.
    EXPECT_EQ(cut.DataAt(0), "");
    EXPECT_EQ(cut.Error(), "The part's base64 data ends inside a group of four characters.");
    EXPECT_EQ(cut.Str(TESSARO_MIME_PART_FILE, 0), "");
}

TEST(MimeActions, ResetAndCodesThatDoNothing) {
    MimeClient mime;
    mime.Parts({"a", "b"}, {});
    ASSERT_EQ(mime.Action(TESSARO_MIME_ACTION_ENCODE_MEMORY), 0);
    // An unknown action code counts as success and leaves the parts as they were.
    EXPECT_EQ(mime.Action(99), 0);
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_COUNT), 2);
    ASSERT_EQ(mime.Action(TESSARO_MIME_ACTION_RESET), 0);
    for (int32_t id : {TESSARO_MIME_BOUNDARY, TESSARO_MIME_CONTENT_TYPE,
                       TESSARO_MIME_CONTENT_TYPE_ATTR, TESSARO_MIME_MESSAGE_HEADERS})
        EXPECT_EQ(mime.Str(id), "") << id;
    EXPECT_EQ(mime.Data(TESSARO_MIME_MESSAGE), "");
    EXPECT_EQ(mime.Get(TESSARO_MIME_PART_COUNT), 0);
    EXPECT_EQ(mime.Action(TESSARO_MIME_ACTION_ENCODE_MEMORY), 0);  // no parts: nothing to do
    EXPECT_EQ(mime.DoEvents(), 0);
    // The part size can be read but not written.
    EXPECT_EQ(mime.Set(TESSARO_MIME_PART_SIZE, 1), -1);
}

}  // namespace
}  // namespace tessaro::test
