// WSAAsyncSelect: registers a socket's notifications for a window. The socket becomes
// non-blocking; an event mask of 0 cancels the registration and leaves it non-blocking.
#include <fcntl.h>

#include "platform/platform.h"
#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/notifications.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock {
namespace {

constexpr int32_t kAllEvents =
    ws::kFdRead | ws::kFdWrite | ws::kFdOob | ws::kFdAccept | ws::kFdConnect | ws::kFdClose;

}  // namespace

int TESSARO_STDCALL entry::WSAAsyncSelect(Socket s, Hwnd window, uint32_t msg, int32_t events) {
    int fd;
    if (int error = Enter(s, &fd)) return Fail(error);
    events &= kAllEvents;
    if (events && !platform::IsWindow(window)) return Fail(kWsaEinval);
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    SocketState* st = StateOf(fd);
    if (!st) return Fail(kWsaEnotsock);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return FailErrno();
    st->nonBlocking = true;
    st->window = events ? window : nullptr;
    st->message = events ? msg : 0;
    st->events = events;
    if (events) ArmRegistration(*st);
    return 0;
}

}  // namespace tessaro::wsock
