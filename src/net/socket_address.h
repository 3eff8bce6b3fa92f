// The IPv4 socket address the socket classes bind, connect and send to.
#pragma once

#include <cstdint>

#include "net/winsock_library.h"

namespace tessaro {

// `address` in network byte order, `port` in host byte order.
inline ws::SockaddrIn MakeAddress(uint32_t address, uint16_t port) {
    ws::SockaddrIn sa{};
    sa.sin_family = ws::kAfInet;
    sa.sin_port = Winsock().htons(port);
    sa.sin_addr.s_addr = address;
    return sa;
}

}  // namespace tessaro
