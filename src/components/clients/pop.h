// The mailbox client: logs in, reports the number and sizes of the messages, retrieves a
// message (its header lines and body lines as events, the body also into a local file) or its
// first lines, and deletes messages. Every action runs synchronously inside the Set that
// starts it.
#pragma once

#include <cstdint>
#include <span>

#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

inline constexpr uint16_t kPopPort = 110;

inline constexpr int kPopRefused = 171;
inline constexpr int kPopConnectionError = 172;
// The connection closed while a message was arriving, before its end line.
inline constexpr int kPopMessageCutOff = 173;
inline constexpr const char* kPopMessageCutOffText =
    "Connection closed before the end of the message.";
inline constexpr int kPopBusy = 174;
inline constexpr const char* kPopBusyText = "Busy performing current action.";
inline constexpr int kPopLineBreak = 175;
inline constexpr const char* kPopUserLineBreakText = "User must not contain CR, LF or NUL.";
inline constexpr const char* kPopPasswordLineBreakText = "Password must not contain CR, LF or NUL.";
inline constexpr const char* kPopCommandLineBreakText = "Command must not contain CR, LF or NUL.";
// The 16-bit values refuse what they cannot hold: cut, 65537 would name message 1.
inline constexpr int kPopValueOutOfRange = 176;
inline constexpr const char* kPopMessageNumberRangeText =
    "MessageNumber must be between 0 and 65535.";
inline constexpr const char* kPopTopLinesRangeText = "TopLines must be between 0 and 65535.";
inline constexpr intptr_t kPopMax16 = 65535;

inline constexpr const char* kPopConnectingNote = "Connecting to mail server.";
inline constexpr const char* kPopConnectedNote = "Connected.";
inline constexpr const char* kPopDisconnectedNote = "Disconnected.";
inline constexpr const char* kPopForcingNote = "Forcing disconnection from mail server.";
inline constexpr const char* kPopConnectFailedFormat = "Failed to connect: %s";
inline constexpr const char* kPopDisconnectedFormat = "Disconnected: %s";

class POP final : public WithProperties<POP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    void OnHeaderLine(const char* field, const char* value) override;
    void OnHeadersEnd() override;
    void OnBodyLine(int32_t byteCount, char* data, uint16_t length) override;
    void OnMessageEnd() override;

private:
    int Perform(int action) override;
    int Connect();
    int Disconnect();
    int Retrieve();
    // Before RETR: a LocalFile that does not exist yet is created (so a name that cannot be
    // fails before anything is sent), an existing one is left alone until the server has the
    // message. 0 or 302; `created` tells whether the file is this call's.
    int PrepareLocalFile(bool* created);
    // One command and its single reply line: "+" succeeds, anything else fails with 171.
    int Exchange(const char* verb, const char* argument = nullptr);
    int Refused();
    // Read while connected and idle: STAT (count, size) or LIST (one size), else the cache.
    intptr_t MessageCount();
    intptr_t MailboxSize();
    intptr_t MessageSize();
    // Whether a property read may send STAT or LIST now: connected, and no exchange of this
    // object under way that the command would break into.
    bool MayQuery() const;
    // STAT when the status is not known yet; 0 or the failure's code.
    int EnsureStatus();
    void ClearCaches();

    uint16_t topLines_ = 0;
    uint16_t messageNumber_ = 0;
    bool statusKnown_ = false;
    uint32_t messageCount_ = 0;  // as wide as the server's count
    int32_t mailboxSize_ = 0;
    uint16_t listNumber_ = 0;  // 0: no size stored
    int32_t listSize_ = 0;
    TextValue password_;
    TextValue user_;
    TextValue errorText_;
};

}  // namespace tessaro
