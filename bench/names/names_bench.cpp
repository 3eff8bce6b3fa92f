// In one run, as ratios: COUNT host look-ups of names dnsmasq serves (on port 53 of a loopback
// address of its own, started with the suites' names.sh), each way from the first request to
// the last answer:
// - ZOReru: two instances with 50 look-ups in flight each, driven by DoEvents;
// - a plain c-ares program: one channel, 100 queries in flight, its own poll loop;
// - glibc's getaddrinfo, one at a time, in a child whose mount namespace gives it a
//   resolv.conf naming dnsmasq (so that nothing asks the machine's own name server).
//   names_bench [COUNT]
#include <ares.h>
#include <netdb.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr long kDefaultCount = 10000;
constexpr int kInFlight = 100;
constexpr int kInstances = 2;  // ZOReru queues 96 at most: two instances of 50
const char* const kNames[] = {"target.example.test", "mx10a.example.test", "mx10b.example.test",
                              "mx20.example.test", "multi.example.test"};
constexpr size_t kNameCount = std::size(kNames);

// Plain numbers only, so the getaddrinfo child can send a whole Result through a pipe as raw
// bytes. There answered = -1 marks a set-up that failed; it is never a count.
struct Result {
    long answered = 0;
    long failed = 0;
    double seconds = 0;
    // The whole elapsed time is spread over the answered look-ups alone, so time spent on failed
    // ones raises the figure. 10000 answers in 0.5 s give 50 us; with 100 in flight that is a
    // share of the run, not the latency of one look-up. No answers give 0 rather than a division
    // by zero.
    double PerLookupUs() const { return answered ? seconds * 1e6 / answered : 0; }
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// --- ZOReru ----------------------------------------------------------------------------------

struct ZoreruRun {
    long started = 0;
    long total = 0;
    Result result;
};

// Its address is the cookie handed to ZOReru_Init, so a slot has to stay in place until its
// instance is closed.
struct Slot {
    ZoreruRun* run;
    TessaroInstance* instance;
    int outstanding = 0;
};

void StartOne(Slot& s) {
    const char* name = kNames[s.run->started % kNameCount];
    // A nonzero return counts as a failure straight away and leaves started alone, so the next
    // call tries the same name again.
    if (ZOReru_Set(s.instance, TESSARO_ZORERU_HOST_NAME, 0, reinterpret_cast<intptr_t>(name), 0) !=
        0) {
        ++s.run->result.failed;
        return;
    }
    ++s.run->started;
    ++s.outstanding;
}

// Keeps the window full: each completion starts the next look-up on the same instance until total
// have been started. values[1] is the result code, 0 for an answer.
intptr_t TESSARO_CALL OnLookup(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                               int32_t*) {
    auto* s = reinterpret_cast<Slot*>(cookie);
    if (event != TESSARO_ZORERU_REQUEST_COMPLETE) return 0;
    --s->outstanding;
    if (values[1] == 0)
        ++s->run->result.answered;
    else
        ++s->run->result.failed;
    if (s->run->started < s->run->total) StartOne(*s);
    return 0;
}

Result RunZoreru(long count) {
    ZoreruRun run;
    run.total = count;
    Slot slots[kInstances];
    for (Slot& s : slots) {
        s.run = &run;
        s.instance = ZOReru_Init(reinterpret_cast<intptr_t>(&s), &OnLookup);
    }
    // The clock starts before the first request and is read again before the instances close,
    // which keeps set-up and teardown out of the figure.
    const Clock::time_point start = Clock::now();
    // Fills the window by turns: i = 0, 2, 4... go to slot 0 and the odd ones to slot 1, 50 each.
    // A count of 30 starts only 30. From here on OnLookup issues the rest.
    for (int i = 0; i < kInFlight && run.started < count; ++i) StartOne(slots[i % kInstances]);
    while (run.result.answered + run.result.failed < count) {
        // Only the first instance is driven, yet the loop waits for the answers of both, so it
        // relies on this call dispatching the second one's events too.
        ZOReru_DoEvents(slots[0].instance);
        // Gives up after 120 s with whatever has been counted, so answered and failed may then add
        // up to less than count.
        if (Since(start) > 120) break;
    }
    run.result.seconds = Since(start);
    for (Slot& s : slots) ZOReru_Close(s.instance);
    return run.result;
}

// --- plain c-ares ----------------------------------------------------------------------------

struct AresRun {
    ares_channel channel;
    long started = 0;
    long total = 0;
    Result result;
};

// Declared ahead because OnAres and AresStart call each other.
void AresStart(AresRun* run);

void OnAres(void* arg, int status, int, hostent*) {
    auto* run = static_cast<AresRun*>(arg);
    // ares_destroy ends queries still pending with this status, as after the 120 s cap. Going on
    // would count them as failures and start new queries on a channel being torn down.
    if (status == ARES_EDESTRUCTION) return;
    if (status == ARES_SUCCESS)
        ++run->result.answered;
    else
        ++run->result.failed;
    if (run->started < run->total) AresStart(run);
}

void AresStart(AresRun* run) {
    // started moves on before the query is issued, because c-ares may run the callback inside
    // ares_gethostbyname, and OnAres reads started to decide whether to start another.
    const char* name = kNames[run->started++ % kNameCount];
    ares_gethostbyname(run->channel, name, AF_INET, &OnAres, run);
}

Result RunAres(long count, const std::string& server) {
    AresRun run;
    run.total = count;
    ares_library_init(ARES_LIB_INIT_ALL);
    ares_options options{};
    // "b" means DNS only, without the "f" that would consult the hosts file. The field is a plain
    // char pointer, hence the writable array.
    char lookups[] = "b";
    options.lookups = lookups;
    ares_init_options(&run.channel, &options, ARES_OPT_LOOKUPS);
    // Replaces the servers that initialisation took from the system's configuration, so it has to
    // come after ares_init_options and before the first query.
    ares_set_servers_csv(run.channel, server.c_str());
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kInFlight && run.started < count; ++i) AresStart(&run);
    std::vector<pollfd> fds;
    while (run.result.answered + run.result.failed < count && Since(start) < 120) {
        // Asked anew each round, since c-ares opens and closes sockets as queries proceed. The
        // returned bits say for each index whether to wait for reading, writing or neither; an
        // index with neither bit holds no usable socket and is left out.
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(run.channel, sockets, ARES_GETSOCK_MAXNUM);
        fds.clear();
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
            if (events) fds.push_back({sockets[i], events, 0});
        }
        timeval wait{};
        // Null when no query has a timeout pending; the poll then waits 100 ms. Otherwise the time
        // is cut to whole milliseconds: 2 s and 500000 us become 2500, and anything under 1 ms
        // becomes 0, which polls without waiting.
        timeval* t = ares_timeout(run.channel, nullptr, &wait);
        ::poll(fds.data(), fds.size(),
               t ? static_cast<int>(t->tv_sec * 1000 + t->tv_usec / 1000) : 100);
        for (const pollfd& p : fds)
            ares_process_fd(run.channel, p.revents & POLLIN ? p.fd : ARES_SOCKET_BAD,
                            p.revents & POLLOUT ? p.fd : ARES_SOCKET_BAD);
        // With no socket given, c-ares only handles expired queries, which matters in rounds where
        // poll reports nothing.
        ares_process_fd(run.channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
    run.result.seconds = Since(start);
    ares_destroy(run.channel);
    return run.result;
}

// --- getaddrinfo -----------------------------------------------------------------------------

// In a child: /etc/resolv.conf and /etc/hosts become the given files, then the loop.
bool RunGetaddrinfo(long count, const std::string& resolv, const std::string& hosts, Result* out,
                    std::string* why) {
    // After fork the child counts in its own copy of memory, so the result has to come back
    // through a pipe.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        Result r;
        // The order matters: first a mount namespace of its own, then every mount in it made
        // private, and only then the bind mounts. Without the second step they could propagate
        // back to the host and replace its files.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0 ||
            mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
            r.answered = -1;
        } else {
            addrinfo hints{};
            // One family and one socket type: only IPv4 addresses are asked for, and each is
            // listed once rather than once per socket type.
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            const Clock::time_point start = Clock::now();
            for (long i = 0; i < count; ++i) {
                addrinfo* found = nullptr;
                if (getaddrinfo(kNames[i % kNameCount], nullptr, &hints, &found) == 0) {
                    ++r.answered;
                    freeaddrinfo(found);
                } else {
                    ++r.failed;
                }
            }
            r.seconds = Since(start);
        }
        (void)!write(pipeFds[1], &r, sizeof r);
        // Skips the exit handlers and the flushing of stdio buffers inherited from the parent,
        // which could otherwise print its pending output twice.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read below return end
    // of file instead of blocking for good.
    close(pipeFds[1]);
    Result r;
    const bool got = read(pipeFds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    if (!got || r.answered < 0) {
        *why = "no mount namespace could be made (not root?)";
        return false;
    }
    *out = r;
    return true;
}

// --- the run ---------------------------------------------------------------------------------

std::map<std::string, std::string> ReadState(const std::string& file) {
    // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c". Lines without one are
    // skipped, and a file that cannot be opened gives an empty map.
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

void Print(const char* what, const Result& r) {
    std::printf("%-28s %6ld answered %4ld failed  %7.3f s  %8.1f us per look-up\n", what,
                r.answered, r.failed, r.seconds, r.PerLookupUs());
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : kDefaultCount;
    char state[] = "/tmp/tessaro-names-bench.XXXXXX";
    if (!mkdtemp(state)) return 1;
    const std::string script = TESSARO_NAMES_SCRIPT;
    if (std::system(("bash " + script + " start " + state + " >/dev/null").c_str()) != 0) {
        std::fprintf(stderr, "names_bench: the name services did not start\n");
        return 1;
    }
    auto values = ReadState(std::string(state) + "/names.env");
    int status = 0;
    // A "skip" entry carries the reason the services are not available; it is printed and the run
    // ends with status 1.
    if (values.count("skip")) {
        std::fprintf(stderr, "names_bench: %s\n", values["skip"].c_str());
        status = 1;
    } else {
        const std::string dns = values["dns"], dir = values["dir"];
        const std::string emptyHosts = dir + "/empty-hosts";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(emptyHosts) << "127.0.0.1 localhost\n";
        // The provider asks dnsmasq only, and a hosts file that knows none of the names.
        setenv("TESSARO_NAMESERVER", dns.c_str(), 1);
        setenv("TESSARO_HOSTS", emptyHosts.c_str(), 1);
        std::printf("%ld look-ups of %zu names served by dnsmasq on %s:53\n", count, kNameCount,
                    dns.c_str());
        const Result zoreru = RunZoreru(count);
        Print("ZOReru, 100 in flight", zoreru);
        const Result ares = RunAres(count, dns);
        Print("c-ares, 100 in flight", ares);
        Result glibc;
        std::string why;
        const bool ranGlibc = RunGetaddrinfo(count, dir + "/resolv.conf", emptyHosts, &glibc, &why);
        if (ranGlibc)
            Print("getaddrinfo, one at a time", glibc);
        else
            std::printf("getaddrinfo skipped: %s\n", why.c_str());
        std::printf("ratio ZOReru/c-ares (time per look-up, above 1: slower): %.2f\n",
                    zoreru.PerLookupUs() / ares.PerLookupUs());
        if (ranGlibc)
            std::printf("ratio ZOReru/getaddrinfo (time per look-up, above 1: slower): %.2f\n",
                        zoreru.PerLookupUs() / glibc.PerLookupUs());
    }
    // Reached after a skip as well as after a full run. rmdir removes only an empty directory, so
    // it has to follow the script's stop.
    std::system(("bash " + script + " stop " + state + " >/dev/null").c_str());
    rmdir(state);
    return status;
}
