// The module's exports: the Remote Access entry points under their own names, which is how
// the dial-up component binds "RASAPI32.DLL".
#include <type_traits>

#include "platform/posix/ras/service.h"

namespace ras = tessaro::ras;
namespace sim = tessaro::rasim;

// C linkage keeps the names unmangled and default visibility keeps them in the dynamic symbol
// table; a lookup by plain name through dlsym needs both.
#define TESSARO_RAS_EXPORT extern "C" __attribute__((visibility("default"))) ras::Dword

// Like the other exports, passes its arguments on unchanged and returns the service's code as it
// is, so checks and error values belong to the service.
TESSARO_RAS_EXPORT RasDialA(void* extensions, const char* phoneBook, ras::DialParams* params,
                            ras::Dword notifierType, void* notifier, ras::Handle* conn) {
    return sim::Dial(extensions, phoneBook, params, notifierType, notifier, conn);
}
TESSARO_RAS_EXPORT RasHangUpA(ras::Handle conn) {
    return sim::HangUp(conn);
}
TESSARO_RAS_EXPORT RasGetConnectStatusA(ras::Handle conn, ras::ConnStatus* status) {
    return sim::GetConnectStatus(conn, status);
}
// `bytes` and `count` are handed through as pointers, so whatever the service stores there reaches
// the caller directly.
TESSARO_RAS_EXPORT RasEnumEntriesA(const char* reserved, const char* phoneBook,
                                   ras::EntryName* entries, ras::Dword* bytes, ras::Dword* count) {
    return sim::EnumEntries(reserved, phoneBook, entries, bytes, count);
}
TESSARO_RAS_EXPORT RasEnumConnectionsA(ras::Conn* conns, ras::Dword* bytes, ras::Dword* count) {
    return sim::EnumConnections(conns, bytes, count);
}
TESSARO_RAS_EXPORT RasGetEntryDialParamsA(const char* phoneBook, ras::DialParams* params,
                                          ras::Bool* hasPassword) {
    return sim::GetEntryDialParams(phoneBook, params, hasPassword);
}
TESSARO_RAS_EXPORT RasGetCredentialsA(const char* phoneBook, const char* entry,
                                      ras::Credentials* credentials) {
    return sim::GetCredentials(phoneBook, entry, credentials);
}

// Each export has the signature the component binds it with.
#define TESSARO_RAS_SAME_SIGNATURE(result, name, params) \
    static_assert(std::is_same_v<decltype(&name), result(*) params>, #name);
// A lookup by name yields an untyped pointer, so a differing parameter list would go unnoticed
// until the call. Here it stops the build, as does a listed entry with no function above.
TESSARO_RAS_ENTRIES(TESSARO_RAS_SAME_SIGNATURE)
#undef TESSARO_RAS_SAME_SIGNATURE
