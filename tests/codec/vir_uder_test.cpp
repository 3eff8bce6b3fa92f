// VirUder through its exports: properties, the four actions on files and memory, part files,
// progress events and the refusals with their texts.
#include <gtest/gtest.h>

#include <string>

#include "codec_test_util.h"
#include "under_wine.h"
#include "viruder_client.h"

namespace tessaro::test {
namespace {

// Checks VirUder from the host's side: a test sets properties on a VirUderClient, starts an action
// through Run or Memory, then compares the result code, error text, output and recorded progress.
// The two data properties hold the content itself for memory actions and file paths for file
// actions, so they have to be set before the action starts. Property values stay in a client
// between actions, and several tests build on what an earlier step left there, so the order of
// statements matters. The later tests work inside a running action: their event handlers try to
// change properties or cut the source file, and the result of the outer action is then checked.
constexpr int kUu = TESSARO_VIRUDER_FORMAT_UUENCODE;
constexpr int kB64 = TESSARO_VIRUDER_FORMAT_BASE64;
constexpr int kQp = TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE;
constexpr int kUrl = TESSARO_VIRUDER_FORMAT_URL;

TEST(VirUder, DefaultsAndTheFrame) {
    VirUderClient v;
    ASSERT_NE(v.handle, nullptr);
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_ACTION), 0);
    EXPECT_EQ(v.Data(TESSARO_VIRUDER_DECODED_DATA), "");
    EXPECT_EQ(v.Data(TESSARO_VIRUDER_ENCODED_DATA), "");
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_PART_NUMBER), 0);
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_NAME), "");
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_FORMAT), kUu);
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_STRICT_UUDECODE), 1);
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_MAX_PART_SIZE), 0);
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_MODE), "0755");
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_OVERWRITE), 0);
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_PROGRESS_STEP), 1);
    EXPECT_EQ(VirUder_DoEvents(v.handle), 0);
    EXPECT_EQ(VirUder_CheckIndex(v.handle, 2, 99), 0);
    EXPECT_EQ(v.Run(99), 0);  // other action codes do nothing

    // The format is still uuencode here, and its "begin" line needs a file name. With the name
    // empty, the action is refused before it encodes anything.
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_MEMORY), TESSARO_CODEC_NO_UUENCODE_FILE_NAME);
    const std::string before = v.Error();
    EXPECT_EQ(before, "Please supply a filename for uuencoded data");
    // The part number can be read but not set, and the attempt gets the same code as a property
    // that doesn't exist. Neither refusal replaces the error text of the action before them, which
    // is why the text was saved.
    EXPECT_EQ(v.Set(TESSARO_VIRUDER_PART_NUMBER, 3), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(v.Set(9999, 1), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(v.Error(), before);
}

TEST(VirUder, PropertyLimits) {
    VirUderClient v;
    // The limit is 259 characters, so 260 is the shortest refused length. The accepted name that
    // follows also shows that a successful write clears the error text.
    EXPECT_EQ(v.SetText(TESSARO_VIRUDER_FILE_NAME, std::string(260, 'n')),
              TESSARO_CODEC_BAD_FILE_NAME);
    EXPECT_EQ(v.Error(), "The given filename doesn't exist");
    EXPECT_EQ(v.SetText(TESSARO_VIRUDER_FILE_NAME, std::string(259, 'n')), 0);
    EXPECT_EQ(v.Error(), "");
    // A file mode that is too long is cut rather than refused: 13 characters go in and the first 9
    // are kept.
    EXPECT_EQ(v.SetText(TESSARO_VIRUDER_FILE_MODE, "0123456789abc"), 0);
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_MODE), "012345678");
    for (intptr_t bad : {-1, 4, 100})
        EXPECT_EQ(v.Set(TESSARO_VIRUDER_FORMAT, bad), TESSARO_CODEC_VALUE_OUT_OF_RANGE);
    for (intptr_t bad : {-1, 256})
        EXPECT_EQ(v.Set(TESSARO_VIRUDER_PROGRESS_STEP, bad), TESSARO_CODEC_VALUE_OUT_OF_RANGE);
    // The refused format values left the old setting alone, so the property still reads as
    // uuencode.
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_FORMAT), kUu);
    EXPECT_EQ(v.Set(TESSARO_VIRUDER_PROGRESS_STEP, 255), 0);
    // Binary values grow, shrink and take back their own bytes.
    const std::string big(5000, 'b');
    EXPECT_EQ(v.SetData(TESSARO_VIRUDER_DECODED_DATA, big), 0);
    EXPECT_EQ(v.Data(TESSARO_VIRUDER_DECODED_DATA), big);
    // Reading a data property gives the address of the component's own buffer. The next write to
    // that property may move or free it, so the pointer must not be used after line-up with a new
    // value.
    const char* own = reinterpret_cast<const char*>(v.Get(TESSARO_VIRUDER_DECODED_DATA));
    // A zero byte follows the 5,000 stored bytes, so the buffer can also be read as a C string.
    EXPECT_EQ(own[5000], '\0');
    // The new value lies inside the buffer it replaces: 20 bytes from offset 10. The component has
    // to take the bytes before it frees or overwrites the old buffer, or the value would come out
    // damaged.
    EXPECT_EQ(v.Set(TESSARO_VIRUDER_DECODED_DATA, reinterpret_cast<intptr_t>(own + 10), 20), 0);
    EXPECT_EQ(v.Data(TESSARO_VIRUDER_DECODED_DATA), std::string(20, 'b'));
}

