// 256 MiB of 80-byte lines from a loopback sender, received and split by VOZiru in line mode
// and by a plain blocking recv + memchr loop reading as much per call, once with 2048-byte
// socket buffers (VOZiru's defaults) and once with both raised to 1 MiB; and both once more
// with 65535 bytes per read (VOZiru's largest MaxLineSize). The contenders take turns for a
// few rounds; each reports the median wall-clock throughput and receiving-thread CPU time, and
// the ratio of VOZiru's throughput to the plain loop's (1.00: as fast; 0.50: half as fast).
//   tcp_bench [MiB] [ROUNDS] [small|large]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "line_sender.h"
#include "tessaro/tessaro.h"

using namespace tessaro::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t kDefaultMiB = 256;
// Bytes per read: VOZiru's default MaxLineSize, and its largest with a plain buffer as large.
constexpr int32_t kNarrow = 2048;
constexpr int32_t kWide = 65535;
constexpr int32_t kSmallBuffers = 2048;
constexpr int32_t kLargeBuffers = 1 << 20;
constexpr int kDefaultRounds = 5;

struct Result {
    uint64_t lines = 0;
    uint64_t bad = 0;  // lines of the wrong length or pieces
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// --- VOZiru ----------------------------------------------------------------------------------

struct ClientState {
    Result* result;
    bool closed = false;
    bool failed = false;
};

intptr_t TESSARO_CALL OnClientEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                                    int32_t* lengths) {
    auto* state = reinterpret_cast<ClientState*>(cookie);
    switch (event) {
        case TESSARO_VOZIRU_DATA_IN:
            if (values[1] && lengths[0] == kLineText)
                ++state->result->lines;
            else
                ++state->result->bad;
            break;
        case TESSARO_VOZIRU_CONNECT_DONE:
            if (values[0] != 0) state->failed = true;
            break;
        case TESSARO_VOZIRU_CONNECTION_CLOSED:
            state->closed = true;
            break;
        case TESSARO_VOZIRU_ERROR:
            state->failed = true;
            break;
        default:
            break;
    }
    return 0;
}

Result RunVoziru(uint64_t lines, int32_t buffers, int32_t maxLineSize) {
    Result r;
    LineSender sender(lines);
    ClientState state{&r};
    TessaroInstance* c = VOZiru_Init(reinterpret_cast<intptr_t>(&state), &OnClientEvent);
    auto text = [](const char* s) { return reinterpret_cast<intptr_t>(s); };
    bool ok = c && sender.Port() != 0 &&
              VOZiru_Set(c, TESSARO_VOZIRU_LINE_TERMINATOR, 0, text("\r\n"), 2) == 0 &&
              VOZiru_Set(c, TESSARO_VOZIRU_MAX_LINE_SIZE, 0, maxLineSize, 0) == 0 &&
              VOZiru_Set(c, TESSARO_VOZIRU_RECEIVE_BUFFER_SIZE, 0, buffers, 0) == 0 &&
              VOZiru_Set(c, TESSARO_VOZIRU_SEND_BUFFER_SIZE, 0, buffers, 0) == 0 &&
              VOZiru_Set(c, TESSARO_VOZIRU_REMOTE_HOST, 0, text("127.0.0.1"), 0) == 0 &&
              VOZiru_Set(c, TESSARO_VOZIRU_REMOTE_PORT, 0, sender.Port(), 0) == 0;
    if (!ok) {
        std::fprintf(stderr, "VOZiru set-up failed: %s\n",
                     c ? VOZiru_GetLastError(c) : "no instance");
        VOZiru_Close(c);
        return r;
    }
    sender.Start();
    const double cpu0 = ThreadCpu();
    const auto t0 = Clock::now();
    if (VOZiru_Set(c, TESSARO_VOZIRU_IS_CONNECTED, 0, 1, 0) == 0) {
        // Bounded: ends with the sender's close; the cap only guards against a stuck run.
        for (uint64_t round = 0; !state.closed && !state.failed && round < lines * 4 + 100000;
             ++round)
            VOZiru_DoEvents(c);
    }
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = ThreadCpu() - cpu0;
    VOZiru_Close(c);
    r.ok = sender.Finish() && state.closed && !state.failed && r.lines == lines && r.bad == 0;
    return r;
}

// --- the plain loop --------------------------------------------------------------------------

