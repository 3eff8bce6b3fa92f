// The remote-execution engine shared by the rexec and rsh clients: it listens for the server's
// error-output connection, connects from a local port of its own range, sends the error port,
// the two login texts and the command, each ended by a NUL, then reports the command's
// standard output (after the server's status byte) and its error output as events until the
// server closes.
#pragma once

#include <cstdint>
#include <span>

#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/data_listener.h"
#include "net/dovare.h"

namespace tessaro {

class RemoteExecClient;

// The error channel's listening ports, and the main connection's local ports.
inline constexpr uint16_t kErrorPortFirst = 515;
inline constexpr uint16_t kMainPortFirst = 525;
inline constexpr uint16_t kPortLast = 999;
// Privileged ports end here: binding one below needs privileges on most systems.
inline constexpr uint16_t kFirstUnprivilegedPort = 1024;

inline constexpr int kRemoteExecBusy = 104;
inline constexpr const char* kRemoteExecBusyText = "Busy executing current command.";
inline constexpr int kRemoteExecPrivilegedPort = 192;
inline constexpr const char* kRemoteExecPrivilegedPortText =
    "A local port below 1024 was refused: binding one needs privileges this process does not "
    "have.";
// The server reads each value up to its NUL: one with a NUL inside would hand it the rest as
// the next value.
inline constexpr int kRemoteExecNulInValue = 193;
inline constexpr const char* kRemoteExecCommandNulText = "Command must not contain NUL.";
// Error event: a connection to the error channel from another address than the server's was
// reset. One %s: that address.
inline constexpr int kRemoteExecStrangerRefused = 194;
inline constexpr const char* kRemoteExecStrangerRefusedFormat =
    "Refused an error-output connection from %s: it is not the server.";
// Error event: the server closed the connection before its status byte (rexecd does so for a
// wrong password), so the command did not run; without it that would look like a command
// that ran and wrote nothing.
inline constexpr int kRemoteExecNoStatus = 195;
inline constexpr const char* kRemoteExecNoStatusText =
    "The server closed the connection without a status byte: the command did not run.";
// ErrorMessage keeps at most this much of the server's refusal.
inline constexpr size_t kMaxErrorMessageLength = 2048;
inline constexpr const char* kLineFeed = "\n";

// The events, the same numbers for every client of the engine.
inline constexpr int kRemoteExecConnectDone = 1;
inline constexpr int kRemoteExecConnectionClosed = 2;
inline constexpr int kRemoteExecError = 3;
inline constexpr int kRemoteExecStderr = 4;
inline constexpr int kRemoteExecStdout = 5;

// The values sent after the connection is up, with the names of the two login texts for the
// refusal texts of a value that holds a NUL.
struct LoginTexts {
    const char* firstNulText;
    const char* secondNulText;
};

// The login texts and the command as the server reads them, each ended by a NUL, into `out`.
// kRemoteExecNulInValue, with `refused` pointing at the refusal text, when one of them holds a
// NUL itself; kOutOfMemory when `out` cannot grow; otherwise 0.
int ComposeLogin(const TextValue& first, const TextValue& second, const TextValue& command,
                 const LoginTexts& texts, TextValue* out, const char** refused);

// The error-output channel: a listener on the owner's window that accepts the server's one
// connection (and only from the server's address) and hands what arrives to the owner.
class StderrListener final : public DataListener {
public:
    explicit StderrListener(RemoteExecClient& owner) : owner_(owner) {}

    void OnConnect(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    void OnPeerRefused(uint32_t address, uint16_t port) override;

private:
    RemoteExecClient& owner_;
};

class RemoteExecClient : public DOVAre {
public:
    bool Initialize() override;
    void Destroy() override;
    // The main socket's notifications go to the stream connection, all others to the error
    // channel.
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    // The status byte, the server's refusal, then standard output.
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnConnect(int code, const char* description) override;
    // The command has ended once the main connection has closed and the error channel has
    // closed too (or was never opened): what the server wrote to either is all delivered by
    // then. Only then is ConnectionClosed raised, with the main connection's code.
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;

    // --- added slots: each raises its event ------------------------------------------------
    virtual void OnStdout(char* data, uint16_t length, bool lineComplete);
    virtual void OnStderr(char* data, uint16_t length, bool lineComplete);

    // --- the properties the clients share ---------------------------------------------------
    // A non-empty text runs it as a command; an empty one aborts the running one.
    int RunCommand(const char* text);
    const char* CommandText() const { return command_.c_str(); }
    // Standard input: returns once all of it is taken (10057 without a connection).
    int SendInput(const char* data, int32_t length);
    const char* ErrorMessage() const { return errorMessage_.c_str(); }
    intptr_t GetLineTerminator(int32_t index, int32_t* length);
    intptr_t GetStderrLineTerminator(int32_t index, int32_t* length);
    int SetStderrLineTerminator(const char* bytes, int32_t length);

    static const EventTable* SharedEvents();

protected:
    // What the client calls its two login texts (for the NUL refusals).
    void SetLoginTexts(const LoginTexts& texts) { loginTexts_ = &texts; }

    TextValue firstLogin_;
    TextValue secondLogin_;

private:
    friend class StderrListener;

    int Abort();
    // Everything opened for a command comes down: the listener, both connections.
    void CloseAll();
    int OpenErrorChannel();
    int ConnectFromOwnPort();
    int SendLogin();
    // A Winsock refusal to bind a port below 1024 said as what it is.
    int BindFailure(int code, uint16_t port);
    void CollectErrorMessage(const char* data, uint16_t length, bool lineComplete);
    void ErrorChannelClosed();
    // Raises ConnectionClosed once both channels are done.
    void EndIfDone();

    StderrListener listener_{*this};
    const LoginTexts* loginTexts_ = nullptr;
    TextValue command_;
    TextValue errorMessage_;
    TextValue login_;
    bool statusReceived_ = false;
    bool collectingError_ = false;  // after a non-zero status byte, until the line ends
    bool running_ = false;          // a command was started and its end not yet reported
    bool mainClosed_ = false;
    bool closing_ = false;  // this side closes (an abort, a failed set-up)
    int closeCode_ = 0;
    char closeText_[kErrorTextBufferSize] = {};
};

// The rows the clients of the engine state alike.
template <class C>
struct RemoteExecRows {
    using R = Rows<C>;
    using E = RemoteExecClient;

    static constexpr PropertyRow LastSendCount(int32_t id) {
        return R::template Bound<&TcpConnection::LastSendCount>(id, "LastSendCount",
                                                                ParamType::Integer);
    }
    static constexpr PropertyRow Command(int32_t id) {
        return R::template Bound<&E::CommandText, &E::RunCommand>(id, "Command", ParamType::String);
    }
    static constexpr PropertyRow LineTerminator(int32_t id) {
        return R::template Bound<&E::GetLineTerminator, &TcpConnection::SetLineTerminator>(
            id, "LineTerminator", ParamType::Binary);
    }
    static constexpr PropertyRow StderrLineTerminator(int32_t id) {
        return R::template Bound<&E::GetStderrLineTerminator, &E::SetStderrLineTerminator>(
            id, "StderrLineTerminator", ParamType::Binary);
    }
    static constexpr PropertyRow ErrorMessage(int32_t id) {
        return R::template Bound<&E::ErrorMessage>(id, "ErrorMessage", ParamType::String);
    }
    static constexpr PropertyRow SendData(int32_t id) {
        return R::template Bound<nullptr, &E::SendInput>(id, "SendData", ParamType::Binary);
    }
};

}  // namespace tessaro