TEST(VirUder, MemoryActions) {
    VirUderClient v;
    intptr_t rc = -1;
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, "abc", &rc), "YWJj\r\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kUrl, "a%20b"), "a b");
    // Two rules show in one line: the byte E9 is outside ASCII and becomes "=E9", and the space
    // before the line end becomes "=20" because quoted-printable doesn't allow a bare trailing
    // space.
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kQp, "caf\xe9 \r\nnext"),
              "caf=E9=20\r\nnext");
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kQp, "caf=E9=20\r\nnext\r\n"),
              "caf\xe9 \r\nnext\r\n");

    v.SetText(TESSARO_VIRUDER_FILE_NAME, "notes.txt");
    v.SetText(TESSARO_VIRUDER_FILE_MODE, "600");
    std::string uu = v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kUu, "uu data");
    EXPECT_EQ(uu.substr(0, uu.find("\r\n")), "begin 600 notes.txt");
    // Name and mode are emptied so that the values read after decoding can only have come from the
    // "begin" line of the text.
    v.SetText(TESSARO_VIRUDER_FILE_NAME, "");
    v.SetText(TESSARO_VIRUDER_FILE_MODE, "");
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kUu, uu, &rc), "uu data");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_NAME), "notes.txt");
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_MODE), "600");

    // A failed decode keeps what it produced.
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kUu, uu.substr(0, uu.find("\r\n`") + 2), &rc),
              "uu data");
    // The input was cut just before the "`" line, so the data line is whole but the zero-length
    // line and "end" are gone. The decoder returns the 7 bytes it has together with the error.
    EXPECT_EQ(rc, TESSARO_CODEC_SHORT_UUENCODED_FILE);
    EXPECT_EQ(v.Error(), "Short uuencoded file");
}

TEST(VirUder, MemoryEncodingIsCappedAndLongLinesDecode) {
    VirUderClient v;
    intptr_t rc = 0;
    // 50,000 bytes need 66,668 base64 characters even before line ends (16,667 groups of 4), which
    // is over what a memory encode may produce. The 30,000 bytes encoded further down stay under
    // the cap.
    std::string out = v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, std::string(50000, 'x'), &rc);
    EXPECT_EQ(rc, TESSARO_OUT_OF_MEMORY);
    EXPECT_EQ(v.Error(), "Out of memory.");
    EXPECT_EQ(out, "");
    // Binary data escaped all over still fits its quoted-printable buffer.
    const std::string binary = RandomBytes(30000, 4);
    // Each FF byte becomes the three characters "=FF", so 20,000 bytes make 60,000 characters, and
    // the soft line breaks push the size above that.
    std::string qp = v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kQp, std::string(20000, '\xff'), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(qp.size(), 60000u);
    // One base64 line of 100,000 characters decodes whole into memory.
    std::string b64 = v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, binary);
    // Without its line ends the text is one line of 40,000 characters. 30,000 is divisible by 3,
    // so there is no "=" padding and copies can be joined: 3 x 40,000 + 10,000 = 130,000
    // characters, which decode to 130,000 / 4 x 3 = 97,500 bytes.
    std::erase(b64, '\r');
    std::erase(b64, '\n');
    EXPECT_EQ(
        v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kB64, b64 + b64 + b64 + b64.substr(0, 10000), &rc)
            .size(),
        97500u);
    EXPECT_EQ(rc, 0);
    // Bare line feeds become CR LF in the decoded text, which takes more room than the input.
    std::string feeds(30000, '\n');
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kQp, feeds, &rc).size(), 60000u);
    EXPECT_EQ(rc, 0);
}

