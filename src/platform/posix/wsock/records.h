// Packs the system's database records into self-contained Winsock records: the record first,
// then its pointer lists, addresses and texts, all inside one buffer.
#pragma once

#include <netdb.h>

#include "platform/posix/wsock/host_answer.h"

namespace tessaro::wsock {

// Each returns the size the packed record needs and writes it only when that fits `length`.
int PackHost(const HostAnswer& host, char* buffer, int length);
int PackService(const servent& service, char* buffer, int length);
int PackProtocol(const protoent& protocol, char* buffer, int length);

}  // namespace tessaro::wsock
