#include "net/dovare.h"

#include <cstdio>
#include <cstring>

#include "net/command_text.h"
#include "net/header_line.h"
#include "net/messages.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

constexpr char kDot = '.';
// Room for an Error event's text built around a connection failure's description.
constexpr size_t kEventTextSize = 160;

}  // namespace

// --- lifecycle -------------------------------------------------------------------------------

bool DOVAre::Initialize() {
    replyPending_ = false;
    pauseAfterReply_ = true;
    notificationCode_ = 0;
    localFile_.Clear();
    replyText_.Clear();
    state_ = MessageState::ReplyLines;
    byteCount_ = 0;
    headerLine_.Clear();
    lineTooLong_ = false;
    if (!TcpConnection::Initialize()) return false;
    // A host need not pump between actions, so a broken connection is not left for a close
    // notification to report.
    SetCloseOnConnectionError(true);
    return true;
}

void DOVAre::Destroy() {
    // A wait further up the caller's stack ends.
    platform::PostMessage(window_, kMsgInterrupt, 0, 0);
    replyText_.Free();
    file_.Close();
    localFile_.Free();
    headerLine_.Free();
    commandLine_.Free();
    rawCommand_.Free();
    TcpConnection::Destroy();
}

platform::LResult DOVAre::HandleMessage(uint32_t message, platform::WParam wParam,
                                        platform::LParam lParam) {
    if (message == kMsgInterrupt) {
        if (ownNotices_ > 0) --ownNotices_;
        return 0;
    }
    return TcpConnection::HandleMessage(message, wParam, lParam);
}

intptr_t DOVAre::DoEvents() {
    return Step() ? 1 : 0;
}

bool DOVAre::Step() {
    const char* before = lastError_;
    if (WaitStep(*this)) return true;
    // Compared by text: the constant's literal need not have one address in every module.
    if (ownNotices_ > 0 && lastError_ && std::strcmp(lastError_, kInterruptedStepText) == 0 &&
        platform::IsWindow(window_)) {
        --ownNotices_;
        lastError_ = before;
        return true;
    }
    if (interruptsAsked_ > interruptsTaken_) ++interruptsTaken_;
    return false;
}

void DOVAre::RequestInterrupt() {
    ++interruptsAsked_;
    PostInterrupt(*this);
}

void DOVAre::ActionEnded() {
    if (interruptsAsked_ > interruptsTaken_) ownNotices_ += interruptsAsked_ - interruptsTaken_;
    interruptsAsked_ = interruptsTaken_ = 0;
}

void DOVAre::PostNotice() {
    // Posted without PostInterrupt's text: the wait that ends reports its own failure.
    ++ownNotices_;
    platform::PostMessage(window_, kMsgInterrupt, 0, 0);
}

void DOVAre::Resume() {
    const bool resumed = !receiveEnabled_;
    receiveEnabled_ = true;
    if (resumed && connected_)
        platform::PostMessage(window_, kMsgStreamSocket, socket_,
                              ws::MakeSelectLParam(ws::kFdRead, 0));
}

// --- hooks -----------------------------------------------------------------------------------

void DOVAre::ConnectDone(int code) {
    notificationCode_ = code & 0xFFFF;
    if (notificationCode_ != 0) PostNotice();
    TcpConnection::ConnectDone(code);
}

void DOVAre::CloseDone(int code) {
    notificationCode_ = code & 0xFFFF;
    if (replyPending_) PostNotice();
    CloseLocalFile();
    TcpConnection::CloseDone(code);
}

int DOVAre::OnSendProgress(int32_t) {
    return 0;
}
int DOVAre::PollWait() {
    return 0;
}
void DOVAre::OnHeaderLine(const char*, const char*) {}
void DOVAre::OnHeadersEnd() {}
void DOVAre::OnBodyLine(int32_t, char*, uint16_t) {}
void DOVAre::OnMessageEnd() {}
void DOVAre::OnTrace(int direction, const char* text) {
    if (reports_) Raise(reports_->traceEvent, {EventParam::Int(direction), EventParam::Str(text)});
}

