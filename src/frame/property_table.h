// A component's properties written once as data: one row per property with its number, name,
// type, default and either the field it binds or the accessors that give it behaviour. The
// frame dispatches Get and Set through the rows, applies the defaults through the same path a
// host write takes, and does for field rows what every setter would otherwise repeat: clearing
// the last error, range checks, cutting texts, the one-line rule and the refusal while a
// connection is open.
//
// Rows are made with the builders of Rows<C> inside C::Properties(), so that they may name the
// class's private fields:
//
//   std::span<const PropertyRow> POP::Properties() {
//       using R = Rows<POP>;
//       static constexpr PropertyRow kRows[] = {
//           R::Bound<&POP::GetAction, &POP::PutAction>(TESSARO_POP_ACTION, "Action", ...),
//           R::Int<&POP::topLines_>(TESSARO_POP_TOP_LINES, "TopLines", DefaultValue(0),
//                                   Range(0, 65535, {kPopValueRange, kPopTopLinesRangeText})),
//           R::Text<&POP::user_>(TESSARO_POP_USER, "User", DefaultText(""),
//                                OneLine({kPopLineBreak, kPopUserLineBreakText})),
//       };
//       return kRows;
//   }
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <type_traits>

#include "frame/component_object.h"
#include "frame/event.h"
#include "frame/text_value.h"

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

// The code a refused Set returns and the fixed text GetLastError then shows.
struct Refusal {
    int code = 0;
    const char* text = nullptr;
};

// What a field row checks before it stores.
struct FieldRules {
    enum Check : uint8_t {
        None,
        InRange,  // integers: min to max, else `refusal`
        Wraps,    // integers: stored at the field's width (the documented behaviour)
        OneLine,  // texts: CR, LF or NUL refused with `refusal`
    } check = None;
    intptr_t min = 0;
    intptr_t max = 0;
    Refusal refusal;
    // Texts: longer values are cut to this many characters; 0 keeps any length (a character
    // array field holds what fits).
    size_t maxLength = 0;
    // Texts: a value longer than the limit is refused with `refusal` instead of being cut.
    bool refuseLonger = false;
    // code not 0: writes are refused with it while the object's connection is open.
    Refusal whileOpen;
    // code not 0: writes are refused with it while an action of the object runs (a host may
    // write from inside an event the action raises).
    Refusal whileBusy;
};

constexpr FieldRules Range(intptr_t min, intptr_t max, Refusal refusal) {
    FieldRules r;
    r.check = FieldRules::InRange;
    r.min = min;
    r.max = max;
    r.refusal = refusal;
    return r;
}
constexpr FieldRules Wrapping() {
    FieldRules r;
    r.check = FieldRules::Wraps;
    return r;
}
constexpr FieldRules OneLine(Refusal refusal) {
    FieldRules r;
    r.check = FieldRules::OneLine;
    r.refusal = refusal;
    return r;
}
constexpr FieldRules CutTo(size_t maxLength, FieldRules r = {}) {
    r.maxLength = maxLength;
    return r;
}
constexpr FieldRules NoLongerThan(size_t maxLength, Refusal refusal) {
    FieldRules r;
    r.maxLength = maxLength;
    r.refuseLonger = true;
    r.refusal = refusal;
    return r;
}
constexpr FieldRules LockedWhileOpen(Refusal whileOpen, FieldRules r = {}) {
    r.whileOpen = whileOpen;
    return r;
}
constexpr FieldRules LockedWhileBusy(Refusal whileBusy, FieldRules r = {}) {
    r.whileBusy = whileBusy;
    return r;
}

enum class PropertyAccess : uint8_t { ReadWrite, ReadOnly, WriteOnly };

struct PropertyRow {
    using Getter = intptr_t (*)(ComponentObject&, const PropertyRow&, int32_t index,
                                int32_t* length);
    using Setter = int (*)(ComponentObject&, const PropertyRow&, int32_t index, intptr_t value,
                           int32_t length);

    int32_t id;
    const char* name;
    ParamType type;
    Getter get;  // null: write only (reads give 0)
    Setter set;  // null: read only
    PropertyDefault initial = kNoDefault;
    FieldRules rules = {};
    // The value is held in fewer than 32 bits: the row must say how larger values are met
    // (a range or wrapping); the table test holds every component to it.
    bool narrow = false;

    constexpr PropertyAccess access() const {
        return !set   ? PropertyAccess::ReadOnly
               : !get ? PropertyAccess::WriteOnly
                      : PropertyAccess::ReadWrite;
    }
};

