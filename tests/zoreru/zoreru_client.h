// A ZOReru instance with a callback recorder, and what the suites ask of it.
#pragma once

#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(ZOReru);

// One RequestComplete event.
struct Completion {
    intptr_t requestId;
    intptr_t statusCode;
    std::string description;
    bool operator==(const Completion&) const = default;
};

class Lookups : public ComponentClient<ZOReruExports> {
public:
    Lookups()
        : ComponentClient(
              {{TESSARO_ZORERU_ERROR, "is"}, {TESSARO_ZORERU_REQUEST_COMPLETE, "iis"}}) {}

    // Starts a look-up by writing `id`; its handle, or 0 when the write failed.
    intptr_t Start(int32_t id, const std::string& text) {
        return SetText(id, text) == 0 ? Get(TESSARO_ZORERU_REQUEST_ID) : 0;
    }
    intptr_t StartPort(intptr_t port) {
        return Set(TESSARO_ZORERU_SERVICE_PORT, port) == 0 ? Get(TESSARO_ZORERU_REQUEST_ID) : 0;
    }
    intptr_t Pending() { return Get(TESSARO_ZORERU_PENDING_REQUESTS); }

    std::vector<Completion> Completions() const {
        std::vector<Completion> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_ZORERU_REQUEST_COMPLETE)
                out.push_back({e.values[0], e.values[1], e.bytes[2]});
        return out;
    }
    // The completion of `handle`; pumps until it comes. Null when it does not.
    const Completion* Await(intptr_t handle) {
        PumpUntil([&] { return Find(handle) != nullptr; });
        return Find(handle);
    }

private:
    const Completion* Find(intptr_t handle) {
        found_ = Completions();
        for (const auto& c : found_)
            if (c.requestId == handle) return &c;
        return nullptr;
    }
    std::vector<Completion> found_;
};

}  // namespace tessaro::test
