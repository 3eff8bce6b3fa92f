/*
 * Plays dial-up connections from the phone book's scripts. Dial turns an entry into a list of
 * timed states; for a window they are queued and DialSource posts them from the message wait,
 * otherwise they are applied at once. Connections live in one Service, and code that touches them
 * holds its lock, which Find and Reap expect their caller to have taken. No clock runs in the
 * background: line drops and the end of a closing take effect when a later call reaps the list.
 * The book is loaded before the lock is taken, so file reading does not hold up other threads.
 */
#include "platform/posix/ras/service.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/ras/phone_book.h"
#include "platform/posix/readiness.h"

namespace tessaro::rasim {
namespace {

namespace posix = platform::posix;

// One scripted state still to come. `due` is an absolute tick count that may wrap, so it is
// compared through Reached or a signed difference, not with <.
struct PendingState {
    Dword state;
    Dword error;
    uint32_t due;  // tick count
};

struct Connection {
    ras::Handle handle = 0;
    platform::Hwnd window = nullptr;  // null: a synchronous dial, nothing is posted
    uint32_t message = 0;
    std::string entryName;
    std::string deviceType;
    std::string deviceName;
    // What the status reports until the first scripted state is applied.
    Dword state = ras::kStateOpenPort;
    Dword error = 0;
    // In order of due time, since Script adds up the delays; looking at the front is therefore
    // enough.
    std::deque<PendingState> pending;
    // Stays set once the line has connected, even after a drop; `state` tells whether it is still
    // up.
    bool connected = false;
    uint32_t connectedAt = 0;
    uint32_t dropMs = 0;
    uint32_t closeMs = 0;
    bool closing = false;
    uint32_t closeAt = 0;
};

// The service's state is shared by every thread of the process; the lock only guards against a
// host that dials from several threads.
struct Service {
    std::mutex lock;
    // Adding or removing an element can move the others, so a Connection pointer is good only
    // under the lock and until the next such change.
    std::vector<Connection> connections;
    ras::Handle lastHandle = 0x10000;
    bool sourceAdded = false;
};

Service& State() {
    // Never destroyed: the message wait may still ask the source after the exit handlers ran.
    static Service& s = *new Service;
    return s;
}

// The signed difference survives the tick count's wrap: with now = 5 and when = 0xFFFFFFFB it is
// 10, so the time has come; the other way round it is -10. This holds while the two are less than
// 2^31 ms, about 24 days, apart.
bool Reached(uint32_t now, uint32_t when) {
    return static_cast<int32_t>(now - when) >= 0;
}

// A NUL-terminated text of a record field that may lack its NUL.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Cuts the text to N - 1 bytes and always ends it with a NUL; bytes of the field beyond the NUL
// keep their old content.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void Apply(Connection& c, const PendingState& p, uint32_t now) {
    c.state = p.state;
    c.error = p.error;
    // A connected state that carries an error is no connection: the drop countdown does not start,
    // and a synchronous dial returns the error.
    if (p.state == ras::kStateConnected && p.error == 0) {
        c.connected = true;
        c.connectedAt = now;
    }
}

// Applies what time has done to a connection; false when it is gone.
bool Refresh(Connection& c, uint32_t now) {
    // Once hung up, only the closing time counts; the script and the drop no longer matter.
    if (c.closing) return !Reached(now, c.closeAt);
    // An attempt whose window is gone goes on unheard.
    if (!c.pending.empty() && !platform::IsWindow(c.window)) {
        // Only for a window that is gone. While it exists, DialSource has to take the states off
        // the queue, because a state consumed here would never be posted.
        while (!c.pending.empty() && Reached(now, c.pending.front().due)) {
            Apply(c, c.pending.front(), now);
            c.pending.pop_front();
        }
    }
    // The state test makes the drop happen once. The dropped connection stays in the list,
    // reported as disconnected, until it is hung up. Nothing is posted for the drop; it shows when
    // the status is next asked for.
    if (c.connected && c.dropMs && c.state == ras::kStateConnected &&
        Reached(now, c.connectedAt + c.dropMs)) {
        c.state = ras::kStateDisconnected;
        c.error = ras::kRemoteDisconnection;
    }
    return true;
}

// Removes connections whose closing time has passed and, through Refresh, brings the remaining
// ones up to `now` in the same pass.
void Reap(Service& s, uint32_t now) {
    auto gone = [now](Connection& c) { return !Refresh(c, now); };
    s.connections.erase(std::remove_if(s.connections.begin(), s.connections.end(), gone),
                        s.connections.end());
}

// Reaps first, so a handle whose closing time is over is no longer found and the connection
// returned is up to date.
Connection* Find(Service& s, ras::Handle handle) {
    Reap(s, platform::TickCount());
    for (Connection& c : s.connections)
        if (c.handle == handle) return &c;
    return nullptr;
}

// Watches no descriptors and works by time alone: Prepare shortens the wait to the next due state,
// and Process delivers what is due when the wait ends. Each thread handles only connections whose
// window it owns.
class DialSource final : public posix::ReadinessSource {
public:
    void Prepare(std::vector<pollfd>&, int* timeoutMs) override {
        auto& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        const uint32_t now = platform::TickCount();
        const uint64_t self = posix::CurrentThread();
        for (const Connection& c : s.connections) {
            if (c.pending.empty() || posix::WindowThread(c.window) != self) continue;
            // Taken as signed, so an overdue state gives a negative wait, which becomes 0: due at
            // 100 with now at 130 gives -30 and ends the wait at once.
            const int32_t wait = static_cast<int32_t>(c.pending.front().due - now);
            const int due = wait < 0 ? 0 : wait;
            // A negative timeout means that no limit is set yet. Otherwise the time is only ever
            // lowered, so an earlier deadline of another source stands.
            if (*timeoutMs < 0 || due < *timeoutMs) *timeoutMs = due;
        }
    }

