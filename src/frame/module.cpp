// What happens when the library is attached to and detached from a process.
#include "net/socket_window.h"
#include "net/winsock_library.h"
#include "platform/platform.h"

namespace tessaro {
namespace {
platform::Module g_module = nullptr;
}

void ModuleAttach(platform::Module self) {
    g_module = self;
    ResetWinsockLibrary();
}

void ModuleDetach() {
    UnregisterSocketWindowClass();
}

}  // namespace tessaro
