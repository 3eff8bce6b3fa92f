/*
 * Drives the client end of loopback connections over BSD sockets, and raises the descriptor limit
 * and runs programs through POSIX calls. A client's descriptor is -1 while there is none; both
 * ways of connecting open it on demand and leave it non-blocking on success, which is why the send
 * and receive loops take EAGAIN as "not now" rather than as a failure. A child is tracked by its
 * process id, which goes back to -1 once it has been waited for, so it is not waited for or
 * signalled again.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "peer.h"

extern char** environ;

namespace tessaro::test {

LoopbackClient::LoopbackClient() : socket_(-1) {}
LoopbackClient::~LoopbackClient() {
    Close();
}

// Reuses a socket that is already open, so a test may open it first and connect later.
bool LoopbackClient::Open() {
    if (socket_ < 0) socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    return socket_ >= 0;
}

// The socket turns non-blocking only after connect has succeeded, so the caller gets the finished
// result. After a failure it stays open until Close or the destructor.
bool LoopbackClient::Connect(uint16_t port, const char* to, const char* from) {
    if (!Open()) return false;
    const int fd = static_cast<int>(socket_);
    // The port stays 0, which lets the system choose one for the given address.
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::inet_addr(from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = ::inet_addr(to);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) return false;
    return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

// Non-blocking is set before connect here, so EINPROGRESS is the normal result; a connect that
// fails later is not reported by this call.
bool LoopbackClient::StartConnect(uint16_t port) {
    if (!Open()) return false;
    const int fd = static_cast<int>(socket_);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 ||
           errno == EINPROGRESS;
}

// 0 means either full buffers or an error. Without MSG_NOSIGNAL, writing to a connection the peer
// has closed would raise SIGPIPE and end the test process.
size_t LoopbackClient::SendSome(const char* bytes, size_t length) {
    const ssize_t n = ::send(static_cast<int>(socket_), bytes, length, MSG_NOSIGNAL);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Continues after a partial send from the offset in done. A blocked socket costs 1 ms per attempt,
// so it gives up after about a second; an empty string succeeds without a send.
bool LoopbackClient::Send(const std::string& bytes) {
    size_t done = 0;
    // Bounded: a loopback peer that stops reading would fill the buffers.
    for (int attempt = 0; done < bytes.size() && attempt < 1000; ++attempt) {
        const ssize_t n = ::send(static_cast<int>(socket_), bytes.data() + done,
                                 bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else
            ::usleep(1000);
    }
    return done == bytes.size();
}

// Reads until the socket is drained, so bytes that came before a close are already in *into when
// false is returned.
bool LoopbackClient::Receive(std::string* into) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(static_cast<int>(socket_), buffer, sizeof buffer, 0);
        if (n > 0) {
            into->append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) return false;
        return errno == EAGAIN || errno == EINTR;
    }
}

uint16_t LoopbackClient::LocalPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(static_cast<int>(socket_), reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return 0;
    return ntohs(local.sin_port);
}

// The reset makes a second Close do nothing; the number may by then belong to another descriptor
// of this process, which also runs the server.
void LoopbackClient::Close() {
    if (socket_ >= 0) ::close(static_cast<int>(socket_));
    socket_ = -1;
}

bool LoopbackClient::IsOpen() const {
    return socket_ >= 0;
}

// Raises only the soft limit and never lowers it: with a soft limit of 1024 and a hard one of
// 4096, a count of 1200 sets the soft limit to 1200.
bool EnsureDescriptorLimit(int count, std::string* why) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *why = std::string("getrlimit: ") + std::strerror(errno);
        return false;
    }
    if (limit.rlim_cur >= static_cast<rlim_t>(count)) return true;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < static_cast<rlim_t>(count)) {
        *why = "the hard descriptor limit is " + std::to_string(limit.rlim_max) + ", below " +
               std::to_string(count);
        return false;
    }
    limit.rlim_cur = static_cast<rlim_t>(count);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        *why = std::string("setrlimit: ") + std::strerror(errno);
        return false;
    }
    return true;
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputFile,
                         std::string* why) {
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which outlive the call; the list must end with a
    // null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so errno is not consulted.
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        *why = "cannot start " + argv[0] + ": " + std::strerror(error);
        return false;
    }
    pid_ = pid;
    return true;
}

// With no child it reports true and leaves *code alone. A child ended by a signal, or a failed
// wait, gives -1.
bool ChildProcess::Finished(int* code) {
    if (pid_ < 0) return true;
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (r == 0) return false;
    pid_ = -1;
    *code = r > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

// The blocking wait after SIGTERM collects the child, so no zombie is left.
void ChildProcess::Stop() {
    if (pid_ < 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
    pid_ = -1;
}

// mkstemp replaces the XXXXXX and creates the file, which reserves the name; the caller removes
// it. An unset or empty TMPDIR means /tmp.
std::string TempFilePath(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd >= 0) ::close(fd);
    return path;
}

}  // namespace tessaro::test
