/*
 * Gives components their default start and message handling, and turns an operation's code into
 * its last-error text.
 */
#include "frame/component_object.h"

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
    // Points into the object's own buffer, so the next formatted code replaces this text.
    lastError_ = errorBuffer_;
    return code;
}

intptr_t ApplyErrorConvention(ComponentObject& object, int code) {
    switch (code) {
        case kOk:
            return 0;
        case kInterrupted:
            if (!object.KeepsTextOf(code)) object.SetLastError(kInterruptedText);
            return code;
        case kOutOfMemory:
            object.SetLastError(kOutOfMemoryText);
            return code;
        default:
            // A text the operation already set, as Fail does, is more specific and stays.
            if (!object.HasLastError()) object.SetErrorCode(code);
            return code;
    }
}

}  // namespace tessaro
