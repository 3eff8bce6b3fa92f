// The common base of every component object and the instance record that holds it.
#pragma once

#include <cstdint>
#include <span>

#include "frame/event.h"
#include "frame/texts.h"
#include "platform/platform.h"
#include "tessaro/tessaro.h"

namespace tessaro {
class ComponentObject;
}

// The host's handle: one block holding the record and, right behind it, the object.
struct TessaroInstance {
    const tessaro::EventTable* events;
    tessaro::ComponentObject* object;
    EventCallback callback;
    intptr_t cookie;
};

namespace tessaro {

using ComponentInstance = TessaroInstance;

class ComponentObject {
public:
    ComponentObject() = default;
    ComponentObject(const ComponentObject&) = delete;
    ComponentObject& operator=(const ComponentObject&) = delete;
    virtual ~ComponentObject() = default;

    virtual bool Initialize();
    virtual platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                            platform::LParam lParam);
    // Frees what the object holds; runs before the destructor, with events already inert.
    virtual void Destroy() {}
    // One DoEvents round: 1 while the object's window exists; 0 for objects without one.
    virtual intptr_t DoEvents() { return 0; }

    // Property access by number; the component's table answers (frame/property_table.h).
    virtual intptr_t GetProperty(int32_t id, int32_t index, int32_t* length) = 0;
    // Returns the operation's code, or kUnknownProperty for an unknown or read-only id.
    virtual int SetProperty(int32_t id, int32_t index, intptr_t value, int32_t length) = 0;
    // Writes every default through its own setter.
    virtual void ApplyDefaults() = 0;
    // A connection is open: the properties that shape one are refused now.
    virtual bool ConnectionOpen() const { return false; }
    // An action of the object runs (writes that would disturb it are refused).
    virtual bool ActionRunning() const { return false; }
    // The operation's own text stands for a code the error convention would otherwise give
    // its shared text (kInterrupted).
    virtual bool KeepsTextOf(int) const { return false; }

    const char* LastError() const { return lastError_; }
    void SetLastError(const char* text) { lastError_ = text; }
    void ClearLastError() { lastError_ = nullptr; }
    bool HasLastError() const { return lastError_ && *lastError_; }
    // Formats a code into the error-text buffer and makes it the last error; returns code.
    int SetErrorCode(int code);
    // Sets a fixed text (kept as a pointer: it must outlive the object) and returns code.
    int Fail(int code, const char* text) {
        lastError_ = text;
        return code;
    }
    char* ErrorBuffer() { return errorBuffer_; }

    // Raises event `number` (1-based) with its parameters in event-table order, as in
    // Raise(n, {EventParam::Int(id), EventParam::Str(text)}). 0 when the instance has no
    // callback or the object is being torn down; otherwise the callback's result.
    template <size_t N>
    intptr_t Raise(int number, const EventParam (&params)[N]) {
        return Deliver<N>(number, params, nullptr);
    }
    // For an event with parameters the host answers: a named, writable array, whose entries'
    // values hold what the host left in its values entries when the callback returns.
    template <size_t N>
    intptr_t Raise(int number, EventParam (&params)[N]) {
        return Deliver<N>(number, params, params);
    }
    intptr_t Raise(int number) { return Deliver<0>(number, nullptr, nullptr); }

    void AttachTo(ComponentInstance* owner) { owner_ = owner; }
    ComponentInstance* Owner() const { return owner_; }
    void MakeInert() { inert_ = true; }
    bool Inert() const { return inert_; }
    platform::Hwnd Window() const { return window_; }

protected:
    const char* lastError_ = nullptr;
    char errorBuffer_[kErrorTextBufferSize] = {};
    ComponentInstance* owner_ = nullptr;
    platform::Hwnd window_ = nullptr;

private:
    // Builds the callback's arrays (N + 1 entries each, the last 0) on the stack, touching
    // only the entries the event has; puts a NUL behind binary data that asks for one and
    // restores the byte afterwards; with `answers`, copies the host's values back into them.
    template <size_t N>
    intptr_t Deliver(int number, const EventParam* params, EventParam* answers) {
        if (inert_ || !owner_ || !owner_->callback) return 0;
        intptr_t values[N + 1];
        int32_t lengths[N + 1];
        char saved[N + 1];
        for (size_t i = 0; i < N; ++i) {
            const EventParam& p = params[i];
            values[i] = p.value;
            lengths[i] = p.type == ParamType::Binary ? p.length : 0;
            if (NulAfter(p)) {
                char* after = reinterpret_cast<char*>(p.value) + p.length;
                saved[i] = *after;
                *after = 0;
            }
        }
        values[N] = 0;
        lengths[N] = 0;
        const intptr_t result =
            owner_->callback(owner_->cookie, number, static_cast<int32_t>(N), values, lengths);
        // Backwards, so that two parameters sharing the byte after them leave it as it was.
        for (size_t i = N; i-- > 0;)
            if (NulAfter(params[i]))
                reinterpret_cast<char*>(params[i].value)[params[i].length] = saved[i];
        if (answers)
            for (size_t i = 0; i < N; ++i) answers[i].value = values[i];
        return result;
    }
    static bool NulAfter(const EventParam& p) {
        return p.type == ParamType::Binary && p.nulAfter && p.value;
    }

    bool inert_ = false;
};

// The rule by which the code of a Set becomes its result and its last error text.
intptr_t ApplyErrorConvention(ComponentObject& object, int code);

}  // namespace tessaro
