// The decoding half of BerWriter: framing elements and reading them by position.
#include "ber/ber_writer.h"

namespace tessaro {
namespace {

constexpr uint8_t kTagNumberMask = 0x1F;
constexpr uint8_t kLongLength = 0x80;
constexpr uint8_t kMoreGroups = 0x80;
constexpr uint32_t kOidArcsBelowTop = 40;
constexpr uint32_t kOidTopArc = 2;

// Two's complement of the content, sign-extended from its first byte.
uint64_t SignExtended(BerBytes content) {
    // Content must not be empty; the decoders make sure of this by calling FitsInteger first. The
    // fill supplies the sign for short content: the single byte FE becomes FF...FE, which is -2.
    // In nine-byte content the leading 00 is shifted out at the top.
    uint64_t v = (content[0] & 0x80) ? ~uint64_t{0} : 0;
    for (uint8_t b : content) v = (v << 8) | b;
    return v;
}

// An integer content of at most `width` bytes, or `width` + 1 when it begins with 00.
bool FitsInteger(BerBytes content, size_t width, bool unsignedKind) {
    if (content.empty()) return false;
    if (content.size() <= width) return true;
    return unsignedKind && content.size() == width + 1 && content[0] == 0;
}

class TextOut {
public:
    TextOut(char* text, size_t size) : text_(text), size_(size) {}
    bool Put(char c) {
        // One place is held back for the terminator, so a size of 4 takes "1.3" and no more. A
        // size of 0 refuses every character, so nothing is written through the pointer.
        if (n_ + 1 >= size_) return false;
        text_[n_++] = c;
        text_[n_] = 0;
        return true;
    }
    bool Number(uint32_t v) {
        // The largest value, 4294967295, has exactly ten digits. They come out lowest first and
        // are put in reverse.
        char digits[10];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n > 0)
            if (!Put(digits[--n])) return false;
        return true;
    }

private:
    char* text_;
    size_t size_;
    size_t n_ = 0;
};

}  // namespace

// The size tells the caller how to go on. With Incomplete, 0 means the header itself is cut short,
// and any other value is the total the element needs: 04 82 01 00 alone gives 4 + 256 = 260. With
// Malformed it stays 0. Tag and content are set only with Complete.
BerFrame BerWriter::Frame(BerBytes bytes, BerElement* element) {
    element->size = 0;
    if (bytes.empty()) return BerFrame::Incomplete;
    if ((bytes[0] & kTagNumberMask) == kTagNumberMask) return BerFrame::Malformed;
    if (bytes.size() < 2) return BerFrame::Incomplete;
    size_t header = 2;
    // 64 bits: four length bytes and the header must not wrap on a 32-bit target.
    uint64_t length = bytes[1];
    if (bytes[1] & kLongLength) {
        const int count = bytes[1] & ~kLongLength;
        // A count of 0 is the indefinite form, which has no length to frame by.
        if (count == 0 || count > kBerMaxLengthBytes) return BerFrame::Malformed;
        header += static_cast<size_t>(count);
        if (bytes.size() < header) return BerFrame::Incomplete;
        length = 0;
        for (int i = 0; i < count; ++i) length = (length << 8) | bytes[2 + i];
    }
    // The subtraction cannot wrap, because the checks above leave at least header bytes in the
    // input.
    if (length > bytes.size() - header) {
        const uint64_t total = header + length;
        element->size = total > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(total);
        return BerFrame::Incomplete;
    }
    element->tag = bytes[0];
    element->content = bytes.subspan(header, static_cast<size_t>(length));
    element->size = header + static_cast<size_t>(length);
    return BerFrame::Complete;
}

// Incomplete and malformed input both give 0 here; callers that must tell them apart need Frame.
size_t BerWriter::ElementSize(BerBytes bytes) {
    BerElement element;
    return Frame(bytes, &element) == BerFrame::Complete ? element.size : 0;
}

// Walks from the first element on each call, since an element's start is known only from the sizes
// before it.
int BerWriter::ReadContent(BerBytes content, int position, BerElement* element) {
    if (position < 0) return kBerNoElement;
    size_t offset = 0;
    for (int i = 0;; ++i) {
        const BerBytes rest = content.subspan(offset);
        if (rest.empty()) return kBerNoElement;
        const BerFrame frame = Frame(rest, element);
        if (i == position) {
            if (frame == BerFrame::Complete) return 0;
            // An element cut short at the wanted position counts as absent, while one cut short
            // before it makes the content malformed.
            return frame == BerFrame::Incomplete ? kBerNoElement : kBerMalformed;
        }
        if (frame != BerFrame::Complete) return kBerMalformed;
        offset += element->size;
    }
}

