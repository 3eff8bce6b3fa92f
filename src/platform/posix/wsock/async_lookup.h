// The asynchronous WSAAsyncGet* requests: recorded by the entries, completed by the
// readiness source on the thread of the requesting window.
#pragma once

#include <cstdint>

namespace tessaro::wsock {

// Drops the requests whose window is gone; true when one waits for a window of `thread`.
// The caller holds State().lock.
bool LookupsPending(uint64_t thread);
// Completes the requests of `thread`'s windows and posts their messages. Called without the
// lock: a look-up may take a while.
void CompleteLookups(uint64_t thread);

}  // namespace tessaro::wsock
