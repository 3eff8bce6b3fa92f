// Shared helpers of the spine's suites.
#pragma once

#include <string>

#include "test_component.h"

namespace tessaro::test {

// A name that every resolver refuses without sending a query (an empty label).
inline constexpr const char* kUnresolvableName = "no..such.host";

struct Instance {
    explicit Instance(intptr_t cookie = 0, EventCallback callback = nullptr)
        : handle(TestComp_Init(cookie, callback)) {}
    ~Instance() { TestComp_Close(handle); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    intptr_t Set(int32_t id, intptr_t value, int32_t length = 0) {
        return TestComp_Set(handle, id, 0, value, length);
    }
    intptr_t SetText(int32_t id, const char* text) {
        return Set(id, reinterpret_cast<intptr_t>(text));
    }
    intptr_t Get(int32_t id, int32_t index = 0, int32_t* length = nullptr) {
        return TestComp_Get(handle, id, index, length);
    }
    std::string Str(int32_t id, int32_t index = 0) {
        const char* p = reinterpret_cast<const char*>(Get(id, index));
        return p ? p : "<null>";
    }
    intptr_t Winsock(int32_t which) { return Get(kTcWinsockFirst + which); }
    std::string WinsockText(int32_t which) { return Str(kTcWinsockFirst + which); }
    std::string Error() {
        const char* p = TestComp_GetLastError(handle);
        return p ? p : "";
    }
    TessaroInstance* handle;
};

}  // namespace tessaro::test
