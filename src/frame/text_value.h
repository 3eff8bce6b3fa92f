// A stored text of any length: up to kInlineTextLength characters live inside the owner, longer
// ones in an allocated block. Growing never throws; a failed allocation leaves the old text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/texts.h"

namespace tessaro {

class TextValue {
public:
    TextValue() { inline_[0] = 0; }
    ~TextValue() { Free(); }
    TextValue(const TextValue&) = delete;
    TextValue& operator=(const TextValue&) = delete;

    // Replaces the text by `length` bytes of `data` (null data stores the empty text).
    bool Assign(const char* data, size_t length);
    // Replaces the text by a NUL-terminated string (null: the empty text).
    bool Assign(const char* text);
    bool Append(const char* data, size_t length);
    bool Append(const char* text);
    // Room for `length` characters without a new block while the text grows to them.
    bool Reserve(size_t length) { return Reserve(length, length_); }
    void Clear();
    // Gives the allocated block back as well.
    void Free();

    const char* c_str() const { return heap_ ? heap_ : inline_; }
    char* data() { return heap_ ? heap_ : inline_; }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }

private:
    // Room for `length` characters and a NUL, keeping the first `keep` characters.
    bool Reserve(size_t length, size_t keep);

    char inline_[kInlineTextLength + 1];
    char* heap_ = nullptr;
    size_t capacity_ = 0;  // characters the heap block holds before its NUL
    size_t length_ = 0;
};

}  // namespace tessaro
