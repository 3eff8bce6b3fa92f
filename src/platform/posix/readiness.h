// POSIX only: how the Winsock provider turns socket readiness into posted messages. The message
// wait polls every registered source together, so a ready socket ends the wait at once.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace tessaro::platform::posix {

class ReadinessSource {
public:
    virtual ~ReadinessSource() = default;
    // Appends the descriptors this source waits on for the calling thread. Lowers *timeoutMs
    // (to 0 when it has work to do at once, such as a look-up to complete).
    virtual void Prepare(std::vector<pollfd>& fds, int* timeoutMs) = 0;
    // Called with this source's slice of the polled descriptors; posts what became ready.
    virtual void Process(const pollfd* fds, size_t count) = 0;
};

void AddReadinessSource(ReadinessSource* source);
void RemoveReadinessSource(ReadinessSource* source);

// Identity of the thread that owns a window (0 when the window does not exist).
uint64_t WindowThread(Hwnd window);
uint64_t CurrentThread();

}  // namespace tessaro::platform::posix
