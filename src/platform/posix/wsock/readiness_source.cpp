// The provider as a readiness source of the message layer: each round of the thread's
// message peek or wait lists the sockets with enabled notifications for the thread's
// windows and the DNS queries of its look-ups, and turns what became ready (and look-ups that
// ended) into posted messages.
#include <poll.h>

#include <algorithm>

#include "platform/posix/readiness.h"
#include "platform/posix/wsock/async_lookup.h"
#include "platform/posix/wsock/notifications.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock {
namespace {

namespace posix = platform::posix;

class ProviderSource final : public posix::ReadinessSource {
public:
    void Prepare(std::vector<pollfd>& fds, int* timeoutMs) override {
        uint64_t self = posix::CurrentThread();
        const size_t first = fds.size();
        auto& p = State();
        std::lock_guard<std::mutex> guard(p.lock);
        for (auto& [fd, st] : p.sockets) {
            if (!st.events) continue;
            uint64_t owner = posix::WindowThread(st.window);
            if (owner == 0) {  // the window is gone: so is the registration
                st.events = 0;
                st.window = nullptr;
                continue;
            }
            if (owner != self) continue;
            if (short wanted = WantedEvents(st)) fds.push_back(pollfd{fd, wanted, 0});
        }
        socketCount = fds.size() - first;
        PrepareLookups(self, fds, timeoutMs);
    }

    void Process(const pollfd* fds, size_t count) override {
        // The slice holds the sockets first, then the look-ups' descriptors.
        const size_t sockets = std::min(socketCount, count);
        {
            auto& p = State();
            std::lock_guard<std::mutex> guard(p.lock);
            for (size_t i = 0; i < sockets; ++i) {
                if (!fds[i].revents) continue;
                SocketState* st = FindState(fds[i].fd);
                if (st && st->events) Notify(fds[i].fd, *st, fds[i].revents);
            }
        }
        ProcessLookups(posix::CurrentThread(), fds + sockets, count - sockets);
    }

private:
    // Set by Prepare for the Process of the same round, on the same thread.
    static thread_local size_t socketCount;
};

thread_local size_t ProviderSource::socketCount = 0;

// Never destroyed: the message layer may still hold it for a round after removal.
ProviderSource& Source() {
    static ProviderSource* source = new ProviderSource;
    return *source;
}

}  // namespace

void AttachReadiness() {
    posix::AddReadinessSource(&Source());
}
void DetachReadiness() {
    posix::RemoveReadinessSource(&Source());
}

}  // namespace tessaro::wsock
