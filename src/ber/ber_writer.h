// ASN.1 Basic Encoding Rules (X.690) for the directory and management clients: a message
// buffer that grows by appending whole elements and is wrapped from the innermost element
// outwards, and readers that take a content apart by the position of its elements. Decoding
// treats its input as hostile: every length, tag and number is checked against the bytes that
// are really there, and anything it cannot represent exactly is refused with a code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaro {

// Result codes (0 and kOutOfMemory as everywhere).
inline constexpr int kBerCannotEncode = 445;
inline constexpr int kBerMalformed = 446;
inline constexpr int kBerNoElement = 447;

// Universal tags the clients use.
inline constexpr uint8_t kBerBoolean = 0x01;
inline constexpr uint8_t kBerInteger = 0x02;
inline constexpr uint8_t kBerOctetString = 0x04;
inline constexpr uint8_t kBerNull = 0x05;
inline constexpr uint8_t kBerOid = 0x06;
inline constexpr uint8_t kBerEnumerated = 0x0A;
inline constexpr uint8_t kBerSequence = 0x30;
inline constexpr uint8_t kBerSet = 0x31;

// The longest content that is written (two length bytes).
inline constexpr size_t kBerMaxWriteLength = 0xFFFF;
// Length bytes accepted after 0x8n on input.
inline constexpr int kBerMaxLengthBytes = 4;
inline constexpr size_t kOidMaxNumbers = 64;
inline constexpr size_t kOidMaxContent = 128;
// Room for the dotted text of the longest identifier and its NUL.
inline constexpr size_t kOidTextSize = kOidMaxNumbers * 11;

using BerBytes = std::span<const uint8_t>;

// One element found in a byte run: its tag, its content and the size it takes with its header.
struct BerElement {
    uint8_t tag = 0;
    BerBytes content;
    size_t size = 0;
};

enum class BerFrame : uint8_t {
    Complete,    // a whole element starts here
    Incomplete,  // its header or content goes past the bytes available
    Malformed,   // a multi-byte tag, the indefinite form or more than four length bytes
};

class BerWriter {
public:
    BerWriter() = default;
    ~BerWriter();
    BerWriter(const BerWriter&) = delete;
    BerWriter& operator=(const BerWriter&) = delete;

    // --- encoding: each appends one whole element, or leaves the buffer as it was ---------
    int AppendOctetString(const void* bytes, size_t length, uint8_t tag = kBerOctetString);
    // An element whose content is another buffer (a constructed element built apart).
    int AppendElement(const BerWriter& content, uint8_t tag) {
        return AppendOctetString(content.data_, content.length_, tag);
    }
    int AppendInteger(int32_t value, uint8_t tag = kBerInteger);
    int AppendUnsigned(uint32_t value, uint8_t tag);
    int AppendUnsigned64(uint64_t value, uint8_t tag);
    // Dotted decimal text; each number ends at any one non-digit, an empty number is 0.
    int AppendOidText(const char* text, uint8_t tag = kBerOid);
    int AppendNull(uint8_t tag = kBerNull);

    // The whole buffer becomes the content of one element with `tag`.
    int WrapSequence(uint8_t tag = kBerSequence);
    // The buffer holds exactly one element: it is replaced by that element's content and the
    // tag passed back. Unchanged on failure (446).
    int Unwrap(uint8_t* tag);

    // --- the buffer ----------------------------------------------------------------------------
    bool Assign(const void* bytes, size_t length);
    // Raw bytes behind what is there (already encoded elements, or received data).
    bool AppendBytes(const void* bytes, size_t length);
    // Drops the first `count` bytes.
    void Consume(size_t count);
    void Clear() { length_ = 0; }
    // Overwrites the bytes before forgetting them (a buffer that held a password).
    void Wipe();
    const uint8_t* Data() const { return data_; }
    size_t Length() const { return length_; }
    BerBytes Bytes() const { return {data_, length_}; }

    // --- decoding ------------------------------------------------------------------------------
    // The element at the start of `bytes`. Incomplete leaves in `size` the whole element's
    // size once its header has arrived (at most SIZE_MAX), 0 before.
    static BerFrame Frame(BerBytes bytes, BerElement* element);
    // Its total size, 0 when no complete and well-formed element starts there.
    static size_t ElementSize(BerBytes bytes);

    // The element at `position` (0 first) of a content: 447 when none starts there whole,
    // 446 when one before it cannot be skipped. The other readers pass the tag back when
    // `tag` is given.
    static int ReadContent(BerBytes content, int position, BerElement* element);
    // Integers: the content as two's complement, refused (446) when empty or longer than the
    // kind allows (4 bytes signed; 5 and 9 bytes for the unsigned kinds only after a 00).
    static int ReadInteger(BerBytes content, int position, int32_t* value, uint8_t* tag = nullptr);
    static int ReadUnsigned(BerBytes content, int position, uint32_t* value,
                            uint8_t* tag = nullptr);
    static int ReadUnsigned64(BerBytes content, int position, uint64_t* value,
                              uint8_t* tag = nullptr);
    // Dotted text into `text` (kOidTextSize bytes always suffice).
    static int ReadOidText(BerBytes content, int position, char* text, size_t size,
                           uint8_t* tag = nullptr);

    // The same on one element's content.
    static int DecodeInteger(BerBytes content, int32_t* value);
    static int DecodeUnsigned(BerBytes content, uint32_t* value);
    static int DecodeUnsigned64(BerBytes content, uint64_t* value);
    static int DecodeOid(BerBytes content, char* text, size_t size);

private:
    // Room for `more` bytes after the current length.
    bool Reserve(size_t more);
    // tag, length and content in one append.
    int Append(uint8_t tag, const uint8_t* content, size_t length);

    uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

// Walks the elements of a content one after another (a linear pass, where reading by position
// would skip the earlier elements again for every one).
class BerCursor {
public:
    explicit BerCursor(BerBytes content) : rest_(content) {}
    // 0 with the next element; kBerNoElement at the end; kBerMalformed for one that is not
    // whole, after which the cursor stays where it is.
    int Next(BerElement* element);

private:
    BerBytes rest_;
};

}  // namespace tessaro
