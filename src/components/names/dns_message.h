// DNS messages (RFC 1035) as the mail-exchanger query needs them: the query, and a reply taken
// apart into its header, its question and its answer records. Replies are outside input:
// nothing here reads past the length it is given, follows a compression pointer that does
// not point back, follows more than a bounded number of them, or gives a name longer than a
// name may be. Label bytes that would change a name's meaning as text ('.', '\', bytes that
// are not printable) come escaped as in master files ("\.", "\\", "\DDD").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::dns {

inline constexpr size_t kHeaderLength = 12;
inline constexpr size_t kMaxNameLength = 255;  // on the wire, length bytes and root included
inline constexpr size_t kMaxLabelLength = 63;
// A name has at most 127 labels; no honest name needs more jumps than that.
inline constexpr int kMaxPointerJumps = 127;
inline constexpr uint16_t kTypeMx = 15;
inline constexpr uint16_t kClassIn = 1;

// `name` in wire form: its dot-separated labels, each after its length byte, then a 0 byte. A
// trailing dot adds no label ("." alone is the root). False for an empty label elsewhere, a
// label over 63 bytes or a name over 255 bytes: sent as they stand, their bytes would be read
// as other labels, types or classes than the ones written.
bool EncodeName(std::string_view name, std::string* wire);

// The query for the mail exchangers of `name`: recursion desired, one question, type MX,
// class IN. False when EncodeName refuses the name.
bool BuildMxQuery(uint16_t id, std::string_view name, std::string* query);

struct Header {
    uint16_t id = 0;
    bool response = false;  // QR
    uint8_t opcode = 0;
    bool truncated = false;  // TC
    uint8_t rcode = 0;
    uint16_t questions = 0;
    uint16_t answers = 0;
};

struct Record {
    std::string owner;  // text form, no trailing dot
    uint16_t type = 0;
    uint16_t klass = 0;
    uint32_t ttl = 0;
    // MX records of class IN: the preference and the exchange's name.
    uint16_t preference = 0;
    std::string exchange;
    bool IsMx() const { return type == kTypeMx && klass == kClassIn; }
};

struct Reply {
    Header header;
    bool hasQuestion = false;
    std::string questionText;  // the first question's name, text form
    std::string questionWire;  // ... and uncompressed wire form, for matching
    uint16_t questionType = 0;
    uint16_t questionClass = 0;
    // The answer records, in order. A truncated reply (TC) keeps those that are complete.
    std::vector<Record> answers;
};

enum class ParseResult {
    kShort,  // fewer bytes than a header
    kOk,
    kMalformed,  // a name, record or count the message does not hold
};

// Takes apart the header, the questions (the first one is kept) and the answer records.
// Authority and additional records are not read.
ParseResult ParseReply(const uint8_t* data, size_t length, Reply* reply);

// Decodes the name at *offset into its text and uncompressed wire form and moves *offset past
// the name's bytes at that place. False when the name is not well formed or runs past the end.
bool DecodeName(const uint8_t* data, size_t length, size_t* offset, std::string* text,
                std::string* wire);

// Whether two names in wire form are the same name (ASCII letters compare without case).
bool SameName(std::string_view a, std::string_view b);

}  // namespace tessaro::dns
