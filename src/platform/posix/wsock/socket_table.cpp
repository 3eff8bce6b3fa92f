#include "platform/posix/wsock/socket_table.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <climits>

namespace tessaro::wsock {

bool SocketState::IsStream() const {
    return type == SOCK_STREAM;
}

SocketState* FindState(int fd) {
    auto& sockets = State().sockets;
    auto it = sockets.find(fd);
    return it == sockets.end() ? nullptr : &it->second;
}

SocketState* StateOf(int fd) {
    if (SocketState* known = FindState(fd)) return known;
    SocketState s;
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &length) != 0) return nullptr;
    s.type = value;
    length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &length) == 0) s.listening = value;
    sockaddr_in peer{};
    length = sizeof peer;
    s.connected = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
    int flags = ::fcntl(fd, F_GETFL);
    s.nonBlocking = flags >= 0 && (flags & O_NONBLOCK);
    return &State().sockets.emplace(fd, s).first->second;
}

void Forget(int fd) {
    State().sockets.erase(fd);
}

bool ToDescriptor(ws::Socket s, int* fd) {
    if (s > static_cast<ws::Socket>(INT_MAX)) return false;
    *fd = static_cast<int>(s);
    return true;
}

int Enter(ws::Socket s, int* fd) {
    if (!Started()) return ws::kWsaNotInitialised;
    return ToDescriptor(s, fd) ? 0 : ws::kWsaEnotsock;
}

}  // namespace tessaro::wsock
