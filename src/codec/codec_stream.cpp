/*
 * Supplies the do-nothing defaults of a stream and the progress arithmetic for sources. Delivered
 * turns byte counts into percent marks, and the destructor reports those still due. Both use
 * Report, which moves nextMark_ on, so no mark repeats.
 */
#include "codec/codec_stream.h"

#include <cstring>

namespace tessaro::codec {
namespace {

constexpr unsigned kFullPercent = 100;

}  // namespace

CodecStream::~CodecStream() {
    if (!started_ || step_ == 0 || count_ == 0 || !progress_) return;
    while (nextMark_ <= kFullPercent) Report(nextMark_);
    // With step 30 the marks are 0, 30, 60 and 90, so 100 is added here; step 25 reaches 100 by
    // itself.
    if (kFullPercent % step_ != 0) progress_(cookie_, kFullPercent);
}

int CodecStream::Open(const char*, Access, bool, uint32_t) {
    return 0;
}

uint32_t CodecStream::Read(void*, uint32_t) {
    return 0;
}

uint32_t CodecStream::ReadLine(char* buffer, uint32_t) {
    if (buffer) buffer[0] = '\0';
    return 0;
}

int CodecStream::NextPart() {
    return 0;
}

int CodecStream::Put(uint8_t) {
    return 0;
}

int CodecStream::Flush() {
    return 0;
}

int CodecStream::Write(const void* bytes, uint32_t length) {
    if (!bytes) return 0;
    // A zero length means strlen, so a binary block that may be empty must go through PutBytes.
    size_t n = length ? length : std::strlen(static_cast<const char*>(bytes));
    return PutBytes(bytes, n);
}

int CodecStream::PutBytes(const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        if (int rc = Put(p[i])) return rc;
    return 0;
}

void CodecStream::Delivered(uint64_t length) {
    count_ += length;
    // A zero step would never move nextMark_, and the loop below would not end.
    if (step_ == 0 || !progress_) return;
    // 64-bit arithmetic: count x 100 passes 32 bits from about 43 MB on.
    uint64_t percent = size_ ? count_ * kFullPercent / size_ : 0;
    if (percent > kFullPercent) percent = kFullPercent;
    while (percent >= nextMark_) Report(nextMark_);
}

void CodecStream::ReportFirstMark() {
    if (step_ != 0 && progress_) Report(nextMark_);
}

void CodecStream::Report(unsigned percent) {
    nextMark_ += step_;
    progress_(cookie_, static_cast<int>(percent));
}

}  // namespace tessaro::codec
