/*
 * Wraps the same raw ICMP socket over Winsock, which has to be started before the first socket
 * call. The constructor sees to that, and a failed start or a refused socket both leave the object
 * not Valid().
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "raw_icmp.h"

namespace tessaro::test {
namespace {

bool Started() {
    // The static runs WSAStartup once per process and keeps its result, so a failed start is not
    // retried.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

RawIcmp::RawIcmp() {
    if (!Started()) return;
    const SOCKET s = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s != INVALID_SOCKET) socket_ = static_cast<intptr_t>(s);
}

RawIcmp::~RawIcmp() {
    if (Valid()) ::closesocket(static_cast<SOCKET>(socket_));
}

bool RawIcmp::SendTo(const char* address, const std::string& message) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ::inet_addr(address);
    return ::sendto(static_cast<SOCKET>(socket_), message.data(), static_cast<int>(message.size()),
                    0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<int>(message.size());
}

std::string RawIcmp::Receive(int milliseconds) {
    fd_set read;
    FD_ZERO(&read);
    FD_SET(static_cast<SOCKET>(socket_), &read);
    // 1500 ms becomes 1 s and 500000 microseconds.
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    // Winsock ignores the first argument, so 0 will do.
    if (::select(0, &read, nullptr, nullptr, &limit) <= 0) return "";
    static char buffer[70000];
    const int n = ::recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

}  // namespace tessaro::test
