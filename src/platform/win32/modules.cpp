// Run-time loading of DLLs with the system loader and its search order.
#include "platform/win32/win32.h"

#include "platform/platform.h"

namespace tessaro::platform {
namespace {

// Ordinals are 16-bit; GetProcAddress reads anything larger as a pointer to a name.
constexpr unsigned kMaxOrdinal = 0xFFFF;

void* AsPointer(FARPROC proc) {
    return reinterpret_cast<void*>(proc);
}

}  // namespace

Module LoadLibrary(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    return LoadLibraryA(fileName);
}

void* GetProcByOrdinal(Module module, unsigned ordinal) {
    if (!module || ordinal == 0 || ordinal > kMaxOrdinal) return nullptr;
    auto name = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal));
    return AsPointer(GetProcAddress(static_cast<HMODULE>(module), name));
}

void* GetProcByName(Module module, const char* name) {
    if (!module || !name) return nullptr;
    return AsPointer(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool GetModuleFileName(Module module, char* buffer, size_t size) {
    if (!module || !buffer || size == 0 || size > MAXDWORD) return false;
    DWORD length =
        GetModuleFileNameA(static_cast<HMODULE>(module), buffer, static_cast<DWORD>(size));
    // A full buffer means the path was cut (and, before Vista, not terminated).
    return length != 0 && length < size;
}

}  // namespace tessaro::platform
