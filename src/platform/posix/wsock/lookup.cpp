/*
 * Runs host, service and protocol look-ups to their end on the calling thread and packs the
 * results as Winsock records. Resolve picks the resolver by the query's kind and fills a
 * SystemRecord; Pack later reads the member that belongs to that kind. Hosts try the hosts file
 * before DNS, while services and protocols use the system's reentrant calls, whose results point
 * into the record's storage. That storage must therefore stay unchanged until Pack has run.
 */
#include "platform/posix/wsock/lookup.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/wsock/dns_lookup.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/hosts_file.h"
#include "platform/posix/wsock/records.h"

namespace tessaro::wsock {
namespace {

constexpr size_t kFirstStorage = 1024;
constexpr size_t kMaxStorage = 1 << 20;

// RFC 6761: a name in the "invalid" domain never resolves, so no name server is asked.
bool InInvalidDomain(const std::string& name) {
    std::string n = name;
    if (!n.empty() && n.back() == '.') n.pop_back();
    size_t length = std::strlen(kInvalidDomain);
    if (n.size() < length || strcasecmp(n.c_str() + n.size() - length, kInvalidDomain) != 0)
        return false;
    // The match must start at a label: "a.invalid" has 9 characters, so index 9 - 7 - 1 = 1 is the
    // dot and it counts, while "xinvalid" has an x there and is an ordinary name.
    return n.size() == length || n[n.size() - length - 1] == '.';
}

// Calls a reentrant look-up, growing its storage while it asks for more. `call` returns the
// function's result (an errno value) and sets *found.
template <class Call>
int Retry(std::vector<char>& storage, Call call) {
    storage.resize(kFirstStorage);
    for (;;) {
        int rc = call(storage.data(), storage.size());
        // Sizes double from 1024 to 1048576, so at most eleven calls are made; ERANGE from the
        // last one goes back to the caller.
        if (rc != ERANGE || storage.size() >= kMaxStorage) return rc;
        storage.resize(storage.size() * 2);
    }
}

int ResolveHost(const LookupQuery& q, SystemRecord* r) {
    if (q.kind == LookupKind::kHostByAddr) {
        if (HostsFileByAddress(q.addr, &r->hostAnswer)) return 0;
        DnsLookup dns;
        if (const int error = dns.StartByAddress(q.addr)) return error;
        if (const int error = dns.Wait()) return error;
        // Copied out, because the answer lives in `dns`, which ends with this function.
        r->hostAnswer = dns.Answer();
        return 0;
    }
    std::string name;
    // Checked before the hosts file, so a line there can't make an "invalid" name resolve.
    if (const int error = HostNameToAsk(q, &name)) return error;
    if (HostsFileByName(name, &r->hostAnswer)) return 0;
    DnsLookup dns;
    if (const int error = dns.StartByName(name)) return error;
    if (const int error = dns.Wait()) return error;
    r->hostAnswer = dns.Answer();
    return 0;
}

int ResolveService(const LookupQuery& q, SystemRecord* r) {
    servent* found = nullptr;
    // A null protocol matches a service under any protocol.
    const char* proto = q.hasProto ? q.proto.c_str() : nullptr;
    int rc = Retry(r->storage, [&](char* buffer, size_t size) {
        return q.kind == LookupKind::kServByName
                   ? ::getservbyname_r(q.name.c_str(), proto, &r->service, buffer, size, &found)
                   : ::getservbyport_r(q.number, proto, &r->service, buffer, size, &found);
    });
    if (rc == ERANGE) return ws::kWsaEnobufs;
    // The reentrant calls leave `found` null when there is no entry, so it decides the outcome
    // rather than `rc`.
    return found ? 0 : ws::kWsaNoData;
}

int ResolveProtocol(const LookupQuery& q, SystemRecord* r) {
    protoent* found = nullptr;
    int rc = Retry(r->storage, [&](char* buffer, size_t size) {
        return q.kind == LookupKind::kProtoByName
                   ? ::getprotobyname_r(q.name.c_str(), &r->protocol, buffer, size, &found)
                   : ::getprotobynumber_r(q.number, &r->protocol, buffer, size, &found);
    });
    if (rc == ERANGE) return ws::kWsaEnobufs;
    return found ? 0 : ws::kWsaNoData;
}

}  // namespace

int HostNameToAsk(const LookupQuery& query, std::string* name) {
    *name = query.name;
    if (name->empty()) {  // Winsock's gethostbyname of no name: this machine
        char local[HOST_NAME_MAX + 1] = {};
        // One byte less than the zeroed buffer is offered, so the name stays terminated even if it
        // is cut short.
        if (::gethostname(local, sizeof local - 1) != 0) return ErrorFromErrno(errno);
        *name = local;
    }
    if (InInvalidDomain(*name)) return ws::kWsaHostNotFound;
    return 0;
}

int Resolve(const LookupQuery& query, SystemRecord* record) {
    // Set before the look-up, since Pack relies on it to choose between the host, service and
    // protocol members.
    record->kind = query.kind;
    switch (query.kind) {
        case LookupKind::kHostByName:
        case LookupKind::kHostByAddr:
            return ResolveHost(query, record);
        case LookupKind::kServByName:
        case LookupKind::kServByPort:
            return ResolveService(query, record);
        case LookupKind::kProtoByName:
        case LookupKind::kProtoByNumber:
            return ResolveProtocol(query, record);
    }
    // Reached only by a kind outside the enumerators above.
    return ws::kWsaNoRecovery;
}

int Pack(const SystemRecord& record, char* buffer, int length) {
    switch (record.kind) {
        case LookupKind::kHostByName:
        case LookupKind::kHostByAddr:
            return PackHost(record.hostAnswer, buffer, length);
        case LookupKind::kServByName:
        case LookupKind::kServByPort:
            return PackService(record.service, buffer, length);
        case LookupKind::kProtoByName:
        case LookupKind::kProtoByNumber:
            return PackProtocol(record.protocol, buffer, length);
    }
    return 0;
}

}  // namespace tessaro::wsock