void DOVAre::OnError(int code, const char* description) {
    if (reports_)
        Raise(reports_->errorEvent, {EventParam::Int(code), EventParam::Str(description)});
}

// --- received lines --------------------------------------------------------------------------

int DOVAre::DataIn(char* data, uint16_t length, bool lineComplete) {
    switch (state_) {
        case MessageState::ReplyLines:
            CollectReply(data, length, lineComplete);
            break;
        case MessageState::HeaderLines:
            HeaderIn(data, length, lineComplete);
            break;
        case MessageState::BodyLines:
            BodyIn(data, length, lineComplete);
            break;
    }
    return 0;
}

void DOVAre::CollectReply(const char* data, uint16_t length, bool lineComplete) {
    if (lineTooLong_) return;
    if (replyText_.size() + length > kMaxCollectedLineLength) {
        // Nothing more is read: the wait fails and the connection goes with the rest.
        lineTooLong_ = true;
        replyPending_ = false;
        Pause();
        return;
    }
    if (!replyText_.Append(data, length)) OnError(kOutOfMemory, kDataInOutOfMemoryText);
    if (!lineComplete) return;
    replyPending_ = false;
    // The next line stays buffered until someone is ready for it.
    if (pauseAfterReply_) Pause();
}

void DOVAre::HeaderIn(char* data, uint16_t length, bool lineComplete) {
    // A message need not have an empty line after its header: "." ends it here too.
    if (TakeDots(data, length, lineComplete)) return;
    byteCount_ += length + (lineComplete ? 2 : 0);
    if (lineComplete && length == 0 && headerLine_.empty()) {
        state_ = MessageState::BodyLines;
        OnHeadersEnd();
        return;
    }
    // The pieces of a header line longer than the buffer are reported as the one line they
    // are: reported one by one, the later ones would be split at colons in the middle.
    if (lineTooLong_) return;
    if (headerLine_.size() + length > kMaxCollectedLineLength) {
        lineTooLong_ = true;
        Pause();
        return;
    }
    if (!headerLine_.Append(data, length)) {
        OnError(kOutOfMemory, kDataInOutOfMemoryText);
        headerLine_.Clear();
        return;
    }
    if (lineComplete) ReportHeaderLine();
}

void DOVAre::ReportHeaderLine() {
    const HeaderLineParts parts = SplitHeaderLine(headerLine_.data(), headerLine_.size());
    OnHeaderLine(parts.field, parts.value);
    headerLine_.Clear();
}

bool DOVAre::TakeDots(char*& data, uint16_t& length, bool lineComplete) {
    if (dotPending_) {
        // The lone dot that began the line: the end of the message when nothing follows it on
        // that line, otherwise the stuffing dot, which is dropped.
        dotPending_ = false;
        if (lineComplete && length == 0) {
            EndMessage();
            return true;
        }
        lineStart_ = false;
    }
    // Dots are special only at the start of a line, never at the start of a line's rest.
    if (lineStart_ && length > 0 && data[0] == kDot) {
        if (length == 1) {
            if (lineComplete)
                EndMessage();
            else
                dotPending_ = true;
            return true;
        }
        ++data;
        --length;
    }
    lineStart_ = lineComplete;
    return false;
}

void DOVAre::BodyIn(char* data, uint16_t length, bool lineComplete) {
    if (TakeDots(data, length, lineComplete)) return;
    byteCount_ += length + (lineComplete ? 2 : 0);
    if (file_.IsOpen()) {
        WriteLocalFile(data, length);
        if (lineComplete) WriteLocalFile(kCrLf, 2);
    }
    OnBodyLine(byteCount_, data, length);
}

