// Winsock 1.1's blocking hooks. Blocking calls here simply block, so the hooks are kept and
// handed back but never called, and there is never a blocking call to cancel.
#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/provider.h"

namespace tessaro::wsock {
namespace {

intptr_t TESSARO_STDCALL DefaultBlockingHook() {
    return 0;
}

thread_local ws::BlockingHook currentHook = &DefaultBlockingHook;

}  // namespace

ws::BlockingHook TESSARO_STDCALL entry::WSASetBlockingHook(BlockingHook hook) {
    if (!Started()) {
        Fail(kWsaNotInitialised);
        return nullptr;
    }
    if (!hook) {
        Fail(kWsaEfault);
        return nullptr;
    }
    BlockingHook previous = currentHook;
    currentHook = hook;
    return previous;
}

int TESSARO_STDCALL entry::WSAUnhookBlockingHook() {
    if (!Started()) return Fail(kWsaNotInitialised);
    currentHook = &DefaultBlockingHook;
    return 0;
}

int TESSARO_STDCALL entry::WSACancelBlockingCall() {
    if (!Started()) return Fail(kWsaNotInitialised);
    return 0;
}

int TESSARO_STDCALL entry::WSAIsBlocking() {
    return 0;
}

}  // namespace tessaro::wsock
