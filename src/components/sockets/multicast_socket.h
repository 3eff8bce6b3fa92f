// The datagram socket of the multicast component: group memberships, the outgoing interface,
// time-to-live and loopback of sent multicast, on the datagram socket's activation, receive
// loop and close. It has no connected mode.
#pragma once

#include <cstdint>

#include "net/datagram_socket.h"

namespace tessaro {

inline constexpr uint16_t kDefaultMulticastTtl = 7;

class MulticastSocket : public DatagramSocket {
public:
    MulticastSocket();
    bool Initialize() override;

    // Joins or leaves as the text says: "group" is remembered (joined at every activation),
    // "+group" joins and "-group" leaves at once, unremembered; signs need an active socket.
    int SetMulticastGroup(const char* text);
    const char* GetMulticastGroup();
    // An empty or invalid text stores 0 (the system's choice).
    int SetReceiveInterface(const char* text);
    const char* GetReceiveInterface();
    // Applied at once while active when not 0.
    int SetSendInterface(const char* text);
    const char* GetSendInterface();
    int SetTimeToLive(uint16_t ttl);
    uint16_t TimeToLive() const { return timeToLive_; }
    // While active refused by the system: the socket's actual setting is kept.
    int SetLoopback(bool on);
    bool Loopback() const { return loopback_; }

protected:
    int OpenSocket(ws::Socket* out) override;

private:
    int Membership(int option, uint32_t group);

    uint16_t timeToLive_ = kDefaultMulticastTtl;
    uint32_t sendInterface_ = 0;
    uint32_t receiveInterface_ = 0;
    uint32_t group_ = 0;
    bool loopback_ = true;
    char groupText_[kDottedLength] = {};
    char receiveInterfaceText_[kDottedLength] = {};
    char sendInterfaceText_[kDottedLength] = {};
};

}  // namespace tessaro
