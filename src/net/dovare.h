// The synchronous command/response client the line protocols are built on: connect and wait,
// send a whole command and wait for its reply line, and receive a mail or news message line by
// line into a local file while its header and body lines go to the derived class. Reply codes
// and multi-line replies are the derived classes' to judge; this class collects lines.
#pragma once

#include <climits>
#include <cstdint>

#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/local_file_writer.h"
#include "net/tcp_connection.h"
#include "net/trace_secret.h"

namespace tessaro {

inline constexpr const char* kCrLf = "\r\n";
// The waits run the receive loop themselves every so many steps, so that data is not left
// waiting when a read notification was consumed elsewhere.
inline constexpr int kReplyReceiveLoopSteps = 10001;
inline constexpr int kMessageReceiveLoopSteps = 1001;
// Longest command or reply text handed to the trace.
inline constexpr size_t kTraceLimit = 512;
// Longest reply line and header line collected (the pieces of one line are joined). A longer
// one fails the action with kLineTooLong and closes the connection; the rest of it is never
// read. Generous beside the limits of the protocols (512 to 8192 bytes).
inline constexpr size_t kMaxCollectedLineLength = 65536;
inline constexpr int kLineTooLong = TESSARO_LINE_TOO_LONG;
inline constexpr const char* kReplyLineTooLongText = "Reply line longer than 65536 bytes.";
inline constexpr const char* kHeaderLineTooLongText = "Header line longer than 65536 bytes.";

inline constexpr int kLocalFileWriteFailed = 7;
inline constexpr const char* kLocalFileWriteFailedText = "Error writing to LocalFile";
inline constexpr const char* kLocalFileOpenFailedText = "Can't open local file for writing.";
inline constexpr const char* kDataInOutOfMemoryText = "Out of memory in DataIn [DOVAre].";
// WaitMessage's result when the connection closed before the line "." ended the message. It
// never leaves a component: each one turns it into a code of its own block.
inline constexpr int kMessageCutOff = -2;

// Directions of the protocol trace.
inline constexpr int kTraceCommand = 0;
inline constexpr int kTraceReply = 1;
inline constexpr int kTraceNote = 2;

enum class MessageState : uint8_t { ReplyLines = 0, HeaderLines = 1, BodyLines = 2 };

// How an application client reports what the engine sees: its trace event (commands, replies,
// notes), its Error event, and its connection: trace notes, and the Error event with its own
// connection code when a connect or close reports a failure. With these set the client needs no
// hooks of its own for them.
struct ClientReports {
    int traceEvent;
    int errorEvent;
    int errorCode;
    const char* connectedNote;
    const char* disconnectedNote;
    const char* connectFailedFormat;  // one %s: the failure's description
    const char* disconnectedFormat;   // one %s: the failure's description
};

// How an application client runs the actions written to its Action property, and the raw
// command written to its Command property.
struct ActionRules {
    int interruptAction;
    int lastAction;
    int busyCode;
    const char* busyText;
    int rawCommandAction;
    // A command that holds CR, LF or NUL would end the line and start another: refused.
    Refusal commandLineBreak;
};

class DOVAre : public TcpConnection {
public:
    // --- inherited slots ---------------------------------------------------------------------
    bool Initialize() override;
    void Destroy() override;
    // An interrupt request this object posted about itself and another loop took is counted
    // off here.
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    intptr_t DoEvents() override;
    void ConnectDone(int code) override;
    void CloseDone(int code) override;
    // Reply lines are collected into the reply text; during WaitMessage the message's header
    // and body lines go to the hooks below.
    int DataIn(char* data, uint16_t length, bool lineComplete) override;

    // --- added slots -------------------------------------------------------------------------
    // Called by SendAll after each partial send with the bytes sent so far; non-zero ends it.
    virtual int OnSendProgress(int32_t bytesSent);
    // Called after every step of WaitReply; non-zero ends the wait with that code.
    virtual int PollWait();
    // The message notifications of WaitMessage. Lines arrive dot-unstuffed. A header line is
    // reported once it is complete (a continuation line has an empty field); a body line
    // arrives without its line end, with the message's running byte count. The line "." ends
    // the message in the header too (no OnHeadersEnd then).
    virtual void OnHeaderLine(const char* field, const char* value);
    virtual void OnHeadersEnd();
    virtual void OnBodyLine(int32_t byteCount, char* data, uint16_t length);
    virtual void OnMessageEnd();
    // Commands as sent and reply lines as received (directions kTraceCommand, kTraceReply).
    // The trace event, when the client's reports are set (SetClientReports).
    virtual void OnTrace(int direction, const char* text);
    // With the client's reports set: the connect and close reports, and the Error event.
    void OnConnect(int code, const char* description) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    // One action of RunAction; its code.
    virtual int Perform(int action);

