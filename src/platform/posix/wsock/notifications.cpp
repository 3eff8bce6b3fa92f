// Winsock's rules for WSAAsyncSelect messages, over poll():
// - FD_READ when data is queued, then not again until recv or recvfrom is called;
// - FD_WRITE once when the socket becomes connected (or at registration when it already is),
//   then only after a send that would have blocked, once space frees;
// - FD_CONNECT once when a non-blocking connect completes, with its error;
// - FD_ACCEPT when a connection waits, then not again until accept is called;
// - FD_CLOSE once when the peer's orderly end has been reached with no data left to read, or
//   at once with the error when the connection is reset.
// A socket is polled only for what is enabled, so a disabled event never wakes the wait.
#include "platform/posix/wsock/notifications.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

#include "platform/platform.h"
#include "platform/posix/wsock/errors.h"

namespace tessaro::wsock {
namespace {

bool Wants(const SocketState& s, int event) {
    return (s.events & event) != 0;
}

int TakeSocketError(int fd) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return 0;
    return error;
}

bool NotifyDatagram(int fd, SocketState& s, short r) {
    bool acted = false;
    // A pending ICMP error is for recvfrom to report, so it counts as readable.
    if ((r & (POLLIN | POLLERR)) && Wants(s, ws::kFdRead) && s.readArmed) {
        Post(fd, s, ws::kFdRead, 0);
        s.readArmed = false;
        acted = true;
    }
    if ((r & POLLOUT) && Wants(s, ws::kFdWrite) && s.writeArmed) {
        Post(fd, s, ws::kFdWrite, 0);
        s.writeArmed = false;
        acted = true;
    }
    return acted;
}

bool NotifyListener(int fd, SocketState& s, short r) {
    if (!(r & POLLIN) || !Wants(s, ws::kFdAccept) || !s.acceptArmed) return false;
    Post(fd, s, ws::kFdAccept, 0);
    s.acceptArmed = false;
    return true;
}

bool CompleteConnect(int fd, SocketState& s, short r) {
    if (!(r & (POLLOUT | POLLERR | POLLHUP))) return false;
    int error = s.connectError;
    if (!error) {
        int code = TakeSocketError(fd);
        error = code ? ErrorFromErrno(code) : 0;
    }
    s.connecting = false;
    s.connectError = 0;
    if (error) {
        s.failed = true;
    } else {
        s.connected = true;
        s.writeArmed = true;
    }
    if (Wants(s, ws::kFdConnect)) Post(fd, s, ws::kFdConnect, error);
    if (!error && (r & POLLOUT) && Wants(s, ws::kFdWrite)) {
        Post(fd, s, ws::kFdWrite, 0);
        s.writeArmed = false;
    }
    return true;
}

enum class Peeked { kData, kEnd, kNothing };

Peeked PeekStream(int fd) {
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? Peeked::kData : n == 0 ? Peeked::kEnd : Peeked::kNothing;
}

void Break(int fd, SocketState& s, int error) {
    s.failed = true;
    s.broken = true;
    s.closeError = error;
    s.drained = true;
    s.writeArmed = false;
    if (Wants(s, ws::kFdClose) && s.closeArmed) {
        Post(fd, s, ws::kFdClose, error);
        s.closeArmed = false;
    }
}

bool NotifyConnected(int fd, SocketState& s, short r) {
    if (r & POLLERR) {
        if (int code = TakeSocketError(fd)) {
            // A reset after the peer's end of stream shows as EPIPE.
            Break(fd, s, code == EPIPE ? ws::kWsaEconnreset : ErrorFromErrno(code));
            return true;
        }
    }
    bool acted = false;
    if ((r & POLLOUT) && Wants(s, ws::kFdWrite) && s.writeArmed) {
        Post(fd, s, ws::kFdWrite, 0);
        s.writeArmed = false;
        acted = true;
    }
    if ((r & POLLPRI) && Wants(s, ws::kFdOob) && s.oobArmed) {
        Post(fd, s, ws::kFdOob, 0);
        s.oobArmed = false;
        acted = true;
    }
    if (r & (POLLIN | POLLRDHUP | POLLHUP)) {
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) != 0) queued = 0;
        if (r & (POLLRDHUP | POLLHUP)) {
            s.peerClosed = true;
        } else if (queued == 0) {
            // Readable, nothing queued and no hang-up shown: the peer's end of stream arrived
            // while poll looked (its sequence number counts before the shutdown is recorded).
            // Left as it is, the socket would go quiet and its close never be reported.
            switch (PeekStream(fd)) {
                case Peeked::kEnd:
                    s.peerClosed = true;
                    break;
                case Peeked::kData:
                    queued = 1;
                    break;
                case Peeked::kNothing:
                    return true;  // not settled yet: poll it again
            }
        }
        if (queued > 0) {
            if ((r & POLLIN) && Wants(s, ws::kFdRead) && s.readArmed) {
                Post(fd, s, ws::kFdRead, 0);
                s.readArmed = false;
                acted = true;
            }
            // FD_CLOSE waits until the app has read what is queued.
            if (s.peerClosed && Wants(s, ws::kFdClose) && s.closeArmed) {
                s.closeWaitsForRecv = true;
                acted = true;
            }
        } else if (s.peerClosed) {
            s.drained = true;
            acted = true;
            if (Wants(s, ws::kFdClose) && s.closeArmed) {
                Post(fd, s, ws::kFdClose, 0);
                s.closeArmed = false;
            }
        }
    }
    return acted;
}

}  // namespace

