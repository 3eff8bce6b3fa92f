// A component's properties written once as data: number, name, type, getter, setter and
// default. The frame dispatches Get and Set through the table and applies the defaults through
// the same setters a host write would use.
#pragma once

#include <cstdint>
#include <span>

#include "frame/component_object.h"
#include "frame/event.h"

namespace tessaro {

struct PropertyDefault {
    enum Kind : uint8_t { None, Value, Text } kind = None;
    intptr_t value = 0;
    const char* text = nullptr;
};
inline constexpr PropertyDefault kNoDefault{};
constexpr PropertyDefault DefaultValue(intptr_t v) {
    return {PropertyDefault::Value, v, nullptr};
}
constexpr PropertyDefault DefaultText(const char* t) {
    return {PropertyDefault::Text, 0, t};
}

template <class C>
struct PropertyDef {
    using Getter = intptr_t (C::*)(int32_t index, int32_t* length);
    using Setter = int (C::*)(int32_t index, intptr_t value, int32_t length);

    int32_t id;
    const char* name;
    ParamType type;
    Getter get;  // null: write only (actions read as 0)
    Setter set;  // null: read only
    PropertyDefault initial = kNoDefault;
};

// Implements the property half of ComponentObject for C, which provides
//   static std::span<const PropertyDef<C>> Properties();
template <class C, class Base>
class WithProperties : public Base {
public:
    using Base::Base;

    intptr_t GetProperty(int32_t id, int32_t index, int32_t* length) override {
        const PropertyDef<C>* def = Find(id);
        if (!def || !def->get) return 0;
        int32_t count = 0;
        intptr_t value = (Self().*(def->get))(index, &count);
        if (def->type == ParamType::Binary && length) *length = count;
        return value;
    }

    int SetProperty(int32_t id, int32_t index, intptr_t value, int32_t length) override {
        const PropertyDef<C>* def = Find(id);
        if (!def || !def->set) return kUnknownProperty;
        return (Self().*(def->set))(index, value, length);
    }

    void ApplyDefaults() override {
        for (const auto& def : C::Properties()) {
            if (!def.set || def.initial.kind == PropertyDefault::None) continue;
            intptr_t v = def.initial.kind == PropertyDefault::Text
                             ? reinterpret_cast<intptr_t>(def.initial.text)
                             : def.initial.value;
            int32_t length = 0;
            (Self().*(def.set))(0, v, length);
        }
    }

private:
    C& Self() { return static_cast<C&>(*this); }
    static const PropertyDef<C>* Find(int32_t id) {
        for (const auto& def : C::Properties())
            if (def.id == id) return &def;
        return nullptr;
    }
};

}  // namespace tessaro
