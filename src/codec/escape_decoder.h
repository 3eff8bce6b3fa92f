// The read loop shared by the decoders of escaped text (quoted-printable, URL): the source is
// read a line or a piece at a time, and the characters of an escape that a piece cut short are
// carried into the next piece.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/codec_error.h"
#include "codec/output_buffer.h"

namespace tessaro::codec {

inline constexpr uint32_t kEscapeDecodeRead = 271;
// Longest escape tail a line decoder may leave for the next piece ("=X" or "%X").
inline constexpr size_t kEscapeCarryMax = 2;

// decodeLine(data, length, complete, last, out) decodes one line (without its line feed when
// `complete`) and returns how many characters at its end wait for the next piece; `last` says
// no piece follows.
template <class DecodeLine>
int DecodeEscapedLines(CodecStream& source, CodecStream& sink, DecodeLine decodeLine) {
    source.SetStarted(true);
    OutputBuffer out(sink);
    char work[kEscapeCarryMax + kEscapeDecodeRead + 1];
    size_t carry = 0;
    while (!sink.Error()) {
        uint32_t n = source.ReadLine(work + carry, kEscapeDecodeRead);
        if (n == 0) break;
        bool complete = work[carry + n - 1] == '\n';
        size_t length = carry + n - (complete ? 1 : 0);
        size_t keep = decodeLine(work, length, complete, false, out);
        std::memmove(work, work + length - keep, keep);
        carry = keep;
    }
    if (carry && !sink.Error()) decodeLine(work, carry, false, true, out);
    out.Flush();
    sink.Flush();
    int sinkError = sink.TakeError();
    int sourceError = source.TakeError();
    if (sourceError == kNoMoreParts) sourceError = 0;
    return Finish(source, sinkError ? sinkError : sourceError);
}

}  // namespace tessaro::codec
