// getsockopt, setsockopt and ioctlsocket: Winsock 1.1's option and command numbers translated
// to the system's, with Winsock's value shapes (u_short linger fields, booleans as an int or
// a single byte).
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock {
namespace {

// The shape of a row decides how GetOption and SetOption check the caller's length and convert the
// value. A new shape needs a branch in both switches.
enum class Shape {
    kInt,         // int, or one byte when the caller's room is smaller
    kLinger,      // ws::Linger
    kDontLinger,  // boolean: the inverse of the linger switch
    kBufferSize,  // int; the kernel reports twice the size set
    kError,       // int errno, read only, reported as a Winsock number
    kAddress,     // in_addr
    kMembership,  // ip_mreq, write only
};

// Bits, so that FindOption can test one direction with &: a kReadWrite row (3) matches both kRead
// (1) and kWrite (2).
enum Access { kRead = 1, kWrite = 2, kReadWrite = 3 };

// wsLevel and wsName are the numbers the caller passes and are used only for the search; level and
// name are what the kernel is then called with.
struct Option {
    int wsLevel;
    int wsName;
    int level;
    int name;
    Shape shape;
    int access;
};

// SO_LINGER is the target of two rows, which differ in shape: one carries the switch and the
// timeout, the other only the inverted switch.
constexpr Option kOptions[] = {
    {ws::kSolSocket, ws::kSoDebug, SOL_SOCKET, SO_DEBUG, Shape::kInt, kReadWrite},
    {ws::kSolSocket, ws::kSoAcceptConn, SOL_SOCKET, SO_ACCEPTCONN, Shape::kInt, kRead},
    {ws::kSolSocket, ws::kSoReuseAddr, SOL_SOCKET, SO_REUSEADDR, Shape::kInt, kReadWrite},
    {ws::kSolSocket, ws::kSoKeepAlive, SOL_SOCKET, SO_KEEPALIVE, Shape::kInt, kReadWrite},
    {ws::kSolSocket, ws::kSoDontRoute, SOL_SOCKET, SO_DONTROUTE, Shape::kInt, kReadWrite},
    {ws::kSolSocket, ws::kSoBroadcast, SOL_SOCKET, SO_BROADCAST, Shape::kInt, kReadWrite},
    {ws::kSolSocket, ws::kSoLinger, SOL_SOCKET, SO_LINGER, Shape::kLinger, kReadWrite},
    {ws::kSolSocket, ws::kSoDontLinger, SOL_SOCKET, SO_LINGER, Shape::kDontLinger, kReadWrite},
    {ws::kSolSocket, ws::kSoOobInline, SOL_SOCKET, SO_OOBINLINE, Shape::kInt, kReadWrite},
    {ws::kSolSocket, ws::kSoSndBuf, SOL_SOCKET, SO_SNDBUF, Shape::kBufferSize, kReadWrite},
    {ws::kSolSocket, ws::kSoRcvBuf, SOL_SOCKET, SO_RCVBUF, Shape::kBufferSize, kReadWrite},
    {ws::kSolSocket, ws::kSoError, SOL_SOCKET, SO_ERROR, Shape::kError, kRead},
    {ws::kSolSocket, ws::kSoType, SOL_SOCKET, SO_TYPE, Shape::kInt, kRead},
    {ws::kIpprotoTcp, ws::kTcpNoDelay, IPPROTO_TCP, TCP_NODELAY, Shape::kInt, kReadWrite},
    {ws::kIpprotoIp, ws::kIpMulticastIf, IPPROTO_IP, IP_MULTICAST_IF, Shape::kAddress, kReadWrite},
    {ws::kIpprotoIp, ws::kIpMulticastTtl, IPPROTO_IP, IP_MULTICAST_TTL, Shape::kInt, kReadWrite},
    {ws::kIpprotoIp, ws::kIpMulticastLoop, IPPROTO_IP, IP_MULTICAST_LOOP, Shape::kInt, kReadWrite},
    {ws::kIpprotoIp, ws::kIpAddMembership, IPPROTO_IP, IP_ADD_MEMBERSHIP, Shape::kMembership,
     kWrite},
    {ws::kIpprotoIp, ws::kIpDropMembership, IPPROTO_IP, IP_DROP_MEMBERSHIP, Shape::kMembership,
     kWrite},
    {ws::kIpprotoIp, ws::kIpTtl, IPPROTO_IP, IP_TTL, Shape::kInt, kReadWrite},
};

// Finds the option, or sets the Winsock error for an unknown level or option.
const Option* FindOption(int level, int name, int access, int* error) {
    bool levelKnown = false;
    for (const auto& o : kOptions) {
        if (o.wsLevel != level) continue;
        levelKnown = true;
        // A known option asked for in the wrong direction is passed over like an unknown one.
        // Setting kSoType (kRead, 1) with kWrite (2) gives 1 & 2 = 0, and the search ends in
        // kWsaEnoprotoopt because the level was seen.
        if (o.wsName == name && (o.access & access)) return &o;
    }
    *error = levelKnown ? ws::kWsaEnoprotoopt : ws::kWsaEinval;
    return nullptr;
}

int KernelInt(int fd, const Option& o, int* value) {
    socklen_t length = sizeof *value;
    return ::getsockopt(fd, o.level, o.name, value, &length) == 0 ? 0 : ErrorFromErrno(errno);
}

// Reads the switch and the timeout together, which lets SetOption change the switch alone and hand
// the timeout back unchanged.
int KernelLinger(int fd, linger* value) {
    socklen_t length = sizeof *value;
    return ::getsockopt(fd, SOL_SOCKET, SO_LINGER, value, &length) == 0 ? 0 : ErrorFromErrno(errno);
}

// An int for the caller: the whole int when there is room, else its low byte.
int PutInt(int value, char* optval, int* optlen) {
    // Room for 1 to 3 bytes gets a single byte, and *optlen is lowered to 1 to say so. Zero or
    // negative room is kWsaEfault and leaves both outputs untouched. The copy goes through memcpy
    // because a caller's char buffer need not be aligned for an int.
    if (*optlen >= static_cast<int>(sizeof value)) {
        std::memcpy(optval, &value, sizeof value);
        *optlen = sizeof value;
    } else if (*optlen >= 1) {
        *optval = static_cast<char>(value);
        *optlen = 1;
    } else {
        return ws::kWsaEfault;
    }
    return 0;
}

// An int from the caller: an int, or a single byte.
bool TakeInt(const char* optval, int optlen, int* value) {
    if (optlen >= static_cast<int>(sizeof *value)) {
        std::memcpy(value, optval, sizeof *value);
    } else if (optlen >= 1) {
        *value = static_cast<unsigned char>(*optval);
    } else {
        return false;
    }
    return true;
}

// Returns 0 or a Winsock error number. *optlen is both the room offered and, on success, the
// length written; on an error it keeps the caller's value.
int GetOption(int fd, const Option& o, char* optval, int* optlen) {
    int value = 0;
    switch (o.shape) {
        case Shape::kLinger: {
            if (*optlen < static_cast<int>(sizeof(ws::Linger))) return ws::kWsaEfault;
            linger l{};
            if (int error = KernelLinger(fd, &l)) return error;
            // Winsock's fields are 16 bits wide, so the kernel's ints are narrowed here; the
            // switch is first reduced to 0 or 1.
            ws::Linger out{static_cast<uint16_t>(l.l_onoff != 0),
                           static_cast<uint16_t>(l.l_linger)};
            std::memcpy(optval, &out, sizeof out);
            *optlen = sizeof out;
            return 0;
        }
        case Shape::kDontLinger: {
            linger l{};
            if (int error = KernelLinger(fd, &l)) return error;
            // Inverted: with lingering off (l_onoff 0) the caller reads 1, with lingering on it
            // reads 0.
            return PutInt(l.l_onoff == 0, optval, optlen);
        }
        case Shape::kAddress: {
            if (*optlen < static_cast<int>(sizeof(in_addr))) return ws::kWsaEfault;
            in_addr address{};
            socklen_t length = sizeof address;
            if (::getsockopt(fd, o.level, o.name, &address, &length) != 0)
                return ErrorFromErrno(errno);
            std::memcpy(optval, &address, sizeof address);
            *optlen = sizeof address;
            return 0;
        }
        case Shape::kBufferSize:
            if (int error = KernelInt(fd, o, &value)) return error;
            // A size set as 8192 is reported by the kernel as 16384 and read back here as 8192.
            return PutInt(value / 2, optval, optlen);
        case Shape::kError:
            if (int error = KernelInt(fd, o, &value)) return error;
            // The value itself is an errno and needs translating, while 0 means no pending error
            // and must stay 0. Reading SO_ERROR also clears it in the kernel, so a second read
            // does not repeat the error.
            return PutInt(value ? ErrorFromErrno(value) : 0, optval, optlen);
        case Shape::kInt:
            if (int error = KernelInt(fd, o, &value)) return error;
            return PutInt(value, optval, optlen);
        // The membership rows are write only, so FindOption does not return them for a read; the
        // case keeps the switch complete.
        case Shape::kMembership:
            break;
    }
    return ws::kWsaEnoprotoopt;
}

int SetOption(int fd, const Option& o, const char* optval, int optlen) {
    int value = 0;
    // data and length start out describing value, so the integer shapes only have to fill it in;
    // the other shapes redirect both to their own local. Those locals are declared outside the
    // switch because data must still point to a live object at the setsockopt call below.
    const void* data = &value;
    socklen_t length = sizeof value;
    linger l{};
    in_addr address{};
    ip_mreq membership{};
    switch (o.shape) {
        case Shape::kLinger: {
            if (optlen < static_cast<int>(sizeof(ws::Linger))) return ws::kWsaEfault;
            ws::Linger in;
            std::memcpy(&in, optval, sizeof in);
            l.l_onoff = in.l_onoff != 0;
            l.l_linger = in.l_linger;
            data = &l;
            length = sizeof l;
            break;
        }
        case Shape::kDontLinger: {
            if (!TakeInt(optval, optlen, &value)) return ws::kWsaEfault;
            // SO_LINGER is set as a whole, so the current pair is fetched first; otherwise the
            // zeroed l would overwrite the stored timeout.
            if (int error = KernelLinger(fd, &l)) return error;
            l.l_onoff = value == 0;  // "don't linger" off lingers with the stored timeout
            data = &l;
            length = sizeof l;
            break;
        }
        case Shape::kAddress:
            if (optlen < static_cast<int>(sizeof address)) return ws::kWsaEfault;
            std::memcpy(&address, optval, sizeof address);
            data = &address;
            length = sizeof address;
            break;
        case Shape::kMembership:
            if (optlen < static_cast<int>(sizeof membership)) return ws::kWsaEfault;
            std::memcpy(&membership, optval, sizeof membership);
            data = &membership;
            length = sizeof membership;
            break;
        case Shape::kInt:
        // A buffer size goes to the kernel as given. The doubling happens there, and only
        // GetOption has to undo it.
        case Shape::kBufferSize:
            if (!TakeInt(optval, optlen, &value)) return ws::kWsaEfault;
            break;
        case Shape::kError:
            return ws::kWsaEnoprotoopt;
    }
    return ::setsockopt(fd, o.level, o.name, data, length) == 0 ? 0 : ErrorFromErrno(errno);
}

// Winsock's SIOCATMARK: true unless out-of-band data is waiting before the read position.
int AtMark(int fd, uint32_t* answer) {
    int atMark = 0;
    if (::ioctl(fd, SIOCATMARK, &atMark) != 0) return ErrorFromErrno(errno);
    // A 0 from the kernel can mean that urgent data lies ahead or that there is none. A poll with
    // no wait tells them apart: with POLLPRI reported the answer stays 0, and with nothing
    // pending, or a failed poll, it becomes 1.
    if (!atMark) {
        pollfd urgent{fd, POLLPRI, 0};
        atMark = ::poll(&urgent, 1, 0) <= 0 || !(urgent.revents & POLLPRI);
    }
    *answer = atMark ? 1 : 0;
    return 0;
}

// A smaller receive buffer after the handshake began is recorded instead of applied (see
// provider.h); true when so. A size that is not smaller is applied and ends the record.
bool KeepReceiveBuffer(int fd, int size) {
    auto& p = State();
    // Held to the end, so the socket's state cannot change under this lock between the check of
    // its phase and the recording of the size.
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = FindState(fd);
    // Outside these conditions the size is left for the caller to apply, and an existing record is
    // not touched.
    if (!st || !st->IsStream() || st->listening || !(st->connected || st->connecting)) return false;
    int current = 0;
    socklen_t length = sizeof current;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &length) != 0) return false;
    // current is the kernel's doubled figure, so the request is doubled before comparing. With
    // current 16384, a request for 4096 gives 8192 and is recorded, while 8192 gives 16384 and is
    // applied. long long keeps the doubling from overflowing, and a negative size is left to the
    // kernel to judge.
    const bool smaller = size >= 0 && static_cast<long long>(size) * 2 < current;
    st->receiveBufferAsked = smaller ? size : -1;
    return smaller;
}

