// Run-time loading of modules, after the Windows loader: a bare file name is looked for beside
// the platform library first, and the standard names of the Winsock and Remote Access DLLs find
// the provider and the simulated service that ship with the library. Winsock entries are bound
// by ordinal through the provider's export table, Remote Access ones by name.
#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/winsock_api.h"

namespace tessaro::platform {
namespace {

// Standard DLL names that our own modules stand in for on this platform.
struct Alias {
    const char* dllName;
    const char* fileName;
};
constexpr Alias kAliases[] = {
    {"WSOCK32.DLL", "libtessaro_wsock32.so"},
    {"WSOCK32", "libtessaro_wsock32.so"},
    {"RASAPI32.DLL", "libtessaro_rasapi32.so"},
    {"RASAPI32", "libtessaro_rasapi32.so"},
};

std::string OwnDirectory() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadLibrary), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

Module LoadLibrary(const char* fileName) {
    if (!fileName || !*fileName) return nullptr;
    std::string name = fileName;
    for (const auto& alias : kAliases) {
        if (strcasecmp(name.c_str(), alias.dllName) == 0) {
            name = alias.fileName;
            break;
        }
    }
    if (name.find('/') == std::string::npos) {
        std::string beside = OwnDirectory() + "/" + name;
        if (void* module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    }
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcByOrdinal(Module module, unsigned ordinal) {
    if (!module) return nullptr;
    auto table = reinterpret_cast<ws::ProviderExportFn>(dlsym(module, ws::kProviderExportSymbol));
    return table ? table(ordinal) : nullptr;
}

void* GetProcByName(Module module, const char* name) {
    return module && name ? dlsym(module, name) : nullptr;
}

bool GetModuleFileName(Module module, char* buffer, size_t size) {
    if (!module || !buffer || size == 0) return false;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
    char resolved[PATH_MAX];
    const char* path = realpath(map->l_name, resolved) ? resolved : map->l_name;
    if (std::strlen(path) + 1 > size) return false;
    std::strcpy(buffer, path);
    return true;
}

}  // namespace tessaro::platform
