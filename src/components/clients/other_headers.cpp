/*
 * Trims trailing line ends through KeptLength, which both functions share, so that the check
 * judges the same text that normalising keeps.
 */
#include "components/clients/other_headers.h"

#include <cstring>

#include "net/dovare.h"

namespace tessaro {
namespace {

// The length the text keeps before normalising appends its CR LF.
size_t KeptLength(const char* p, size_t n) {
    while (n >= 2 && p[n - 2] == '\r' && p[n - 1] == '\n') n -= 2;
    if (n >= 1 && p[n - 1] == '\n') --n;
    return n;
}

}  // namespace

bool NormaliseOtherHeaders(TextValue& headers) {
    const size_t n = KeptLength(headers.c_str(), headers.size());
    if (n == 0) {
        headers.Clear();
        return true;
    }
    // Built aside, so a failed append leaves headers as it was.
    TextValue normalised;
    if (!normalised.Append(headers.c_str(), n) || !normalised.Append(kCrLf)) return false;
    return headers.Assign(normalised.c_str(), normalised.size());
}

bool OtherHeadersStayInHeader(const char* text) {
    if (!text) return true;
    const size_t n = KeptLength(text, std::strlen(text));
    // Starts true, so a line break at the very front counts as an empty line.
    bool lineStart = true;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '\r') {
            // With lineStart set, this CR would begin an empty line. The LF of a good pair is
            // handled in the next round.
            if (i + 1 >= n || text[i + 1] != '\n' || lineStart) return false;
            continue;
        }
        if (c == '\n') {
            if (lineStart) return false;
            lineStart = true;
            continue;
        }
        lineStart = false;
    }
    return true;
}

}  // namespace tessaro
