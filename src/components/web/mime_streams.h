// The two codec streams a decoded part is read through: one stretch of the message file as a
// source, and a temporary file the platform created (already open) as a sink.
#pragma once

#include <cstdint>

#include "codec/codec_stream.h"
#include "platform/files.h"

namespace tessaro {

// The bytes [start, start + length) of a file, buffered.
class FileRangeSource final : public codec::CodecStream {
public:
    FileRangeSource() : CodecStream(nullptr, nullptr, 0) {}
    ~FileRangeSource() override;
    // False when the file cannot be opened or positioned.
    bool OpenRange(const char* name, uint64_t start, uint64_t length);
    uint32_t Read(void* buffer, uint32_t max) override;
    // At most max characters (the buffer holds max + 1), ending after a line feed.
    uint32_t ReadLine(char* buffer, uint32_t max) override;

private:
    bool Fill();

    platform::FileHandle file_ = platform::kInvalidFile;
    uint8_t* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t pos_ = 0;
    uint32_t end_ = 0;
    uint64_t left_ = 0;  // bytes of the range not yet in the buffer
};

// Writes to an open file handle, which it owns and closes.
class HandleSink final : public codec::CodecStream {
public:
    explicit HandleSink(platform::FileHandle file)
        : CodecStream(nullptr, nullptr, 0), file_(file) {}
    ~HandleSink() override;
    // False when the buffer cannot be had; the handle is then closed.
    bool Ready();
    int Put(uint8_t byte) override { return PutBytes(&byte, 1); }
    int PutBytes(const void* bytes, size_t length) override;
    int Flush() override;

private:
    platform::FileHandle file_;
    uint8_t* buffer_ = nullptr;
    uint32_t used_ = 0;
};

}  // namespace tessaro
