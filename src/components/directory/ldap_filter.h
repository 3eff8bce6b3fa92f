// Search filters in their text form (RFC 1558) turned into the BER Filter of RFC 1777.
//
// The text is one filter: a parenthesised item or composite, or an item without parentheses
// that runs to the end of the text. Composites are "(&...)", "(|...)" and "(!...)" around
// parenthesised filters. A backslash makes the next character an ordinary one: it neither
// counts as a parenthesis nor splits at '=' or '*'. Refused as invalid: an empty text, more
// than one filter, unbalanced parentheses, an item without '=', an empty attribute type or one
// holding a parenthesis, a backslash at the end, and composites nested deeper than
// kLdapMaxFilterDepth (the parser's recursion is bounded by it).
#pragma once

#include <cstddef>

#include "ber/ber_writer.h"

namespace tessaro {

inline constexpr int kLdapInvalidFilter = 335;
inline constexpr int kLdapMaxFilterDepth = 100;

// Appends the filter's encoding to `out`: 0, kLdapInvalidFilter, or a BER code (445 for a
// filter too large to encode, 200). On failure `out` holds what it held before.
int AppendLdapFilter(const char* text, size_t length, BerWriter& out);

}  // namespace tessaro
