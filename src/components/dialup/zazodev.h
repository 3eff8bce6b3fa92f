// The dial-up component: dials, watches and hangs up Remote Access connections and lists the
// phone-book entries and the active connections. It owns a hidden window but no socket: the
// window receives the dial's progress as the registered "RasDialEvent" message. A dial is
// synchronous for the host; its progress is raised as events while the dial waits.
//
// Passwords: a dial of an entry reads the entry's stored password from the service into the
// dial record only. It never reaches a property, an event or an error text. The record is the
// object's own, since the library may read it while the attempt runs, and it is wiped when the
// dial ends (as is the credentials record at once). `Password` holds only what the host itself
// wrote, for dials without an entry.
#pragma once

#include <cstdint>
#include <span>

#include "components/dialup/remote_access_library.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "net/socket_window.h"
#include "platform/remote_access_api.h"
#include "tessaro/tessaro.h"

namespace tessaro {

inline constexpr int kZazOdevBusy = TESSARO_ZAZODEV_BUSY;
inline constexpr const char* kZazOdevBusyText = "Busy performing current action.";
// A hung-up line is asked for its state this often until it is gone.
inline constexpr uint32_t kHangUpPollMilliseconds = 500;
// Room for this many connections when the library does not tell how many there are.
inline constexpr uint32_t kDefaultConnectionRoom = 10;
inline constexpr const char* kNoErrorText = "OK";

class ZazOdev final : public WithProperties<ZazOdev, SocketWindow> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    void Destroy() override;
    bool ActionRunning() const override { return action_ != 0; }
    bool KeepsTextOf(int code) const override;

    // The component's slots, one event each.
    virtual void OnConnectedEntry(ras::Handle handle, const char* entryName, const char* deviceType,
                                  const char* deviceName, const char* stateDescription);
    virtual void OnError(int code, const char* description);
    virtual void OnPhoneBookEntry(const char* entryName);
    virtual void OnConnectionStatus(uint32_t state, uint32_t error, const char* stateDescription,
                                    const char* errorDescription);

    int GetAction() const { return action_; }
    // Only the low 8 bits of the value select the action; every value is taken.
    int PutAction(int32_t index, intptr_t value, int32_t length);

private:
    int RunAction(uint8_t action);
    int Dial();
    // Hangs `handle` up and follows it until the library no longer knows it.
    int HangUp(ras::Handle handle);
    int Abort();
    int ListEntries();
    int ListConnections();
    void DialEvent(uint32_t state, uint32_t error);
    // Ends the attempt in progress at once (no following).
    void DropAttempt();
    // Records a Remote Access error of the action and returns it.
    int RasFailure(uint32_t error);
    // Waits `milliseconds` on the wait step; false when the wait was ended.
    bool Pause(uint32_t milliseconds);
    const char* PhoneBookArgument() const;
    void RaiseStatus(uint32_t state, uint32_t error);

    uint8_t action_ = 0;
    char entryName_[ras::kMaxEntryName + 1] = {};
    char phoneBook_[ras::kMaxEntryName + 1] = {};
    char phoneNumber_[ras::kMaxPhoneNumber + 1] = {};
    char callbackNumber_[ras::kMaxCallbackNumber + 1] = {};
    char userName_[ras::kMaxUserName + 1] = {};
    char password_[ras::kMaxPassword + 1] = {};
    char domain_[ras::kMaxDomain + 1] = {};
    uint32_t connectionHandle_ = 0;
    ras::Handle dialHandle_ = 0;
    uint32_t lastRasError_ = 0;
    bool dialFinished_ = false;
    bool dialAborted_ = false;
    bool dialCancelled_ = false;  // the host aborted the attempt
    bool dialWaitEnded_ = false;  // a wait step inside the dial was ended
    uint32_t progressMessage_ = ras::kDialEventFallbackMessage;
    ras::DialParams params_ = {};
    RemoteAccessLibrary library_;
};

}  // namespace tessaro
