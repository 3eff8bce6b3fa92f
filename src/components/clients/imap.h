// The mailbox-access client: logs in, lists and manages mailboxes, selects one, searches it,
// fetches summaries (envelope, flags, body structure), headers, texts and single parts,
// stores flags, copies and appends messages. Every command carries a tag; the untagged lines
// that arrive before its tagged completion are read by the parser of the running action.
// Every action runs synchronously inside the Set that starts it.
//
// What the server sends is held to limits: a reply with the literals joined into it as long as
// the engine's longest reply line (kMaxCollectedLineLength), a literal held in memory of at
// most kImapMaxMemoryLiteral bytes, and memory that grows with the bytes that arrive, never
// with the size a server announces. A reply the client cannot read on from (one beyond the
// limit, a literal size that is no size, a literal too large to hold) ends the action with its
// code and closes the connection.
//
// Choices where the protocol leaves room: a literal announced for a command goes out after any
// continuation request ("+"), and a tagged completion in its place ends the command unsent;
// during a fetch only "* n FETCH" lines are summaries; a multipart directly inside a multipart
// reports its own parts under its number ("1.1", "1.2") and nothing for itself; quoted strings
// have their escapes undone; and an argument that would reach the command line with CR, LF or
// NUL in it, from the host or from the server, is refused.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

inline constexpr uint16_t kImapPort = 143;
inline constexpr uint16_t kImapMaxLineSize = 8192;
inline constexpr uint32_t kImapMaxMemoryLiteral = 1024u * 1024 * 1024;
// Room for a literal held in memory is taken at once up to this size; a larger literal's grows
// with its bytes.
inline constexpr uint32_t kImapLiteralReserve = 64u * 1024 * 1024;

inline constexpr int kImapRefused = 311;
inline constexpr int kImapBusy = 312;
inline constexpr const char* kImapBusyText = "Busy performing current action.";
inline constexpr const char* kImapUidModeBusyText =
    "UIDMode canot be changed while an action is being performed.";
inline constexpr int kImapInvalidAction = 313;
inline constexpr const char* kImapInvalidActionText = "Invalid Action code";
inline constexpr int kImapNotSelected = 314;
inline constexpr const char* kImapNotSelectedText = "Please select a mailbox first.";
inline constexpr int kImapMissingArgument = 315;
inline constexpr const char* kImapNoMessageSetText = "MessageSet cannot be empty for this Action.";
inline constexpr const char* kImapNoPartIdText = "A valid PartId is required for this Action.";
inline constexpr int kImapLineBreak = 316;
inline constexpr const char* kImapCommandLineBreakText = "Command must not contain CR, LF or NUL.";
inline constexpr const char* kImapArgumentLineBreakText =
    "A command argument must not contain CR, LF or NUL.";
inline constexpr const char* kImapMailboxLineBreakText = "Mailbox must not contain CR, LF or NUL.";
inline constexpr const char* kImapNewMailboxLineBreakText =
    "NewMailbox must not contain CR, LF or NUL.";
inline constexpr const char* kImapFlagsLineBreakText = "Flags must not contain CR, LF or NUL.";
inline constexpr const char* kImapMessageSetLineBreakText =
    "MessageSet must not contain CR, LF or NUL.";
inline constexpr const char* kImapPartIdLineBreakText = "PartId must not contain CR, LF or NUL.";
inline constexpr const char* kImapPasswordLineBreakText =
    "Password must not contain CR, LF or NUL.";
inline constexpr const char* kImapSearchLineBreakText =
    "SearchCriteria must not contain CR, LF or NUL.";
inline constexpr const char* kImapUserLineBreakText = "User must not contain CR, LF or NUL.";
inline constexpr int kImapBadLiteral = 317;
inline constexpr const char* kImapBadLiteralText =
    "The server announced a literal without a valid size.";
inline constexpr int kImapLiteralTooLarge = 318;
inline constexpr const char* kImapLiteralTooLargeText =
    "The literal is too large to hold in memory; set LocalFile to receive it.";
inline constexpr int kImapLiteralCutOff = 319;
inline constexpr const char* kImapLiteralCutOffText =
    "Connection closed before the end of the literal.";

inline constexpr const char* kImapConnectingNote = "Connecting to IMAP server.";
inline constexpr const char* kImapForcingNote = "Forcing disconnection from IMAP server.";

