/*
 * Drives an echo server from the client side and times it. EchoLoad connects all its clients
 * first, then runs them from one poll loop in which each Client alternates between sending a whole
 * message and reading it back. ConnectLoad and OpenIdle work through connections one at a time on
 * blocking sockets, relying on OneByteEcho to prove that the server has served each one. Failures
 * come back as results: ok left false, -1 or false.
 */
#include "load.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
// Every wait of the load has this bound, so a stuck server ends the run instead of hanging it.
constexpr int kWaitMs = 10000;

int ConnectTo(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// Also true for a hang-up or a socket error, which the recv that follows then reports.
bool Wait(int s, short events) {
    pollfd p{s, events, 0};
    return ::poll(&p, 1, kWaitMs) > 0;
}

bool OneByteEcho(int s) {
    char byte = 'x';
    if (::send(s, &byte, 1, MSG_NOSIGNAL) != 1 || !Wait(s, POLLIN)) return false;
    return ::recv(s, &byte, 1, 0) == 1;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Client {
    int socket = -1;
    size_t sent = 0;      // of the current message
    size_t received = 0;  // of the current message
    int round = 0;
};

}  // namespace

EchoResult EchoLoad(uint16_t port, int clients, size_t message, int rounds) {
    EchoResult result;
    std::vector<Client> all(clients);
    for (auto& c : all) {
        c.socket = ConnectTo(port);
        if (c.socket < 0) return result;
        ::fcntl(c.socket, F_SETFL, ::fcntl(c.socket, F_GETFL) | O_NONBLOCK);
    }
    std::string payload(message, 0);
    // The letters repeat every 26 bytes (index 27 is 'b'), so shifted bytes show up in the
    // comparison unless the shift is a multiple of 26.
    for (size_t i = 0; i < message; ++i) payload[i] = static_cast<char>('a' + i % 26);
    std::string incoming(message, 0);
    std::vector<pollfd> fds(clients);
    int finished = 0;
    // Taken after every connection is up, so connecting is not part of the measured time.
    const auto start = Clock::now();
    while (finished < clients) {
        for (int i = 0; i < clients; ++i) {
            const Client& c = all[i];
            short events = 0;
            // A finished client asks for nothing but keeps its slot, so fds[i] and all[i] stay
            // matched. The others write until sent reaches message: if 3000 of 4096 bytes went,
            // the next send starts at 3000 with 1096 left.
            if (c.round < rounds) events = c.sent < message ? POLLOUT : POLLIN;
            fds[i] = pollfd{c.socket, events, 0};
        }
        if (::poll(fds.data(), fds.size(), kWaitMs) <= 0) return result;
        for (int i = 0; i < clients; ++i) {
            Client& c = all[i];
            if (fds[i].revents & POLLOUT) {
                const ssize_t n =
                    ::send(c.socket, payload.data() + c.sent, message - c.sent, MSG_NOSIGNAL);
                if (n > 0) c.sent += static_cast<size_t>(n);
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n =
                    ::recv(c.socket, incoming.data() + c.received, message - c.received, 0);
                if (n <= 0 && errno != EAGAIN) return result;
                if (n > 0) {
                    if (std::memcmp(incoming.data() + c.received, payload.data() + c.received,
                                    static_cast<size_t>(n)) != 0)
                        return result;
                    c.received += static_cast<size_t>(n);
                    result.bytes += static_cast<uint64_t>(n);
                }
                if (c.received == message) {
                    // Clearing both counters makes the next pass ask for POLLOUT again, which
                    // starts the next round.
                    c.sent = c.received = 0;
                    if (++c.round == rounds) ++finished;
                }
            }
        }
    }
    result.seconds = Seconds(start, Clock::now());
    for (auto& c : all) ::close(c.socket);
    result.ok = true;
    return result;
}

double ConnectLoad(uint16_t port, int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const int s = ConnectTo(port);
        if (s < 0) return -1;
        const bool echoed = OneByteEcho(s);
        ::close(s);
        if (!echoed) return -1;
    }
    return Seconds(start, Clock::now());
}

bool OpenIdle(uint16_t port, int count, std::vector<int>* sockets) {
    for (int i = 0; i < count; ++i) {
        const int s = ConnectTo(port);
        if (s < 0) return false;
        // Stored before the echo, so that CloseAll also covers a socket whose echo fails.
        sockets->push_back(s);
        // connect can succeed while the connection still sits in the listen queue; the echo shows
        // that the server has accepted it.
        if (!OneByteEcho(s)) return false;
    }
    return true;
}

void CloseAll(std::vector<int>* sockets) {
    for (int s : *sockets) ::close(s);
    sockets->clear();
}

}  // namespace bench
