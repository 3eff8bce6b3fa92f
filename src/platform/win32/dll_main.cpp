// The DLL's entry point: the frame's attach and detach run here and nowhere else.
#include "platform/platform.h"
#include "platform/win32/win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            tessaro::platform::win32::RecordOwnModule(module);
            tessaro::ModuleAttach(module);
            break;
        case DLL_PROCESS_DETACH:
            tessaro::ModuleDetach();
            break;
        default:
            break;
    }
    return TRUE;
}
