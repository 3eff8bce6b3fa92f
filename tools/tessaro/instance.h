// What the mail, news and paging subcommands share beyond their options: one component
// instance driven through its exports, the password from the environment or a prompt, and
// standard input read whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tessaro/tessaro.h"

namespace tessaro::cli {

struct Exports {
    TessaroInstance*(TESSARO_CALL* init)(intptr_t, EventCallback);
    intptr_t(TESSARO_CALL* close)(TessaroInstance*);
    intptr_t(TESSARO_CALL* get)(TessaroInstance*, int32_t, int32_t, int32_t*);
    intptr_t(TESSARO_CALL* set)(TessaroInstance*, int32_t, int32_t, intptr_t, int32_t);
    const char*(TESSARO_CALL* lastError)(TessaroInstance*);
};
#define TESSARO_CLI_EXPORTS(Name)                                                   \
    ::tessaro::cli::Exports {                                                       \
        &Name##_Init, &Name##_Close, &Name##_Get, &Name##_Set, &Name##_GetLastError \
    }

class Instance {
public:
    // `tool` names the subcommand in messages; events go to `callback` with `cookie`.
    Instance(const char* tool, const Exports& exports, void* cookie, EventCallback callback)
        : tool_(tool), x_(exports), h_(x_.init(reinterpret_cast<intptr_t>(cookie), callback)) {
        if (!h_) std::fprintf(stderr, "%s: could not create the instance\n", tool_);
    }
    ~Instance() {
        if (h_) x_.close(h_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool Valid() const { return h_ != nullptr; }
    // Writes a property; a failure is printed with its code and text.
    bool Set(int32_t id, intptr_t value) {
        const intptr_t code = x_.set(h_, id, 0, value, 0);
        if (code != 0) {
            const char* error = x_.lastError(h_);
            std::fprintf(stderr, "%s: [%ld] %s\n", tool_, static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    bool Text(int32_t id, const std::string& value) {
        return Set(id, reinterpret_cast<intptr_t>(value.c_str()));
    }
    intptr_t Get(int32_t id, int32_t index = 0) { return x_.get(h_, id, index, nullptr); }
    std::string Str(int32_t id, int32_t index = 0) {
        const char* p = reinterpret_cast<const char*>(Get(id, index));
        return p ? p : "";
    }

private:
    const char* tool_;
    Exports x_;
    TessaroInstance* h_;
};

// The password from the environment variable when it is set, else asked for on the terminal
// without echo (empty when there is no terminal to ask on).
std::string Password(const char* variable, const char* prompt);

// Everything on standard input.
std::string ReadAll(FILE* in);

}  // namespace tessaro::cli
