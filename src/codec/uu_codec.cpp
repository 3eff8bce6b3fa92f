#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/output_buffer.h"
#include "platform/files.h"

namespace tessaro::codec {
namespace {

constexpr uint32_t kUuLineBytes = 45;
constexpr uint32_t kUuBatchLines = 64;
// Per line: the length character, 15 groups of four and CR LF.
constexpr size_t kUuLineMax = 1 + 60 + 2;
// What a part keeps free for its closing lines.
constexpr int64_t kUuPartReserve = 235;
constexpr uint32_t kBeginLineMax = 271;
constexpr uint32_t kDataLineMax = 272;
constexpr const char* kBegin = "begin ";
constexpr size_t kBeginLength = 6;
constexpr const char* kPartHeader = "------------ Part %u of %u ------------\r\n";
constexpr const char* kPartFooter = "-------- End of part %u of %u --------\r\n";

char UuChar(unsigned v) {
    return v ? static_cast<char>(v + 32) : '`';
}
unsigned UuValue(char c) {
    return (static_cast<unsigned char>(c) - 32u) & 63u;
}

void Marker(OutputBuffer& out, const char* format, unsigned part, unsigned count) {
    char text[64];
    int n = std::snprintf(text, sizeof text, format, part, count);
    out.Append(text, static_cast<size_t>(n));
}

size_t EncodeLine(const uint8_t* in, uint32_t n, char* out) {
    char* p = out;
    *p++ = UuChar(n);
    for (uint32_t i = 0; i < n; i += 3) {
        unsigned b0 = in[i];
        unsigned b1 = i + 1 < n ? in[i + 1] : 0;
        unsigned b2 = i + 2 < n ? in[i + 2] : 0;
        p[0] = UuChar(b0 >> 2);
        p[1] = UuChar(((b0 & 3) << 4) | (b1 >> 4));
        p[2] = UuChar(((b1 & 15) << 2) | (b2 >> 6));
        p[3] = UuChar(b2 & 63);
        p += 4;
    }
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

}  // namespace

namespace {

uint64_t Digits(uint64_t n) {
    uint64_t d = 1;
    for (; n >= 10; n /= 10) ++d;
    return d;
}

// The parts UuEncode writes when it announces a count of `countDigits` digits.
uint64_t PartsWith(uint64_t size, uint64_t beginLine, int64_t threshold, uint64_t countDigits) {
    // A part's count starts with its header line (the digits of its number and of the count).
    const uint64_t headerFixed = std::strlen(kPartHeader) - 4;
    auto header = [&](uint64_t part) { return headerFixed + Digits(part) + countDigits; };
    uint64_t parts = 1;
    int64_t count = static_cast<int64_t>(header(1) + beginLine);
    uint64_t full = size / kUuLineBytes;
    const uint64_t rest = size % kUuLineBytes;
    // After each line a part that has passed the threshold ends (also after the last line).
    while (full > 0) {
        const uint64_t need =
            count > threshold ? 1 : static_cast<uint64_t>(threshold - count) / kUuLineMax + 1;
        if (need > full) {
            count += static_cast<int64_t>(full * kUuLineMax);
            break;
        }
        full -= need;
        ++parts;
        count = static_cast<int64_t>(header(parts));
    }
    if (rest != 0 && count + static_cast<int64_t>(1 + 4 * ((rest + 2) / 3) + 2) > threshold)
        ++parts;
    return parts;
}

}  // namespace

uint32_t UuPartCount(uint64_t size, const char* fileName, const char* modeText,
                     uint32_t maxPartSize) {
    const uint64_t beginLine = kBeginLength + std::strlen(modeText ? modeText : "") + 1 +
                               std::strlen(fileName ? fileName : "") + 2;
    const int64_t threshold = static_cast<int64_t>(maxPartSize) - kUuPartReserve;
    // The count's own digits lengthen every header: the first width that the count fits.
    uint64_t parts = 1;
    for (uint64_t digits = 1; digits <= 20; ++digits) {
        parts = PartsWith(size, beginLine, threshold, digits);
        if (Digits(parts) <= digits) break;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(parts, UINT32_MAX));
}

int UuEncode(CodecStream& source, CodecStream& sink, const char* fileName, const char* modeText,
             uint32_t partCount, uint32_t maxPartSize) {
    if (!fileName || !*fileName) return kNoUuencodeFileName;
    const bool split = partCount != 0;
    const int64_t threshold = static_cast<int64_t>(maxPartSize) - kUuPartReserve;
    unsigned part = 1;
    OutputBuffer out(sink);
    if (split) Marker(out, kPartHeader, part, partCount);
    source.SetStarted(true);
    out.Append(kBegin);
    out.Append(modeText ? modeText : "");
    out.Append(' ');
    out.Append(fileName);
    out.Append("\r\n", 2);

    int partFailure = 0;
    uint8_t block[kUuLineBytes * kUuBatchLines];
    for (;;) {
        uint32_t n = source.Read(block, sizeof block);
        if (n == 0) break;
        for (uint32_t i = 0; i < n && !partFailure; i += kUuLineBytes) {
            uint32_t length = n - i < kUuLineBytes ? n - i : kUuLineBytes;
            out.Commit(EncodeLine(block + i, length, out.Reserve(kUuLineMax)));
            if (!split) continue;
            out.Flush();
            if (static_cast<int64_t>(sink.Count()) <= threshold) continue;
            Marker(out, kPartFooter, part, partCount);
            out.Flush();
            ++part;
            if (int rc = sink.NextPart()) {
                partFailure = rc;
                break;
            }
            Marker(out, kPartHeader, part, partCount);
        }
        if (partFailure || out.Flush() || source.Error()) break;
    }
    if (!partFailure && !source.Error() && !sink.Error()) {
        out.Append("`\r\nend\r\n");
        if (split) Marker(out, kPartFooter, part, partCount);
        out.Append(' ');
    }
    out.Flush();
    sink.Flush();
    int sourceError = source.TakeError();
    int sinkError = sink.TakeError();
    return Finish(source, partFailure ? partFailure : sourceError ? sourceError : sinkError);
}

namespace {

bool InUuRange(const char* line, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if ((c < 32 || c > 96) && c != '\n') return false;
    }
    return true;
}

// "end" and its line feed; or "end" alone, as the last line of data that lost its line end.
bool IsEndLine(const char* line, uint32_t n) {
    return std::strncmp(line, "end", 3) == 0 && (n == 3 || (n == 4 && line[3] == '\n'));
}

// The name a "begin" line carries, reduced to its last path component: data from elsewhere
// never picks a directory.
bool UsableName(const char* name) {
    return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Picks the mode digits and the name out of a "begin" line; returns the name's base.
const char* ParseBeginLine(char* line, uint32_t n, char* modeOut) {
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == ' ')) --n;
    line[n] = '\0';
    const char* p = line + kBeginLength;
    size_t digits = 0;
    while (*p >= '0' && *p <= '7') {
        if (modeOut && digits < kUuModeCapacity) modeOut[digits++] = *p;
        ++p;
    }
    if (modeOut) modeOut[digits] = '\0';
    while (*p == ' ') ++p;
    return FileBaseName(p);
}

}  // namespace

