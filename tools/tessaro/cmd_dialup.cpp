// `tessaro dialup list|dial ENTRY|hangup ENTRY|status`: the phone book, dialling and hanging up
// through the ZazOdev component. Several commands may follow each other; they run in order on
// one instance, which is how the connections of Linux's simulated service (which last as long
// as the process that made them) can be dialled, watched and hung up in one run.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "datagram_events.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// One row of the connection list, copied out of the event's values so that it can be used after
// the callback has returned.
struct Connection {
    long handle;
    std::string entry;
    std::string device;
    std::string state;
};

// What the event callback and the Session share. The callback gets its address as the cookie,
// appends to the two lists and reads the label.
struct Listener {
    std::string label;  // printed before each state
    std::vector<std::string> entries;
    std::vector<Connection> connections;
};

const char* Text(intptr_t value) {
    return reinterpret_cast<const char*>(value);
}

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    auto* l = reinterpret_cast<Listener*>(cookie);
    switch (event) {
        case TESSARO_ZAZODEV_PHONE_BOOK_ENTRY:
            // An event with an empty name adds nothing to the list.
            if (*Text(values[0])) l->entries.push_back(Text(values[0]));
            break;
        case TESSARO_ZAZODEV_CONNECTED_ENTRY:
            // A row whose handle is zero is not stored, so Status and HangUp see only entries with
            // a handle.
            if (values[0] != 0)
                l->connections.push_back({static_cast<long>(values[0]), Text(values[1]),
                                          std::string(Text(values[2])) + ", " + Text(values[3]),
                                          Text(values[4])});
            break;
        case TESSARO_ZAZODEV_CONNECTION_STATUS:
            // A nonzero second value is shown in brackets before the last text. With label office
            // and value 5, the line reads "office: ", the state, then "[5]" and that text.
            if (values[1] != 0)
                std::printf("%s: %s: [%ld] %s\n", l->label.c_str(), Text(values[2]),
                            static_cast<long>(values[1]), Text(values[3]));
            else
                std::printf("%s: %s\n", l->label.c_str(), Text(values[2]));
            // Flushed at once so that progress can be followed while dialling, even through a
            // pipe.
            std::fflush(stdout);
            break;
        default:
            break;
    }
    return 0;
}

// Compares names without regard to case, byte by byte. The casts are needed because tolower is
// undefined for negative char values.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Wraps one ZazOdev instance for the whole command line. A method sets properties and then an
// action; the events that follow fill listener_ or print states, and the method uses the lists as
// soon as the action returns.
class Session {
public:
    Session() : dialer_(api_, reinterpret_cast<intptr_t>(&listener_), &OnEvent) {}
    bool Valid() const { return dialer_.Valid(); }
    bool PhoneBook(const std::string& path) {
        return dialer_.Text(TESSARO_ZAZODEV_PHONE_BOOK, path);
    }

    bool List() {
        // Events only append, so without this a second list in the same run would print the
        // earlier names again.
        listener_.entries.clear();
        if (!dialer_.Set(TESSARO_ZAZODEV_ACTION, TESSARO_ZAZODEV_ACTION_LIST_ENTRIES)) return false;
        for (const std::string& e : listener_.entries) std::printf("%s\n", e.c_str());
        return true;
    }

    bool Dial(const std::string& entry) {
        // Set before the action because the status events raised by dialling print it.
        listener_.label = entry;
        if (!dialer_.Text(TESSARO_ZAZODEV_ENTRY_NAME, entry) ||
            !dialer_.Set(TESSARO_ZAZODEV_ACTION, TESSARO_ZAZODEV_ACTION_DIAL))
            return false;
        std::printf("%s: connected, handle %ld\n", entry.c_str(),
                    static_cast<long>(dialer_.Get(TESSARO_ZAZODEV_CONNECTION_HANDLE)));
        return true;
    }

    bool HangUp(const std::string& entry) {
        // The list is fetched anew to turn the name into a handle, since hanging up works by
        // handle. The first entry that matches, in any case, is the one hung up.
        if (!Connections()) return false;
        for (const Connection& c : listener_.connections) {
            if (!SameName(c.entry, entry)) continue;
            listener_.label = c.entry;
            return dialer_.Set(TESSARO_ZAZODEV_CONNECTION_HANDLE, c.handle) &&
                   dialer_.Set(TESSARO_ZAZODEV_ACTION, TESSARO_ZAZODEV_ACTION_HANG_UP);
        }
        std::fprintf(stderr, "tessaro dialup: %s is not connected\n", entry.c_str());
        return false;
    }

    bool Status() {
        if (!Connections()) return false;
        if (listener_.connections.empty()) std::printf("no active connections\n");
        for (const Connection& c : listener_.connections)
            std::printf("%-10ld %-24s %-32s %s\n", c.handle, c.entry.c_str(), c.device.c_str(),
                        c.state.c_str());
        return true;
    }

    // Keeps dispatching events for the given time, so state changes are printed during the wait.
    // Fractions count: 1.5 becomes 1500 milliseconds.
    void Wait(double seconds) {
        PumpFor(
            static_cast<long>(seconds * 1000), [&] { dialer_.DoEvents(); }, [] { return false; });
    }

private:
    bool Connections() {
        listener_.connections.clear();
        return dialer_.Set(TESSARO_ZAZODEV_ACTION, TESSARO_ZAZODEV_ACTION_LIST_CONNECTIONS);
    }

    // The order of these three members matters. dialer_ is constructed from api_ and the address
    // of listener_, so it must come last; it is then also destroyed first, while the listener it
    // reports to still exists.
    const ComponentApi api_ = TESSARO_CLI_API(ZazOdev, "tessaro dialup");
    Listener listener_;
    Instance dialer_;
};

}  // namespace

// The -b option is recognised only as the first argument. The exit code is 1 if the session cannot
// be set up or a command fails.
int RunDialup(int argc, char** argv) {
    int i = 0;
    std::string phoneBook;
    if (i + 1 < argc && std::string(argv[i]) == "-b") {
        phoneBook = argv[i + 1];
        i += 2;
    }
    // Checked whole before anything runs.
    for (int j = i; j < argc; ++j) {
        // A bad command is marked by moving i past argc, which the test after the loop turns into
        // a usage error; having no commands at all fails the same test. So "dial office wait" is
        // refused before anything is dialled, because wait lacks its argument. The word after dial
        // or hangup is not checked, so an entry may even be called list.
        const std::string command = argv[j];
        const bool takesArgument = command == "dial" || command == "hangup" || command == "wait";
        if (takesArgument && j + 1 >= argc) i = argc + 1;
        if (!takesArgument && command != "list" && command != "status") i = argc + 1;
        if (takesArgument) ++j;
    }
    if (i >= argc) return UsageError("dialup");
    Session session;
    if (!session.Valid() || (!phoneBook.empty() && !session.PhoneBook(phoneBook))) return 1;
    // The first command to fail ends the run, and those after it are skipped. Reading argv[++i]
    // stays in range because the loop above made sure that each argument is there.
    for (; i < argc; ++i) {
        const std::string command = argv[i];
        // Stays true for wait, which has no result to report.
        bool ok = true;
        if (command == "list")
            ok = session.List();
        else if (command == "status")
            ok = session.Status();
        else if (command == "dial")
            ok = session.Dial(argv[++i]);
        else if (command == "hangup")
            ok = session.HangUp(argv[++i]);
        else if (command == "wait")
            session.Wait(std::atof(argv[++i]));
        if (!ok) return 1;
    }
    return 0;
}

}  // namespace tessaro::cli
