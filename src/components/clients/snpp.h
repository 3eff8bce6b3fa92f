// The paging client: identifies the caller when asked to, names the pager, and sends a
// one-line page with MESS or a longer one with DATA (dot-stuffed like a mail body) before
// SEND. Every action runs synchronously inside the Set that starts it.
//
// A text with any line end, a lone CR included, goes with DATA, never inside MESS; the reply
// to the text is judged, so a refused text is not sent on; and after QUIT the client closes
// its end as well.
#pragma once

#include <cstdint>
#include <span>

#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

inline constexpr uint16_t kSnppPort = 444;

inline constexpr int kSnppRefused = 321;
inline constexpr const char* kSnppInvalidActionText = "Invalid action value";
inline constexpr int kSnppConnectionError = 322;
inline constexpr int kSnppBusy = 323;
inline constexpr const char* kSnppBusyText = "Busy performing current action.";
inline constexpr int kSnppNoPagerId = 324;
inline constexpr const char* kSnppNoPagerIdText = "Please specify a PagerID.";
inline constexpr int kSnppLineBreak = 325;
inline constexpr const char* kSnppCommandLineBreakText = "Command must not contain CR, LF or NUL.";
inline constexpr const char* kSnppCallerIdLineBreakText =
    "CallerId must not contain CR, LF or NUL.";
inline constexpr const char* kSnppPagerIdLineBreakText = "PagerID must not contain CR, LF or NUL.";

inline constexpr const char* kSnppConnectingNote = "Connecting to SNPP server.";
inline constexpr const char* kSnppConnectedNote = "Connected.";
inline constexpr const char* kSnppDisconnectedNote = "Disconnected.";
inline constexpr const char* kSnppForcingNote = "Forcing disconnection from mail server.";
inline constexpr const char* kSnppConnectFailedFormat = "Failed to connect: %s";
inline constexpr const char* kSnppDisconnectedFormat = "Disconnected: %s";

class SNPP final : public WithProperties<SNPP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;

private:
    int Perform(int action) override;
    int Connect();
    int Disconnect();
    int SendPage();
    // One command and its reply, judged: help lines ("214") and "1" lines are read on; "2",
    // "3", "8" and "9" succeed; anything else fails with 321.
    int Exchange(const char* verb, const char* argument = nullptr);
    int Judge(int code);
    int Refused();
    // Property 4: always empty.
    const char* Reserved() const { return ""; }

    TextValue callerId_;
    TextValue message_;
    TextValue pagerId_;
    TextValue errorText_;
};

}  // namespace tessaro
