// Winsock's asynchronous selection: which readiness to wait for on a registered socket, and
// the messages it turns into, with Winsock's rules for when each event is enabled again.
#pragma once

#include <poll.h>

#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// Enables every event of a fresh registration, as WSAAsyncSelect does.
void ArmRegistration(SocketState& s);
// What poll() should wait for; 0 when nothing is enabled, and the socket is left out.
short WantedEvents(const SocketState& s);
// Posts the messages that poll's answer calls for and disables what it posted.
void Notify(int fd, SocketState& s, short revents);
// Posts one event of the registration; the message names the socket by its handle.
void Post(int fd, const SocketState& s, int event, int error);

}  // namespace tessaro::wsock
