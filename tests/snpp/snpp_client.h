// An SNPP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(SNPP);

class SnppClient : public ComponentClient<SNPPExports> {
public:
    // Both events carry an integer followed by a string.
    SnppClient()
        : ComponentClient({{TESSARO_SNPP_ERROR, "is"}, {TESSARO_SNPP_PROTOCOL_TRACE, "is"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_SNPP_ACTION, action); }
    // A handle of -1 means no connection.
    bool Connected() { return Get(TESSARO_SNPP_SOCKET_HANDLE) != -1; }
    void Server(uint16_t port) {
        SetText(TESSARO_SNPP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_SNPP_REMOTE_PORT, port);
    }
    std::vector<Trace> Traces(int direction = -1) const {
        return TracesOf(TESSARO_SNPP_PROTOCOL_TRACE, direction);
    }
    // Joins the lines traced with direction 0, each closed by a bar, as in "PAGE
    // 5550002|DATA|SEND|", so one comparison covers their text, order and number.
    std::string Commands() const {
        std::string out;
        for (const Trace& t : Traces(0)) out += t.text + "|";
        return out;
    }
};

}  // namespace tessaro::test
