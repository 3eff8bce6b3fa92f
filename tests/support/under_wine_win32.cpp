#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "under_wine.h"

namespace tessaro::test {

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace tessaro::test
