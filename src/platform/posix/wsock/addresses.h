// Winsock's address record to and from the system's.
#pragma once

#include <netinet/in.h>

#include "platform/winsock_api.h"

namespace tessaro::wsock {

// An address given to bind, connect or sendto. Returns 0 or the Winsock error.
int FromWinsockAddress(const ws::Sockaddr* address, int length, sockaddr_in* out);
// Checks the caller's room for an address to be returned (null means "not wanted").
// Returns 0 or the Winsock error.
int CheckAddressRoom(const ws::Sockaddr* address, const int* length);
// Writes an address for the caller, who has passed CheckAddressRoom.
void ToWinsockAddress(const sockaddr_in& in, ws::Sockaddr* address, int* length);

}  // namespace tessaro::wsock
