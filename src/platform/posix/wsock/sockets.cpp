// Socket life and connection set-up: socket, bind, connect, listen, accept, shutdown,
// closesocket, and the two address queries.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/wsock/addresses.h"
#include "platform/posix/wsock/datagram.h"
#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/notifications.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock {
namespace {

// The entries here resolve a handle with Enter, make the system call and record its outcome in the
// socket's SocketState, which select and the transfer calls consult. Calls that may wait run
// without the provider's lock, so the record is looked up again afterwards: another thread may
// have closed the socket meanwhile. New descriptors from socket and accept become handles through
// Adopt, and closesocket undoes this.
static_assert(SOCK_STREAM == ws::kSockStream && SOCK_DGRAM == ws::kSockDgram &&
              SOCK_RAW == ws::kSockRaw);
// Both asserts matter because the values are passed on untranslated: socket hands its type to the
// system, and shutdown its direction.
static_assert(SHUT_RD == ws::kSdReceive && SHUT_WR == ws::kSdSend && SHUT_RDWR == ws::kSdBoth);

// For entries that return a handle: the failure is recorded as elsewhere, but the result must be
// kInvalidSocket.
ws::Socket FailSocket(int error) {
    Fail(error);
    return ws::kInvalidSocket;
}

// Gives a new descriptor its handle, or closes it when none is free. Under the lock.
ws::Socket Adopt(int fd, const SocketState& state) {
    // When AddSocket fails it has stored nothing, so the descriptor is all there is to release.
    ws::Socket handle = AddSocket(fd, state);
    if (handle == ws::kInvalidSocket) {
        ::close(fd);
        return FailSocket(ws::kWsaEmfile);
    }
    return handle;
}

// Takes the lock itself, so the caller must not hold it. A descriptor without a record counts as
// no stream.
bool IsStreamSocket(int fd) {
    std::lock_guard<std::mutex> guard(State().lock);
    const SocketState* st = FindState(fd);
    return st && st->IsStream();
}

// Failures that Winsock reports through FD_CONNECT rather than from a non-blocking connect.
bool IsConnectOutcome(int error) {
    return error == ECONNREFUSED || error == ETIMEDOUT || error == ENETUNREACH ||
           error == EHOSTUNREACH;
}

// Called under the lock with the result of the system's connect and its saved errno. A blocking
// success is final. A non-blocking connect reports kWsaEwouldblock even if it succeeded at once,
// leaving the outcome to select or the notification. A refusal with kFdConnect registered is also
// deferred: ECONNREFUSED goes to connectError and the caller sees kWsaEwouldblock. Without that
// registration the refusal is returned directly.
int StreamConnectResult(SocketState& s, int rc, int error) {
    if (rc == 0 && !s.nonBlocking) {
        s.connected = true;
        s.writeArmed = true;
        return 0;
    }
    bool started = rc == 0 || error == EINPROGRESS;
    bool deferred =
        !started && s.nonBlocking && (s.events & ws::kFdConnect) && IsConnectOutcome(error);
    if (!started && !deferred) return Fail(ErrorFromErrno(error));
    s.connecting = true;
    s.failed = false;
    // Zero means that no failure is known yet.
    s.connectError = deferred ? ErrorFromErrno(error) : 0;
    return Fail(ws::kWsaEwouldblock);
}

int AddressQuery(ws::Socket s, ws::Sockaddr* name, int* namelen, bool peer) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (!name || CheckAddressRoom(name, namelen)) return Fail(ws::kWsaEfault);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if ((peer ? ::getpeername(fd, raw, &length) : ::getsockname(fd, raw, &length)) != 0)
        return FailErrno();
    if (address.sin_family != AF_INET) return Fail(ws::kWsaEafnosupport);
    // Both parts must be zero: a socket bound to port 0 of a specific address has a name to
    // report, and so has one bound to any address with a real port.
    if (!peer && address.sin_port == 0 && address.sin_addr.s_addr == 0)
        return Fail(ws::kWsaEinval);  // never bound
    ToWinsockAddress(address, name, namelen);
    return 0;
}

}  // namespace

ws::Socket TESSARO_STDCALL entry::socket(int af, int type, int protocol) {
    if (!Started()) return FailSocket(kWsaNotInitialised);
    if (af != kAfInet) return FailSocket(kWsaEafnosupport);
    if (type != kSockStream && type != kSockDgram && type != kSockRaw)
        return FailSocket(kWsaEsocktnosupport);
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs the process executes.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailSocket(ErrorFromErrno(errno));
    if (type == kSockDgram) PrepareDatagramSocket(fd);
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState fresh;
    fresh.type = type;
    // WSACleanup closes only sockets marked as owned.
    fresh.owned = true;
    return Adopt(fd, fresh);
}