void DOVAre::EndMessage() {
    state_ = MessageState::ReplyLines;
    CloseLocalFile();
    // Whatever the server sends next waits for the next reply wait.
    if (pauseAfterReply_) Pause();
    OnMessageEnd();
}

// --- waits -----------------------------------------------------------------------------------

int DOVAre::ConnectAndWait() {
    if (connected_) return 0;
    notificationCode_ = 0;
    Pause();
    const int code = Connect();
    if (code != 0) {
        receiveEnabled_ = true;
        return code;
    }
    ++waits_;
    bool stepped = true;
    while (!connected_ && notificationCode_ == 0 && SocketOpen())
        if (!(stepped = Step())) break;
    --waits_;
    if (!stepped) {
        // An abandoned attempt is not left behind to complete later: the next action could
        // not tell its greeting from the replies to its commands.
        if (!connected_ && SocketOpen()) CleanUp();
        return kInterrupted;
    }
    Resume();
    if (notificationCode_ != 0) ClearLastError();
    // Gone without a report: the attempt was closed from inside a hook.
    if (!connected_ && notificationCode_ == 0) return ws::kWsaEconnaborted;
    return notificationCode_;
}

int DOVAre::CloseAndWait() {
    if (!connected_) return 0;
    const int code = Close(0);
    if (code != 0) return code;
    notificationCode_ = 0;
    ++waits_;
    int result = 0;
    for (;;) {
        if (!connected_) {
            result = notificationCode_;
            break;
        }
        if (notificationCode_ != 0) {
            result = notificationCode_;
            break;
        }
        if (!Step()) {
            result = kInterrupted;
            break;
        }
    }
    --waits_;
    return result;
}

int DOVAre::SendAll(const char* data, int32_t length) {
    if (length <= 0) return 0;
    // Nothing more goes out once the host asked to interrupt: the final dot of a message the
    // host gave up on would deliver it.
    if (InterruptRequested()) {
        Abandon();
        return kInterrupted;
    }
    int32_t done = 0;
    for (;;) {
        int code = Send(data + done, length - done);
        if (code == 0) return 0;
        if (code != ws::kWsaEwouldblock) {
            if (IsConnectionError(code)) LoseConnection(code);
            return code;
        }
        done += LastSendCount();
        ++waits_;
        const bool stepped = Step();
        --waits_;
        if (!stepped) {
            Abandon();  // part of the data went out
            return kInterrupted;
        }
        code = OnSendProgress(done);
        if (code != 0) return code;
    }
}

int DOVAre::SendAndWait(const char* data, int32_t length) {
    replyPending_ = true;
    replyText_.Clear();
    Pause();
    const int code = SendAll(data, length);
    if (code != 0) {
        replyPending_ = false;
        Resume();
        return code;
    }
    return WaitReply();
}

int DOVAre::SendCommand(const char* command, const char* argument, const char* terminator) {
    if (!command || !*command) return SendAndWait(nullptr, 0);
    commandLine_.Clear();
    bool ok = commandLine_.Append(command);
    if (ok && argument && *argument)
        ok = commandLine_.Append(" ", 1) && commandLine_.Append(argument);
    if (ok) ok = commandLine_.Append(terminator);
    if (!ok) return kOutOfMemory;
    return SendAndWait(commandLine_.c_str(), static_cast<int32_t>(commandLine_.size()));
}

int DOVAre::WaitReply() {
    replyText_.Clear();
    lineTooLong_ = false;
    if (InterruptRequested()) {
        Abandon();
        return kInterrupted;
    }
    replyPending_ = true;
    Resume();
    bool interrupted = false;
    const int result = StepUntil(kReplyReceiveLoopSteps, &interrupted, [this] {
        if (!replyPending_) return 0;
        if (const int code = PollWait()) return code;
        return connected_ ? kKeepWaiting : kInterrupted;
    });
    if (lineTooLong_) return LineTooLong(kReplyLineTooLongText);
    if (interrupted) Abandon();
    return result;
}

