/*
 * Two loopback TCP echo servers that share one pattern: Start opens the listening socket and
 * returns its port, and repeated Step calls then move the data. In TessaroEcho the library's
 * events reach Callback, which hands received bytes to Echo and a SendReady to Flush. In PollEcho,
 * Step polls the sockets itself, accepts new ones and passes each ready one to Serve. Both keep
 * what a socket did not take in pending_, keyed by connection, and add later input behind it so
 * the echo stays in order.
 */
#include "echo_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace bench {

// --- VUZuviri --------------------------------------------------------------------------------

TessaroEcho::TessaroEcho(int32_t bufferSize, int32_t maxLineSize)
    : handle_(VUZuviri_Init(reinterpret_cast<intptr_t>(this), &TessaroEcho::Callback)) {
    if (!handle_) return;
    if (bufferSize != 0) {
        VUZuviri_Set(handle_, TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE, 0, bufferSize, 0);
        VUZuviri_Set(handle_, TESSARO_VUZUVIRI_SEND_BUFFER_SIZE, 0, bufferSize, 0);
    }
    if (maxLineSize != 0) VUZuviri_Set(handle_, TESSARO_VUZUVIRI_MAX_LINE_SIZE, 0, maxLineSize, 0);
}

TessaroEcho::~TessaroEcho() {
    VUZuviri_Close(handle_);
}

uint16_t TessaroEcho::Start() {
    if (!handle_) return 0;
    VUZuviri_Set(handle_, TESSARO_VUZUVIRI_LOCAL_HOST, 0, reinterpret_cast<intptr_t>("127.0.0.1"),
                 0);
    if (VUZuviri_Set(handle_, TESSARO_VUZUVIRI_LISTENING, 0, 1, 0) != 0) return 0;
    return static_cast<uint16_t>(VUZuviri_Get(handle_, TESSARO_VUZUVIRI_LOCAL_PORT, 0, nullptr));
}

// The cookie is the object's address taken in the constructor, so a TessaroEcho must stay where it
// was built while the handle is open.
intptr_t TESSARO_CALL TessaroEcho::Callback(intptr_t cookie, int32_t event, int32_t,
                                            intptr_t* values, int32_t* lengths) {
    auto* self = reinterpret_cast<TessaroEcho*>(cookie);
    const auto id = static_cast<int32_t>(values[0]);
    switch (event) {
        case TESSARO_VUZUVIRI_CONNECTION_OPENED:
            ++self->accepted_;
            break;
        case TESSARO_VUZUVIRI_DATA_IN:
            self->Echo(id, reinterpret_cast<const char*>(values[1]), lengths[1]);
            break;
        case TESSARO_VUZUVIRI_SEND_READY:
            self->Flush(id);
            break;
        case TESSARO_VUZUVIRI_CONNECTION_CLOSED:
            self->pending_.erase(id);
            break;
        default:
            break;
    }
    return 0;
}

void TessaroEcho::Echo(int32_t id, const char* data, int32_t length) {
    auto found = pending_.find(id);
    if (found != pending_.end() && !found->second.empty()) {
        found->second.append(data, static_cast<size_t>(length));
        return;
    }
    const intptr_t code = VUZuviri_Set(handle_, TESSARO_VUZUVIRI_SEND_DATA, id,
                                       reinterpret_cast<intptr_t>(data), length);
    if (code == 0) return;
    // On code 10035 part of the data may have gone out: with length 1024 and a count of 600, the
    // last 424 bytes are kept. Any other error counts as nothing taken.
    const intptr_t taken =
        code == 10035 ? VUZuviri_Get(handle_, TESSARO_VUZUVIRI_LAST_SEND_COUNT, id, nullptr) : 0;
    pending_[id].append(data + taken, static_cast<size_t>(length - taken));
}

void TessaroEcho::Flush(int32_t id) {
    auto found = pending_.find(id);
    if (found == pending_.end() || found->second.empty()) return;
    std::string& rest = found->second;
    const intptr_t code =
        VUZuviri_Set(handle_, TESSARO_VUZUVIRI_SEND_DATA, id,
                     reinterpret_cast<intptr_t>(rest.data()), static_cast<int32_t>(rest.size()));
    if (code == 0) {
        rest.clear();
        return;
    }
    const intptr_t taken =
        code == 10035 ? VUZuviri_Get(handle_, TESSARO_VUZUVIRI_LAST_SEND_COUNT, id, nullptr) : 0;
    rest.erase(0, static_cast<size_t>(taken));
}

// --- poll() ----------------------------------------------------------------------------------

PollEcho::~PollEcho() {
    for (const auto& p : fds_) ::close(p.fd);
}

uint16_t PollEcho::Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    // a.sin_port is 0 here, so the kernel picks a free port, and getsockname writes it back into
    // a.
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 5) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return 0;
    ::fcntl(listen_, F_SETFL, ::fcntl(listen_, F_GETFL) | O_NONBLOCK);
    fds_.push_back(pollfd{listen_, POLLIN, 0});
    return ntohs(a.sin_port);
}

// One round, like one DoEvents: wait up to 10 ms, then serve what is ready.
void PollEcho::Step() {
    // With fds_ still empty, poll times out and returns 0, so this return also guards fds_[0].
    if (::poll(fds_.data(), fds_.size(), 10) <= 0) return;
    if (fds_[0].revents & POLLIN) {
        // The listening socket is non-blocking, so accept fails once the queue is empty and ends
        // the loop instead of stalling.
        for (;;) {
            const int s = ::accept(listen_, nullptr, nullptr);
            if (s < 0) break;
            ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
            fds_.push_back(pollfd{s, POLLIN, 0});
            ++accepted_;
        }
    }
    // Runs from last to first because Drop fills a gap with the last entry, which has been served
    // by then. With size 3 it visits 2, then 1, and stops before the listener at 0.
    for (size_t i = fds_.size(); i-- > 1;)
        if (fds_[i].revents) Serve(i);
}

void PollEcho::Serve(size_t index) {
    pollfd& p = fds_[index];
    std::string& rest = pending_[p.fd];
    if ((p.revents & POLLOUT) && !rest.empty()) {
        const ssize_t n = ::send(p.fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n > 0) rest.erase(0, static_cast<size_t>(n));
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t n = ::recv(p.fd, buffer_, sizeof buffer_, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN)) {
            // Drop leaves both p and rest unusable, so Serve has to return straight after it.
            Drop(index);
            return;
        }
        if (n > 0) {
            ssize_t sent = 0;
            if (rest.empty()) sent = ::send(p.fd, buffer_, static_cast<size_t>(n), MSG_NOSIGNAL);
            if (sent < 0) sent = 0;
            rest.append(buffer_ + sent, static_cast<size_t>(n - sent));
        }
    }
    // POLLOUT is requested only while bytes wait; an idle socket is usually writable and would
    // make poll return at once.
    p.events = rest.empty() ? POLLIN : POLLIN | POLLOUT;
}

void PollEcho::Drop(size_t index) {
    ::close(fds_[index].fd);
    // The kernel can give this number to the next accepted socket, which must not inherit the old
    // bytes.
    pending_.erase(fds_[index].fd);
    fds_[index] = fds_.back();
    fds_.pop_back();
}

}  // namespace bench