// Value conversions of the ABI: strings and binary data cross it as pointers.
inline const char* AsText(intptr_t value) {
    return reinterpret_cast<const char*>(value);
}
inline intptr_t AsValue(const char* text) {
    return reinterpret_cast<intptr_t>(text);
}
inline intptr_t AsValue(const TextValue& text) {
    return reinterpret_cast<intptr_t>(text.c_str());
}

namespace rows {

// The checks of FieldRules; 0 or the refusal's code (its text made the last error).
int CheckWrite(ComponentObject& object, const PropertyRow& row, intptr_t value);
int CheckText(ComponentObject& object, const PropertyRow& row, const char* text, size_t length);
// A value that does not fit the field or setter: the row's refusal, or 10022 when it has none.
int RefuseValue(ComponentObject& object, const PropertyRow& row);
// Stores a text as the row says (cut to maxLength). 0 or kOutOfMemory.
int StoreText(TextValue& field, const PropertyRow& row, const char* text, size_t length);
// The same into a character array of `capacity` bytes (a NUL included).
int StoreText(char* field, size_t capacity, const PropertyRow& row, const char* text,
              size_t length);

template <class T>
constexpr bool kIsField = std::is_integral_v<T> || std::is_enum_v<T>;

template <class T>
constexpr bool kIsNarrow = kIsField<T> && !std::is_same_v<T, bool> && sizeof(T) < sizeof(int32_t);

template <class T>
intptr_t ToValue(const T& v) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<intptr_t>(v);
    else if constexpr (std::is_same_v<T, bool>)
        return v ? 1 : 0;
    else
        return static_cast<intptr_t>(v);
}

template <class T>
T FromValue(intptr_t v) {
    if constexpr (std::is_same_v<T, bool>)
        return v != 0;
    else if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(v);
    else
        return static_cast<T>(v);
}

// Whether a value fits the type a setter or field takes (so it is never cut silently).
template <class T>
bool Fits(intptr_t v) {
    if constexpr (std::is_same_v<T, bool> || std::is_pointer_v<T>) {
        return true;
    } else {
        using L = std::numeric_limits<T>;
        // A 32-bit value is whatever a 32-bit host can pass: signed or unsigned.
        if constexpr (sizeof(T) == sizeof(int32_t))
            return v >= static_cast<intptr_t>(std::numeric_limits<int32_t>::min()) &&
                   (v < 0 || static_cast<uintptr_t>(v) <= std::numeric_limits<uint32_t>::max());
        else if constexpr (std::is_signed_v<T>)
            return v >= static_cast<intptr_t>(L::min()) && v <= static_cast<intptr_t>(L::max());
        else
            return v >= 0 && static_cast<uintptr_t>(v) <= static_cast<uintptr_t>(L::max());
    }
}

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

}  // namespace rows

// A field row the host may only read: the component fills the field itself.
constexpr PropertyRow ReadOnly(PropertyRow row) {
    row.set = nullptr;
    row.initial = kNoDefault;
    return row;
}

template <class C>
struct Rows {
    // --- fields the frame reads and writes itself ---------------------------------------------

    // An integer or boolean field. Narrow fields need Range (refused outside it) or Wrapping.
    // `Read`, when given, is an accessor that reads the value instead of the field (writes
    // still store into the field).
    template <auto M, auto Read = nullptr>
    static constexpr PropertyRow Int(int32_t id, const char* name,
                                     PropertyDefault initial = DefaultValue(0),
                                     FieldRules rules = {}) {
        using T = typename rows::MemberOf<decltype(M)>::Type;
        static_assert(rows::kIsField<T>, "Int binds an integer or boolean field");
        const ParamType type = std::is_same_v<T, bool> ? ParamType::Boolean : ParamType::Integer;
        PropertyRow::Getter get = &GetField<M>;
        if constexpr (!std::is_null_pointer_v<decltype(Read)>) get = &CallGet<Read>;
        return {id, name, type, get, &SetField<M>, initial, rules, rows::kIsNarrow<T>};
    }
    template <auto M, auto Read = nullptr>
    static constexpr PropertyRow Bool(int32_t id, const char* name,
                                      PropertyDefault initial = DefaultValue(0),
                                      FieldRules rules = {}) {
        PropertyRow row = Int<M, Read>(id, name, initial, rules);
        row.type = ParamType::Boolean;
        return row;
    }
    // A text field (TextValue, or a character array that holds what fits). `Store`, when given, is
    // the rule that puts an accepted value into the field: int Store(C&, TextValue&, const char*
    // text) -> 0 or a code.
    template <auto M, auto Store = nullptr>
    static constexpr PropertyRow Text(int32_t id, const char* name,
                                      PropertyDefault initial = DefaultText(""),
                                      FieldRules rules = {}) {
        return {id, name, ParamType::String, &GetText<M>, &SetText<M, Store>, initial, rules};
    }
    // A binary field (TextValue, or a buffer with Text(), Length() and Assign(data, length)):
    // Get writes the byte count.
    template <auto M>
    static constexpr PropertyRow Bytes(int32_t id, const char* name,
                                       PropertyDefault initial = DefaultText(""),
                                       FieldRules rules = {}) {
        return {id, name, ParamType::Binary, &GetBytes<M>, &SetBytes<M>, initial, rules};
    }

