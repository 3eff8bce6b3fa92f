// POSIX only: where the Winsock provider's resolver looks. The Windows provider has settings of
// its own; on POSIX these environment variables stand in for them, so that a host (or a test)
// can point the provider at a hosts file and name servers of its own.
#pragma once

#include <string>

namespace tessaro::platform::posix {

// TESSARO_NAMESERVER when set (even empty): true, with its entries (space-separated IPv4 or
// IPv6 addresses) in *servers; they replace the name servers of /etc/resolv.conf. False when
// the variable is not set: the resolver configuration decides.
bool NameServerOverride(std::string* servers);

// The hosts file: TESSARO_HOSTS when set and not empty, else /etc/hosts.
std::string HostsFilePath();

// How long the resolver waits for a name server, as the system resolver reads it: "timeout:N"
// (seconds, at most 30) and "attempts:N" (at most 5) from RES_OPTIONS, else from the options
// lines of /etc/resolv.conf, else 5 seconds and 2 attempts.
struct ResolverTimes {
    int timeoutMs = 5000;
    int attempts = 2;
};
ResolverTimes ResolverTimeouts();

// A text that changes whenever one of the settings above may have (the variables, the
// resolver configuration file's identity and time): a resolver made for one fingerprint
// can be used again while it stays the same.
std::string ResolverFingerprint();

}  // namespace tessaro::platform::posix
