// The UDP component: one datagram socket exposed to the host, its hooks raised as events.
#pragma once

#include <span>

#include "components/sockets/datagram_component.h"
#include "net/datagram_socket.h"

namespace tessaro {

class RUZUdiz final : public DatagramComponent<RUZUdiz, DatagramSocket> {
public:
    static std::span<const PropertyRow> Properties();
};

}  // namespace tessaro
