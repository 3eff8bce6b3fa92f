// Rexec and Rshell instances with a callback recorder: the two share their events and most
// properties, so a case written once runs against either.
#pragma once

#include <string>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(Rexec);
TESSARO_TEST_EXPORTS(Rshell);

// What differs between the two: the property numbers and which login text is which.
struct RexecTraits {
    using Exports = RexecExports;
    static constexpr const char* kName = "Rexec";
    static constexpr int32_t kCommand = TESSARO_REXEC_COMMAND;
    static constexpr int32_t kLineTerminator = TESSARO_REXEC_LINE_TERMINATOR;
    static constexpr int32_t kStderrLineTerminator = TESSARO_REXEC_STDERR_LINE_TERMINATOR;
    static constexpr int32_t kErrorMessage = TESSARO_REXEC_ERROR_MESSAGE;
    static constexpr int32_t kRemoteHost = TESSARO_REXEC_REMOTE_HOST;
    static constexpr int32_t kRemotePort = TESSARO_REXEC_REMOTE_PORT;
    static constexpr int32_t kSocketHandle = TESSARO_REXEC_SOCKET_HANDLE;
    static constexpr int32_t kSendData = TESSARO_REXEC_SEND_DATA;
    static constexpr int32_t kLastSendCount = TESSARO_REXEC_LAST_SEND_COUNT;
    // The two login texts as sent: user name and password.
    static constexpr int32_t kFirstLogin = TESSARO_REXEC_REMOTE_USER;
    static constexpr int32_t kSecondLogin = TESSARO_REXEC_REMOTE_PASSWORD;
    static constexpr intptr_t kDefaultPort = 512;
};

struct RshellTraits {
    using Exports = RshellExports;
    static constexpr const char* kName = "Rshell";
    static constexpr int32_t kCommand = TESSARO_RSHELL_COMMAND;
    static constexpr int32_t kLineTerminator = TESSARO_RSHELL_LINE_TERMINATOR;
    static constexpr int32_t kStderrLineTerminator = TESSARO_RSHELL_STDERR_LINE_TERMINATOR;
    static constexpr int32_t kErrorMessage = TESSARO_RSHELL_ERROR_MESSAGE;
    static constexpr int32_t kRemoteHost = TESSARO_RSHELL_REMOTE_HOST;
    static constexpr int32_t kRemotePort = TESSARO_RSHELL_REMOTE_PORT;
    static constexpr int32_t kSocketHandle = TESSARO_RSHELL_SOCKET_HANDLE;
    static constexpr int32_t kSendData = TESSARO_RSHELL_SEND_DATA;
    static constexpr int32_t kLastSendCount = TESSARO_RSHELL_LAST_SEND_COUNT;
    // The two login texts as sent: the local user name and the remote one.
    static constexpr int32_t kFirstLogin = TESSARO_RSHELL_LOCAL_USER;
    static constexpr int32_t kSecondLogin = TESSARO_RSHELL_REMOTE_USER;
    static constexpr intptr_t kDefaultPort = 514;
};

// Event numbers shared by both.
inline constexpr int32_t kExecConnectDone = TESSARO_REXEC_CONNECT_DONE;
inline constexpr int32_t kExecClosed = TESSARO_REXEC_CONNECTION_CLOSED;
inline constexpr int32_t kExecError = TESSARO_REXEC_ERROR;
inline constexpr int32_t kExecStderr = TESSARO_REXEC_STDERR;
inline constexpr int32_t kExecStdout = TESSARO_REXEC_STDOUT;

template <class Traits>
class ExecClient : public ComponentClient<typename Traits::Exports> {
public:
    using Base = ComponentClient<typename Traits::Exports>;
    ExecClient()
        : Base({{kExecConnectDone, "is"},
                {kExecClosed, "is"},
                {kExecError, "is"},
                {kExecStderr, "bi"},
                {kExecStdout, "bi"}}) {}

    // Points the client at `port` on the loopback with its two login texts.
    void Target(uint16_t port, const std::string& first, const std::string& second) {
        this->SetText(Traits::kRemoteHost, "127.0.0.1");
        this->Set(Traits::kRemotePort, port);
        this->SetText(Traits::kFirstLogin, first);
        this->SetText(Traits::kSecondLogin, second);
    }
    intptr_t Run(const std::string& command) { return this->SetText(Traits::kCommand, command); }
    // Pumps until the command has ended.
    bool WaitEnd(int maxSteps = kMaxPumpSteps) {
        return this->PumpUntil([&] { return this->Count(kExecClosed) > 0; }, maxSteps);
    }
    // The output of a channel as the command wrote it: each complete line gets its line
    // feed back.
    std::string Output(int32_t event) const {
        std::string out;
        for (const auto& e : this->rec.events)
            if (e.number == event) out += e.bytes[0] + (e.values[1] ? "\n" : "");
        return out;
    }
    std::string Stdout() const { return Output(kExecStdout); }
    std::string Stderr() const { return Output(kExecStderr); }
    std::string ErrorMessage() { return this->Str(Traits::kErrorMessage); }
};

}  // namespace tessaro::test
