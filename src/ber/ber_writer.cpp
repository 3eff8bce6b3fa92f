#include "ber/ber_writer.h"

#include <cstdlib>
#include <cstring>

#include "frame/texts.h"

namespace tessaro {
namespace {

// Tag numbers of 31 and above need more identifier bytes, which nothing here speaks.
constexpr uint8_t kTagNumberMask = 0x1F;
constexpr uint8_t kLongLength = 0x80;
constexpr size_t kShortLengthLimit = 0x80;
constexpr size_t kOneByteLengthLimit = 0x100;
constexpr uint32_t kOidFirstArcs = 3;  // 0, 1 and 2
constexpr uint32_t kOidArcsBelowTop = 40;

bool TagWritable(uint8_t tag) {
    return (tag & kTagNumberMask) != kTagNumberMask;
}

// Minimal two's complement of the low `width` bytes of `value`, most significant first.
size_t MinimalSigned(uint64_t value, size_t width, uint8_t* out) {
    uint8_t bytes[8];
    for (size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    size_t first = 0;
    // A leading byte goes while it and the next byte's top bit say the same sign.
    while (width - first > 1 && ((bytes[first] == 0x00 && !(bytes[first + 1] & 0x80)) ||
                                 (bytes[first] == 0xFF && (bytes[first + 1] & 0x80))))
        ++first;
    const size_t n = width - first;
    std::memcpy(out, bytes + first, n);
    return n;
}

// An unsigned value whose top bit is set is written whole behind a 00, so that it does not
// read as negative.
size_t MinimalUnsigned(uint64_t value, size_t width, uint8_t* out) {
    if (!(value >> (8 * width - 1))) return MinimalSigned(value, width, out);
    out[0] = 0;
    for (size_t i = 0; i < width; ++i)
        out[1 + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    return width + 1;
}

// Base 128, most significant group first, the top bit set on all bytes but the last.
size_t Base128(uint64_t value, uint8_t* out) {
    uint8_t groups[10];
    size_t n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0));
    return n;
}

// The numbers of a dotted text; false when there are too many or one exceeds 32 bits.
bool ParseOidText(const char* text, uint32_t* numbers, size_t* count) {
    *count = 0;
    const char* p = text ? text : "";
    for (;;) {
        uint64_t n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + static_cast<uint64_t>(*p - '0');
            if (n > UINT32_MAX) return false;
        }
        if (*count == kOidMaxNumbers) return false;
        numbers[(*count)++] = static_cast<uint32_t>(n);
        if (!*p) return true;
        ++p;  // the separator, whatever it is
    }
}

}  // namespace

BerWriter::~BerWriter() {
    std::free(data_);
}

bool BerWriter::Reserve(size_t more) {
    if (more <= capacity_ - length_) return true;
    if (more > SIZE_MAX / 4 - length_) return false;
    size_t capacity = capacity_ ? capacity_ : 64;
    while (capacity - length_ < more) capacity *= 2;
    auto* block = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (!block) return false;
    data_ = block;
    capacity_ = capacity;
    return true;
}

bool BerWriter::Assign(const void* bytes, size_t length) {
    length_ = 0;
    if (!Reserve(length)) return false;
    if (length) std::memcpy(data_, bytes, length);
    length_ = length;
    return true;
}

bool BerWriter::AppendBytes(const void* bytes, size_t length) {
    if (length == 0) return true;
    if (!Reserve(length)) return false;
    std::memmove(data_ + length_, bytes, length);
    length_ += length;
    return true;
}

void BerWriter::Consume(size_t count) {
    if (count >= length_) {
        length_ = 0;
        return;
    }
    std::memmove(data_, data_ + count, length_ - count);
    length_ -= count;
}

void BerWriter::Wipe() {
    if (data_) {
        // volatile: the stores must happen although nothing reads them afterwards.
        volatile uint8_t* p = data_;
        for (size_t i = 0; i < capacity_; ++i) p[i] = 0;
    }
    length_ = 0;
}

