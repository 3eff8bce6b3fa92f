// The ICMP component: a raw IPv4 socket on the datagram socket's activation, receive loop and
// close. Outgoing messages get their type, code and checksum here; every received message is
// reported with its type, code, body, checksum result and sender. Matching replies to
// requests is the host's work.
#pragma once

#include <cstdint>
#include <span>

#include "frame/event.h"
#include "frame/property_table.h"
#include "net/datagram_socket.h"

namespace tessaro {

class DOVEZovi final : public WithProperties<DOVEZovi, DatagramSocket> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    DOVEZovi();
    bool Initialize() override;

    // The component's slots: a received message, a receive failure, room to send.
    using DatagramSocket::DataIn;
    virtual void DataIn(uint8_t type, uint8_t code, char* body, int32_t bodyLength, bool checksumOk,
                        const char* sourceAddress);
    void OnError(int code, const char* description) override;
    void OnSendReady() override;

    // One message with `body` after the first four bytes.
    int SendMessage(const char* body, int32_t length);
    // While active the socket's setting (0 when it cannot be read).
    uint16_t GetTimeToLive();
    // A non-zero value is applied at once while active.
    int SetTimeToLive(uint16_t ttl);

protected:
    int OpenSocket(ws::Socket* out) override;
    int Deliver(char* data, int32_t length, uint32_t sourceAddress, uint16_t sourcePort) override;

private:
    uint8_t icmpType_ = 0;
    uint8_t icmpCode_ = 0;
    uint16_t timeToLive_ = 0;
};

}  // namespace tessaro
