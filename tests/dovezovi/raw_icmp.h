// A raw ICMP socket of the test's own, on the platform's sockets: it writes messages the
// component must cope with (cut short, a wrong checksum) and reads what the component sent.
#pragma once

#include <cstdint>
#include <string>

namespace tessaro::test {

class RawIcmp {
public:
    RawIcmp();
    ~RawIcmp();
    RawIcmp(const RawIcmp&) = delete;
    RawIcmp& operator=(const RawIcmp&) = delete;

    // False when the process may not open raw sockets.
    bool Valid() const { return socket_ != kNone; }
    // The bytes as the ICMP message (the system adds the IP header).
    bool SendTo(const char* address, const std::string& message);
    // The next datagram that arrives within `milliseconds`, IP header included; "" when none.
    std::string Receive(int milliseconds);

private:
    static constexpr intptr_t kNone = -1;
    intptr_t socket_ = kNone;
};

}  // namespace tessaro::test
