// The field and value of a received header line, split the one way the mail and web clients
// report them: the field is the text before the first colon and the value the text after it,
// without one space that directly follows the colon; a line without a colon is all field. A
// line that begins with a blank or any other byte below 33 continues the previous header: its
// field is empty and its value is the line after that first byte.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tessaro {

struct HeaderLineParts {
    const char* field;
    const char* value;
};

inline constexpr unsigned char kFirstFieldByte = 33;

inline char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Header names (and other protocol words) compare without regard to ASCII case.
inline bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// `line` holds `length` bytes and a NUL after them; the colon is overwritten with a NUL.
inline HeaderLineParts SplitHeaderLine(char* line, size_t length) {
    if (length == 0) return {"", ""};
    if (static_cast<unsigned char>(line[0]) < kFirstFieldByte) return {"", line + 1};
    const char* value = "";
    if (char* colon = static_cast<char*>(std::memchr(line, ':', length))) {
        *colon = 0;
        value = colon + 1;
        if (*value == ' ') ++value;
    }
    return {line, value};
}

}  // namespace tessaro
