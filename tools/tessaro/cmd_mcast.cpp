// `tessaro mcast join|send`: multicast datagrams through the ZIduz component.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "datagram_events.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Joins a multicast group and prints what arrives, or sends texts to one. RunMcast checks the
// subcommand and parses the options, then Run sets the interfaces, time to live and remote end
// that both directions share before it activates the instance. Sending hands over the remaining
// arguments one by one; joining sets the group and local port as well and then pumps events, with
// PrintDatagram and the stop test sharing the count.
const ComponentApi kMcast = TESSARO_CLI_API(ZIduz, "tessaro mcast");

int Run(const std::string& command, const MailOptions& options) {
    const bool send = command == "send";
    // Sending needs the group and at least one text; joining takes the group and nothing more.
    if (options.positional.size() < (send ? 2u : 1u) || (!send && options.positional.size() > 1) ||
        !options.Has("port")) {
        std::fputs(UsageOf("mcast"), stderr);
        return 2;
    }
    const std::string group = options.positional[0];
    const long port = options.Number("port", 0);
    DatagramCount count;
    Instance m(kMcast, reinterpret_cast<intptr_t>(&count), &PrintDatagram);
    // The chain stops at the first property that fails. The default time to live of 1 keeps
    // datagrams from being forwarded by routers.
    if (!m.Valid() || !m.Text(TESSARO_ZIDUZ_SEND_INTERFACE, options.Get("interface")) ||
        !m.Text(TESSARO_ZIDUZ_RECEIVE_INTERFACE, options.Get("interface")) ||
        !m.Set(TESSARO_ZIDUZ_TIME_TO_LIVE, options.Number("ttl", 1)) ||
        !m.Text(TESSARO_ZIDUZ_REMOTE_HOST, group) || !m.Set(TESSARO_ZIDUZ_REMOTE_PORT, port))
        return 1;
    if (send) {
        if (!m.Set(TESSARO_ZIDUZ_ACTIVE, 1)) return 1;
        for (size_t i = 1; i < options.positional.size(); ++i) {
            const std::string& text = options.positional[i];
            if (!m.Data(TESSARO_ZIDUZ_SEND_DATA, text)) return 1;
        }
        return 0;
    }
    if (!m.Text(TESSARO_ZIDUZ_MULTICAST_GROUP, group) || !m.Set(TESSARO_ZIDUZ_LOCAL_PORT, port) ||
        !m.Set(TESSARO_ZIDUZ_ACTIVE, 1))
        return 1;
    std::fprintf(stderr, "joined %s at port %ld\n", group.c_str(), port);
    const long limit = options.Number("count", 0);
    // A count of 3 stops the pump once three datagrams are received; the default 0 turns that test
    // off.
    PumpFor(
        options.Has("seconds") ? options.Number("seconds", 0) * 1000 : -1, [&] { m.DoEvents(); },
        [&] { return limit > 0 && count.received >= limit; });
    return 0;
}

}  // namespace

int RunMcast(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    if (command != "join" && command != "send") {
        std::fputs(UsageOf("mcast"), stderr);
        return 2;
    }
    // The command check above rejects an empty argument list, so argc is at least 1 here.
    const MailOptions options(argc - 1, argv + 1, {});
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessaro mcast: %s\n%s", options.error.c_str(), UsageOf("mcast"));
        return 2;
    }
    return Run(command, options);
}

}  // namespace tessaro::cli
