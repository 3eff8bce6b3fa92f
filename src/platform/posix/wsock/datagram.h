// Where the system's datagram and raw sockets behave unlike Winsock's, the provider follows
// Winsock. Callers hold State().lock unless said otherwise.
//
// - A connected datagram socket that ICMP told "port unreachable" fails its next recv with
//   WSAECONNRESET; the system says ECONNREFUSED. A send that meets that report first (the
//   system hands it to whichever call comes next) is sent again, and the report is kept for
//   recv, as Winsock's send never sees it.
// - A datagram socket receives the multicast of the groups it joined itself; the system's
//   default delivers a port's multicast of every group that any socket of the host joined.
// - Raw sockets need a privilege: without it socket() fails with WSAEACCES, as Winsock's does
//   for a user who is no administrator.
#pragma once

#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// A fresh datagram socket of our own socket(); not under the lock.
void PrepareDatagramSocket(int fd);
// The Winsock error a failed recv on a datagram socket reports for errno `error`.
int DatagramReceiveError(int error);
// A report kept for recv (see above): true once, clearing it.
bool TakeKeptReset(SocketState& s);
// A send on a datagram socket failed with errno `error`: true when it was the unreachable
// report, which is then kept for recv (a read notification posted) and the send may be tried
// again.
bool KeepReset(int fd, SocketState& s, int error);

}  // namespace tessaro::wsock
