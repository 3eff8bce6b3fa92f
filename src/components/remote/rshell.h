// The rsh client: runs one command on a remote host (port 514) as a remote user that trusts the
// local user, with the command's error output on a second connection that the server opens.
// The server believes the local user name only from a privileged port, which the engine's
// ports are.
#pragma once

#include <cstdint>
#include <span>

#include "components/remote/remote_exec_client.h"

namespace tessaro {

inline constexpr uint16_t kRshellPort = 514;
inline constexpr const char* kRshellLocalUserNulText = "LocalUser must not contain NUL.";
inline constexpr const char* kRshellRemoteUserNulText = "RemoteUser must not contain NUL.";

class Rshell final : public WithProperties<Rshell, RemoteExecClient> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events() { return SharedEvents(); }

    bool Initialize() override;
};

}  // namespace tessaro
