// VUZuviri against a plain poll() echo server, in one run: echo throughput for 100 concurrent
// clients, connections accepted per second, and the memory each accepted connection costs.
// The clients run on a second thread; each server runs alone on the main thread.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "echo_servers.h"
#include "load.h"

namespace {

constexpr int kClients = 100;
// One message that fits in one DataIn chunk of the default MaxLineSize, and one that does not.
constexpr size_t kSmallMessage = 1024;
constexpr size_t kLargeMessage = 4096;
constexpr int kRounds = 100;
constexpr int kRepeats = 3;
constexpr int kConnections = 2000;
constexpr int kIdleConnections = 900;

// Pumps `server` on this thread while `work` runs on another.
template <class Server, class Work>
void Serve(Server& server, Work work) {
    std::atomic<bool> done{false};
    std::thread load([&] {
        work();
        done = true;
    });
    while (!done) server.Step();
    load.join();
}

// Bytes in use by malloc. The kernel's socket memory is the same for both servers and is not
// counted; resident-set figures are too coarse (pages, reuse of freed memory) to compare.
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

struct Figures {
    double smallBytesPerSecond = 0;
    double largeBytesPerSecond = 0;
    double acceptsPerSecond = 0;
    double heapPerConnection = 0;
    bool ok = true;
};

template <class Server, class Make>
double EchoBest(Make make, size_t message, bool* ok) {
    double best = 0;
    for (int i = 0; i < kRepeats; ++i) {
        Server server = make();
        const uint16_t port = server.Start();
        bench::EchoResult r;
        Serve(server, [&] { r = bench::EchoLoad(port, kClients, message, kRounds); });
        if (!r.ok) *ok = false;
        best = std::max(best, r.bytes / std::max(r.seconds, 1e-9));
    }
    return best;
}

template <class Server, class Make>
Figures Measure(Make make) {
    Figures f;
    f.smallBytesPerSecond = EchoBest<Server>(make, kSmallMessage, &f.ok);
    f.largeBytesPerSecond = EchoBest<Server>(make, kLargeMessage, &f.ok);
    {
        Server server = make();
        const uint16_t port = server.Start();
        double seconds = -1;
        Serve(server, [&] { seconds = bench::ConnectLoad(port, kConnections); });
        if (seconds <= 0 || server.Accepted() != static_cast<uint64_t>(kConnections)) f.ok = false;
        f.acceptsPerSecond = seconds > 0 ? kConnections / seconds : 0;
    }
    {
        Server server = make();
        const uint16_t port = server.Start();
        std::vector<int> idle;
        idle.reserve(kIdleConnections);
        const double before = HeapInUse();
        bool opened = false;
        Serve(server, [&] { opened = bench::OpenIdle(port, kIdleConnections, &idle); });
        const double after = HeapInUse();
        if (!opened) f.ok = false;
        f.heapPerConnection = (after - before) / kIdleConnections;
        bench::CloseAll(&idle);
        for (int i = 0; i < 100; ++i) server.Step();
    }
    return f;
}

void Row(const char* what, double ours, double plain, const char* unit) {
    std::printf("%-34s %14.1f %14.1f %-8s ratio %.2f\n", what, ours, plain, unit,
                plain > 0 ? ours / plain : 0.0);
}

void Table(const char* title, const Figures& ours, const Figures& plain) {
    std::printf("\n%s%s\n%-34s %14s %14s\n", title, ours.ok && plain.ok ? "" : "  (A RUN FAILED)",
                "", "VUZuviri", "poll()");
    Row("echo 1 KiB messages, 100 clients", ours.smallBytesPerSecond / 1e6,
        plain.smallBytesPerSecond / 1e6, "MB/s");
    Row("echo 4 KiB messages, 100 clients", ours.largeBytesPerSecond / 1e6,
        plain.largeBytesPerSecond / 1e6, "MB/s");
    Row("connections accepted", ours.acceptsPerSecond, plain.acceptsPerSecond, "/s");
    Row("heap per idle connection", ours.heapPerConnection, plain.heapPerConnection, "bytes");
    std::fflush(stdout);
}

}  // namespace

int main() {
    // Both ends of the idle connections live in this process.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 4096 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= 4096)) {
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::printf(
        "%d clients x %d rounds of one message (best of %d); %d connections one by one "
        "(connect, 1 byte echoed, close); %d idle connections\n",
        kClients, kRounds, kRepeats, kConnections, kIdleConnections);

    const Figures plain = Measure<bench::PollEcho>([] { return bench::PollEcho(); });
    const Figures defaults = Measure<bench::TessaroEcho>([] { return bench::TessaroEcho(0, 0); });
    const Figures large =
        Measure<bench::TessaroEcho>([] { return bench::TessaroEcho(65536, 65535); });
    // A 4 KiB message reaches the host as two DataIn chunks under the default MaxLineSize; the
    // second echo send then waits for the peer's delayed ACK (Nagle), which dominates that row.
    Table("VUZuviri with its defaults (2048-byte socket buffers, MaxLineSize 2048)", defaults,
          plain);
    Table("VUZuviri with 65536-byte socket buffers, MaxLineSize 65535", large, plain);
    return defaults.ok && large.ok && plain.ok ? 0 : 1;
}
