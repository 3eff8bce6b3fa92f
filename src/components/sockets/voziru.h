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
    static std::span<const PropertyDef<VOZiru>> Properties();
    static const EventTable* Events();

    void OnConnect(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override;

    intptr_t GetReceiveEnabled(int32_t index, int32_t* length);
    int PutReceiveEnabled(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLastSendCount(int32_t index, int32_t* length);
    intptr_t GetIsConnected(int32_t index, int32_t* length);
    int PutIsConnected(int32_t index, intptr_t value, int32_t length);
    int PutSendData(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLineTerminator(int32_t index, int32_t* length);
    int PutLineTerminator(int32_t index, intptr_t value, int32_t length);
    intptr_t GetReceiveBufferSize(int32_t index, int32_t* length);
    int PutReceiveBufferSize(int32_t index, intptr_t value, int32_t length);
    intptr_t GetKeepAlive(int32_t index, int32_t* length);
    int PutKeepAlive(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLinger(int32_t index, int32_t* length);
    int PutLinger(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLocalHostText(int32_t index, int32_t* length);
    intptr_t GetLocalPortValue(int32_t index, int32_t* length);
    int PutLocalPort(int32_t index, intptr_t value, int32_t length);
    intptr_t GetMaxLineSize(int32_t index, int32_t* length);
    int PutMaxLineSize(int32_t index, intptr_t value, int32_t length);
    intptr_t GetSendBufferSize(int32_t index, int32_t* length);
    int PutSendBufferSize(int32_t index, intptr_t value, int32_t length);
    intptr_t GetRemoteHostText(int32_t index, int32_t* length);
    int PutRemoteHost(int32_t index, intptr_t value, int32_t length);
    intptr_t GetRemotePort(int32_t index, int32_t* length);
    int PutRemotePort(int32_t index, intptr_t value, int32_t length);
    intptr_t GetSocketHandle(int32_t index, int32_t* length);
};

}  // namespace tessaro
