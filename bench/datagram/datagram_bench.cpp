// In one run, as ratios tessaro / plain:
// - UDP: COUNT datagrams of 64 and of 1400 bytes from a C sender thread on loopback, received
//   by RUZUdiz and by a plain blocking recvfrom loop with the same socket receive buffer:
//   datagrams per second (from the first datagram to the last) and loss.
// - ICMP: ECHOES echo requests to 127.0.0.1, one after the other, by DOVEZovi and by ping
//   (`ping -c ECHOES -i 0`): median and 99th percentile of the round trips. Needs root.
//   datagram_bench [COUNT] [ECHOES]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tessaro/tessaro.h"

using Clock = std::chrono::steady_clock;

namespace {

// Measures UDP reception and ICMP round trips through the library next to a plain equivalent, and
// prints both with their ratios. For UDP, a sender thread floods a loopback port with numbered
// datagrams while the receiver under test feeds them to a tally, until an end marker arrives or
// the line falls idle. For ICMP, one echo at a time is sent and its matching reply awaited, then
// the ping program does the same. The two receivers run one after the other, so they don't compete
// for the machine.
constexpr long kDefaultCount = 1000000;
constexpr long kDefaultEchoes = 1000;
constexpr int32_t kReceiveBuffer = 4 << 20;  // asked of both; the system may cap it
constexpr int kEndMarkers = 20;
// Marks the end in place of a datagram number, so real numbers have to stay below it.
constexpr uint32_t kEndNumber = 0xFFFFFFFFu;
// How long either receiver waits without a datagram before it stops, in case the end markers did
// not get through.
constexpr int kIdleMs = 500;
constexpr int kBatch = 32;  // the receiver gives up when the end markers were lost

// What one receiver achieved. The received count includes repeats, and Rate() gives 0 when no time
// span could be measured.
struct UdpResult {
    long received = 0;
    long duplicates = 0;
    double seconds = 0;
    double Rate() const { return seconds > 0 ? received / seconds : 0; }
};

// Reads the number in the machine's own byte order, which works because sender and receiver share
// the process. The memcpy avoids assuming that the data is aligned.
uint32_t Number(const char* data) {
    uint32_t n;
    std::memcpy(&n, data, sizeof n);
    return n;
}

// Sends `count` datagrams of `size` bytes numbered from 0, then the end markers.
void SendAll(uint16_t port, long count, int size) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Batches of sendmmsg: the sender outruns either receiver, so that loss shows too.
    std::vector<std::vector<char>> batch(kBatch, std::vector<char>(static_cast<size_t>(size), 'd'));
    std::vector<iovec> parts(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    // The headers point into the batch and parts vectors, so they are set up once and stay valid
    // as long as those vectors are not resized. Later only the number at the front of each payload
    // changes.
    for (int k = 0; k < kBatch; ++k) {
        parts[k] = {batch[k].data(), batch[k].size()};
        messages[k].msg_hdr.msg_name = &to;
        messages[k].msg_hdr.msg_namelen = sizeof to;
        messages[k].msg_hdr.msg_iov = &parts[k];
        messages[k].msg_hdr.msg_iovlen = 1;
    }
    for (long i = 0; i < count; i += kBatch) {
        // The last batch may be short: a count of 100 goes out as 32, 32, 32 and 4.
        const int n = static_cast<int>(std::min<long>(kBatch, count - i));
        for (int k = 0; k < n; ++k) {
            const uint32_t number = static_cast<uint32_t>(i + k);
            std::memcpy(batch[k].data(), &number, sizeof number);
        }
        for (int sent = 0; sent < n;) {
            // The call may accept fewer messages than offered, so the loop continues from the
            // first unsent one. An error drops the rest of this batch, and those datagrams then
            // show up as loss.
            const int r = ::sendmmsg(s, messages.data() + sent, n - sent, 0);
            if (r <= 0) break;
            sent += r;
        }
    }
    std::vector<char> datagram(static_cast<size_t>(size), 'd');
    std::memcpy(datagram.data(), &kEndNumber, sizeof kEndNumber);
    for (int i = 0; i < kEndMarkers; ++i) {
        // The pauses spread the markers over about 40 ms, which gives a receiver with a full
        // buffer time to drain it and take at least one of them.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }
    ::close(s);
}

// What both receivers do with a datagram: count it, note a repeat, see the end.
struct Tally {
    // One flag per expected number, so a repeat is recognised however late it comes.
    std::vector<bool> seen;
    UdpResult result;
    Clock::time_point first, last;
    bool ended = false;
    explicit Tally(long count) : seen(static_cast<size_t>(count)) {}
    void Take(const char* data, int length) {
        // Too short to hold a number.
        if (length < 4) return;
        const uint32_t n = Number(data);
        if (n == kEndNumber) {
            ended = true;
            return;
        }
        // Not a number this run sends; it must be dropped before it is used as an index.
        if (n >= seen.size()) return;
        // Stamped per counted datagram, so neither the end markers nor the idle wait lengthen the
        // measured span.
        last = Clock::now();
        if (result.received == 0) first = last;
        if (seen[n])
            ++result.duplicates;
        else
            seen[n] = true;
        ++result.received;
    }
    // Subtracts the first arrival from the last. With no datagram both are still the clock's zero
    // point, and with a single one they are equal, so either case gives 0 seconds.
    UdpResult Done() {
        result.seconds = std::chrono::duration<double>(last - first).count();
        return result;
    }
};

// The baseline: a blocking recvfrom loop on a port the system picks. The socket is bound before
// the sender thread starts, so the first datagrams already have somewhere to queue.
UdpResult PlainReceive(long count, int size) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    // 500 ms become 500,000 microseconds. The microsecond field must stay below 1,000,000, so an
    // idle time of a second or more would need the seconds field.
    timeval idle{0, kIdleMs * 1000};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // The port was left at 0 for the bind, so the one actually assigned has to be asked for.
    socklen_t length = sizeof local;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length);
    Tally tally(count);
    std::thread sender(SendAll, ntohs(local.sin_port), count, size);
    // Larger than the biggest datagram sent, 1400 bytes, so none is cut off.
    std::vector<char> buffer(2048);
    while (!tally.ended) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(s, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) break;  // idle: the end markers were lost too
        tally.Take(buffer.data(), static_cast<int>(n));
    }
    sender.join();
    ::close(s);
    return tally.Done();
}

