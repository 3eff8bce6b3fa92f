// The platform seam: window and message services and module loading, shaped after Win32.
// Core code calls only these; win32/ passes them straight through, posix/ emulates them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/calling.h"

namespace tessaro::platform {

using Hwnd = void*;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;
using Module = void*;

using WindowProc = LResult(TESSARO_STDCALL*)(Hwnd window, uint32_t message, WParam wParam,
                                             LParam lParam);

inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmUser = 0x0400;

struct Message {
    Hwnd window = nullptr;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// --- windows ---------------------------------------------------------------------------------
// Registers a window class with `extraBytes` of per-window data; false if it already exists.
bool RegisterWindowClass(const char* className, WindowProc proc, int extraBytes);
void UnregisterWindowClass(const char* className);
// An invisible top-level window of the class with an empty title, size 0, owned by this thread.
Hwnd CreateHiddenWindow(const char* className);
void DestroyWindow(Hwnd window);
bool IsWindow(Hwnd window);
// The pointer-sized slot at offset 0 of the per-window data.
void SetWindowData(Hwnd window, void* data);
void* GetWindowData(Hwnd window);
LResult DefWindowProc(Hwnd window, uint32_t message, WParam wParam, LParam lParam);

// --- messages (the calling thread's queue) ---------------------------------------------------
bool PostMessage(Hwnd window, uint32_t message, WParam wParam, LParam lParam);
// Removes one pending message of the calling thread, any window; false when none is pending.
bool PeekMessage(Message* out);
void TranslateAndDispatch(const Message& message);
// Sleeps until a message is pending or `milliseconds` pass.
void WaitForMessage(uint32_t milliseconds);
void PostQuitMessage(int exitCode);
// The process-wide message number for a name (the same name gives the same number, from
// 0xC000 up); 0 when it cannot be registered.
uint32_t RegisterWindowMessage(const char* name);

// --- modules ---------------------------------------------------------------------------------
// Loads a library by file name with the platform's search rules; null on failure.
Module LoadLibrary(const char* fileName);
void* GetProcByOrdinal(Module module, unsigned ordinal);
void* GetProcByName(Module module, const char* name);
// The full path of a loaded module; false when it cannot be told.
bool GetModuleFileName(Module module, char* buffer, size_t size);

// --- time ------------------------------------------------------------------------------------
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t TickCount();

}  // namespace tessaro::platform

namespace tessaro {
// Called by the platform's module entry: when the library is attached to and detached from a
// process. Implemented by the frame.
void ModuleAttach(platform::Module self);
void ModuleDetach();
}  // namespace tessaro
