// The directory client (LDAP version 2, RFC 1777) over one TCP connection. Writing an action
// sends one request and returns once it is sent; the client never waits for a response. What
// the server sends is decoded as whole messages arrive and reported as events with the
// message identifier, which the host pairs with its requests. Only the bind waits, for the
// connection to open.
#pragma once

#include <cstdint>
#include <span>

#include "ber/ber_writer.h"
#include "components/directory/ldap_message.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

inline constexpr uint16_t kLdapPort = 389;
inline constexpr int32_t kLdapVersion = 2;
// Received bytes are read in blocks of this size.
inline constexpr int32_t kLdapReceiveBlock = 0xFFFF;

inline constexpr int kLdapInvalidIndex = 331;
inline constexpr const char* kLdapInvalidIndexText = "Invalid attribute index (out of range).";
inline constexpr int kLdapTooManyAttributes = 332;
inline constexpr const char* kLdapTooManyAttributesText =
    "Value exceeds maximum number of attributes allowed.";
inline constexpr int kLdapInvalidAction = 333;
inline constexpr const char* kLdapInvalidActionText = "Invalid Action code";
inline constexpr int kLdapBusy = 334;
inline constexpr const char* kLdapBusyText = "Busy performing current action.";
inline constexpr int kLdapUnknownResponse = 336;
inline constexpr const char* kLdapUnknownResponseFormat = "unknown response type: %d.";
inline constexpr const char* kLdapReceiveOutOfMemoryText = "Out of memory while receiving data.";
inline constexpr const char* kLdapDecodeErrorText = "Error decoding incoming data.";

class LDAP final : public WithProperties<LDAP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    void CloseDone(int code) override;
    // Raw bytes: collected until whole messages have arrived, which are then decoded.
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnError(int code, const char* description) override;

private:
    int PutAction(int32_t action);
    int Perform(int action) override;
    int Bind();
    // Builds the protocolOp content of `action` into op_ and its tag; nothing is sent.
    int BuildOperation(int action, uint8_t* tag);
    int BuildAttributes(bool modify);
    // One LDAPMessage with the next MessageId around `op`, sent whole. A secret message is
    // wiped from memory once it is gone.
    int SendMessage(uint8_t tag, BerWriter& op, bool secret);
    void ClearResult();

    void DecodeReceived();
    void MessageIn(BerBytes message);
    void StoreResult(const LdapResponse& response);
    // The stream cannot be followed any more: reported, emptied and closed.
    void StreamBroken();
    void RaiseError(int code, const char* text);

    // Indexed attribute rows: 0 to AttrCount - 1.
    bool ValidRow(int32_t index);
    int SetAttrCount(int32_t count);
    int32_t AttrCount() const { return attributes_.Count(); }
    int32_t GetAttrModOp(int32_t index);
    int SetAttrModOp(int32_t index, int32_t op);
    const char* GetAttrType(int32_t index);
    int SetAttrType(int32_t index, const char* text);
    const char* GetAttrValue(int32_t index);
    int SetAttrValue(int32_t index, const char* text);
    int32_t ResultCode() const { return resultCode_; }
    const char* ResultDescription() const { return resultDescription_.c_str(); }
    const char* ResultDn() const { return resultDn_.c_str(); }

    int32_t abandonMessageId_ = 0;
    int32_t messageId_ = 1;
    TextValue dn_;
    TextValue password_;
    TextValue newRdn_;
    bool deleteOldRdn_ = false;
    int32_t searchScope_ = 2;
    int32_t searchDerefAliases_ = 0;
    int32_t searchSizeLimit_ = 0;
    int32_t searchTimeLimit_ = 0;
    bool searchReturnValues_ = true;
    TextValue searchFilter_;
    LdapAttributeTable attributes_;
    int32_t resultCode_ = 0;
    TextValue resultDescription_;
    TextValue resultDn_;

    LdapStream received_;
    // Changes whenever received_ is emptied from outside the decoding loop.
    uint32_t receivedEpoch_ = 0;
    bool decoding_ = false;
    BerWriter op_;
    BerWriter part_;
    BerWriter message_;
};

}  // namespace tessaro