int UuDecode(CodecStream& source, CodecStream& sink, char* outputName, bool strict, char* modeOut) {
    char line[kDataLineMax + 1];
    uint32_t n = 0;
    for (;;) {
        n = source.ReadLine(line, kBeginLineMax);
        if (n == 0) {
            source.SetStarted(true);
            if (int rc = source.TakeError()) return Finish(source, rc);
            return kBeginNotFound;
        }
        if (std::strncmp(line, kBegin, kBeginLength) == 0) break;
    }
    const char* found = ParseBeginLine(line, n, modeOut);
    const bool usable = UsableName(found);
    const char* openName = found;
    if (outputName) {
        size_t length = std::strlen(outputName);
        bool wantsFound = length == 0 || platform::IsPathSeparator(outputName[length - 1]);
        if (wantsFound && !usable && sink.NamesFiles()) return Finish(source, kUnusableBeginName);
        if (wantsFound && usable) {
            // A file name cut to fit would name another file; a name only reported is cut.
            size_t add = std::strlen(found);
            if (length + add > kUuNameCapacity) {
                if (sink.NamesFiles()) return Finish(source, kBadFileName);
                add = kUuNameCapacity - length;
            }
            std::memcpy(outputName + length, found, add);
            outputName[length + add] = '\0';
        }
        openName = outputName;
    } else if (!usable && sink.NamesFiles()) {
        return Finish(source, kUnusableBeginName);
    }
    if (int rc = sink.Open(openName, Access::Write, true, UuDecodedSize(source.Size())))
        return Finish(source, rc);

    source.SetStarted(true);
    OutputBuffer out(sink);
    unsigned firstLength = 0;
    bool shortSeen = false;
    bool ended = false;     // a zero-length line or the "end" line stopped the data
    bool endFound = false;  // and the closing "end" was there
    while (!sink.Error()) {
        n = source.ReadLine(line, kDataLineMax);
        if (n == 0) break;
        // "end" closes the data in either mode; without this a lax decode took it for bytes.
        if (IsEndLine(line, n)) {
            ended = endFound = true;
            break;
        }
        unsigned length = UuValue(line[0]);
        if (strict) {
            bool sized = n == 4 * (((length + 2) & 63) / 3) + 2 && line[0] != ' ';
            bool decodable = (sized || (length == 0 && shortSeen)) && InUuRange(line, n);
            if (!decodable) continue;
        }
        if (length == 0) {
            ended = true;
            n = source.ReadLine(line, kDataLineMax);
            endFound = n >= 3 && std::strncmp(line, "end", 3) == 0;
            break;
        }
        if (firstLength == 0) firstLength = length;
        if (length < firstLength) shortSeen = true;
        // The characters after the length, without the line end; a line cut short (trailing
        // blanks lost in transit) reads as blanks, never as bytes beyond it.
        uint32_t chars = n - 1;
        if (chars && line[n - 1] == '\n') --chars;
        auto at = [&](uint32_t i) { return i < chars ? UuValue(line[1 + i]) : 0u; };
        char* p = out.Reserve(64);
        for (unsigned i = 0, k = 0; i < length; i += 3, k += 4) {
            unsigned c0 = at(k), c1 = at(k + 1), c2 = at(k + 2), c3 = at(k + 3);
            p[i] = static_cast<char>(c0 << 2 | c1 >> 4);
            p[i + 1] = static_cast<char>(c1 << 4 | c2 >> 2);
            p[i + 2] = static_cast<char>(c2 << 6 | c3);
        }
        out.Commit(length);
    }
    out.Flush();
    sink.Flush();
    int sinkError = sink.TakeError();
    int sourceError = source.TakeError();
    if (sinkError || sourceError) return Finish(source, sinkError ? sinkError : sourceError);
    if (!ended) return kShortUuencodedFile;
    return endFound ? 0 : Finish(source, kClosingEndNotFound);
}

}  // namespace tessaro::codec
