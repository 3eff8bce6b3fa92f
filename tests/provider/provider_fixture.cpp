/*
 * Starts the provider around each test and records the window messages it posts. SetUp stores the
 * fixture in the window's data, where Procedure finds it again and appends to the posted list that
 * Events and EventOrder filter. Messages are recorded only while something dispatches them, so a
 * test has to pump before it looks. The socket helpers go through the provider's entries and put
 * their sockets in a tracked list, which TearDown closes while the provider is still started.
 */
#include "provider_fixture.h"

#include <algorithm>
#include <string>

#include "platform/posix/wsock/notifications.h"
#include "platform/posix/wsock/socket_table.h"

namespace tessaro::wsock::test {
namespace {

constexpr const char* kWindowClass = "tessaro_provider_test";
// Messages taken in one round before waiting again: more shows a notification loop.
constexpr int kMaxMessagesPerRound = 1000;

}  // namespace

void ProviderTest::SetUp() {
    ws::WsaData data{};
    ASSERT_EQ(e::WSAStartup(ws::kVersion11, &data), 0);
    platform::RegisterWindowClass(kWindowClass, &Procedure, sizeof(void*));
    window = platform::CreateHiddenWindow(kWindowClass);
    ASSERT_NE(window, nullptr);
    // Messages that reach the window before this line find no fixture and are dropped by
    // Procedure.
    platform::SetWindowData(window, this);
}

void ProviderTest::TearDown() {
    // Must come before the clean-up, because closesocket fails once the provider is no longer
    // started.
    for (ws::Socket s : tracked) e::closesocket(s);
    e::WSACleanup();
    if (window) platform::DestroyWindow(window);
    // Leave no message behind for the next test.
    platform::Message m;
    // Messages are taken but not dispatched, so nothing more is recorded. The bound keeps a stream
    // of messages from hanging the tear-down.
    for (int i = 0; i < kMaxMessagesPerRound && platform::PeekMessage(&m); ++i) {
    }
}

platform::LResult TESSARO_STDCALL ProviderTest::Procedure(platform::Hwnd window, uint32_t message,
                                                          platform::WParam wParam,
                                                          platform::LParam lParam) {
    if (auto* self = static_cast<ProviderTest*>(platform::GetWindowData(window)))
        self->posted.push_back(Posted{message, wParam, lParam});
    return 0;
}

// Empties the queue before each test of the condition, so the condition sees everything posted so
// far. With waits at 0 there is one round and no waiting; otherwise there are waits + 1 rounds
// with a wait of up to 10 ms between them.
bool ProviderTest::PumpUntil(const std::function<bool()>& done, int waits) {
    for (int round = 0; round <= waits; ++round) {
        platform::Message m;
        int taken = 0;
        while (platform::PeekMessage(&m)) {
            platform::TranslateAndDispatch(m);
            // The count restarts each round, so this trips on message 1001 without a pause.
            if (++taken > kMaxMessagesPerRound) {
                ADD_FAILURE() << "messages keep coming";
                return false;
            }
        }
        if (done()) return true;
        if (round < waits) platform::WaitForMessage(10);
    }
    return false;
}

std::vector<Posted> ProviderTest::Events(ws::Socket s, int event) const {
    std::vector<Posted> out;
    for (const auto& p : posted)
        if (p.message == kSelectMessage && p.wParam == s && p.Event() == event) out.push_back(p);
    return out;
}

std::vector<int> ProviderTest::EventOrder(ws::Socket s) const {
    std::vector<int> out;
    for (const auto& p : posted)
        if (p.message == kSelectMessage && p.wParam == s) out.push_back(p.Event());
    return out;
}

short ProviderTest::Polled(ws::Socket s) const {
    const int fd = Descriptor(s);
    auto& p = State();
    // The lock is held until the return because the state found here belongs to the provider and
    // is read in place.
    std::lock_guard<std::mutex> guard(p.lock);
    const SocketState* st = FindState(fd);
    return st ? WantedEvents(*st) : 0;
}

int ProviderTest::Descriptor(ws::Socket s) {
    int fd = -1;
    return ToDescriptor(s, &fd) ? fd : -1;
}

ws::Socket ProviderTest::Track(ws::Socket s) {
    EXPECT_NE(s, ws::kInvalidSocket) << e::WSAGetLastError();
    tracked.push_back(s);
    return s;
}

int ProviderTest::Close(ws::Socket s) {
    // Taken off the list first, so TearDown does not close the same handle a second time.
    std::erase(tracked, s);
    return e::closesocket(s);
}

ws::SockaddrIn ProviderTest::Loopback(uint16_t port) const {
    ws::SockaddrIn a{};
    a.sin_family = ws::kAfInet;
    a.sin_port = e::htons(port);
    a.sin_addr.s_addr = e::inet_addr("127.0.0.1");
    return a;
}

ws::Socket ProviderTest::ClosedPort(uint16_t* port) {
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    // Port 0 lets the system choose a free one, and getsockname then reads the choice back for the
    // caller.
    ws::SockaddrIn a = Loopback(0);
    EXPECT_EQ(e::bind(s, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    int length = sizeof a;
    EXPECT_EQ(e::getsockname(s, reinterpret_cast<ws::Sockaddr*>(&a), &length), 0);
    *port = e::ntohs(a.sin_port);
    return s;
}

ws::Socket ProviderTest::Listener(uint16_t* port) {
    ws::Socket s = ClosedPort(port);
    EXPECT_EQ(e::listen(s, 5), 0);
    return s;
}

void ProviderTest::ConnectedPair(ws::Socket* client, ws::Socket* server) {
    uint16_t port = 0;
    ws::Socket listener = Listener(&port);
    *client = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    ws::SockaddrIn a = Loopback(port);
    // A blocking connect can finish before accept is called, because the system completes the
    // handshake into the listener's backlog. That is why one thread can make both ends.
    ASSERT_EQ(e::connect(*client, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    *server = Track(e::accept(listener, nullptr, nullptr));
}

void ProviderTest::Register(ws::Socket s, int32_t events) {
    ASSERT_EQ(e::WSAAsyncSelect(s, window, kSelectMessage, events), 0) << e::WSAGetLastError();
}

std::string ProviderTest::ReceiveExactly(ws::Socket s, int n) {
    std::string out;
    PumpUntil([&] {
        char buffer[256];
        // Never asks for more than is still missing, so later bytes stay in the socket. For n =
        // 300 the first request is 256 bytes and, if that is filled, the next is 44.
        int want = std::min<int>(n - static_cast<int>(out.size()), sizeof buffer);
        int got = e::recv(s, buffer, want, 0);
        if (got > 0) out.append(buffer, got);
        // Also stops when the peer has closed or on a real error, so the result can be shorter
        // than n. Only a receive that would block keeps the pump going.
        return got == 0 || static_cast<int>(out.size()) >= n ||
               (got < 0 && e::WSAGetLastError() != ws::kWsaEwouldblock);
    });
    return out;
}

}  // namespace tessaro::wsock::test
