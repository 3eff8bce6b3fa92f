// A host text as an IPv4 address: a dotted address as it is, otherwise the first address of a
// blocking host-name look-up.
#pragma once

#include <cstdint>

namespace tessaro {

// Empty or null text: address 0, result 0. A failed look-up leaves 0 and returns the Winsock
// error, except "not initialised" (10093), which returns 0: with no Winsock loaded the address
// is merely unknown until a later write.
int ResolveHostAddress(const char* text, uint32_t* address);

}  // namespace tessaro
