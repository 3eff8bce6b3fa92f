// Values that end up inside a command line must stay on that line: a CR, LF or NUL in one
// would let a second command ride along.
#pragma once

#include <cstddef>
#include <cstring>

namespace tessaro {

inline bool FitsOnCommandLine(const char* data, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (data[i] == '\r' || data[i] == '\n' || data[i] == '\0') return false;
    return true;
}

inline bool FitsOnCommandLine(const char* text) {
    return !text || FitsOnCommandLine(text, std::strlen(text));
}

}  // namespace tessaro
