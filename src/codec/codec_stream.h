// The stream abstraction every conversion reads from and writes to, with the progress marks of
// a source and the first error met (sticky until a conversion takes it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro::codec {

// Reports `percent` of the source consumed.
using ProgressCallback = void (*)(void* cookie, int percent);

enum class Access { Read, Write };

inline constexpr char kCtrlZ = 26;

class CodecStream {
public:
    CodecStream(ProgressCallback progress, void* cookie, uint16_t step)
        : progress_(progress), cookie_(cookie), step_(step) {}
    CodecStream(const CodecStream&) = delete;
    CodecStream& operator=(const CodecStream&) = delete;
    // A source that a conversion used to its successful end reports its closing marks here.
    virtual ~CodecStream();

    // The base operations do nothing and return 0.
    virtual int Open(const char* name, Access access, bool binary, uint32_t bufferSize);
    // Bytes delivered, 0 at the end.
    virtual uint32_t Read(void* buffer, uint32_t max);
    // Characters delivered, 0 at the end; the buffer is always terminated with a zero byte.
    virtual uint32_t ReadLine(char* buffer, uint32_t max);
    // A codec code; kNoMoreParts when there is no further part.
    virtual int NextPart();
    // 0, or the stream's error once it is set.
    virtual int Put(uint8_t byte);
    virtual int Flush();
    // Put for each byte, stopping at the first failure; a length of 0 takes a zero-terminated
    // text.
    virtual int Write(const void* bytes, uint32_t length);
    // Put for each of `length` bytes (0 writes nothing), stopping at the first failure. The
    // streams replace it with block copies that store the same bytes and set the same error;
    // the conversions write through it.
    virtual int PutBytes(const void* bytes, size_t length);
    // True for streams whose Open names a file; a memory stream ignores the name.
    virtual bool NamesFiles() const { return false; }

    // Returns the sticky error and clears it.
    int TakeError() {
        int code = error_;
        error_ = 0;
        return code;
    }
    int Error() const { return error_; }
    // Sizes and counts are kept in 64 bits so that files beyond 4 GiB read to their end.
    uint64_t Size() const { return size_; }
    uint64_t Count() const { return count_; }
    bool Started() const { return started_; }
    void SetStarted(bool started) { started_ = started; }
    bool Binary() const { return binary_; }
    void SetBinary(bool binary) { binary_ = binary; }

protected:
    // Records the first error only.
    void SetError(int code) {
        if (!error_) error_ = code;
    }
    // A source delivered (consumed) `length` more bytes: count them and report the marks.
    void Delivered(uint64_t length);
    // Reports the first mark at once (memory streams do on construction).
    void ReportFirstMark();

    uint64_t size_ = 0;
    uint64_t count_ = 0;
    bool binary_ = true;

private:
    void Report(unsigned percent);

    ProgressCallback progress_;
    void* cookie_;
    uint16_t step_;
    uint32_t nextMark_ = 0;
    int error_ = 0;
    bool started_ = false;
};

}  // namespace tessaro::codec
