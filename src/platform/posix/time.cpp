/*
 * Derives a 32-bit millisecond tick from the monotonic clock, wrapping after about 49.7 days.
 */
#include <ctime>

#include "platform/platform.h"

namespace tessaro::platform {

uint32_t TickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u + now.tv_nsec / 1000000);
}

}  // namespace tessaro::platform
