// The IP multicast component: the multicast socket exposed to the host, its hooks raised as
// events (those of the UDP component).
#pragma once

#include <span>

#include "components/sockets/datagram_component.h"
#include "components/sockets/multicast_socket.h"

namespace tessaro {

class ZIduz final : public DatagramComponent<ZIduz, MulticastSocket> {
public:
    static std::span<const PropertyRow> Properties();
};

}  // namespace tessaro
