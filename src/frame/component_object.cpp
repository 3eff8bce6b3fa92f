#include "frame/component_object.h"

#include <algorithm>
#include <vector>

#include "net/error_text.h"

namespace tessaro {

bool ComponentObject::Initialize() {
    ClearLastError();
    return true;
}

platform::LResult ComponentObject::HandleMessage(uint32_t, platform::WParam, platform::LParam) {
    return 0;
}

int ComponentObject::SetErrorCode(int code) {
    ErrorText(code, errorBuffer_);
    lastError_ = errorBuffer_;
    return code;
}

intptr_t ComponentObject::Raise(int number, std::span<EventParam> params) {
    if (inert_ || !owner_ || !owner_->callback) return 0;
    const int count = static_cast<int>(params.size());
    // The arrays live on the stack for the common case; the extra entry stays 0.
    constexpr int kStackParams = 16;
    intptr_t stackValues[kStackParams + 1] = {};
    int32_t stackLengths[kStackParams + 1] = {};
    std::vector<intptr_t> heapValues;
    std::vector<int32_t> heapLengths;
    intptr_t* values = stackValues;
    int32_t* lengths = stackLengths;
    if (count > kStackParams) {
        heapValues.assign(count + 1, 0);
        heapLengths.assign(count + 1, 0);
        values = heapValues.data();
        lengths = heapLengths.data();
    }
    // Binary parameters marked nulAfter get a 0 behind their data for the call's duration.
    char* restoreAt[kStackParams + 1];
    char restoreByte[kStackParams + 1];
    int restoreCount = 0;
    for (int i = 0; i < count; ++i) {
        const EventParam& p = params[i];
        values[i] = p.value;
        lengths[i] = p.type == ParamType::Binary ? p.length : 0;
        if (p.type == ParamType::Binary && p.nulAfter && p.value && restoreCount <= kStackParams) {
            char* after = reinterpret_cast<char*>(p.value) + p.length;
            restoreAt[restoreCount] = after;
            restoreByte[restoreCount++] = *after;
            *after = 0;
        }
    }
    intptr_t result = owner_->callback(owner_->cookie, number, count, values, lengths);
    while (restoreCount > 0) {
        --restoreCount;
        *restoreAt[restoreCount] = restoreByte[restoreCount];
    }
    for (int i = 0; i < count; ++i) params[i].value = values[i];
    return result;
}

intptr_t ComponentObject::Raise(int number, std::initializer_list<EventParam> params) {
    constexpr size_t kLocal = 16;
    if (params.size() <= kLocal) {
        EventParam local[kLocal];
        std::copy(params.begin(), params.end(), local);
        return Raise(number, std::span<EventParam>(local, params.size()));
    }
    std::vector<EventParam> copy(params);
    return Raise(number, std::span<EventParam>(copy));
}

intptr_t ApplyErrorConvention(ComponentObject& object, int code) {
    switch (code) {
        case kOk:
            return 0;
        case kInterrupted:
            object.SetLastError(kInterruptedText);
            return code;
        case kOutOfMemory:
            object.SetLastError(kOutOfMemoryText);
            return code;
        default:
            if (!object.HasLastError()) object.SetErrorCode(code);
            return code;
    }
}

}  // namespace tessaro
