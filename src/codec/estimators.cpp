/*
 * Estimates output sizes from an input length in 64-bit steps, with Cap holding a result past 32
 * bits at UINT32_MAX instead of letting it wrap, and finds the file name within a path.
 */
#include <algorithm>
#include <cstring>

#include "codec/codec_engine.h"
#include "platform/files.h"

namespace tessaro::codec {
namespace {

constexpr uint64_t kQpSmallLimit = 65534;
constexpr uint64_t kQpMinDecoded = 1023;
constexpr uint64_t kUuUnnamedLength = 260;
constexpr uint64_t kUuFrameBytes = 157;

uint32_t Cap(uint64_t v) {
    return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX));
}

}  // namespace

uint32_t UuDecodedSize(uint64_t n) {
    return Cap((n * 45 / 46) * 3 / 4 + 1);
}

uint32_t UuEncodedSize(uint64_t n, const char* fileName) {
    uint64_t nameLength = fileName ? std::strlen(fileName) : kUuUnnamedLength;
    return Cap(n * 63 / 45 + nameLength + kUuFrameBytes);
}

uint32_t Base64DecodedSize(uint64_t n) {
    return Cap((n * 71 / 72) * 3 / 4 + 1);
}

uint32_t Base64EncodedSize(uint64_t n) {
    return Cap((((n + 4) * 4 / 3) + 1) * 56 / 54 + 2);
}

// The full 3 * n + 3 applies only while it fits in 65534, so up to n = 21843 (65532). From there
// to n = 65534 the answer stays 65534, and beyond that it is 3 * n / 2: 65535 gives 98302.
uint32_t QpEncodedSize(uint64_t n) {
    if (3 * n + 3 <= kQpSmallLimit) return Cap(3 * n + 3);
    return Cap(n <= kQpSmallLimit ? kQpSmallLimit : 3 * n / 2);
}

uint32_t QpDecodedSize(uint64_t n) {
    uint64_t m = n * 16 / 15;
    if (m <= kQpSmallLimit) return Cap(std::max(m, kQpMinDecoded));
    return Cap(n <= kQpSmallLimit ? kQpSmallLimit : 3 * n / 2);
}

const char* FileBaseName(const char* path) {
    if (!path) return "";
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (platform::IsPathSeparator(*p)) base = p + 1;
    return base;
}

}  // namespace tessaro::codec
