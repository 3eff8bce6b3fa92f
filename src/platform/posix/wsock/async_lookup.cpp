// WSAAsyncGet* and WSACancelAsyncRequest. A request returns a small non-zero handle at once;
// the next round of the window's message wait completes it and posts the message with
// wParam = handle and lParam = MAKELONG(size of the record, error).
#include "platform/posix/wsock/async_lookup.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/posix/readiness.h"
#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/lookup.h"

namespace tessaro::wsock {
namespace {

namespace posix = platform::posix;

bool HandleInUse(const Provider& p, uintptr_t handle) {
    for (const auto& r : p.lookups)
        if (r.handle == handle) return true;
    return false;
}

ws::Handle Start(ws::Hwnd window, uint32_t message, LookupQuery query, char* buffer, int length) {
    if (!Started()) {
        Fail(ws::kWsaNotInitialised);
        return nullptr;
    }
    if (!platform::IsWindow(window)) {
        Fail(ws::kWsaEinval);
        return nullptr;
    }
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    uintptr_t handle;
    do {
        handle = ++p.lastLookupHandle;
    } while (handle == 0 || HandleInUse(p, handle));
    LookupRequest r;
    r.handle = handle;
    r.window = window;
    r.message = message;
    r.query = std::move(query);
    r.buffer = buffer;
    r.bufferLength = length;
    p.lookups.push_back(std::move(r));
    return reinterpret_cast<ws::Handle>(handle);
}

ws::Handle Refuse(int error) {
    Fail(error);
    return nullptr;
}

bool TakeRequest(uint64_t thread, LookupRequest* out) {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    for (auto it = p.lookups.begin(); it != p.lookups.end(); ++it) {
        if (posix::WindowThread(it->window) != thread) continue;
        *out = std::move(*it);
        p.lookups.erase(it);
        return true;
    }
    return false;
}

void Complete(const LookupRequest& r) {
    SystemRecord answer;
    int error = Resolve(r.query, &answer);
    int size = 0;
    if (!error) {
        size = Pack(answer, r.buffer, r.bufferLength);
        if (!r.buffer || size > r.bufferLength) error = ws::kWsaEnobufs;
    }
    // The size goes with success and with a buffer too small; other failures carry 0.
    int reported = error && error != ws::kWsaEnobufs ? 0 : size;
    platform::PostMessage(r.window, r.message, static_cast<platform::WParam>(r.handle),
                          ws::MakeSelectLParam(reported, error));
}

}  // namespace

bool LookupsPending(uint64_t thread) {
    auto& lookups = State().lookups;
    bool pending = false;
    for (auto it = lookups.begin(); it != lookups.end();) {
        uint64_t owner = posix::WindowThread(it->window);
        if (owner == 0) {
            it = lookups.erase(it);
            continue;
        }
        pending = pending || owner == thread;
        ++it;
    }
    return pending;
}

void CompleteLookups(uint64_t thread) {
    size_t limit;
    {
        auto& p = State();
        std::lock_guard<std::mutex> guard(p.lock);
        limit = p.lookups.size();
    }
    LookupRequest r;
    for (size_t i = 0; i < limit && TakeRequest(thread, &r); ++i) Complete(r);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetHostByName(Hwnd window, uint32_t msg, const char* name,
                                                        char* buf, int buflen) {
    if (!name && Started()) return Refuse(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kHostByName;
    q.name = name ? name : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetHostByAddr(Hwnd window, uint32_t msg, const char* addr,
                                                        int len, int type, char* buf, int buflen) {
    if (Started()) {
        if (!addr || len < static_cast<int>(sizeof(uint32_t))) return Refuse(kWsaEfault);
        if (type != kAfInet) return Refuse(kWsaEafnosupport);
    }
    LookupQuery q;
    q.kind = LookupKind::kHostByAddr;
    if (addr) std::memcpy(&q.addr, addr, sizeof q.addr);
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetServByName(Hwnd window, uint32_t msg, const char* name,
                                                        const char* proto, char* buf, int buflen) {
    if (!name && Started()) return Refuse(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kServByName;
    q.name = name ? name : "";
    q.hasProto = proto != nullptr;
    q.proto = proto ? proto : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetServByPort(Hwnd window, uint32_t msg, int port,
                                                        const char* proto, char* buf, int buflen) {
    LookupQuery q;
    q.kind = LookupKind::kServByPort;
    q.number = port;
    q.hasProto = proto != nullptr;
    q.proto = proto ? proto : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetProtoByName(Hwnd window, uint32_t msg,
                                                         const char* name, char* buf, int buflen) {
    if (!name && Started()) return Refuse(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kProtoByName;
    q.name = name ? name : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetProtoByNumber(Hwnd window, uint32_t msg, int number,
                                                           char* buf, int buflen) {
    LookupQuery q;
    q.kind = LookupKind::kProtoByNumber;
    q.number = number;
    return Start(window, msg, std::move(q), buf, buflen);
}

int TESSARO_STDCALL entry::WSACancelAsyncRequest(Handle request) {
    if (!Started()) return Fail(kWsaNotInitialised);
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    auto handle = reinterpret_cast<uintptr_t>(request);
    for (auto it = p.lookups.begin(); it != p.lookups.end(); ++it) {
        if (it->handle != handle) continue;
        p.lookups.erase(it);
        return 0;
    }
    return Fail(kWsaEinval);  // unknown, or already completed
}

}  // namespace tessaro::wsock
