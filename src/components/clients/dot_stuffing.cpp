#include "components/clients/dot_stuffing.h"

#include <cstring>

namespace tessaro {
namespace {

constexpr char kDot = '.';
constexpr char kLf = '\n';

}  // namespace

size_t DotStuffer::Stuff(const char* data, size_t length, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (lineStart_ && c == kDot) out[n++] = kDot;
        out[n++] = c;
        lineStart_ = c == kLf;
    }
    return n;
}

bool StoreDotStuffed(TextValue& to, const char* value) {
    const size_t n = value ? std::strlen(value) : 0;
    size_t dots = 0;
    for (size_t i = 0; i < n; ++i)
        if (value[i] == kDot && (i == 0 || value[i - 1] == kLf)) ++dots;
    if (dots == 0) return to.Assign(value, n);
    TextValue stuffed;
    if (!stuffed.Assign(nullptr, 0)) return false;
    DotStuffer stuffer;
    // Stuffed in short runs through a stack block: no second allocation of the whole text.
    constexpr size_t kRun = 1024;
    char block[DotStuffer::MaxOutput(kRun)];
    for (size_t at = 0; at < n; at += kRun) {
        const size_t run = n - at < kRun ? n - at : kRun;
        if (!stuffed.Append(block, stuffer.Stuff(value + at, run, block))) return false;
    }
    return to.Assign(stuffed.c_str(), stuffed.size());
}

}  // namespace tessaro
