/*
 * Finds mail addresses in header text and hands them out as pointer and length into the caller's
 * own string. Nothing is copied or terminated, so a result is valid only while that string is.
 * SenderAddress narrows one value from both ends, while ForEachAddress walks a list once and
 * reports each entry at its comma or at the end of the text.
 */
#include "components/clients/address_list.h"

#include <cstring>

namespace tessaro {
namespace {

// Bytes that can be part of an address; the rest (blanks, control bytes, bytes from 0x80 on)
// only stay in when they fall between two of these.
bool Counts(unsigned char c) {
    return c >= 0x21 && c <= 0x7F;
}

}  // namespace

AddressText SenderAddress(const char* from) {
    AddressText address;
    if (!from) from = "";
    const char* p = from;
    const char* end = from + std::strlen(from);
    if (p < end && *p == '<') ++p;
    if (p < end && end[-1] == '>') --end;
    if (p < end && *p == kRawSenderMark) {
        ++p;
        address.data = p;
        address.length = static_cast<size_t>(end - p);
        address.raw = true;
        return address;
    }
    if (const char* open = static_cast<const char*>(std::memchr(p, '<', end - p))) {
        p = open + 1;
        if (const char* close = static_cast<const char*>(std::memchr(p, '>', end - p))) end = close;
    }
    address.data = p;
    address.length = static_cast<size_t>(end - p);
    return address;
}

int ForEachAddress(const char* list, const std::function<int(const char*, size_t)>& each) {
    if (!list) return 0;
    const char* start = nullptr;  // first counted byte of the current address
    const char* end = nullptr;    // just after its last counted byte
    int depth = 0;
    bool quoted = false;
    bool closed = false;
    // With no counted byte since the last restart there is nothing to report, which is how empty
    // entries are skipped.
    auto flush = [&]() -> int {
        if (!start || end == start) return 0;
        return each(start, static_cast<size_t>(end - start));
    };
    auto restart = [&] {
        start = end = nullptr;
        closed = false;
    };
    for (const char* p = list; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"') quoted = !quoted;
        if (depth > 0) {
            if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0 && start) {
                closed = true;
            }
            continue;
        }
        if (c == '(') {
            depth = 1;
        } else if (c == '<') {
            restart();
        } else if (c == '>') {
            closed = true;
        } else if (c == ',' && !quoted) {
            if (const int code = flush()) return code;
            restart();
        } else if (Counts(c) && !closed) {
            if (!start) start = p;
            end = p + 1;
        }
    }
    return flush();
}

}  // namespace tessaro
