// The other end of the SNMP component's datagrams in the scripted suite: a UDP socket on
// 127.0.0.1 from the same provider the library loads, driven between DoEvents calls.
#pragma once

#include <cstdint>
#include <string>

#include "../voziru/loopback_peer.h"

namespace tessaro::test {

class UdpPeer {
public:
    // Bound to 127.0.0.1 and `port` (0: one the system chooses). Invalid when the bind fails.
    explicit UdpPeer(uint16_t port = 0);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool Valid() const { return socket_ != ws::kInvalidSocket; }
    uint16_t Port() const { return port_; }
    bool SendTo(uint16_t port, const std::string& bytes);
    // A datagram that is waiting, with its sender's port; false when none is.
    bool Receive(std::string* bytes, uint16_t* fromPort = nullptr);

private:
    ws::Socket socket_ = ws::kInvalidSocket;
    uint16_t port_ = 0;
};

}  // namespace tessaro::test
