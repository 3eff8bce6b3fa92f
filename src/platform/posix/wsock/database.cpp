// The blocking database entries. Each answers in a record of its kind kept per thread, valid
// until the thread's next call of that kind, as Winsock's are.
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/lookup.h"

namespace tessaro::wsock {
namespace {

// The entries return pointers into these vectors, so a later resize of one can move or overwrite
// what its caller still holds.
thread_local std::vector<char> hostRecord;
thread_local std::vector<char> serviceRecord;
thread_local std::vector<char> protocolRecord;

// Runs the query and packs its answer into the thread's record; null with the error set.
template <class Record>
Record* Answer(const LookupQuery& query, std::vector<char>& record) {
    // Comes before the query is used at all, so the entries may pass one built from missing
    // arguments when Winsock is not started.
    if (!Started()) {
        Fail(ws::kWsaNotInitialised);
        return nullptr;
    }
    SystemRecord answer;
    // A failed look-up returns before the record is touched, so the thread's previous answer of
    // that kind survives it.
    if (int error = Resolve(query, &answer)) {
        Fail(error);
        return nullptr;
    }
    // The first Pack has no buffer and only measures; the second fills the record, now exactly
    // that size.
    record.resize(Pack(answer, nullptr, 0));
    Pack(answer, record.data(), static_cast<int>(record.size()));
    return reinterpret_cast<Record*>(record.data());
}

template <class Record>
Record* Refuse(int error) {
    Fail(error);
    return nullptr;
}

}  // namespace

ws::Hostent* TESSARO_STDCALL entry::gethostbyname(const char* name) {
    LookupQuery q;
    q.kind = LookupKind::kHostByName;
    // Unlike the service and protocol entries, a null name is not refused here but handed to
    // Resolve as an empty one.
    q.name = name ? name : "";
    return Answer<Hostent>(q, hostRecord);
}

ws::Hostent* TESSARO_STDCALL entry::gethostbyaddr(const char* addr, int len, int type) {
    // Arguments are judged only once started; before that, Answer reports kWsaNotInitialised
    // whatever they are.
    if (Started()) {
        if (!addr || len < static_cast<int>(sizeof(uint32_t))) return Refuse<Hostent>(kWsaEfault);
        if (type != kAfInet) return Refuse<Hostent>(kWsaEafnosupport);
    }
    LookupQuery q;
    q.kind = LookupKind::kHostByAddr;
    // A null addr gets this far only when not started, and Answer then fails without reading
    // q.addr.
    if (addr) std::memcpy(&q.addr, addr, sizeof q.addr);
    return Answer<Hostent>(q, hostRecord);
}

ws::Servent* TESSARO_STDCALL entry::getservbyname(const char* name, const char* proto) {
    if (Started() && !name) return Refuse<Servent>(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kServByName;
    q.name = name ? name : "";
    // Keeps a null proto distinct from an empty one, which q.proto alone could not show.
    q.hasProto = proto != nullptr;
    q.proto = proto ? proto : "";
    return Answer<Servent>(q, serviceRecord);
}

ws::Servent* TESSARO_STDCALL entry::getservbyport(int port, const char* proto) {
    LookupQuery q;
    q.kind = LookupKind::kServByPort;
    // Passed on as the caller gave it, with no byte order conversion here.
    q.number = port;
    q.hasProto = proto != nullptr;
    q.proto = proto ? proto : "";
    return Answer<Servent>(q, serviceRecord);
}

ws::Protoent* TESSARO_STDCALL entry::getprotobyname(const char* name) {
    if (Started() && !name) return Refuse<Protoent>(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kProtoByName;
    q.name = name ? name : "";
    return Answer<Protoent>(q, protocolRecord);
}

ws::Protoent* TESSARO_STDCALL entry::getprotobynumber(int number) {
    LookupQuery q;
    q.kind = LookupKind::kProtoByNumber;
    q.number = number;
    return Answer<Protoent>(q, protocolRecord);
}

int TESSARO_STDCALL entry::gethostname(char* name, int namelen) {
    if (!Started()) return Fail(kWsaNotInitialised);
    if (!name || namelen <= 0) return Fail(kWsaEfault);
    // Zero-filled, with the last byte withheld from the system call, so the name stays terminated
    // even if it is cut short.
    char local[HOST_NAME_MAX + 1] = {};
    if (::gethostname(local, sizeof local - 1) != 0) return FailErrno();
    size_t length = std::strlen(local);
    // The NUL needs room too: a name of 4 characters fails with namelen 4 and fits with 5. On
    // failure nothing is written.
    if (length + 1 > static_cast<size_t>(namelen)) return Fail(kWsaEfault);
    std::memcpy(name, local, length + 1);
    return 0;
}

}  // namespace tessaro::wsock
