// What the directory client reads from its server: one LDAPMessage taken apart, the attribute
// table a search entry fills, and the standard texts of the result codes. No sockets here, so
// that the reader can be driven by any bytes at all.
#pragma once

#include <cstdint>

#include "ber/ber_writer.h"
#include "frame/text_value.h"

namespace tessaro {

inline constexpr int32_t kLdapMaxAttributes = 64;
// A response that announces more than this is taken as a broken stream: the connection could
// otherwise be made to hold any amount of memory.
inline constexpr size_t kLdapMaxMessageSize = size_t{16} << 20;

// protocolOp tags of the responses.
inline constexpr uint8_t kLdapBindResponse = 0x61;
inline constexpr uint8_t kLdapSearchEntry = 0x64;
inline constexpr uint8_t kLdapSearchDone = 0x65;
inline constexpr uint8_t kLdapModifyResponse = 0x67;
inline constexpr uint8_t kLdapAddResponse = 0x69;
inline constexpr uint8_t kLdapDeleteResponse = 0x6B;
inline constexpr uint8_t kLdapModifyRdnResponse = 0x6D;
inline constexpr uint8_t kLdapCompareResponse = 0x6F;

struct LdapAttributeRow {
    TextValue type;  // empty: one more value of the attribute above
    TextValue value;
    int32_t modOp = 0;
};

class LdapAttributeTable {
public:
    int32_t Count() const { return count_; }
    // Rows from `count` on are emptied and their operation becomes 0 (0 <= count <= 64).
    void Resize(int32_t count);
    LdapAttributeRow& Row(int32_t index) { return rows_[index]; }
    const LdapAttributeRow& Row(int32_t index) const { return rows_[index]; }
    // A search entry's attribute list: each value takes one row, the first of its attribute
    // with the type; attributes without values take none; rows stop at 64. The count is what
    // was filled; later rows keep what they held. 0, 446, 447 or 200.
    int Fill(BerBytes attributeList);
    void Free();

private:
    LdapAttributeRow rows_[kLdapMaxAttributes];
    int32_t count_ = 0;
};

// The byte stream from the server split into whole messages.
class LdapStream {
public:
    enum class Next : uint8_t {
        Message,  // a whole message is at the front
        More,     // the front message has not arrived whole yet
        Broken,   // the front cannot be framed, or announces more than kLdapMaxMessageSize
    };

    // False when memory runs out; the bytes are then dropped.
    bool Append(const void* bytes, size_t length);
    // The message at the front, or why there is none. A message stays valid until Compact or
    // Clear, so that Pop may take it off first.
    Next Front(BerBytes* message);
    void Pop(size_t size) { offset_ += size; }
    // Gives up the bytes of the messages taken off.
    void Compact();
    void Clear();

private:
    BerWriter buffer_;
    size_t offset_ = 0;
};

// One response. Results fill resultCode, matchedDn and errorMessage; an entry fills
// objectName and attributes; another op only `op`.
struct LdapResponse {
    int32_t messageId = 0;
    uint8_t op = 0;
    int32_t resultCode = 0;
    BerBytes matchedDn;
    BerBytes errorMessage;
    BerBytes objectName;
    BerBytes attributes;
};

// The LDAPMessage held by `message` (one whole element). 0, 446 or 447.
int DecodeLdapResponse(BerBytes message, LdapResponse* response);
// A response that carries an LDAPResult (search done included).
bool IsLdapResult(uint8_t op);
// "[no such object]" and the rest of RFC 1777's codes; "" for others.
const char* LdapResultText(int32_t code);

}  // namespace tessaro
