// A VirUder instance driven through the exported functions, as a host drives it.
#pragma once

#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tessaro::test {

class VirUderClient {
public:
    VirUderClient() : handle(VirUder_Init(reinterpret_cast<intptr_t>(this), &Callback)) {}
    ~VirUderClient() { VirUder_Close(handle); }
    VirUderClient(const VirUderClient&) = delete;
    VirUderClient& operator=(const VirUderClient&) = delete;

    intptr_t Set(int32_t id, intptr_t value, int32_t length = 0) {
        return VirUder_Set(handle, id, 0, value, length);
    }
    intptr_t SetText(int32_t id, const std::string& text) {
        return Set(id, reinterpret_cast<intptr_t>(text.c_str()));
    }
    intptr_t SetData(int32_t id, const std::string& bytes) {
        return Set(id, reinterpret_cast<intptr_t>(bytes.data()),
                   static_cast<int32_t>(bytes.size()));
    }
    intptr_t Get(int32_t id) { return VirUder_Get(handle, id, 0, nullptr); }
    std::string Text(int32_t id) {
        const char* p = reinterpret_cast<const char*>(Get(id));
        return p ? p : "<null>";
    }
    std::string Data(int32_t id) {
        int32_t length = -1;
        const char* p = reinterpret_cast<const char*>(VirUder_Get(handle, id, 0, &length));
        return p && length >= 0 ? std::string(p, length) : "<null>";
    }
    intptr_t Run(intptr_t action) { return Set(TESSARO_VIRUDER_ACTION, action); }
    std::string Error() {
        const char* p = VirUder_GetLastError(handle);
        return p ? p : "";
    }

    // Encodes or decodes memory in the given format; the result code in *code.
    std::string Memory(intptr_t action, int format, const std::string& in,
                       intptr_t* code = nullptr) {
        Set(TESSARO_VIRUDER_FORMAT, format);
        bool encode = action == TESSARO_VIRUDER_ENCODE_MEMORY;
        SetData(encode ? TESSARO_VIRUDER_DECODED_DATA : TESSARO_VIRUDER_ENCODED_DATA, in);
        intptr_t rc = Run(action);
        if (code) *code = rc;
        return Data(encode ? TESSARO_VIRUDER_ENCODED_DATA : TESSARO_VIRUDER_DECODED_DATA);
    }

    TessaroInstance* handle;
    std::vector<int> progress;

private:
    static intptr_t TESSARO_CALL Callback(intptr_t cookie, int32_t event, int32_t count,
                                          intptr_t* values, int32_t*) {
        auto* self = reinterpret_cast<VirUderClient*>(cookie);
        if (event == TESSARO_VIRUDER_PROGRESS && count == 1)
            self->progress.push_back(static_cast<int>(values[0]));
        return 0;
    }
};

}  // namespace tessaro::test
