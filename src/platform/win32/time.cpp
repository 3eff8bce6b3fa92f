/*
 * Supplies a millisecond tick count that wraps after about 49.7 days.
 */
#include "platform/win32/win32.h"

#include "platform/platform.h"

namespace tessaro::platform {

uint32_t TickCount() {
    return GetTickCount();
}

}  // namespace tessaro::platform
