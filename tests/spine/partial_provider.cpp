// A Winsock provider that lacks gethostname: every other ordinal is the real provider's entry.
#include "platform/posix/wsock/entries.h"

extern "C" __attribute__((visibility("default"))) void* TessaroExportByOrdinal(unsigned ordinal) {
    namespace entry = tessaro::wsock::entry;
    constexpr unsigned kMissing = 57;
    switch (ordinal) {
#define TESSARO_PARTIAL_EXPORT(number, result, name, params) \
    case number:                                             \
        return number == kMissing ? nullptr : reinterpret_cast<void*>(&entry::name);
        TESSARO_WINSOCK_ENTRIES(TESSARO_PARTIAL_EXPORT)
#undef TESSARO_PARTIAL_EXPORT
    }
    return nullptr;
}
