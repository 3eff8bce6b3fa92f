/*
 * Keeps one Winsock error number per thread and translates system codes into such numbers. Errno
 * values go through a table and resolver codes through a switch, both with a fallback for unlisted
 * values. Fail stores a number and yields the socket error value, so an entry can record and
 * return in one statement; FailErrno does the same from errno.
 */
#include "platform/posix/wsock/errors.h"

#include <netdb.h>

#include <cerrno>

#include "platform/winsock_api.h"

namespace tessaro::wsock {
namespace {

// Thread-local, so a failure on one thread never overwrites the number another is about to read.
thread_local int lastError = 0;

struct ErrnoMapping {
    int error;
    int wsaError;
};

// Winsock's numbers are the BSD errno values plus 10000; Linux numbers them differently.
constexpr ErrnoMapping kErrnoMappings[] = {
    {EINTR, ws::kWsaEintr},
    {EBADF, ws::kWsaEnotsock},  // a handle that names no socket
    {EACCES, ws::kWsaEacces},
    {EPERM, ws::kWsaEacces},
    {EFAULT, ws::kWsaEfault},
    {EINVAL, ws::kWsaEinval},
    {EMFILE, ws::kWsaEmfile},
    {ENFILE, ws::kWsaEmfile},
    {EWOULDBLOCK, ws::kWsaEwouldblock},
    {EAGAIN, ws::kWsaEwouldblock},
    {EINPROGRESS, ws::kWsaEinprogress},
    {EALREADY, ws::kWsaEalready},
    {ENOTSOCK, ws::kWsaEnotsock},
    {EDESTADDRREQ, ws::kWsaEdestaddrreq},
    {EMSGSIZE, ws::kWsaEmsgsize},
    {EPROTOTYPE, ws::kWsaEprototype},
    {ENOPROTOOPT, ws::kWsaEnoprotoopt},
    {EPROTONOSUPPORT, ws::kWsaEprotonosupport},
    {ESOCKTNOSUPPORT, ws::kWsaEsocktnosupport},
    {EOPNOTSUPP, ws::kWsaEopnotsupp},
    {EPFNOSUPPORT, ws::kWsaEpfnosupport},
    {EAFNOSUPPORT, ws::kWsaEafnosupport},
    {EADDRINUSE, ws::kWsaEaddrinuse},
    {EADDRNOTAVAIL, ws::kWsaEaddrnotavail},
    {ENETDOWN, ws::kWsaEnetdown},
    {ENETUNREACH, ws::kWsaEnetunreach},
    {ENETRESET, ws::kWsaEnetreset},
    {ECONNABORTED, ws::kWsaEconnaborted},
    {ECONNRESET, ws::kWsaEconnreset},
    {EPIPE, ws::kWsaEconnreset},
    {ENOBUFS, ws::kWsaEnobufs},
    {ENOMEM, ws::kWsaEnobufs},
    {EISCONN, ws::kWsaEisconn},
    {ENOTCONN, ws::kWsaEnotconn},
    {ESHUTDOWN, ws::kWsaEshutdown},
    {ETOOMANYREFS, ws::kWsaEtoomanyrefs},
    {ETIMEDOUT, ws::kWsaEtimedout},
    {ECONNREFUSED, ws::kWsaEconnrefused},
    {ELOOP, ws::kWsaEloop},
    {ENAMETOOLONG, ws::kWsaEnametoolong},
    {EHOSTDOWN, ws::kWsaEhostdown},
    {EHOSTUNREACH, ws::kWsaEhostunreach},
    {ENOTEMPTY, ws::kWsaEnotempty},
    {EUSERS, ws::kWsaEusers},
    {EDQUOT, ws::kWsaEdquot},
    {ESTALE, ws::kWsaEstale},
    {EREMOTE, ws::kWsaEremote},
};

}  // namespace

int LastError() {
    return lastError;
}
void SetLastError(int error) {
    lastError = error;
}

int ErrorFromErrno(int error) {
    // The first match wins, so EWOULDBLOCK and EAGAIN may both be listed though Linux gives them
    // the same value; as case labels of a switch they would clash.
    for (const auto& m : kErrnoMappings)
        if (m.error == error) return m.wsaError;
    // Zero has no entry either and would come out as WSAEINVAL, so callers test for success before
    // translating.
    return ws::kWsaEinval;
}

int ErrorFromHostError(int hostError) {
    switch (hostError) {
        case HOST_NOT_FOUND:
            return ws::kWsaHostNotFound;
        case TRY_AGAIN:
            return ws::kWsaTryAgain;
        case NO_DATA:
            return ws::kWsaNoData;
        // NO_RECOVERY lands here together with codes that are not listed.
        default:
            return ws::kWsaNoRecovery;
    }
}

int Fail(int error) {
    lastError = error;
    return ws::kSocketError;
}

int FailErrno() {
    // errno is read first thing here; a system call made between the failure and this call could
    // replace it.
    return Fail(ErrorFromErrno(errno));
}

}  // namespace tessaro::wsock
