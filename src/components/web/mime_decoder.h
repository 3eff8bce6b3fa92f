// Taking a MIME message apart: its header block, then the parts between its boundary lines,
// each with its header block, the place of its body in the message and an estimate of its
// decoded size. Nothing is decoded here; bodies stay where they are. Header lines, header
// blocks and the number of parts are bounded, so a hostile message costs bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_stream.h"
#include "components/web/mime_part.h"

namespace tessaro {

// A header line longer than this, or header blocks longer than this in all, end the decode.
inline constexpr size_t kMaxMimeHeaderLine = 65536;
inline constexpr size_t kMaxMimeHeaderBytes = size_t{16} << 20;
// The Boundary property keeps this many characters.
inline constexpr size_t kMaxBoundaryLength = 80;

inline constexpr int kMimeUnknownType = 281;
inline constexpr const char* kMimeUnknownTypeText = "Unknown MIME type";
inline constexpr int kMimeNoBoundary = 282;
inline constexpr const char* kMimeNoBoundaryText = "No MIME-boundary found";
inline constexpr int kMimeHeaderTooLong = 287;
inline constexpr const char* kMimeHeaderLineTooLongText =
    "A header line of the message is longer than 65536 bytes.";
inline constexpr const char* kMimeHeadersTooLongText =
    "The message's header blocks are longer than 16 MiB.";
inline constexpr int kMimeHeaderUnended = 288;
inline constexpr const char* kMimeHeaderUnendedText =
    "A part's header does not end with an empty line.";
inline constexpr int kMimeUnclosed = 289;
inline constexpr const char* kMimeUnclosedText =
    "The multipart body ends without its closing boundary.";
inline constexpr int kMimeTooManyParts = 291;
inline constexpr const char* kMimeTooManyPartsText = "The message has more than 16384 parts.";

struct MimeResult {
    int code = 0;
    const char* text = "";
};

// Decodes the structure of the message `source` delivers (opened, binary) into `message`:
// its header block is read from the source when message.headers is empty (the source then
// begins with the body). The part table is emptied first. On a failure the parts found so far
// stay in the table.
MimeResult DecodeMimeMessage(codec::CodecStream& source, MimeMessage& message);

// The estimate of a part's decoded size from the length of its encoded body.
uint64_t MimeDecodedSize(int32_t encoding, uint64_t encodedLength);
// Room enough for a decoded part's contents: at least the estimate, and more where the estimate
// assumes lines of the usual length (base64 written as one long line decodes to more).
uint64_t MimeDecodedCapacity(const MimePart& part);

}  // namespace tessaro