TEST(VirUder, ProgressEvents) {
    VirUderClient v;
    v.Set(TESSARO_VIRUDER_PROGRESS_STEP, 25);
    v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, std::string(3000, 'p'));
    EXPECT_EQ(v.Progress(), (std::vector<int>{0, 25, 50, 75, 100}));
    ScratchDir dir;
    WriteBytes(dir / "in.bin", RandomBytes(100000, 1));
    // For file actions the data properties carry paths. The format is still base64 from the Memory
    // call above, and the events of that call are cleared before the file action runs.
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "in.bin");
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "in.b64");
    v.rec.Clear();
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0);
    EXPECT_EQ(v.Progress(), (std::vector<int>{0, 25, 50, 75, 100}));
    // A step of 0 turns progress events off. The encoded path is left as it was, so the decode
    // reads the file just written.
    v.Set(TESSARO_VIRUDER_PROGRESS_STEP, 0);
    v.rec.Clear();
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "out.bin");
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), 0);
    EXPECT_TRUE(v.Progress().empty());
    EXPECT_EQ(ReadBytes(dir / "out.bin"), ReadBytes(dir / "in.bin"));
}

TEST(VirUder, FileRoundTripsInEveryFormat) {
    ScratchDir dir;
    const std::string binary = RandomBytes(70000, 2);
    const std::string text = RandomText(70000, 2);
    // Decoding into a text-mode file writes line ends as CR LF: quoted-printable's lines,
    // and every line feed that URL decoding produces.
    std::string crlf, urlBytes;
    // Quoted-printable: a carriage return is added just where a line feed has none before it, so
    // "a\nb" becomes "a\r\nb" and an existing "\r\n" stays as it is.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) crlf += '\r';
        crlf += text[i];
    }
    // URL: every line feed gets a carriage return, even after an existing one, so "\r\n" in the
    // source is expected back as "\r\r\n".
    for (char c : binary) {
        if (c == '\n') urlBytes += '\r';
        urlBytes += c;
    }
    WriteBytes(dir / "bin", binary);
    WriteBytes(dir / "txt", text);
    struct Case {
        int format;
        const char* source;
        const std::string& expected;
    } cases[] = {
        {kUu, "bin", binary}, {kB64, "bin", binary}, {kQp, "txt", crlf}, {kUrl, "bin", urlBytes}};
    for (const Case& c : cases) {
        VirUderClient v;
        v.Set(TESSARO_VIRUDER_FORMAT, c.format);
        v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / c.source);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "enc");
        // The cases share the names "enc" and "dec", so from the second case on both files already
        // exist and the actions would be refused without this.
        v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
        ASSERT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0) << c.format << v.Error();
        // No file name was set, so uuencoding takes the source path for its "begin" line and
        // leaves it in the property. The decode below still writes to "dec", since a decoded path
        // that is set wins over that name.
        if (c.format == kUu) {
            EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_NAME), dir / c.source);
        }
        v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "dec");
        ASSERT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), 0) << c.format << v.Error();
        EXPECT_TRUE(ReadBytes(dir / "dec") == c.expected) << c.format;
    }
}

