/*
 * Adapts datagram sockets to Winsock's reset rules: KeepReset parks a refused report met by a send
 * in the socket's resetKept flag, and TakeKeptReset hands it out once.
 */
#include "platform/posix/wsock/datagram.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/notifications.h"

namespace tessaro::wsock {

void PrepareDatagramSocket(int fd) {
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
}

int DatagramReceiveError(int error) {
    return error == ECONNREFUSED ? ws::kWsaEconnreset : ErrorFromErrno(error);
}

bool TakeKeptReset(SocketState& s) {
    if (!s.resetKept) return false;
    s.resetKept = false;
    return true;
}

bool KeepReset(int fd, SocketState& s, int error) {
    if (error != ECONNREFUSED) return false;
    s.resetKept = true;
    if ((s.events & ws::kFdRead) && s.readArmed) {
        Post(fd, s, ws::kFdRead, 0);
        // Disarmed after the post, as NotifyDatagram does, so poll posts no second read message
        // for it.
        s.readArmed = false;
    }
    return true;
}

}  // namespace tessaro::wsock