// The size KeepReceiveBuffer recorded, or -1.
int AskedReceiveBuffer(int fd) {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    const SocketState* st = FindState(fd);
    return st ? st->receiveBufferAsked : -1;
}

int SetNonBlocking(int fd, bool on) {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = StateOf(fd);
    if (!st) return ws::kWsaEnotsock;
    // Winsock keeps a socket with notifications non-blocking.
    if (!on && st->events) return ws::kWsaEinval;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return ErrorFromErrno(errno);
    // Only the O_NONBLOCK bit changes; the descriptor's other status flags are written back as
    // they were read.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) != 0) return ErrorFromErrno(errno);
    // Set only after fcntl succeeded, and still under the lock, so the record agrees with the
    // descriptor.
    st->nonBlocking = on;
    return 0;
}

}  // namespace

int TESSARO_STDCALL entry::getsockopt(Socket s, int level, int optname, char* optval, int* optlen) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (!optval || !optlen) return Fail(kWsaEfault);
    int error = 0;
    const Option* o = FindOption(level, optname, kRead, &error);
    if (!o) return Fail(error);
    // Compared by the system's numbers, and by level as well as name, since option numbers are
    // only unique within a level.
    if (o->name == SO_RCVBUF && o->level == SOL_SOCKET) {
        const int asked = AskedReceiveBuffer(fd);
        // 0 is a valid recorded size, so only a negative answer falls through to the kernel's
        // value.
        if (asked >= 0) return (error = PutInt(asked, optval, optlen)) ? Fail(error) : 0;
    }
    if ((error = GetOption(fd, *o, optval, optlen))) return Fail(error);
    return 0;
}