TEST(VirUder, UuencodedPartFiles) {
    ScratchDir dir;
    const std::string data = RandomBytes(30000, 3);
    WriteBytes(dir / "in.bin", data);
    VirUderClient v;
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "in.bin");
    // The question marks are filled with the zero-based part index and ".UUE" is added, giving
    // out00.UUE to out04.UUE.
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "out??");
    v.SetText(TESSARO_VIRUDER_FILE_NAME, "in.bin");
    v.Set(TESSARO_VIRUDER_MAX_PART_SIZE, 10000);
    ASSERT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0) << v.Error();
    // With 45 data bytes to a line of 63 characters, 30,000 bytes take about 42,000 characters, so
    // parts of at most 10,000 come to five. The part number property holds the index of the last
    // part, 4, while the marker lines count from 1.
    const unsigned parts = 5;
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_PART_NUMBER), parts - 1);
    std::string first = ReadBytes(dir / "out00.UUE");
    EXPECT_EQ(first.substr(0, first.find("\r\n")), "------------ Part 1 of 5 ------------");
    EXPECT_NE(first.find("-------- End of part 1 of 5 --------\r\n"), std::string::npos);
    for (unsigned i = 0; i < parts; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "out%02u.UUE", i);
        EXPECT_LE(ReadBytes(dir / name).size(), 10000u) << name;
    }
    EXPECT_FALSE(Exists(dir / "out05.UUE"));
    // The markers count the parts the split makes, where the size alone would promise fewer.
    WriteBytes(dir / "odd.bin", RandomBytes(1906, 8));
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "odd.bin");
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "odd??");
    v.Set(TESSARO_VIRUDER_MAX_PART_SIZE, 637);
    ASSERT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0) << v.Error();
    // The name is put together with a fixed "0" and the index, which fits as long as the split
    // gives at most ten parts. The count in the marker is one more than the index.
    const std::string last = "odd0" + std::to_string(v.Get(TESSARO_VIRUDER_PART_NUMBER)) + ".UUE";
    const std::string count = std::to_string(v.Get(TESSARO_VIRUDER_PART_NUMBER) + 1);
    EXPECT_NE(ReadBytes(dir / last).find("End of part " + count + " of " + count + " "),
              std::string::npos)
        << last;
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "in.bin");
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "out??");
    v.Set(TESSARO_VIRUDER_MAX_PART_SIZE, 10000);

    std::filesystem::create_directory(dir / "out");
    // With the decoded path empty, the target comes from the file name property. Its trailing
    // slash marks a folder, to which the name from the "begin" line, "in.bin", is added;
    // afterwards the property holds the full path.
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, "");
    v.SetText(TESSARO_VIRUDER_FILE_NAME, (dir / "out") + "/");
    ASSERT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), 0) << v.Error();
    EXPECT_EQ(v.Get(TESSARO_VIRUDER_PART_NUMBER), parts - 1);
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_NAME), (dir / "out") + "/in.bin");
    EXPECT_TRUE(ReadBytes((dir / "out") + "/in.bin") == data);
    // Lax decoding takes the marker lines for data.
    v.Set(TESSARO_VIRUDER_STRICT_UUDECODE, 0);
    v.SetText(TESSARO_VIRUDER_FILE_NAME, dir / "lax.bin");
    // The result code is left open here. What counts is that the output differs from the data once
    // the marker lines are decoded along with it.
    v.Run(TESSARO_VIRUDER_DECODE_FILE);
    EXPECT_FALSE(ReadBytes(dir / "lax.bin") == data);

    // Part sizes the part count cannot divide by are refused before any file is made.
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "in.bin");
    // 244 is the largest refused size and 245, tried below, the smallest accepted one. Zero is
    // also allowed and means no splitting.
    for (intptr_t size : {1, 100, 244}) {
        v.Set(TESSARO_VIRUDER_MAX_PART_SIZE, size);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "small??");
        EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), TESSARO_CODEC_PART_SIZE_TOO_SMALL);
        EXPECT_EQ(v.Error(), "MaxPartSize must be 0 or more than 244 for uuencoded parts");
    }
    EXPECT_FALSE(Exists(dir / "small00.UUE"));
    v.Set(TESSARO_VIRUDER_MAX_PART_SIZE, 245);
    // Three question marks are needed because parts this small run past index 99; tiny100.UUE is
    // the 101st part.
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "tiny???");
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0);
    EXPECT_TRUE(Exists(dir / "tiny100.UUE"));
}