int DOVAre::WaitMessage(MessageState first) {
    state_ = first == MessageState::BodyLines ? first : MessageState::HeaderLines;
    byteCount_ = 0;
    headerLine_.Clear();
    lineTooLong_ = false;
    if (InterruptRequested()) {
        Abandon();
        return kInterrupted;
    }
    Resume();
    bool interrupted = false;
    const int result = StepUntil(kMessageReceiveLoopSteps, &interrupted, [this] {
        if (lineTooLong_ || state_ == MessageState::ReplyLines) return 0;
        // Everything received was delivered before the close was reported: the end line
        // will not come.
        return connected_ ? kKeepWaiting : kMessageCutOff;
    });
    // A message that did not end leaves the engine reading replies again.
    state_ = MessageState::ReplyLines;
    dotPending_ = false;
    lineStart_ = true;
    if (lineTooLong_) return LineTooLong(kHeaderLineTooLongText);
    if (interrupted) Abandon();
    return result;
}

void DOVAre::Abandon() {
    replyPending_ = false;
    state_ = MessageState::ReplyLines;
    dotPending_ = false;
    // Nothing more is delivered, not even by the close.
    Pause();
    if (SocketOpen()) Close(0);
}

int DOVAre::LineTooLong(const char* text) {
    lineTooLong_ = false;
    Abandon();
    return Fail(kLineTooLong, text);
}

void DOVAre::LoseConnection(int code) {
    Pause();
    if (SocketOpen()) Close(ws::MakeSelectLParam(ws::kFdClose, code));
}

void DOVAre::CloseIfPeerLeft() {
    if (!connected_ || !SocketOpen()) return;
    const WinsockTable& w = Winsock();
    int error = 0;
    bool gone = PeerCloseHeld();
    if (!gone) {
        ws::FdSet readable{};
        readable.fd_count = 1;
        readable.fd_array[0] = socket_;
        const ws::Timeval now{0, 0};
        if (w.select(0, &readable, nullptr, nullptr, &now) != 1) return;
        // Data waiting is a line the server sent unasked; only the end of the stream, or a
        // reset, means it is gone.
        char byte;
        const int n = w.recv(socket_, &byte, 1, ws::kMsgPeek);
        if (n < 0) error = w.WSAGetLastError();
        gone = n == 0 || IsConnectionError(error);
    }
    if (gone) LoseConnection(error);
}

// --- traced round trips ----------------------------------------------------------------------

int DOVAre::Command(const char* verb, const char* argument, const char* shown, const char* lead,
                    int32_t leadLength) {
    if (!verb) {
        // A greeting: the connection is new, and no authentication runs on it yet.
        secretMask_.Reset();
        return TracedReply(SendCommand(nullptr, nullptr, nullptr));
    }
    if (!connected_) return ws::kWsaEnotconn;
    // An empty command reads on: nothing is sent (or traced), the next reply line is awaited.
    if (!*verb && leadLength <= 0) return TracedReply(SendCommand(nullptr, nullptr, nullptr));
    char text[kTraceLimit + 1];
    size_t n = 0;
    auto add = [&](const char* s) {
        while (s && *s && n < kTraceLimit) text[n++] = *s++;
    };
    if (shown) {
        add(shown);
    } else {
        add(verb);
        if (argument && *argument) {
            add(" ");
            add(argument);
        }
    }
    text[n] = 0;
    secretMask_.Command(text, n, kTraceLimit);
    OnTrace(kTraceCommand, text);
    if (leadLength > 0) {
        commandLine_.Clear();
        bool ok = commandLine_.Append(lead, leadLength) && commandLine_.Append(verb);
        if (ok && argument && *argument)
            ok = commandLine_.Append(" ", 1) && commandLine_.Append(argument);
        if (!ok || !commandLine_.Append(kCrLf)) return kOutOfMemory;
        return TracedReply(
            SendAndWait(commandLine_.c_str(), static_cast<int32_t>(commandLine_.size())));
    }
    return TracedReply(SendCommand(verb, argument, kCrLf));
}

