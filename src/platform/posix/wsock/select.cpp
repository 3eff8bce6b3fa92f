// select over Winsock's handle sets (poll underneath, so any descriptor number works) and
// __WSAFDIsSet. A stream socket reports what Winsock would: nothing while it is neither
// connected, connecting nor listening, and a failed connect only as an exception.
#include <poll.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock {
namespace {

// Collect merges the handles of up to three sets into one Watched list, a single poll waits on
// that list, Judge turns each result into readiness per set, and select then shrinks the caller's
// sets in place to the ready handles. SetIndex numbers the set pointers and both flag arrays
// alike. The pollfd array follows the order of the list, so results are matched by position. The
// provider's lock is not held while poll waits.
enum SetIndex { kReadSet, kWriteSet, kExceptSet, kSetCount };

// One entry per distinct handle, even if it is in several sets, so each descriptor is polled and
// judged once.
struct Watched {
    ws::Socket handle;
    int fd;
    bool asked[kSetCount];
    bool ready[kSetCount];
};

// Microseconds round up, so that a tiny wait does not become a plain check: 0 s and 1 us give 1
// ms, 1 s and 500 us give 1001 ms.
int TimeoutMs(const ws::Timeval* timeout, int* ms) {
    // Without a timeout the wait has no limit, which poll expresses as -1.
    if (!timeout) {
        *ms = -1;
        return 0;
    }
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return ws::kWsaEinval;
    long long total = static_cast<long long>(timeout->tv_sec) * 1000 +
                      (static_cast<long long>(timeout->tv_usec) + 999) / 1000;
    *ms = total > INT_MAX ? INT_MAX : static_cast<int>(total);
    return 0;
}

int Collect(ws::FdSet* const sets[kSetCount], std::vector<Watched>* watched) {
    for (int k = 0; k < kSetCount; ++k) {
        if (!sets[k]) continue;
        // The count comes from the caller, so it is checked before it bounds the reads from the
        // fixed array.
        if (sets[k]->fd_count > static_cast<uint32_t>(ws::kFdSetSize)) return ws::kWsaEinval;
        for (uint32_t i = 0; i < sets[k]->fd_count; ++i) {
            const ws::Socket handle = sets[k]->fd_array[i];
            int fd;
            if (!ToDescriptor(handle, &fd)) return ws::kWsaEnotsock;
            Watched* w = nullptr;
            for (auto& existing : *watched)
                if (existing.handle == handle) w = &existing;
            if (!w) w = &watched->emplace_back(Watched{handle, fd, {}, {}});
            w->asked[k] = true;
        }
    }
    // With no handle in any set the call fails at once; it cannot serve as a sleep.
    return watched->empty() ? ws::kWsaEinval : 0;
}

// Turns poll's answer into Winsock's, with what the provider knows of the socket.
void Judge(Watched& w, short revents) {
    bool fresh = false;
    bool failedConnect = false;
    {
        auto& p = State();
        std::lock_guard<std::mutex> guard(p.lock);
        if (SocketState* st = FindState(w.fd); st && st->IsStream()) {
            // An unused stream socket must be caught here, because Linux polls it as hung up,
            // which would otherwise count as readable.
            fresh = !st->connected && !st->connecting && !st->listening;
            failedConnect = st->connecting && (revents & (POLLERR | POLLHUP));
            // A registered socket learns the outcome from its notification instead.
            if (st->connecting && !st->events && !failedConnect && (revents & POLLOUT)) {
                st->connecting = false;
                st->connected = true;
            }
        }
    }
    if (fresh) return;
    // Hang-ups and errors count as readable, since a recv would return at once with the end or the
    // error.
    w.ready[kReadSet] = !failedConnect && (revents & (POLLIN | POLLHUP | POLLERR));
    w.ready[kWriteSet] = !failedConnect && (revents & POLLOUT);
    w.ready[kExceptSet] = failedConnect || (revents & POLLPRI);
}

}  // namespace

int TESSARO_STDCALL entry::select(int, FdSet* readfds, FdSet* writefds, FdSet* exceptfds,
                                  const Timeval* timeout) {
    if (!Started()) return Fail(kWsaNotInitialised);
    FdSet* const sets[kSetCount] = {readfds, writefds, exceptfds};
    std::vector<Watched> watched;
    int ms = 0;
    if (int error = Collect(sets, &watched)) return Fail(error);
    if (int error = TimeoutMs(timeout, &ms)) return Fail(error);

    std::vector<pollfd> fds;
    for (const auto& w : watched) {
        short events = 0;
        if (w.asked[kReadSet]) events |= POLLIN;
        if (w.asked[kWriteSet]) events |= POLLOUT;
        if (w.asked[kExceptSet]) events |= POLLPRI;
        fds.push_back(pollfd{w.fd, events, 0});
    }
    if (::poll(fds.data(), fds.size(), ms) < 0) return FailErrno();
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLNVAL) return Fail(kWsaEnotsock);
        Judge(watched[i], fds[i].revents);
    }

    int count = 0;
    for (int k = 0; k < kSetCount; ++k) {
        if (!sets[k]) continue;
        uint32_t kept = 0;
        // Compacts in place: kept never passes i, so no unread handle is overwritten. With B and C
        // ready, {A, B, C} becomes {B, C}. Judge fills all three flags, hence the test of asked as
        // well.
        for (uint32_t i = 0; i < sets[k]->fd_count; ++i) {
            Socket handle = sets[k]->fd_array[i];
            for (const auto& w : watched)
                if (w.handle == handle && w.ready[k] && w.asked[k]) {
                    sets[k]->fd_array[kept++] = handle;
                    break;
                }
        }
        sets[k]->fd_count = kept;
        // A handle ready in two sets counts twice.
        count += static_cast<int>(kept);
    }
    return count;
}

int TESSARO_STDCALL entry::__WSAFDIsSet(Socket s, FdSet* set) {
    if (!set) return 0;
    uint32_t count = set->fd_count < static_cast<uint32_t>(kFdSetSize) ? set->fd_count : kFdSetSize;
    for (uint32_t i = 0; i < count; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}

}  // namespace tessaro::wsock
