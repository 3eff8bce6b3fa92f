// An SMTP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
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

class SmtpClient {
public:
    SmtpClient() {
        rec.Expect(TESSARO_SMTP_ERROR, "is");
        rec.Expect(TESSARO_SMTP_EXPANSION, "s");
        rec.Expect(TESSARO_SMTP_PROTOCOL_TRACE, "is");
        rec.answer = [this](const RecordedEvent& e, intptr_t* values) {
            return onEvent ? onEvent(e, values) : 0;
        };
        handle = SMTP_Init(rec.Cookie(), &Recorder::Callback);
    }
    ~SmtpClient() { SMTP_Close(handle); }
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    intptr_t Set(int32_t id, intptr_t value) { return SMTP_Set(handle, id, 0, value, 0); }
    intptr_t SetText(int32_t id, const std::string& text) {
        return Set(id, reinterpret_cast<intptr_t>(text.c_str()));
    }
    intptr_t Get(int32_t id) { return SMTP_Get(handle, id, 0, nullptr); }
    std::string Str(int32_t id) {
        const char* p = reinterpret_cast<const char*>(Get(id));
        return p ? p : "<null>";
    }
    std::string Error() {
        const char* p = SMTP_GetLastError(handle);
        return p ? p : "";
    }
    intptr_t Action(int action) { return Set(TESSARO_SMTP_ACTION, action); }
    bool Connected() { return Get(TESSARO_SMTP_SOCKET_HANDLE) != -1; }

    void Server(uint16_t port) {
        SetText(TESSARO_SMTP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_SMTP_REMOTE_PORT, port);
    }

    std::vector<Trace> Traces(int direction = -1) const {
        std::vector<Trace> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_SMTP_PROTOCOL_TRACE &&
                (direction < 0 || e.values[0] == direction))
                out.push_back({static_cast<int>(e.values[0]), e.bytes[1]});
        return out;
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

    Recorder rec;
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> onEvent;
    TessaroInstance* handle = nullptr;
};

}  // namespace tessaro::test
