/*
 * Loads the Remote Access library and looks up its entry points by name, keeping them only when
 * all that the system should have were found.
 */
#include "components/dialup/remote_access_library.h"

#include <string_view>

namespace tessaro {
namespace {

constexpr uint32_t kFirstCredentialsMajor = 4;

template <class F>
bool BindEntry(platform::Module module, const char* name, F* entry) {
    *entry = reinterpret_cast<F>(platform::GetProcByName(module, name));
    return *entry != nullptr;
}

}  // namespace

// Windows NT 3.51 gives false and NT 4.0 true; other platforms give false at any version.
bool SystemHasCredentials(const platform::OsVersion& version) {
    return version.platform == platform::kOsPlatformWindowsNt &&
           version.major >= kFirstCredentialsMajor;
}

int RemoteAccessLibrary::Bind(const char** text) {
    if (bound_) return 0;
    if (!module_) module_ = platform::LoadRemoteAccessLibrary();
    if (!module_) {
        *text = kRasLoadFailedText;
        return kRasLoadFailed;
    }
    const bool credentials = SystemHasCredentials(platform::QueryOsVersion());
    // Filled locally first, so a partly bound table does not reach api_.
    RemoteAccessTable api;
    bool all = true;
#define TESSARO_RAS_BIND(result, name, params)                          \
    if (std::string_view(#name) != "RasGetCredentialsA" || credentials) \
        all = BindEntry(module_, #name, &api.name) && all;
    TESSARO_RAS_ENTRIES(TESSARO_RAS_BIND)
#undef TESSARO_RAS_BIND
    if (!all) {
        *text = kRasFunctionsMissingText;
        return kRasFunctionsMissing;
    }
    // Set together with bound_, which makes later calls return at once.
    api_ = api;
    bound_ = true;
    return 0;
}

}  // namespace tessaro
