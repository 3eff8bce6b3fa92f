// What the conversions write through: a block of output handed to the sink in one PutBytes,
// so that the sink's per-byte rules run over runs of bytes rather than single calls.
#pragma once

#include <cstddef>
#include <cstring>

#include "codec/codec_stream.h"

namespace tessaro::codec {

class OutputBuffer {
public:
    static constexpr size_t kCapacity = 8192;

    explicit OutputBuffer(CodecStream& sink) : sink_(sink) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Room for `n` (at most kCapacity) bytes at the returned pointer; Commit what was used.
    char* Reserve(size_t n) {
        if (used_ + n > kCapacity) Flush();
        return data_ + used_;
    }
    void Commit(size_t n) { used_ += n; }
    void Append(const void* p, size_t n) {
        std::memcpy(Reserve(n), p, n);
        used_ += n;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c) { *Reserve(1) = c, ++used_; }
    // Hands the buffered bytes to the sink; returns the sink's error.
    int Flush() {
        if (used_) {
            size_t n = used_;
            used_ = 0;
            return sink_.PutBytes(data_, n);
        }
        return sink_.Error();
    }
    CodecStream& Sink() { return sink_; }

private:
    CodecStream& sink_;
    size_t used_ = 0;
    char data_[kCapacity];
};

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit of either case, or -1.
inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The conversions' common end: a failure clears the source's started mark.
inline int Finish(CodecStream& source, int code) {
    if (code) source.SetStarted(false);
    return code;
}

}  // namespace tessaro::codec
