// DoEvents on an idle queue and with one ready socket, and the latency from a peer's write to
// the dispatch of FD_READ, each against a plain poll() loop doing the same work.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/platform.h"
#include "test_component.h"

using namespace tessaro::test;
using Clock = std::chrono::steady_clock;

namespace {

// Raised by Count while DoEvents dispatches; the measuring loops reset it before sending and watch
// it to know when to stop.
int g_datagrams = 0;
intptr_t TESSARO_CALL Count(intptr_t, int32_t event, int32_t, intptr_t*, int32_t*) {
    if (event == kTeDatagram) ++g_datagrams;
    return 0;
}

// User plus system time of the whole process, all threads included. 1 s and 250000 us of user time
// with 500000 us of system time give 1.75.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Binds to port 0, so the system picks a free port, and getsockname then reports which. Serves for
// the plain receiver as well as for the sender.
int PlainUdp(sockaddr_in* bound) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    *bound = a;
    return s;
}

void Fill(int sender, const sockaddr_in& to, int count) {
    // 15 characters and the terminating zero: every datagram carries 16 bytes.
    char payload[16] = "0123456789abcde";
    for (int i = 0; i < count; ++i)
        sendto(sender, payload, sizeof payload, 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
}

void Report(const char* what, double ours, double plain, const char* unit) {
    // The ratio is ours over plain, so above 1 means slower than poll(); it is 0 when the plain
    // figure is not positive.
    std::printf("%-40s tessaro %10.2f %s   poll() %10.2f %s   ratio %.2f\n", what, ours, unit,
                plain, unit, plain > 0 ? ours / plain : 0.0);
}

}  // namespace

int main() {
    // Line buffering, so that each result appears as it is ready even when the output goes to a
    // pipe or file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Attach comes before the first instance is made, and the matching detach after the last one
    // is closed.
    tessaro::ModuleAttach(nullptr);
    TessaroInstance* h = TestComp_Init(0, &Count);
    if (TestComp_Set(h, kTcAction, 0, kTcOpenDatagram, 0) != 0) {
        std::fprintf(stderr, "no Winsock: %s\n", TestComp_GetLastError(h));
        return 1;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The component's socket is already open here, so its port can be read and used as the target.
    target.sin_port = htons(static_cast<uint16_t>(TestComp_Get(h, kTcPort, 0, nullptr)));
    sockaddr_in plainAddr{};
    int plain = PlainUdp(&plainAddr);
    sockaddr_in senderAddr{};
    int sender = PlainUdp(&senderAddr);

    // 1. Idle rounds: wall time and CPU per round.
    constexpr int kIdleRounds = 100;
    double cpu0 = CpuSeconds();
    auto t0 = Clock::now();
    for (int i = 0; i < kIdleRounds; ++i) TestComp_DoEvents(h);
    // t1 and cpu1 end the first loop and begin the second, so the two measurements meet without a
    // gap.
    auto t1 = Clock::now();
    double cpu1 = CpuSeconds();
    for (int i = 0; i < kIdleRounds; ++i) {
        pollfd p{plain, POLLIN, 0};
        // Nothing is ever sent to this socket during the idle part, so each poll sleeps its full
        // 10 ms. Wall time thus mostly shows the wait, and CPU time the cost of a round.
        poll(&p, 1, 10);
    }
    auto t2 = Clock::now();
    double cpu2 = CpuSeconds();
    Report("idle round, wall", Seconds(t0, t1) / kIdleRounds * 1e3,
           Seconds(t1, t2) / kIdleRounds * 1e3, "ms");
    Report("idle round, cpu", (cpu1 - cpu0) / kIdleRounds * 1e6, (cpu2 - cpu1) / kIdleRounds * 1e6,
           "us");

    // 2. Rounds with one ready socket: each round takes one datagram. Batches stay well
    // inside the receive buffer so that nothing is dropped.
    constexpr int kBatches = 40;
    constexpr int kBatch = 50;
    double oursSeconds = 0, plainSeconds = 0;
    int served = 0, plainServed = 0;
    // The two sides alternate batch by batch, 40 times 50 or 2000 datagrams each, so that a change
    // in machine load touches both.
    for (int b = 0; b < kBatches; ++b) {
        Fill(sender, target, kBatch);
        g_datagrams = 0;
        // Taken after Fill, so the cost of sending stays out of the ready round.
        auto r0 = Clock::now();
        // At most 200 rounds for 50 datagrams: a lost one ends the batch short instead of hanging
        // it. Rounds that deliver nothing still count in the time.
        for (int i = 0; i < 4 * kBatch && g_datagrams < kBatch; ++i) TestComp_DoEvents(h);
        oursSeconds += Seconds(r0, Clock::now());
        served += g_datagrams;

        Fill(sender, plainAddr, kBatch);
        int got = 0;
        auto r2 = Clock::now();
        for (int i = 0; i < 4 * kBatch && got < kBatch; ++i) {
            pollfd p{plain, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buf[512];
                if (recv(plain, buf, sizeof buf, 0) > 0) ++got;
            }
        }
        plainSeconds += Seconds(r2, Clock::now());
        plainServed += got;
    }
    // Divides by the datagrams really received, and by 1 when there were none.
    Report("ready round", oursSeconds / std::max(served, 1) * 1e6,
           plainSeconds / std::max(plainServed, 1) * 1e6, "us");
    std::printf("  (served %d and %d of %d datagrams)\n", served, plainServed, kBatches * kBatch);

    // 3. Latency from a write to the dispatch of FD_READ (median of many).
    constexpr int kSamples = 1000;
    std::vector<double> ours, theirs;
    for (int i = 0; i < kSamples; ++i) {
        g_datagrams = 0;
        // Here the clock starts before the send, unlike in part 2, because the path from the write
        // onwards is what is measured.
        auto s = Clock::now();
        Fill(sender, target, 1);
        for (int k = 0; k < 1000 && g_datagrams == 0; ++k) TestComp_DoEvents(h);
        ours.push_back(Seconds(s, Clock::now()) * 1e6);

        s = Clock::now();
        Fill(sender, plainAddr, 1);
        pollfd p{plain, POLLIN, 0};
        if (poll(&p, 1, 1000) > 0) {
            char buf[512];
            recv(plain, buf, sizeof buf, 0);
        }
        // Recorded even when poll timed out; such a sample of about a second hardly moves a
        // median.
        theirs.push_back(Seconds(s, Clock::now()) * 1e6);
    }
    // Only the element at index 500 has to be in its sorted place, so a partial ordering is
    // enough.
    std::nth_element(ours.begin(), ours.begin() + kSamples / 2, ours.end());
    std::nth_element(theirs.begin(), theirs.begin() + kSamples / 2, theirs.end());
    Report("write to FD_READ dispatch, median", ours[kSamples / 2], theirs[kSamples / 2], "us");

    TestComp_Close(h);
    close(plain);
    close(sender);
    tessaro::ModuleDetach();
    return 0;
}
