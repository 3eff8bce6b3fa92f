// `tessaro rexec` and `tessaro rsh`: one command on a remote host through the Rexec or Rshell
// component. Its standard output and error output go to this process's, as they come; the
// exit status is 1 when the server refused the command (its reason goes to standard error).
// Standard input is not passed on: the command sees it end only when the connection does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "datagram_events.h"
#include "terminal.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

constexpr const char* kPasswordVariable = "TESSARO_REXEC_PASSWORD";

// Rexec and Rshell number their events and shared properties alike.
static_assert(TESSARO_REXEC_STDOUT == TESSARO_RSHELL_STDOUT &&
              TESSARO_REXEC_STDERR == TESSARO_RSHELL_STDERR &&
              TESSARO_REXEC_CONNECTION_CLOSED == TESSARO_RSHELL_CONNECTION_CLOSED &&
              TESSARO_REXEC_ERROR == TESSARO_RSHELL_ERROR &&
              TESSARO_REXEC_COMMAND == TESSARO_RSHELL_COMMAND &&
              TESSARO_REXEC_LINE_TERMINATOR == TESSARO_RSHELL_LINE_TERMINATOR &&
              TESSARO_REXEC_STDERR_LINE_TERMINATOR == TESSARO_RSHELL_STDERR_LINE_TERMINATOR &&
              TESSARO_REXEC_ERROR_MESSAGE == TESSARO_RSHELL_ERROR_MESSAGE &&
              TESSARO_REXEC_REMOTE_PORT == TESSARO_RSHELL_REMOTE_PORT);

const ComponentApi kRexec = TESSARO_CLI_API(Rexec, "tessaro rexec");
const ComponentApi kRshell = TESSARO_CLI_API(Rshell, "tessaro rsh");

struct Run {
    const ComponentApi* api = nullptr;
    TessaroInstance* handle = nullptr;
    bool ended = false;
    bool failed = false;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    auto* run = reinterpret_cast<Run*>(cookie);
    const auto* text = reinterpret_cast<const char*>(values[0]);
    switch (event) {
        case TESSARO_REXEC_STDOUT: {
            // After a refusing status byte the text is the server's reason.
            const auto* reason = reinterpret_cast<const char*>(
                run->api->get(run->handle, TESSARO_REXEC_ERROR_MESSAGE, 0, nullptr));
            FILE* to = reason && *reason ? stderr : stdout;
            std::fwrite(text, 1, static_cast<size_t>(lengths[0]), to);
            std::fflush(to);
            break;
        }
        case TESSARO_REXEC_STDERR:
            std::fwrite(text, 1, static_cast<size_t>(lengths[0]), stderr);
            std::fflush(stderr);
            break;
        case TESSARO_REXEC_ERROR:
            std::fprintf(stderr, "%s: error %ld: %s\n", run->api->command,
                         static_cast<long>(values[0]), reinterpret_cast<const char*>(values[1]));
            run->failed = true;
            break;
        case TESSARO_REXEC_CONNECTION_CLOSED:
            run->ended = true;
            break;
        default:
            break;
    }
    return 0;
}

const char* CurrentUser() {
    for (const char* name : {"USER", "LOGNAME", "USERNAME"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "";
}

struct Arguments {
    long port = 0;
    std::string user, localUser, host, command;
};

// [--port N] [--user NAME] [--local-user NAME] HOST COMMAND...: the command's words are
// passed on as they are, options among them included.
bool Parse(int argc, char** argv, bool rsh, Arguments* a) {
    int i = 0;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (i + 1 >= argc) return false;
        const std::string name = argv[i] + 2;
        if (name == "port")
            a->port = std::strtol(argv[i + 1], nullptr, 10);
        else if (name == "user")
            a->user = argv[i + 1];
        else if (name == "local-user" && rsh)
            a->localUser = argv[i + 1];
        else
            return false;
    }
    if (argc - i < 2 || a->port < 0 || a->port > 65535) return false;
    a->host = argv[i++];
    for (; i < argc; ++i) a->command += (a->command.empty() ? "" : " ") + std::string(argv[i]);
    return true;
}

// The properties that differ: the remote host's and the two login texts'.
struct Login {
    int32_t host, first, second;
};

int Execute(const ComponentApi& api, const Arguments& a, const Login& login,
            const std::string& first, const std::string& second) {
    // The command's bytes pass through unchanged.
    UseBinaryMode(stdout);
    UseBinaryMode(stderr);
    Run run;
    run.api = &api;
    Instance client(api, reinterpret_cast<intptr_t>(&run), &OnEvent);
    if (!client.Valid()) return 1;
    run.handle = client.Handle();  // the callback reads ErrorMessage through it
    // Empty terminators: output as it comes, byte for byte.
    if (!client.Text(login.host, a.host) ||
        (a.port != 0 && !client.Set(TESSARO_REXEC_REMOTE_PORT, a.port)) ||
        !client.Set(TESSARO_REXEC_LINE_TERMINATOR, 0) ||
        !client.Set(TESSARO_REXEC_STDERR_LINE_TERMINATOR, 0) || !client.Text(login.first, first) ||
        !client.Text(login.second, second) || !client.Text(TESSARO_REXEC_COMMAND, a.command))
        return 1;
    while (!run.ended) client.DoEvents();
    const auto* reason = reinterpret_cast<const char*>(client.Get(TESSARO_REXEC_ERROR_MESSAGE));
    return (reason && *reason) || run.failed ? 1 : 0;
}

}  // namespace

int RunRexec(int argc, char** argv) {
    Arguments a;
    if (!Parse(argc, argv, false, &a)) return UsageError("rexec");
    if (a.user.empty()) a.user = CurrentUser();
    std::string password;
    if (const char* value = std::getenv(kPasswordVariable)) {
        password = value;
    } else if (!ReadSecret("Password: ", &password)) {
        std::fprintf(stderr, "tessaro rexec: no password: set %s or run it on a terminal\n",
                     kPasswordVariable);
        return 2;
    }
    const Login login{TESSARO_REXEC_REMOTE_HOST, TESSARO_REXEC_REMOTE_USER,
                      TESSARO_REXEC_REMOTE_PASSWORD};
    return Execute(kRexec, a, login, a.user, password);
}

int RunRsh(int argc, char** argv) {
    Arguments a;
    if (!Parse(argc, argv, true, &a)) return UsageError("rsh");
    if (a.localUser.empty()) a.localUser = CurrentUser();
    if (a.user.empty()) a.user = a.localUser;
    const Login login{TESSARO_RSHELL_REMOTE_HOST, TESSARO_RSHELL_LOCAL_USER,
                      TESSARO_RSHELL_REMOTE_USER};
    return Execute(kRshell, a, login, a.localUser, a.user);
}

}  // namespace tessaro::cli
