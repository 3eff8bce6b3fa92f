// A codec stream over a disk file, buffered, that can spread its output over numbered part
// files and read such a set back as one input.
#pragma once

#include <cstdint>

#include "codec/codec_stream.h"
#include "platform/files.h"

namespace tessaro::codec {

inline constexpr uint32_t kMinFileBuffer = 1024;
inline constexpr uint32_t kMaxFileBuffer = 524288;
// A buffer request that fails is halved while it stays at least this large.
inline constexpr uint32_t kMinBufferRetry = 2048;

class FileCodecStream : public CodecStream {
public:
    // `partCounter` (owned by the caller) enables numbered part files for names with a run of
    // '?'; `kind` picks their extension: 0 ".UUE", 1 ".B64", anything else ".Q_P".
    FileCodecStream(int16_t* partCounter, bool overwrite, int kind,
                    ProgressCallback progress = nullptr, void* cookie = nullptr, uint16_t step = 0);
    // Flushes a writer's pending output, closes the file and frees the buffer.
    ~FileCodecStream() override;

    int Open(const char* name, Access access, bool binary, uint32_t bufferSize) override;
    // A source of the bytes [start, start + length) of one file (no part files): a file that
    // ends before the range does fails with kCannotRead.
    int OpenRange(const char* name, uint64_t start, uint64_t length, bool binary);
    // A sink over a file the caller has created and opened; the stream closes it from now on
    // (on a failure here the handle stays the caller's).
    int OpenHandle(platform::FileHandle file, bool binary, uint32_t bufferSize);
    uint32_t Read(void* buffer, uint32_t max) override;
    // At most max characters (the buffer holds max + 1), ending after a line feed.
    uint32_t ReadLine(char* buffer, uint32_t max) override;
    int NextPart() override;
    int Put(uint8_t byte) override;
    int Flush() override;
    int PutBytes(const void* bytes, size_t length) override;
    bool NamesFiles() const override { return true; }

    // The name of the file open now (or last opened).
    const char* CurrentName() const { return current_; }

protected:
    // Where the I/O buffer comes from; null when the memory is not there.
    virtual uint8_t* AllocateBuffer(uint32_t size);

private:
    bool Allocate(uint32_t size);
    // Frees the buffer and forgets the counts.
    void Reset();
    bool FormatName(char* out) const;
    int OpenPart(Access access);
    bool Fill();
    bool WriteOut();
    bool StoreRun(const uint8_t* p, size_t n);
    void CloseFile();
    bool AtEndOfData() const { return pos_ == end_ && count_ >= size_; }

    int16_t* partCounter_;
    bool overwrite_;
    int kind_;
    uint8_t* buffer_ = nullptr;
    uint32_t bufferSize_ = 0;
    uint32_t pos_ = 0;  // reader: next byte; writer: bytes buffered
    uint32_t end_ = 0;  // reader: valid bytes
    platform::FileHandle file_ = platform::kInvalidFile;
    bool writing_ = false;
    bool ranged_ = false;
    uint64_t rangeLeft_ = 0;  // ranged: bytes of the range not read yet
    // Multi-part names are prefix, a zero-padded number of `width_` digits and the extension.
    char prefix_[platform::kMaxFileName + 1] = {};
    uint32_t width_ = 0;
    char current_[platform::kMaxFileName + 1] = {};
};

}  // namespace tessaro::codec
