// Hidden windows: real Win32 windows of a class registered in the library's own module.
#include "platform/win32/win32.h"

#include "platform/platform.h"

namespace tessaro::platform {
namespace {

HWND AsHwnd(Hwnd window) {
    return static_cast<HWND>(window);
}

}  // namespace

bool RegisterWindowClass(const char* className, WindowProc proc, int extraBytes) {
    WNDCLASSA cls{};
    cls.style = 0;
    // Same 32-bit stdcall shape as WNDPROC; the types differ only in their names.
    cls.lpfnWndProc = reinterpret_cast<WNDPROC>(reinterpret_cast<void (*)()>(proc));
    cls.cbClsExtra = 0;
    cls.cbWndExtra = extraBytes;
    cls.hInstance = win32::OwnModule();
    cls.lpszClassName = className;
    return RegisterClassA(&cls) != 0;
}

void UnregisterWindowClass(const char* className) {
    UnregisterClassA(className, win32::OwnModule());
}

Hwnd CreateHiddenWindow(const char* className) {
    // No style and size 0: a top-level window that is never shown.
    return CreateWindowExA(0, className, "", 0, 0, 0, 0, 0, nullptr, nullptr, win32::OwnModule(),
                           nullptr);
}

void DestroyWindow(Hwnd window) {
    ::DestroyWindow(AsHwnd(window));
}

bool IsWindow(Hwnd window) {
    return ::IsWindow(AsHwnd(window)) != FALSE;
}

void SetWindowData(Hwnd window, void* data) {
    SetWindowLongPtrA(AsHwnd(window), 0, reinterpret_cast<LONG_PTR>(data));
}

void* GetWindowData(Hwnd window) {
    return reinterpret_cast<void*>(GetWindowLongPtrA(AsHwnd(window), 0));
}

LResult DefWindowProc(Hwnd window, uint32_t message, WParam wParam, LParam lParam) {
    return DefWindowProcA(AsHwnd(window), message, wParam, lParam);
}

}  // namespace tessaro::platform
