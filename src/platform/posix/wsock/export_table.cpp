// The module's one export: its entry points by standard Winsock 1.1 ordinal, which is how
// our loader's GetProcByOrdinal binds "WSOCK32.DLL".
#include <string_view>

#include "platform/posix/wsock/entries.h"

static_assert(std::string_view(tessaro::ws::kProviderExportSymbol) == "TessaroExportByOrdinal");

extern "C" __attribute__((visibility("default"))) void* TessaroExportByOrdinal(unsigned ordinal) {
    namespace entry = tessaro::wsock::entry;
    switch (ordinal) {
#define TESSARO_WSOCK_EXPORT(number, result, name, params) \
    case number:                                           \
        return reinterpret_cast<void*>(&entry::name);
        TESSARO_WINSOCK_ENTRIES(TESSARO_WSOCK_EXPORT)
#undef TESSARO_WSOCK_EXPORT
    }
    return nullptr;
}
