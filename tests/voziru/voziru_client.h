// A VOZiru instance with a callback recorder, and the loop that drives it in tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "recorder.h"
#include "tessaro/tessaro.h"

namespace tessaro::test {

// Upper bound of DoEvents rounds a test waits for something (each idle round sleeps <= 10 ms).
inline constexpr int kMaxPumpSteps = 3000;

struct Received {
    std::string text;
    bool complete;
    bool operator==(const Received&) const = default;
};

class Client {
public:
    Client() {
        rec.Expect(TESSARO_VOZIRU_CONNECT_DONE, "is");
        rec.Expect(TESSARO_VOZIRU_DATA_IN, "bi");
        rec.Expect(TESSARO_VOZIRU_CONNECTION_CLOSED, "is");
        rec.Expect(TESSARO_VOZIRU_ERROR, "is");
        handle = VOZiru_Init(rec.Cookie(), &Recorder::Callback);
    }
    ~Client() { VOZiru_Close(handle); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    intptr_t Set(int32_t id, intptr_t value, int32_t length = 0) {
        return VOZiru_Set(handle, id, 0, value, length);
    }
    intptr_t SetText(int32_t id, const char* text) {
        return Set(id, reinterpret_cast<intptr_t>(text));
    }
    intptr_t SetBytes(int32_t id, const std::string& bytes) {
        return Set(id, reinterpret_cast<intptr_t>(bytes.data()),
                   static_cast<int32_t>(bytes.size()));
    }
    intptr_t Get(int32_t id, int32_t* length = nullptr) {
        return VOZiru_Get(handle, id, 0, length);
    }
    std::string Str(int32_t id) {
        const char* p = reinterpret_cast<const char*>(Get(id));
        return p ? p : "<null>";
    }
    std::string Error() {
        const char* p = VOZiru_GetLastError(handle);
        return p ? p : "";
    }
    bool Connected() { return Get(TESSARO_VOZIRU_IS_CONNECTED) != 0; }

    // Runs DoEvents rounds, `between` after each, until `done` holds; false when it never did.
    template <class Done, class Between>
    bool PumpUntil(Done done, Between between, int maxSteps = kMaxPumpSteps) {
        for (int step = 0; step < maxSteps; ++step) {
            if (done()) return true;
            VOZiru_DoEvents(handle);
            between();
        }
        return done();
    }
    template <class Done>
    bool PumpUntil(Done done, int maxSteps = kMaxPumpSteps) {
        return PumpUntil(
            done, [] {}, maxSteps);
    }
    // A fixed number of rounds, for checking that nothing more arrives.
    void Pump(int steps) {
        for (int i = 0; i < steps; ++i) VOZiru_DoEvents(handle);
    }

    // The DataIn events so far, in order.
    std::vector<Received> Data() const {
        std::vector<Received> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_VOZIRU_DATA_IN) out.push_back({e.bytes[0], e.values[1] != 0});
        return out;
    }
    size_t Count(int32_t event) const { return rec.Count(event); }
    // Event numbers in the order they arrived.
    std::vector<int32_t> Order() const {
        std::vector<int32_t> out;
        for (const auto& e : rec.events) out.push_back(e.number);
        return out;
    }

    Recorder rec;
    TessaroInstance* handle = nullptr;
};

}  // namespace tessaro::test