int TESSARO_STDCALL entry::bind(Socket s, const Sockaddr* addr, int namelen) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    sockaddr_in address;
    if (int error = FromWinsockAddress(addr, namelen, &address)) return Fail(error);
    auto* raw = reinterpret_cast<sockaddr*>(&address);
    if (::bind(fd, raw, sizeof address) == 0) return 0;
    // Only a stream socket whose address is in use gets the second attempt; any other failure is
    // reported as it stands.
    if (errno != EADDRINUSE || !IsStreamSocket(fd)) return FailErrno();
    // Winsock binds a port that only connections in TIME_WAIT still hold; the system does so
    // with SO_REUSEADDR, which it still refuses while a socket listens or holds the port
    // without the option.
    const int on = 1, off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, raw, sizeof address) == 0) return 0;
    // Saved first, because the setsockopt that takes the option back may overwrite errno.
    const int error = errno;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
    return Fail(ErrorFromErrno(error));
}

int TESSARO_STDCALL entry::connect(Socket s, const Sockaddr* name, int namelen) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    sockaddr_in address;
    if (int error = FromWinsockAddress(name, namelen, &address)) return Fail(error);
    auto& p = State();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!StateOf(fd)) return Fail(kWsaEnotsock);
    }
    // Not under the lock: a blocking connect waits for the peer.
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Taken before the lock and the lookup, which could change errno.
    int error = rc == 0 ? 0 : errno;
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = StateOf(fd);
    if (!st) return Fail(kWsaEnotsock);
    if (st->IsStream()) return StreamConnectResult(*st, rc, error);
    if (rc != 0) return Fail(ErrorFromErrno(error));
    st->connected = true;
    st->writeArmed = true;
    // Connecting a datagram socket only sets its peer and completes at once, so the notification
    // is posted here with error 0.
    if (st->events & kFdConnect) Post(fd, *st, kFdConnect, 0);
    return 0;
}

int TESSARO_STDCALL entry::listen(Socket s, int backlog) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    auto& p = State();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        SocketState* st = StateOf(fd);
        if (!st) return Fail(kWsaEnotsock);
        if (!st->IsStream()) return Fail(kWsaEopnotsupp);
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return FailErrno();
    if (address.sin_port == 0) return Fail(kWsaEinval);  // Winsock does not bind implicitly
    // Accepted sockets inherit the option, so that their TIME_WAIT does not keep the next
    // listener off the port (see bind).
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::listen(fd, backlog) != 0) return FailErrno();
    std::lock_guard<std::mutex> guard(p.lock);
    // The socket may have been closed since the first check. The listening flag also keeps select
    // from treating it as unused.
    if (SocketState* st = StateOf(fd)) {
        st->listening = true;
        st->acceptArmed = true;
    }
    return 0;
}

ws::Socket TESSARO_STDCALL entry::accept(Socket s, Sockaddr* addr, int* addrlen) {
    int fd;
    if (int error = Enter(s, &fd)) return FailSocket(error);
    if (int error = CheckAddressRoom(addr, addrlen)) return FailSocket(error);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Not under the lock: a blocking accept waits for a client.
    int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    int error = errno;
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* listener = StateOf(fd);
    if (listener) {
        // Done even if the accept failed, so that a later client can be notified again.
        listener->acceptArmed = true;
        listener->quiet = false;
    }
    if (client < 0) return FailSocket(ErrorFromErrno(error));
    // The accepted socket has the listener's properties, its registration included.
    SocketState accepted;
    accepted.type = SOCK_STREAM;
    accepted.owned = true;
    accepted.connected = true;
    if (listener) {
        accepted.nonBlocking = listener->nonBlocking;
        accepted.window = listener->window;
        accepted.message = listener->message;
        accepted.events = listener->events;
    }
    // On Linux an accepted descriptor does not inherit O_NONBLOCK, so it is set to match the
    // copied record.
    if (accepted.nonBlocking) ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
    // Must come before Adopt, which stores a copy of the record; later changes to this one would
    // be lost.
    if (accepted.events) ArmRegistration(accepted);
    Socket handle = Adopt(client, accepted);
    if (handle != kInvalidSocket) ToWinsockAddress(peer, addr, addrlen);
    return handle;
}

int TESSARO_STDCALL entry::shutdown(Socket s, int how) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (how < kSdReceive || how > kSdBoth) return Fail(kWsaEinval);
    if (::shutdown(fd, how) != 0) return FailErrno();
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = StateOf(fd);
    // Transmit uses this to tell a send after the program's own shutdown (kWsaEshutdown) from a
    // connection the peer ended (kWsaEconnreset).
    if (st && how != kSdReceive) st->sendShutdown = true;
    return 0;
}

int TESSARO_STDCALL entry::closesocket(Socket s) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    auto& p = State();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!FindState(fd)) return Fail(kWsaEnotsock);
        // The record goes before the descriptor is closed. In the other order, another thread's
        // new socket could get the same number and have its record erased here.
        Forget(fd);
    }
    // Not under the lock: a lingering close waits for the peer.
    if (::close(fd) != 0 && errno != EINTR) return FailErrno();
    // An interrupted close ends here too: Linux has already released the descriptor, and a second
    // close could hit a new socket.
    return 0;
}

int TESSARO_STDCALL entry::getpeername(Socket s, Sockaddr* name, int* namelen) {
    return AddressQuery(s, name, namelen, true);
}

int TESSARO_STDCALL entry::getsockname(Socket s, Sockaddr* name, int* namelen) {
    return AddressQuery(s, name, namelen, false);
}

}  // namespace tessaro::wsock
