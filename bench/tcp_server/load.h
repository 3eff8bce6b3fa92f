// The client side of the benchmark: plain sockets on their own thread, so the server under
// test runs alone on the main thread as a host would run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct EchoResult {
    double seconds = 0;
    uint64_t bytes = 0;  // echoed back and checked
    bool ok = false;
};

// `clients` connections each send `message` bytes and wait for them to come back, `rounds`
// times; all clients run at once.
EchoResult EchoLoad(uint16_t port, int clients, size_t message, int rounds);

// `count` connections one after another: connect, one byte there and back, close. Seconds
// taken, or a negative value on failure.
double ConnectLoad(uint16_t port, int count);

// Opens `count` idle connections (each one confirmed by a one-byte echo); the caller closes
// them with CloseAll.
bool OpenIdle(uint16_t port, int count, std::vector<int>* sockets);
void CloseAll(std::vector<int>* sockets);

}  // namespace bench
