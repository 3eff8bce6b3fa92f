// `tessaro mx DOMAIN`: the mail exchangers of a domain through the MX component, in preference
// order, as `host -t mx` prints them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "datagram_events.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Asks for the mail exchangers of a domain and prints them in preference order. RunMx sets the
// optional server and port, then the domain, and pumps until the component's status text is no
// longer empty. Meanwhile OnEvent gathers the responses in an Answer, reached through the cookie,
// which RunMx then turns into a failure line, a line saying there are none, or the sorted list.
struct Exchanger {
    long preference;
    std::string name;
};

// The initial -1 means no response event has come yet, which keeps it apart from 0 for success and
// the positive codes printed as failures.
struct Answer {
    bool done = false;
    long status = -1;
    std::string statusText;
    std::vector<Exchanger> exchangers;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    auto* a = reinterpret_cast<Answer*>(cookie);
    if (event == TESSARO_MX_ERROR) {
        std::fprintf(stderr, "tessaro mx: error %ld: %s\n", static_cast<long>(values[0]),
                     reinterpret_cast<const char*>(values[1]));
    } else if (event == TESSARO_MX_RESPONSE) {
        a->status = static_cast<long>(values[5]);
        a->statusText = reinterpret_cast<const char*>(values[6]);
        // One response event adds one exchanger, so several records build up over several events.
        // A failed response carries a status but adds no entry.
        if (a->status == 0)
            a->exchangers.push_back(
                {static_cast<long>(values[3]), reinterpret_cast<const char*>(values[2])});
    }
    return 0;
}

}  // namespace

int RunMx(int argc, char** argv) {
    const MailOptions options(argc, argv, {});
    if (!options.error.empty() || options.positional.size() != 1) {
        return UsageError("mx");
    }
    const std::string domain = options.positional[0];
    const size_t at = domain.rfind('@');
    const std::string name = at != std::string::npos && at > 0 ? domain.substr(at + 1) : domain;
    Answer answer;
    const ComponentApi api = TESSARO_CLI_API(MX, "tessaro mx");
    Instance mx(api, reinterpret_cast<intptr_t>(&answer), &OnEvent);
    if (!mx.Valid()) return 1;
    // Server and port are touched only when given, so the component otherwise keeps its own
    // values.
    if (options.Has("server") && !mx.Text(TESSARO_MX_DNS_SERVER, options.Get("server"))) return 1;
    if (options.Has("port") && !mx.Set(TESSARO_MX_DNS_PORT, options.Number("port", 53))) return 1;
    if (!mx.Text(TESSARO_MX_DOMAIN, domain)) return 1;
    // The stop test stores its latest reading here, and the check after the pump uses it. Starting
    // from an empty string keeps that check valid before any reading.
    const char* status = "";
    PumpFor(
        options.Number("wait", 5) * 1000, [&] { mx.DoEvents(); },
        [&] { return *(status = reinterpret_cast<const char*>(mx.Get(TESSARO_MX_STATUS))) != 0; });
    if (!*status) {
        std::printf(";; no reply from %s\n",
                    reinterpret_cast<const char*>(mx.Get(TESSARO_MX_DNS_SERVER)));
        return 1;
    }
    if (answer.status > 0) {
        std::printf("Host %s not found: %ld(%s)\n", name.c_str(), answer.status,
                    answer.statusText.c_str());
        return 1;
    }
    if (answer.exchangers.empty()) {
        std::printf("%s has no MX record\n", name.c_str());
        return 0;
    }
    // A stable sort keeps arrival order among equals: 20 a, 10 b, 10 c prints b, c, a.
    std::stable_sort(
        answer.exchangers.begin(), answer.exchangers.end(),
        [](const Exchanger& a, const Exchanger& b) { return a.preference < b.preference; });
    for (const Exchanger& e : answer.exchangers)
        std::printf("%s mail is handled by %ld %s.\n", name.c_str(), e.preference, e.name.c_str());
    return 0;
}

}  // namespace tessaro::cli
