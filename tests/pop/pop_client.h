// A POP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

// Drives one POP instance for the suites: settings and actions go in through Set and SetText, and
// the events they raise are recorded in rec. Headers and Lines rebuild from those records what a
// retrieve delivered, in the order it came, and Traces picks out the protocol trace. The records
// pile up until rec is cleared, so a second retrieve adds to the lines of the first.
TESSARO_TEST_EXPORTS(POP);

class PopClient : public ComponentClient<POPExports> {
public:
    // An "i" argument is read back from values and an "s" or "b" one from bytes, at its own
    // position: the text of an "is" event is bytes[1].
    PopClient()
        : ComponentClient({{TESSARO_POP_ERROR, "is"},
                           {TESSARO_POP_HEADER, "ss"},
                           {TESSARO_POP_PROTOCOL_TRACE, "is"},
                           {TESSARO_POP_TRANSFER, "ib"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_POP_ACTION, action); }
    // The handle is -1 while no connection is open.
    bool Connected() { return Get(TESSARO_POP_SOCKET_HANDLE) != -1; }

    // Points the instance at 127.0.0.1:port with a login.
    void Server(uint16_t port, const std::string& user = "", const std::string& password = "") {
        SetText(TESSARO_POP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_POP_REMOTE_PORT, port);
        SetText(TESSARO_POP_USER, user);
        SetText(TESSARO_POP_PASSWORD, password);
    }

    std::vector<Trace> Traces(int direction = -1) const {
        return TracesOf(TESSARO_POP_PROTOCOL_TRACE, direction);
    }
    std::vector<std::pair<std::string, std::string>> Headers() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_POP_HEADER) out.emplace_back(e.bytes[0], e.bytes[1]);
        return out;
    }
    // Body lines as Transfer delivered them, with their byte counts.
    std::vector<std::pair<intptr_t, std::string>> Lines() const {
        std::vector<std::pair<intptr_t, std::string>> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_POP_TRANSFER) out.emplace_back(e.values[0], e.bytes[1]);
        return out;
    }
};

}  // namespace tessaro::test