    // --- behaviour through accessors ----------------------------------------------------------

    // G reads and S writes; either may be nullptr (write only, read only). Each may be
    //   the full form:  intptr_t G(int32_t index, int32_t* length)
    //                   int S(int32_t index, intptr_t value, int32_t length)
    //   an accessor:    T G() [const]            int S(T value)
    //   per index:      T G(int32_t index)       int S(int32_t index, T value)
    //   binary data:                             int S(const char* data, int32_t length)
    // where T is an integer, bool or text pointer. A typed setter gets a value that fits T
    // (or `rules`' range); the rest is refused as the rules say, never cut.
    template <auto G, auto S = nullptr>
    static constexpr PropertyRow Bound(int32_t id, const char* name, ParamType type,
                                       PropertyDefault initial = kNoDefault,
                                       FieldRules rules = {}) {
        PropertyRow::Getter get = nullptr;
        PropertyRow::Setter set = nullptr;
        if constexpr (!std::is_null_pointer_v<decltype(G)>) get = &CallGet<G>;
        bool narrow = false;
        if constexpr (!std::is_null_pointer_v<decltype(S)>) {
            set = &CallSet<S>;
            if constexpr (!std::is_invocable_v<decltype(S), C&, int32_t, intptr_t, int32_t> &&
                          !std::is_invocable_v<decltype(S), C&, const char*, int32_t>)
                narrow = rows::kIsNarrow<typename SetterArg<decltype(S)>::Type>;
        }
        return {id, name, type, get, set, initial, rules, narrow};
    }

private:
    static C& Self(ComponentObject& o) { return static_cast<C&>(o); }

    template <auto M>
    static intptr_t GetField(ComponentObject& o, const PropertyRow&, int32_t, int32_t*) {
        return rows::ToValue(Self(o).*M);
    }
    template <auto M>
    static int SetField(ComponentObject& o, const PropertyRow& row, int32_t, intptr_t value,
                        int32_t) {
        using T = typename rows::MemberOf<decltype(M)>::Type;
        o.ClearLastError();
        if (const int code = rows::CheckWrite(o, row, value)) return code;
        if (row.rules.check != FieldRules::Wraps && !rows::Fits<T>(value))
            return rows::RefuseValue(o, row);
        Self(o).*M = rows::FromValue<T>(value);
        return 0;
    }

    template <auto M>
    static intptr_t GetText(ComponentObject& o, const PropertyRow&, int32_t, int32_t*) {
        using T = typename rows::MemberOf<decltype(M)>::Type;
        if constexpr (std::is_array_v<T>)
            return AsValue(static_cast<const char*>(Self(o).*M));
        else
            return AsValue(Self(o).*M);
    }
    template <auto M, auto Store>
    static int SetText(ComponentObject& o, const PropertyRow& row, int32_t, intptr_t value,
                       int32_t) {
        o.ClearLastError();
        const char* text = AsText(value);
        if (!text) text = "";
        if (const int code = rows::CheckWrite(o, row, value)) return code;
        const size_t length = std::strlen(text);
        if (const int code = rows::CheckText(o, row, text, length)) return code;
        using T = typename rows::MemberOf<decltype(M)>::Type;
        if constexpr (!std::is_null_pointer_v<decltype(Store)>)
            return std::invoke(Store, Self(o), Self(o).*M, text);
        else if constexpr (std::is_array_v<T>)
            return rows::StoreText(Self(o).*M, std::extent_v<T>, row, text, length);
        else
            return rows::StoreText(Self(o).*M, row, text, length);
    }

