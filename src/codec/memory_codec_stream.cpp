/*
 * Reads from or writes into a fixed block, with count_ as the position for both and size_ as the
 * limit. Delivered moves the position on after a read, StoreRun after a write. Nothing is
 * allocated or freed, so the block must outlive the stream.
 */
#include "codec/memory_codec_stream.h"

#include <algorithm>
#include <cstring>

#include "codec/codec_error.h"

namespace tessaro::codec {

MemoryCodecStream::MemoryCodecStream(void* block, uint32_t size, ProgressCallback progress,
                                     void* cookie, uint16_t step)
    : CodecStream(progress, cookie, step),
      data_(static_cast<const uint8_t*>(block)),
      writable_(static_cast<uint8_t*>(block)) {
    // A null block gets size 0, so reads end at once and a write of any bytes fails with
    // kOutputFull.
    size_ = block ? size : 0;
    ReportFirstMark();
}

MemoryCodecStream::MemoryCodecStream(const void* block, uint32_t size, ProgressCallback progress,
                                     void* cookie, uint16_t step)
    : CodecStream(progress, cookie, step),
      data_(static_cast<const uint8_t*>(block)),
      writable_(nullptr) {
    size_ = block ? size : 0;
    ReportFirstMark();
}

// Changes the mode only; the position is not rewound.
int MemoryCodecStream::Open(const char*, Access, bool binary, uint32_t) {
    SetBinary(binary);
    return 0;
}

uint32_t MemoryCodecStream::Read(void* buffer, uint32_t max) {
    uint32_t n = std::min(max, Room());
    if (n) std::memcpy(buffer, data_ + count_, n);
    Delivered(n);
    return n;
}

// Here max includes the terminator, unlike in FileCodecStream. A zero byte ends the piece but is
// kept and counted: the bytes 'a', 0, 'b' give 2 first.
uint32_t MemoryCodecStream::ReadLine(char* buffer, uint32_t max) {
    if (max == 0) return 0;
    const uint8_t* p = data_ + count_;
    uint32_t limit = std::min(max - 1, Room());
    uint32_t n = 0;
    while (n < limit) {
        uint8_t c = p[n++];
        if (c == '\n' || c == 0) break;
    }
    std::memcpy(buffer, p, n);
    // Taken before CR LF shrinks to a line feed, so the position passes both bytes.
    uint32_t consumed = n;
    if (!binary_ && n >= 2 && buffer[n - 1] == '\n' && buffer[n - 2] == '\r') {
        buffer[n - 2] = '\n';
        --n;
    }
    buffer[n] = '\0';
    Delivered(consumed);
    return n;
}

int MemoryCodecStream::Put(uint8_t byte) {
    return PutBytes(&byte, 1);
}

// Stores what fits before failing: 5 bytes into a room of 3 leave 3 stored and kOutputFull set.
bool MemoryCodecStream::StoreRun(const uint8_t* p, size_t n) {
    size_t c = std::min<size_t>(n, writable_ ? Room() : 0);
    if (c) std::memcpy(writable_ + count_, p, c);
    count_ += c;
    if (c == n) return true;
    SetError(kOutputFull);
    return false;
}

int MemoryCodecStream::PutBytes(const void* bytes, size_t length) {
    if (Error()) return Error();
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (binary_) {
        StoreRun(p, length);
        return Error();
    }
    // Text mode: a line feed goes in as CR LF, and only when both fit.
    static constexpr uint8_t kLineEnd[2] = {'\r', '\n'};
    while (length) {
        const void* lf = std::memchr(p, '\n', length);
        size_t run = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - p) : length;
        if (!StoreRun(p, run)) break;
        if (!lf) break;
        // Tested for the pair as a whole, so a single free byte stays unused and no lone CR is
        // left at the end.
        if (!writable_ || Room() < 2) {
            SetError(kOutputFull);
            break;
        }
        StoreRun(kLineEnd, 2);
        p += run + 1;
        length -= run + 1;
    }
    return Error();
}

}  // namespace tessaro::codec