    // --- operations (0 or a code; 301 when a wait step ended the wait) -----------------------
    // After an exchange was interrupted (a send, a reply or a message wait that a wait step
    // ended, or any of them asked for after the host's interrupt) the position in the stream
    // is unknown: the connection is closed, so that nothing the server sends later is taken
    // for the reply to another command. A send or receive that fails with a connection error
    // closes it too. Either way the next action starts on a new connection.
    int ConnectAndWait();
    int CloseAndWait();
    int SendAll(const char* data, int32_t length);
    int SendAndWait(const char* data, int32_t length);
    // command [SP argument] terminator; an empty command only waits for the next reply line.
    int SendCommand(const char* command, const char* argument, const char* terminator);
    // 0 when a reply line arrived; kLineTooLong for a line over kMaxCollectedLineLength.
    int WaitReply();
    // Receives a message (header lines, the empty line, body lines, ".") and returns 0 at its
    // end, 301, kLineTooLong for an overlong header line, or kMessageCutOff when the
    // connection closed before the end. `first` BodyLines receives a body alone (a news
    // server's answer to a request for the body).
    int WaitMessage(MessageState first = MessageState::HeaderLines);

    // The traced round trip of the line protocols: traces `shown` (or verb and argument), cut
    // to kTraceLimit and with its secret masked (net/trace_secret.h), sends the line with CR LF
    // and waits for the first reply line, which is traced as well. A null or empty verb sends
    // nothing and only waits for the next reply line (a greeting, or the next line of a reply
    // that goes on); an interrupt or the connection's close ends that wait when no line comes.
    // 10057 without a trace when not connected (for an empty verb too). `lead` bytes (not
    // traced) go out in the same write, just before the line: the tail of a message's data
    // before its final dot.
    int Command(const char* verb, const char* argument, const char* shown = nullptr,
                const char* lead = nullptr, int32_t leadLength = 0);
    // Waits for the next reply line and traces it.
    int NextReply();

    // --- the local file ----------------------------------------------------------------------
    int SetLocalFile(const char* name);
    const char* LocalFile() const { return localFile_.c_str(); }
    int OpenLocalFile();
    int WriteLocalFile(const char* data, uint32_t length);
    void CloseLocalFile();
    bool LocalFileOpen() const { return file_.IsOpen(); }
    // A write to the local file failed since it was last opened.
    bool LocalFileFailed() const { return fileFailed_; }

    // --- state ---------------------------------------------------------------------------------
    const char* ReplyText() const { return replyText_.c_str(); }
    size_t ReplyLength() const { return replyText_.size(); }
    bool ReplyPending() const { return replyPending_; }
    int NotificationCode() const { return notificationCode_; }
    int32_t ByteCount() const { return byteCount_; }
    MessageState State() const { return state_; }
    bool PauseAfterReply() const { return pauseAfterReply_; }
    void SetPauseAfterReply(bool on) { pauseAfterReply_ = on; }
    // One of this object's waits is running (its actions must not start another exchange).
    bool Waiting() const { return waits_ > 0; }
    // The components' interrupt action: ends the wait that runs. A request that no wait took
    // before the action ended (its reply came first) must not end the next action's first
    // wait: ActionEnded, called when an action ends, has the engine drop it when it comes.
    void RequestInterrupt();
    void ActionEnded();
    // The host asked to interrupt the running action and no wait has taken the request yet.
    bool InterruptRequested() const { return interruptsAsked_ > interruptsTaken_; }

