// What the datagram subcommands share: pumping an instance for a while, and the event
// callback that prints each received datagram (RUZUdiz and ZIduz number their events alike).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tessaro/tessaro.h"

namespace tessaro::cli {

static_assert(TESSARO_RUZUDIZ_DATA_IN == TESSARO_ZIDUZ_DATA_IN &&
              TESSARO_RUZUDIZ_ERROR == TESSARO_ZIDUZ_ERROR);

struct DatagramCount {
    long received = 0;
    long errors = 0;
};

// DataIn as "from ADDRESS:PORT (N bytes): DATA", errors on standard error.
inline intptr_t TESSARO_CALL PrintDatagram(intptr_t cookie, int32_t event, int32_t,
                                           intptr_t* values, int32_t* lengths) {
    auto* count = reinterpret_cast<DatagramCount*>(cookie);
    if (event == TESSARO_RUZUDIZ_DATA_IN) {
        std::printf("from %s:%ld (%d bytes): ", reinterpret_cast<const char*>(values[1]),
                    static_cast<long>(values[2]), lengths[0]);
        std::fwrite(reinterpret_cast<const char*>(values[0]), 1, static_cast<size_t>(lengths[0]),
                    stdout);
        std::printf("\n");
        std::fflush(stdout);
        ++count->received;
    } else if (event == TESSARO_RUZUDIZ_ERROR) {
        std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]),
                     reinterpret_cast<const char*>(values[1]));
        ++count->errors;
    }
    return 0;
}

// The exports of one component, as the subcommands call them.
struct ComponentApi {
    const char* command;  // for messages: "tessaro udp"
    TessaroInstance*(TESSARO_CALL* init)(intptr_t, EventCallback);
    intptr_t(TESSARO_CALL* close)(TessaroInstance*);
    intptr_t(TESSARO_CALL* get)(TessaroInstance*, int32_t, int32_t, int32_t*);
    intptr_t(TESSARO_CALL* set)(TessaroInstance*, int32_t, int32_t, intptr_t, int32_t);
    const char*(TESSARO_CALL* lastError)(TessaroInstance*);
    intptr_t(TESSARO_CALL* doEvents)(TessaroInstance*);
};

// One instance; a refused Set prints its code and text.
class Instance {
public:
    Instance(const ComponentApi& api, intptr_t cookie, EventCallback callback)
        : api_(api), handle_(api.init(cookie, callback)) {}
    ~Instance() {
        if (handle_) api_.close(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool Valid() const { return handle_ != nullptr; }
    bool Set(int32_t id, intptr_t value, int32_t length = 0) {
        const intptr_t code = api_.set(handle_, id, 0, value, length);
        if (code != 0) {
            const char* error = api_.lastError(handle_);
            std::fprintf(stderr, "%s: [%ld] %s\n", api_.command, static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    bool Text(int32_t id, const std::string& value) {
        return Set(id, reinterpret_cast<intptr_t>(value.c_str()));
    }
    bool Data(int32_t id, const std::string& bytes) {
        return Set(id, reinterpret_cast<intptr_t>(bytes.data()),
                   static_cast<int32_t>(bytes.size()));
    }
    intptr_t Get(int32_t id) { return api_.get(handle_, id, 0, nullptr); }
    TessaroInstance* Handle() const { return handle_; }
    void DoEvents() { api_.doEvents(handle_); }

private:
    const ComponentApi& api_;
    TessaroInstance* handle_;
};

#define TESSARO_CLI_API(Name, command)                                                        \
    ::tessaro::cli::ComponentApi {                                                            \
        command, &Name##_Init, &Name##_Close, &Name##_Get, &Name##_Set, &Name##_GetLastError, \
            &Name##_DoEvents                                                                  \
    }

// Runs `doEvents` until `done` holds or `milliseconds` have passed (negative: no limit).
template <class DoEvents, class Done>
void PumpFor(long milliseconds, DoEvents doEvents, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && (milliseconds < 0 || std::chrono::steady_clock::now() < end)) doEvents();
}

}  // namespace tessaro::cli
