/*
 * Keeps received bytes as one window, start_ and count_, in a fixed storage block and cuts lines
 * from its front without copying them. The reader fills the room FreeSpace reports, confirms it
 * with Added, then calls NextLine until it returns false. Pieces point into the storage, so they
 * hold only until the bytes are next moved, overwritten or freed. An unfinished search or
 * terminator run is carried over to the next read.
 */
#include "net/line_buffer.h"

#include <cstring>
#include <new>

namespace tessaro {

LineBuffer::~LineBuffer() {
    Free();
}

bool LineBuffer::Allocate(uint16_t capacity) {
    // Clearing comes first, so the buffered bytes are gone even when the allocation below fails.
    Clear();
    if (storage_ && capacity == capacity_) return true;
    // The extra byte gives a piece that fills the whole capacity a byte behind it for a consumer's
    // NUL.
    char* fresh = new (std::nothrow) char[static_cast<size_t>(capacity) + 1];
    if (!fresh) return false;
    delete[] storage_;
    storage_ = fresh;
    storage_[capacity] = 0;
    capacity_ = capacity;
    return true;
}

void LineBuffer::Free() {
    delete[] storage_;
    storage_ = nullptr;
    capacity_ = 0;
    delete[] terminator_;
    terminator_ = nullptr;
    terminatorLength_ = 0;
    for (uint32_t& bits : lineEnds_) bits = 0;
    Clear();
}

void LineBuffer::Clear() {
    start_ = 0;
    count_ = 0;
    skipPending_ = false;
    resumeAt_ = 0;
    searched_ = 0;
}

bool LineBuffer::SetTerminator(const char* bytes, uint16_t length) {
    char* copy = nullptr;
    if (length > 0) {
        // Copying before the old terminator is deleted lets the caller pass bytes that point into
        // that old one.
        copy = new (std::nothrow) char[static_cast<size_t>(length) + 1];
        if (!copy) return false;
        std::memcpy(copy, bytes, length);
        copy[length] = 0;
    }
    delete[] terminator_;
    terminator_ = copy;
    terminatorLength_ = length;
    skipPending_ = false;
    resumeAt_ = 0;
    searched_ = 0;
    for (uint32_t& bits : lineEnds_) bits = 0;
    for (uint16_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(copy[i]);
        // Byte 97, for example, sets bit 1 of word 3: 97 >> 5 is 3 and 97 & 31 is 1.
        lineEnds_[byte >> 5] |= uint32_t{1} << (byte & 31);
    }
    return true;
}

bool LineBuffer::TakeAllAsLine(Piece* line) {
    if (count_ == 0) {
        start_ = 0;
        return false;
    }
    *line = TakeAll();
    return true;
}

bool LineBuffer::NextCharacterSetLine(Piece* line) {
    for (;;) {
        if (count_ == 0) {
            start_ = 0;
            return false;
        }
        char* data = storage_ + start_;
        if (skipPending_) {
            // The bytes that complete the run the last line ended with belong to that line
            // (CR at the end of one read, LF at the start of the next). Anything else is
            // new data, an empty line included.
            bool cut = false;
            // With terminator CR LF, a read ending in "ab", CR gives the line "ab" and resumeAt_
            // 1. If the next read is LF, "cd", the run here is 1 byte and not cut, so the search
            // then starts at "cd".
            const uint16_t run = TerminatorRun(data, count_, resumeAt_, &cut);
            Consume(run);
            if (cut) {
                resumeAt_ = static_cast<uint16_t>(resumeAt_ + run);
                continue;  // count_ is 0 now
            }
            skipPending_ = false;
            resumeAt_ = 0;
            continue;
        }
        uint16_t p = searched_;
        if (terminatorLength_ == 1) {
            const void* hit = std::memchr(data + p, terminator_[0], count_ - p);
            p = hit ? static_cast<uint16_t>(static_cast<const char*>(hit) - data) : count_;
        } else {
            while (p < count_ && !EndsLine(static_cast<unsigned char>(data[p]))) ++p;
        }
        if (p == count_) {
            // searched_ counts from start_, not from the storage's start, so it stays right when
            // Compact moves the bytes.
            searched_ = count_;
            Compact();
            return false;
        }
        // The index cannot be -1, since the search stopped on one of the terminator's own bytes.
        const int index = TerminatorIndex(data[p]);
        line->data = data;
        line->length = p;
        bool cut = false;
        // A run ends one line only while it follows the terminator's order: with CR LF, the pair
        // CR, LF is one line end, but LF, LF is two, the second closing an empty line.
        const uint16_t run = TerminatorRun(data + p, static_cast<uint16_t>(count_ - p),
                                           static_cast<uint16_t>(index), &cut);
        Consume(static_cast<uint16_t>(p + run));
        if (cut) {
            skipPending_ = true;
            resumeAt_ = static_cast<uint16_t>(index + run);
        }
        return true;
    }
}

uint16_t LineBuffer::TerminatorRun(const char* at, uint16_t available, uint16_t from,
                                   bool* cut) const {
    const uint16_t rest = static_cast<uint16_t>(terminatorLength_ - from);
    const uint16_t limit = rest < available ? rest : available;
    uint16_t n = 0;
    while (n < limit && at[n] == terminator_[from + n]) ++n;
    // Cut: every available byte matched, and the terminator goes on beyond them.
    *cut = n == available && n < rest;
    return n;
}

int LineBuffer::TerminatorIndex(char byte) const {
    const void* hit = std::memchr(terminator_, byte, terminatorLength_);
    return hit ? static_cast<int>(static_cast<const char*>(hit) - terminator_) : -1;
}

LineBuffer::Piece LineBuffer::TakeAll() {
    Piece piece{storage_ + start_, count_};
    start_ = 0;
    count_ = 0;
    searched_ = 0;
    return piece;
}

char* LineBuffer::FreeSpace(uint16_t* room) {
    // Moving the data to the front makes the unused capacity one stretch, so pieces handed out
    // earlier must be finished with by now.
    if (start_ != 0) Compact();
    *room = static_cast<uint16_t>(capacity_ - count_);
    return storage_ + count_;
}

void LineBuffer::Added(uint16_t n) {
    count_ = static_cast<uint16_t>(count_ + n);
}

void LineBuffer::Compact() {
    if (start_ == 0) return;
    // The old and new places can overlap, which rules out memcpy.
    if (count_ > 0) std::memmove(storage_, storage_ + start_, count_);
    start_ = 0;
}

}  // namespace tessaro
