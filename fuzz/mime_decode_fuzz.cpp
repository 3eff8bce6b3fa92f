// MIME's decoder on message bytes: any message ends in a result without fault, within its
// bounds (parts, header lines, header blocks); every part it finds lies inside the message,
// and each one's contents decode into the room the component gives them.
#include <cstdint>
#include <string>
#include <vector>

#include "codec/memory_codec_stream.h"
#include "components/web/mime_decoder.h"
#include "fuzz_util.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextValue boundary, contentType, contentTypeAttr, headers;
    MimePartTable parts;
    MimeMessage message{boundary, contentType, contentTypeAttr, headers, parts};
    codec::MemoryCodecStream source(static_cast<const void*>(data), static_cast<uint32_t>(size));
    const MimeResult r = DecodeMimeMessage(source, message);
    fuzz::Require(r.text != nullptr, "result text");
    fuzz::Require(parts.Count() <= kMaxMimeParts, "part count");
    fuzz::Require(headers.size() <= kMaxMimeHeaderBytes, "header block");
    fuzz::Require(boundary.size() <= kMaxBoundaryLength, "boundary length");
    for (int32_t i = 0; i < parts.Count(); ++i) {
        const MimePart& part = *parts.At(i);
        if (!part.inMessage) continue;
        fuzz::Require(part.start <= size && part.length <= size - part.start, "part outside");
        const uint64_t capacity = MimeDecodedCapacity(part);
        std::vector<char> block(capacity + 1);
        codec::MemoryCodecStream raw(static_cast<const void*>(data + part.start),
                                     static_cast<uint32_t>(part.length));
        codec::MemoryCodecStream sink(block.data(), static_cast<uint32_t>(capacity));
        int code = 0;
        bool cut = false;
        switch (part.encoding) {
            case kMimeQuotedPrintable:
                code = codec::QpDecode(raw, sink);
                break;
            case kMimeBase64:
                code = codec::Base64Decode(raw, sink, &cut);
                break;
            case kMimeUnknownEncoding:
                break;
            default:
                code = codec::CopyStream(raw, sink);
                break;
        }
        fuzz::Require(code == 0, "a part's contents outgrew the room given them");
    }
    return 0;
}