int DOVAre::NextReply() {
    return TracedReply(WaitReply());
}

int DOVAre::TracedReply(int code) {
    if (code != 0) return code;
    secretMask_.Reply(replyText_.c_str(), replyText_.size());
    OnTrace(kTraceReply, replyText_.c_str());
    return code;
}

// --- the local file --------------------------------------------------------------------------

int DOVAre::SetLocalFile(const char* name) {
    ClearLastError();
    return localFile_.Assign(name) ? 0 : kOutOfMemory;
}

int DOVAre::OpenLocalFile() {
    if (localFile_.empty() || file_.IsOpen()) return 0;
    fileFailed_ = false;
    if (file_.Create(localFile_.c_str())) return 0;
    SetLastError(kLocalFileOpenFailedText);
    OnError(kFileOpenFailed, kLocalFileOpenFailedText);
    return kFileOpenFailed;
}

int DOVAre::WriteLocalFile(const char* data, uint32_t length) {
    if (!file_.IsOpen()) return 0;
    if (file_.Write(data, length)) return 0;
    file_.Close();
    fileFailed_ = true;
    OnError(kLocalFileWriteFailed, kLocalFileWriteFailedText);
    return kLocalFileWriteFailed;
}

void DOVAre::CloseLocalFile() {
    if (!file_.IsOpen()) return;
    // The last block reaches the file only now.
    if (file_.Close()) return;
    fileFailed_ = true;
    OnError(kLocalFileWriteFailed, kLocalFileWriteFailedText);
}

// --- the application clients' actions and connection reports --------------------------------

int DOVAre::Perform(int) {
    return 0;
}

int DOVAre::RunAction(int action, const ActionRules& rules) {
    ClearLastError();
    if (action == rules.interruptAction) {
        if (action_ != 0 || Waiting()) RequestInterrupt();
        return 0;
    }
    if (action_ != 0) return Fail(rules.busyCode, rules.busyText);
    if (action > rules.lastAction || action < 0) return 0;
    action_ = action;
    CloseIfPeerLeft();
    const int code = Perform(action);
    action_ = 0;
    ActionEnded();
    // A refusal the action got past (an EHLO, a Bcc address) is not its result.
    if (code == 0) ClearLastError();
    return code;
}

int DOVAre::StartCommand(const char* text) {
    const ActionRules& rules = *actionRules_;
    ClearLastError();
    if (!FitsOnCommandLine(text))
        return Fail(rules.commandLineBreak.code, rules.commandLineBreak.text);
    if (action_ != 0) return Fail(rules.busyCode, rules.busyText);
    if (!rawCommand_.Assign(text)) return kOutOfMemory;
    return RunAction(rules.rawCommandAction, rules);
}

bool DOVAre::SetUpLineClient(const ActionRules& rules, const ClientReports& reports,
                             uint16_t port) {
    SetActionRules(rules);
    SetClientReports(reports);
    KeepSystemBufferSizes(true);
    SetCharacterSetMode(true);
    remotePort_ = port;
    return SetLineTerminator(kCrLf, 2) == 0;
}

void DOVAre::OnConnect(int code, const char* description) {
    if (!reports_) return;
    if ((code & 0xFFFF) == 0) {
        Note(reports_->connectedNote);
        return;
    }
    char text[kEventTextSize];
    std::snprintf(text, sizeof text, reports_->connectFailedFormat, description);
    OnError(reports_->errorCode, text);
}

void DOVAre::OnDisconnect(int code, const char* description) {
    if (!reports_) return;
    Note(reports_->disconnectedNote);
    if ((code & 0xFFFF) == 0) return;
    char text[kEventTextSize];
    std::snprintf(text, sizeof text, reports_->disconnectedFormat, description);
    OnError(reports_->errorCode, text);
}

}  // namespace tessaro
