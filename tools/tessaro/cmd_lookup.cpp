// `tessaro lookup NAME|ADDRESS`: one host look-up through the ZOReru component, printed as
// `host` prints it: the addresses and aliases of a name, or the name of an address.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "commands.h"
#include "datagram_events.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Resolves one host through an event-driven component: RunLookup sets either the address or the
// name property, pumps events until OnEvent marks the Outcome done or the wait runs out, then
// reads the results back from the instance. The Outcome is passed as the cookie, so callback and
// command share it and it must outlive the instance. A dotted quad takes the reverse path and
// prints one pointer line; any other target prints aliases and addresses.
struct Outcome {
    bool done = false;
    long status = 0;
    std::string text;
};

// The status text is copied into the Outcome, so printing it later does not depend on the event's
// pointer. An error event is printed but leaves done unset, so the pump goes on until completion
// or the time limit.
intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    auto* o = reinterpret_cast<Outcome*>(cookie);
    if (event == TESSARO_ZORERU_REQUEST_COMPLETE) {
        o->done = true;
        o->status = static_cast<long>(values[1]);
        o->text = reinterpret_cast<const char*>(values[2]);
    } else if (event == TESSARO_ZORERU_ERROR) {
        std::fprintf(stderr, "tessaro lookup: error %ld: %s\n", static_cast<long>(values[0]),
                     reinterpret_cast<const char*>(values[1]));
    }
    return 0;
}

bool IsDotted(const std::string& text) {
    int parts = 0;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, '.'); ++parts)
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255)
            return false;
    return parts == 4;
}

// 127.0.0.61 -> 61.0.0.127.in-addr.arpa
std::string ReverseName(const std::string& address) {
    std::istringstream in(address);
    std::string out = "in-addr.arpa";
    // Each part goes in front of what is built so far: 127.in-addr.arpa, then 0.127.in-addr.arpa,
    // and so on.
    for (std::string part; std::getline(in, part, '.');) out = part + "." + out;
    return out;
}

}  // namespace

int RunLookup(int argc, char** argv) {
    const MailOptions options(argc, argv, {});
    if (!options.error.empty() || options.positional.size() != 1) {
        return UsageError("lookup");
    }
    const std::string target = options.positional[0];
    const bool reverse = IsDotted(target);
    Outcome outcome;
    const ComponentApi api = TESSARO_CLI_API(ZOReru, "tessaro lookup");
    Instance z(api, reinterpret_cast<intptr_t>(&outcome), &OnEvent);
    if (!z.Valid() ||
        !z.Text(reverse ? TESSARO_ZORERU_HOST_ADDRESS : TESSARO_ZORERU_HOST_NAME, target))
        return 1;
    // The wait option is in seconds and PumpFor gets milliseconds, 30000 by default.
    PumpFor(
        options.Number("wait", 30) * 1000, [&] { z.DoEvents(); }, [&] { return outcome.done; });
    if (!outcome.done) {
        std::printf(";; no answer for %s\n", target.c_str());
        return 1;
    }
    if (outcome.status != 0) {
        std::printf("Host %s not found: %s\n", target.c_str(), outcome.text.c_str());
        return 1;
    }
    const auto text = [&](int32_t id) {
        return std::string(reinterpret_cast<const char*>(z.Get(id)));
    };
    const std::string name = text(TESSARO_ZORERU_HOST_NAME);
    if (reverse) {
        std::printf("%s domain name pointer %s.\n", ReverseName(target).c_str(), name.c_str());
        return 0;
    }
    // Extraction splits the list at white space, so an empty list prints no alias line.
    std::istringstream aliases(text(TESSARO_ZORERU_ALIASES));
    for (std::string alias; aliases >> alias;)
        std::printf("%s is an alias for %s.\n", alias.c_str(), name.c_str());
    std::printf("%s has address %s\n", name.c_str(), text(TESSARO_ZORERU_HOST_ADDRESS).c_str());
    std::istringstream others(text(TESSARO_ZORERU_OTHER_ADDRESSES));
    for (std::string address; others >> address;)
        std::printf("%s has address %s\n", name.c_str(), address.c_str());
    return 0;
}

}  // namespace tessaro::cli
