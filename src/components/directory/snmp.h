// SNMP version 1 (RFC 1157) as manager and agent over one datagram socket. Each action sends
// one message at once: no time-out, no retry and no matching of answers to requests. Every
// message that arrives, from any sender, is parsed into the object table and reported with its
// request identifier and sender; the host pairs answers with its requests and decides what to
// do with a community or a sender it does not know. What does not parse is reported as an
// Error event and dropped.
#pragma once

#include <cstdint>
#include <span>

#include "ber/ber_writer.h"
#include "components/directory/snmp_message.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/datagram_socket.h"

namespace tessaro {

inline constexpr uint16_t kSnmpAgentPort = 161;
inline constexpr uint16_t kSnmpTrapPort = 162;
inline constexpr const char* kSnmpDefaultCommunity = "public";

inline constexpr int kSnmpInvalidIndex = 301;
inline constexpr const char* kSnmpInvalidIndexText =
    "Invalid object index: must be in [1..ObjCount].";
inline constexpr int kSnmpTooManyObjects = 302;
inline constexpr const char* kSnmpTooManyObjectsText =
    "Value exceeds maximum number of objects allowed.";
inline constexpr int kSnmpNotAnAddress = 303;
inline constexpr const char* kSnmpNotAnAddressText = "Value must be an IP address.";
inline constexpr int kSnmpInvalidAction = 304;
inline constexpr const char* kSnmpInvalidActionText = "Invalid Action code";
inline constexpr const char* kSnmpBuildErrorText = "Error building SNMP packet.";
inline constexpr const char* kSnmpReceiveErrorText = "SNMP: Error receiving packet.";
inline constexpr const char* kSnmpLocalPortBusyText =
    "You cannot change the LocalPort while the control is Active.";

class SNMP final : public WithProperties<SNMP, DatagramSocket> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    int DataIn(char* data, int32_t length, const char* sourceAddress, uint16_t sourcePort) override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override;
    bool ActionRunning() const override { return action_ != 0; }
    // The bad-index code shares its number with "Interrupted."; its own text stays.
    bool KeepsTextOf(int code) const override;

private:
    template <class>
    friend struct DatagramRows;

    int PutAction(int32_t action);
    void Reset();
    int SendMessage(int action);
    void Report(const SnmpIncoming& message, const char* sourceAddress, uint16_t sourcePort);

    // Indexed object slots: 1 to ObjCount.
    bool ValidSlot(int32_t index);
    int32_t ObjCount() const { return objects_.Count(); }
    int SetObjCount(int32_t count);
    const char* GetObjId(int32_t index);
    int SetObjId(int32_t index, const char* text);
    int32_t GetObjType(int32_t index);
    int SetObjType(int32_t index, int32_t type);
    intptr_t GetObjValue(int32_t index, int32_t* length);
    int SetObjValue(int32_t index, intptr_t value, int32_t length);
    const char* GetAgentAddress();
    int SetAgentAddress(const char* text);
    int32_t CurrentAction() const { return action_; }

    int action_ = 0;
    TextValue community_;
    int32_t errorIndex_ = 0;
    int32_t errorStatus_ = 0;
    int32_t requestId_ = 0;
    uint32_t agentAddress_ = 0;  // network byte order
    char agentAddressText_[16] = {};
    TextValue enterprise_;
    int32_t genericTrap_ = 0;
    int32_t specificTrap_ = 0;
    int32_t timeStamp_ = 0;
    SnmpObjectTable objects_;
    TextValue receivedCommunity_;
    BerWriter message_;
};

}  // namespace tessaro
