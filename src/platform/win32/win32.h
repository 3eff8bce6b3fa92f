// The Win32 backend's view of <windows.h>: the lean header (no SDK Winsock declarations, which
// would clash with our own) without the A/W macros that share names with the seam's functions.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef PostMessage
#undef PeekMessage
#undef LoadLibrary
#undef GetModuleFileName
#undef DefWindowProc
#undef RegisterWindowMessage

namespace tessaro::platform::win32 {

// The module whose windows the backend creates: the handle DllMain recorded, or else the
// module that contains this code (an executable that links the library's sources directly).
HINSTANCE OwnModule();
void RecordOwnModule(HINSTANCE module);

}  // namespace tessaro::platform::win32
