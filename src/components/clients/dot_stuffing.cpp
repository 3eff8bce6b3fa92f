#include "components/clients/dot_stuffing.h"

#include <cstring>

namespace tessaro {
namespace {

constexpr char kDot = '.';
constexpr char kCr = '\r';
constexpr char kLf = '\n';

// Whether the text goes out as it is: CR only before LF, LF only after CR, no dot at a line's
// start.
bool AlreadyOnTheWire(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == kCr && (i + 1 == n || text[i + 1] != kLf)) return false;
        if (c == kLf && (i == 0 || text[i - 1] != kCr)) return false;
        if (c == kDot && (i == 0 || text[i - 1] == kLf)) return false;
    }
    return true;
}

}  // namespace

size_t DotStuffer::Stuff(const char* data, size_t length, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        // The LF of a CR LF pair whose CR went out (as CR LF) already.
        if (c == kLf && afterCr_) {
            afterCr_ = false;
            continue;
        }
        afterCr_ = c == kCr;
        if (c == kCr || c == kLf) {
            out[n++] = kCr;
            out[n++] = kLf;
            lineStart_ = true;
            continue;
        }
        if (lineStart_ && c == kDot) out[n++] = kDot;
        out[n++] = c;
        lineStart_ = false;
    }
    return n;
}

bool StoreDotStuffed(TextValue& to, const char* value) {
    const size_t n = value ? std::strlen(value) : 0;
    if (AlreadyOnTheWire(value, n)) return to.Assign(value, n);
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
