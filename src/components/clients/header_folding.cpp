#include "components/clients/header_folding.h"

#include <cstring>

namespace tessaro {
namespace {

constexpr const char* kFoldBreak = "\r\n\t";
constexpr size_t kFoldBreakLength = 3;

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

bool StoreFoldedHeader(TextValue& to, const char* value, uint16_t width) {
    const size_t n = value ? std::strlen(value) : 0;
    TextValue folded;
    size_t column = 0;  // characters of the value on the current physical line
    for (size_t i = 0; i < n; ++i) {
        const char c = IsLineBreak(value[i]) ? ' ' : value[i];
        if (width == 0 || column + 1 < width) {
            if (!folded.Append(&c, 1)) return false;
            ++column;
            continue;
        }
        if (c != ',' && c != ' ' && c != '\t') {
            if (!folded.Append(&c, 1)) return false;
            ++column;
            continue;
        }
        // A comma stays at the end of its line; a blank gives way to the break.
        if (c == ',' && !folded.Append(&c, 1)) return false;
        if (i + 1 < n) {
            if (!folded.Append(kFoldBreak, kFoldBreakLength)) return false;
            column = 0;
        }
    }
    return to.Assign(folded.c_str(), folded.size());
}

}  // namespace tessaro
