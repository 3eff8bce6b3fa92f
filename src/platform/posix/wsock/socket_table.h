// The provider's record of each socket and the handles it hands out for them.
//
// A handle is not the descriptor. Handles count up and are handed out again only after the
// count wraps (skipping those in use), as Winsock's are not reused at once: a notification
// still queued for a closed socket must never reach the socket that came after it, which the
// system's lowest-free descriptor numbers would let happen.
#pragma once

#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// Callers hold State().lock for these.
SocketState* FindState(int fd);
// The record of a socket of ours; null when the descriptor is none.
SocketState* StateOf(int fd);
// Records a socket of our socket() or accept() and gives it a handle (kInvalidSocket when no
// handle is free, which takes 2^31 open sockets).
ws::Socket AddSocket(int fd, SocketState state);
void Forget(int fd);

// Not under the lock: the descriptor a handle names; false when the handle is none of ours.
bool ToDescriptor(ws::Socket s, int* fd);
// The check every socket entry starts with: started, and a handle of ours. Returns 0 or the
// Winsock error.
int Enter(ws::Socket s, int* fd);

}  // namespace tessaro::wsock
