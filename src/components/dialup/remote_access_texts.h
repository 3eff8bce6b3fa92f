// The texts of the Remote Access connection states and errors: one table of 181 rows, the 28
// states and every error from 600 to 752.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro {

inline constexpr size_t kRemoteAccessTextRows = 181;

// The table's text for a number, or "[number] (no description available)" written into
// `buffer` (at least kErrorTextBufferSize characters) and returned. A state may be any number
// of the table; an error only one of the error rows, so that an error below 600 (which the
// library may return from the system) is never described as a state.
const char* RemoteAccessStateText(uint32_t state, char* buffer);
const char* RemoteAccessErrorText(uint32_t error, char* buffer);

}  // namespace tessaro
