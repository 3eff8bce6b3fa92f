// The library's and a plain client's side of the remote-execution benchmark (run.sh): each
// runs one command through in.rshd that writes BYTES of lines and prints the seconds from its
// first output to the command's end (the server's log-in, which varies by up to a second, is
// left out) and the bytes it read.
//   remote_bench rshell PORT USER BYTES [raw]   Rshell; "raw": no line terminator
//   remote_bench plain PORT USER BYTES          blocking sockets, read() into a buffer
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessaro/tessaro.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReservedFirst = 1023, kReservedLast = 512;

// The same command for both: lines of 63 bytes, BYTES in all.
std::string Command(long bytes) {
    return "yes 0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ | head -c " +
           std::to_string(bytes);
}

struct Count {
    bool lines = true;
    long bytes = 0;
    bool ended = false;
    Clock::time_point first;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    auto* count = reinterpret_cast<Count*>(cookie);
    // A complete line lost its line feed; without a terminator every piece counts as complete.
    if (event == TESSARO_RSHELL_STDOUT) {
        if (count->bytes == 0) count->first = Clock::now();
        count->bytes += lengths[0] + (values[1] && count->lines);
    }
    if (event == TESSARO_RSHELL_CONNECTION_CLOSED) count->ended = true;
    return 0;
}

int Rshell(int port, const std::string& user, long bytes, bool raw) {
    Count count;
    count.lines = !raw;
    TessaroInstance* rsh = Rshell_Init(reinterpret_cast<intptr_t>(&count), &OnEvent);
    const std::string host = "127.0.0.1", command = Command(bytes);
    Rshell_Set(rsh, TESSARO_RSHELL_REMOTE_HOST, 0, reinterpret_cast<intptr_t>(host.c_str()), 0);
    Rshell_Set(rsh, TESSARO_RSHELL_REMOTE_PORT, 0, port, 0);
    Rshell_Set(rsh, TESSARO_RSHELL_LOCAL_USER, 0, reinterpret_cast<intptr_t>(user.c_str()), 0);
    Rshell_Set(rsh, TESSARO_RSHELL_REMOTE_USER, 0, reinterpret_cast<intptr_t>(user.c_str()), 0);
    // Raw: the bytes are delivered as they come, and a complete piece adds no line feed.
    if (raw) Rshell_Set(rsh, TESSARO_RSHELL_LINE_TERMINATOR, 0, 0, 0);
    const intptr_t code =
        Rshell_Set(rsh, TESSARO_RSHELL_COMMAND, 0, reinterpret_cast<intptr_t>(command.c_str()), 0);
    if (code != 0) {
        std::fprintf(stderr, "remote_bench: %ld %s\n", static_cast<long>(code),
                     Rshell_GetLastError(rsh));
        return 1;
    }
    while (!count.ended) Rshell_DoEvents(rsh);
    const double seconds = std::chrono::duration<double>(Clock::now() - count.first).count();
    Rshell_Close(rsh);
    std::printf("%.6f %ld\n", seconds, count.bytes);
    return 0;
}

// A socket bound to the highest free reserved port, as rsh clients take them.
int Reserved() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    for (int port = kReservedFirst; port >= kReservedLast; --port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    }
    ::close(s);
    return -1;
}

int PortOf(int s) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

int Plain(int port, const std::string& user, long bytes) {
    const int s = Reserved(), errors = Reserved();
    if (s < 0 || errors < 0 || ::listen(errors, 1) != 0) return 1;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) return 1;
    std::string login = std::to_string(PortOf(errors));
    login += '\0' + user + '\0' + user + '\0' + Command(bytes) + '\0';
    if (::write(s, login.data(), login.size()) != static_cast<ssize_t>(login.size())) return 1;
    const int stderrChannel = ::accept(errors, nullptr, nullptr);
    static char buffer[1 << 16];
    long total = -1;  // the status byte
    Clock::time_point first;
    for (ssize_t n; (n = ::read(s, buffer, sizeof buffer)) > 0;) {
        if (total <= 0 && total + n > 0) first = Clock::now();  // output past the status byte
        total += n;
    }
    ::close(stderrChannel);
    ::close(errors);
    ::close(s);
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    std::printf("%.6f %ld\n", seconds, total);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: remote_bench rshell|plain PORT USER BYTES [raw]\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int port = std::atoi(argv[2]);
    const long bytes = std::atol(argv[4]);
    if (mode == "rshell") return Rshell(port, argv[3], bytes, argc > 5);
    if (mode == "plain") return Plain(port, argv[3], bytes);
    return 2;
}
