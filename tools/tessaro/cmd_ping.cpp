// `tessaro ping HOST [-c N]`: echo requests through the DOVEZovi component, printed as the
// familiar ping prints them. Raw sockets may need privileges.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "datagram_events.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Sends echo requests one at a time, waits for the matching reply and prints round-trip times with
// closing statistics. RunPing stores the expected identifier and sequence number in a Pinging,
// sends them at the front of the payload, and pumps events until OnEvent finds a reply that
// matches or the wait ends. The callback runs within that pumping and reports back through the
// same Pinging, which must be reset before each send.
constexpr int kEchoRequest = 8;
constexpr int kEchoReply = 0;
constexpr int kEchoHeader = 8;  // type, code, checksum, identifier, sequence number
constexpr int kIpHeader = 20;

using Clock = std::chrono::steady_clock;

struct Pinging {
    uint16_t id = 0;
    uint16_t seq = 0;  // the request waiting for its reply
    bool answered = false;
    int32_t bytes = 0;
    std::string from;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    auto* p = reinterpret_cast<Pinging*>(cookie);
    if (event == TESSARO_DOVEZOVI_ERROR) {
        std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]),
                     reinterpret_cast<const char*>(values[1]));
        // Leaves before the tests below, which read the slots in the layout of a data event.
        return 0;
    }
    // The length test comes before the identifier and sequence number are read, as they take up
    // the first 4 bytes.
    if (event != TESSARO_DOVEZOVI_DATA_IN || values[0] != kEchoReply || lengths[2] < 4) return 0;
    // A raw socket sees every echo reply of the host: only our identifier and sequence count.
    const auto* b = reinterpret_cast<const unsigned char*>(values[2]);
    // Both numbers are in network byte order, high byte first: 0x12 and 0x34 give 0x1234.
    const uint16_t id = static_cast<uint16_t>((b[0] << 8) | b[1]);
    const uint16_t seq = static_cast<uint16_t>((b[2] << 8) | b[3]);
    // A late reply to an earlier request fails the sequence test, and a duplicate fails the
    // answered test, so the first match keeps its values.
    if (id != p->id || seq != p->seq || p->answered || !values[3]) return 0;
    p->answered = true;
    // The data begins at the identifier, so the 4 bytes of type, code and checksum are added back:
    // 56 data bytes arrive as 60 and print as 64.
    p->bytes = lengths[2] + 4;
    p->from = reinterpret_cast<const char*>(values[4]);
    return 0;
}

// Takes the next argument and moves the index past it. A missing value gives -1, which the range
// checks in RunPing refuse for each of the four options.
double Arg(int argc, char** argv, int* i) {
    return *i + 1 < argc ? std::atof(argv[++*i]) : -1;
}

}  // namespace