int BerWriter::Append(uint8_t tag, const uint8_t* content, size_t length) {
    if (!TagWritable(tag) || length > kBerMaxWriteLength) return kBerCannotEncode;
    uint8_t header[4] = {tag};
    size_t headerSize;
    if (length < kShortLengthLimit) {
        header[1] = static_cast<uint8_t>(length);
        headerSize = 2;
    } else if (length < kOneByteLengthLimit) {
        header[1] = kLongLength | 1;
        header[2] = static_cast<uint8_t>(length);
        headerSize = 3;
    } else {
        header[1] = kLongLength | 2;
        header[2] = static_cast<uint8_t>(length >> 8);
        header[3] = static_cast<uint8_t>(length);
        headerSize = 4;
    }
    if (!Reserve(headerSize + length)) return kOutOfMemory;
    std::memcpy(data_ + length_, header, headerSize);
    // The content may live in this very buffer (memmove).
    if (length) std::memmove(data_ + length_ + headerSize, content, length);
    length_ += headerSize + length;
    return 0;
}

int BerWriter::AppendOctetString(const void* bytes, size_t length, uint8_t tag) {
    if (!bytes) length = 0;
    return Append(tag, static_cast<const uint8_t*>(bytes), length);
}

int BerWriter::AppendInteger(int32_t value, uint8_t tag) {
    uint8_t content[4];
    const size_t n = MinimalSigned(static_cast<uint32_t>(value), 4, content);
    return Append(tag, content, n);
}

int BerWriter::AppendUnsigned(uint32_t value, uint8_t tag) {
    uint8_t content[5];
    const size_t n = MinimalUnsigned(value, 4, content);
    return Append(tag, content, n);
}

int BerWriter::AppendUnsigned64(uint64_t value, uint8_t tag) {
    uint8_t content[9];
    const size_t n = MinimalUnsigned(value, 8, content);
    return Append(tag, content, n);
}

int BerWriter::AppendNull(uint8_t tag) {
    return Append(tag, nullptr, 0);
}

int BerWriter::AppendOidText(const char* text, uint8_t tag) {
    uint32_t numbers[kOidMaxNumbers];
    size_t count = 0;
    if (!ParseOidText(text, numbers, &count)) return kBerCannotEncode;
    uint8_t content[kOidMaxContent + 10];
    size_t n = 0;
    if (count < 2) {
        content[n++] = 0;
    } else {
        // The first two arcs share one subidentifier: 40 * first + second, where the second
        // is below 40 unless the first is 2. Anything else has no encoding.
        if (numbers[0] >= kOidFirstArcs || (numbers[0] < 2 && numbers[1] >= kOidArcsBelowTop))
            return kBerCannotEncode;
        const uint64_t first = uint64_t{numbers[0]} * kOidArcsBelowTop + numbers[1];
        if (first > UINT32_MAX) return kBerCannotEncode;
        n += Base128(first, content + n);
        for (size_t i = 2; i < count; ++i) {
            n += Base128(numbers[i], content + n);
            if (n > kOidMaxContent) return kBerCannotEncode;
        }
    }
    return Append(tag, content, n);
}

int BerWriter::WrapSequence(uint8_t tag) {
    if (!TagWritable(tag) || length_ > kBerMaxWriteLength) return kBerCannotEncode;
    // Always the two-byte form from 128 on: the header size is known before the content moves.
    const size_t headerSize = length_ < kShortLengthLimit ? 2 : 4;
    if (!Reserve(headerSize)) return kOutOfMemory;
    std::memmove(data_ + headerSize, data_, length_);
    data_[0] = tag;
    if (headerSize == 2) {
        data_[1] = static_cast<uint8_t>(length_);
    } else {
        data_[1] = kLongLength | 2;
        data_[2] = static_cast<uint8_t>(length_ >> 8);
        data_[3] = static_cast<uint8_t>(length_);
    }
    length_ += headerSize;
    return 0;
}

int BerWriter::Unwrap(uint8_t* tag) {
    BerElement element;
    if (Frame(Bytes(), &element) != BerFrame::Complete || element.size != length_)
        return kBerMalformed;
    const size_t offset = static_cast<size_t>(element.content.data() - data_);
    std::memmove(data_, data_ + offset, element.content.size());
    length_ = element.content.size();
    if (tag) *tag = element.tag;
    return 0;
}

}  // namespace tessaro