// Unlike ReadContent, a truncated element is malformed here. The cursor moves only on success, so
// a repeated call after a failure meets the same bytes.
int BerCursor::Next(BerElement* element) {
    if (rest_.empty()) return kBerNoElement;
    if (BerWriter::Frame(rest_, element) != BerFrame::Complete) return kBerMalformed;
    rest_ = rest_.subspan(element->size);
    return 0;
}

int BerWriter::DecodeInteger(BerBytes content, int32_t* value) {
    if (!FitsInteger(content, 4, false)) return kBerMalformed;
    *value = static_cast<int32_t>(static_cast<uint32_t>(SignExtended(content)));
    return 0;
}

int BerWriter::DecodeUnsigned(BerBytes content, uint32_t* value) {
    if (!FitsInteger(content, 4, true)) return kBerMalformed;
    *value = static_cast<uint32_t>(SignExtended(content));
    return 0;
}

int BerWriter::DecodeUnsigned64(BerBytes content, uint64_t* value) {
    if (!FitsInteger(content, 8, true)) return kBerMalformed;
    *value = SignExtended(content);
    return 0;
}

// On failure the text may already hold the leading numbers, so only a return of 0 makes it usable.
int BerWriter::DecodeOid(BerBytes content, char* text, size_t size) {
    TextOut out(text, size);
    if (size) text[0] = 0;
    // Empty content reads as "0", which needs room for two characters.
    if (content.empty()) return out.Number(0) ? 0 : kBerMalformed;
    size_t numbers = 0;
    uint64_t value = 0;
    bool fresh = true;  // the next byte begins a subidentifier
    for (uint8_t b : content) {
        // A leading 0x80 would pad the number with zero groups: no minimal encoding has one.
        if (fresh && b == kMoreGroups) return kBerMalformed;
        fresh = false;
        value = (value << 7) | (b & 0x7F);
        // Checking after every byte keeps the value within 32 bits before the next shift, so the
        // 64-bit accumulator cannot overflow.
        if (value > UINT32_MAX) return kBerMalformed;
        if (b & kMoreGroups) continue;
        fresh = true;
        bool ok;
        if (numbers == 0) {
            // The first subidentifier holds two arcs: below 40 and 80 the first is 0 or 1,
            // otherwise 2 with the rest as the second.
            const uint32_t x = static_cast<uint32_t>(value);
            // For example, 2B is 43 and gives 1.3, while 88 37 is 8 * 128 + 55 = 1079 and gives
            // 2.999.
            const uint32_t top = x < 2 * kOidArcsBelowTop ? x / kOidArcsBelowTop : kOidTopArc;
            ok = out.Number(top) && out.Put('.') && out.Number(x - top * kOidArcsBelowTop);
            numbers = 2;
        } else {
            if (++numbers > kOidMaxNumbers) return kBerMalformed;
            ok = out.Put('.') && out.Number(static_cast<uint32_t>(value));
        }
        if (!ok) return kBerMalformed;
        value = 0;
    }
    // The last byte still announced more groups.
    return fresh ? 0 : kBerMalformed;
}

// The tag is reported, not checked, and is stored before decoding, so it is set even when the
// content turns out not to fit.
int BerWriter::ReadInteger(BerBytes content, int position, int32_t* value, uint8_t* tag) {
    BerElement e;
    if (const int code = ReadContent(content, position, &e)) return code;
    if (tag) *tag = e.tag;
    return DecodeInteger(e.content, value);
}

int BerWriter::ReadUnsigned(BerBytes content, int position, uint32_t* value, uint8_t* tag) {
    BerElement e;
    if (const int code = ReadContent(content, position, &e)) return code;
    if (tag) *tag = e.tag;
    return DecodeUnsigned(e.content, value);
}

int BerWriter::ReadUnsigned64(BerBytes content, int position, uint64_t* value, uint8_t* tag) {
    BerElement e;
    if (const int code = ReadContent(content, position, &e)) return code;
    if (tag) *tag = e.tag;
    return DecodeUnsigned64(e.content, value);
}

int BerWriter::ReadOidText(BerBytes content, int position, char* text, size_t size, uint8_t* tag) {
    BerElement e;
    if (const int code = ReadContent(content, position, &e)) return code;
    if (tag) *tag = e.tag;
    return DecodeOid(e.content, text, size);
}

}  // namespace tessaro