int TESSARO_STDCALL entry::setsockopt(Socket s, int level, int optname, const char* optval,
                                      int optlen) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (!optval) return Fail(kWsaEfault);
    int error = 0;
    const Option* o = FindOption(level, optname, kWrite, &error);
    if (!o) return Fail(error);
    if (o->name == SO_RCVBUF && o->level == SOL_SOCKET) {
        int size = 0;
        if (!TakeInt(optval, optlen, &size)) return Fail(kWsaEfault);
        // A recorded size counts as success without reaching the kernel. Otherwise SetOption below
        // reads optval again and applies it.
        if (KeepReceiveBuffer(fd, size)) return 0;
    }
    if ((error = SetOption(fd, *o, optval, optlen))) return Fail(error);
    return 0;
}

// argp is input for kFionbio and output for the two queries. A query that fails leaves *argp as it
// was, because it is assigned only after the system call succeeded.
int TESSARO_STDCALL entry::ioctlsocket(Socket s, int32_t cmd, uint32_t* argp) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    if (!argp) return Fail(kWsaEfault);
    int error = 0;
    if (cmd == kFionbio) {
        error = SetNonBlocking(fd, *argp != 0);
    } else if (cmd == kFionread) {
        // FIONREAD writes an int, so it gets a local of that type instead of the caller's
        // uint32_t.
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) == 0)
            *argp = static_cast<uint32_t>(queued);
        else
            error = ErrorFromErrno(errno);
    } else if (cmd == kSiocatmark) {
        error = AtMark(fd, argp);
    } else {
        error = kWsaEinval;
    }
    return error ? Fail(error) : 0;
}

}  // namespace tessaro::wsock
