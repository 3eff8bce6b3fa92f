// The name services of a suite added with tessaro_add_names_test (names.cmake): dnsmasq
// serving the test zone (zone.conf) and a scripted DNS responder that never answers, each on
// port 53 of a loopback address of its own, and the test hosts file (hosts). Linking this
// file also points the native provider at them before the first case runs, so that no case
// reaches the machine's own name server.
#pragma once

#include <string>

namespace tessaro::test {

struct NameServices {
    // What names.sh recorded for this suite.
    static const NameServices& Get();

    bool available = false;  // dnsmasq and the silent responder run
    std::string skipReason;
    std::string dns;        // dnsmasq's address
    std::string silent;     // the silent responder's address
    std::string hostsFile;  // the test hosts file, as the native side names it
    // Look-ups of this process reach only these services: natively always (the provider is
    // pointed at them, or at none); under Wine only when names_wine.sh gave the process the
    // suite's /etc/hosts and /etc/resolv.conf.
    bool isolated = false;
    std::string isolationReason;
};

// Natively: the provider's name server from now on (TESSARO_NAMESERVER); "" asks none.
void UseNameServer(const std::string& address);
// Sets an environment variable of this process.
void SetVariable(const char* name, const char* value);

}  // namespace tessaro::test

// A case whose look-ups go through the system's resolver: skipped when they could reach
// another name server than the suite's.
#define TESSARO_SKIP_UNLESS_ISOLATED()                  \
    if (!::tessaro::test::NameServices::Get().isolated) \
    GTEST_SKIP() << ::tessaro::test::NameServices::Get().isolationReason

// A case that needs dnsmasq and the silent responder.
#define TESSARO_SKIP_WITHOUT_NAME_SERVERS()              \
    if (!::tessaro::test::NameServices::Get().available) \
    GTEST_SKIP() << ::tessaro::test::NameServices::Get().skipReason
