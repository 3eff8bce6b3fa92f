// A host record as the provider's resolvers give it, owning its texts: the hosts file and the
// DNS resolver fill it, Pack turns it into a Winsock record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::wsock {

struct HostAnswer {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<uint32_t> addresses;  // IPv4, network order
};

}  // namespace tessaro::wsock