TEST(VirUder, FileFailuresCarryTheirTexts) {
    ScratchDir dir;
    VirUderClient v;
    v.Set(TESSARO_VIRUDER_FORMAT, kB64);
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "missing");
    v.SetText(TESSARO_VIRUDER_FILE_NAME, dir / "x");
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), TESSARO_CODEC_CANNOT_OPEN_FILE);
    EXPECT_EQ(v.Error(), "Can't open the file for read (doesn't exist?)");

    WriteBytes(dir / "in", "data");
    WriteBytes(dir / "exists", "keep");
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, dir / "in");
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "exists");
    // The refusal has to come before the target is opened for writing, or its old content "keep"
    // would already be lost.
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), TESSARO_CODEC_FILE_EXISTS);
    EXPECT_EQ(v.Error(), "File exists and `Overwrite' was set to `False'");
    EXPECT_EQ(ReadBytes(dir / "exists"), "keep");
    v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), 0);
    EXPECT_EQ(v.Error(), "");
    EXPECT_EQ(ReadBytes(dir / "exists"), "ZGF0YQ==\r\n");

    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, "");
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_ENCODE_FILE), TESSARO_CODEC_NO_ENCODED_FILE_NAME);
    EXPECT_EQ(v.Error(), "Please supply a filename for the encoded data");

    // A "begin" line that names no file: refused, nothing written.
    v.Set(TESSARO_VIRUDER_FORMAT, kUu);
    // "#" gives a length of 3 and "86)C" decodes to "abc", so the data is valid and the name is
    // the one thing wrong. The last part of "../.." is "..", which can't name a file.
    WriteBytes(dir / "dots.uue", "begin 644 ../..\r\n#86)C\r\n`\r\nend\r\n");
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "dots.uue");
    v.SetData(TESSARO_VIRUDER_DECODED_DATA, "");
    v.SetText(TESSARO_VIRUDER_FILE_NAME, dir.Dir() + "/");
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), TESSARO_CODEC_UNUSABLE_BEGIN_NAME);
    EXPECT_EQ(v.Error(), "The `begin' line names no usable file");
    // A path in it is cut to its last part.
    WriteBytes(dir / "path.uue", "begin 644 ../../up.bin\r\n#86)C\r\n`\r\nend\r\n");
    v.SetData(TESSARO_VIRUDER_ENCODED_DATA, dir / "path.uue");
    // The file name property still holds the folder from the refused decode. "../../up.bin" is
    // reduced to "up.bin", so the file lands in the scratch folder and not two levels above it.
    EXPECT_EQ(v.Run(TESSARO_VIRUDER_DECODE_FILE), 0);
    EXPECT_EQ(ReadBytes(dir / "up.bin"), "abc");
}

TEST(VirUder, WritesAndActionsFromInsideProgressAreRefusedWhileAnActionRuns) {
    VirUderClient v;
    v.Set(TESSARO_VIRUDER_FORMAT, kB64);
    const std::string data = RandomBytes(20000, 6);
    std::vector<intptr_t> inside;
    // The handler runs within the outer action, on its call stack. It acts just at 50 percent, so
    // the attempts are recorded once and in a fixed order.
    v.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number != TESSARO_VIRUDER_PROGRESS || e.values[0] != 50) return 0;
        // What the action took by value stays writable.
        inside.push_back(v.Set(TESSARO_VIRUDER_PROGRESS_STEP, 1));
        // The buffers the action reads and fills, its names, and a second action are not.
        inside.push_back(v.SetData(TESSARO_VIRUDER_DECODED_DATA, std::string(100000, 'x')));
        inside.push_back(v.SetData(TESSARO_VIRUDER_ENCODED_DATA, "x"));
        inside.push_back(v.SetText(TESSARO_VIRUDER_FILE_NAME, "x"));
        inside.push_back(v.SetText(TESSARO_VIRUDER_FILE_MODE, "1"));
        inside.push_back(v.Run(TESSARO_VIRUDER_DECODE_MEMORY));
        // An unknown action code returns 0 when idle, but the busy check comes first while an
        // action runs.
        inside.push_back(v.Run(99));
        return 0;
    };
    intptr_t rc = -1;
    const std::string encoded = v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, data, &rc);
    const intptr_t busy = TESSARO_CODEC_BUSY;
    EXPECT_EQ(inside, (std::vector<intptr_t>{0, busy, busy, busy, busy, busy, busy}));
    EXPECT_EQ(rc, 0);
    // The refusals inside are not the action's result.
    EXPECT_EQ(v.Error(), "");
    // The handler is removed so that the decode runs undisturbed. Getting the original data back
    // shows that the refused writes didn't reach the buffers.
    v.onEvent = nullptr;
    EXPECT_EQ(v.Memory(TESSARO_VIRUDER_DECODE_MEMORY, kB64, encoded, &rc), data);
    EXPECT_EQ(v.Str(TESSARO_VIRUDER_FILE_MODE), "0755");
    // Idle, the same writes are taken.
    EXPECT_EQ(v.SetData(TESSARO_VIRUDER_ENCODED_DATA, "x"), 0);
    // This time the action property is written directly, which is what Run does underneath. Each
    // event replaces the stored result, so a single value is left to compare.
    v.onEvent = [&](const RecordedEvent&, intptr_t*) -> intptr_t {
        inside.assign(1, v.Set(TESSARO_VIRUDER_ACTION, TESSARO_VIRUDER_ENCODE_MEMORY));
        return 0;
    };
    v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, "abc");
    EXPECT_EQ(inside, (std::vector<intptr_t>{busy}));
}

