/*
 * Dials, hangs up and lists dial-up connections through the Remote Access library. RunAction binds
 * the library, refuses overlapping actions and turns error numbers into texts. Dial starts an
 * attempt and waits in steps; progress arrives as window messages, which HandleMessage passes to
 * DialEvent, and the flags set there end the wait. The host may abort from inside an event, so
 * code that has raised one must look at the handle and flags again. An attempt's handle stays in
 * dialHandle_ until Dial moves it to connectionHandle_.
 */
#include "components/dialup/zazodev.h"

#include <cstring>
#include <memory>
#include <new>

#include "components/dialup/remote_access_texts.h"
#include "frame/exports.h"
#include "frame/texts.h"

namespace tessaro {
namespace {

// RunAction stores only kDial and kHangUp in action_ while they run; zero there means idle.
enum Action : uint8_t {
    kAbort = TESSARO_ZAZODEV_ACTION_ABORT,
    kDial = TESSARO_ZAZODEV_ACTION_DIAL,
    kHangUp = TESSARO_ZAZODEV_ACTION_HANG_UP,
    kListEntries = TESSARO_ZAZODEV_ACTION_LIST_ENTRIES,
    kListConnections = TESSARO_ZAZODEV_ACTION_LIST_CONNECTIONS,
};

// States that need the host and end an attempt, with the error that a dial ending on them
// without one of its own reports.
constexpr bool IsPausedState(uint32_t state) {
    return state >= ras::kStatePausedFirst && state <= ras::kStatePausedLast;
}
// The last paused state means an expired password; the others report that interaction is needed.
constexpr uint32_t PausedStateError(uint32_t state) {
    return state == ras::kStatePausedLast ? ras::kPasswordExpired : ras::kInteractiveMode;
}
// A number from the error range can arrive in place of a state; DialEvent then takes the number
// itself as the error.
constexpr bool IsErrorState(uint32_t state) {
    return state > ras::kErrorFirst && state <= ras::kErrorLast;
}
// States of the dial's course that need nothing more.
constexpr uint32_t kLastPlainState = 17;

// Overwrites a record that held a password in a way the compiler keeps.
void Wipe(void* record, size_t size) {
    // Writes through a volatile pointer must be carried out, whereas a plain memset of a record
    // that is not read again may be dropped.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(record);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Copies at most N - 1 characters and adds the NUL. The source size bounds the read, because a
// full field may have no NUL of its own. With N = 4, the text abcdef in 7 bytes gives n = 3 and
// abc; a full source of 3 bytes also gives 3, and nothing past it is read.
template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t fromSize) {
    const size_t n = strnlen(from, fromSize < N ? fromSize : N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}
template <size_t N, size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
    CopyText(to, from, M);
}

// A record's text field, NUL-terminated even when the library filled it to the end.
template <size_t N>
const char* Terminated(char (&field)[N]) {
    field[N - 1] = '\0';
    return field;
}

}  // namespace

bool ZazOdev::Initialize() {
    if (!CreateSocketWindow(false)) return false;
    // Registration returns zero on failure, and then the fixed message number is watched instead.
    const uint32_t registered = platform::RegisterWindowMessage(ras::kDialEventMessageName);
    progressMessage_ = registered ? registered : ras::kDialEventFallbackMessage;
    action_ = 0;
    connectionHandle_ = 0;
    dialHandle_ = 0;
    lastRasError_ = 0;
    dialFinished_ = dialAborted_ = dialCancelled_ = dialWaitEnded_ = false;
    return true;
}

void ZazOdev::Destroy() {
    // Connections stay as they are; only a dial that still waits is let go.
    dialFinished_ = true;
    // The password stands in two places, the dial record and the property field, and both are
    // cleared before the window goes.
    Wipe(&params_, sizeof params_);
    Wipe(password_, sizeof password_);
    SocketWindow::Destroy();
}

platform::LResult ZazOdev::HandleMessage(uint32_t message, platform::WParam wParam,
                                         platform::LParam lParam) {
    // For the progress message, wParam holds the connection state and lParam the error; all other
    // messages belong to the base.
    if (message != progressMessage_) return SocketWindow::HandleMessage(message, wParam, lParam);
    DialEvent(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    return 0;
}

// The code alone does not decide: the last error must still be the text that Bind gave for it.
bool ZazOdev::KeepsTextOf(int code) const {
    // By content: the same text constant may have another address in each unit.
    return code == kRasFunctionsMissing && LastError() &&
           std::strcmp(LastError(), kRasFunctionsMissingText) == 0;
}

// --- hooks: one event each ------------------------------------------------------------------

void ZazOdev::OnConnectedEntry(ras::Handle handle, const char* entryName, const char* deviceType,
                               const char* deviceName, const char* stateDescription) {
    Raise(TESSARO_ZAZODEV_CONNECTED_ENTRY,
          {EventParam::Int(static_cast<intptr_t>(handle)), EventParam::Str(entryName),
           EventParam::Str(deviceType), EventParam::Str(deviceName),
           EventParam::Str(stateDescription)});
}

void ZazOdev::OnError(int code, const char* description) {
    Raise(TESSARO_ZAZODEV_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void ZazOdev::OnPhoneBookEntry(const char* entryName) {
    Raise(TESSARO_ZAZODEV_PHONE_BOOK_ENTRY, {EventParam::Str(entryName)});
}

void ZazOdev::OnConnectionStatus(uint32_t state, uint32_t error, const char* stateDescription,
                                 const char* errorDescription) {
    Raise(TESSARO_ZAZODEV_CONNECTION_STATUS,
          {EventParam::Int(static_cast<intptr_t>(state)),
           EventParam::Int(static_cast<intptr_t>(error)), EventParam::Str(stateDescription),
           EventParam::Str(errorDescription)});
}

void ZazOdev::RaiseStatus(uint32_t state, uint32_t error) {
    // Descriptions written into these buffers last only as long as the event. With error 0 the
    // error table is not asked and the fixed text is passed.
    char stateText[kErrorTextBufferSize];
    char errorText[kErrorTextBufferSize];
    OnConnectionStatus(state, error, RemoteAccessStateText(state, stateText),
                       error ? RemoteAccessErrorText(error, errorText) : kNoErrorText);
}

// --- actions ---------------------------------------------------------------------------------

int ZazOdev::PutAction(int32_t, intptr_t value, int32_t) {
    // Only the low byte counts: 257, which is 0x101, runs action 1.
    return RunAction(static_cast<uint8_t>(value & 0xFF));
}

int ZazOdev::RunAction(uint8_t action) {
    // An abort needs no binding: either the dial it ends has already bound the library, or there
    // is nothing to call.
    if (action != kAbort) {
        const char* text = nullptr;
        if (const int code = library_.Bind(&text)) return Fail(code, text);
    }
    // The one overlap allowed is an abort during a dial, which arrives while Dial is still waiting
    // further up the stack. During a hang-up even an abort fails as busy.
    const bool abortingDial = action == kAbort && action_ == kDial;
    if (action_ != 0 && !abortingDial) return Fail(kZazOdevBusy, kZazOdevBusyText);

    lastRasError_ = 0;
    ClearLastError();
    // For an abort inside a dial this is kDial, and putting it back below lets the outer Dial
    // finish as the running action. Otherwise it is zero.
    const uint8_t outer = action_;
    int code = 0;
    switch (action) {
        case kAbort:
            if (abortingDial) code = Abort();
            break;
        case kDial:
            action_ = kDial;
            code = Dial();
            break;
        case kHangUp:
            if (connectionHandle_ == 0) break;
            action_ = kHangUp;
            code = HangUp(connectionHandle_);
            dialAborted_ = true;
            break;
        case kListEntries:
            code = ListEntries();
            break;
        case kListConnections:
            code = ListConnections();
            break;
        // A value without a case does nothing and succeeds, provided the library could be bound.
        default:
            break;
    }
    action_ = outer;
    // An attempt that fails during its course makes Dial return 0, with the error left in
    // lastRasError_ by DialEvent; here it becomes the result of the action.
    if (code == 0) code = static_cast<int>(lastRasError_);
    // Out of memory and interruption are not library errors, so no text is looked up for them.
    if (code == 0 || code == kOutOfMemory || code == kInterrupted) return code;
    SetLastError(RemoteAccessErrorText(static_cast<uint32_t>(code), ErrorBuffer()));
    return code;
}

int ZazOdev::RasFailure(uint32_t error) {
    lastRasError_ = error;
    return static_cast<int>(error);
}

const char* ZazOdev::PhoneBookArgument() const {
    // Null tells the library to use the default phone book.
    return phoneBook_[0] ? phoneBook_ : nullptr;
}

// Returns false when a wait step fails before the time is up. The unsigned difference stays right
// when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32.
bool ZazOdev::Pause(uint32_t milliseconds) {
    const uint32_t start = platform::TickCount();
    while (platform::TickCount() - start < milliseconds)
        if (!WaitStep(*this)) return false;
    return true;
}

// Takes the logon data from the phone book when EntryName is set and from the properties
// otherwise, starts the attempt, and waits until it connects, fails or is given up.
int ZazOdev::Dial() {
    const RemoteAccessTable& api = library_.Api();
    dialAborted_ = false;
    dialCancelled_ = false;
    ras::DialParams& p = params_;
    std::memset(&p, 0, sizeof p);
    // The library tells the version of a record by this size and refuses one without it.
    p.dwSize = ras::kDialParamsSize;
    uint32_t error = 0;
    if (entryName_[0]) {
        CopyText(p.szEntryName, entryName_);
        if (library_.HasCredentials()) {
            ras::Credentials c = {};
            c.dwSize = ras::kCredentialsSize;
            // The mask names the fields wanted on the way in and the fields present on the way
            // out. A field not present stays empty in the dial record.
            c.dwMask = ras::kCredentialUserName | ras::kCredentialPassword | ras::kCredentialDomain;
            error = api.RasGetCredentialsA(PhoneBookArgument(), entryName_, &c);
            if (!error) {
                if (c.dwMask & ras::kCredentialUserName) CopyText(p.szUserName, c.szUserName);
                if (c.dwMask & ras::kCredentialPassword) CopyText(p.szPassword, c.szPassword);
                if (c.dwMask & ras::kCredentialDomain) CopyText(p.szDomain, c.szDomain);
            }
            // Done whether or not the call succeeded; the password copied into p is wiped
            // separately below.
            Wipe(&c, sizeof c);
        } else {
            ras::Bool hasPassword = 0;
            // Without the credentials entry the library writes the logon data straight into p,
            // finding the entry by the name copied above.
            error = api.RasGetEntryDialParamsA(PhoneBookArgument(), &p, &hasPassword);
            // The entry's name stays the one asked for, whatever the library wrote back.
            CopyText(p.szEntryName, entryName_);
        }
    } else {
        CopyText(p.szPhoneNumber, phoneNumber_);
        CopyText(p.szCallbackNumber, callbackNumber_);
        CopyText(p.szUserName, userName_);
        CopyText(p.szPassword, password_);
        CopyText(p.szDomain, domain_);
    }
    if (error) {
        // From here on each way out of Dial wipes the record first, as it may hold a password.
        Wipe(&p, sizeof p);
        return RasFailure(error);
    }

    // Reset before the attempt starts, so that nothing set by its events is lost.
    dialFinished_ = false;
    dialWaitEnded_ = false;
    ras::Handle attempt = 0;
    // With a window as notifier the call returns at once, and zero means only that the attempt has
    // begun. The outcome comes later through DialEvent.
    error =
        api.RasDialA(nullptr, PhoneBookArgument(), &p, ras::kNotifierWindow, Window(), &attempt);
    // DialEvent ignores messages while this is zero, so it must be stored before the wait begins.
    dialHandle_ = attempt;
    if (error) {
        // A handle that came back with the failure still holds the port.
        DropAttempt();
        Wipe(&p, sizeof p);
        return RasFailure(error);
    }
    // DialEvent, Abort and Destroy end the wait through dialFinished_; a failed wait step ends it
    // through dialWaitEnded_.
    while (!dialFinished_ && !dialAborted_ && !dialWaitEnded_)
        if (!WaitStep(*this)) dialWaitEnded_ = true;
    Wipe(&p, sizeof p);

    // Tested first because Abort sets dialFinished_ too: without this an aborted dial would pass
    // for a finished one and return 0.
    if (dialCancelled_) {
        connectionHandle_ = 0;
        return kInterrupted;
    }
    if (!dialFinished_ && !dialAborted_) {
        // Nobody waits for this attempt any more: it must not come up unseen.
        DropAttempt();
        connectionHandle_ = 0;
        return kInterrupted;
    }
    // A failed attempt was hung up and left no handle.
    connectionHandle_ = dialHandle_;
    // The handle now belongs to the connection, out of reach of DropAttempt.
    dialHandle_ = 0;
    return 0;
}

// Handles one progress message during Dial's wait: tells the host first, then decides whether the
// attempt goes on, is complete or is dropped.
void ZazOdev::DialEvent(uint32_t state, uint32_t error) {
    // Only the attempt in progress is followed.
    if (action_ != kDial || dialHandle_ == 0 || dialFinished_) return;
    RaiseStatus(state, error);
    // The host may have aborted the attempt from inside the event.
    if (dialHandle_ == 0 || dialFinished_) return;
    // The library's own error takes precedence, as the branches below fill in a substitute only
    // when none is noted. A paused state with error 0 gives the code from PausedStateError; with
    // error 691 it gives 691.
    if (error) lastRasError_ = error;

    bool hangUp = false;
    if (IsPausedState(state)) {
        hangUp = true;
        if (!lastRasError_) lastRasError_ = PausedStateError(state);
    } else if (IsErrorState(state)) {
        hangUp = true;
        if (!lastRasError_) lastRasError_ = state;
    } else if (state == ras::kStateConnected) {
        // Without an error hangUp stays false, so the handle is left for Dial to take over.
        dialFinished_ = true;
    } else if (state == ras::kStateDisconnected) {
        // A dial that ends disconnected did not connect.
        dialFinished_ = true;
        hangUp = true;
        if (!lastRasError_) lastRasError_ = ras::kPortDisconnected;
    } else if (state > kLastPlainState) {
        // This step runs inside the message handler, so its failure is passed to the loop in Dial
        // by a flag.
        if (!WaitStep(*this)) dialWaitEnded_ = true;
    }
    // An error ends the attempt whatever state it came with.
    if (hangUp || error) {
        DropAttempt();
        dialFinished_ = true;
    }
}

// Does nothing without a handle, so a second call after the attempt is gone does no harm. Unlike
// HangUp it neither polls nor raises status events.
void ZazOdev::DropAttempt() {
    if (dialHandle_ == 0) return;
    library_.Api().RasHangUpA(dialHandle_);
    dialHandle_ = 0;
}

int ZazOdev::Abort() {
    const ras::Handle attempt = dialHandle_;
    // The flag is set and the handle cleared before HangUp, which raises events and waits:
    // progress messages arriving meanwhile find no attempt and are ignored.
    dialCancelled_ = true;
    dialHandle_ = 0;
    const int code = attempt ? HangUp(attempt) : 0;
    dialFinished_ = true;
    return code;
}

int ZazOdev::HangUp(ras::Handle handle) {
    if (handle == 0) return 0;
    const RemoteAccessTable& api = library_.Api();
    const uint32_t hung = api.RasHangUpA(handle);
    int code = 0;
    // An invalid handle means that the connection is already gone, which is no failure; the loop
    // then has only to report the disconnected state.
    if (hung != 0 && hung != ras::kInvalidHandle) {
        code = RasFailure(hung);
    } else {
        // The hang-up call can return before the connection is down, so the handle is polled until
        // the library no longer knows it. Each round before that reports the current state to the
        // host.
        while (true) {
            ras::ConnStatus status = {};
            status.dwSize = ras::kConnStatusSize;
            const uint32_t asked = api.RasGetConnectStatusA(handle, &status);
            if (asked == ras::kInvalidHandle) {
                RaiseStatus(ras::kStateDisconnected, 0);
                break;
            }
            if (asked != 0) {
                // Any other answer will not change by asking again.
                code = RasFailure(asked);
                break;
            }
            RaiseStatus(status.rasconnstate, status.dwError);
            // A wait that breaks off ends the polling with kInterrupted; connectionHandle_ is
            // still cleared below, as it is after a library error.
            if (!Pause(kHangUpPollMilliseconds)) {
                code = kInterrupted;
                break;
            }
        }
    }
    connectionHandle_ = 0;
    return code;
}

// Asks twice: first with room for one record, to learn the size needed, then with an array of that
// size. The names come from the second call only.
int ZazOdev::ListEntries() {
    const RemoteAccessTable& api = library_.Api();
    ras::EntryName first = {};
    first.dwSize = ras::kEntryNameSize;
    ras::Dword bytes = ras::kEntryNameSize;
    ras::Dword count = 0;
    uint32_t error = api.RasEnumEntriesA(nullptr, PhoneBookArgument(), &first, &bytes, &count);
    if (error && error != ras::kBufferTooSmall) return RasFailure(error);
    // No bytes needed means no entries, and only the closing event follows.
    if (bytes > 0) {
        // Rounded up to whole records: one byte more than two records gives room for three.
        const size_t room = (bytes + ras::kEntryNameSize - 1) / ras::kEntryNameSize;
        std::unique_ptr<ras::EntryName[]> entries(new (std::nothrow) ras::EntryName[room]);
        if (!entries) return kOutOfMemory;
        std::memset(entries.get(), 0, room * sizeof(ras::EntryName));
        // Only the first record must carry its size; the library reads the version for the whole
        // array from it.
        entries[0].dwSize = ras::kEntryNameSize;
        bytes = static_cast<ras::Dword>(room * ras::kEntryNameSize);
        count = 0;
        error = api.RasEnumEntriesA(nullptr, PhoneBookArgument(), entries.get(), &bytes, &count);
        if (error) return RasFailure(error);
        // Bounded by the room as well, so a larger count from the library cannot lead past the
        // array.
        for (size_t i = 0; i < count && i < room; ++i)
            OnPhoneBookEntry(Terminated(entries[i].szEntryName));
    }
    // The empty name tells the host that the list is complete; it is not raised after a failure.
    OnPhoneBookEntry("");
    return 0;
}

// Works in two calls like ListEntries, then asks for the status of each connection before
// reporting it.
int ZazOdev::ListConnections() {
    const RemoteAccessTable& api = library_.Api();
    ras::Conn first = {};
    first.dwSize = ras::kConnSize;
    ras::Dword bytes = ras::kConnSize;
    ras::Dword count = 0;
    uint32_t error = api.RasEnumConnectionsA(&first, &bytes, &count);
    if (error && error != ras::kBufferTooSmall) return RasFailure(error);
    // When less than one record is asked for, a default room is taken, so that conns[0] below
    // exists.
    if (bytes < ras::kConnSize) bytes = kDefaultConnectionRoom * ras::kConnSize;
    const size_t room = (bytes + ras::kConnSize - 1) / ras::kConnSize;
    std::unique_ptr<ras::Conn[]> conns(new (std::nothrow) ras::Conn[room]);
    if (!conns) return kOutOfMemory;
    std::memset(conns.get(), 0, room * sizeof(ras::Conn));
    conns[0].dwSize = ras::kConnSize;
    bytes = static_cast<ras::Dword>(room * ras::kConnSize);
    count = 0;
    error = api.RasEnumConnectionsA(conns.get(), &bytes, &count);
    if (error) return RasFailure(error);
    for (size_t i = 0; i < count && i < room; ++i) {
        ras::Conn& c = conns[i];
        ras::ConnStatus status = {};
        status.dwSize = ras::kConnStatusSize;
        // A connection that went between the two calls is not reported.
        if (api.RasGetConnectStatusA(c.hrasconn, &status) != 0) continue;
        char stateText[kErrorTextBufferSize];
        OnConnectedEntry(c.hrasconn, Terminated(c.szEntryName), Terminated(status.szDeviceType),
                         Terminated(status.szDeviceName),
                         RemoteAccessStateText(status.rasconnstate, stateText));
    }
    // Handle zero with empty texts closes the list.
    OnConnectedEntry(0, "", "", "", "");
    return 0;
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> ZazOdev::Properties() {
    using R = Rows<ZazOdev>;
    using Z = ZazOdev;
    // Action is bound to methods, so setting it runs the action before PutAction returns.
    // ConnectionHandle is bound to the field that Dial fills and HangUp clears.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&Z::GetAction, &Z::PutAction>(TESSARO_ZAZODEV_ACTION, "Action",
                                               ParamType::Integer),
        R::Text<&Z::callbackNumber_>(TESSARO_ZAZODEV_CALLBACK_NUMBER, "CallbackNumber",
                                     DefaultText(""), CutTo(ras::kMaxCallbackNumber)),
        R::Text<&Z::domain_>(TESSARO_ZAZODEV_DOMAIN, "Domain", DefaultText(""),
                             CutTo(ras::kMaxDomain)),
        R::Int<&Z::connectionHandle_>(TESSARO_ZAZODEV_CONNECTION_HANDLE, "ConnectionHandle"),
        R::Text<&Z::password_>(TESSARO_ZAZODEV_PASSWORD, "Password", DefaultText(""),
                               CutTo(ras::kMaxPassword)),
        R::Text<&Z::phoneBook_>(TESSARO_ZAZODEV_PHONE_BOOK, "PhoneBook", DefaultText(""),
                                CutTo(ras::kMaxEntryName)),
        R::Text<&Z::entryName_>(TESSARO_ZAZODEV_ENTRY_NAME, "EntryName", DefaultText(""),
                                CutTo(ras::kMaxEntryName)),
        R::Text<&Z::phoneNumber_>(TESSARO_ZAZODEV_PHONE_NUMBER, "PhoneNumber", DefaultText(""),
                                  CutTo(ras::kMaxPhoneNumber)),
        R::Text<&Z::userName_>(TESSARO_ZAZODEV_USER_NAME, "UserName", DefaultText(""),
                               CutTo(ras::kMaxUserName)),
    };
    return kRows;
}

namespace {

// The parameter types must agree with what the hooks pass to Raise: ConnectionStatus, for example,
// takes two integers and then two strings.
const EventDef kEvents[] = {
    {"ConnectedEntry",
     {ParamType::Integer, ParamType::String, ParamType::String, ParamType::String,
      ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"PhoneBookEntry", {ParamType::String}},
    {"ConnectionStatus",
     {ParamType::Integer, ParamType::Integer, ParamType::String, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* ZazOdev::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(ZazOdev, tessaro::ZazOdev)
