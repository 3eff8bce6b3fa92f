// The IP multicast component: the multicast socket exposed to the host, its hooks raised as
// events.
#pragma once

#include <cstdint>
#include <span>

#include "components/sockets/multicast_socket.h"
#include "frame/event.h"
#include "frame/property_table.h"

namespace tessaro {

class ZIduz final : public WithProperties<ZIduz, MulticastSocket> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    int DataIn(char* data, int32_t length, const char* sourceAddress, uint16_t sourcePort) override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override;
};

}  // namespace tessaro
