/*
 * Gathers the property and event tables of the listed components into one constant array and turns
 * their rows into words for people to read. AllComponents and FindComponent hand out views of that
 * array, so their results stay valid while the program runs and must not be freed. The text
 * functions need only the row or name passed to them and keep no state.
 */
#include "component_tables.h"

#include <cctype>
#include <cstdio>

#include "component_headers.inc"

namespace tessaro::reference {
namespace {

// Turns each entry of the included list into one array element. The order inside the braces must
// follow the fields of ComponentTables: name, properties, events.
#define TESSARO_COMPONENT(Name, Class) {#Name, Class::Properties(), Class::Events()},
const ComponentTables kComponents[] = {
#include "component_list.inc"
};
#undef TESSARO_COMPONENT

bool SameName(const char* a, const char* b) {
    // Stops at the first difference or at the end of the shorter name. The casts matter because
    // tolower is undefined for negative char values.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // True only if both names ended together: "abc" against "ABCD" stops at the null and 'D',
    // which differ.
    return *a == *b;
}

}  // namespace

std::span<const ComponentTables> AllComponents() {
    return kComponents;
}

const ComponentTables* FindComponent(const char* name) {
    for (const ComponentTables& c : kComponents)
        if (SameName(c.name, name)) return &c;
    return nullptr;
}

const char* ParamTypeText(ParamType type) {
    switch (type) {
        case ParamType::Integer:
            return "integer";
        case ParamType::Boolean:
            return "boolean";
        case ParamType::String:
            return "string";
        case ParamType::Binary:
            return "binary";
    }
    // Reached only by a value outside the enumerators above. Without a default case, compilers can
    // warn when a new enumerator is not handled.
    return "?";
}

std::string TypeText(const PropertyRow& row) {
    std::string text = ParamTypeText(row.type);
    const FieldRules& r = row.rules;
    // Long enough for the widest range: two 64-bit numbers of 20 characters each, with " " and "
    // to ", take 45.
    char extra[64] = "";
    if (r.check == FieldRules::InRange)
        std::snprintf(extra, sizeof extra, " %ld to %ld", static_cast<long>(r.min),
                      static_cast<long>(r.max));
    else if (r.maxLength != 0)
        std::snprintf(extra, sizeof extra, " (%zu%s)", r.maxLength,
                      r.refuseLonger ? " at most" : "");
    else if (r.check == FieldRules::Wraps || row.narrow)
        std::snprintf(extra, sizeof extra, " (16 bits)");
    text += extra;
    // Added after whichever limit was chosen, so a one-line string of length 32 reads "string
    // (32), one line".
    if (r.check == FieldRules::OneLine) text += ", one line";
    return text;
}

const char* AccessText(const PropertyRow& row) {
    switch (row.access()) {
        case PropertyAccess::ReadOnly:
            return "read only";
        case PropertyAccess::WriteOnly:
            return "write only";
        case PropertyAccess::ReadWrite:
            return "read/write";
    }
    return "?";
}

std::string DefaultText(const PropertyRow& row) {
    switch (row.initial.kind) {
        case PropertyDefault::None:
            return "";
        case PropertyDefault::Text:
            // A null text shows as a pair of quotes, which keeps an empty default apart from a row
            // with none.
            return std::string("\"") + (row.initial.text ? row.initial.text : "") + "\"";
        case PropertyDefault::Value:
            // A Boolean default other than 0 or 1, such as -1, is shown as its number rather than
            // hidden behind "true".
            if (row.type == ParamType::Boolean &&
                (row.initial.value == 0 || row.initial.value == 1))
                return row.initial.value ? "true" : "false";
            return std::to_string(row.initial.value);
    }
    return "";
}

std::string ConstantSuffix(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (std::isupper(c) && p != name) {
            const unsigned char before = static_cast<unsigned char>(p[-1]);
            const unsigned char after = static_cast<unsigned char>(p[1]);
            // A new word: after a lower-case letter or digit, or the last capital of an
            // acronym ("HTTPVersion" -> HTTP_VERSION).
            if (std::islower(before) || std::isdigit(before) ||
                (std::isupper(before) && std::islower(after)))
                out += '_';
        }
        out += static_cast<char>(std::toupper(c));
    }
    return out;
}

}  // namespace tessaro::reference
