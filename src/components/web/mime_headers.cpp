/*
 * Scans a header block in place and hands out views into it, so the block must outlive and stay
 * unchanged under every name, value and parameter taken from it. The reader keeps one position,
 * which each call to Next moves past a whole header with its folds. MimeParam and
 * MimeEncodingIndex then interpret the pieces Next returned.
 */
#include "components/web/mime_headers.h"

#include "components/web/mime_part.h"
#include "net/header_line.h"

namespace tessaro {
namespace {

// Below this a character ends a main value (blanks and control characters).
constexpr unsigned char kFirstValueByte = 33;
// A line that starts with one of these continues the header before it.
constexpr unsigned char kFoldBelow = 14;

bool IsLetter(char c) {
    c = LowerAscii(c);
    return c >= 'a' && c <= 'z';
}

bool EndsValue(char c) {
    // The cast keeps bytes above 127 from comparing as negative and ending a value.
    return static_cast<unsigned char>(c) < kFirstValueByte || c == ';';
}

bool Folds(char c) {
    return c == ' ' || static_cast<unsigned char>(c) < kFoldBelow;
}

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
    if (needle.size() > text.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i)
        if (SameNoCase(text.substr(i, needle.size()), needle)) return i;
    return std::string_view::npos;
}

}  // namespace

bool MimeContains(std::string_view text, std::string_view needle) {
    return FindNoCase(text, needle, 0) != std::string_view::npos;
}

bool MimeHeaderReader::Next(MimeHeader* header) {
    const std::string_view b = block_;
    while (at_ < b.size()) {
        const size_t lineEnd = b.find('\n', at_);
        const size_t end = lineEnd == std::string_view::npos ? b.size() : lineEnd;
        // The search may run into a later line, so a colon beyond this line's end counts as none.
        const size_t colon = b.find(':', at_);
        // A line without a colon, or a continuation with nothing before it, is no header.
        if (colon == std::string_view::npos || colon > end || Folds(b[at_])) {
            at_ = end + 1;
            continue;
        }
        header->name = b.substr(at_, colon - at_);
        size_t p = colon + 1;
        while (p < b.size() && (b[p] == ' ' || b[p] == '\t')) ++p;
        const size_t valueStart = p;
        while (p < b.size() && !EndsValue(b[p])) ++p;
        header->value = b.substr(valueStart, p - valueStart);
        // Callers reuse one MimeHeader in their loops; without this the previous header's
        // parameters would remain.
        header->params = {};
        // Between the value and the parameters: blanks, semicolons and folds.
        while (p < b.size() && EndsValue(b[p])) {
            // Only a line feed that no fold follows ends the header. In "Content-Type:
            // text/plain;\r\n name=a\r\n" the loop skips the semicolon, CR, LF and blank, and the
            // parameters become "name=a".
            if (b[p] == '\n' && !(p + 1 < b.size() && Folds(b[p + 1]))) break;
            ++p;
        }
        if (p >= b.size() || b[p] == '\n') {
            at_ = p + 1;
            return true;
        }
        // The parameters run to the first line end that no fold follows.
        size_t q = p;
        for (;;) {
            q = b.find('\n', q);
            if (q == std::string_view::npos || q + 1 >= b.size() || !Folds(b[q + 1])) break;
            // Steps past the fold's line feed, or the next search would find the same one again.
            ++q;
        }
        size_t paramsEnd = q == std::string_view::npos ? b.size() : q;
        while (paramsEnd > p && static_cast<unsigned char>(b[paramsEnd - 1]) < kFirstValueByte)
            --paramsEnd;
        header->params = b.substr(p, paramsEnd - p);
        at_ = q == std::string_view::npos ? b.size() : q + 1;
        return true;
    }
    return false;
}

std::string_view MimeParam(std::string_view params, std::string_view key, bool last) {
    size_t found = std::string_view::npos;
    for (size_t at = FindNoCase(params, key, 0); at != std::string_view::npos;
         at = FindNoCase(params, key, at + 1)) {
        // For "name=" in "filename=a; name=b", the hit at 4 follows an "e" and is passed over; the
        // one at 12 counts.
        if (at > 0 && IsLetter(params[at - 1])) continue;
        found = at;
        if (!last) break;
    }
    if (found == std::string_view::npos) return {};
    const std::string_view rest = params.substr(found + key.size());
    if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        return rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    }
    size_t n = 0;
    while (n < rest.size() && !EndsValue(rest[n])) ++n;
    return rest.substr(0, n);
}

int32_t MimeEncodingIndex(std::string_view value) {
    for (int32_t i = 0; i < kMimeEncodingCount; ++i) {
        const std::string_view name = kMimeEncodingNames[i];
        // A shortened name matches too, and an empty value matches the first entry, giving index
        // 0.
        if (value.size() <= name.size() && SameNoCase(name.substr(0, value.size()), value))
            return i;
    }
    return kMimeUnknownEncoding;
}

}  // namespace tessaro
