/*
 * Reads server replies and directory listings, and formats addresses for notes, without keeping
 * any state. Input is a pointer with a length, and each read is checked against that length. The
 * pieces of a ListEntry point into the line passed in, so that line must outlive them.
 */
#include "components/clients/ftp_replies.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace tessaro::ftp {
namespace {

constexpr size_t kCodeLength = 3;
constexpr int kPassiveNumbers = 6;
constexpr int kByteMax = 255;
constexpr char kQuote = '"';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Tokens are runs of characters other than blanks.
class Tokens {
public:
    Tokens(const char* p, size_t n) : p_(p), end_(p + n) {}
    // At the end of the line this gives an empty piece, so a short listing line yields empty
    // fields and a size of 0.
    Piece Next() {
        SkipBlanks();
        Piece piece{p_, 0};
        while (p_ < end_ && !IsBlank(*p_)) ++p_;
        piece.length = static_cast<size_t>(p_ - piece.data);
        return piece;
    }
    // What follows the blanks after the last token.
    Piece Rest() {
        SkipBlanks();
        return {p_, static_cast<size_t>(end_ - p_)};
    }

private:
    void SkipBlanks() {
        while (p_ < end_ && IsBlank(*p_)) ++p_;
    }
    const char* p_;
    const char* end_;
};

// Reads leading digits and stops at the first other character; no digits give 0. Values out of
// range are clamped, so 3000000000 becomes 2147483647. Holding n at one past the limit keeps the
// 64-bit sum from overflowing on long digit runs.
int32_t ReadSize(Piece piece) {
    size_t i = 0;
    const bool negative = piece.length > 0 && piece.data[0] == '-';
    if (negative) ++i;
    int64_t n = 0;
    constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
    for (; i < piece.length && IsDigit(piece.data[i]); ++i)
        if ((n = n * 10 + (piece.data[i] - '0')) > kLimit) n = kLimit + 1;
    if (negative) return static_cast<int32_t>(n > kLimit ? -kLimit - 1 : -n);
    return static_cast<int32_t>(n > kLimit ? kLimit : n);
}

}  // namespace

bool OpensMultiLineReply(const char* line, size_t length) {
    return length > kCodeLength && line[kCodeLength] == '-';
}

// The last line repeats the opener's code followed by a blank or nothing: "226-" opens, "226 Done"
// ends, and "226-more" does not.
bool EndsMultiLineReply(const char* line, size_t length, const char* opener) {
    return length >= kCodeLength && std::memcmp(line, opener, kCodeLength) == 0 &&
           (length == kCodeLength || line[kCodeLength] == ' ');
}

bool ParsePassiveReply(const char* line, size_t length, PassiveAddress* out) {
    if (length < kCodeLength || std::memcmp(line, "227", kCodeLength) != 0) return false;
    const char* p = static_cast<const char*>(std::memchr(line, '(', length));
    if (!p) return false;
    const char* end = line + length;
    ++p;
    int numbers[kPassiveNumbers];
    for (int i = 0; i < kPassiveNumbers; ++i) {
        if (i > 0)
            while (p < end && *p == ' ') ++p;
        if (p == end || !IsDigit(*p)) return false;
        int n = 0;
        // Checked after each digit, so a long number is rejected before n can overflow.
        for (; p < end && IsDigit(*p); ++p)
            if ((n = n * 10 + (*p - '0')) > kByteMax) return false;
        numbers[i] = n;
        // Each number is ended by one separator; the last may also end the line.
        if (p < end)
            ++p;
        else if (i + 1 < kPassiveNumbers)
            return false;
    }
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(numbers[i]);
    // The bytes are stored in the order written, which is network order; FormatAddress reads them
    // back the same way.
    std::memcpy(&out->address, bytes, sizeof bytes);
    out->port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
    return true;
}

// Takes the quoted path, where a doubled quote stands for one: 257 "/a""b" gives /a"b. Without
// quotes, the text after the code and its separator is used. The result is cut to capacity - 1
// characters and always terminated, unless capacity is 0.
size_t ParseDirectoryReply(const char* line, size_t length, char* out, size_t capacity) {
    if (capacity == 0) return 0;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < capacity) out[n++] = c;
    };
    const size_t start = length > kCodeLength ? kCodeLength + 1 : length;
    const char* open =
        length > 0 ? static_cast<const char*>(std::memchr(line, kQuote, length)) : nullptr;
    if (!open) {
        for (size_t i = start; i < length; ++i) put(line[i]);
    } else {
        const char* end = line + length;
        for (const char* p = open + 1; p < end; ++p) {
            if (*p == kQuote) {
                if (p + 1 < end && p[1] == kQuote) {
                    put(kQuote);
                    ++p;
                    continue;
                }
                break;
            }
            put(*p);
        }
    }
    out[n] = 0;
    return n;
}

bool IsListSummaryLine(const char* line, size_t length) {
    return length >= 2 && (line[0] == 't' || line[0] == 'T') && (line[1] == 'o' || line[1] == 'O');
}

// A leading digit selects the layout with date, time, then "<DIR>" or a size. Otherwise four
// columns are skipped before the size and three date parts, and a leading 'd' marks a directory.
// The name is the rest of the line, so names with blanks stay whole.
ListEntry ParseListLine(const char* line, size_t length) {
    ListEntry e;
    Tokens tokens(line, length);
    if (length > 0 && IsDigit(line[0])) {
        e.date[0] = tokens.Next();
        e.date[1] = tokens.Next();
        e.dateParts = 2;
        const Piece kind = tokens.Next();
        if (kind.length > 0 && kind.data[0] == '<')
            e.isDir = true;
        else
            e.size = ReadSize(kind);
        e.name = tokens.Rest();
        return e;
    }
    e.isDir = length > 0 && line[0] == 'd';
    for (int i = 0; i < 4; ++i) tokens.Next();
    e.size = ReadSize(tokens.Next());
    for (int i = 0; i < 3; ++i) e.date[i] = tokens.Next();
    e.dateParts = 3;
    e.name = tokens.Rest();
    return e;
}

void FormatAddress(uint32_t address, char (&text)[kDottedSize]) {
    unsigned char b[4];
    std::memcpy(b, &address, sizeof b);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

}  // namespace tessaro::ftp
