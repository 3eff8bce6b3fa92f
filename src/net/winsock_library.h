// The process-wide Winsock binding: the DLL is loaded at run time, its entries are bound by
// ordinal into one table, and every entry falls back to a failing stub while not bound.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "platform/winsock_api.h"

namespace tessaro {

inline constexpr const char* kDefaultWinsockFile = "WSOCK32.DLL";
inline constexpr size_t kWinsockFileNameLength = 200;
inline constexpr const char* kWinsockDownStatus = "Down";
inline constexpr const char* kWinsockLoadFailedText = "Could not load Winsock DLL.";
inline constexpr const char* kWinsockVersionText = "Version not supported.";
inline constexpr const char* kWinsockNotReadyText = "Network subsystem not ready.";
inline constexpr const char* kWinsockIncompatibleText = "Incompatible Winsock version.";

namespace ws {
struct Table {
#define TESSARO_WS_FIELD(ordinal, ret, name, params) ret(TESSARO_STDCALL* name) params;
    TESSARO_WINSOCK_ENTRIES(TESSARO_WS_FIELD)
#undef TESSARO_WS_FIELD
};
}  // namespace ws
using WinsockTable = ws::Table;

struct WinsockLibrary {
    ws::WsaData info;
    platform::Module library;
    uint16_t referenceCount;
    char fileName[kWinsockFileNameLength + 1];
    bool windowClassRegistered;
};

// The one record and the one table of the process.
WinsockLibrary& TheWinsockLibrary();
const WinsockTable& Winsock();

// Back to the unloaded state; run when the library is attached to a process.
void ResetWinsockLibrary();
bool AcquireWinsock();
void ReleaseWinsock();
// True while the table is bound to a loaded DLL.
bool WinsockBound();

// Ordinals of the entries, in table order (for tests and loaders).
struct WinsockEntryInfo {
    unsigned ordinal;
    const char* name;
};
const WinsockEntryInfo* WinsockEntries();  // kWinsockEntryCount entries

}  // namespace tessaro
