/*
 * Owns a message's parts through an array of pointers, of which the first count_ are live and the
 * rest unset. Deleting a part also deletes its temporary file, so shrinking the table or renewing
 * a slot reaches the disk.
 */
#include "components/web/mime_part.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/files.h"

namespace tessaro {

MimePart::~MimePart() {
    if (temporaryFile && !file.empty()) platform::FileDelete(file.c_str());
}

MimePart* MimePartTable::At(int32_t index) const {
    return index >= 0 && index < count_ ? parts_[index] : nullptr;
}

bool MimePartTable::Resize(int32_t count) {
    if (count < 0 || count > kMaxMimeParts) return false;
    if (count <= count_) {
        for (int32_t i = count; i < count_; ++i) delete parts_[i];
        count_ = count;
        if (count == 0) {
            delete[] parts_;
            parts_ = nullptr;
            capacity_ = 0;
        }
        return true;
    }
    if (count > capacity_) {
        // Doubling saves a new array per added part: capacity 4 and count 5 give 8.
        const int32_t capacity = std::max(count, std::min(2 * capacity_, kMaxMimeParts));
        MimePart** grown = new (std::nothrow) MimePart*[capacity];
        if (!grown) return false;
        if (count_) std::memcpy(grown, parts_, sizeof(MimePart*) * count_);
        delete[] parts_;
        parts_ = grown;
        capacity_ = capacity;
    }
    for (int32_t i = count_; i < count; ++i) {
        parts_[i] = new (std::nothrow) MimePart;
        if (!parts_[i]) {
            // count_ has not changed yet, so the table keeps its former parts.
            for (int32_t j = count_; j < i; ++j) delete parts_[j];
            return false;
        }
    }
    count_ = count;
    return true;
}

bool MimePartTable::Renew(int32_t index) {
    if (!At(index)) return false;
    // Created before the old part is deleted, so a failed allocation loses nothing.
    MimePart* fresh = new (std::nothrow) MimePart;
    if (!fresh) return false;
    delete parts_[index];
    parts_[index] = fresh;
    return true;
}

}  // namespace tessaro
