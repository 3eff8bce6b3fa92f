// Reading a MIME header block header by header: a header's name (before its colon), its main
// value (to the first blank, control character or semicolon) and the parameter text after
// it, with folded lines joined. Parameters are then looked up by name in that text.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessaro {

struct MimeHeader {
    std::string_view name;
    std::string_view value;
    // From the first parameter to the end of the header, line ends of folds included;
    // empty when the header has none.
    std::string_view params;
};

class MimeHeaderReader {
public:
    explicit MimeHeaderReader(std::string_view block) : block_(block) {}
    // The next header; false at the end of the block. Lines without a colon are passed over.
    bool Next(MimeHeader* header);

private:
    std::string_view block_;
    size_t at_ = 0;
};

// Whether `needle` occurs in `text`, ignoring ASCII case.
bool MimeContains(std::string_view text, std::string_view needle);

// The value of the parameter `key` ("boundary=", "name=", ...) in a parameter text: found
// case-insensitively where no letter stands right before it (so "name=" is not found inside
// "filename="), the first such place or, with `last`, the last. A value in double quotes ends
// at the closing quote; another one at the first blank, control character or semicolon.
std::string_view MimeParam(std::string_view params, std::string_view key, bool last = false);

// The index of a transfer encoding's name: the first entry of the table that begins with the
// value, ignoring case; kMimeUnknownEncoding when none does.
int32_t MimeEncodingIndex(std::string_view value);

}  // namespace tessaro
