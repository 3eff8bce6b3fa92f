// The provider as a readiness source of the message layer: each round of the thread's
// message peek or wait lists the sockets with enabled notifications for the thread's
// windows, and turns what became ready (and pending look-ups) into posted messages.
#include <poll.h>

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
        if (LookupsPending(self)) *timeoutMs = 0;
    }

    void Process(const pollfd* fds, size_t count) override {
        {
            auto& p = State();
            std::lock_guard<std::mutex> guard(p.lock);
            for (size_t i = 0; i < count; ++i) {
                if (!fds[i].revents) continue;
                SocketState* st = FindState(fds[i].fd);
                if (st && st->events) Notify(fds[i].fd, *st, fds[i].revents);
            }
        }
        CompleteLookups(posix::CurrentThread());
    }
};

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
