// `tessaro udp send|listen`: datagrams through the RUZUdiz component.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "datagram_events.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

const ComponentApi kUdp = TESSARO_CLI_API(RUZUdiz, "tessaro udp");

int Send(const MailOptions& options) {
    if (!options.Has("host") || !options.Has("port") || options.positional.empty()) {
        std::fputs(UsageOf("udp"), stderr);
        return 2;
    }
    DatagramCount count;
    // The callback gets the address of count as its cookie and casts it back, so count is declared
    // first and outlives udp, which is closed before it.
    Instance udp(kUdp, reinterpret_cast<intptr_t>(&count), &PrintDatagram);
    // The chain stops at the first refused property, whose code and text Set has already printed;
    // activation comes last, once the addresses and ports are in place.
    if (!udp.Valid() || !udp.Text(TESSARO_RUZUDIZ_REMOTE_HOST, options.Get("host")) ||
        !udp.Set(TESSARO_RUZUDIZ_REMOTE_PORT, options.Number("port", 0)) ||
        !udp.Set(TESSARO_RUZUDIZ_LOCAL_PORT, options.Number("local-port", 0)) ||
        !udp.Set(TESSARO_RUZUDIZ_ACTIVE, 1))
        return 1;
    // Each positional argument goes out as its own datagram, by length; the first refusal ends the
    // run.
    for (const std::string& text : options.positional)
        if (!udp.Data(TESSARO_RUZUDIZ_SEND_DATA, text)) return 1;
    // The wait is in milliseconds and lets replies and errors reach PrintDatagram. With the
    // default 0 the deadline has already passed, so no events are pumped here.
    PumpFor(
        options.Number("wait", 0), [&] { udp.DoEvents(); }, [] { return false; });
    return count.errors ? 1 : 0;
}

int Listen(const MailOptions& options) {
    if (!options.Has("port")) {
        std::fputs(UsageOf("udp"), stderr);
        return 2;
    }
    DatagramCount count;
    Instance udp(kUdp, reinterpret_cast<intptr_t>(&count), &PrintDatagram);
    if (!udp.Valid() || !udp.Text(TESSARO_RUZUDIZ_LOCAL_HOST, options.Get("bind", "127.0.0.1")) ||
        !udp.Set(TESSARO_RUZUDIZ_LOCAL_PORT, options.Number("port", 0)) ||
        !udp.Set(TESSARO_RUZUDIZ_ACTIVE, 1))
        return 1;
    std::fprintf(stderr, "listening on %s:%ld\n", options.Get("bind", "127.0.0.1").c_str(),
                 static_cast<long>(udp.Get(TESSARO_RUZUDIZ_LOCAL_PORT)));
    const long limit = options.Number("count", 0);
    // Seconds become milliseconds, so 2 gives 2000; without the option, -1 means no time limit. A
    // count of 0 likewise sets no limit, while 3 stops once three datagrams have been printed.
    PumpFor(
        options.Has("seconds") ? options.Number("seconds", 0) * 1000 : -1, [&] { udp.DoEvents(); },
        [&] { return limit > 0 && count.received >= limit; });
    return 0;
}

}  // namespace

int RunUdp(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    const MailOptions options(argc > 0 ? argc - 1 : 0, argv + 1, {});
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessaro udp: %s\n%s", options.error.c_str(), UsageOf("udp"));
        return 2;
    }
    if (command == "send") return Send(options);
    // A listen with stray positional arguments falls through to the usage text and status 2.
    if (command == "listen" && options.positional.empty()) return Listen(options);
    std::fputs(UsageOf("udp"), stderr);
    return 2;
}

}  // namespace tessaro::cli
