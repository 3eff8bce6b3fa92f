/*
 * Opens a UDP socket on the loopback address through the PeerWinsock table, so that one thread can
 * play the far end of a datagram exchange. The constructor leaves either a bound, non-blocking
 * socket with its port recorded or an invalid handle, and the destructor closes the socket in the
 * first case only. SendTo and Receive then work on that one handle.
 */
#include "udp_peer.h"

namespace tessaro::test {
namespace {

constexpr int kLargestDatagram = 65536;

}  // namespace

UdpPeer::UdpPeer(uint16_t port) {
    const WinsockTable& w = PeerWinsock();
    socket_ = w.socket(ws::kAfInet, ws::kSockDgram, ws::kIpprotoUdp);
    if (!Valid()) return;
    ws::SockaddrIn sa = LoopbackAddress(port);
    int length = sizeof sa;
    uint32_t on = 1;
    // getsockname rewrites sa with the bound address, so a request for port 0 yields the port the
    // system chose.
    if (w.bind(socket_, reinterpret_cast<ws::Sockaddr*>(&sa), sizeof sa) != 0 ||
        w.getsockname(socket_, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0 ||
        w.ioctlsocket(socket_, ws::kFionbio, &on) != 0) {
        w.closesocket(socket_);
        socket_ = ws::kInvalidSocket;
        return;
    }
    port_ = w.ntohs(sa.sin_port);
}

UdpPeer::~UdpPeer() {
    if (Valid()) PeerWinsock().closesocket(socket_);
}

bool UdpPeer::SendTo(uint16_t port, const std::string& bytes) {
    const ws::SockaddrIn to = LoopbackAddress(port);
    return PeerWinsock().sendto(socket_, bytes.data(), static_cast<int>(bytes.size()), 0,
                                reinterpret_cast<const ws::Sockaddr*>(&to),
                                sizeof to) == static_cast<int>(bytes.size());
}

bool UdpPeer::Receive(std::string* bytes, uint16_t* fromPort) {
    std::string buffer(kLargestDatagram, '\0');
    ws::SockaddrIn from{};
    int length = sizeof from;
    const int n = PeerWinsock().recvfrom(socket_, buffer.data(), kLargestDatagram, 0,
                                         reinterpret_cast<ws::Sockaddr*>(&from), &length);
    // An empty datagram gives 0 and still counts as received.
    if (n < 0) return false;
    bytes->assign(buffer.data(), static_cast<size_t>(n));
    if (fromPort) *fromPort = PeerWinsock().ntohs(from.sin_port);
    return true;
}

}  // namespace tessaro::test
