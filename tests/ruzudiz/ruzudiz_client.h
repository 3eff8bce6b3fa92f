// A RUZUdiz instance with a callback recorder, and what the suites ask of it.
#pragma once

#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(RUZUdiz);

inline constexpr const char* kLoopback = "127.0.0.1";

struct Datagram {
    std::string data;
    std::string source;
    intptr_t port;
    bool operator==(const Datagram&) const = default;
};

class Udp : public ComponentClient<RUZUdizExports> {
public:
    Udp() : ComponentClient({{TESSARO_RUZUDIZ_DATA_IN, "bsi"}, {TESSARO_RUZUDIZ_ERROR, "is"}}) {}

    // Bound to 127.0.0.1 and a port the system chooses (or `port`), then active.
    intptr_t Open(intptr_t port = 0) {
        SetText(TESSARO_RUZUDIZ_LOCAL_HOST, kLoopback);
        Set(TESSARO_RUZUDIZ_LOCAL_PORT, port);
        return Set(TESSARO_RUZUDIZ_ACTIVE, 1);
    }
    intptr_t Aim(const char* host, intptr_t port) {
        const intptr_t code = SetText(TESSARO_RUZUDIZ_REMOTE_HOST, host);
        return code ? code : Set(TESSARO_RUZUDIZ_REMOTE_PORT, port);
    }
    intptr_t Send(const std::string& bytes) { return SetData(TESSARO_RUZUDIZ_SEND_DATA, bytes); }
    intptr_t Port() { return Get(TESSARO_RUZUDIZ_LOCAL_PORT); }
    bool Active() { return Get(TESSARO_RUZUDIZ_ACTIVE) != 0; }

    std::vector<Datagram> Received() const {
        std::vector<Datagram> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_RUZUDIZ_DATA_IN)
                out.push_back({e.bytes[0], e.bytes[1], e.values[2]});
        return out;
    }
    // Pumps until `count` datagrams have arrived.
    bool AwaitData(size_t count) {
        return PumpUntil([&] { return Count(TESSARO_RUZUDIZ_DATA_IN) >= count; });
    }
};

}  // namespace tessaro::test
