#include <algorithm>
#include <array>
#include <cstring>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/escape_decoder.h"
#include "codec/output_buffer.h"

namespace tessaro::codec {
namespace {

constexpr uint32_t kQpEncodeRead = 270;
constexpr int64_t kQpPartReserve = 76;
// A soft line break comes before a character when the column is past these.
constexpr unsigned kLiteralLimit = 74;
constexpr unsigned kEscapeLimit = 72;

// Each byte's output: up to three characters, then their count in the fourth place (copied
// as one block of four). The two kinds whose form depends on their neighbours, blanks and the
// line feed, have a count of 0.
using QpForm = std::array<char, 4>;
constexpr uint8_t kSpecial = 0;

constexpr QpForm Escaped(unsigned c) {
    return {'=', kHexDigits[c >> 4], kHexDigits[c & 15], 3};
}
constexpr QpForm Literal(unsigned c) {
    return {static_cast<char>(c), 0, 0, 1};
}

constexpr auto kForms = [] {
    std::array<QpForm, 256> t{};
    for (unsigned c = 0; c < 256; ++c)
        t[c] = c >= 33 && c <= 126 && c != '=' ? Literal(c) : Escaped(c);
    t[' '][3] = t['\t'][3] = t['\n'][3] = kSpecial;
    return t;
}();

constexpr auto kHexValue = [] {
    std::array<int8_t, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = -1;
    for (unsigned d = 0; d < 10; ++d) t['0' + d] = static_cast<int8_t>(d);
    for (unsigned d = 0; d < 6; ++d) t['A' + d] = t['a' + d] = static_cast<int8_t>(10 + d);
    return t;
}();

// Decodes one line (without its line feed). Returns how many characters at its end must wait
// for the next piece: an escape that the piece cut off. `last` says no piece follows.
size_t DecodeQpLine(const char* s, size_t n, bool complete, bool last, OutputBuffer& out) {
    // The decoded line is never longer than the line, plus its line feed.
    char* p = out.Reserve(n + 1);
    char* const begin = p;
    size_t i = 0;
    size_t keep = 0;
    bool soft = false;
    while (i < n) {
        const char c = s[i];
        if (c != '=') {
            *p++ = c;
            ++i;
            continue;
        }
        const size_t left = n - i - 1;  // characters after the '='
        if (left < 2) {
            if (!complete && !last) {
                keep = left + 1;
                break;
            }
            // "=" ends the line; so does "=" CR read from a binary-mode source.
            if (left == 0 || (complete && s[i + 1] == '\r')) {
                soft = true;
                break;
            }
            *p++ = '=';
            *p++ = s[i + 1];
            break;
        }
        const int hi = kHexValue[static_cast<unsigned char>(s[i + 1])];
        const int lo = kHexValue[static_cast<unsigned char>(s[i + 2])];
        if ((hi | lo) >= 0) {
            *p++ = static_cast<char>(hi << 4 | lo);
            i += 3;
        } else {
            *p++ = '=';
            *p++ = s[i + 1];
            i += 2;
        }
    }
    if (complete && !soft && !keep) *p++ = '\n';
    out.Commit(static_cast<size_t>(p - begin));
    return keep;
}

}  // namespace

int QpEncode(CodecStream& source, CodecStream& sink, uint32_t maxPartSize) {
    source.SetStarted(true);
    const int64_t threshold = static_cast<int64_t>(maxPartSize) - kQpPartReserve;
    OutputBuffer out(sink);
    int partFailure = 0;
    unsigned column = 0;
    char line[kQpEncodeRead + 1];
    while (!sink.Error()) {
        uint32_t n = source.ReadLine(line, kQpEncodeRead);
        if (n == 0) break;
        if (maxPartSize != 0) {
            out.Flush();
            // Never before the first line of a part: no part stays empty.
            const int64_t count = static_cast<int64_t>(sink.Count());
            if (count > 0 && count > threshold && (partFailure = sink.NextPart())) break;
        }
        // Worst case per character: a soft break and an escape; one more for the block copy.
        char* p = out.Reserve(n * 6 + 1);
        char* const begin = p;
        for (uint32_t i = 0; i < n;) {
            // A character that starts by column 72 never needs a soft break before it, so the
            // next (72 - column) / 3 + 1 characters go without the column checks.
            if (column <= kEscapeLimit) {
                uint32_t run = std::min<uint32_t>((kEscapeLimit - column) / 3 + 1, n - i);
                uint32_t k = 0;
                for (; k < run; ++k) {
                    const QpForm& form = kForms[static_cast<unsigned char>(line[i + k])];
                    if (form[3] == kSpecial) break;
                    std::memcpy(p, form.data(), 4);
                    p += form[3];
                    column += static_cast<uint8_t>(form[3]);
                }
                i += k;
                if (k == run) continue;
            }
            const auto c = static_cast<unsigned char>(line[i]);
            QpForm form = kForms[c];
            if (c == '\n') {
                if (column > kLiteralLimit) {
                    std::memcpy(p, "=\r\n", 3);
                    p += 3;
                }
                *p++ = '\r';
                *p++ = '\n';
                column = 0;
                ++i;
                continue;
            }
            // A blank at the end of a line or of the chunk is escaped, else kept.
            if (form[3] == kSpecial)
                form = i + 1 == n || line[i + 1] == '\n' ? Escaped(c) : Literal(c);
            // Literals may run to column 75, escapes must start by column 72; the soft-break
            // "=" then ends the line at 76 at most.
            if (column > (form[3] == 1 ? kLiteralLimit : kEscapeLimit)) {
                std::memcpy(p, "=\r\n", 3);
                p += 3;
                column = 0;
            }
            std::memcpy(p, form.data(), 4);
            p += form[3];
            column += static_cast<uint8_t>(form[3]);
            ++i;
        }
        out.Commit(static_cast<size_t>(p - begin));
    }
    out.Flush();
    sink.Flush();
    int sourceError = source.TakeError();
    int sinkError = sink.TakeError();
    return Finish(source, partFailure ? partFailure : sourceError ? sourceError : sinkError);
}

// A line feed follows each decoded line that ended in one, unless it ended in a soft break. A
// piece of a longer line, or a last line without a line end, adds none.
int QpDecode(CodecStream& source, CodecStream& sink) {
    return DecodeEscapedLines(source, sink, DecodeQpLine);
}

}  // namespace tessaro::codec
