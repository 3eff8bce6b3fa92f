// The provider's record of each socket, keyed by descriptor. Callers hold State().lock.
#pragma once

#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// The record of a socket, made from what the kernel tells when the socket did not come from
// our socket() or accept(); null when the descriptor is no socket.
SocketState* StateOf(int fd);
SocketState* FindState(int fd);
void Forget(int fd);

// The handle as a descriptor; false when it cannot be one.
bool ToDescriptor(ws::Socket s, int* fd);
// The check every socket entry starts with: started, and a handle that can be a descriptor.
// Returns 0 or the Winsock error.
int Enter(ws::Socket s, int* fd);

}  // namespace tessaro::wsock
