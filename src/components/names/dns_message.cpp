/*
 * Writes the query for a domain's mail exchangers and takes the replies apart. BuildMxQuery puts a
 * fixed 12-byte header before the labels that EncodeName makes of the name. ParseReply walks the
 * message with one offset through header, questions and answers; DecodeName moves that offset past
 * each name, even when the name goes on elsewhere through a pointer. Names come back as escaped
 * text and as uncompressed wire form, the form SameName compares.
 */
#include "components/names/dns_message.h"

#include <cstdio>

namespace tessaro::dns {
namespace {

constexpr uint8_t kPointerBits = 0xC0;
constexpr uint8_t kRecursionDesired = 0x01;
constexpr size_t kFixedRecordLength = 10;  // type, class, TTL, data length
constexpr size_t kQuestionTail = 4;        // type and class

uint16_t Read16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Read32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void Put16(std::string* out, uint16_t v) {
    out->push_back(static_cast<char>(v >> 8));
    out->push_back(static_cast<char>(v & 0xFF));
}

void AppendEscaped(std::string* text, const uint8_t* label, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = label[i];
        if (c == '.' || c == '\\') {
            text->push_back('\\');
            text->push_back(static_cast<char>(c));
        } else if (c < 0x21 || c > 0x7E) {
            // Backslash, three digits and the final 0 fill the five bytes; a space becomes "\032".
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03u", c);
            text->append(escaped);
        } else {
            text->push_back(static_cast<char>(c));
        }
    }
}

char Folded(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EncodeName(std::string_view name, std::string* wire) {
    wire->clear();
    // With the dot gone, "." is empty like "" and yields just the root byte. Only one dot is
    // dropped, so "a.." still has an empty label: the loop runs once more with start equal to the
    // size and refuses it.
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    size_t start = 0;
    while (!name.empty() && start <= name.size()) {
        size_t end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        const size_t length = end - start;
        if (length == 0 || length > kMaxLabelLength) return false;
        wire->push_back(static_cast<char>(length));
        wire->append(name.substr(start, length));
        start = end + 1;
    }
    wire->push_back('\0');
    return wire->size() <= kMaxNameLength;
}

bool BuildMxQuery(uint16_t id, std::string_view name, std::string* query) {
    std::string wire;
    if (!EncodeName(name, &wire)) return false;
    // Cleared only after the name is accepted, so a refused name leaves the caller's query as it
    // was.
    query->clear();
    Put16(query, id);
    query->push_back(static_cast<char>(kRecursionDesired));
    query->push_back('\0');
    Put16(query, 1);  // one question, no records
    Put16(query, 0);
    Put16(query, 0);
    Put16(query, 0);
    query->append(wire);
    Put16(query, kTypeMx);
    Put16(query, kClassIn);
    return true;
}

bool DecodeName(const uint8_t* data, size_t length, size_t* offset, std::string* text,
                std::string* wire) {
    text->clear();
    wire->clear();
    size_t at = *offset;
    size_t resume = 0;  // where the caller goes on: after the first pointer, if any
    bool jumped = false;
    int jumps = 0;
    size_t wireLength = 1;  // the root byte
    for (;;) {
        // Failures return before *offset is written; text and wire may then hold part of the name.
        if (at >= length) return false;
        const uint8_t n = data[at];
        if (n == 0) {
            if (!jumped) resume = at + 1;
            break;
        }
        if ((n & kPointerBits) == kPointerBits) {
            if (at + 1 >= length) return false;
            // The low six bits and the next byte give an offset from the message's start: C0 0C
            // leads to byte 12, right after the header.
            const size_t target = static_cast<size_t>(((n & ~kPointerBits) << 8) | data[at + 1]);
            // Only backwards, so that no chain can loop; and a bounded number of times.
            if (target >= at || ++jumps > kMaxPointerJumps) return false;
            if (!jumped) resume = at + 2;
            jumped = true;
            at = target;
            continue;
        }
        if (n > kMaxLabelLength) return false;  // the reserved label types
        if (at + 1 + n > length) return false;
        wireLength += 1 + n;
        // Tested before the label is appended. The limit also stops a name whose pointer leads
        // back to its own labels, as each round adds to the length.
        if (wireLength > kMaxNameLength) return false;
        if (!text->empty()) text->push_back('.');
        AppendEscaped(text, data + at + 1, n);
        wire->append(reinterpret_cast<const char*>(data + at), 1 + n);
        at += 1 + n;
    }
    wire->push_back('\0');
    *offset = resume;
    return true;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The length bytes are compared as well, so label borders must match. In wire form they are at
    // most 63, below 'A' (65), and folding never changes them.
    for (size_t i = 0; i < a.size(); ++i)
        if (Folded(a[i]) != Folded(b[i])) return false;
    return true;
}

ParseResult ParseReply(const uint8_t* data, size_t length, Reply* reply) {
    if (length < kHeaderLength) return ParseResult::kShort;
    Header& h = reply->header;
    h.id = Read16(data);
    h.response = (data[2] & 0x80) != 0;
    h.opcode = static_cast<uint8_t>((data[2] >> 3) & 0x0F);
    h.truncated = (data[2] & 0x02) != 0;
    h.rcode = static_cast<uint8_t>(data[3] & 0x0F);
    h.questions = Read16(data + 4);
    h.answers = Read16(data + 6);
    reply->answers.clear();
    // The question fields keep the values of an earlier call until a question is read; only
    // hasQuestion tells whether they count.
    reply->hasQuestion = false;

    // A truncated reply may end anywhere: what is complete counts. Otherwise the message must
    // hold everything its counts promise.
    const ParseResult cut = h.truncated ? ParseResult::kOk : ParseResult::kMalformed;
    size_t at = kHeaderLength;
    std::string text, wire;
    for (uint16_t q = 0; q < h.questions; ++q) {
        if (at >= length) return cut;
        if (!DecodeName(data, length, &at, &text, &wire)) return ParseResult::kMalformed;
        if (at + kQuestionTail > length) return cut;
        if (q == 0) {
            reply->hasQuestion = true;
            reply->questionText = text;
            reply->questionWire = wire;
            reply->questionType = Read16(data + at);
            reply->questionClass = Read16(data + at + 2);
        }
        at += kQuestionTail;
    }
    for (uint16_t a = 0; a < h.answers; ++a) {
        if (at >= length) return cut;
        Record r;
        if (!DecodeName(data, length, &at, &r.owner, &wire)) return ParseResult::kMalformed;
        if (at + kFixedRecordLength > length) return cut;
        r.type = Read16(data + at);
        r.klass = Read16(data + at + 2);
        r.ttl = Read32(data + at + 4);
        const size_t dataLength = Read16(data + at + 8);
        at += kFixedRecordLength;
        if (at + dataLength > length) return cut;
        // Other types are kept as well, with owner, type, class and TTL but not their data.
        if (r.IsMx()) {
            // The preference, then the exchange, whose own bytes lie inside the record.
            if (dataLength < 3) return ParseResult::kMalformed;
            r.preference = Read16(data + at);
            // Pointers lead back only, so everything the name reads lies before the record's
            // end.
            size_t name = at + 2;
            // The length given is the record's end, but the buffer starts at the message, because
            // pointers count from there.
            if (!DecodeName(data, at + dataLength, &name, &r.exchange, &wire))
                return ParseResult::kMalformed;
        }
        reply->answers.push_back(std::move(r));
        // Moves by the stated length and not by where the exchange's name ended, so the next
        // record's start does not depend on that name.
        at += dataLength;
    }
    return ParseResult::kOk;
}

}  // namespace tessaro::dns
