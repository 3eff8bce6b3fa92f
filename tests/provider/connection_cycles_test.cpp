// Many short connections against a server driven by notifications alone, with the clients on
// another thread as real ones are: every peer close must come as FD_CLOSE, or a long-running
// server keeps dead connections (and their descriptors) for ever.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/posix/wsock/provider.h"
#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

constexpr int kCycles = 10000;
// Rounds of the server loop without any progress before the test gives up.
constexpr int kMaxIdleRounds = 500;
constexpr const char* kPing = "ping";
constexpr int kPingLength = 4;

// Connects, sends a ping, reads the echo and closes, kCycles times; stops at the first
// failure and counts the cycles it finished.
void RunClients(uint16_t port, std::atomic<int>* finished, std::atomic<bool>* failed) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval limit{5, 0};
    for (int i = 0; i < kCycles; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        bool ok = fd >= 0;
        ok = ok && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
        ok = ok && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        ok = ok && ::send(fd, kPing, kPingLength, MSG_NOSIGNAL) == kPingLength;
        char echo[kPingLength];
        int got = 0;
        while (ok && got < kPingLength) {
            const ssize_t n = ::recv(fd, echo + got, kPingLength - got, 0);
            ok = n > 0;
            got += ok ? static_cast<int>(n) : 0;
        }
        if (fd >= 0) ::close(fd);
        if (!ok) {
            failed->store(true);
            return;
        }
        finished->fetch_add(1);
    }
}

class ConnectionCycles : public ProviderTest {};

TEST_F(ConnectionCycles, EveryPeerCloseOfTenThousandIsReported) {
    uint16_t port = 0;
    ws::Socket listener = Listener(&port);
    // Accepted sockets inherit the registration.
    Register(listener, ws::kFdAccept | ws::kFdRead | ws::kFdClose);
    std::atomic<int> finished{0};
    std::atomic<bool> failed{false};
    std::thread clients(RunClients, port, &finished, &failed);

    int accepted = 0;
    int closed = 0;
    size_t next = 0;
    // Each notification as a server answers it: accept, echo, close.
    auto serve = [&] {
        for (; next < posted.size(); ++next) {
            const Posted& m = posted[next];
            const auto s = static_cast<ws::Socket>(m.wParam);
            if (m.Event() == ws::kFdAccept) {
                if (e::accept(listener, nullptr, nullptr) != ws::kInvalidSocket) ++accepted;
            } else if (m.Event() == ws::kFdRead) {
                char buffer[64];
                const int n = e::recv(s, buffer, sizeof buffer, 0);
                if (n > 0) e::send(s, buffer, n, 0);
            } else if (m.Event() == ws::kFdClose) {
                e::closesocket(s);
                ++closed;
            }
        }
    };
    int idle = 0;
    int progress = -1;
    while (idle < kMaxIdleRounds) {
        platform::Message m;
        while (platform::PeekMessage(&m)) {
            platform::TranslateAndDispatch(m);
            serve();
        }
        const bool clientsDone = failed.load() || finished.load() == kCycles;
        if (clientsDone && closed == accepted) break;
        const int now = closed + finished.load();
        idle = now == progress ? idle + 1 : 0;
        progress = now;
        platform::WaitForMessage(10);
    }
    clients.join();
    ASSERT_FALSE(failed.load()) << "a client got no echo after " << finished.load() << " cycles";
    EXPECT_EQ(accepted, kCycles);
    EXPECT_EQ(closed, accepted) << accepted - closed << " peer closes never reported";
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    EXPECT_EQ(p.sockets.size(), 1u) << "sockets left open besides the listener";
}

}  // namespace
}  // namespace tessaro::wsock::test
