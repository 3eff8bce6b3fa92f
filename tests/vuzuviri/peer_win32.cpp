// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include "peer.h"

namespace tessaro::test {
namespace {

// The test's own Winsock, apart from the one the library loads.
struct WinsockUser {
    // Winsock counts startups per process, so this one is paired with the cleanup in the
    // destructor and does not depend on the library's own.
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockUser() { WSACleanup(); }
};
// Being a global, it is constructed before the tests run and destroyed after them, so clients find
// Winsock started.
const WinsockUser kWinsockUser;

// INVALID_SOCKET has all bits set; it is kept as -1 in the signed field and turns back into the
// same value here.
SOCKET AsSocket(intptr_t s) {
    return static_cast<SOCKET>(s);
}

}  // namespace

LoopbackClient::LoopbackClient() : socket_(static_cast<intptr_t>(INVALID_SOCKET)) {}
LoopbackClient::~LoopbackClient() {
    Close();
}

// An open socket is kept, so repeated calls do not leak handles.
bool LoopbackClient::Open() {
    if (!IsOpen()) socket_ = static_cast<intptr_t>(::socket(AF_INET, SOCK_STREAM, 0));
    return IsOpen();
}

// Connect runs while the socket still blocks, and FIONBIO follows only after success; `from` binds
// with port 0, which leaves the port to the system.
bool LoopbackClient::Connect(uint16_t port, const char* to, const char* from) {
    if (!Open()) return false;
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::inet_addr(from);
        if (::bind(AsSocket(socket_), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return false;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = ::inet_addr(to);
    if (::connect(AsSocket(socket_), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        return false;
    u_long on = 1;
    return ::ioctlsocket(AsSocket(socket_), FIONBIO, &on) == 0;
}

// A non-blocking connect reports WSAEWOULDBLOCK while it is under way, so that counts as started.
bool LoopbackClient::StartConnect(uint16_t port) {
    if (!Open()) return false;
    u_long on = 1;
    if (::ioctlsocket(AsSocket(socket_), FIONBIO, &on) != 0) return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(AsSocket(socket_), reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 ||
           WSAGetLastError() == WSAEWOULDBLOCK;
}

// 0 stands for a full buffer as well as for an error.
size_t LoopbackClient::SendSome(const char* bytes, size_t length) {
    const int n = ::send(AsSocket(socket_), bytes, static_cast<int>(length), 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The attempts are bounded so that a peer that stops reading cannot hang the test; each blocked
// one sleeps for at least about a millisecond.
bool LoopbackClient::Send(const std::string& bytes) {
    size_t done = 0;
    for (int attempt = 0; done < bytes.size() && attempt < 1000; ++attempt) {
        const int n = ::send(AsSocket(socket_), bytes.data() + done,
                             static_cast<int>(bytes.size() - done), 0);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        else
            Sleep(1);
    }
    return done == bytes.size();
}

// Winsock reports through WSAGetLastError, not errno. Any error but WSAEWOULDBLOCK, a reset
// included, counts as closed.
bool LoopbackClient::Receive(std::string* into) {
    char buffer[4096];
    for (;;) {
        const int n = ::recv(AsSocket(socket_), buffer, sizeof buffer, 0);
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return false;
        return WSAGetLastError() == WSAEWOULDBLOCK;
    }
}

uint16_t LoopbackClient::LocalPort() const {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(AsSocket(socket_), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// The reset lets the destructor run after an explicit Close without closing a handle twice.
void LoopbackClient::Close() {
    if (IsOpen()) ::closesocket(AsSocket(socket_));
    socket_ = static_cast<intptr_t>(INVALID_SOCKET);
}

bool LoopbackClient::IsOpen() const {
    return AsSocket(socket_) != INVALID_SOCKET;
}

// No limit is checked or raised here, so the capacity tests go ahead with any count.
bool EnsureDescriptorLimit(int, std::string*) {
    return true;
}

ChildProcess::~ChildProcess() {
    Stop();
}

// Fails on every call and gives the reason, which the curl tests turn into a skip.
bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string&,
                         std::string* why) {
    *why = "a Windows test executable does not start the host's " + argv[0];
    return false;
}

// Reports an end at once, so a loop waiting for a child cannot hang.
bool ChildProcess::Finished(int* code) {
    *code = -1;
    return true;
}

void ChildProcess::Stop() {}

// With 0 as the unique number, GetTempFileNameA picks a free name and creates the file. It takes
// only the first three characters of the stem, so "vuzuviri-curl" contributes "vuz" and the number
// keeps names apart.
std::string TempFilePath(const char* stem) {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    GetTempFileNameA(dir, stem, 0, path);
    return path;
}

}  // namespace tessaro::test
