// An MX instance with a callback recorder, and what the suites ask of it.
#pragma once

#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(MX);

// One Response event.
struct Exchanger {
    intptr_t requestId;
    std::string domain;
    std::string mailServer;
    intptr_t precedence;
    intptr_t timeToLive;
    intptr_t statusCode;
    std::string description;
    bool operator==(const Exchanger&) const = default;
};

class Mx : public ComponentClient<MXExports> {
public:
    Mx() : ComponentClient({{TESSARO_MX_RESPONSE, "issiiis"}, {TESSARO_MX_ERROR, "is"}}) {}

    intptr_t Ask(const std::string& domain) { return SetText(TESSARO_MX_DOMAIN, domain); }
    intptr_t NextId() { return Get(TESSARO_MX_REQUEST_ID); }
    std::string MailServer() { return Str(TESSARO_MX_MAIL_SERVER); }
    std::string Status() { return Str(TESSARO_MX_STATUS); }

    std::vector<Exchanger> Responses() const {
        std::vector<Exchanger> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_MX_RESPONSE)
                out.push_back({e.values[0], e.bytes[1], e.bytes[2], e.values[3], e.values[4],
                               e.values[5], e.bytes[6]});
        return out;
    }
    // Pumps until `n` Response events have come; false when they do not.
    bool AwaitResponses(size_t n) {
        return PumpUntil([&] { return Count(TESSARO_MX_RESPONSE) >= n; });
    }
};

}  // namespace tessaro::test
