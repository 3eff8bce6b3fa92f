/*
 * Gives a component a hidden window, routes that window's messages to the object and pumps the
 * thread's messages during waits. CreateSocketWindow stores the object's pointer in the window,
 * SocketWindowProc reads it back for each message, and Destroy clears it before the window goes.
 * The class registration, library details and file name sit in one shared WinsockLibrary, while
 * holdsWinsock_ records this object's own hold on it. WaitStep performs one step of a wait, which
 * PostInterrupt ends through a posted message.
 */
#include "net/socket_window.h"

#include <cstring>

#include "net/error_text.h"
#include "net/messages.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

platform::LResult TESSARO_STDCALL SocketWindowProc(platform::Hwnd window, uint32_t message,
                                                   platform::WParam wParam,
                                                   platform::LParam lParam) {
    auto* object = static_cast<ComponentObject*>(platform::GetWindowData(window));
    // Messages sent while the window is still being created arrive before its pointer is set and
    // get the default handling.
    if (object) return object->HandleMessage(message, wParam, lParam);
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Cuts the text to size - 1 characters, so size must be at least 1. Source and target may be the
// same buffer, as when the pointer from GetWinsockPath is passed back to PutWinsockPath.
void CopyBounded(char* to, size_t size, const char* from) {
    if (to == from) return;
    size_t n = strnlen(from, size - 1);
    std::memmove(to, from, n);
    to[n] = 0;
}

}  // namespace

bool EnsureSocketWindowClass() {
    WinsockLibrary& lib = TheWinsockLibrary();
    // The flag is shared, so one registration serves the windows of all objects, and a failed one
    // is tried again at the next call.
    if (!lib.windowClassRegistered)
        lib.windowClassRegistered = platform::RegisterWindowClass(
            kSocketWindowClass, &SocketWindowProc, kSocketWindowExtraBytes);
    return lib.windowClassRegistered;
}

void UnregisterSocketWindowClass() {
    WinsockLibrary& lib = TheWinsockLibrary();
    if (!lib.windowClassRegistered) return;
    platform::UnregisterWindowClass(kSocketWindowClass);
    lib.windowClassRegistered = false;
}

bool SocketWindow::Initialize() {
    return CreateSocketWindow(true);
}

platform::LResult SocketWindow::HandleMessage(uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    if (!window_) return 0;
    return platform::DefWindowProc(window_, message, wParam, lParam);
}

bool SocketWindow::CreateSocketWindow(bool loadWinsock) {
    ComponentObject::Initialize();
    holdsWinsock_ = false;
    localAddress_ = 0;
    if (!window_) {
        // A failed registration shows as a failed window creation.
        EnsureSocketWindowClass();
        window_ = platform::CreateHiddenWindow(kSocketWindowClass);
        if (!window_) return false;
        // The window keeps an untyped pointer, so the cast must name the type SocketWindowProc
        // casts back to; a derived pointer could differ from it.
        platform::SetWindowData(window_, static_cast<ComponentObject*>(this));
    }
    // A Winsock that cannot be loaded does not fail the creation, since the result covers only the
    // window.
    if (loadWinsock) SetWinsockLoaded(true);
    return true;
}

void SocketWindow::Destroy() {
    SetWinsockLoaded(false);
    if (window_) {
        // Cleared first, so that messages sent during destruction no longer reach an object that
        // is being torn down.
        platform::SetWindowData(window_, nullptr);
        platform::DestroyWindow(window_);
        window_ = nullptr;
    }
}

intptr_t SocketWindow::DoEvents() {
    return WaitStep(*this) ? 1 : 0;
}

int SocketWindow::SetWinsockLoaded(bool flag) {
    // An object takes at most one hold, so repeated calls with the same flag cannot unbalance
    // AcquireWinsock and ReleaseWinsock.
    if (flag && !holdsWinsock_)
        holdsWinsock_ = AcquireWinsock();
    else if (!flag && holdsWinsock_) {
        ReleaseWinsock();
        holdsWinsock_ = false;
    }
    return 0;
}

const char* SocketWindow::GetLocalHost() {
    // A reader that asks Winsock starts with a clean error text, like a setter.
    ClearLastError();
    const WinsockTable& ws = Winsock();
    bool ok;
    // Address 0 means that none was chosen, and the machine's own name is reported instead of a
    // dotted address.
    if (localAddress_ == 0) {
        ok = ws.gethostname(localHostText_, sizeof localHostText_) == 0;
        localHostText_[kLocalHostTextLength] = 0;
    } else {
        const char* dotted = ws.inet_ntoa(ws::InAddr{localAddress_});
        ok = dotted != nullptr;
        // inet_ntoa returns a buffer that Winsock reuses, so the text is copied at once.
        if (ok) CopyBounded(localHostText_, sizeof localHostText_, dotted);
    }
    if (!ok) {
        // The text of the Winsock failure stands in for the name.
        char text[kErrorTextBufferSize];
        ErrorText(ws.WSAGetLastError(), text);
        CopyBounded(localHostText_, sizeof localHostText_, text);
    }
    return localHostText_;
}

