// The calling thread's message queue, straight through to Win32.
#include "platform/win32/win32.h"

#include "platform/platform.h"

namespace tessaro::platform {

bool PostMessage(Hwnd window, uint32_t message, WParam wParam, LParam lParam) {
    return PostMessageA(static_cast<HWND>(window), message, wParam, lParam) != FALSE;
}

bool PeekMessage(Message* out) {
    MSG msg{};
    // No window filter: thread messages such as the quit message come out too.
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    out->window = msg.hwnd;
    out->message = msg.message;
    out->wParam = msg.wParam;
    out->lParam = msg.lParam;
    return true;
}

void TranslateAndDispatch(const Message& message) {
    // Time and cursor position of the original are not needed by anything the library or a
    // host window procedure can be handed here; the queue keeps its own copies of both.
    MSG msg{};
    msg.hwnd = static_cast<HWND>(message.window);
    msg.message = message.message;
    msg.wParam = message.wParam;
    msg.lParam = message.lParam;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

void WaitForMessage(uint32_t milliseconds) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
}

void PostQuitMessage(int exitCode) {
    ::PostQuitMessage(exitCode);
}

uint32_t RegisterWindowMessage(const char* name) {
    return name && *name ? RegisterWindowMessageA(name) : 0;
}

}  // namespace tessaro::platform
