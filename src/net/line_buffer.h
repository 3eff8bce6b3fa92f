// The receive buffer of a stream connection: a fixed capacity (the connection's MaxLineSize)
// that collects received bytes and hands them out as lines, split at a terminator that is
// either a byte sequence or a set of line-ending characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tessaro {

class LineBuffer {
public:
    // A run of buffered bytes handed to a consumer. The byte right after it belongs to the
    // storage, so a consumer may write a NUL there for the duration of a call.
    struct Piece {
        char* data = nullptr;
        uint16_t length = 0;
    };

    LineBuffer() = default;
    ~LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    // Empties the buffer and, when the capacity changes (or nothing is allocated yet),
    // replaces the storage by one of capacity + 1 bytes. False when that allocation fails; the
    // old storage is then kept. A capacity of 0 is the caller's to refuse.
    bool Allocate(uint16_t capacity);
    // Frees the storage and the terminator.
    void Free();
    // Forgets the buffered bytes (start and count 0) and any pending terminator remainder.
    void Clear();

    // Replaces the terminator by a copy of `length` bytes; length 0 removes it (no line mode).
    // False when the copy cannot be allocated; the old terminator is then kept.
    bool SetTerminator(const char* bytes, uint16_t length);
    // The terminator with a NUL behind it ("" when none), and its length.
    const char* Terminator() const { return terminator_ ? terminator_ : ""; }
    uint16_t TerminatorLength() const { return terminatorLength_; }
    // false: the terminator is one byte sequence; true: each of its bytes ends a line.
    void SetCharacterSetMode(bool on) {
        characterSet_ = on;
        searched_ = 0;
    }
    bool CharacterSetMode() const { return characterSet_; }

    uint16_t Capacity() const { return capacity_; }
    uint16_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }

    // The next complete line without its terminator (with no terminator: every buffered byte
    // as one piece). False when no complete line is buffered; the unconsumed bytes have then
    // been moved to the start of the storage.
    bool NextLine(Piece* line) {
        if (terminatorLength_ == 0) return TakeAllAsLine(line);
        return characterSet_ ? NextCharacterSetLine(line) : NextSequenceLine(line);
    }
    // All buffered bytes as one piece; the buffer becomes empty.
    Piece TakeAll();
    // The room after the buffered bytes; 0 bytes when the buffer is full. Valid right after
    // NextLine returned false or after TakeAll, when the data begins at the storage's start.
    char* FreeSpace(uint16_t* room);
    // Records `n` bytes written into the room FreeSpace gave (never more than that room).
    void Added(uint16_t n);

private:
    bool TakeAllAsLine(Piece* line);
    bool NextSequenceLine(Piece* line);
    bool NextCharacterSetLine(Piece* line);
    // Length of the terminator run that begins at `at` (character-set mode), continuing the
    // terminator from position `from`; sets *cut when the data ended inside the run.
    uint16_t TerminatorRun(const char* at, uint16_t available, uint16_t from, bool* cut) const;
    int TerminatorIndex(char byte) const;
    bool EndsLine(unsigned char byte) const { return lineEnds_[byte >> 5] >> (byte & 31) & 1; }
    void Consume(uint16_t n) {
        start_ = static_cast<uint16_t>(start_ + n);
        count_ = static_cast<uint16_t>(count_ - n);
        searched_ = 0;
    }
    void Compact();

    char* storage_ = nullptr;
    uint16_t capacity_ = 0;
    uint16_t start_ = 0;
    uint16_t count_ = 0;
    char* terminator_ = nullptr;
    uint16_t terminatorLength_ = 0;
    bool characterSet_ = false;
    // Character-set mode: the last line ended at the end of the buffered data inside a
    // terminator run; the bytes that continue that run (from resumeAt_) belong to it.
    bool skipPending_ = false;
    uint16_t resumeAt_ = 0;
    // The first `searched_` buffered bytes start no line end: a search that found none goes on
    // where it stopped once more data has come, instead of going over the line's head again.
    uint16_t searched_ = 0;
    // Character-set mode: the terminator's bytes as a set, one bit per byte value.
    uint32_t lineEnds_[8] = {};
};

// Inline: it runs once per delivered line, between two calls into the host.
inline bool LineBuffer::NextSequenceLine(Piece* line) {
    char* const data = storage_ + start_;
    const char* const terminator = terminator_;
    const size_t length = terminatorLength_;
    // A terminator can start no later than `last`; the bytes after it may begin one that the
    // next read completes, so a failed search resumes there.
    if (count_ >= length) {
        const size_t last = count_ - length;
        for (size_t p = searched_; p <= last; ++p) {
            const void* hit = std::memchr(data + p, terminator[0], last - p + 1);
            if (!hit) break;
            p = static_cast<const char*>(hit) - data;
            size_t k = 1;
            while (k < length && data[p + k] == terminator[k]) ++k;
            if (k == length) {
                line->data = data;
                line->length = static_cast<uint16_t>(p);
                Consume(static_cast<uint16_t>(p + length));
                return true;
            }
        }
        searched_ = static_cast<uint16_t>(last + 1);
    }
    Compact();
    return false;
}

}  // namespace tessaro
