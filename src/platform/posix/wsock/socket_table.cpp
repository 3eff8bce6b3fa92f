#include "platform/posix/wsock/socket_table.h"

#include <sys/socket.h>

namespace tessaro::wsock {
namespace {

// Far from small descriptor numbers, so that a descriptor passed for a handle is refused.
constexpr ws::Socket kFirstHandle = 0x1000;
constexpr ws::Socket kLastHandle = 0x7FFFFFFF;  // handles read back as positive integers

}  // namespace

bool SocketState::IsStream() const {
    return type == SOCK_STREAM;
}

SocketState* FindState(int fd) {
    auto& sockets = State().sockets;
    auto it = sockets.find(fd);
    return it == sockets.end() ? nullptr : &it->second;
}

SocketState* StateOf(int fd) {
    return FindState(fd);
}

ws::Socket AddSocket(int fd, SocketState state) {
    auto& p = State();
    ws::Socket handle = p.lastHandle;
    bool found = false;
    // One turn at most; in practice the next number is free.
    for (ws::Socket n = 0; n <= kLastHandle - kFirstHandle && !found; ++n) {
        handle = handle < kFirstHandle || handle >= kLastHandle ? kFirstHandle : handle + 1;
        found = p.handles.count(handle) == 0;
    }
    if (!found) return ws::kInvalidSocket;
    p.lastHandle = handle;
    state.handle = handle;
    p.handles[handle] = fd;
    p.sockets[fd] = state;
    return handle;
}

void Forget(int fd) {
    auto& p = State();
    if (SocketState* s = FindState(fd)) p.handles.erase(s->handle);
    p.sockets.erase(fd);
}

bool ToDescriptor(ws::Socket s, int* fd) {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    auto it = p.handles.find(s);
    if (it == p.handles.end()) return false;
    *fd = it->second;
    return true;
}

int Enter(ws::Socket s, int* fd) {
    if (!Started()) return ws::kWsaNotInitialised;
    return ToDescriptor(s, fd) ? 0 : ws::kWsaEnotsock;
}

}  // namespace tessaro::wsock