TEST(VirUder, NamesLongerThanTheLimitFailInsteadOfNamingAnotherFile) {
    ScratchDir dir;
    // A name of exactly the limit that exists, and longer names that begin with it.
    std::string kept = dir / "k";
    // Pads the whole path, folder included, to 259 characters. The folder path must leave room for
    // that, since the subtraction is unsigned.
    kept += std::string(259 - kept.size(), 'k');
    ASSERT_EQ(kept.size(), 259u);
    WriteBytes(kept, "precious");
    WriteBytes(dir / "in.bin", "data");
    // Cut to 259 characters, this name would be exactly the existing file. A silent cut would thus
    // show up as lost or wrongly read content.
    const std::string longer = kept + "-longer";
    struct Case {
        int action;
        std::string decoded;
        std::string encoded;
    } cases[] = {
        {TESSARO_VIRUDER_ENCODE_FILE, dir / "in.bin", longer},   // the sink
        {TESSARO_VIRUDER_ENCODE_FILE, longer, dir / "out.b64"},  // the source
        {TESSARO_VIRUDER_DECODE_FILE, longer, dir / "in.bin"},   // the decoded file
        {TESSARO_VIRUDER_DECODE_FILE, dir / "x.bin", longer},    // the encoded file
    };
    // Overwriting is allowed so that the existing file isn't protected by that check. The long
    // paths are stored as data, and the length is refused when the action runs.
    for (const Case& c : cases) {
        VirUderClient v;
        v.Set(TESSARO_VIRUDER_FORMAT, kB64);
        v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
        v.SetData(TESSARO_VIRUDER_DECODED_DATA, c.decoded);
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, c.encoded);
        EXPECT_EQ(v.Run(c.action), TESSARO_CODEC_BAD_FILE_NAME) << c.action;
        EXPECT_EQ(v.Error(), "The given filename doesn't exist");
        EXPECT_EQ(ReadBytes(kept), "precious");
    }
    EXPECT_FALSE(Exists(dir / "out.b64"));
}

TEST(VirUder, SourceThatShrinksWhileReadFailsWithItsOwnCode) {
    if (UnderWine())
        GTEST_SKIP() << "Windows' share modes keep writers out of a file that is being read";
    ScratchDir dir;
    const std::string data = RandomBytes(4 << 20, 7);
    for (bool encode : {true, false}) {
        VirUderClient v;
        v.Set(TESSARO_VIRUDER_FORMAT, kB64);
        v.Set(TESSARO_VIRUDER_OVERWRITE, 1);
        v.Set(TESSARO_VIRUDER_PROGRESS_STEP, 10);
        std::string source = dir / "in.bin";
        if (encode) {
            WriteBytes(source, data);
        } else {
            source = dir / "in.b64";
            // The encoded source is made from 40,000 bytes, which stays under the cap on memory
            // encoding, and is then repeated until the text is at least 4 MiB long.
            WriteBytes(source,
                       v.Memory(TESSARO_VIRUDER_ENCODE_MEMORY, kB64, data.substr(0, 40000)));
            std::string text;
            while (text.size() < data.size()) text += ReadBytes(source);
            WriteBytes(source, text);
        }
        v.SetData(TESSARO_VIRUDER_DECODED_DATA, encode ? source : dir / "out.bin");
        v.SetData(TESSARO_VIRUDER_ENCODED_DATA, encode ? dir / "out.b64" : source);
        // At 10 percent the action has read roughly 0.4 of 4 MiB. Cutting the file to 1 MiB then
        // leaves it more to read but makes it end long before the size noted at opening.
        v.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
            if (e.number == TESSARO_VIRUDER_PROGRESS && e.values[0] == 10)
                std::filesystem::resize_file(source, 1 << 20);
            return 0;
        };
        // Drops the events of the memory encode above, which ran to 100, so the last percentage
        // checked below belongs to this action.
        v.rec.Clear();
        EXPECT_EQ(v.Run(encode ? TESSARO_VIRUDER_ENCODE_FILE : TESSARO_VIRUDER_DECODE_FILE),
                  TESSARO_CODEC_SOURCE_ENDED_EARLY)
            << encode;
        EXPECT_EQ(v.Error(),
                  "The file is shorter than when it was opened (changed while reading?)");
        // No closing marks: the action did not read its source to the end.
        EXPECT_LT(v.Progress().back(), 100);
    }
}

}  // namespace
}  // namespace tessaro::test
