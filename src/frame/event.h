// Event raising: a component's events are listed once in its event table; raising one builds
// the values and lengths arrays the host callback receives.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tessaro/tessaro.h"

namespace tessaro {

enum class ParamType : uint8_t { Integer, Boolean, String, Binary };

struct EventDef {
    const char* name;
    std::initializer_list<ParamType> params;
};

// A component's events in event-number order (entry k is event k + 1).
struct EventTable {
    const EventDef* events;
    int count;
};

template <size_t N>
constexpr EventTable MakeEventTable(const EventDef (&events)[N]) {
    return EventTable{events, static_cast<int>(N)};
}

struct EventParam {
    ParamType type;
    intptr_t value;
    int32_t length;
    // Binary data from the stream and datagram components: the byte after it reads 0 during
    // the call. The byte must belong to the caller's buffer.
    bool nulAfter;

    static EventParam Int(intptr_t v) { return {ParamType::Integer, v, 0, false}; }
    static EventParam Bool(bool v) { return {ParamType::Boolean, v ? 1 : 0, 0, false}; }
    static EventParam Str(const char* s) {
        return {ParamType::String, reinterpret_cast<intptr_t>(s ? s : ""), 0, false};
    }
    static EventParam Bin(const void* p, int32_t n) {
        return {ParamType::Binary, reinterpret_cast<intptr_t>(p), n, false};
    }
    static EventParam BinNul(void* p, int32_t n) {
        return {ParamType::Binary, reinterpret_cast<intptr_t>(p), n, true};
    }
};

}  // namespace tessaro
