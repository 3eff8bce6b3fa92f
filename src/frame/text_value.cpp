/*
 * Keeps a text either in inline_ or in a heap block, and a non-null heap_ decides which of them
 * counts. Each change leaves a NUL at length_. New memory is obtained before the old block is
 * freed, so a false return means the text is unchanged.
 */
#include "frame/text_value.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tessaro {

// From inline storage, where room is 100, a request for 101 allocates for max(101, 200) = 200
// characters, and one for 500 allocates for 500.
bool TextValue::Reserve(size_t length, size_t keep) {
    const size_t room = heap_ ? capacity_ : kInlineTextLength;
    if (length <= room) return true;
    // Appends grow geometrically so that a long reply collected in pieces stays linear.
    const size_t capacity = std::max(length, 2 * room);
    char* block = static_cast<char*>(std::malloc(capacity + 1));
    if (!block) return false;
    if (keep > 0) std::memcpy(block, c_str(), keep);
    block[keep] = 0;
    std::free(heap_);
    heap_ = block;
    capacity_ = capacity;
    return true;
}

bool TextValue::Assign(const char* data, size_t length) {
    if (!data) length = 0;
    if (length <= kInlineTextLength) {
        // Short texts move back inside; the old block is given up.
        if (length) std::memmove(inline_, data, length);
        inline_[length] = 0;
        std::free(heap_);
        heap_ = nullptr;
        capacity_ = 0;
        length_ = length;
        return true;
    }
    char* block = static_cast<char*>(std::malloc(length + 1));
    if (!block) return false;
    std::memcpy(block, data, length);
    block[length] = 0;
    // Freed only after the copy, because data may point into the old block.
    std::free(heap_);
    heap_ = block;
    capacity_ = length;
    length_ = length;
    return true;
}

bool TextValue::Assign(const char* text) {
    return Assign(text, text ? std::strlen(text) : 0);
}

bool TextValue::Append(const char* data, size_t length) {
    if (!data || length == 0) return true;
    if (!Reserve(length_ + length, length_)) return false;
    char* to = this->data();
    std::memmove(to + length_, data, length);
    length_ += length;
    to[length_] = 0;
    return true;
}

bool TextValue::Append(const char* text) {
    return Append(text, text ? std::strlen(text) : 0);
}

// Keeps the heap block and its capacity, so Append can refill it without allocating; Assign does
// not reuse it.
void TextValue::Clear() {
    length_ = 0;
    data()[0] = 0;
}

void TextValue::Free() {
    std::free(heap_);
    heap_ = nullptr;
    capacity_ = 0;
    length_ = 0;
    inline_[0] = 0;
}

}  // namespace tessaro
