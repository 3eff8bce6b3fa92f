// Message text as it goes on the wire: every line ends in CR LF (a bare CR or LF, which
// RFC 5321 and RFC 3977 forbid, becomes one, as a server that splits lines at CR LF only
// would otherwise see other lines than the host wrote), and a "." that begins a line is
// doubled, so that the line "." that ends the data can never appear inside it.
#pragma once

#include <cstddef>

#include "frame/text_value.h"
#include "frame/texts.h"

namespace tessaro {

// Stores `value` into `to` with its line ends made CR LF and every "." at the start of the
// value or of a line doubled. False when the text cannot be stored.
bool StoreDotStuffed(TextValue& to, const char* value);

// The store rule of a message-text property (the owner is not consulted).
template <class C>
int StoreStuffed(C&, TextValue& field, const char* value) {
    return StoreDotStuffed(field, value) ? 0 : kOutOfMemory;
}

// Stuffs a stream given in blocks: the start of a line, and a CR whose LF may begin the next
// block, are remembered across block boundaries.
class DotStuffer {
public:
    // The most bytes Stuff writes for `length` input bytes.
    static constexpr size_t MaxOutput(size_t length) { return 2 * length; }
    // Writes the stuffed form of the block to `out` (room for MaxOutput(length) bytes) and
    // returns its length.
    size_t Stuff(const char* data, size_t length, char* out);
    // The next byte continues a line that began before the stream.
    void Continue() { lineStart_ = false; }

private:
    bool lineStart_ = true;
    bool afterCr_ = false;  // the last byte was a CR, already sent as CR LF
};

}  // namespace tessaro
