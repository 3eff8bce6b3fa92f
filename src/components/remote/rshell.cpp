/*
 * Turns the shared engine into an rsh client. No password is sent: LocalUser is bound to
 * firstLogin_ and RemoteUser to secondLogin_, so the server reads local user, remote user,
 * command. Everything after the set-up, from choosing ports to raising events, is the engine's
 * work.
 */
#include "components/remote/rshell.h"

#include "frame/exports.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// The refusal texts follow the same order: the first belongs to LocalUser, the second to
// RemoteUser.
constexpr LoginTexts kLoginTexts = {kRshellLocalUserNulText, kRshellRemoteUserNulText};

// A caller compares events and results with the public constants while the engine uses its own, so
// a difference stops the build.
static_assert(TESSARO_RSHELL_CONNECT_DONE == kRemoteExecConnectDone &&
              TESSARO_RSHELL_CONNECTION_CLOSED == kRemoteExecConnectionClosed &&
              TESSARO_RSHELL_ERROR == kRemoteExecError &&
              TESSARO_RSHELL_STDERR == kRemoteExecStderr &&
              TESSARO_RSHELL_STDOUT == kRemoteExecStdout);
static_assert(TESSARO_RSHELL_BUSY == kRemoteExecBusy &&
              TESSARO_RSHELL_PRIVILEGED_PORT == kRemoteExecPrivilegedPort &&
              TESSARO_RSHELL_NUL_IN_VALUE == kRemoteExecNulInValue &&
              TESSARO_RSHELL_STRANGER_REFUSED == kRemoteExecStrangerRefused &&
              TESSARO_RSHELL_NO_STATUS == kRemoteExecNoStatus);

}  // namespace

bool Rshell::Initialize() {
    if (!RemoteExecClient::Initialize()) return false;
    // Only the address is kept, so the texts must outlive the client, as this namespace-scope
    // constant does.
    SetLoginTexts(kLoginTexts);
    remotePort_ = kRshellPort;
    return true;
}

std::span<const PropertyRow> Rshell::Properties() {
    using R = Rows<Rshell>;
    using N = ConnectionRows<Rshell>;
    using E = RemoteExecRows<Rshell>;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        E::LastSendCount(TESSARO_RSHELL_LAST_SEND_COUNT),
        E::Command(TESSARO_RSHELL_COMMAND),
        E::LineTerminator(TESSARO_RSHELL_LINE_TERMINATOR),
        E::StderrLineTerminator(TESSARO_RSHELL_STDERR_LINE_TERMINATOR),
        E::ErrorMessage(TESSARO_RSHELL_ERROR_MESSAGE),
        N::LocalHost(TESSARO_RSHELL_LOCAL_HOST),
        R::Text<&Rshell::firstLogin_>(TESSARO_RSHELL_LOCAL_USER, "LocalUser"),
        N::RemoteHost(TESSARO_RSHELL_REMOTE_HOST),
        N::RemotePort(TESSARO_RSHELL_REMOTE_PORT, kRshellPort),
        R::Text<&Rshell::secondLogin_>(TESSARO_RSHELL_REMOTE_USER, "RemoteUser"),
        N::SocketHandle(TESSARO_RSHELL_SOCKET_HANDLE),
        E::SendData(TESSARO_RSHELL_SEND_DATA),
        TESSARO_WINSOCK_PROPERTIES(Rshell, TESSARO_RSHELL_WINSOCK_FIRST),
    };
    return kRows;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(Rshell, tessaro::Rshell)
