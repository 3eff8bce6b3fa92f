// Records host callbacks with their parameters decoded, for assertions on events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

namespace tessaro::test {

struct RecordedEvent {
    int32_t number = 0;
    int32_t count = 0;
    std::vector<intptr_t> values;    // count + 1 entries, as received
    std::vector<int32_t> lengths;    // count + 1 entries, as received
    std::vector<std::string> bytes;  // binary or string parameters copied (strings up to NUL)
};

class Recorder {
public:
    // Parameter types, by position, to copy strings and binaries while the pointers are valid.
    // 's' string, 'b' binary, anything else integer. Events without a signature keep raw values.
    void Expect(int32_t event, std::string signature) {
        if (event >= static_cast<int32_t>(signatures_.size())) signatures_.resize(event + 1);
        signatures_[event] = std::move(signature);
    }
    // Answered into the callback's result; an answerer may also overwrite values.
    std::function<intptr_t(const RecordedEvent&, intptr_t* values)> answer;

    std::vector<RecordedEvent> events;
    intptr_t Cookie() const { return reinterpret_cast<intptr_t>(this); }
    static intptr_t TESSARO_CALL Callback(intptr_t cookie, int32_t event, int32_t count,
                                          intptr_t* values, int32_t* lengths);

    size_t Count(int32_t number) const;
    const RecordedEvent* Last(int32_t number) const;
    void Clear() { events.clear(); }

private:
    std::vector<std::string> signatures_;
};

}  // namespace tessaro::test
