// The part table of a MIME message and the message-level texts around it. A part that holds a
// decoded temporary file of its own removes it when the part goes.
#pragma once

#include <cstdint>

#include "frame/text_value.h"

namespace tessaro {

// Transfer encodings, as the part table numbers them.
enum MimeEncoding : int32_t {
    kMime7bit = 0,
    kMimeQuotedPrintable = 1,
    kMimeBase64 = 2,
    kMime8bit = 3,
    kMimeBinary = 4,
    kMimeUnknownEncoding = 5,
};
inline constexpr const char* kMimeEncodingNames[] = {"7bit", "quoted-printable", "base64",
                                                     "8bit", "binary",           "unknown"};
inline constexpr int32_t kMimeEncodingCount = 6;

// More parts than this are refused: each costs a record, however small its body.
inline constexpr int32_t kMaxMimeParts = 16384;

struct MimePart {
    MimePart() = default;
    MimePart(const MimePart&) = delete;
    MimePart& operator=(const MimePart&) = delete;
    ~MimePart();

    int32_t encoding = kMime7bit;
    // Encoding: the size of the file or data. Decoded: an estimate of the decoded size.
    uint64_t size = 0;
    // Decoded: where the part's encoded body lies in the message.
    uint64_t start = 0;
    uint64_t length = 0;
    // Decoded and closed by a boundary (or the only part): its contents can be read.
    bool inMessage = false;
    // `file` names a decoded temporary file of this part's own.
    bool temporaryFile = false;
    TextValue contentType;
    TextValue contentTypeAttr;
    TextValue disposition;
    TextValue dispositionAttr;
    TextValue file;
    TextValue data;
    TextValue filename;
    TextValue name;
    TextValue headers;
};

class MimePartTable {
public:
    MimePartTable() = default;
    MimePartTable(const MimePartTable&) = delete;
    MimePartTable& operator=(const MimePartTable&) = delete;
    ~MimePartTable() { Resize(0); }

    int32_t Count() const { return count_; }
    // Null outside 0 .. Count() - 1.
    MimePart* At(int32_t index) const;
    // Appends empty parts or destroys the parts from `count` on. False without memory (the
    // table is then unchanged) or for a count outside 0 .. kMaxMimeParts.
    bool Resize(int32_t count);
    // Replaces part `index` by an empty one.
    bool Renew(int32_t index);

private:
    MimePart** parts_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

// What a decode fills and an encode produces besides the body: the owner's fields.
struct MimeMessage {
    TextValue& boundary;
    TextValue& contentType;
    TextValue& contentTypeAttr;
    TextValue& headers;
    MimePartTable& parts;
};

}  // namespace tessaro
