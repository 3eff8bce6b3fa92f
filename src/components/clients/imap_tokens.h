// The untagged replies of the mailbox client taken apart. A reply is split into tokens at
// spaces outside quotes, brackets and parentheses; a parenthesised group is one token (two
// groups back to back are two); a quoted string keeps its escapes while it is split; and a
// literal appears in the text as the reply loop joins it: "{n}", CR LF and the n bytes.
// Every function stays inside the text it is given, whatever the text holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/text_value.h"

namespace tessaro {

// Longest literal size a server may announce: a 32-bit count.
inline constexpr uint64_t kImapMaxLiteralSize = 0xFFFFFFFFu;

struct ImapToken {
    const char* data = nullptr;
    size_t length = 0;
};

// The tokens of a text, one after the other.
class ImapTokenizer {
public:
    ImapTokenizer(const char* data, size_t length) : p_(data), end_(data + length) {}
    // The tokens inside a group, its parentheses taken off.
    explicit ImapTokenizer(ImapToken group);
    // The next token; false when there is none.
    bool Next(ImapToken* token);
    // Skips `count` tokens; false when the text ended first.
    bool Skip(int count);

private:
    const char* p_;
    const char* end_;
};

bool IsGroup(ImapToken token);
bool IsNil(ImapToken token);
bool EqualsNoCase(ImapToken token, const char* text);
// Appends the value of a string token: a quoted string without its quotes and with its
// escapes undone, a literal's bytes, anything else as it stands. False when out of memory.
bool AppendUnquoted(ImapToken token, TextValue& out);
// The same in lower case (media types and encodings).
bool AppendLowerUnquoted(ImapToken token, TextValue& out);
// The decimal digits at the token's start (after a minus sign when `signedValue`), held to
// the range of a 32-bit integer; none gives 0.
int32_t TokenNumber(ImapToken token, bool signedValue);

// Whether a reply line announces a literal: it ends in "{digits}" whose "{" begins a token.
enum class LiteralMarker { None, Valid, Invalid };
// Valid: *size is the announced count. Invalid: the braces hold no size of at most 32 bits
// (no digits, other characters, or too large).
LiteralMarker FindLiteralMarker(const char* line, size_t length, uint32_t* size);

}  // namespace tessaro
