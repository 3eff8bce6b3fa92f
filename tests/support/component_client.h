// One component instance driven through its seven exports, as the suites use it: owns a
// callback recorder, closes the instance with the object. Each suite's client derives from it
// and adds only its own events, actions and event filters.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "recorder.h"
#include "tessaro/tessaro.h"

// A traits struct `Name##Exports` whose static functions forward to the component's exports.
// Forwarders rather than function-pointer constants: a DLL import's address is no constant.
#define TESSARO_TEST_EXPORTS(Name)                                                             \
    struct Name##Exports {                                                                     \
        static TessaroInstance* Init(intptr_t cookie, EventCallback callback) {                \
            return Name##_Init(cookie, callback);                                              \
        }                                                                                      \
        static intptr_t Close(TessaroInstance* h) { return Name##_Close(h); }                  \
        static intptr_t Get(TessaroInstance* h, int32_t id, int32_t index, int32_t* length) {  \
            return Name##_Get(h, id, index, length);                                           \
        }                                                                                      \
        static intptr_t Set(TessaroInstance* h, int32_t id, int32_t index, intptr_t value,     \
                            int32_t length) {                                                  \
            return Name##_Set(h, id, index, value, length);                                    \
        }                                                                                      \
        static const char* GetLastError(TessaroInstance* h) { return Name##_GetLastError(h); } \
        static intptr_t DoEvents(TessaroInstance* h) { return Name##_DoEvents(h); }            \
        static intptr_t CheckIndex(TessaroInstance* h, int32_t id, int32_t index) {            \
            return Name##_CheckIndex(h, id, index);                                            \
        }                                                                                      \
    }

namespace tessaro::test {

// Upper bound of DoEvents rounds a test waits for something (each idle round sleeps <= 10 ms).
inline constexpr int kMaxPumpSteps = 3000;

// A protocol trace event: direction and text.
struct Trace {
    int direction;
    std::string text;
    bool operator==(const Trace&) const = default;
};

template <class Exports>
class ComponentClient {
public:
    // Event numbers with their Recorder signatures, registered before Init.
    using Signatures = std::initializer_list<std::pair<int32_t, const char*>>;

    // Events go to `rec`; `onEvent`, when set, answers them.
    explicit ComponentClient(Signatures signatures = {}) {
        for (const auto& [event, signature] : signatures) rec.Expect(event, signature);
        rec.answer = [this](const RecordedEvent& e, intptr_t* values) {
            return onEvent ? onEvent(e, values) : 0;
        };
        handle = Exports::Init(rec.Cookie(), &Recorder::Callback);
    }
    // Events go to the test's own callback; a null callback gets none.
    ComponentClient(intptr_t cookie, EventCallback callback)
        : handle(Exports::Init(cookie, callback)) {}
    ~ComponentClient() { Exports::Close(handle); }
    ComponentClient(const ComponentClient&) = delete;
    ComponentClient& operator=(const ComponentClient&) = delete;

    intptr_t Set(int32_t id, intptr_t value, int32_t length = 0) {
        return Exports::Set(handle, id, 0, value, length);
    }
    intptr_t SetText(int32_t id, const char* text) {
        return Set(id, reinterpret_cast<intptr_t>(text));
    }
    intptr_t SetText(int32_t id, const std::string& text) { return SetText(id, text.c_str()); }
    intptr_t SetData(int32_t id, const std::string& bytes) {
        return Set(id, reinterpret_cast<intptr_t>(bytes.data()),
                   static_cast<int32_t>(bytes.size()));
    }
    intptr_t Get(int32_t id, int32_t index = 0, int32_t* length = nullptr) {
        return Exports::Get(handle, id, index, length);
    }
    std::string Str(int32_t id, int32_t index = 0) {
        const char* p = reinterpret_cast<const char*>(Get(id, index));
        return p ? p : "<null>";
    }
    // A binary property with the length Get reports.
    std::string Data(int32_t id) {
        int32_t length = -1;
        const char* p = reinterpret_cast<const char*>(Get(id, 0, &length));
        return p && length >= 0 ? std::string(p, length) : "<null>";
    }
    std::string Error() {
        const char* p = Exports::GetLastError(handle);
        return p ? p : "";
    }
    intptr_t DoEvents() { return Exports::DoEvents(handle); }
    intptr_t CheckIndex(int32_t id, int32_t index) {
        return Exports::CheckIndex(handle, id, index);
    }

    // Runs DoEvents rounds, `between` after each, until `done` holds; false when it never did.
    template <class Done, class Between>
    bool PumpUntil(Done done, Between between, int maxSteps = kMaxPumpSteps) {
        for (int step = 0; step < maxSteps; ++step) {
            if (done()) return true;
            DoEvents();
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
        for (int i = 0; i < steps; ++i) DoEvents();
    }

    size_t Count(int32_t event) const { return rec.Count(event); }
    // Event numbers in the order they arrived.
    std::vector<int32_t> Order() const {
        std::vector<int32_t> out;
        for (const auto& e : rec.events) out.push_back(e.number);
        return out;
    }

    Recorder rec;
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> onEvent;
    TessaroInstance* handle = nullptr;

protected:
    // The trace events (signature "is") so far; direction -1 takes both.
    std::vector<Trace> TracesOf(int32_t traceEvent, int direction) const {
        std::vector<Trace> out;
        for (const auto& e : rec.events)
            if (e.number == traceEvent && (direction < 0 || e.values[0] == direction))
                out.push_back({static_cast<int>(e.values[0]), e.bytes[1]});
        return out;
    }
};

}  // namespace tessaro::test
