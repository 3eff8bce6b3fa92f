// SNMP version 1 messages (RFC 1157) built from and read into the component's object table.
// No sockets here, so that the reader can be driven by any bytes at all.
#pragma once

#include <cstdint>

#include "ber/ber_writer.h"
#include "frame/text_value.h"

namespace tessaro {

inline constexpr int32_t kSnmpMaxObjects = 64;
inline constexpr int32_t kSnmpVersion1 = 0;

inline constexpr uint8_t kSnmpGetRequest = 0xA0;
inline constexpr uint8_t kSnmpGetNextRequest = 0xA1;
inline constexpr uint8_t kSnmpGetResponse = 0xA2;
inline constexpr uint8_t kSnmpSetRequest = 0xA3;
inline constexpr uint8_t kSnmpTrap = 0xA4;

// Value types: the tag the value travels with.
inline constexpr uint16_t kSnmpInteger = 0x02;
inline constexpr uint16_t kSnmpOctetString = 0x04;
inline constexpr uint16_t kSnmpNull = 0x05;
inline constexpr uint16_t kSnmpIpAddress = 0x40;
inline constexpr uint16_t kSnmpCounter = 0x41;
inline constexpr uint16_t kSnmpGauge = 0x42;
inline constexpr uint16_t kSnmpTimeTicks = 0x43;
inline constexpr uint16_t kSnmpCounter64 = 0x46;
inline constexpr uint16_t kSnmpUnsigned = 0x47;

inline constexpr int kSnmpBadVersion = 305;
inline constexpr int kSnmpBadPdu = 306;

struct SnmpObject {
    TextValue id;  // dotted object identifier
    uint16_t type = kSnmpOctetString;
    TextValue value;  // text for the number types, the bytes for the others
};

class SnmpObjectTable {
public:
    int32_t Count() const { return count_; }
    // Slots from `count` on are emptied and get type 4 (0 <= count <= 64).
    void Resize(int32_t count);
    SnmpObject& Slot(int32_t index) { return slots_[index]; }
    const SnmpObject& Slot(int32_t index) const { return slots_[index]; }
    void Free();

    // Fills the slots from a variable-binding list, up to 64; the count is the slots filled,
    // later slots keep what they held. 0, 446, 447 or 200.
    int Fill(BerBytes bindings);
    // Appends the list of the first Count() slots as one SEQUENCE.
    int AppendBindings(BerWriter& out, uint32_t (*parseAddress)(const char*)) const;

private:
    SnmpObject slots_[kSnmpMaxObjects];
    int32_t count_ = 0;
};

// What a message to send carries besides the bindings.
struct SnmpOutgoing {
    const char* community = "";
    size_t communityLength = 0;
    uint8_t pdu = kSnmpGetRequest;
    int32_t requestId = 0;
    int32_t errorStatus = 0;
    int32_t errorIndex = 0;
    // Traps.
    const char* enterprise = "";
    uint32_t agentAddress = 0;  // network byte order
    int32_t genericTrap = 0;
    int32_t specificTrap = 0;
    int32_t timeStamp = 0;
};

// The message as one datagram into `out`. IpAddress values are parsed by `parseAddress`.
int BuildSnmpMessage(const SnmpOutgoing& message, const SnmpObjectTable& objects, BerWriter& out,
                     uint32_t (*parseAddress)(const char*));

// What a received message carried besides the bindings, which go into the object table.
struct SnmpIncoming {
    BerBytes community;
    uint8_t pdu = 0;
    int32_t requestId = 0;
    int32_t errorStatus = 0;
    int32_t errorIndex = 0;
    char enterprise[kOidTextSize] = {};
    uint8_t agentAddress[4] = {};
    int32_t genericTrap = 0;
    int32_t specificTrap = 0;
    int32_t timeStamp = 0;
};

// One datagram: 0, 305 (not version 1), 306 (another PDU), or 446, 447, 200 from decoding.
// The table may hold part of the bindings after a failure.
int ReadSnmpMessage(BerBytes datagram, SnmpIncoming* message, SnmpObjectTable& objects);

}  // namespace tessaro