int RunPing(int argc, char** argv) {
    std::string host;
    double count = 4, interval = 1, size = 56, wait = 1;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-c")
            count = Arg(argc, argv, &i);
        else if (a == "-i")
            interval = Arg(argc, argv, &i);
        else if (a == "-s")
            size = Arg(argc, argv, &i);
        else if (a == "-W")
            wait = Arg(argc, argv, &i);
        else if (host.empty() && a[0] != '-')
            host = a;
        else
            host = "";
    }
    if (host.empty() || count < 1 || interval < 0 || size < 0 || size > 65000 || wait <= 0) {
        std::fputs(UsageOf("ping"), stderr);
        return 2;
    }
    Pinging p;
    // Keeps the low 16 bits of the clock count, so separate runs are likely to have different
    // identifiers.
    p.id = static_cast<uint16_t>(std::chrono::system_clock::now().time_since_epoch().count());
    const ComponentApi api = TESSARO_CLI_API(DOVEZovi, "tessaro ping");
    Instance icmp(api, reinterpret_cast<intptr_t>(&p), &OnEvent);
    if (!icmp.Valid() || !icmp.Set(TESSARO_DOVEZOVI_ICMP_TYPE, kEchoRequest) ||
        !icmp.Text(TESSARO_DOVEZOVI_REMOTE_HOST, host) ||
        !icmp.Set(TESSARO_DOVEZOVI_MAX_PACKET_SIZE, static_cast<intptr_t>(size) + 4) ||
        !icmp.Set(TESSARO_DOVEZOVI_ACTIVE, 1))
        return 1;
    const std::string address =
        reinterpret_cast<const char*>(icmp.Get(TESSARO_DOVEZOVI_REMOTE_HOST));
    const int data = static_cast<int>(size);
    // The second figure adds both headers: 56 data bytes print as 56(84).
    std::printf("PING %s (%s) %d(%d) bytes of data.\n", host.c_str(), address.c_str(), data,
                data + kEchoHeader + kIpHeader);

    std::vector<double> times;
    const Clock::time_point start = Clock::now();
    const long total = static_cast<long>(count);
    for (long n = 1; n <= total; ++n) {
        // Set before sending, so that the reply finds the right expectation. Only 16 bits go out:
        // request 65536 is sent as 0, while the printed number keeps counting.
        p.seq = static_cast<uint16_t>(n);
        p.answered = false;
        std::string body(static_cast<size_t>(data) + 4, '\0');
        body[0] = static_cast<char>(p.id >> 8);
        body[1] = static_cast<char>(p.id & 0xFF);
        body[2] = static_cast<char>(p.seq >> 8);
        body[3] = static_cast<char>(p.seq & 0xFF);
        // Fills the data with a rising pattern that starts again at 0 after 255.
        for (int i = 0; i < data; ++i) body[4 + i] = static_cast<char>(i);
        const Clock::time_point sent = Clock::now();
        // A failed send ends the run at once, without statistics.
        if (!icmp.Data(TESSARO_DOVEZOVI_SEND_DATA, body)) return 1;
        PumpFor(
            static_cast<long>(wait * 1000), [&] { icmp.DoEvents(); }, [&] { return p.answered; });
        if (p.answered) {
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
            times.push_back(ms);
            std::printf("%d bytes from %s: icmp_seq=%ld time=%.3f ms\n", p.bytes, p.from.c_str(), n,
                        ms);
        } else {
            std::printf("no reply from %s: icmp_seq=%ld\n", address.c_str(), n);
        }
        std::fflush(stdout);
        if (n < total && interval > 0) {
            // The pause is counted from the send, not from the reply: with an interval of 1 second
            // and a reply after 200 ms, 800 ms remain. If the wait took longer than the interval,
            // the maximum makes it 0. The constant false lets the pump run for the full time.
            const auto next = sent + std::chrono::duration<double>(interval);
            PumpFor(
                static_cast<long>(std::max(
                    0.0, std::chrono::duration<double, std::milli>(next - Clock::now()).count())),
                [&] { icmp.DoEvents(); }, [] { return false; });
        }
    }
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const size_t received = times.size();
    std::printf("\n--- %s ping statistics ---\n", host.c_str());
    // The loss is rounded down: 2 replies to 3 requests give 100 / 3, printed as 33%. The total is
    // at least 1 because smaller counts were refused.
    std::printf("%ld packets transmitted, %zu received, %ld%% packet loss, time %.0fms\n", total,
                received, static_cast<long>((total - static_cast<long>(received)) * 100 / total),
                elapsed);
    // Without replies there is no minimum to point to and the averages would divide by zero.
    if (received) {
        double sum = 0, squares = 0;
        for (double t : times) {
            sum += t;
            squares += t * t;
        }
        const double avg = sum / received;
        // The root of the mean square minus the squared mean: times 1 and 3 give 10 / 2 - 4 = 1,
        // so 1 ms. Rounding can push the difference just below 0 for equal times, which the
        // maximum catches before the root.
        const double mdev = std::sqrt(std::max(0.0, squares / received - avg * avg));
        std::printf("rtt min/avg/max/mdev = %.3f/%.3f/%.3f/%.3f ms\n",
                    *std::min_element(times.begin(), times.end()), avg,
                    *std::max_element(times.begin(), times.end()), mdev);
    }
    // One reply is enough for exit code 0.
    return received ? 0 : 1;
}

}  // namespace tessaro::cli