    // --- the Action and Command properties (rules from SetActionRules) -----------------------
    // Runs an action as RunAction does.
    int StartAction(int action) { return RunAction(action, *actionRules_); }
    // Stores the text and runs it as the raw command action; refused while an action runs.
    int StartCommand(const char* text);
    // The stored raw command.
    const TextValue& RawCommand() const { return rawCommand_; }
    int CurrentAction() const { return action_; }
    bool ActionRunning() const override { return action_ != 0; }

protected:
    // The component's action rules; they must outlive the object.
    void SetActionRules(const ActionRules& rules) { actionRules_ = &rules; }
    // The Action property of the application clients. The interrupt action ends the wait that
    // runs (idle, it does nothing: a request left queued would end the next action); another
    // action while one runs is refused as busy; an unknown one does nothing. Every action is
    // recorded as in progress while Perform runs it.
    int RunAction(int action, const ActionRules& rules);
    void Note(const char* text) { OnTrace(kTraceNote, text); }
    // Wait steps until `done()` holds, for a condition of the client's own (a data connection
    // still to close): 0, or 301 when a step ended the wait.
    template <class Done>
    int WaitUntil(Done done) {
        bool interrupted = false;
        return StepUntil(0, &interrupted, [&] { return done() ? 0 : kKeepWaiting; });
    }
    // The connect and close hooks of the application clients.
    // The reports of the hooks below; they must outlive the object.
    void SetClientReports(const ClientReports& reports) { reports_ = &reports; }
    // What the mail, news, paging and file-transfer clients' Initialize shares: their rules and
    // reports, the system's socket buffers (they have no buffer properties, so the system's
    // sizes and their tuning apply), lines that end at CR, LF or both, and the default port.
    // False when the terminator cannot be set.
    bool SetUpLineClient(const ActionRules& rules, const ClientReports& reports, uint16_t port);

private:
    // One wait step. An interrupt request the engine posted about its own connection does not
    // end a wait: every wait of the engine already ends on the failure itself, so the request
    // only matters to loops that are not the engine's. Without this a request left queued
    // after a failed connect or a dropped server would interrupt the next action.
    bool Step();
    // The loop of every wait: wait steps until one ends the wait (301, and `interrupted` set)
    // or `check()` gives a result other than kKeepWaiting. Every `readPassSteps` steps (0:
    // never) the receive loop runs itself, so data is not left waiting when a read
    // notification was consumed elsewhere.
    static constexpr int kKeepWaiting = INT_MIN;
    template <class Check>
    int StepUntil(int readPassSteps, bool* interrupted, Check check) {
        ++waits_;
        int result;
        for (int steps = 0;;) {
            if (!Step()) {
                *interrupted = true;
                result = kInterrupted;
                break;
            }
            if (readPassSteps != 0 && ++steps == readPassSteps) {
                steps = 0;
                ReadPass();
            }
            if ((result = check()) != kKeepWaiting) break;
        }
        --waits_;
        return result;
    }
    void PostNotice();
    // Line delivery paused and resumed without touching the last error text.
    void Pause() { receiveEnabled_ = false; }
    void Resume();
    // The stream's position is unknown (see the operations above): the connection goes.
    void Abandon();
    // A send failed with a connection error: the connection is closed and reported.
    void LoseConnection(int code);
    // Run before an action: a connection the server closed while no action ran is closed
    // now, so that the action connects anew instead of failing on it.
    void CloseIfPeerLeft();
    // An overlong line: the connection goes and the wait fails with kLineTooLong.
    int LineTooLong(const char* text);
    void CollectReply(const char* data, uint16_t length, bool lineComplete);
    void HeaderIn(char* data, uint16_t length, bool lineComplete);
    void BodyIn(char* data, uint16_t length, bool lineComplete);
    // The dot rules of header and body lines alike: true when the piece is used up (the line
    // "." ended the message, or a lone dot waits for the next piece to tell); otherwise a
    // stuffing dot at a line's start is taken off `data`.
    bool TakeDots(char*& data, uint16_t& length, bool lineComplete);
    void ReportHeaderLine();
    void EndMessage();
    // Traces the reply line when `code` is 0; returns `code`.
    int TracedReply(int code);

    bool replyPending_ = false;
    bool pauseAfterReply_ = true;
    int notificationCode_ = 0;
    TextValue localFile_;
    LocalFileWriter file_;
    bool fileFailed_ = false;
    TextValue replyText_;
    MessageState state_ = MessageState::ReplyLines;
    int32_t byteCount_ = 0;
    TextValue headerLine_;
    // A reply or header line outgrew kMaxCollectedLineLength in the current wait.
    bool lineTooLong_ = false;
    TextValue commandLine_;
    TraceSecretMask secretMask_;
    // Message lines: the next delivery begins a line (a piece ended the last one otherwise),
    // and a lone "." piece at a line's start whose meaning the next delivery tells.
    bool lineStart_ = true;
    bool dotPending_ = false;
    int action_ = 0;
    const ActionRules* actionRules_ = nullptr;
    const ClientReports* reports_ = nullptr;
    TextValue rawCommand_;
    int waits_ = 0;
    int ownNotices_ = 0;
    int interruptsAsked_ = 0;
    int interruptsTaken_ = 0;
};

}  // namespace tessaro