class IMAP final : public WithProperties<IMAP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    void OnError(int code, const char* description) override;
    void OnTrace(int direction, const char* text) override;
    // A literal's bytes go to its target as they arrive.
    int DataIn(char* data, uint16_t length, bool lineComplete) override;

private:
    // Where the bytes of a literal being received go.
    enum class Sink : uint8_t { None, Response, Headers, Text, File, Discard };

    int Perform(int action) override;
    int Login();
    int Logout();
    int Search();
    int Append();
    int FetchLiteral(const char* item);
    int Store(const char* item);
    // Sends the tagged command (`command`, then each argument after a space, an empty one as
    // "") with `literal` after its continuation request, and reads replies up to its tagged
    // completion. The trace shows the line without the literal's marker, its secret masked.
    int Exchange(const char* command, std::initializer_list<const char*> arguments,
                 const TextValue* literal = nullptr);
    int Replies(const char* tag, const TextValue* literal, int code);
    int SendLiteral(const TextValue& literal);
    // An untagged reply with the literals it announces; non-zero only when the connection
    // cannot be read on from. A parser's failure goes to *failure.
    int Untagged(int* failure);
    // Where a header or text literal of `size` bytes goes; 0, or the code that ends the
    // reply. A LocalFile that cannot be created makes *failure 302.
    int OpenTarget(uint32_t size, int* failure);
    void CloseTarget();
    // Receives `size` bytes into the sink, then the line that continues the reply.
    int ReceiveLiteral(uint32_t size);
    void TakeLiteral(char* data, uint16_t length, bool lineComplete);
    // A literal's bytes and as much of the line end after them (`ends`) as belong to it.
    void Deliver(char* data, uint32_t length, uint32_t ends);
    // A wait that ended with `code`: the connection is closed when it cannot be read on from.
    int Ended(int code);
    int Parse(const char* text, size_t length, bool literalTaken, int* failure);
    void ReadMailboxStatus(const char* text, size_t length);
    int ReadMailboxList(const char* text, size_t length);
    int ReadSummary(const char* text, size_t length);
    // A header or text fetch answered with a quoted string (or NIL) instead of a literal.
    int ReadTargetString(const char* text, size_t length, int* failure);
    void ClearMessageFields();
    // A reply that failed without breaking the connection: the code with its text.
    int Failed(int code);
    int Refused();
    // "UID X" in UIDMode, else "X".
    const char* Uid(const char* withUid) const;
    // A selected mailbox (314) and, with `messageSet`, a MessageSet (315): 0 or the code.
    int Needs(bool messageSet);
    intptr_t RunningAction() const;
    const char* MessageTo(int32_t index) const;
    const char* MessageCc(int32_t index) const;
    const char* MessageBcc(int32_t index) const;

    TextValue mailbox_;
    TextValue mailboxFlags_;
    TextValue bcc_;
    TextValue cc_;
    TextValue contentEncoding_;
    TextValue contentType_;
    int32_t messageCount_ = 0;
    TextValue date_;
    TextValue internalDate_;
    TextValue flags_;
    TextValue from_;
    TextValue headers_;
    TextValue number_;
    TextValue inReplyTo_;
    TextValue messageId_;
    TextValue replyTo_;
    TextValue sender_;
    TextValue messageSet_;
    int32_t messageSize_ = 0;
    TextValue subject_;
    TextValue text_;
    TextValue to_;
    TextValue newMailbox_;
    TextValue partId_;
    TextValue password_;
    int32_t recentCount_ = 0;
    TextValue searchCriteria_;
    bool uidMode_ = false;
    TextValue user_;

    uint32_t tag_ = 0;
    bool selected_ = false;
    bool searchFetching_ = false;
    // The LOGIN of an action that logs in first: its untagged lines are no answer to the
    // action.
    bool loggingIn_ = false;
    // A fetch wrote a literal into LocalFile.
    bool fileTarget_ = false;
    TextValue searchText_;
    // The untagged reply being read, with its literals joined in.
    TextValue response_;
    TextValue errorText_;
    // The literal being received: bytes still to come and where they go.
    uint32_t literalLeft_ = 0;
    Sink sink_ = Sink::None;
    int literalFailure_ = 0;
};

}  // namespace tessaro
