// Which module the backend's windows belong to.
#include "platform/win32/win32.h"

namespace tessaro::platform::win32 {
namespace {

// Set once at process attach, before any other call into the library.
HINSTANCE recordedModule = nullptr;

}  // namespace

void RecordOwnModule(HINSTANCE module) {
    recordedModule = module;
}

HINSTANCE OwnModule() {
    if (recordedModule) return recordedModule;
    HMODULE containing = nullptr;
    GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&RecordOwnModule), &containing);
    return containing;
}

}  // namespace tessaro::platform::win32
