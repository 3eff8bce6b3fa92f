// The TCP client component: one stream connection exposed to the host almost directly, its
// hooks raised as the component's events.
#pragma once

#include <cstdint>
#include <span>

#include "frame/event.h"
#include "frame/property_table.h"
#include "net/tcp_connection.h"

namespace tessaro {

class VOZiru final : public WithProperties<VOZiru, TcpConnection> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    void OnConnect(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override;

    intptr_t GetLineTerminator(int32_t index, int32_t* length);
};

}  // namespace tessaro
