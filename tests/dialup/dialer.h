// ZazOdev driven through its exports, as the dial-up suites use it: actions, and the events
// of each kind decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"
#include "tessaro/tessaro.h"

namespace tessaro::test {

// Drives a ZazOdev component by writing its properties and reads back what it reported. Setting
// the action property runs the action, and the events it fires gather in rec.events; the const
// readers pick out events by number and copy their arguments into strings or into structs that
// compare with ==. Nothing in Dialer empties rec, so a reader returns matching events from all
// actions since the last rec.Clear().
TESSARO_TEST_EXPORTS(ZazOdev);

struct Status {
    intptr_t state;
    intptr_t error;
    std::string stateText;
    std::string errorText;
    bool operator==(const Status&) const = default;
};

struct Connected {
    intptr_t handle;
    std::string entry;
    std::string deviceType;
    std::string deviceName;
    std::string stateText;
    bool operator==(const Connected&) const = default;
};

class Dialer : public ComponentClient<ZazOdevExports> {
public:
    // Each letter gives the kind of one argument: i is read from values and s from bytes, both at
    // the argument's own position. With "iiss" a status has its numbers in values[0] and values[1]
    // and its texts in bytes[2] and bytes[3].
    Dialer()
        : ComponentClient({{TESSARO_ZAZODEV_CONNECTED_ENTRY, "issss"},
                           {TESSARO_ZAZODEV_ERROR, "is"},
                           {TESSARO_ZAZODEV_PHONE_BOOK_ENTRY, "s"},
                           {TESSARO_ZAZODEV_CONNECTION_STATUS, "iiss"}}) {}

    intptr_t Act(intptr_t action) { return Set(TESSARO_ZAZODEV_ACTION, action); }
    // With an empty entry the phone number property says what is dialled. The name stays set after
    // the call.
    intptr_t Dial(const std::string& entry) {
        SetText(TESSARO_ZAZODEV_ENTRY_NAME, entry);
        return Act(TESSARO_ZAZODEV_ACTION_DIAL);
    }
    intptr_t HangUp() { return Act(TESSARO_ZAZODEV_ACTION_HANG_UP); }
    intptr_t Handle() { return Get(TESSARO_ZAZODEV_CONNECTION_HANDLE); }

    std::vector<Status> Statuses() const {
        std::vector<Status> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_ZAZODEV_CONNECTION_STATUS)
                out.push_back({e.values[0], e.values[1], e.bytes[2], e.bytes[3]});
        return out;
    }
    std::vector<intptr_t> States() const {
        std::vector<intptr_t> out;
        for (const Status& s : Statuses()) out.push_back(s.state);
        return out;
    }
    // The names listed, the empty end mark included.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_ZAZODEV_PHONE_BOOK_ENTRY) out.push_back(e.bytes[0]);
        return out;
    }
    // The connections listed, the end mark (handle 0) included.
    std::vector<Connected> Connections() const {
        std::vector<Connected> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_ZAZODEV_CONNECTED_ENTRY)
                out.push_back({e.values[0], e.bytes[1], e.bytes[2], e.bytes[3], e.bytes[4]});
        return out;
    }
    // Every text any event carried.
    std::vector<std::string> EventTexts() const {
        // Empty strings are left out, so end marks add nothing.
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            for (const std::string& b : e.bytes)
                if (!b.empty()) out.push_back(b);
        return out;
    }
};

inline const Connected kEndOfConnections = {0, "", "", "", ""};

}  // namespace tessaro::test
