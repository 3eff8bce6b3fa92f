/*
 * Keeps one process-wide record and one table of function pointers through which Winsock is
 * called. The table starts out filled with failing stubs. The first successful load rebinds each
 * entry by ordinal, and the last release puts the stubs back, so callers can call through the
 * table at any time and get an error instead of hitting a null pointer. Acquire and release must
 * be paired, because a reference count in the record decides when the binding changes. The texts
 * in the record's info tell callers why a start-up failed.
 */
#include "net/winsock_library.h"

#include <cstring>

namespace tessaro {
namespace {

using namespace ws;

// What each entry returns while nothing is bound: every call fails, and the error it reports
// is "not initialised".
#define STUB_accept kInvalidSocket
#define STUB_bind kSocketError
#define STUB_closesocket kSocketError
#define STUB_connect kSocketError
#define STUB_getpeername kSocketError
#define STUB_getsockname kSocketError
#define STUB_getsockopt kSocketError
#define STUB_htonl 0
#define STUB_htons 0
#define STUB_inet_addr kInaddrNone
#define STUB_inet_ntoa nullptr
#define STUB_ioctlsocket kSocketError
#define STUB_listen kSocketError
#define STUB_ntohl 0
#define STUB_ntohs 0
#define STUB_recv kSocketError
#define STUB_recvfrom kSocketError
#define STUB_select kSocketError
#define STUB_send kSocketError
#define STUB_sendto kSocketError
#define STUB_setsockopt kSocketError
#define STUB_shutdown kSocketError
#define STUB_socket kInvalidSocket
#define STUB_gethostbyaddr nullptr
#define STUB_gethostbyname nullptr
#define STUB_getprotobyname nullptr
#define STUB_getprotobynumber nullptr
#define STUB_getservbyname nullptr
#define STUB_getservbyport nullptr
#define STUB_gethostname kSocketError
#define STUB_WSAAsyncSelect kSocketError
#define STUB_WSAAsyncGetHostByAddr nullptr
#define STUB_WSAAsyncGetHostByName nullptr
#define STUB_WSAAsyncGetProtoByNumber nullptr
#define STUB_WSAAsyncGetProtoByName nullptr
#define STUB_WSAAsyncGetServByPort nullptr
#define STUB_WSAAsyncGetServByName nullptr
#define STUB_WSACancelAsyncRequest kSocketError
#define STUB_WSASetBlockingHook nullptr
#define STUB_WSAUnhookBlockingHook kSocketError
#define STUB_WSAGetLastError kWsaNotInitialised
#define STUB_WSASetLastError 0
#define STUB_WSACancelBlockingCall kSocketError
#define STUB_WSAIsBlocking 0
#define STUB_WSAStartup kWsaSysNotReady
#define STUB_WSACleanup kSocketError
#define STUB___WSAFDIsSet 0

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Pastes the entry's name onto STUB_ to find its return value, so an entry added to the list
// without a matching STUB_ line does not compile. The cast turns the plain constant into the
// entry's own return type.
#define TESSARO_WS_STUB(ordinal, ret, name, params) \
    ret TESSARO_STDCALL Stub_##name params {        \
        return static_cast<ret>(STUB_##name);       \
    }
TESSARO_WINSOCK_ENTRIES(TESSARO_WS_STUB)
#undef TESSARO_WS_STUB
#pragma GCC diagnostic pop

constexpr WinsockTable kStubs = {
#define TESSARO_WS_STUB_REF(ordinal, ret, name, params) &Stub_##name,
    TESSARO_WINSOCK_ENTRIES(TESSARO_WS_STUB_REF)
#undef TESSARO_WS_STUB_REF
};

constexpr WinsockEntryInfo kEntries[] = {
#define TESSARO_WS_INFO(ordinal, ret, name, params) {ordinal, #name},
    TESSARO_WINSOCK_ENTRIES(TESSARO_WS_INFO)
#undef TESSARO_WS_INFO
};
// Callers of WinsockEntries() get a bare pointer and rely on this count as its bound.
static_assert(sizeof kEntries / sizeof kEntries[0] == kWinsockEntryCount);

WinsockLibrary g_library;
WinsockTable g_table = kStubs;

// Fills the table entry by entry. An ordinal the module lacks gets its stub, so no field is ever
// null, and a missing WSAStartup returns kWsaSysNotReady, which AcquireWinsock reports as "Network
// subsystem not ready."
void BindTable(platform::Module module) {
#define TESSARO_WS_BIND(ordinal, ret, name, params)                 \
    if (void* p = platform::GetProcByOrdinal(module, ordinal))      \
        g_table.name = reinterpret_cast<decltype(g_table.name)>(p); \
    else                                                            \
        g_table.name = kStubs.name;
    TESSARO_WINSOCK_ENTRIES(TESSARO_WS_BIND)
#undef TESSARO_WS_BIND
}

// Cuts the text to size - 1 characters and always ends it with a NUL, so `size` must be at least
// 1. The early return and memmove allow a source that lies in the destination itself.
void CopyText(char* to, size_t size, const char* from) {
    if (to == from) return;
    size_t n = strnlen(from, size - 1);
    std::memmove(to, from, n);
    to[n] = 0;
}

void SetDescription(const char* text) {
    CopyText(g_library.info.szDescription, sizeof g_library.info.szDescription, text);
}

// Leaves the version fields alone; only the texts and the limits go back to the unbound state.
void ClearInfo() {
    g_library.info.szDescription[0] = 0;
    CopyText(g_library.info.szSystemStatus, sizeof g_library.info.szSystemStatus,
             kWinsockDownStatus);
    g_library.info.iMaxSockets = 0;
    g_library.info.iMaxUdpDg = 0;
}

}  // namespace

WinsockLibrary& TheWinsockLibrary() {
    return g_library;
}
// Hands out the live table, not a copy: a reference kept across an acquire or release sees the
// entries change.
const WinsockTable& Winsock() {
    return g_table;
}
const WinsockEntryInfo* WinsockEntries() {
    return kEntries;
}
bool WinsockBound() {
    return g_library.library != nullptr && g_library.referenceCount > 0;
}

// Drops the count and the binding without calling WSACleanup, so it is for the start of the
// process, not a substitute for ReleaseWinsock. The memset comes before ClearInfo, which then
// writes the "Down" status.
void ResetWinsockLibrary() {
    std::memset(&g_library.info, 0, sizeof g_library.info);
    ClearInfo();
    g_library.library = nullptr;
    g_library.referenceCount = 0;
    CopyText(g_library.fileName, sizeof g_library.fileName, kDefaultWinsockFile);
    g_library.windowClassRegistered = false;
    g_table = kStubs;
}

// On failure the description in the shared record holds the reason, and the reference taken here
// has been given back.
bool AcquireWinsock() {
    platform::Module module = platform::LoadLibrary(g_library.fileName);
    if (!module) {
        SetDescription(kWinsockLoadFailedText);
        return false;
    }
    g_library.library = module;
    // Only the step from 0 to 1 binds the table; later holders share it. Counting before
    // WSAStartup lets the failure path below undo everything through ReleaseWinsock.
    if (++g_library.referenceCount == 1) BindTable(module);

    // Runs for each holder, not just the first, and fills the shared info again each time.
    const int result = g_table.WSAStartup(kVersion11, &g_library.info);
    const char* failure = nullptr;
    if (result == kWsaEinval || result == kWsaVerNotSupported)
        failure = kWinsockVersionText;
    else if (result == kWsaSysNotReady)
        failure = kWinsockNotReadyText;
    else if (g_library.info.wVersion != kVersion11)
        failure = kWinsockIncompatibleText;
    if (!failure) return true;
    // Written after the release so that it stays readable until the next start-up.
    ReleaseWinsock();
    SetDescription(failure);
    return false;
}

// Without a binding this does nothing, so the count cannot wrap below 0. With two holders, the
// first release takes the count from 2 to 1 and leaves table and info in place; the second reaches
// 0 and restores the stubs.
void ReleaseWinsock() {
    if (g_library.referenceCount == 0 || !g_library.library) return;
    --g_library.referenceCount;
    // Both calls need the bound entries, so the table may go back to the stubs only after them.
    g_table.WSACancelBlockingCall();
    g_table.WSACleanup();
    // The information describes the binding; other holders still use it until the last goes.
    if (g_library.referenceCount > 0) return;
    ClearInfo();
    g_table = kStubs;
    g_library.library = nullptr;
}

}  // namespace tessaro
