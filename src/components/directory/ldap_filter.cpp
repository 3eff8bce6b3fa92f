/*
 * Translates the text form of a search filter into its BER encoding. AppendLdapFilter accepts
 * either one parenthesised filter or a single bare item. Filter handles the operators and hands
 * their operands to List, which calls Filter again for each; everything else ends in Item, which
 * encodes one comparison. Each level builds in a writer of its own, and the caller's writer
 * receives the result only after the whole text has proved valid.
 */
#include "components/directory/ldap_filter.h"

#include <cstdint>

#include "frame/text_value.h"
#include "frame/texts.h"

namespace tessaro {
namespace {

// Context tags: 0xA0 plus the number of the choice for content made of nested elements. kPresent
// and the three substring pieces lack the 0x20 bit because they hold plain text.
constexpr uint8_t kAnd = 0xA0;
constexpr uint8_t kOr = 0xA1;
constexpr uint8_t kNot = 0xA2;
constexpr uint8_t kEqualityMatch = 0xA3;
constexpr uint8_t kSubstrings = 0xA4;
constexpr uint8_t kGreaterOrEqual = 0xA5;
constexpr uint8_t kLessOrEqual = 0xA6;
constexpr uint8_t kPresent = 0x87;
constexpr uint8_t kApproxMatch = 0xA8;
constexpr uint8_t kInitial = 0x80;
constexpr uint8_t kAny = 0x81;
constexpr uint8_t kFinal = 0x82;
constexpr char kEscape = '\\';

// Wider than the plain spaces accepted around the outermost filter, so operands may also be split
// over lines.
bool IsListSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The ')' that matches the '(' at `p`, or null. Counting, not recursion: any depth is fine.
const char* MatchingClose(const char* p, const char* end) {
    // For "(a(b)c)" the depth goes 1, 2, 1, 0 and the last character is returned. An escaped
    // parenthesis is stepped over and does not count.
    size_t depth = 0;
    for (; p < end; ++p) {
        if (*p == kEscape) {
            if (++p == end) return nullptr;
            continue;
        }
        if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            if (depth == 0) return nullptr;
            if (--depth == 0) return p;
        }
    }
    return nullptr;
}

// Every parenthesis has its partner and no backslash ends the text.
bool Balanced(const char* p, const char* end) {
    // Order matters as well as number: "a)(b" has one of each but fails at the first.
    size_t depth = 0;
    for (; p < end; ++p) {
        if (*p == kEscape) {
            if (++p == end) return false;
        } else if (*p == '(') {
            ++depth;
        } else if (*p == ')') {
            if (depth == 0) return false;
            --depth;
        }
    }
    return depth == 0;
}

// The two text members are scratch space shared by all levels of the recursion. That works because
// Item copies them into a writer before it returns or uses them again.
class FilterWriter {
public:
    // The parenthesised filter from `open` to its matching `close`.
    int Filter(const char* open, const char* close, int depth, BerWriter& out) {
        const char* inner = open + 1;
        // "()" fails the first test and goes to Item, which refuses it for want of an '='.
        if (inner < close && (*inner == '&' || *inner == '|' || *inner == '!')) {
            // Bounds the recursion through List, which would otherwise be as deep as the text
            // asks. Only operators count: the outermost has depth 0, and items may stand below the
            // deepest one allowed.
            if (depth >= kLdapMaxFilterDepth) return kLdapInvalidFilter;
            const uint8_t tag = *inner == '&' ? kAnd : *inner == '|' ? kOr : kNot;
            BerWriter children;
            if (const int code = List(inner + 1, close, depth + 1, children)) return code;
            return out.AppendElement(children, tag);
        }
        return Item(inner, close, out);
    }