void Post(int, const SocketState& s, int event, int error) {
    platform::PostMessage(s.window, s.message, static_cast<platform::WParam>(s.handle),
                          ws::MakeSelectLParam(event, error));
}

void ArmRegistration(SocketState& s) {
    s.readArmed = true;
    s.acceptArmed = true;
    s.closeArmed = true;
    s.oobArmed = true;
    s.writeArmed = !s.failed && (!s.IsStream() || s.connected);
    s.closeWaitsForRecv = false;
    s.quiet = false;
}

short WantedEvents(const SocketState& s) {
    if (!s.events || s.quiet) return 0;
    short wanted = 0;
    if (!s.IsStream()) {
        if (Wants(s, ws::kFdRead) && s.readArmed) wanted |= POLLIN;
        if (Wants(s, ws::kFdWrite) && s.writeArmed) wanted |= POLLOUT;
        return wanted;
    }
    if (s.failed) return 0;
    if (s.listening) return Wants(s, ws::kFdAccept) && s.acceptArmed ? POLLIN : 0;
    // The outcome of a connect is needed for every later event.
    if (s.connecting) return POLLOUT;
    // An unconnected stream socket polls as hung up: leave it out.
    if (!s.connected) return 0;
    if (Wants(s, ws::kFdRead) && s.readArmed && !s.drained) wanted |= POLLIN | POLLRDHUP;
    if (Wants(s, ws::kFdClose) && s.closeArmed && !s.closeWaitsForRecv) wanted |= POLLRDHUP;
    if (Wants(s, ws::kFdOob) && s.oobArmed && !s.drained) wanted |= POLLPRI;
    if (Wants(s, ws::kFdWrite) && s.writeArmed) wanted |= POLLOUT;
    return wanted;
}

void Notify(int fd, SocketState& s, short revents) {
    if (revents & POLLNVAL) {  // the descriptor was closed behind our back
        s.events = 0;
        return;
    }
    bool acted = false;
    if (!s.IsStream())
        acted = NotifyDatagram(fd, s, revents);
    else if (s.listening)
        acted = NotifyListener(fd, s, revents);
    else if (s.connecting)
        acted = CompleteConnect(fd, s, revents);
    else if (s.connected && !s.failed)
        acted = NotifyConnected(fd, s, revents);
    // Ready in a way that Winsock does not report (an error or hang-up with nothing enabled
    // for it): stop polling until the app calls the socket again, or the wait would spin.
    if (!acted) s.quiet = true;
}

}  // namespace tessaro::wsock
