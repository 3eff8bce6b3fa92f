// Database look-ups (hosts through the hosts file and c-ares, services and protocols through
// the system's files), shared by the blocking get* entries and the asynchronous requests.
#pragma once

#include <netdb.h>

#include <vector>

#include "platform/posix/wsock/host_answer.h"
#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// The answer: a host record of our own resolvers, or the system's service or protocol record
// and the storage its texts point into.
struct SystemRecord {
    LookupKind kind = LookupKind::kHostByName;
    HostAnswer hostAnswer;
    servent service{};
    protoent protocol{};
    std::vector<char> storage;
};

// The name a host look-up asks for: the machine's own for an empty name. A name in the
// reserved "invalid" domain gives WSAHOST_NOT_FOUND at once. 0 or the Winsock error.
int HostNameToAsk(const LookupQuery& query, std::string* name);
// Runs the look-up to its end: hosts file, then name servers, for hosts. 0 or the Winsock
// error.
int Resolve(const LookupQuery& query, SystemRecord* record);
// Packs the answer (records.h); returns the size needed and writes only when it fits.
int Pack(const SystemRecord& record, char* buffer, int length);

}  // namespace tessaro::wsock
