#include <array>
#include <cstring>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/escape_decoder.h"
#include "codec/output_buffer.h"

namespace tessaro::codec {
namespace {

constexpr uint32_t kUrlEncodeRead = 270;
// Printable characters that are escaped all the same.
constexpr const char* kUrlReserved = "<>\",{}|^~'[]`%";

constexpr auto kEscaped = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = c <= 32 || c >= 128;
    for (const char* p = kUrlReserved; *p; ++p) t[static_cast<unsigned char>(*p)] = true;
    return t;
}();

// Decodes one line; returns how many characters at its end wait for the next piece (an escape
// the piece cut off). `last` says no piece follows.
size_t DecodeUrlLine(const char* s, size_t n, bool complete, bool last, OutputBuffer& out) {
    size_t i = 0;
    while (i < n) {
        const void* pct = std::memchr(s + i, '%', n - i);
        size_t run = pct ? static_cast<size_t>(static_cast<const char*>(pct) - (s + i)) : n - i;
        out.Append(s + i, run);
        i += run;
        if (i == n) break;
        size_t left = n - i - 1;
        if (!complete && !last && left < 2) return left + 1;
        if (left == 0) {
            out.Append('%');
            break;
        }
        int hi = left >= 2 ? HexValue(s[i + 1]) : -1;
        int lo = left >= 2 ? HexValue(s[i + 2]) : -1;
        if (hi >= 0 && lo >= 0) {
            out.Append(static_cast<char>(hi << 4 | lo));
            i += 3;
        } else {
            out.Append(s + i, 2);
            i += 2;
        }
    }
    return 0;
}

}  // namespace

int UrlEncode(CodecStream& source, CodecStream& sink) {
    source.SetStarted(true);
    OutputBuffer out(sink);
    uint8_t block[kUrlEncodeRead];
    while (!sink.Error()) {
        uint32_t n = source.Read(block, kUrlEncodeRead);
        if (n == 0) break;
        char* p = out.Reserve(n * 3);
        char* const begin = p;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t c = block[i];
            if (!kEscaped[c]) {
                *p++ = static_cast<char>(c);
                continue;
            }
            p[0] = '%';
            p[1] = kHexDigits[c >> 4];
            p[2] = kHexDigits[c & 15];
            p += 3;
        }
        out.Commit(static_cast<size_t>(p - begin));
    }
    out.Flush();
    sink.Flush();
    int sourceError = source.TakeError();
    int sinkError = sink.TakeError();
    return Finish(source, sourceError ? sourceError : sinkError);
}

// Line feeds that end lines are dropped, so a multi-line source decodes as one run of bytes.
int UrlDecode(CodecStream& source, CodecStream& sink) {
    return DecodeEscapedLines(source, sink, DecodeUrlLine);
}

}  // namespace tessaro::codec