    void Process(const pollfd*, size_t) override {
        auto& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        const uint32_t now = platform::TickCount();
        const uint64_t self = posix::CurrentThread();
        for (Connection& c : s.connections) {
            if (posix::WindowThread(c.window) != self) continue;
            // After a long pause several states can be due together; they are posted in one pass,
            // in script order.
            while (!c.pending.empty() && Reached(now, c.pending.front().due)) {
                // Copied, because pop_front destroys the element the reference would point to.
                const PendingState p = c.pending.front();
                c.pending.pop_front();
                // Applied before posting, so a handler that asks for the status finds this state
                // or a later one, never an earlier one.
                Apply(c, p, now);
                platform::PostMessage(c.window, c.message, p.state,
                                      static_cast<platform::LParam>(p.error));
            }
        }
    }
};

// Allocated once and never deleted, so the pointer given to AddReadinessSource stays valid during
// process exit as well.
DialSource& Source() {
    static DialSource* source = new DialSource;
    return *source;
}

uint32_t DialEventMessage() {
    const uint32_t number = platform::RegisterWindowMessage(ras::kDialEventMessageName);
    return number ? number : ras::kDialEventFallbackMessage;
}

// The states and errors a dial goes through: the entry's script, cut short with 691 at the
// first authentication state when the credentials are not the stored ones.
std::vector<PendingState> Script(const PhoneBookEntry* entry, const ras::DialParams& params,
                                 uint32_t start) {
    const std::vector<DialStep> steps = entry ? entry->steps : DefaultSteps();
    std::vector<PendingState> out;
    uint32_t due = start;
    for (const DialStep& step : steps) {
        // The delays add up: from a start of 1000, delays of 10, 500 and 10 give due times of
        // 1010, 1510 and 1520.
        due += step.delayMs;
        out.push_back({step.state, 0, due});
    }
    // The user name matches in any case, the password only exactly. An entry without a stored
    // password accepts any credentials.
    const bool refused = entry && entry->hasPassword &&
                         (!SameName(FieldText(params.szUserName), entry->user) ||
                          FieldText(params.szPassword) != entry->password);
    if (refused) {
        auto auth = std::find_if(out.begin(), out.end(), [](const PendingState& p) {
            return p.state >= ras::kStateAuthenticate && p.state <= ras::kStateAuthenticated;
        });
        // A script without an authentication state fails at its last state instead. There is
        // always one, since neither parsed nor default steps are empty.
        if (auth == out.end()) auth = out.end() - 1;
        auth->error = ras::kAuthenticationFailure;
        out.erase(auth + 1, out.end());
    } else if (entry && entry->error) {
        // Reached only with accepted credentials, so a refusal takes precedence over the entry's
        // scripted error.
        out.back().error = entry->error;
    }
    return out;
}

}  // namespace

