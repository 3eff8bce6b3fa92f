// The rexec client: runs one command on a remote host (port 512) under a user name and a
// password, with the command's error output on a second connection that the server opens.
#pragma once

#include <cstdint>
#include <span>

#include "components/remote/remote_exec_client.h"

namespace tessaro {

inline constexpr uint16_t kRexecPort = 512;
inline constexpr const char* kRexecUserNulText = "RemoteUser must not contain NUL.";
inline constexpr const char* kRexecPasswordNulText = "RemotePassword must not contain NUL.";

class Rexec final : public WithProperties<Rexec, RemoteExecClient> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events() { return SharedEvents(); }

    bool Initialize() override;
};

}  // namespace tessaro
