// Header values as the mail and news clients store them: line breaks of the host's text become
// spaces, and a long value is folded into physical lines joined by CR LF TAB.
#pragma once

#include <cstdint>

#include "frame/text_value.h"
#include "frame/texts.h"

namespace tessaro {

// Stores `value` into `to` with every CR and LF turned into a space. With `width` not 0, the
// first width - 1 characters of each physical line are copied as they are; after them the
// line goes on to the next comma (kept) or blank (dropped), where CR LF TAB starts a new line
// unless that character ended the value. A run without comma or blank is never broken.
// False when the text cannot be stored.
bool StoreFoldedHeader(TextValue& to, const char* value, uint16_t width);

// The store rule of a folded header property: the owner's MaxHeaderLength() is the width.
template <class C>
int StoreFolded(C& owner, TextValue& field, const char* value) {
    return StoreFoldedHeader(field, value, owner.MaxHeaderLength()) ? 0 : kOutOfMemory;
}

// The same for a header value that also gives command arguments (addresses, a VRFY
// argument): the owner's field `Plain` keeps it unfolded, with line breaks as spaces. A fold
// break would end the command line, and folding drops the blank it replaces, so the folded
// text cannot give the host's value back.
template <class C, TextValue C::*Plain>
int StoreFoldedKeepingPlain(C& owner, TextValue& field, const char* value) {
    if (!StoreFoldedHeader(owner.*Plain, value, 0)) return kOutOfMemory;
    return StoreFolded(owner, field, value);
}

}  // namespace tessaro
