// An SMTP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(SMTP);

class SmtpClient : public ComponentClient<SMTPExports> {
public:
    SmtpClient()
        : ComponentClient({{TESSARO_SMTP_ERROR, "is"},
                           {TESSARO_SMTP_EXPANSION, "s"},
                           {TESSARO_SMTP_PROTOCOL_TRACE, "is"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_SMTP_ACTION, action); }
    bool Connected() { return Get(TESSARO_SMTP_SOCKET_HANDLE) != -1; }

    void Server(uint16_t port) {
        SetText(TESSARO_SMTP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_SMTP_REMOTE_PORT, port);
    }

    std::vector<Trace> Traces(int direction = -1) const {
        return TracesOf(TESSARO_SMTP_PROTOCOL_TRACE, direction);
    }
    std::vector<std::string> Expansions() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_SMTP_EXPANSION) out.push_back(e.bytes[0]);
        return out;
    }
    // The transfer events in order: 'S' start, 'E' end, and the count of each Transfer.
    std::string Transfers() const {
        std::string out;
        for (const auto& e : rec.events) {
            if (e.number == TESSARO_SMTP_START_TRANSFER) out += "S ";
            if (e.number == TESSARO_SMTP_END_TRANSFER) out += "E ";
            if (e.number == TESSARO_SMTP_TRANSFER) out += std::to_string(e.values[0]) + " ";
        }
        return out;
    }
};

}  // namespace tessaro::test
