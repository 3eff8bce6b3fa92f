// The conversions between raw bytes and uuencoding, base64, quoted-printable and URL escaping.
// Each reads one stream and writes another, marks the source started (cleared when it fails),
// and returns a codec code (codec_error.h) after taking both streams' sticky errors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_stream.h"

namespace tessaro::codec {

// Encoding kinds, as numbered by the components.
enum EncodingKind : int {
    kUuencode = 0,
    kBase64 = 1,
    kQuotedPrintable = 2,
    kUrlEncoding = 3,
};

// The output name buffer of UuDecode holds this many characters plus a NUL.
inline constexpr size_t kUuNameCapacity = 259;
// Permission digits kept from a "begin" line (FileMode's limit).
inline constexpr size_t kUuModeCapacity = 9;

// partCount 0: no splitting; otherwise parts of about maxPartSize bytes with marker lines,
// each announcing partCount (UuPartCount gives the count the split makes).
int UuEncode(CodecStream& source, CodecStream& sink, const char* fileName, const char* modeText,
             uint32_t partCount, uint32_t maxPartSize);
// `sink` is opened here, under the name that outputName (kUuNameCapacity + 1 bytes, or null)
// gives or receives; modeOut (kUuModeCapacity + 1 bytes) receives the permission digits. A
// joined name longer than kUuNameCapacity fails with kBadFileName for a sink that names files
// (a memory sink gets the name cut).
int UuDecode(CodecStream& source, CodecStream& sink, char* outputName, bool strict, char* modeOut);
// How many parts UuEncode splits `size` bytes into with these arguments: what its marker
// lines must announce.
uint32_t UuPartCount(uint64_t size, const char* fileName, const char* modeText,
                     uint32_t maxPartSize);
int Base64Encode(CodecStream& source, CodecStream& sink, uint32_t maxPartSize);
// `cutGroup`, when given, is set when a line ended one character into a group of four: a
// character whose bits give no byte (the data was cut, or was never base64).
int Base64Decode(CodecStream& source, CodecStream& sink, bool* cutGroup = nullptr);
int QpEncode(CodecStream& source, CodecStream& sink, uint32_t maxPartSize);
int QpDecode(CodecStream& source, CodecStream& sink);
int UrlEncode(CodecStream& source, CodecStream& sink);
int UrlDecode(CodecStream& source, CodecStream& sink);
int CopyStream(CodecStream& source, CodecStream& sink);

// Size estimators for sink buffers. Computed wide and capped at 2^32 - 1, so large inputs do
// not wrap round to small estimates.
uint32_t UuDecodedSize(uint64_t n);
uint32_t UuEncodedSize(uint64_t n, const char* fileName);
uint32_t Base64DecodedSize(uint64_t n);
uint32_t Base64EncodedSize(uint64_t n);
uint32_t QpEncodedSize(uint64_t n);
uint32_t QpDecodedSize(uint64_t n);

// The part of a path after its last separator (platform/files.h), or the whole path.
const char* FileBaseName(const char* path);

}  // namespace tessaro::codec
