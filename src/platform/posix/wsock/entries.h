// The 47 Winsock 1.1 entry points of the POSIX provider, named and typed as Winsock names them.
// They live in their own namespace so that the provider's code reaches the system's socket
// calls only with an explicit `::`.
#pragma once

#include "platform/winsock_api.h"

// The C library may define the byte-order functions as macros; here they are our functions.
// Include this header after the system's.
#undef htonl
#undef htons
#undef ntohl
#undef ntohs

namespace tessaro::wsock::entry {

using namespace tessaro::ws;  // the Winsock records and types of the signatures

#define TESSARO_WSOCK_DECLARE(ordinal, result, name, params) result TESSARO_STDCALL name params;
TESSARO_WINSOCK_ENTRIES(TESSARO_WSOCK_DECLARE)
#undef TESSARO_WSOCK_DECLARE

}  // namespace tessaro::wsock::entry
