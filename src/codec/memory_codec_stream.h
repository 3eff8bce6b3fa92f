// A codec stream over a caller-owned memory block of fixed size: a source delivers the block's
// bytes, a sink fills it up to its capacity.
#pragma once

#include "codec/codec_stream.h"

namespace tessaro::codec {

class MemoryCodecStream final : public CodecStream {
public:
    // `size` is the data length of a source or the capacity of a sink. Binary until the caller
    // clears it. With a callback and a step, progress 0 is reported at once.
    MemoryCodecStream(void* block, uint32_t size, ProgressCallback progress = nullptr,
                      void* cookie = nullptr, uint16_t step = 0);
    // A source over constant bytes; writing to it fails as a full sink does.
    MemoryCodecStream(const void* block, uint32_t size, ProgressCallback progress = nullptr,
                      void* cookie = nullptr, uint16_t step = 0);

    int Open(const char* name, Access access, bool binary, uint32_t bufferSize) override;
    uint32_t Read(void* buffer, uint32_t max) override;
    // At most max - 1 characters, ending after a line feed or a zero byte.
    uint32_t ReadLine(char* buffer, uint32_t max) override;
    int NextPart() override { return 0; }
    int Put(uint8_t byte) override;
    int Flush() override { return Error(); }
    int PutBytes(const void* bytes, size_t length) override;

private:
    uint32_t Room() const { return static_cast<uint32_t>(size_ - count_); }
    bool StoreRun(const uint8_t* p, size_t n);

    const uint8_t* data_;
    uint8_t* writable_;
};

}  // namespace tessaro::codec
