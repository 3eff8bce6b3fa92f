// The read loop shared by the decoders of escaped text (quoted-printable, URL): the source is
// read a line or a piece at a time, and the characters of an escape that a piece cut short are
// carried into the next piece. So is a CR that ends a piece of a text-mode source: its LF may
// begin the next piece, and the pair is one line end there as anywhere else.
#pragma once

#include <cstdint>
#include <cstring>

#include "codec/codec_error.h"
#include "codec/output_buffer.h"

namespace tessaro::codec {

inline constexpr uint32_t kEscapeDecodeRead = 271;
// Longest tail a piece may leave for the next: an escape cut short ("=X" or "%X"), then a CR.
inline constexpr size_t kEscapeCarryMax = 3;

// decodeLine(data, length, complete, last, out) decodes one line (without its line feed when
// `complete`) and returns how many characters at its end wait for the next piece; `last` says
// no piece follows.
template <class DecodeLine>
int DecodeEscapedLines(CodecStream& source, CodecStream& sink, DecodeLine decodeLine) {
    source.SetStarted(true);
    OutputBuffer out(sink);
    char work[kEscapeCarryMax + kEscapeDecodeRead + 1];
    size_t carry = 0;
    bool crCarried = false;  // the carry ends with a CR that ended the last piece
    while (!sink.Error()) {
        uint32_t n = source.ReadLine(work + carry, kEscapeDecodeRead);
        if (n == 0) break;
        if (crCarried && work[carry] == '\n') {
            // CR and LF were cut apart: a text-mode source gives the pair as its LF.
            std::memmove(work + carry - 1, work + carry, n + 1);
            --carry;
        }
        bool complete = work[carry + n - 1] == '\n';
        size_t length = carry + n - (complete ? 1 : 0);
        crCarried = !complete && !source.Binary() && work[length - 1] == '\r';
        const size_t held = crCarried ? 1 : 0;
        size_t keep = decodeLine(work, length - held, complete, false, out) + held;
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