// The cookie is the Tally given to RUZUdiz_Init. For incoming data, the first value is the address
// of the bytes and the first length their number; other events are ignored.
intptr_t TESSARO_CALL OnDatagram(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                                 int32_t* lengths) {
    if (event == TESSARO_RUZUDIZ_DATA_IN)
        reinterpret_cast<Tally*>(cookie)->Take(reinterpret_cast<const char*>(values[0]),
                                               lengths[0]);
    return 0;
}

// Receives the same stream through the library, with events delivered to OnDatagram. The tally is
// declared first and the instance closed before returning, so the cookie stays valid for as long
// as events can arrive.
UdpResult TessaroReceive(long count, int size) {
    Tally tally(count);
    TessaroInstance* udp = RUZUdiz_Init(reinterpret_cast<intptr_t>(&tally), &OnDatagram);
    RUZUdiz_Set(udp, TESSARO_RUZUDIZ_RECEIVE_BUFFER_SIZE, 0, kReceiveBuffer, 0);
    RUZUdiz_Set(udp, TESSARO_RUZUDIZ_LOCAL_HOST, 0, reinterpret_cast<intptr_t>("127.0.0.1"), 0);
    if (RUZUdiz_Set(udp, TESSARO_RUZUDIZ_ACTIVE, 0, 1, 0) != 0) {
        std::fprintf(stderr, "RUZUdiz: %s\n", RUZUdiz_GetLastError(udp));
        std::exit(1);
    }
    // No port was set, so the one in use is read back once the instance is active.
    const auto port =
        static_cast<uint16_t>(RUZUdiz_Get(udp, TESSARO_RUZUDIZ_LOCAL_PORT, 0, nullptr));
    std::thread sender(SendAll, port, count, size);
    Clock::time_point heard = Clock::now();
    long before = 0;
    while (!tally.ended) {
        RUZUdiz_DoEvents(udp);
        // Takes the place of the plain loop's receive timeout: a changed count restarts the idle
        // period, and 500 ms without a change ends the loop.
        if (tally.result.received != before) {
            before = tally.result.received;
            heard = Clock::now();
        } else if (Clock::now() - heard > std::chrono::milliseconds(kIdleMs)) {
            break;
        }
    }
    sender.join();
    RUZUdiz_Close(udp);
    return tally.Done();
}

// --- ICMP ------------------------------------------------------------------------------------

struct Echo {
    uint16_t id = 0;
    uint16_t seq = 0;
    bool answered = false;
};

// Accepts a message only if its first value is 0 and its data starts with the identifier and
// sequence now awaited, both high byte first: 0x12 0x34 is read as 0x1234. Other ICMP traffic and
// late replies to earlier echoes are thus passed over.
intptr_t TESSARO_CALL OnIcmp(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                             int32_t* lengths) {
    auto* e = reinterpret_cast<Echo*>(cookie);
    if (event != TESSARO_DOVEZOVI_DATA_IN || values[0] != 0 || lengths[2] < 4) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(values[2]);
    if (((b[0] << 8) | b[1]) == e->id && ((b[2] << 8) | b[3]) == e->seq) e->answered = true;
    return 0;
}

// Sorts its own copy and picks the nearest rank without interpolating. For 1000 samples and p =
// 0.99, 0.99 * 999 + 0.5 = 989.51, so index 989 is taken.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
    return v[i];
}

