// The Remote Access library of one dial-up component: loaded on first use and bound by name;
// it stays loaded. The credentials entry exists only from Windows NT 4.0 on and is bound only
// there; elsewhere it stays null.
#pragma once

#include "platform/platform.h"
#include "platform/remote_access_api.h"
#include "platform/system.h"

namespace tessaro {

inline constexpr int kRasLoadFailed = 300;
inline constexpr int kRasFunctionsMissing = 301;
inline constexpr const char* kRasLoadFailedText = "Can't load the RASAPI library.";
inline constexpr const char* kRasFunctionsMissingText =
    "Can't access the functions of RASAPI library. Corrupted file?";

struct RemoteAccessTable {
#define TESSARO_RAS_FIELD(result, name, params) result(TESSARO_STDCALL* name) params = nullptr;
    TESSARO_RAS_ENTRIES(TESSARO_RAS_FIELD)
#undef TESSARO_RAS_FIELD
};

class RemoteAccessLibrary {
public:
    // 0 when bound (now or before); else kRasLoadFailed or kRasFunctionsMissing with its text
    // in *text, and a later call tries again.
    int Bind(const char** text);
    bool Bound() const { return bound_; }
    const RemoteAccessTable& Api() const { return api_; }
    bool HasCredentials() const { return api_.RasGetCredentialsA != nullptr; }

private:
    platform::Module module_ = nullptr;
    RemoteAccessTable api_;
    bool bound_ = false;
};

// Whether the system has the credentials entry: Windows NT with a major version above 3.
bool SystemHasCredentials(const platform::OsVersion& version);

}  // namespace tessaro
