// What happens when the library is attached to and detached from a process. The module handle
// itself is the platform's to keep: its backend registers the window class in that module.
#include "net/socket_window.h"
#include "net/winsock_library.h"
#include "platform/platform.h"

namespace tessaro {

void ModuleAttach(platform::Module) {
    ResetWinsockLibrary();
}

void ModuleDetach() {
    UnregisterSocketWindowClass();
}

}  // namespace tessaro
