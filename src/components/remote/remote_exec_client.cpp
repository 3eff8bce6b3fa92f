/*
 * Runs one command at a time on a remote host over two TCP connections. RunCommand packs the
 * login, listens for the error channel, connects the main socket from a local port of its own and
 * sends the error port and the login; from there socket notifications drive the work.
 * HandleMessage sorts them between the main connection and the listener, and DataIn takes off the
 * status byte before output becomes events. The flags running_ and mainClosed_ tie the two
 * channels together, so that EndIfDone reports the end after the later one has closed.
 */
#include "components/remote/remote_exec_client.h"

#include <cstdio>
#include <cstring>

#include "net/messages.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

constexpr size_t kEventTextSize = 160;
constexpr size_t kPortTextSize = 8;
// Local ports of the main connection: the first try is kMainPortFirst + (tick mod this).
constexpr uint16_t kMainPortSpread = 450;

constexpr intptr_t Status(int code) {
    return code & 0xFFFF;
}

// A secret's bytes do not stay behind in memory given back.
void Wipe(TextValue& text) {
    if (!text.empty()) std::memset(text.data(), 0, text.size());
    text.Free();
}

const EventDef kEvents[] = {
    {"ConnectDone", {ParamType::Integer, ParamType::String}},
    {"ConnectionClosed", {ParamType::Integer, ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"Stderr", {ParamType::Binary, ParamType::Boolean}},
    {"Stdout", {ParamType::Binary, ParamType::Boolean}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

// Checks all three values before it touches `out`, so a refusal leaves `out` as it was. For bob,
// pw and ls the result is bob NUL pw NUL ls NUL, 4 + 3 + 3 = 10 bytes; an empty value still adds
// its NUL, which keeps the later ones in their place.
int ComposeLogin(const TextValue& first, const TextValue& second, const TextValue& command,
                 const LoginTexts& texts, TextValue* out, const char** refused) {
    const struct {
        const TextValue& value;
        const char* nulText;
    } fields[] = {{first, texts.firstNulText},
                  {second, texts.secondNulText},
                  {command, kRemoteExecCommandNulText}};
    for (const auto& f : fields) {
        if (std::memchr(f.value.c_str(), 0, f.value.size())) {
            *refused = f.nulText;
            return kRemoteExecNulInValue;
        }
    }
    out->Clear();
    for (const auto& f : fields)
        if (!out->Append(f.value.c_str(), f.value.size() + 1)) return kOutOfMemory;
    return 0;
}

// --- the error channel -----------------------------------------------------------------------

void StderrListener::OnConnect(int, const char*) {}

int StderrListener::DataIn(char* data, uint16_t length, bool lineComplete) {
    owner_.OnStderr(data, length, lineComplete);
    return 0;
}

// The code is dropped, since ConnectionClosed carries the main connection's. EndIfDone tests the
// listener's SocketOpen(), so the command can end here only if that already reads false.
void StderrListener::OnDisconnect(int, const char*) {
    owner_.ErrorChannelClosed();
}

void StderrListener::OnError(int code, const char* description) {
    owner_.OnError(code, description);
}

void StderrListener::OnPeerRefused(uint32_t address, uint16_t) {
    char text[kEventTextSize];
    std::snprintf(text, sizeof text, kRemoteExecStrangerRefusedFormat,
                  Winsock().inet_ntoa(ws::InAddr{address}));
    owner_.OnError(kRemoteExecStrangerRefused, text);
}

// --- lifecycle -------------------------------------------------------------------------------

bool RemoteExecClient::Initialize() {
    if (!DOVAre::Initialize()) return false;
    // No buffer-size properties here, so the system's own sizes apply.
    KeepSystemBufferSizes(true);
    if (SetLineTerminator(kLineFeed, 1) != 0) return false;
    if (!listener_.InitializeOn(window_)) return false;
    return listener_.SetLineTerminator(kLineFeed, 1) == 0;
}

void RemoteExecClient::Destroy() {
    listener_.Destroy();
    Wipe(firstLogin_);
    Wipe(secondLogin_);
    Wipe(login_);
    command_.Free();
    errorMessage_.Free();
    DOVAre::Destroy();
}

platform::LResult RemoteExecClient::HandleMessage(uint32_t message, platform::WParam wParam,
                                                  platform::LParam lParam) {
    // The handle counts only while the main socket is open; a late notification for a closed one
    // goes to the listener.
    if (message == kMsgStreamSocket && !(SocketOpen() && wParam == SocketHandle()))
        return listener_.HandleMessage(message, wParam, lParam);
    return DOVAre::HandleMessage(message, wParam, lParam);
}

const EventTable* RemoteExecClient::SharedEvents() {
    return &kEventTable;
}

// --- running a command -----------------------------------------------------------------------

int RemoteExecClient::RunCommand(const char* text) {
    ClearLastError();
    if (!text || !*text) return Abort();
    if (SocketOpen()) return Fail(kRemoteExecBusy, kRemoteExecBusyText);
    // The error channel of the last command, left open by the server, ends that command now.
    if (listener_.SocketOpen()) listener_.Close(0);
    listener_.StopListening();
    statusReceived_ = false;
    collectingError_ = false;
    errorMessage_.Clear();
    // A close completes in the background.
    linger_ = true;
    if (!command_.Assign(text)) return kOutOfMemory;
    // Refused before anything is opened.
    const char* refused = nullptr;
    int code = ComposeLogin(firstLogin_, secondLogin_, command_, *loginTexts_, &login_, &refused);
    if (code == kRemoteExecNulInValue) return Fail(code, refused);
    if (code != 0) return code;

    // Set before anything opens, so that a close during set-up already counts as this command's.
    // mainClosed_ may still be true from the last command and would let EndIfDone finish too
    // early.
    running_ = true;
    mainClosed_ = false;
    // The listener comes first because its port is the first thing SendLogin sends. A step runs
    // only if the ones before it returned 0.
    code = OpenErrorChannel();
    if (code == 0) code = ConnectFromOwnPort();
    if (code == 0) code = SendLogin();
    Wipe(login_);
    if (code != 0) {
        // CloseAll may change lastError_, so the text of the first failure is put back after it.
        // If the main connection never opened, mainClosed_ is still false and EndIfDone raises
        // nothing, hence running_ is cleared here.
        const char* failure = lastError_;
        CloseAll();
        running_ = false;
        lastError_ = failure;
    }
    return code;
}

int RemoteExecClient::BindFailure(int code, uint16_t port) {
    if (code == ws::kWsaEacces && port < kFirstUnprivilegedPort)
        return Fail(kRemoteExecPrivilegedPort, kRemoteExecPrivilegedPortText);
    return code;
}

int RemoteExecClient::OpenErrorChannel() {
    // Only the server may connect to it.
    listener_.SetExpectedPeer(remoteAddress_);
    // Only a port in use moves the search on; success or another error ends it. With 515 and 516
    // taken and 517 free, Listen runs three times.
    for (uint16_t port = kErrorPortFirst; port <= kPortLast; ++port) {
        const int code = listener_.Listen(port);
        if (code != ws::kWsaEaddrinuse) return BindFailure(code, port);
    }
    return ws::kWsaEaddrinuse;
}

int RemoteExecClient::ConnectFromOwnPort() {
    // Every port of the range is tried once, from one that the tick count picks.
    constexpr uint16_t kPorts = kPortLast - kMainPortFirst + 1;
    const uint16_t first = (platform::TickCount() & 0xFFFF) % kMainPortSpread;
    // With a tick remainder of 100 the tries run from 625 up to 999, then wrap to 525 and end at
    // 624, 475 in all. Ports 975 to 999 are never first, as the remainder stays below 450, but
    // later tries reach them.
    for (uint16_t n = 0; n < kPorts; ++n) {
        const uint16_t port = static_cast<uint16_t>(kMainPortFirst + (first + n) % kPorts);
        localPort_ = port;
        const int code = ConnectAndWait();
        if (code != ws::kWsaEaddrinuse) return BindFailure(code, port);
    }
    return ws::kWsaEaddrinuse;
}

int RemoteExecClient::SendLogin() {
    char port[kPortTextSize];
    const int n = std::snprintf(port, sizeof port, "%d", listener_.ListenPort());
    if (const int code = SendAll(port, n + 1)) return code;
    return SendAll(login_.c_str(), static_cast<int32_t>(login_.size()));
}

int RemoteExecClient::Abort() {
    command_.Clear();
    CloseAll();
    return 0;
}

void RemoteExecClient::CloseAll() {
    // While closing_ is set, OnDisconnect does not report a missing status byte, since the close
    // comes from this side.
    closing_ = true;
    listener_.StopListening();
    if (SocketOpen()) Close(0);
    if (listener_.SocketOpen()) listener_.Close(0);
    closing_ = false;
    EndIfDone();
}

int RemoteExecClient::SendInput(const char* data, int32_t length) {
    ClearLastError();
    return SendAll(data, length);
}

// --- what arrives ----------------------------------------------------------------------------

int RemoteExecClient::DataIn(char* data, uint16_t length, bool lineComplete) {
    if (!statusReceived_) {
        statusReceived_ = true;
        if (length == 0) {
            // An empty first line: the status byte was the terminator's first byte, and the
            // line it began ended at once.
            return 0;
        }
        // With a line feed as terminator, a zero status followed by hello comes as one line of 6
        // bytes and leaves 5 for Stdout. A non-zero status marks the rest of the line as the
        // server's refusal, which goes to ErrorMessage and to Stdout alike.
        collectingError_ = data[0] != 0;
        ++data;
        --length;
        // The status byte alone in a chunk (no terminator): nothing to report yet.
        if (length == 0 && LineTerminatorLength() == 0) return 0;
    }
    if (collectingError_) CollectErrorMessage(data, length, lineComplete);
    OnStdout(data, length, lineComplete);
    return 0;
}

void RemoteExecClient::CollectErrorMessage(const char* data, uint16_t length, bool lineComplete) {
    // The refusal is the rest of the line the status byte began, across pieces; without a
    // terminator the data comes in chunks, and the line ends at its line feed.
    size_t take = length;
    bool ends = lineComplete;
    if (LineTerminatorLength() == 0) {
        const void* lf = std::memchr(data, '\n', length);
        ends = lf != nullptr;
        if (lf) take = static_cast<size_t>(static_cast<const char*>(lf) - data);
    }
    // Cannot go below zero, since each append is cut to the room left. Once the message is full,
    // take is 0 but the end of the line is still looked for.
    const size_t room = kMaxErrorMessageLength - errorMessage_.size();
    if (take > room) take = room;
    if (!errorMessage_.Append(data, take)) OnError(kOutOfMemory, kDataInOutOfMemoryText);
    if (ends) collectingError_ = false;
}

void RemoteExecClient::OnStdout(char* data, uint16_t length, bool lineComplete) {
    Raise(kRemoteExecStdout, {EventParam::BinNul(data, length), EventParam::Bool(lineComplete)});
}

void RemoteExecClient::OnStderr(char* data, uint16_t length, bool lineComplete) {
    Raise(kRemoteExecStderr, {EventParam::BinNul(data, length), EventParam::Bool(lineComplete)});
}

void RemoteExecClient::OnConnect(int code, const char* description) {
    Raise(kRemoteExecConnectDone, {EventParam::Int(Status(code)), EventParam::Str(description)});
}

void RemoteExecClient::OnError(int code, const char* description) {
    Raise(kRemoteExecError, {EventParam::Int(code), EventParam::Str(description)});
}

void RemoteExecClient::OnDisconnect(int code, const char* description) {
    // Kept because the error channel may still be open; EndIfDone raises them later. A null
    // description becomes an empty text, and a long one is cut to the buffer.
    closeCode_ = code;
    std::snprintf(closeText_, sizeof closeText_, "%s", description ? description : "");
    mainClosed_ = true;
    if (running_ && !statusReceived_ && !closing_)
        OnError(kRemoteExecNoStatus, kRemoteExecNoStatusText);
    if (running_) {
        EndIfDone();
        return;
    }
    Raise(kRemoteExecConnectionClosed,
          {EventParam::Int(Status(closeCode_)), EventParam::Str(closeText_)});
}

void RemoteExecClient::ErrorChannelClosed() {
    EndIfDone();
}

void RemoteExecClient::EndIfDone() {
    // OnDisconnect, ErrorChannelClosed and CloseAll all come here, and the call that finds both
    // channels closed reports the end. A server that never opened the error channel leaves only
    // the listening port, which is shut below.
    if (!running_ || !mainClosed_ || listener_.SocketOpen()) return;
    listener_.StopListening();
    // Cleared before the event, so that a handler that starts another command does not have its
    // flag wiped afterwards.
    running_ = false;
    collectingError_ = false;
    Raise(kRemoteExecConnectionClosed,
          {EventParam::Int(Status(closeCode_)), EventParam::Str(closeText_)});
}

// --- properties ------------------------------------------------------------------------------

intptr_t RemoteExecClient::GetLineTerminator(int32_t, int32_t* length) {
    *length = LineTerminatorLength();
    // The length is returned apart from the pointer, because a Binary value may hold a NUL.
    return AsValue(LineTerminator());
}

intptr_t RemoteExecClient::GetStderrLineTerminator(int32_t, int32_t* length) {
    *length = listener_.LineTerminatorLength();
    return AsValue(listener_.LineTerminator());
}

int RemoteExecClient::SetStderrLineTerminator(const char* bytes, int32_t length) {
    ClearLastError();
    return listener_.SetLineTerminator(bytes, length);
}

}  // namespace tessaro