// Appends one time in milliseconds per answered echo. False means that the instance could not be
// activated; lost echoes merely leave fewer times.
bool TessaroEchoes(long echoes, std::vector<double>* times) {
    Echo e;
    e.id = static_cast<uint16_t>(::getpid());
    TessaroInstance* icmp = DOVEZovi_Init(reinterpret_cast<intptr_t>(&e), &OnIcmp);
    // Type 8 is the ICMP echo request.
    DOVEZovi_Set(icmp, TESSARO_DOVEZOVI_ICMP_TYPE, 0, 8, 0);
    DOVEZovi_Set(icmp, TESSARO_DOVEZOVI_REMOTE_HOST, 0, reinterpret_cast<intptr_t>("127.0.0.1"), 0);
    if (DOVEZovi_Set(icmp, TESSARO_DOVEZOVI_ACTIVE, 0, 1, 0) != 0) {
        std::fprintf(stderr, "DOVEZovi: %s\n", DOVEZovi_GetLastError(icmp));
        DOVEZovi_Close(icmp);
        return false;
    }
    std::string body(60, 'p');  // as ping's 56 data bytes after identifier and sequence
    for (long n = 1; n <= echoes; ++n) {
        // Wraps after 65535, which does no harm because only one echo is awaited at a time. The
        // flag is cleared before sending, so an old answer can't count for the new echo.
        e.seq = static_cast<uint16_t>(n);
        e.answered = false;
        body[0] = static_cast<char>(e.id >> 8);
        body[1] = static_cast<char>(e.id & 0xFF);
        body[2] = static_cast<char>(e.seq >> 8);
        body[3] = static_cast<char>(e.seq & 0xFF);
        const Clock::time_point sent = Clock::now();
        DOVEZovi_Set(icmp, TESSARO_DOVEZOVI_SEND_DATA, 0, reinterpret_cast<intptr_t>(body.data()),
                     static_cast<int32_t>(body.size()));
        // Polls without sleeping, so that no wake-up delay is added to the round trip, and gives
        // up on an echo after one second.
        while (!e.answered && Clock::now() - sent < std::chrono::seconds(1))
            DOVEZovi_DoEvents(icmp);
        if (e.answered)
            times->push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    DOVEZovi_Close(icmp);
    return true;
}

// Runs the system's ping and collects the number after each "time=", already in milliseconds; atof
// stops at the unit that follows. Error output is merged into the pipe, so lines without a time
// are skipped instead of reaching the terminal. A non-zero exit status returns false even if times
// were read.
bool PingEchoes(long echoes, std::vector<double>* times) {
    const std::string command = "ping -n -c " + std::to_string(echoes) + " -i 0 127.0.0.1 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        if (const char* t = std::strstr(line, "time=")) times->push_back(std::atof(t + 5));
    return ::pclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : kDefaultCount;
    const long echoes = argc > 2 ? std::atol(argv[2]) : kDefaultEchoes;
    std::printf("UDP: %ld datagrams from a C sender on loopback, receive buffer asked %d bytes\n",
                count, kReceiveBuffer);
    std::printf("%6s %-8s %10s %12s %8s %5s\n", "size", "receiver", "received", "datagrams/s",
                "loss", "dups");
    for (int size : {64, 1400}) {
        const UdpResult plain = PlainReceive(count, size);
        const UdpResult ours = TessaroReceive(count, size);
        // Loss is what is missing from the count asked for: 950,000 of 1,000,000 received gives
        // 5.00%.
        for (const auto& [name, r] : {std::pair{"recvfrom", plain}, std::pair{"RUZUdiz", ours}})
            std::printf("%6d %-8s %10ld %12.0f %7.2f%% %5ld\n", size, name, r.received, r.Rate(),
                        100.0 * (count - r.received) / count, r.duplicates);
        std::printf("%6d ratio RUZUdiz/recvfrom: rate %.2f, received %.2f\n", size,
                    plain.Rate() > 0 ? ours.Rate() / plain.Rate() : 0,
                    plain.received > 0 ? double(ours.received) / plain.received : 0);
    }

    std::printf("\nICMP: %ld echo requests to 127.0.0.1, one after the other\n", echoes);
    std::vector<double> ours, ping;
    // Evaluated left to right, so ping is not started when the library's side failed. The empty
    // checks also keep the ratios below from being formed without samples.
    if (!TessaroEchoes(echoes, &ours) || !PingEchoes(echoes, &ping) || ours.empty() ||
        ping.empty()) {
        std::printf("ICMP part not run (raw sockets and ping -i 0 need root)\n");
        // Still a success, since the UDP results have been printed.
        return 0;
    }
    const double m1 = Percentile(ours, 0.5), p1 = Percentile(ours, 0.99);
    const double m2 = Percentile(ping, 0.5), p2 = Percentile(ping, 0.99);
    std::printf("%-9s %6s %10s %10s\n", "", "replies", "median ms", "p99 ms");
    std::printf("%-9s %6zu %10.3f %10.3f\n", "DOVEZovi", ours.size(), m1, p1);
    std::printf("%-9s %6zu %10.3f %10.3f\n", "ping", ping.size(), m2, p2);
    std::printf("ratio DOVEZovi/ping (above 1: slower): median %.2f, p99 %.2f\n", m1 / m2, p1 / p2);
    return 0;
}
