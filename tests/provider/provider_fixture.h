// A started provider, a hidden window whose procedure records what is posted to it, a
// bounded message pump and loopback socket helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/wsock/entries.h"

namespace tessaro::wsock::test {

namespace e = tessaro::wsock::entry;

inline constexpr uint32_t kSelectMessage = 0x465;
inline constexpr uint32_t kLookupMessage = 0x46B;
// Rounds of the 10 ms wait allowed for something that should happen.
inline constexpr int kMaxWaits = 300;
// Rounds that show that nothing more comes.
inline constexpr int kQuietWaits = 5;

struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    int Event() const { return ws::SelectEvent(lParam); }
    int Error() const { return ws::SelectError(lParam); }
};

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches the thread's messages, waiting up to `waits` rounds, until `done` holds.
    bool PumpUntil(const std::function<bool()>& done, int waits = kMaxWaits);
    void Pump(int waits) {
        PumpUntil([] { return false; }, waits);
    }
    bool PumpUntilEvent(ws::Socket s, int event, int count = 1) {
        return PumpUntil([&] { return Count(s, event) >= count; });
    }

    // Selection messages for the socket with that event, in order.
    std::vector<Posted> Events(ws::Socket s, int event) const;
    int Count(ws::Socket s, int event) const { return static_cast<int>(Events(s, event).size()); }
    std::vector<int> EventOrder(ws::Socket s) const;

    // The readiness the provider waits for on the socket (0: left out of the wait).
    short Polled(ws::Socket s) const;
    // The system's descriptor behind a handle, -1 when none (a handle is not a descriptor).
    static int Descriptor(ws::Socket s);

    // Sockets are closed at the end of the test, or earlier by Close.
    ws::Socket Track(ws::Socket s);
    int Close(ws::Socket s);
    // A stream socket listening on 127.0.0.1 at an ephemeral port.
    ws::Socket Listener(uint16_t* port);
    // A stream socket bound on 127.0.0.1 that does not listen: connects to it are refused.
    ws::Socket ClosedPort(uint16_t* port);
    ws::SockaddrIn Loopback(uint16_t port) const;
    // A connected pair of blocking sockets over loopback.
    void ConnectedPair(ws::Socket* client, ws::Socket* server);
    void Register(ws::Socket s, int32_t events);
    // Receives exactly n bytes from a non-blocking socket, pumping while it would block.
    std::string ReceiveExactly(ws::Socket s, int n);

    static platform::LResult TESSARO_STDCALL Procedure(platform::Hwnd window, uint32_t message,
                                                       platform::WParam wParam,
                                                       platform::LParam lParam);

    platform::Hwnd window = nullptr;
    std::vector<Posted> posted;
    std::vector<ws::Socket> tracked;
};

}  // namespace tessaro::wsock::test