    template <auto M>
    static intptr_t GetBytes(ComponentObject& o, const PropertyRow&, int32_t, int32_t* length) {
        const auto& field = Self(o).*M;
        if constexpr (requires { field.size(); }) {
            if (length) *length = static_cast<int32_t>(field.size());
            return AsValue(field.c_str());
        } else {
            if (length) *length = static_cast<int32_t>(field.Length());
            return AsValue(field.Text());
        }
    }
    template <auto M>
    static int SetBytes(ComponentObject& o, const PropertyRow& row, int32_t, intptr_t value,
                        int32_t length) {
        o.ClearLastError();
        if (const int code = rows::CheckWrite(o, row, value)) return code;
        const size_t n = value && length > 0 ? static_cast<size_t>(length) : 0;
        return (Self(o).*M).Assign(AsText(value), n) ? 0 : kOutOfMemory;
    }

    template <auto G>
    static intptr_t CallGet(ComponentObject& o, const PropertyRow&, int32_t index,
                            int32_t* length) {
        C& c = Self(o);
        if constexpr (std::is_invocable_v<decltype(G), C&, int32_t, int32_t*>) {
            int32_t count = 0;
            const intptr_t v = (c.*G)(index, &count);
            if (length) *length = count;
            return v;
        } else if constexpr (std::is_invocable_v<decltype(G), C&, int32_t>) {
            return rows::ToValue(std::invoke(G, c, index));
        } else {
            return rows::ToValue(std::invoke(G, c));
        }
    }

    template <class F>
    struct SetterArg;
    template <class R, class B, class T>
    struct SetterArg<R (B::*)(T)> {
        using Type = std::decay_t<T>;
    };
    template <class R, class B, class I, class T>
    struct SetterArg<R (B::*)(I, T)> {
        using Type = std::decay_t<T>;
    };

    template <auto S>
    static int CallSet(ComponentObject& o, const PropertyRow& row, int32_t index, intptr_t value,
                       int32_t length) {
        C& c = Self(o);
        if constexpr (std::is_invocable_v<decltype(S), C&, int32_t, intptr_t, int32_t>) {
            if (row.rules.check != FieldRules::None || row.rules.whileOpen.code != 0 ||
                row.rules.whileBusy.code != 0) {
                o.ClearLastError();
                if (const int code = rows::CheckWrite(o, row, value)) return code;
            }
            return (c.*S)(index, value, length);
        } else if constexpr (std::is_invocable_v<decltype(S), C&, const char*, int32_t> &&
                             !std::is_invocable_v<decltype(S), C&, int32_t, int32_t>) {
            // Binary data: pointer and byte count.
            o.ClearLastError();
            if (const int code = rows::CheckWrite(o, row, value)) return code;
            return (c.*S)(AsText(value), length);
        } else {
            using T = typename SetterArg<decltype(S)>::Type;
            o.ClearLastError();
            if (const int code = rows::CheckWrite(o, row, value)) return code;
            if (row.rules.check != FieldRules::Wraps && !rows::Fits<T>(value))
                return rows::RefuseValue(o, row);
            if constexpr (std::is_invocable_v<decltype(S), C&, int32_t, T>)
                return (c.*S)(index, rows::FromValue<T>(value));
            else
                return (c.*S)(rows::FromValue<T>(value));
        }
    }
};

// Implements the property half of ComponentObject for C, which provides
//   static std::span<const PropertyRow> Properties();
template <class C, class Base>
class WithProperties : public Base {
public:
    using Base::Base;

    intptr_t GetProperty(int32_t id, int32_t index, int32_t* length) override {
        const PropertyRow* row = Find(id);
        if (!row || !row->get) return 0;
        int32_t count = 0;
        const intptr_t value = row->get(*this, *row, index, &count);
        if (row->type == ParamType::Binary && length) *length = count;
        return value;
    }

    int SetProperty(int32_t id, int32_t index, intptr_t value, int32_t length) override {
        const PropertyRow* row = Find(id);
        if (!row || !row->set) return kUnknownProperty;
        return row->set(*this, *row, index, value, length);
    }

    void ApplyDefaults() override {
        for (const PropertyRow& row : C::Properties()) {
            if (!row.set || row.initial.kind == PropertyDefault::None) continue;
            const intptr_t v = row.initial.kind == PropertyDefault::Text ? AsValue(row.initial.text)
                                                                         : row.initial.value;
            row.set(*this, row, 0, v, 0);
        }
    }

private:
    static const PropertyRow* Find(int32_t id) {
        for (const PropertyRow& row : C::Properties())
            if (row.id == id) return &row;
        return nullptr;
    }
};

}  // namespace tessaro