int SocketWindow::SetLocalHost(const char* name) {
    if (!name || !*name) {
        localAddress_ = 0;
        return 0;
    }
    ClearLastError();
    const WinsockTable& ws = Winsock();
    if (ws.WSAIsBlocking()) ws.WSACancelBlockingCall();
    uint32_t address = ws.inet_addr(name);
    if (address == ws::kInaddrNone) {
        ws::Hostent* host = ws.gethostbyname(name);
        if (!host || !host->h_addr_list || !host->h_addr_list[0]) {
            localAddress_ = 0;
            int error = ws.WSAGetLastError();
            // Without a loaded Winsock the result is 0 although the name was not kept:
            // localAddress_ is 0, as if none had been chosen.
            return error == ws::kWsaNotInitialised ? 0 : error;
        }
        std::memcpy(&address, host->h_addr_list[0], sizeof address);
    }
    localAddress_ = address;
    return 0;
}

// Shares localHostText_ with GetLocalHost, so a pointer obtained from either shows the new text
// after the next successful call. Null means failure and leaves the old text in place.
const char* SocketWindow::BoundAddressText(ws::Socket s) {
    const WinsockTable& w = Winsock();
    ws::SockaddrIn sa{};
    int length = sizeof sa;
    if (w.getsockname(s, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0) return nullptr;
    const char* dotted = w.inet_ntoa(sa.sin_addr);
    if (!dotted) return nullptr;
    CopyBounded(localHostText_, sizeof localHostText_, dotted);
    return localHostText_;
}

uint16_t SocketWindow::BoundPort(ws::Socket s) {
    const WinsockTable& w = Winsock();
    ws::SockaddrIn sa{};
    int length = sizeof sa;
    // Port 0 is also the answer when the query fails, so callers cannot tell the two apart.
    if (w.getsockname(s, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0) return 0;
    return w.ntohs(sa.sin_port);
}

intptr_t SocketWindow::GetWinsockInfo(int32_t, int32_t*) {
    // Points into the shared library record, so the caller must not free it.
    return reinterpret_cast<intptr_t>(TheWinsockLibrary().info.szDescription);
}

intptr_t SocketWindow::GetWinsockLoaded(int32_t, int32_t*) {
    return holdsWinsock_ ? 1 : 0;
}

int SocketWindow::PutWinsockLoaded(int32_t, intptr_t value, int32_t) {
    return SetWinsockLoaded(value != 0);
}

intptr_t SocketWindow::GetWinsockMaxDatagramSize(int32_t, int32_t*) {
    return TheWinsockLibrary().info.iMaxUdpDg;
}

intptr_t SocketWindow::GetWinsockMaxSockets(int32_t, int32_t*) {
    return TheWinsockLibrary().info.iMaxSockets;
}

intptr_t SocketWindow::GetWinsockPath(int32_t, int32_t*) {
    WinsockLibrary& lib = TheWinsockLibrary();
    // While a library is loaded, the path of the actual module replaces the stored name and
    // remains there afterwards. If the path cannot be read, the stored name is reported.
    if (lib.library) {
        char path[kWinsockFileNameLength + 1];
        if (platform::GetModuleFileName(lib.library, path, sizeof path))
            CopyBounded(lib.fileName, sizeof lib.fileName, path);
    }
    return reinterpret_cast<intptr_t>(lib.fileName);
}

int SocketWindow::PutWinsockPath(int32_t, intptr_t value, int32_t) {
    ClearLastError();
    const char* name = reinterpret_cast<const char*>(value);
    WinsockLibrary& lib = TheWinsockLibrary();
    // Only stores the name and loads nothing here; a null or empty value restores the default.
    CopyBounded(lib.fileName, sizeof lib.fileName, name && *name ? name : kDefaultWinsockFile);
    return 0;
}

intptr_t SocketWindow::GetWinsockStatus(int32_t, int32_t*) {
    return reinterpret_cast<intptr_t>(TheWinsockLibrary().info.szSystemStatus);
}

// Returns true while the wait may go on, false when the object's window is gone or a message ended
// the wait.
bool WaitStep(ComponentObject& object) {
    // The handle is kept: dispatching may run host code that destroys windows.
    const platform::Hwnd own = object.Window();
    platform::Message msg;
    if (!platform::PeekMessage(&msg)) {
        platform::WaitForMessage(kWaitStepMilliseconds);
        return platform::IsWindow(own);
    }
    if (!platform::IsWindow(own)) return false;
    // An interrupt meant for another object's window does not end this wait; it is dispatched
    // below like other messages.
    if (msg.message == kMsgInterrupt && msg.window == own) {
        object.SetLastError(kInterruptedStepText);
        return false;
    }
    if (msg.message == platform::kWmQuit) {
        // Posted again with its exit code, so that the host's own message loop also sees the quit
        // and ends.
        platform::PostQuitMessage(static_cast<int>(msg.wParam));
        return false;
    }
    if (msg.message == platform::kWmClose) return false;
    platform::TranslateAndDispatch(msg);
    return platform::IsWindow(own);
}

void PostInterrupt(ComponentObject& object) {
    // This text is set at once; the WaitStep that meets the message later replaces it with
    // kInterruptedStepText.
    object.SetLastError(kInterruptedText);
    platform::PostMessage(object.Window(), kMsgInterrupt, 0, 0);
}

}  // namespace tessaro
