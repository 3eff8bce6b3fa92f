// A POP instance with a callback recorder, as the suites use it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recorder.h"
#include "tessaro/tessaro.h"

namespace tessaro::test {

struct Trace {
    int direction;
    std::string text;
    bool operator==(const Trace&) const = default;
};

class PopClient {
public:
    PopClient() {
        rec.Expect(TESSARO_POP_ERROR, "is");
        rec.Expect(TESSARO_POP_HEADER, "ss");
        rec.Expect(TESSARO_POP_PROTOCOL_TRACE, "is");
        rec.Expect(TESSARO_POP_TRANSFER, "ib");
        rec.answer = [this](const RecordedEvent& e, intptr_t* values) {
            return onEvent ? onEvent(e, values) : 0;
        };
        handle = POP_Init(rec.Cookie(), &Recorder::Callback);
    }
    ~PopClient() { POP_Close(handle); }
    PopClient(const PopClient&) = delete;
    PopClient& operator=(const PopClient&) = delete;

    intptr_t Set(int32_t id, intptr_t value) { return POP_Set(handle, id, 0, value, 0); }
    intptr_t SetText(int32_t id, const std::string& text) {
        return Set(id, reinterpret_cast<intptr_t>(text.c_str()));
    }
    intptr_t Get(int32_t id) { return POP_Get(handle, id, 0, nullptr); }
    std::string Str(int32_t id) {
        const char* p = reinterpret_cast<const char*>(Get(id));
        return p ? p : "<null>";
    }
    std::string Error() {
        const char* p = POP_GetLastError(handle);
        return p ? p : "";
    }
    intptr_t Action(int action) { return Set(TESSARO_POP_ACTION, action); }
    bool Connected() { return Get(TESSARO_POP_SOCKET_HANDLE) != -1; }

    // Points the instance at 127.0.0.1:port with a login.
    void Server(uint16_t port, const std::string& user = "", const std::string& password = "") {
        SetText(TESSARO_POP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_POP_REMOTE_PORT, port);
        SetText(TESSARO_POP_USER, user);
        SetText(TESSARO_POP_PASSWORD, password);
    }

    std::vector<Trace> Traces(int direction = -1) const {
        std::vector<Trace> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_POP_PROTOCOL_TRACE &&
                (direction < 0 || e.values[0] == direction))
                out.push_back({static_cast<int>(e.values[0]), e.bytes[1]});
        return out;
    }
    std::vector<std::pair<std::string, std::string>> Headers() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_POP_HEADER) out.emplace_back(e.bytes[0], e.bytes[1]);
        return out;
    }
    // Body lines as Transfer delivered them, with their byte counts.
    std::vector<std::pair<intptr_t, std::string>> Lines() const {
        std::vector<std::pair<intptr_t, std::string>> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_POP_TRANSFER) out.emplace_back(e.values[0], e.bytes[1]);
        return out;
    }

    Recorder rec;
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> onEvent;
    TessaroInstance* handle = nullptr;
};

}  // namespace tessaro::test
