// Shared helpers of the spine's suites.
#pragma once

#include <string>

#include "component_client.h"
#include "test_component.h"

namespace tessaro::test {

// A name that every resolver refuses without sending a query (an empty label).
inline constexpr const char* kUnresolvableName = "no..such.host";

TESSARO_TEST_EXPORTS(TestComp);

// The suites pass their own callback (or none) to see the frame's raw calls.
struct Instance : ComponentClient<TestCompExports> {
    explicit Instance(intptr_t cookie = 0, EventCallback callback = nullptr)
        : ComponentClient(cookie, callback) {}
    intptr_t Winsock(int32_t which) { return Get(kTcWinsockFirst + which); }
    std::string WinsockText(int32_t which) { return Str(kTcWinsockFirst + which); }
};

}  // namespace tessaro::test