    // One item without its parentheses.
    int Item(const char* p, const char* end, BerWriter& out) {
        // The type runs to the first '=' that is not escaped.
        const char* equals = nullptr;
        // The character just before the '=' and whether it was unescaped, needed to recognize the
        // two-character operators.
        char last = 0;
        bool lastPlain = false;
        for (const char* q = p; q < end && !equals; ++q) {
            if (*q == kEscape) {
                if (++q == end) return kLdapInvalidFilter;
                last = *q;
                lastPlain = false;
                continue;
            }
            if (*q == '=') {
                equals = q;
                break;
            }
            if (*q == '(' || *q == ')') return kLdapInvalidFilter;
            last = *q;
            lastPlain = true;
        }
        if (!equals) return kLdapInvalidFilter;
        const char* typeEnd = equals;
        uint8_t tag = kEqualityMatch;
        // "age>=5" gives the type "age", greater-or-equal and the value "5". In "age\>=5" the sign
        // is escaped, so it belongs to the type and the test is for equality.
        if (lastPlain && (last == '<' || last == '>' || last == '~')) {
            tag = last == '<' ? kLessOrEqual : last == '>' ? kGreaterOrEqual : kApproxMatch;
            --typeEnd;
        }
        // Refuses an empty type, as in "=x" or ">=5".
        if (typeEnd == p) return kLdapInvalidFilter;
        if (!Unescape(p, typeEnd, &type_)) return kOutOfMemory;
        const char* value = equals + 1;

        BerWriter item;
        // A lone star asks whether the attribute is present, and only the type is sent. An escaped
        // star takes two characters, so it is not caught here and stays a value.
        if (tag == kEqualityMatch && end - value == 1 && *value == '*')
            return out.AppendOctetString(type_.c_str(), type_.size(), kPresent);
        // Stars are wildcards for equality only; after the other operators they are ordinary
        // characters of the value.
        if (tag == kEqualityMatch && HasPlainStar(value, end)) {
            BerWriter pieces;
            const char* start = value;
            // Runs up to and including end, so that the last piece is closed like the others.
            // "a*b*c" gives initial a, any b, final c; "*b*" gives only any b, since empty pieces
            // are left out.
            for (const char* q = value;; ++q) {
                if (q < end && *q == kEscape) {
                    // Together with the loop's own step this passes both characters. A backslash
                    // ending the value would carry q past end and miss the exit, so callers must
                    // rule it out, as MatchingClose and Balanced do.
                    ++q;
                    continue;
                }
                if (q < end && *q != '*') continue;
                // A star is known to exist, so the first piece never reaches end and cannot be the
                // final one too.
                const uint8_t kind = start == value ? kInitial : q == end ? kFinal : kAny;
                if (q > start) {
                    if (!Unescape(start, q, &value_)) return kOutOfMemory;
                    if (const int code =
                            pieces.AppendOctetString(value_.c_str(), value_.size(), kind))
                        return code;
                }
                if (q == end) break;
                start = q + 1;
            }
            int code = item.AppendOctetString(type_.c_str(), type_.size());
            if (code == 0) code = item.AppendElement(pieces, kBerSequence);
            return code ? code : out.AppendElement(item, kSubstrings);
        }
        if (!Unescape(value, end, &value_)) return kOutOfMemory;
        int code = item.AppendOctetString(type_.c_str(), type_.size());
        if (code == 0) code = item.AppendOctetString(value_.c_str(), value_.size());
        return code ? code : out.AppendElement(item, tag);
    }

private:
    // Parenthesised filters separated by white space.
    int List(const char* p, const char* end, int depth, BerWriter& out) {
        // Here end is the closing parenthesis of the enclosing operator, so a match cannot be
        // found outside it.
        for (;;) {
            while (p < end && IsListSpace(*p)) ++p;
            if (p == end) return 0;
            if (*p != '(') return kLdapInvalidFilter;
            const char* close = MatchingClose(p, end);
            if (!close) return kLdapInvalidFilter;
            if (const int code = Filter(p, close, depth, out)) return code;
            p = close + 1;
        }
    }

    static bool HasPlainStar(const char* p, const char* end) {
        for (; p < end; ++p) {
            if (*p == kEscape)
                ++p;
            else if (*p == '*')
                return true;
        }
        return false;
    }

    // The text without its escaping backslashes (the caller made sure none ends it).
    static bool Unescape(const char* p, const char* end, TextValue* out) {
        // Copies the stretches between backslashes. For "a\*b" it appends "a", then "*b".
        out->Clear();
        const char* run = p;
        for (; p < end; ++p) {
            if (*p != kEscape) continue;
            if (!out->Append(run, static_cast<size_t>(p - run))) return false;
            // The run starts at the escaped character and the loop then steps past it, so a
            // doubled backslash yields one. Whatever follows a backslash is taken as it stands:
            // "\2a" becomes "2a".
            run = ++p;
        }
        return out->Append(run, static_cast<size_t>(end - run));
    }

    TextValue type_;
    TextValue value_;
};

}  // namespace

// Null or blank text is an invalid filter. As the directory client builds its request before
// connecting, such a search sends nothing.
int AppendLdapFilter(const char* text, size_t length, BerWriter& out) {
    const char* p = text ? text : "";
    const char* end = p + (text ? length : 0);
    while (p < end && *p == ' ') ++p;
    if (p == end) return kLdapInvalidFilter;
    FilterWriter writer;
    // Collects the result apart from out, which already holds the first fields of the search
    // request.
    BerWriter filter;
    int code;
    if (*p == '(') {
        const char* close = MatchingClose(p, end);
        if (!close) return kLdapInvalidFilter;
        code = writer.Filter(p, close, 0, filter);
        // One filter is what a search carries; a second would stand where the attributes go.
        for (p = close + 1; code == 0 && p < end; ++p)
            if (*p != ' ') code = kLdapInvalidFilter;
    } else {
        // Without parentheses the item runs to the end; a stray parenthesis is no value.
        if (!Balanced(p, end)) return kLdapInvalidFilter;
        // Leading spaces are gone by now, but trailing ones belong to the value: "cn=a " looks for
        // "a ".
        code = writer.Item(p, end, filter);
    }
    if (code != 0) return code;
    return out.AppendBytes(filter.Data(), filter.Length()) ? 0 : kOutOfMemory;
}

}  // namespace tessaro
