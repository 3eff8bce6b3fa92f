/*
 * Reads a bounded stretch of a file as a codec source, and gathers codec output in a buffer on its
 * way to an open handle. OpenRange must succeed before any read; Read and ReadLine then share one
 * window of the buffer, pos_ to end_, which Fill reloads once it is used up. On the sink side
 * Ready must succeed before PutBytes, and a last Flush in the destructor writes what is still
 * buffered.
 */
#include "components/web/mime_streams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codec/codec_error.h"
#include "codec/file_codec_stream.h"

namespace tessaro {

FileRangeSource::~FileRangeSource() {
    platform::FileClose(file_);
    delete[] buffer_;
}

bool FileRangeSource::OpenRange(const char* name, uint64_t start, uint64_t length) {
    file_ = platform::FileOpenForRead(name, platform::kShareRead);
    if (file_ == platform::kInvalidFile || !platform::FileSeek(file_, static_cast<int64_t>(start)))
        return false;
    capacity_ = static_cast<uint32_t>(
        std::clamp<uint64_t>(length, codec::kMinFileBuffer, codec::kMaxFileBuffer));
    buffer_ = new (std::nothrow) uint8_t[capacity_];
    if (!buffer_) return false;
    size_ = length;
    left_ = length;
    return true;
}

bool FileRangeSource::Fill() {
    // Emptying the window first means a failed fill leaves no stale bytes to read. The end of the
    // range returns false without an error; only a failed or empty read sets one.
    pos_ = end_ = 0;
    if (left_ == 0 || Error()) return false;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left_, capacity_));
    uint32_t done = 0;
    // A file shorter than the range is a read failure: the part is not all there.
    if (!platform::FileRead(file_, buffer_, want, &done) || done == 0) {
        SetError(codec::kCannotRead);
        return false;
    }
    // A read may bring less than asked; only what arrived is counted, and the next fill asks for
    // the rest.
    end_ = done;
    left_ -= done;
    return true;
}

uint32_t FileRangeSource::Read(void* buffer, uint32_t max) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t n = 0;
    while (n < max) {
        if (pos_ == end_ && !Fill()) break;
        const uint32_t c = std::min(max - n, end_ - pos_);
        std::memcpy(out + n, buffer_ + pos_, c);
        pos_ += c;
        n += c;
    }
    Delivered(n);
    return n;
}

uint32_t FileRangeSource::ReadLine(char* buffer, uint32_t max) {
    uint32_t stored = 0;
    bool lineEnd = false;
    while (stored < max && !lineEnd) {
        if (pos_ == end_ && !Fill()) break;
        uint32_t c = std::min(max - stored, end_ - pos_);
        if (const void* lf = std::memchr(buffer_ + pos_, '\n', c)) {
            // The count takes in the line feed: for "ab\r\n" it lies at offset 3, so c becomes 4.
            c = static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - (buffer_ + pos_)) + 1;
            lineEnd = true;
        }
        std::memcpy(buffer + stored, buffer_ + pos_, c);
        pos_ += c;
        stored += c;
    }
    // Taken before the CR is dropped, so "ab\r\n" reports 4 bytes to Delivered while 3 are
    // returned.
    const uint32_t consumed = stored;
    // Text mode, as a file stream reads: CR LF at the line's end becomes LF.
    if (!binary_ && lineEnd && stored >= 2 && buffer[stored - 2] == '\r') {
        buffer[stored - 2] = '\n';
        --stored;
    }
    buffer[stored] = '\0';
    Delivered(consumed);
    return stored;
}

HandleSink::~HandleSink() {
    Flush();
    platform::FileClose(file_);
    delete[] buffer_;
}

bool HandleSink::Ready() {
    buffer_ = new (std::nothrow) uint8_t[codec::kMaxFileBuffer];
    if (buffer_) return true;
    platform::FileClose(file_);
    // Keeps the destructor from closing the same handle again.
    file_ = platform::kInvalidFile;
    return false;
}

int HandleSink::PutBytes(const void* bytes, size_t length) {
    if (Error()) return Error();
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (length) {
        const uint32_t c =
            static_cast<uint32_t>(std::min<size_t>(length, codec::kMaxFileBuffer - used_));
        std::memcpy(buffer_ + used_, p, c);
        used_ += c;
        count_ += c;
        size_ += c;
        p += c;
        length -= c;
        // Flushing as soon as the buffer is full leaves room on every pass, so c is never 0.
        if (used_ == codec::kMaxFileBuffer && Flush()) break;
    }
    return Error();
}

int HandleSink::Flush() {
    if (used_ && !Error()) {
        if (!platform::FileWrite(file_, buffer_, used_)) SetError(codec::kCannotWrite);
    }
    // Reset even after an error: those bytes are dropped, not retried.
    used_ = 0;
    return Error();
}

}  // namespace tessaro
