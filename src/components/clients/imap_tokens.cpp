/*
 * Splits IMAP reply text into tokens without copying and converts single tokens to text or
 * numbers. ImapTokenizer walks one nesting level, and a group it returns can be given to a new
 * tokenizer to go deeper. Tokens stay raw, with quotes, escapes and literal headers, until an
 * append function decodes them. FindLiteralMarker works earlier, on a bare line whose literal has
 * not been joined in yet.
 */
#include "components/clients/imap_tokens.h"

#include <cstring>

namespace tessaro {
namespace {

constexpr int kMaxSizeDigits = 10;  // 4294967295

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The decimal size between braces: at most kMaxSizeDigits digits and 32 bits.
bool ReadSize(const char* p, const char* end, uint64_t* size) {
    // Ten digits keep n below 10^10, far from 64-bit overflow, so the range check after the loop
    // sees the true value.
    if (p == end || end - p > kMaxSizeDigits) return false;
    uint64_t n = 0;
    for (; p < end; ++p) {
        if (!IsDigit(*p)) return false;
        n = n * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (n > kImapMaxLiteralSize) return false;
    *size = n;
    return true;
}

// A joined literal at `p` ("{n}" CR LF and n bytes): the end of its bytes, held to the text;
// null when `p` does not begin one.
const char* LiteralEnd(const char* p, const char* end) {
    if (p == end || *p != '{') return nullptr;
    const char* close = static_cast<const char*>(std::memchr(p, '}', static_cast<size_t>(end - p)));
    uint64_t size = 0;
    if (!close || !ReadSize(p + 1, close, &size)) return nullptr;
    // Without CR LF after the brace, "{5}" is an ordinary atom.
    if (end - close < 3 || close[1] != '\r' || close[2] != '\n') return nullptr;
    const char* bytes = close + 3;
    // Compares sizes before adding, so a literal longer than the remaining text ends with the text
    // and no pointer passes it.
    return static_cast<uint64_t>(end - bytes) < size ? end : bytes + size;
}

// The bytes of a joined literal token, or false when the token is none.
bool LiteralBytes(ImapToken token, ImapToken* bytes) {
    const char* end = token.data + token.length;
    if (!LiteralEnd(token.data, end)) return false;
    // Cannot be null: LiteralEnd has just found this brace.
    const char* close = static_cast<const char*>(std::memchr(token.data, '}', token.length));
    bytes->data = close + 3;
    bytes->length = static_cast<size_t>(end - bytes->data);
    return true;
}

// Feeds `put` the decoded bytes one by one: literals and atoms unchanged, quoted strings without
// quotes and escapes, so "a\"b" yields a"b. False comes only from `put`.
template <class Put>
bool AppendValue(ImapToken token, TextValue& out, Put put) {
    ImapToken literal;
    if (LiteralBytes(token, &literal)) {
        for (size_t i = 0; i < literal.length; ++i)
            if (!put(out, literal.data[i])) return false;
        return true;
    }
    if (token.length == 0 || token.data[0] != '"') {
        for (size_t i = 0; i < token.length; ++i)
            if (!put(out, token.data[i])) return false;
        return true;
    }
    for (size_t i = 1; i < token.length; ++i) {
        char c = token.data[i];
        if (c == '"') break;
        if (c == '\\' && i + 1 < token.length) c = token.data[++i];
        if (!put(out, c)) return false;
    }
    return true;
}

}  // namespace

ImapTokenizer::ImapTokenizer(ImapToken group) : p_(group.data), end_(group.data + group.length) {
    // Only a leading parenthesis is stripped, with its partner if present; other text is walked as
    // it stands.
    if (p_ < end_ && *p_ == '(') {
        ++p_;
        if (end_ > p_ && end_[-1] == ')') --end_;
    }
}

bool ImapTokenizer::Next(ImapToken* token) {
    while (p_ < end_ && *p_ == ' ') ++p_;
    if (p_ == end_) return false;
    // Starts on a non-space byte, so a returned token is never empty and loops over Next come to
    // an end.
    const char* start = p_;
    if (const char* literal = LiteralEnd(p_, end_)) {
        p_ = literal;
    } else {
        // Separates "(a)(b)", two tokens, from BODY[]<0>, an atom that runs on after its bracket
        // closes.
        const bool group = *p_ == '(';
        int depth = 0;
        bool quoted = false;
        while (p_ < end_) {
            const char c = *p_;
            if (quoted) {
                // Steps over the escaped byte too, so \" does not close the string.
                if (c == '\\' && end_ - p_ > 1) {
                    p_ += 2;
                    continue;
                }
                quoted = c != '"';
                ++p_;
                continue;
            }
            if (c == ' ' && depth == 0) break;
            // Jumps a literal inside a group whole; parentheses or quotes among its bytes would
            // otherwise upset the depth.
            if (c == '{' && depth > 0) {
                if (const char* literal = LiteralEnd(p_, end_)) {
                    p_ = literal;
                    continue;
                }
            }
            ++p_;
            if (c == '"') {
                quoted = true;
            } else if (c == '(' || c == '[') {
                ++depth;
            } else if ((c == ')' || c == ']') && depth > 0) {
                // A group ends with its own parenthesis, even when another follows at once.
                if (--depth == 0 && group) break;
            }
        }
    }
    token->data = start;
    token->length = static_cast<size_t>(p_ - start);
    return true;
}

bool ImapTokenizer::Skip(int count) {
    ImapToken ignored;
    for (int i = 0; i < count; ++i)
        if (!Next(&ignored)) return false;
    return true;
}

bool IsGroup(ImapToken token) {
    return token.length > 0 && token.data[0] == '(';
}

// A quoted "NIL" is a string and does not match, since its quotes count in the comparison.
bool IsNil(ImapToken token) {
    return EqualsNoCase(token, "NIL");
}

bool EqualsNoCase(ImapToken token, const char* text) {
    const size_t n = std::strlen(text);
    if (token.length != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Lower(token.data[i]) != Lower(text[i])) return false;
    return true;
}

bool AppendUnquoted(ImapToken token, TextValue& out) {
    return AppendValue(token, out, [](TextValue& to, char c) { return to.Append(&c, 1); });
}

bool AppendLowerUnquoted(ImapToken token, TextValue& out) {
    return AppendValue(token, out, [](TextValue& to, char c) {
        const char lower = Lower(c);
        return to.Append(&lower, 1);
    });
}

// Reads leading digits and stops at the first other byte: "12x" gives 12, and no digits give 0.
int32_t TokenNumber(ImapToken token, bool signedValue) {
    const char* p = token.data;
    const char* end = p + token.length;
    bool negative = false;
    if (signedValue && p < end && *p == '-') {
        negative = true;
        ++p;
    }
    constexpr int64_t kMax = 0x7FFFFFFF;
    int64_t n = 0;
    for (; p < end && IsDigit(*p); ++p) {
        n = n * 10 + (*p - '0');
        // Held at the limit on each step, so n cannot overflow however many digits follow;
        // 4294967295 becomes 2147483647.
        if (n > kMax) n = kMax;
    }
    return static_cast<int32_t>(negative ? -n : n);
}

// "BODY[TEXT] {120}" is Valid with size 120, " {abc}" is Invalid and "x{5}" is None. The size is
// written only for Valid.
LiteralMarker FindLiteralMarker(const char* line, size_t length, uint32_t* size) {
    if (length == 0 || line[length - 1] != '}') return LiteralMarker::None;
    size_t open = length - 1;
    while (open > 0 && line[open - 1] != '{') --open;
    if (open == 0) return LiteralMarker::None;
    --open;  // at the "{"
    // An atom may hold a "}", never a "{": only a brace that begins a token opens a literal.
    if (open > 0 && line[open - 1] != ' ' && line[open - 1] != '(') return LiteralMarker::None;
    uint64_t n = 0;
    if (!ReadSize(line + open + 1, line + length - 1, &n)) return LiteralMarker::Invalid;
    *size = static_cast<uint32_t>(n);
    return LiteralMarker::Valid;
}

}  // namespace tessaro
