/*
 * Listens on a loopback port from construction on, then serves one client from its own thread by
 * sending the same prepared block of lines repeatedly. The port is known before Start, so the
 * receiver can be set up first. Once started, a client has to connect, since Finish and the
 * destructor both wait for a thread that blocks in accept.
 */
#include "line_sender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tessaro::bench {
namespace {

constexpr int kLinesPerWrite = 819;  // 65520 bytes per send

// Line i: its number in decimal, padded with letters to 78 characters, CR LF.
void AppendLine(std::string& out, uint64_t i) {
    std::string text = std::to_string(i);
    for (size_t k = text.size(); k < static_cast<size_t>(kLineText); ++k)
        text += static_cast<char>('a' + (i + k) % 26);
    out += text;
    out += "\r\n";
}

bool SendAll(int s, const char* p, size_t n) {
    while (n > 0) {
        ssize_t sent = ::send(s, p, n, MSG_NOSIGNAL);
        // MSG_NOSIGNAL turns a receiver's early close into this failure rather than a fatal
        // SIGPIPE.
        if (sent <= 0) return false;
        p += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

}  // namespace

LineSender::LineSender(uint64_t lines) : lines_(lines) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return;
    port_ = ntohs(a.sin_port);
}

LineSender::~LineSender() {
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

void LineSender::Start() {
    thread_ = std::thread([this] { Serve(); });
}

bool LineSender::Finish() {
    if (thread_.joinable()) thread_.join();
    // Read only after the join, so the thread's write to it is finished.
    return complete_;
}

void LineSender::Serve() {
    int s = ::accept(listener_, nullptr, nullptr);
    if (s < 0) return;
    // One block built up front, so the sender is never the slower end.
    std::string block;
    for (int k = 0; k < kLinesPerWrite; ++k) AppendLine(block, k);
    uint64_t left = lines_;
    bool ok = true;
    while (ok && left > 0) {
        // 1000 lines go out as 819 and then 181, or 14480 bytes.
        const uint64_t now = left < kLinesPerWrite ? left : kLinesPerWrite;
        ok = SendAll(s, block.data(), static_cast<size_t>(now) * kLineBytes);
        left -= now;
    }
    complete_ = ok;
    ::close(s);
}

}  // namespace tessaro::bench
