// The asynchronous WSAAsyncGet* requests: recorded by the entries, driven by the readiness
// source on the thread of the requesting window.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaro::wsock {

// Drops the requests whose window is gone; for `thread`'s requests appends the descriptors of
// their DNS queries and lowers *timeoutMs (to 0 when a request waits to be started). The caller
// holds State().lock.
void PrepareLookups(uint64_t thread, std::vector<pollfd>& fds, int* timeoutMs);
// Starts `thread`'s new requests, drives its DNS queries with what became ready among `fds`
// (the slice PrepareLookups appended) and posts the messages of those that ended. Takes the
// lock itself.
void ProcessLookups(uint64_t thread, const pollfd* fds, size_t count);

}  // namespace tessaro::wsock
