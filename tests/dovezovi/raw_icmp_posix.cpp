/*
 * Wraps one raw IPv4 ICMP socket over POSIX calls. When the process may not open one, the handle
 * keeps its -1, so callers check Valid() before they send or receive.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "raw_icmp.h"

namespace tessaro::test {

RawIcmp::RawIcmp() {
    const int s = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s >= 0) socket_ = s;
}

RawIcmp::~RawIcmp() {
    if (Valid()) ::close(static_cast<int>(socket_));
}

bool RawIcmp::SendTo(const char* address, const std::string& message) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &to.sin_addr);
    return ::sendto(static_cast<int>(socket_), message.data(), message.size(), 0,
                    reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(message.size());
}

std::string RawIcmp::Receive(int milliseconds) {
    pollfd p{static_cast<int>(socket_), POLLIN, 0};
    if (::poll(&p, 1, milliseconds) <= 0) return "";
    // Larger than the 65535 bytes an IPv4 datagram can have, so recv cuts nothing off.
    char buffer[70000];
    const ssize_t n = ::recv(static_cast<int>(socket_), buffer, sizeof buffer, 0);
    // A timeout, a failed poll and a failed read all come back as "".
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

}  // namespace tessaro::test
