// Host look-ups in the hosts file (platform/posix/resolver_settings.h names it), asked before
// any name server, as the system's own resolver asks it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/posix/wsock/host_answer.h"

namespace tessaro::wsock {

// The first line that names `name` (case-insensitively, as its official name or an alias);
// false when none does or the file cannot be read. Only IPv4 lines count.
bool HostsFileByName(const std::string& name, HostAnswer* out);
// The first line for the address (network order).
bool HostsFileByAddress(uint32_t address, HostAnswer* out);

}  // namespace tessaro::wsock
