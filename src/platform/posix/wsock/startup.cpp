// WSAStartup and WSACleanup: the start-up count, and the thread's last error.
#include <unistd.h>

#include <cstring>

#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {

// One Provider, built on first use, holds the state that the socket calls share, and its lock
// guards the start-up count and the tables. The first successful WSAStartup attaches readiness,
// and the WSACleanup that brings the count back to zero closes the owned sockets, empties the
// tables and detaches it. Started takes the lock itself, so it must not be called with the lock
// held.
Provider& State() {
    static Provider provider;
    return provider;
}

bool Started() {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.startups > 0;
}

namespace {

void FillStartupData(uint16_t granted, ws::WsaData* data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = granted;
    data->wHighVersion = ws::kVersion11;
    std::strncpy(data->szDescription, kDescription, ws::kWsaDescriptionLen);
    std::strncpy(data->szSystemStatus, kSystemStatus, ws::kWsaSysStatusLen);
    data->iMaxSockets = kMaxSockets;
    data->iMaxUdpDg = kMaxUdpDatagram;
    data->lpVendorInfo = nullptr;
}

}  // namespace

int TESSARO_STDCALL entry::WSAStartup(uint16_t version, WsaData* data) {
    if (!data) return kWsaEfault;
    int major = version & 0xFF;
    int minor = version >> 8;
    // The low byte is the major version: 0x0001 is 1.0 and refused, while 0x0002 is 2.0 and is
    // granted kVersion11.
    bool belowOurs = major < 1 || (major == 1 && minor < 1);
    FillStartupData(belowOurs ? version : kVersion11, data);
    if (belowOurs) return kWsaVerNotSupported;
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.startups++ == 0) AttachReadiness();
    return 0;
}

int TESSARO_STDCALL entry::WSACleanup() {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.startups == 0) return Fail(kWsaNotInitialised);
    if (--p.startups == 0) {
        // Must run before the tables are cleared, as they hold the descriptors to close.
        for (const auto& [fd, state] : p.sockets)
            if (state.owned) ::close(fd);
        p.sockets.clear();
        p.handles.clear();  // the count goes on: a later start-up gives out new numbers
        p.lookups.clear();
        DetachReadiness();
    }
    return 0;
}

int TESSARO_STDCALL entry::WSAGetLastError() {
    return LastError();
}

void TESSARO_STDCALL entry::WSASetLastError(int error) {
    SetLastError(error);
}

}  // namespace tessaro::wsock