Dword Dial(void*, const char* phoneBook, ras::DialParams* params, Dword notifierType,
           void* notifier, ras::Handle* conn) {
    if (!params || !conn) return ras::kInvalidParameter;
    if (params->dwSize != ras::kDialParamsSize) return ras::kInvalidSize;
    // A null notifier makes the dial synchronous, and notifierType is then not looked at.
    const bool windowed = notifier != nullptr;
    if (windowed && (notifierType != ras::kNotifierWindow || !platform::IsWindow(notifier)))
        return ras::kInvalidParameter;

    std::vector<PhoneBookEntry> book;
    const std::string entryName = FieldText(params->szEntryName);
    const std::string number = FieldText(params->szPhoneNumber);
    // Points into `book`, which therefore has to live until the connection's fields and script
    // have been copied from it.
    const PhoneBookEntry* entry = nullptr;
    if (!entryName.empty()) {
        // A named entry needs a readable book, so load errors are returned. The phone number in
        // the parameters is not used in this case.
        if (const Dword error = LoadPhoneBook(phoneBook, &book)) return error;
        entry = FindEntry(book, entryName);
        if (!entry) return ras::kCannotFindEntry;
    } else {
        if (number.empty()) return ras::kBadPhoneNumber;
        // A number dialled without an entry follows the script of the entry that has it, if
        // the book can tell; otherwise it connects.
        if (LoadPhoneBook(phoneBook, &book) == 0) entry = FindNumber(book, number);
    }

    Connection c;
    c.window = windowed ? notifier : nullptr;
    c.message = DialEventMessage();
    // A connection made without an entry is listed as a period and the number.
    c.entryName = entryName.empty() ? "." + number : entry->name;
    c.deviceType = entry ? entry->deviceType : kDefaultDeviceType;
    c.deviceName = entry ? entry->deviceName : kDefaultDeviceName;
    c.dropMs = entry ? entry->dropMs : 0;
    c.closeMs = entry ? entry->closeMs : 0;
    const uint32_t now = platform::TickCount();
    const std::vector<PendingState> script = Script(entry, *params, now);

    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Reap(s, now);
    // Steps over 0 when the counter wraps, so 0 is never handed out as a handle.
    do {
        ++s.lastHandle;
    } while (s.lastHandle == 0);
    c.handle = s.lastHandle;
    *conn = c.handle;
    Dword result = 0;
    if (windowed) {
        // Nothing is applied yet: even a first state with no delay waits for the message wait to
        // deliver it.
        c.pending.assign(script.begin(), script.end());
        // Registered once, at the first dial with a window; synchronous dials have nothing to
        // deliver later.
        if (!s.sourceAdded) {
            posix::AddReadinessSource(&Source());
            s.sourceAdded = true;
        }
    } else {
        // Synchronous: the whole script at once; a script that never connects times out.
        for (const PendingState& p : script) Apply(c, p, now);
        // The error is that of the last state applied. A script of "0 1" without an error has
        // neither failed nor connected and so returns kRequestTimedOut.
        result = c.error ? c.error : c.connected ? 0 : ras::kRequestTimedOut;
    }
    // Stored even when a synchronous dial failed: its handle has been given out and keeps
    // answering until HangUp.
    s.connections.push_back(std::move(c));
    return result;
}

Dword HangUp(ras::Handle conn) {
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Connection* c = Find(s, conn);
    if (!c) return ras::kInvalidHandle;
    // A second hang-up while closing succeeds without starting the closing time again.
    if (c->closing) return 0;
    // Drops the rest of the script, so no further state is posted for a connection that was hung
    // up.
    c->pending.clear();
    if (c->closeMs == 0) {
        // Turns the pointer from Find back into an index, since erase needs an iterator. `c` must
        // not be used afterwards.
        s.connections.erase(s.connections.begin() + (c - s.connections.data()));
        return 0;
    }
    c->closing = true;
    c->closeAt = platform::TickCount() + c->closeMs;
    return 0;
}

Dword GetConnectStatus(ras::Handle conn, ras::ConnStatus* status) {
    if (!status) return ras::kInvalidParameter;
    if (status->dwSize != ras::kConnStatusSize) return ras::kInvalidSize;
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    const Connection* c = Find(s, conn);
    if (!c) return ras::kInvalidHandle;
    // A hung-up line reports itself disconnected while its port closes.
    status->rasconnstate = c->closing ? ras::kStateDisconnected : c->state;
    // The error of an earlier failure is hidden while closing, so a hung-up line reads as a plain
    // disconnection.
    status->dwError = c->closing ? 0 : c->error;
    CopyField(status->szDeviceType, c->deviceType);
    CopyField(status->szDeviceName, c->deviceName);
    return 0;
}

