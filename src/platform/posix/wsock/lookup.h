// Database look-ups through the system (hosts, services, protocols, the resolver), shared by
// the blocking get* entries and the asynchronous requests.
#pragma once

#include <netdb.h>

#include <vector>

#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// The system's answer and the storage its texts point into.
struct SystemRecord {
    LookupKind kind = LookupKind::kHostByName;
    hostent host{};
    servent service{};
    protoent protocol{};
    std::vector<char> storage;
};

// Runs the look-up. Returns 0 or the Winsock error.
int Resolve(const LookupQuery& query, SystemRecord* record);
// Packs the answer (records.h); returns the size needed and writes only when it fits.
int Pack(const SystemRecord& record, char* buffer, int length);

}  // namespace tessaro::wsock
