// Data transfer: send, sendto, recv, recvfrom. They re-enable the notifications that Winsock
// ties to them: recv and recvfrom FD_READ (and FD_OOB), a send that would block or that a
// stream socket took only in part FD_WRITE.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/posix/wsock/addresses.h"
#include "platform/posix/wsock/datagram.h"
#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock {
namespace {

static_assert(MSG_OOB == ws::kMsgOob && MSG_PEEK == ws::kMsgPeek &&
              MSG_DONTROUTE == ws::kMsgDontRoute);
constexpr int kKnownFlags = ws::kMsgOob | ws::kMsgPeek | ws::kMsgDontRoute;

int CheckBuffer(const char* buffer, int length, int flags) {
    if (length < 0) return ws::kWsaEinval;
    if (!buffer && length > 0) return ws::kWsaEfault;
    if (flags & ~kKnownFlags) return ws::kWsaEopnotsupp;
    return 0;
}

// Receives with the re-enabling and error rules of Winsock; `from` only for datagrams.
int Receive(ws::Socket s, char* buffer, int length, int flags, ws::Sockaddr* from, int* fromlen) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (int error = CheckBuffer(buffer, length, flags)) return Fail(error);
    auto& p = State();
    bool stream;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        SocketState* st = StateOf(fd);
        if (!st) return Fail(ws::kWsaEnotsock);
        stream = st->IsStream();
        if (st->broken) return Fail(st->closeError ? st->closeError : ws::kWsaEconnreset);
        if (!stream && TakeKeptReset(*st)) {
            st->readArmed = true;
            return Fail(ws::kWsaEconnreset);
        }
    }
    if (!stream) {
        if (int error = CheckAddressRoom(from, fromlen)) return Fail(error);
    }
    sockaddr_in sender{};
    iovec part{buffer, static_cast<size_t>(length)};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Not under the lock: a blocking recv waits for data. A stream has no sender to report,
    // and plain recv spares the kernel the message header on the hot receive path.
    ssize_t n = stream ? ::recv(fd, buffer, length, flags) : ::recvmsg(fd, &message, flags);
    int error = errno;

    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = FindState(fd);
    if (st) {
        st->readArmed = true;
        st->oobArmed = true;
        st->closeWaitsForRecv = false;
        st->quiet = false;
    }
    if (n < 0) {
        if (error == ECONNRESET && st) st->broken = true;
        return Fail(stream ? ErrorFromErrno(error) : DatagramReceiveError(error));
    }
    if (!stream && message.msg_namelen >= sizeof sender) ToWinsockAddress(sender, from, fromlen);
    // Winsock reports a datagram cut to the buffer, and the rest is lost.
    if (message.msg_flags & MSG_TRUNC) return Fail(ws::kWsaEmsgsize);
    return static_cast<int>(n);
}

int Transmit(ws::Socket s, const char* buffer, int length, int flags, const ws::Sockaddr* to,
             int tolen) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (int error = CheckBuffer(buffer, length, flags)) return Fail(error);
    auto& p = State();
    bool stream;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        SocketState* st = StateOf(fd);
        if (!st) return Fail(ws::kWsaEnotsock);
        stream = st->IsStream();
    }
    sockaddr_in target{};
    bool addressed = to && !stream;  // a stream socket's peer is fixed: `to` is ignored
    if (addressed) {
        if (int error = FromWinsockAddress(to, tolen, &target)) return Fail(error);
    }
    // MSG_NOSIGNAL: a closed peer is an error code, never SIGPIPE.
    auto transmit = [&] {
        return addressed ? ::sendto(fd, buffer, length, flags | MSG_NOSIGNAL,
                                    reinterpret_cast<sockaddr*>(&target), sizeof target)
                         : ::send(fd, buffer, length, flags | MSG_NOSIGNAL);
    };
    ssize_t n = transmit();
    if (n >= 0 && (n == length || !stream)) return static_cast<int>(n);
    int error = errno;
    if (n >= 0) {
        // A stream socket that took only a part is full, as after a send that would block:
        // FD_WRITE is to tell when it takes more.
        std::lock_guard<std::mutex> guard(p.lock);
        if (SocketState* st = FindState(fd)) {
            st->writeArmed = true;
            st->quiet = false;
        }
        return static_cast<int>(n);
    }
    if (!stream) {
        bool kept;
        {
            std::lock_guard<std::mutex> guard(p.lock);
            SocketState* st = FindState(fd);
            kept = st && KeepReset(fd, *st, error);
        }
        if (kept) {
            n = transmit();
            if (n >= 0) return static_cast<int>(n);
            error = errno;
        }
    }
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = FindState(fd);
    if (st) {
        st->quiet = false;
        if (error == EAGAIN || error == EWOULDBLOCK) st->writeArmed = true;
    }
    if (error == EPIPE)
        return Fail(st && st->sendShutdown ? ws::kWsaEshutdown : ws::kWsaEconnreset);
    return Fail(ErrorFromErrno(error));
}

}  // namespace

int TESSARO_STDCALL entry::recv(Socket s, char* buf, int len, int flags) {
    return Receive(s, buf, len, flags, nullptr, nullptr);
}

int TESSARO_STDCALL entry::recvfrom(Socket s, char* buf, int len, int flags, Sockaddr* from,
                                    int* fromlen) {
    return Receive(s, buf, len, flags, from, fromlen);
}

int TESSARO_STDCALL entry::send(Socket s, const char* buf, int len, int flags) {
    return Transmit(s, buf, len, flags, nullptr, 0);
}

int TESSARO_STDCALL entry::sendto(Socket s, const char* buf, int len, int flags, const Sockaddr* to,
                                  int tolen) {
    return Transmit(s, buf, len, flags, to, tolen);
}

}  // namespace tessaro::wsock
