/*
 * Holds the run-time checks and the text storing that the row setters share. A text setter calls
 * CheckWrite, then CheckText, and stores only when both return 0, so a refused write leaves the
 * field as it was.
 */
#include "frame/property_table.h"

#include <cstring>

#include "platform/winsock_api.h"

namespace tessaro::rows {

int RefuseValue(ComponentObject& object, const PropertyRow& row) {
    if (row.rules.refusal.code != 0)
        return object.Fail(row.rules.refusal.code, row.rules.refusal.text);
    return object.SetErrorCode(ws::kWsaEinval);
}

// The locks are tested before the range, so a locked property reports its lock even when the value
// is bad too. The bounds min and max are themselves accepted.
int CheckWrite(ComponentObject& object, const PropertyRow& row, intptr_t value) {
    const FieldRules& rules = row.rules;
    if (rules.whileOpen.code != 0 && object.ConnectionOpen())
        return object.Fail(rules.whileOpen.code, rules.whileOpen.text);
    if (rules.whileBusy.code != 0 && object.ActionRunning())
        return object.Fail(rules.whileBusy.code, rules.whileBusy.text);
    if (rules.check == FieldRules::InRange && (value < rules.min || value > rules.max))
        return RefuseValue(object, row);
    return 0;
}

int CheckText(ComponentObject& object, const PropertyRow& row, const char* text, size_t length) {
    if (row.rules.refuseLonger && length > row.rules.maxLength) return RefuseValue(object, row);
    if (row.rules.check != FieldRules::OneLine) return 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\r' || text[i] == '\n') return RefuseValue(object, row);
    return 0;
}

// maxLength can only shrink the usable size. With an 80-byte field and maxLength 10, capacity
// becomes 11, so a text of 15 characters is cut to 10 and a NUL follows.
int StoreText(char* field, size_t capacity, const PropertyRow& row, const char* text,
              size_t length) {
    if (row.rules.maxLength != 0 && row.rules.maxLength + 1 < capacity)
        capacity = row.rules.maxLength + 1;
    if (length >= capacity) length = capacity - 1;
    std::memcpy(field, text, length);
    std::memset(field + length, 0, capacity - length);
    return 0;
}

int StoreText(TextValue& field, const PropertyRow& row, const char* text, size_t length) {
    if (row.rules.maxLength != 0 && length > row.rules.maxLength) length = row.rules.maxLength;
    return field.Assign(text, length) ? 0 : kOutOfMemory;
}

}  // namespace tessaro::rows
