// The texts of the Remote Access connection states and errors: one table of 181 rows, the 28
// states and every error from 600 to 752.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro {

inline constexpr size_t kRemoteAccessTextRows = 181;

// The table's text for a state or an error, or null.
const char* RemoteAccessDescription(uint32_t number);
// The table's text, or "[number] (no description available)" written into `buffer` (at least
// kErrorTextBufferSize characters) and returned.
const char* RemoteAccessText(uint32_t number, char* buffer);

}  // namespace tessaro