Dword EnumEntries(const char*, const char* phoneBook, ras::EntryName* entries, Dword* bytes,
                  Dword* count) {
    if (!bytes || !count) return ras::kInvalidParameter;
    // Only the first record's size is checked, as the caller fills in no other; the loop below
    // sets it in each record returned.
    if (entries && entries->dwSize != ras::kEntryNameSize) return ras::kInvalidSize;
    std::vector<PhoneBookEntry> book;
    if (const Dword error = LoadPhoneBook(phoneBook, &book)) return error;
    // Computed in 64 bits so that the comparison with *bytes cannot be fooled by a wrapped
    // product.
    const uint64_t needed = uint64_t{ras::kEntryNameSize} * book.size();
    *count = static_cast<Dword>(book.size());
    // Callers may ask for the size first with a null array. With three entries and room for two,
    // the count is 3, *bytes is the size of three records and none is copied. An empty book
    // succeeds at once, as nothing is needed.
    if (!entries || *bytes < needed) {
        *bytes = static_cast<Dword>(needed);
        return needed ? ras::kBufferTooSmall : 0;
    }
    for (size_t i = 0; i < book.size(); ++i) {
        entries[i].dwSize = ras::kEntryNameSize;
        CopyField(entries[i].szEntryName, book[i].name);
    }
    *bytes = static_cast<Dword>(needed);
    return 0;
}

Dword EnumConnections(ras::Conn* conns, Dword* bytes, Dword* count) {
    if (!bytes || !count) return ras::kInvalidParameter;
    if (conns && conns->dwSize != ras::kConnSize) return ras::kInvalidSize;
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    Reap(s, platform::TickCount());
    // Pointers into the service's list, valid because the lock is held until the records are
    // filled.
    std::vector<const Connection*> listed;
    // A closing connection is left out here although GetConnectStatus still answers for its
    // handle.
    for (const Connection& c : s.connections)
        if (!c.closing) listed.push_back(&c);
    const uint64_t needed = uint64_t{ras::kConnSize} * listed.size();
    *count = static_cast<Dword>(listed.size());
    if (!conns || *bytes < needed) {
        *bytes = static_cast<Dword>(needed);
        return needed ? ras::kBufferTooSmall : 0;
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        conns[i].dwSize = ras::kConnSize;
        conns[i].hrasconn = listed[i]->handle;
        CopyField(conns[i].szEntryName, listed[i]->entryName);
        CopyField(conns[i].szDeviceType, listed[i]->deviceType);
        CopyField(conns[i].szDeviceName, listed[i]->deviceName);
    }
    *bytes = static_cast<Dword>(needed);
    return 0;
}

// The entry name is the input; callback, user name, password and domain are overwritten, while the
// phone number field is left as it was.
Dword GetEntryDialParams(const char* phoneBook, ras::DialParams* params, ras::Bool* hasPassword) {
    if (!params) return ras::kInvalidParameter;
    if (params->dwSize != ras::kDialParamsSize) return ras::kInvalidSize;
    std::vector<PhoneBookEntry> book;
    if (const Dword error = LoadPhoneBook(phoneBook, &book)) return error;
    const PhoneBookEntry* entry = FindEntry(book, FieldText(params->szEntryName));
    if (!entry) return ras::kCannotFindEntry;
    CopyField(params->szCallbackNumber, entry->callback);
    CopyField(params->szUserName, entry->user);
    // Without a stored password the field is emptied, so whatever the caller had in it is not
    // mistaken for one.
    CopyField(params->szPassword, entry->hasPassword ? entry->password : std::string());
    CopyField(params->szDomain, entry->domain);
    if (hasPassword) *hasPassword = entry->hasPassword ? 1 : 0;
    return 0;
}

Dword GetCredentials(const char* phoneBook, const char* entryName, ras::Credentials* credentials) {
    if (!credentials || !entryName) return ras::kInvalidParameter;
    if (credentials->dwSize != ras::kCredentialsSize) return ras::kInvalidSize;
    std::vector<PhoneBookEntry> book;
    if (const Dword error = LoadPhoneBook(phoneBook, &book)) return error;
    const PhoneBookEntry* entry = FindEntry(book, entryName);
    if (!entry) return ras::kCannotFindEntry;
    Dword available = ras::kCredentialUserName | ras::kCredentialDomain;
    if (entry->hasPassword) available |= ras::kCredentialPassword;
    // The mask goes both ways: the caller's bits say what is wanted, and those left say what was
    // filled in. Asking for user name and password of an entry without a password leaves only the
    // user name bit, and szPassword is not touched.
    credentials->dwMask &= available;
    if (credentials->dwMask & ras::kCredentialUserName)
        CopyField(credentials->szUserName, entry->user);
    if (credentials->dwMask & ras::kCredentialPassword)
        CopyField(credentials->szPassword, entry->password);
    if (credentials->dwMask & ras::kCredentialDomain)
        CopyField(credentials->szDomain, entry->domain);
    return 0;
}

}  // namespace tessaro::rasim
