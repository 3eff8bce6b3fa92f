// File and memory codec streams: part-file naming and reading, text mode, sticky errors,
// buffer sizing and the progress marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/codec_error.h"
#include "codec/file_codec_stream.h"
#include "codec/memory_codec_stream.h"
#include "codec_test_util.h"

namespace tessaro::test {
namespace {

using namespace codec;

// Exercises file and memory streams directly, without a conversion in between: opening, reading
// lines, writing, switching parts and reporting errors. Sinks are mostly closed by leaving an
// inner scope, and the resulting files are then compared byte for byte. ReadAllLines drains a
// source into one string, so the text checks see the stream as its reader does. ScarceMemoryStream
// records and limits buffer requests, and Marks collects the percentages that a stream reports
// while it is read.
struct Marks {
    std::vector<int> seen;
    // Static, so that it can be passed as a plain callback; the cookie is the Marks object handed
    // to the stream along with it.
    static void Record(void* cookie, int percent) {
        static_cast<Marks*>(cookie)->seen.push_back(percent);
    }
};

std::string ReadAllLines(CodecStream& s, uint32_t max) {
    std::string all;
    // A file source can return the full max characters, so one more byte is kept beyond them.
    std::vector<char> line(max + 1);
    while (uint32_t n = s.ReadLine(line.data(), max)) all.append(line.data(), n);
    return all;
}

TEST(FileCodecStream, SinkNamesNumberedParts) {
    ScratchDir dir;
    struct Case {
        const char* name;
        int kind;
        const char* first;
        const char* second;
    } cases[] = {
        {"x??", 0, "x00.UUE", "x01.UUE"},
        {"y???.txt", 1, "y000.B64", "y001.B64"},  // everything after the run gives way
        {"z?", 2, "z0.Q_P", "z1.Q_P"},
        {"u??", 3, "u00.Q_P", "u01.Q_P"},
        {"p%s%n??", 1, "p%s%n00.B64", "p%s%n01.B64"},  // a name is never a format
    };
    for (const Case& c : cases) {
        // Starts at 0 for each case and is shared with the sink, which raises it as parts are
        // opened. The number of '?' sets how many digits a name gets.
        int16_t counter = 0;
        {
            FileCodecStream sink(&counter, false, c.kind);
            ASSERT_EQ(sink.Open((dir / c.name).c_str(), Access::Write, true, 0), 0) << c.name;
            // A length of 0 means that the text runs up to its terminating zero.
            sink.Write("one", 0);
            ASSERT_EQ(sink.NextPart(), 0);
            // The count belongs to the current part and starts over with the next one.
            EXPECT_EQ(sink.Count(), 0u);
            sink.Write("two", 0);
        }
        EXPECT_EQ(counter, 1);
        EXPECT_EQ(ReadBytes(dir / c.first), "one") << c.name;
        EXPECT_EQ(ReadBytes(dir / c.second), "two") << c.name;
    }
    // Without a counter the '?' stay part of the name, which Windows refuses.
    FileCodecStream plain(nullptr, false, 0);
#ifdef _WIN32
    EXPECT_EQ(plain.Open((dir / "q??").c_str(), Access::Write, true, 0), kCannotCreateFile);
#else
    EXPECT_EQ(plain.Open((dir / "q??").c_str(), Access::Write, true, 0), 0);
#endif
    // With no counter there is no numbering, so there is no next part to move to.
    EXPECT_EQ(plain.NextPart(), kNoMoreParts);
}

TEST(FileCodecStream, SourceReadsPartsAsOneStream) {
    ScratchDir dir;
    WriteBytes(dir / "x00.UUE", "first\nsplit ");
    WriteBytes(dir / "x01.UUE", "line\n");
    WriteBytes(dir / "x02.UUE", "");
    WriteBytes(dir / "x03.UUE", "last\n");
    WriteBytes(dir / "x05.UUE", "after the gap\n");
    int16_t counter = 0;
    FileCodecStream source(&counter, false, 0);
    ASSERT_EQ(source.Open((dir / "x??").c_str(), Access::Read, true, 0), 0);
    EXPECT_EQ(counter, 0);
    // The size adds up the parts before the gap: 12, 5, 0 and 5. Part 04 is missing, so 05 does
    // not belong to the set.
    EXPECT_EQ(source.Size(), 12u + 5 + 0 + 5);
    // A line may run across two files, as "split line" does, and the empty part does not end the
    // stream.
    EXPECT_EQ(ReadAllLines(source, 100), "first\nsplit line\nlast\n");
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(source.Error(), 0);
}

TEST(FileCodecStream, OpenFailures) {
    ScratchDir dir;
    FileCodecStream a(nullptr, false, 0);
    std::string tooLong(260, 'n');
    EXPECT_EQ(a.Open(tooLong.c_str(), Access::Write, true, 0), kBadFileName);
    EXPECT_EQ(a.Open(tooLong.c_str(), Access::Read, true, 0), kBadFileName);
    EXPECT_EQ(a.Open((dir / "missing").c_str(), Access::Read, true, 0), kCannotOpenFile);
    EXPECT_EQ(a.Open((dir / "no/such/dir/f").c_str(), Access::Write, true, 0), kCannotCreateFile);
    // A directory is refused as a source just like a missing file.
    EXPECT_EQ(a.Open(dir.Dir().c_str(), Access::Read, true, 0), kCannotOpenFile);
    // A part name that outgrows the limit once numbered.
    int16_t counter = 0;
    FileCodecStream b(&counter, false, 0);
    std::string wide(250, 'w');
    // The name has 259 characters as given. Nine digits in place of the nine '?' and the four
    // characters of ".UUE" make it 263.
    wide += std::string(9, '?');
    EXPECT_EQ(b.Open(wide.c_str(), Access::Write, true, 0), kBadFileName);
}

TEST(FileCodecStream, OverwriteDecidesAboutExistingFiles) {
    ScratchDir dir;
    const std::string path = dir / "out.txt";
    WriteBytes(path, "old contents");
    {
        FileCodecStream keep(nullptr, false, 0);
        // The second constructor argument decides: false refuses an existing file and leaves its
        // contents alone, true replaces them.
        EXPECT_EQ(keep.Open(path.c_str(), Access::Write, true, 0), kFileExists);
    }
    EXPECT_EQ(ReadBytes(path), "old contents");
    {
        FileCodecStream replace(nullptr, true, 0);
        ASSERT_EQ(replace.Open(path.c_str(), Access::Write, true, 0), 0);
        replace.Write("new", 0);
    }
    EXPECT_EQ(ReadBytes(path), "new");
}

TEST(FileCodecStream, TextModeConvertsLineEnds) {
    ScratchDir dir;
    const std::string in = dir / "in.txt";
    WriteBytes(in, "crlf\r\nlf\nlone\rcr\r\n\r\n");
    {
        FileCodecStream text(nullptr, false, 0);
        ASSERT_EQ(text.Open(in.c_str(), Access::Read, false, 0), 0);
        // Only a CR directly before a line feed is dropped; the one in the middle of a line stays.
        EXPECT_EQ(ReadAllLines(text, 100), "crlf\nlf\nlone\rcr\n\n");
        FileCodecStream binary(nullptr, false, 0);
        ASSERT_EQ(binary.Open(in.c_str(), Access::Read, true, 0), 0);
        EXPECT_EQ(ReadAllLines(binary, 100), "crlf\r\nlf\nlone\rcr\r\n\r\n");
    }
    const std::string out = dir / "out.txt";
    {
        FileCodecStream sink(nullptr, false, 0);
        ASSERT_EQ(sink.Open(out.c_str(), Access::Write, false, 0), 0);
        sink.Write("a\nb\r\n", 0);
        sink.Put('\n');
        // The count is of bytes after conversion: the first write gives 7 and the single line feed
        // 2.
        EXPECT_EQ(sink.Count(), 9u);
    }
    // Each line feed gains a CR without a look at the character before it, so text that already
    // has CR LF ends up with two CRs.
    EXPECT_EQ(ReadBytes(out), "a\r\nb\r\r\n\r\n");
}

TEST(FileCodecStream, LinesComeInPiecesAndCtrlZEndsAText) {
    ScratchDir dir;
    const std::string path = dir / "z.txt";
    // A line of 9 characters read 4 at a time ends a piece on the Ctrl-Z in its middle.
    WriteBytes(path, std::string("abc\x1a"
                                 "efgh\n"
                                 "end\x1a",
                                 13));
    FileCodecStream text(nullptr, false, 0);
    ASSERT_EQ(text.Open(path.c_str(), Access::Read, false, 0), 0);
    char line[5];
    std::vector<std::string> pieces;
    while (uint32_t n = text.ReadLine(line, 4)) pieces.emplace_back(line, n);
    // The first Ctrl-Z ends a piece but not the file, so it is kept as data. The one at the end of
    // the file is dropped.
    EXPECT_EQ(pieces, (std::vector<std::string>{std::string("abc\x1a", 4), "efgh", "\n", "end"}));
    FileCodecStream binary(nullptr, false, 0);
    ASSERT_EQ(binary.Open(path.c_str(), Access::Read, true, 0), 0);
    EXPECT_EQ(ReadAllLines(binary, 4).back(), '\x1a');
}

#ifndef _WIN32
TEST(FileCodecStream, WriteFailureIsStickyAndSurvivesTheEnd) {
    // /dev/full takes the open and refuses every write.
    FileCodecStream sink(nullptr, true, 0);
    ASSERT_EQ(sink.Open("/dev/full", Access::Write, true, 1024), 0);
    std::string block(1500, 'x');
    // 1500 bytes do not fit the 1024 asked for as buffer, so the device is reached, and refuses,
    // within this call.
    EXPECT_EQ(sink.Write(block.data(), static_cast<uint32_t>(block.size())), kCannotWrite);
    EXPECT_EQ(sink.Put('y'), kCannotWrite);
    EXPECT_EQ(sink.TakeError(), kCannotWrite);
    // TakeError hands the error over and clears it, so the stream accepts output again.
    EXPECT_EQ(sink.Error(), 0);
    // Short output sits in the buffer until the end; the final flush still reports it.
    EXPECT_EQ(sink.Put('z'), 0);
    EXPECT_EQ(sink.Flush(), kCannotWrite);
}
#endif

// Stands in for a machine short of memory: it notes each buffer request, then grants it only up to
// the given limit.
class ScarceMemoryStream : public FileCodecStream {
public:
    ScarceMemoryStream(uint32_t largest) : FileCodecStream(nullptr, true, 0), largest_(largest) {}
    std::vector<uint32_t> asked;

protected:
    uint8_t* AllocateBuffer(uint32_t size) override {
        // Recorded before the decision, so refused sizes show up in the list as well.
        asked.push_back(size);
        return size <= largest_ ? FileCodecStream::AllocateBuffer(size) : nullptr;
    }

private:
    uint32_t largest_;
};

TEST(FileCodecStream, BufferSizeIsClampedAndHalvedWhenMemoryIsShort) {
    ScratchDir dir;
    {
        ScarceMemoryStream s(UINT32_MAX);
        ASSERT_EQ(s.Open((dir / "a").c_str(), Access::Write, true, 10), 0);
        ScarceMemoryStream t(UINT32_MAX);
        ASSERT_EQ(t.Open((dir / "b").c_str(), Access::Write, true, 100000000), 0);
        EXPECT_EQ(s.asked, std::vector<uint32_t>{kMinFileBuffer});
        EXPECT_EQ(t.asked, std::vector<uint32_t>{kMaxFileBuffer});
    }
    ScarceMemoryStream halved(40000);
    ASSERT_EQ(halved.Open((dir / "c").c_str(), Access::Write, true, 300000), 0);
    // Each refusal halves the request until 37500 is within the limit of 40000.
    EXPECT_EQ(halved.asked, (std::vector<uint32_t>{300000, 150000, 75000, 37500}));
    // Nothing at all: out of memory below 2 KB, and no file is left behind.
    ScarceMemoryStream none(0);
    EXPECT_EQ(none.Open((dir / "d").c_str(), Access::Write, true, 5000), kCodecOutOfMemory);
    // The next half would be 1250, below 2 KB, so it is not tried.
    EXPECT_EQ(none.asked, (std::vector<uint32_t>{5000, 2500}));
    EXPECT_FALSE(Exists(dir / "d"));
    // A reader sizes its buffer from the file.
    WriteBytes(dir / "e", std::string(3000, 'e'));
    ScarceMemoryStream reader(UINT32_MAX);
    ASSERT_EQ(reader.Open((dir / "e").c_str(), Access::Read, true, 0), 0);
    // With no size requested, the reader asks for the 3000 bytes that the file has.
    EXPECT_EQ(reader.asked, std::vector<uint32_t>{3000});
}

TEST(FileCodecStream, RangeAndHandleOpens) {
    ScratchDir dir;
    WriteBytes(dir / "f", "0123\r\n5678\r\n9");
    {
        FileCodecStream s(nullptr, false, 0);
        // Starts at offset 2 and covers 10 bytes, up to the second line feed at offset 11. The '9'
        // at offset 12 lies outside the range.
        ASSERT_EQ(s.OpenRange((dir / "f").c_str(), 2, 10, false), 0);
        EXPECT_EQ(s.Size(), 10u);
        EXPECT_EQ(ReadAllLines(s, 64), "23\n5678\n");  // text mode, and not a byte past
    }
    {
        FileCodecStream s(nullptr, false, 0);
        ASSERT_EQ(s.OpenRange((dir / "f").c_str(), 10, 100, true), 0);
        char buffer[200];
        // Only offsets 10 to 12 exist, so three bytes are delivered and the shortfall is reported
        // as a read error beside them.
        EXPECT_EQ(s.Read(buffer, sizeof buffer), 3u);
        EXPECT_EQ(s.TakeError(), kCannotRead);  // the file ends before the range
        EXPECT_EQ(s.OpenRange((dir / "missing").c_str(), 0, 1, true), kCannotOpenFile);
    }
    platform::FileHandle file = platform::FileCreateForWrite((dir / "h").c_str(), true);
    ASSERT_NE(file, platform::kInvalidFile);
    {
        FileCodecStream s(nullptr, false, 0);
        // The stream takes the handle over and closes it at the end of the scope, so the test must
        // not close it again.
        ASSERT_EQ(s.OpenHandle(file, false, 0), 0);
        EXPECT_EQ(s.Write("a\nb", 3), 0);
    }  // the stream flushed and closed it
    EXPECT_EQ(ReadBytes(dir / "h"), "a\r\nb");
}

TEST(MemoryCodecStream, SinkCapacityAndStickyFullError) {
    char block[16] = {};
    MemoryCodecStream sink(block, 10);
    // Ten of the eleven bytes fit and are kept; the error then stays until TakeError collects it.
    EXPECT_EQ(sink.Write("0123456789X", 11), kOutputFull);
    EXPECT_EQ(std::string(block, 10), "0123456789");
    EXPECT_EQ(sink.Count(), 10u);
    EXPECT_EQ(sink.Flush(), kOutputFull);
    EXPECT_EQ(sink.TakeError(), kOutputFull);

    char small[4] = {};
    MemoryCodecStream text(small, 3);
    text.SetBinary(false);
    EXPECT_EQ(text.Write("a\n", 2), 0);
    EXPECT_EQ(std::string(small, 3), "a\r\n");
    MemoryCodecStream tight(small, 2);
    tight.SetBinary(false);
    // CR LF is stored whole or not at all, so the byte left after 'b' stays unused.
    EXPECT_EQ(tight.Write("b\n", 2), kOutputFull);  // one byte left for CR LF
    EXPECT_EQ(tight.Count(), 1u);
    // A single character would fit in the free byte, but the earlier error blocks it.
    EXPECT_EQ(tight.Put('c'), kOutputFull);  // sticky
}

TEST(MemoryCodecStream, LinesStopAtLineFeedZeroOrMaxMinusOne) {
    const char data[] = "abcdefg\r\nhi\0jk\n";
    MemoryCodecStream source(static_cast<const void*>(data), sizeof data - 1);
    source.SetBinary(false);
    char line[8];
    std::vector<std::string> pieces;
    // Unlike a file source, a memory source counts the terminating zero within the maximum, so 5
    // gives at most 4 characters.
    while (uint32_t n = source.ReadLine(line, 5)) {
        EXPECT_EQ(line[n], '\0');
        pieces.emplace_back(line, n);
    }
    // The second piece is full at the CR, so that CR and the line feed after it are not folded. A
    // zero byte ends a piece and is included in it.
    EXPECT_EQ(pieces, (std::vector<std::string>{"abcd", "efg\r", "\n", "hi" + std::string(1, '\0'),
                                                "jk\n"}));
    MemoryCodecStream whole(static_cast<const void*>(data), 9);
    whole.SetBinary(false);
    char wide[16];
    // With room for the whole line, the nine bytes come back as eight, as CR LF is folded.
    EXPECT_EQ(whole.ReadLine(wide, 16), 8u);
    EXPECT_STREQ(wide, "abcdefg\n");
}

TEST(CodecStreamProgress, MarksCoverZeroToHundredOnce) {
    struct Case {
        uint16_t step;
        std::vector<int> expected;
    } cases[] = {
        {25, {0, 25, 50, 75, 100}},
        {30, {0, 30, 60, 90, 100}},
        {100, {0, 100}},
        {200, {0, 100}},
    };
    const std::string data(1000, 'd');
    for (const Case& c : cases) {
        Marks marks;
        {
            MemoryCodecStream source(static_cast<const void*>(data.data()), 1000, &Marks::Record,
                                     &marks, c.step);
            source.SetStarted(true);
            // Each full read covers 30 percent, so the reads do not line up with the steps; the
            // marks must still fall on multiples of the step, closed by 100.
            char block[300];
            while (source.Read(block, sizeof block)) {
            }
        }
        EXPECT_EQ(marks.seen, c.expected) << "step " << c.step;
    }
    Marks ones;
    {
        ScratchDir dir;
        WriteBytes(dir / "f", std::string(64 * 1024 + 7, 'f'));
        FileCodecStream source(nullptr, false, 0, &Marks::Record, &ones, 1);
        ASSERT_EQ(source.Open((dir / "f").c_str(), Access::Read, true, 0), 0);
        source.SetStarted(true);
        // 45 bytes are far less than one percent of the 65543, so the reads move through the
        // percentages one by one.
        char block[45];
        while (source.Read(block, sizeof block)) {
        }
    }
    // Checked with ASSERT, because the loop below indexes the list up to 100.
    ASSERT_EQ(ones.seen.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(ones.seen[i], i);
}

TEST(CodecStreamProgress, FailedOrSilentStreamsReportNoClosingMarks) {
    const std::string data(100, 'd');
    Marks failed, silent;
    {
        MemoryCodecStream source(static_cast<const void*>(data.data()), 100, &Marks::Record,
                                 &failed, 10);
        char block[30];
        source.SetStarted(true);
        source.Read(block, 30);
        // Cleared before the stream goes out of scope, so the marks from 40 to 100 are not added
        // at its end.
        source.SetStarted(false);  // the conversion failed
        MemoryCodecStream none(static_cast<const void*>(data.data()), 100, &Marks::Record, &silent,
                               0);
        none.SetStarted(true);
        none.Read(block, 30);
    }
    // One read of 30 bytes out of 100 reports each step it passes, not just the last. A step of 0
    // turns reporting off.
    EXPECT_EQ(failed.seen, (std::vector<int>{0, 10, 20, 30}));
    EXPECT_TRUE(silent.seen.empty());
}

}  // namespace
}  // namespace tessaro::test