// Blocking recv into a buffer of `bufferBytes`, lines split at CR LF with a carried tail.
Result RunPlain(uint64_t lines, int32_t buffers, size_t bufferBytes) {
    Result r;
    LineSender sender(lines);
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &buffers, sizeof buffers);
    ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &buffers, sizeof buffers);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(sender.Port());
    sender.Start();
    const double cpu0 = ThreadCpu();
    const auto t0 = Clock::now();
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        ::close(s);
        sender.Finish();
        return r;
    }
    std::vector<char> buffer(bufferBytes);
    size_t held = 0;  // bytes of an unfinished line at the buffer's start
    for (;;) {
        if (held == buffer.size()) {  // a line longer than the buffer: a piece
            ++r.bad;
            held = 0;
        }
        ssize_t n = ::recv(s, buffer.data() + held, buffer.size() - held, 0);
        if (n <= 0) break;
        const char* p = buffer.data();
        const char* end = p + held + n;
        for (;;) {
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            if (!cr || cr + 1 >= end) break;
            if (cr[1] == '\n') {
                if (cr - p == kLineText)
                    ++r.lines;
                else
                    ++r.bad;
                p = cr + 2;
            } else {
                p = cr + 1;
            }
        }
        held = end - p;
        std::memmove(buffer.data(), p, held);
    }
    r.wall = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu = ThreadCpu() - cpu0;
    ::close(s);
    r.ok = sender.Finish() && r.lines == lines && r.bad == 0 && held == 0;
    return r;
}

// The median round of one contender by wall time (its CPU time from the same round); not ok
// when any round was incomplete.
Result Median(std::vector<Result> rounds) {
    std::sort(rounds.begin(), rounds.end(),
              [](const Result& a, const Result& b) { return a.wall < b.wall; });
    Result m = rounds[rounds.size() / 2];
    for (const Result& r : rounds) m.ok = m.ok && r.ok;
    return m;
}

void Print(const char* what, const Result& r, uint64_t bytes) {
    std::printf("  %-34s %8.1f MiB/s  wall %6.3f s  cpu %6.3f s  %s\n", what,
                r.wall > 0 ? bytes / r.wall / (1 << 20) : 0.0, r.wall, r.cpu,
                r.ok ? "ok" : "INCOMPLETE");
}

// Throughput of VOZiru relative to a plain loop: the plain loop's time over VOZiru's.
void PrintRatio(const char* pair, const Result& ours, const Result& plain) {
    std::printf("  VOZiru / plain, %-22s throughput %.2fx  cpu per byte %.2fx\n", pair,
                ours.wall > 0 ? plain.wall / ours.wall : 0.0,
                plain.cpu > 0 ? ours.cpu / plain.cpu : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMiB;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultRounds;
    const std::string only = argc > 3 ? argv[3] : "";
    const uint64_t lines = (mib << 20) / kLineBytes;
    const uint64_t bytes = lines * kLineBytes;
    std::printf("%llu lines of %d bytes (%.1f MiB), median of %d rounds\n",
                static_cast<unsigned long long>(lines), kLineBytes, bytes / double(1 << 20),
                rounds);
    bool allOk = true;
    for (int32_t buffers : {kSmallBuffers, kLargeBuffers}) {
        if ((only == "small" && buffers != kSmallBuffers) ||
            (only == "large" && buffers != kLargeBuffers))
            continue;
        std::vector<Result> ours, plain, oursWide, plainWide;
        for (int k = 0; k < rounds; ++k) {
            ours.push_back(RunVoziru(lines, buffers, kNarrow));
            plain.push_back(RunPlain(lines, buffers, kNarrow));
            oursWide.push_back(RunVoziru(lines, buffers, kWide));
            plainWide.push_back(RunPlain(lines, buffers, kWide));
        }
        const Result o = Median(ours), p = Median(plain);
        const Result ow = Median(oursWide), pw = Median(plainWide);
        std::printf("socket buffers %d bytes (receive and send):\n", buffers);
        Print("VOZiru, MaxLineSize 2048", o, bytes);
        Print("plain recv loop, 2048-byte buffer", p, bytes);
        Print("VOZiru, MaxLineSize 65535", ow, bytes);
        Print("plain recv loop, 65535-byte buffer", pw, bytes);
        PrintRatio("2048 bytes per read:", o, p);
        PrintRatio("65535 bytes per read:", ow, pw);
        PrintRatio("2048 against 65535:", o, pw);  // what a larger MaxLineSize buys
        allOk = allOk && o.ok && p.ok && ow.ok && pw.ok;
    }
    return allOk ? 0 : 1;
}
