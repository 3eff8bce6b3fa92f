/*
 * Serves the exported calls that need no knowledge of the component's class. Each function accepts
 * a null instance and otherwise works through instance->object. Get and Set turn a failed
 * allocation into the out-of-memory error instead of letting it reach the host. Close frees the
 * instance, so the pointer must not be used afterwards.
 */
#include "frame/exports.h"

#include <new>

namespace tessaro::frame {

intptr_t Close(ComponentInstance* instance) {
    if (!instance) return 0;
    ComponentObject* object = instance->object;
    // No event reaches the host during or after Close.
    object->MakeInert();
    object->Destroy();
    object->~ComponentObject();
    ::operator delete(instance);
    return 0;
}

intptr_t Get(ComponentInstance* instance, int32_t id, int32_t index, int32_t* length) {
    if (!instance) return 0;
    try {
        return instance->object->GetProperty(id, index, length);
    } catch (const std::bad_alloc&) {
        instance->object->SetLastError(kOutOfMemoryText);
        return 0;
    }
}

intptr_t Set(ComponentInstance* instance, int32_t id, int32_t index, intptr_t value,
             int32_t length) {
    if (!instance) return kUnknownProperty;
    ComponentObject& object = *instance->object;
    int code;
    try {
        code = object.SetProperty(id, index, value, length);
    } catch (const std::bad_alloc&) {
        code = kOutOfMemory;
    }
    // An unknown id skips ApplyErrorConvention and returns -1 directly; other codes, 0 included,
    // go through it.
    if (code == kUnknownProperty) return kUnknownProperty;
    return ApplyErrorConvention(object, code);
}

const char* GetLastError(ComponentInstance* instance) {
    return instance ? instance->object->LastError() : nullptr;
}

intptr_t DoEvents(ComponentInstance* instance) {
    return instance ? instance->object->DoEvents() : 0;
}

}  // namespace tessaro::frame
