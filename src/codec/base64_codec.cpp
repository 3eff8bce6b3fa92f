#include <array>
#include <cstring>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/output_buffer.h"

namespace tessaro::codec {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kB64LineBytes = 54;
constexpr uint32_t kB64BatchLines = 64;
constexpr size_t kB64LineMax = 72 + 2;
// What a part keeps free for one more line.
constexpr int64_t kB64PartReserve = 76;
constexpr uint32_t kB64ReadMax = 272;

// Every 12-bit value as its two characters: one lookup per half of a three-byte group.
constexpr auto kPairs = [] {
    std::array<std::array<char, 2>, 4096> t{};
    for (unsigned v = 0; v < 4096; ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
    return t;
}();

// The value of each character shifted into its place in a group of four; characters outside
// the alphabet count as 0.
constexpr auto kDecode = [] {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (unsigned i = 0; i < 64; ++i) {
        auto c = static_cast<unsigned char>(kAlphabet[i]);
        t[0][c] = i << 18;
        t[1][c] = i << 12;
        t[2][c] = i << 6;
        t[3][c] = i;
    }
    return t;
}();

constexpr auto kInAlphabet = [] {
    std::array<bool, 256> t{};
    for (unsigned i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = true;
    return t;
}();

size_t EncodeLine(const uint8_t* in, uint32_t n, char* out) {
    char* p = out;
    uint32_t i = 0;
    // Six bytes at a time: four 12-bit halves, four lookups, one eight-byte store.
    for (; i + 6 <= n; i += 6, p += 8) {
        uint64_t v = uint64_t{in[i]} << 40 | uint64_t{in[i + 1]} << 32 | uint64_t{in[i + 2]} << 24 |
                     uint64_t{in[i + 3]} << 16 | uint64_t{in[i + 4]} << 8 | in[i + 5];
        char chars[8];
        std::memcpy(chars, kPairs[v >> 36].data(), 2);
        std::memcpy(chars + 2, kPairs[(v >> 24) & 0xfff].data(), 2);
        std::memcpy(chars + 4, kPairs[(v >> 12) & 0xfff].data(), 2);
        std::memcpy(chars + 6, kPairs[v & 0xfff].data(), 2);
        std::memcpy(p, chars, 8);
    }
    for (; i + 3 <= n; i += 3, p += 4) {
        uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
        std::memcpy(p, kPairs[v >> 12].data(), 2);
        std::memcpy(p + 2, kPairs[v & 0xfff].data(), 2);
    }
    if (n - i == 2) {
        uint32_t v = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8;
        std::memcpy(p, kPairs[v >> 12].data(), 2);
        p[2] = kAlphabet[(v >> 6) & 63];
        p[3] = '=';
        p += 4;
    } else if (n - i == 1) {
        uint32_t v = uint32_t{in[i]} << 16;
        std::memcpy(p, kPairs[v >> 12].data(), 2);
        p[2] = p[3] = '=';
        p += 4;
    }
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<size_t>(p - out);
}

uint32_t Group(const unsigned char* c) {
    return kDecode[0][c[0]] | kDecode[1][c[1]] | kDecode[2][c[2]] | kDecode[3][c[3]];
}

// Decodes whole groups of four into `out`; returns the bytes written.
size_t DecodeGroups(const unsigned char* in, size_t groups, char* out) {
    char* p = out;
    for (size_t g = 0; g < groups; ++g, in += 4, p += 3) {
        uint32_t v = Group(in);
        p[0] = static_cast<char>(v >> 16);
        p[1] = static_cast<char>(v >> 8);
        p[2] = static_cast<char>(v);
    }
    return static_cast<size_t>(p - out);
}

// A remainder of three characters gives two bytes, of two one byte, of one nothing.
size_t DecodeTail(const unsigned char* in, size_t count, char* out) {
    if (count < 2) return 0;
    const unsigned char pad = 'A';
    unsigned char group[4] = {in[0], in[1], count > 2 ? in[2] : pad, pad};
    uint32_t v = Group(group);
    out[0] = static_cast<char>(v >> 16);
    if (count == 3) out[1] = static_cast<char>(v >> 8);
    return count - 1;
}

}  // namespace

int Base64Encode(CodecStream& source, CodecStream& sink, uint32_t maxPartSize) {
    source.SetStarted(true);
    const int64_t threshold = static_cast<int64_t>(maxPartSize) - kB64PartReserve;
    OutputBuffer out(sink);
    int partFailure = 0;
    // A part that has passed the threshold ends when the next line comes: after the last
    // line it would leave an empty part behind.
    bool partFull = false;
    uint8_t block[kB64LineBytes * kB64BatchLines];
    for (;;) {
        uint32_t n = source.Read(block, sizeof block);
        if (n == 0) break;
        for (uint32_t i = 0; i < n; i += kB64LineBytes) {
            if (partFull) {
                partFull = false;
                if ((partFailure = sink.NextPart())) break;
            }
            uint32_t length = n - i < kB64LineBytes ? n - i : kB64LineBytes;
            out.Commit(EncodeLine(block + i, length, out.Reserve(kB64LineMax)));
            if (maxPartSize == 0) continue;
            out.Flush();
            partFull = static_cast<int64_t>(sink.Count()) > threshold;
        }
        if (partFailure || out.Flush() || source.Error()) break;
    }
    out.Flush();
    sink.Flush();
    int sourceError = source.TakeError();
    int sinkError = sink.TakeError();
    return Finish(source, partFailure ? partFailure : sourceError ? sourceError : sinkError);
}

// A long line arrives in pieces; a piece that ends inside a group hands its last characters
// on to the next piece, so lines of any length decode as one.
int Base64Decode(CodecStream& source, CodecStream& sink, bool* cutGroup) {
    source.SetStarted(true);
    OutputBuffer out(sink);
    unsigned char piece[kB64ReadMax + 1];
    unsigned char work[3 + kB64ReadMax];
    size_t carry = 0;
    while (!sink.Error()) {
        uint32_t n = source.ReadLine(reinterpret_cast<char*>(piece), kB64ReadMax);
        if (n == 0) break;
        const bool complete = piece[n - 1] == '\n';
        size_t start = 0;
        while (start < n && (piece[start] == ' ' || piece[start] == '\t')) ++start;
        size_t end = n;
        while (end > start && !kInAlphabet[piece[end - 1]]) --end;
        const unsigned char* chars = piece + start;
        size_t count = end - start;
        if (carry) {
            std::memcpy(work + carry, chars, count);
            chars = work;
            count += carry;
        }
        size_t groups = count / 4;
        out.Commit(DecodeGroups(chars, groups, out.Reserve(groups * 3)));
        size_t rest = count - groups * 4;
        if (complete || end < n) {
            if (rest == 1 && cutGroup) *cutGroup = true;
            out.Commit(DecodeTail(chars + groups * 4, rest, out.Reserve(2)));
            carry = 0;
        } else {
            std::memmove(work, chars + groups * 4, rest);
            carry = rest;
        }
    }
    if (carry == 1 && cutGroup) *cutGroup = true;
    if (carry && !sink.Error()) out.Commit(DecodeTail(work, carry, out.Reserve(2)));
    out.Flush();
    sink.Flush();
    int sinkError = sink.TakeError();
    int sourceError = source.TakeError();
    if (sourceError == kNoMoreParts) sourceError = 0;
    return Finish(source, sinkError ? sinkError : sourceError);
}

}  // namespace tessaro::codec
