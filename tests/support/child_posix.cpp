/*
 * Runs a test body in a forked child, so that it can drop root or enter a new network namespace
 * while the test process keeps its own. The body's return value comes back as the exit status. The
 * other functions change the calling process itself, which is why they belong inside such a body.
 */
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "child.h"

namespace tessaro::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr const char* kEchoIgnoreAll = "/proc/sys/net/ipv4/icmp_echo_ignore_all";

}  // namespace

bool RunInChild(const std::function<int()>& body, int* code, std::string* why) {
    // The child inherits unwritten stdio buffers, and without this flush the same text could be
    // printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        *why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    // _exit skips the atexit handlers and static destructors copied from the parent; the mask
    // turns a result of 256 into 0.
    if (pid == 0) ::_exit(body() & 0xFF);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        *why = "the child did not end normally";
        return false;
    }
    *code = WEXITSTATUS(status);
    return true;
}

bool DropPrivileges() {
    // The group goes first, because setgid would be refused once the user is no longer root.
    return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

bool IsolateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
    ::close(s);
    return up;
}

bool IsolateWithSilentLoopback() {
    if (!IsolateNetwork()) return false;
    // The setting belongs to the namespace: the host's kernel still answers.
    FILE* f = std::fopen(kEchoIgnoreAll, "w");
    if (!f) return false;
    const bool written = std::fputs("1\n", f) >= 0;
    return std::fclose(f) == 0 && written;
}

}  // namespace tessaro::test
