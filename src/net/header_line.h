// The field and value of a received header line, split the one way the mail and web clients
// report them: the field is the text before the first colon and the value the text after it,
// without one space that directly follows the colon; a line without a colon is all field. A
// line that begins with a blank or any other byte below 33 continues the previous header: its
// field is empty and its value is the line after that first byte.
#pragma once

#include <cstddef>
#include <cstring>

namespace tessaro {

struct HeaderLineParts {
    const char* field;
    const char* value;
};

inline constexpr unsigned char kFirstFieldByte = 33;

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
