// The seven exported functions of a component. A component's .cpp ends with
//   TESSARO_DEFINE_EXPORTS(Name, Class)
// on a line of its own (the build finds the components this way). Class provides
//   static const EventTable* Events();
// and derives from ComponentObject through WithProperties.
#pragma once

#include <cstdint>
#include <new>

#include "frame/component_object.h"
#include "tessaro/tessaro.h"

namespace tessaro::frame {

// Rounds the size of the ComponentInstance header up to the next multiple of align, so that the
// object can follow it in one block. With a 40-byte header and align 16, (40 + 15) / 16 * 16 gives
// 48; a size that is already a multiple stays as it is.
inline constexpr size_t ObjectOffset(size_t align) {
    return (sizeof(ComponentInstance) + align - 1) / align * align;
}

// Puts header and object into one allocation, the header first, so the instance pointer is also
// the block's address and Close can free both with one delete. A throw from the constructor,
// Initialize or ApplyDefaults becomes a null result and does not cross the C interface.
template <class C>
ComponentInstance* Init(intptr_t cookie, EventCallback callback) {
    constexpr size_t offset = ObjectOffset(alignof(C));
    void* block = ::operator new(offset + sizeof(C), std::nothrow);
    if (!block) return nullptr;
    auto* instance = static_cast<ComponentInstance*>(block);
    instance->events = C::Events();
    // Stays null until the constructor has finished. The component gets its instance only through
    // AttachTo, so C() cannot use it.
    instance->object = nullptr;
    instance->callback = callback;
    instance->cookie = cookie;
    C* object = nullptr;
    try {
        // If the constructor throws, the language has already destroyed the members built so far.
        // Only the raw block is left to release, and Destroy is not called.
        object = new (static_cast<char*>(block) + offset) C();
    } catch (...) {
        ::operator delete(block);
        return nullptr;
    }
    instance->object = object;
    object->AttachTo(instance);
    bool ok = false;
    try {
        ok = object->Initialize();
        // Defaults are written only after Initialize has succeeded. ApplyDefaults returns nothing,
        // so a default that its setter refuses does not fail Init; a throw does.
        if (ok) object->ApplyDefaults();
    } catch (...) {
        // Matters when ApplyDefaults throws, because ok is already true by then.
        ok = false;
    }
    if (!ok) {
        // Follows the same order as Close. Destroy must cope with an object whose Initialize
        // stopped partway.
        object->MakeInert();
        object->Destroy();
        object->~C();
        ::operator delete(block);
        return nullptr;
    }
    return instance;
}

intptr_t Close(ComponentInstance* instance);
intptr_t Get(ComponentInstance* instance, int32_t id, int32_t index, int32_t* length);
intptr_t Set(ComponentInstance* instance, int32_t id, int32_t index, intptr_t value,
             int32_t length);
const char* GetLastError(ComponentInstance* instance);
intptr_t DoEvents(ComponentInstance* instance);

}  // namespace tessaro::frame

// Only Init is instantiated for Class; the other forwarding wrappers lead to functions shared by
// all components. Name##_CheckIndex looks at none of its arguments and answers 0 for any index.
#define TESSARO_DEFINE_EXPORTS(Name, Class)                                                      \
    extern "C" {                                                                                 \
    TESSARO_EXPORT TessaroInstance* TESSARO_CALL Name##_Init(intptr_t cookie,                    \
                                                             EventCallback callback) {           \
        return ::tessaro::frame::Init<Class>(cookie, callback);                                  \
    }                                                                                            \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Close(TessaroInstance* instance) {               \
        return ::tessaro::frame::Close(instance);                                                \
    }                                                                                            \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Get(TessaroInstance* instance, int32_t id,       \
                                                    int32_t index, int32_t* length) {            \
        return ::tessaro::frame::Get(instance, id, index, length);                               \
    }                                                                                            \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_Set(TessaroInstance* instance, int32_t id,       \
                                                    int32_t index, intptr_t value,               \
                                                    int32_t length) {                            \
        return ::tessaro::frame::Set(instance, id, index, value, length);                        \
    }                                                                                            \
    TESSARO_EXPORT const char* TESSARO_CALL Name##_GetLastError(TessaroInstance* instance) {     \
        return ::tessaro::frame::GetLastError(instance);                                         \
    }                                                                                            \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_DoEvents(TessaroInstance* instance) {            \
        return ::tessaro::frame::DoEvents(instance);                                             \
    }                                                                                            \
    TESSARO_EXPORT intptr_t TESSARO_CALL Name##_CheckIndex(TessaroInstance*, int32_t, int32_t) { \
        return 0;                                                                                \
    }                                                                                            \
    }
