/*
 * Turns the shared engine into an rexec client. The engine sends firstLogin_ and then
 * secondLogin_, so binding RemoteUser to the first and RemotePassword to the second gives the
 * order user, password, command. Initialize has to run before a command does, because RunCommand
 * reads the login texts that it sets.
 */
#include "components/remote/rexec.h"

#include "frame/exports.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// Same order as the login fields, so that a NUL in the password is refused with the password's
// text.
constexpr LoginTexts kLoginTexts = {kRexecUserNulText, kRexecPasswordNulText};

// The engine raises and returns its own numbers, so the public constants must equal them or the
// build stops.
static_assert(TESSARO_REXEC_CONNECT_DONE == kRemoteExecConnectDone &&
              TESSARO_REXEC_CONNECTION_CLOSED == kRemoteExecConnectionClosed &&
              TESSARO_REXEC_ERROR == kRemoteExecError &&
              TESSARO_REXEC_STDERR == kRemoteExecStderr &&
              TESSARO_REXEC_STDOUT == kRemoteExecStdout);
static_assert(TESSARO_REXEC_BUSY == kRemoteExecBusy &&
              TESSARO_REXEC_PRIVILEGED_PORT == kRemoteExecPrivilegedPort &&
              TESSARO_REXEC_NUL_IN_VALUE == kRemoteExecNulInValue &&
              TESSARO_REXEC_STRANGER_REFUSED == kRemoteExecStrangerRefused &&
              TESSARO_REXEC_NO_STATUS == kRemoteExecNoStatus);

}  // namespace

bool Rexec::Initialize() {
    if (!RemoteExecClient::Initialize()) return false;
    SetLoginTexts(kLoginTexts);
    remotePort_ = kRexecPort;
    return true;
}

std::span<const PropertyRow> Rexec::Properties() {
    using R = Rows<Rexec>;
    using N = ConnectionRows<Rexec>;
    using E = RemoteExecRows<Rexec>;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        E::LastSendCount(TESSARO_REXEC_LAST_SEND_COUNT),
        E::Command(TESSARO_REXEC_COMMAND),
        E::LineTerminator(TESSARO_REXEC_LINE_TERMINATOR),
        E::StderrLineTerminator(TESSARO_REXEC_STDERR_LINE_TERMINATOR),
        E::ErrorMessage(TESSARO_REXEC_ERROR_MESSAGE),
        N::LocalHost(TESSARO_REXEC_LOCAL_HOST),
        N::RemoteHost(TESSARO_REXEC_REMOTE_HOST),
        R::Text<&Rexec::secondLogin_>(TESSARO_REXEC_REMOTE_PASSWORD, "RemotePassword"),
        N::RemotePort(TESSARO_REXEC_REMOTE_PORT, kRexecPort),
        R::Text<&Rexec::firstLogin_>(TESSARO_REXEC_REMOTE_USER, "RemoteUser"),
        N::SocketHandle(TESSARO_REXEC_SOCKET_HANDLE),
        E::SendData(TESSARO_REXEC_SEND_DATA),
        TESSARO_WINSOCK_PROPERTIES(Rexec, TESSARO_REXEC_WINSOCK_FIRST),
    };
    // The rows are static, so the span stays valid after the return.
    return kRows;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(Rexec, tessaro::Rexec)
