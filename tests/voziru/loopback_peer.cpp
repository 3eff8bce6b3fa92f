/*
 * Plays the remote end of a connection through a table of Winsock functions that is filled, and
 * Winsock started, on the first call that needs it. A PeerListener hands out accepted connections
 * and ConnectFrom makes outgoing ones, both as a PeerSocket that owns its handle and closes it
 * when destroyed. These sockets are non-blocking by the time a test gets them, so a read, a send
 * or an accept returns at once and the test can pump the client on the same thread in between.
 */
#include "loopback_peer.h"

#include "platform/platform.h"

namespace tessaro::test {
namespace {

constexpr const char* kWinsockFile = "WSOCK32.DLL";
constexpr const char* kLoopback = "127.0.0.1";

WinsockTable Bind() {
    WinsockTable table{};
    platform::Module module = platform::LoadLibrary(kWinsockFile);
// Expanded once per entry of TESSARO_WINSOCK_ENTRIES; decltype gives each address the pointer type
// of its own table field.
#define TESSARO_PEER_BIND(ordinal, ret, name, params) \
    table.name =                                      \
        reinterpret_cast<decltype(table.name)>(platform::GetProcByOrdinal(module, ordinal));
    TESSARO_WINSOCK_ENTRIES(TESSARO_PEER_BIND)
#undef TESSARO_PEER_BIND
    ws::WsaData data{};
    // Winsock refuses socket calls before WSAStartup, so it runs here, before anyone can get the
    // table.
    if (table.WSAStartup) table.WSAStartup(ws::kVersion11, &data);
    return table;
}

void MakeNonBlocking(ws::Socket s) {
    uint32_t on = 1;
    PeerWinsock().ioctlsocket(s, ws::kFionbio, &on);
}

}  // namespace

ws::SockaddrIn LoopbackAddress(uint16_t port) {
    const WinsockTable& w = PeerWinsock();
    ws::SockaddrIn sa{};
    sa.sin_family = ws::kAfInet;
    sa.sin_port = w.htons(port);
    sa.sin_addr.s_addr = w.inet_addr(kLoopback);
    return sa;
}

const WinsockTable& PeerWinsock() {
    // A local static: Bind runs on the first call and never again.
    static const WinsockTable table = Bind();
    return table;
}

PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept {
    // Without this test a self-move would close the socket it is meant to keep.
    if (this != &other) {
        Close();
        socket_ = other.socket_;
        other.socket_ = ws::kInvalidSocket;
    }
    return *this;
}

size_t PeerSocket::SendSome(const std::string& data) {
    if (!Valid() || data.empty()) return 0;
    int n = PeerWinsock().send(socket_, data.data(), static_cast<int>(data.size()), 0);
    // A full send buffer and a failed send both give 0; SendAll then retries until its steps run
    // out.
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// One recv of at most 16384 bytes, so a longer backlog takes several calls. Would-block (10035)
// becomes -1, while a reset by the other end (10054) becomes -10054. An invalid socket reads as
// closed.
int PeerSocket::Receive(std::string* out) {
    if (!Valid()) return 0;
    char buffer[16384];
    int n = PeerWinsock().recv(socket_, buffer, sizeof buffer, 0);
    if (n > 0) {
        out->append(buffer, n);
        return 1;
    }
    if (n == 0) return 0;
    lastError_ = PeerWinsock().WSAGetLastError();
    return lastError_ == ws::kWsaEwouldblock ? -1 : -lastError_;
}

void PeerSocket::SetReceiveBufferSize(int32_t size) {
    PeerWinsock().setsockopt(socket_, ws::kSolSocket, ws::kSoRcvBuf,
                             reinterpret_cast<const char*>(&size), sizeof size);
}

void PeerSocket::Reset() {
    if (!Valid()) return;
    // Linger on with a timeout of zero makes closesocket drop unsent data and send a reset.
    ws::Linger option{1, 0};
    PeerWinsock().setsockopt(socket_, ws::kSolSocket, ws::kSoLinger,
                             reinterpret_cast<const char*>(&option), sizeof option);
    Close();
}

void PeerSocket::Close() {
    if (!Valid()) return;
    PeerWinsock().closesocket(socket_);
    socket_ = ws::kInvalidSocket;
}

PeerListener::PeerListener() {
    const WinsockTable& w = PeerWinsock();
    socket_ = w.socket(ws::kAfInet, ws::kSockStream, ws::kIpprotoTcp);
    if (!Valid()) return;
    ws::SockaddrIn sa = LoopbackAddress(0);
    int length = sizeof sa;
    // Port 0 lets the system choose; getsockname then writes the chosen port into `sa`, from where
    // it is read below.
    if (w.bind(socket_, reinterpret_cast<ws::Sockaddr*>(&sa), sizeof sa) != 0 ||
        w.listen(socket_, 5) != 0 ||
        w.getsockname(socket_, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0) {
        w.closesocket(socket_);
        socket_ = ws::kInvalidSocket;
        return;
    }
    port_ = w.ntohs(sa.sin_port);
    MakeNonBlocking(socket_);
}

PeerListener::~PeerListener() {
    if (Valid()) PeerWinsock().closesocket(socket_);
}

PeerSocket PeerListener::Accept() {
    if (!Valid()) return PeerSocket();
    ws::Socket s = PeerWinsock().accept(socket_, nullptr, nullptr);
    if (s == ws::kInvalidSocket) return PeerSocket();
    MakeNonBlocking(s);
    return PeerSocket(s);
}

void PeerListener::SetReceiveBufferSize(int32_t size) {
    PeerWinsock().setsockopt(socket_, ws::kSolSocket, ws::kSoRcvBuf,
                             reinterpret_cast<const char*>(&size), sizeof size);
}

PeerSocket ConnectFrom(const char* from, uint16_t port, int* error) {
    const WinsockTable& w = PeerWinsock();
    const ws::Socket s = w.socket(ws::kAfInet, ws::kSockStream, ws::kIpprotoTcp);
    ws::SockaddrIn local = LoopbackAddress(0);
    local.sin_addr.s_addr = w.inet_addr(from);
    const ws::SockaddrIn remote = LoopbackAddress(port);
    // Binding to `from` sets the source address the other end sees. The socket still blocks here,
    // so connect returns with the final result.
    if (w.bind(s, reinterpret_cast<const ws::Sockaddr*>(&local), sizeof local) != 0 ||
        w.connect(s, reinterpret_cast<const ws::Sockaddr*>(&remote), sizeof remote) != 0) {
        // Read before closesocket, which may replace the last error.
        if (error) *error = w.WSAGetLastError();
        w.closesocket(s);
        return PeerSocket();
    }
    MakeNonBlocking(s);
    return PeerSocket(s);
}

uint16_t UnusedLoopbackPort() {
    // Below the ephemeral range, so that a connect to it can never meet itself.
    constexpr uint16_t kFirst = 23001, kLast = 23999;
    const WinsockTable& w = PeerWinsock();
    for (uint16_t port = kFirst; port <= kLast; ++port) {
        ws::Socket s = w.socket(ws::kAfInet, ws::kSockStream, ws::kIpprotoTcp);
        ws::SockaddrIn sa = LoopbackAddress(port);
        // A bind that succeeds shows the port is free. The socket closes without listening, so a
        // later connect finds nobody there; 0 means every port in the range was taken.
        const bool free = w.bind(s, reinterpret_cast<ws::Sockaddr*>(&sa), sizeof sa) == 0;
        w.closesocket(s);
        if (free) return port;
    }
    return 0;
}

}  // namespace tessaro::test
