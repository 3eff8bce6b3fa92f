/*
 * Turns each action of the IMAP control into one or more tagged commands and the server's replies
 * into properties and events. Perform logs in first when there is no connection, Exchange builds
 * and sends the command line, and Replies reads until the line with the same tag arrives. Untagged
 * joins one untagged reply together with its literals, and Parse then reads it according to the
 * running action. While literalLeft_ is not 0, DataIn diverts arriving bytes to the target named
 * by sink_ instead of the line reader. Ended gives up an exchange whose replies can no longer be
 * followed; smaller failures wait until the tagged line has been read.
 */
#include "components/clients/imap.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "components/clients/imap_fetch.h"
#include "components/clients/imap_tokens.h"
#include "components/clients/message_writer.h"
#include "frame/exports.h"
#include "net/command_text.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// Codes above the last action reach Perform, which refuses them after the automatic login.
constexpr ActionRules kActionRules = {TESSARO_IMAP_ACTION_INTERRUPT,
                                      INT_MAX,
                                      kImapBusy,
                                      kImapBusyText,
                                      TESSARO_IMAP_ACTION_RAW_COMMAND,
                                      {kImapLineBreak, kImapCommandLineBreakText}};
// The space is part of the tag: IsTaggedBy and IsOk count it in the tag length. A tag_ of 7 gives
// "x0007 ", six characters.
constexpr const char* kTagFormat = "x%04u ";
// Four digits are only the least width. A 32-bit number can take ten, which makes 13 bytes with
// the letter, the space and the NUL.
constexpr size_t kTagSize = 16;
// Sent in place of an empty argument, so that the arguments after it keep their position on the
// command line.
constexpr const char* kEmptyArgument = "\"\"";

// An empty token is no number. Search uses this to pass over words of the result that cannot name
// a message.
bool IsDigits(ImapToken token) {
    if (token.length == 0) return false;
    for (size_t i = 0; i < token.length; ++i)
        if (token.data[i] < '0' || token.data[i] > '9') return false;
    return true;
}

// The length is tested first, so the comparison stays inside the token. "BODY[1.2]" starts with
// "BODY[", whatever the part number is.
bool StartsWithNoCase(ImapToken token, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return token.length >= n && EqualsNoCase({token.data, n}, prefix);
}

// The completion of the command tagged `tag` (its space included): the tag, then a space or
// the end of the line.
bool IsTaggedBy(const char* line, size_t n, const char* tag, size_t tagLength) {
    // With the tag "x0001 " the length is 6. "x0001 OK" is compared over all six characters; a
    // bare "x0001" has five and matches through the line below, without the space.
    if (n >= tagLength) return std::memcmp(line, tag, tagLength) == 0;
    return n + 1 == tagLength && std::memcmp(line, tag, n) == 0;
}

// Expects a line that IsTaggedBy accepted. In "x0001 OK done" the word is at 6 and 7 and the space
// at 8; "x0001 OKAY" fails on that last test. A bare tag is too short and so counts as a refusal.
bool IsOk(const char* line, size_t n, size_t tagLength) {
    if (n < tagLength + 2) return false;
    const ImapToken word{line + tagLength, 2};
    return EqualsNoCase(word, "OK") && (n == tagLength + 2 || line[tagLength + 2] == ' ');
}

// Untagged data, as opposed to a status reply whose text is free and never a literal.
bool IsDataReply(const char* line, size_t n) {
    // Keeps Untagged from taking a brace at the end of a status text for a literal and then
    // waiting for bytes that are not coming. A line with fewer than two tokens is not data either.
    ImapTokenizer t(line, n);
    ImapToken star, kind;
    if (!t.Next(&star) || !t.Next(&kind)) return false;
    for (const char* status : {"OK", "NO", "BAD", "BYE", "PREAUTH"})
        if (EqualsNoCase(kind, status)) return false;
    return true;
}

// The index-th address of a NUL-separated list, "" past the last.
const char* NthAddress(const TextValue& list, int32_t index) {
    // The result points into the list's own storage, so it holds only while the field is
    // unchanged. For "a", NUL, "b", index 1 steps over one NUL to "b"; index 2 finds no further
    // NUL and gives "".
    if (index < 0 || list.empty()) return "";
    const char* p = list.c_str();
    const char* end = p + list.size();
    for (int32_t i = 0; i < index; ++i) {
        const void* nul = std::memchr(p, 0, static_cast<size_t>(end - p));
        if (!nul) return "";
        p = static_cast<const char*>(nul) + 1;
    }
    return p;
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool IMAP::Initialize() {
    if (!DOVAre::Initialize()) return false;
    SetActionRules(kActionRules);
    // No buffer-size properties here, so the system's own sizes (and their tuning) apply.
    KeepSystemBufferSizes(true);
    // Only the pair ends a line: a lone CR or LF belongs to the text (of a literal above all).
    SetCharacterSetMode(false);
    // TakeLiteral counts a removed line end as two bytes, so the terminator set here and that
    // count must stay in step.
    if (SetLineTerminator(kCrLf, 2) != 0 || SetMaxLineSize(kImapMaxLineSize) != 0) return false;
    remotePort_ = kImapPort;
    return true;
}

void IMAP::Destroy() {
    for (
        TextValue* text :
        {&mailbox_,   &mailboxFlags_, &bcc_,        &cc_,       &contentEncoding_, &contentType_,
         &date_,      &internalDate_, &flags_,      &from_,     &headers_,         &number_,
         &inReplyTo_, &messageId_,    &replyTo_,    &sender_,   &messageSet_,      &subject_,
         &text_,      &to_,           &newMailbox_, &partId_,   &password_,        &searchCriteria_,
         &user_,      &searchText_,   &response_,   &errorText_})
        text->Free();
    DOVAre::Destroy();
}

void IMAP::OnError(int code, const char* description) {
    Raise(TESSARO_IMAP_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void IMAP::OnTrace(int direction, const char* text) {
    Raise(TESSARO_IMAP_PROTOCOL_TRACE, {EventParam::Int(direction), EventParam::Str(text)});
}

// As long as a literal is owed bytes, they must not reach the base class, which would treat them
// as reply text. TakeLiteral calls back in here with what follows the literal; literalLeft_ is 0
// by then, so that part goes to the base class.
int IMAP::DataIn(char* data, uint16_t length, bool lineComplete) {
    if (literalLeft_ > 0) {
        TakeLiteral(data, length, lineComplete);
        return 0;
    }
    return DOVAre::DataIn(data, length, lineComplete);
}

// --- literals --------------------------------------------------------------------------------

void IMAP::TakeLiteral(char* data, uint16_t length, bool lineComplete) {
    // The literal gets at most what it is still owed; anything beyond that in the block is the
    // rest of the reply line.
    const uint32_t take = length < literalLeft_ ? length : literalLeft_;
    literalLeft_ -= take;
    // The line end the buffer took off belongs to the literal as far as it reaches.
    uint32_t ends = 0;
    // The CR LF is no longer in the data but was counted in the literal's size. With 10 bytes owed
    // and a complete line of 4, the line takes 4 and its end 2, so 4 stay owed. With 5 owed and a
    // line of 5, nothing is left for the line end, which then closes the reply line.
    if (lineComplete && take == length) {
        ends = literalLeft_ < 2 ? literalLeft_ : 2;
        literalLeft_ -= ends;
    }
    Deliver(data, take, ends);
    if (literalLeft_ > 0) return;
    // The reply goes on with what follows the literal on its line. A literal that took the
    // whole line with its line end leaves that to the next line; one that ended before the
    // line end leaves the line's (empty) rest.
    if (take < length || (lineComplete && ends < 2))
        DataIn(data + take, static_cast<uint16_t>(length - take), lineComplete);
}

// Hands one block to the current sink, followed by the first `ends` characters of CR LF. Text and
// file targets go on to raise the Transfer event; the response and header targets return before
// it.
void IMAP::Deliver(char* data, uint32_t length, uint32_t ends) {
    // Running out of memory does not stop the reading: the rest of the literal is discarded so
    // that the replies stay in step with the commands, and Untagged picks up literalFailure_
    // afterwards.
    const auto keep = [&](TextValue& into) {
        if (into.Append(data, length) && into.Append(kCrLf, ends)) return;
        literalFailure_ = kOutOfMemory;
        sink_ = Sink::Discard;
    };
    switch (sink_) {
        case Sink::Response:
            keep(response_);
            return;
        case Sink::Headers:
            keep(headers_);
            return;
        case Sink::Text:
            keep(text_);
            break;
        // The results of the writes are not looked at here; FetchLiteral asks for a write failure
        // once the exchange is over.
        case Sink::File:
            WriteLocalFile(data, length);
            WriteLocalFile(kCrLf, ends);
            break;
        default:
            return;
    }
    // An empty string or literal raises no Transfer event, and its buffer is not touched by the
    // lines below.
    if (length == 0 && ends == 0) return;
    // The byte after the data is the buffer's: it holds the string's end for the call.
    const char saved = data[length];
    // When the literal ends inside the block, this byte is the first character of the reply's
    // rest, which TakeLiteral passes on next. It must be put back after the event.
    data[length] = 0;
    // The length given to the host leaves out the line end. A line "abc" inside a literal reports
    // 3, while the text or file grows by 5.
    Raise(TESSARO_IMAP_TRANSFER,
          {EventParam::Int(static_cast<intptr_t>(length)), EventParam::Str(data)});
    data[length] = saved;
}

// Prepares the sink for `size` bytes. A returned code means the bytes will not be read, and for a
// literal Untagged then ends the exchange; a problem that still lets the reply be read to its end
// goes into `failure` instead. Headers raise no StartTransfer event.
int IMAP::OpenTarget(uint32_t size, int* failure) {
    if (CurrentAction() == TESSARO_IMAP_ACTION_FETCH_HEADERS) {
        if (size > kImapMaxMemoryLiteral) return kImapLiteralTooLarge;
        headers_.Clear();
        // The size is the server's word, so only up to kImapLiteralReserve is set aside
        // beforehand; the text grows beyond that as bytes arrive.
        headers_.Reserve(size < kImapLiteralReserve ? size : kImapLiteralReserve);
        sink_ = Sink::Headers;
        return 0;
    }
    // Cleared before the target is chosen, so MessageText is empty after a fetch that goes to
    // LocalFile.
    text_.Clear();
    if (*LocalFile()) {
        // Each literal replaces the file, as it replaces MessageText.
        CloseLocalFile();
        if (const int code = OpenLocalFile()) {
            // The first failure of an exchange is the one reported; later ones do not replace it.
            if (!*failure) *failure = code;
            // Read past when it is no larger than one the host could have held.
            if (size > kImapMaxMemoryLiteral) return code;
            // With Discard neither StartTransfer nor EndTransfer is raised, so the host sees no
            // transfer for a file that could not be opened.
            sink_ = Sink::Discard;
            return 0;
        }
        // Tells FetchLiteral that a file was really opened and that its write state counts.
        fileTarget_ = true;
        sink_ = Sink::File;
    } else {
        if (size > kImapMaxMemoryLiteral) return kImapLiteralTooLarge;
        // Failing to take the room early is no failure: the text grows as it arrives then.
        text_.Reserve(size < kImapLiteralReserve ? size : kImapLiteralReserve);
        sink_ = Sink::Text;
    }
    Raise(TESSARO_IMAP_START_TRANSFER);
    return 0;
}

void IMAP::CloseTarget() {
    // Only these two sinks had a StartTransfer event from OpenTarget, so only they get the
    // matching end.
    if (sink_ == Sink::Text || sink_ == Sink::File) Raise(TESSARO_IMAP_END_TRANSFER);
    sink_ = Sink::None;
}

int IMAP::ReceiveLiteral(uint32_t size) {
    // Must be set before reading on, since DataIn decides by it where the next bytes go. After a
    // result of 0, ReplyText() is what followed the literal on its line; a size of 0 leaves DataIn
    // on its normal path at once.
    literalLeft_ = size;
    // The literal goes to the sink as it arrives; then the reply's next line is read.
    return NextReply();
}

// Leaves the literal state empty on every path, so that bytes of a later connection are not taken
// for the rest of this literal. A code listed in the switch also closes the connection and sets an
// error text; other codes are returned as they came.
int IMAP::Ended(int code) {
    // Read before the reset below, as it is what tells a cut-off literal from an interruption
    // between replies.
    const bool insideLiteral = literalLeft_ > 0;
    literalLeft_ = 0;
    sink_ = Sink::None;
    // The connection gone with the literal unfinished: the server closed it, unless the wait
    // was interrupted (the wait step leaves its text then, and the engine closes).
    const bool stepInterrupted = LastError() && std::strcmp(LastError(), kInterruptedStepText) == 0;
    if (code == kInterrupted && insideLiteral && !Connected() && !stepInterrupted)
        code = kImapLiteralCutOff;
    const char* text = nullptr;
    switch (code) {
        case kLineTooLong:
            text = kReplyLineTooLongText;
            break;
        case kImapBadLiteral:
            text = kImapBadLiteralText;
            break;
        case kImapLiteralTooLarge:
            text = kImapLiteralTooLargeText;
            break;
        case kImapLiteralCutOff:
            text = kImapLiteralCutOffText;
            break;
        case kFileOpenFailed:
            text = kLocalFileOpenFailedText;
            break;
        default:
            // The engine itself closes a connection whose exchange was interrupted.
            return code;
    }
    // What the server sends next cannot be told apart from what it meant: the connection
    // goes.
    CloseAndWait();
    // The result of closing is not used: the host gets the code that ended the exchange.
    return Fail(code, text);
}

// --- commands and replies --------------------------------------------------------------------

int IMAP::Exchange(const char* command, std::initializer_list<const char*> arguments,
                   const TextValue* literal) {
    char tag[kTagSize];
    // Arguments follow the tag and command as given, without added quotes. A mailbox name with a
    // blank in it has to carry its own, as in "My Box" with its quotes; only an empty or null
    // argument is replaced by a pair of them.
    std::snprintf(tag, sizeof tag, kTagFormat, static_cast<unsigned>(tag_));
    TextValue line;
    bool ok = line.Append(tag) && line.Append(command);
    for (const char* argument : arguments) {
        const char* value = argument && *argument ? argument : kEmptyArgument;
        ok = ok && line.Append(" ", 1) && line.Append(value);
    }
    if (!ok) return kOutOfMemory;
    // Values from the server (a fetched FLAGS list) reach command lines too.
    if (!FitsOnCommandLine(line.c_str(), line.size()))
        return Fail(kImapLineBreak, kImapArgumentLineBreakText);
    // The number moves on only for a line that passed the checks above, so a rejected argument
    // uses up no tag.
    ++tag_;
    // Copied before the literal's marker is added, so the trace shows the command without the byte
    // count.
    TextValue trace;
    if (!trace.Assign(line.c_str(), line.size())) return kOutOfMemory;
    if (literal) {
        // Room for 20 digits, the longest 64-bit number: 2 characters before them, the closing
        // brace and the NUL make 24. A text of 300 bytes gives " {300}".
        char marker[24];
        std::snprintf(marker, sizeof marker, " {%lu}", static_cast<unsigned long>(literal->size()));
        if (!line.Append(marker)) return kOutOfMemory;
    }
    // The result of sending goes straight into the loop of Replies, which treats it like that of
    // any later read.
    return Replies(tag, literal, Command(line.c_str(), nullptr, trace.c_str()));
}

// Each round starts with `code` as the result of the last read; on 0 the line to judge is in
// ReplyText(). The loop ends at the tagged line or when the exchange is given up.
int IMAP::Replies(const char* tag, const TextValue* literal, int code) {
    const size_t tagLength = std::strlen(tag);
    // A command without a literal counts as having sent it, so a "+" line is then passed over like
    // other lines of no interest.
    bool literalSent = literal == nullptr;
    // Kept until the tagged line is in. Returning earlier would leave replies of this command
    // unread, to be met by the next one.
    int failure = 0;
    for (;;) {
        if (code != 0) return Ended(code);
        // Fetched anew each round, because Untagged and NextReply put other text in its place.
        const char* line = ReplyText();
        const size_t n = ReplyLength();
        if (IsTaggedBy(line, n, tag, tagLength)) {
            // A refusal by the server comes before a failure noted on this side.
            if (!IsOk(line, n, tagLength)) return Refused();
            return failure ? Failed(failure) : 0;
        }
        if (!literalSent && n > 0 && line[0] == '+') {
            // The continuation request is not judged: the literal follows whatever it says.
            literalSent = true;
            code = SendLiteral(*literal);
            continue;
        }
        // A result other than 0 means that Ended has already run, so it is returned without a
        // second call. Afterwards the current line is the last piece of the untagged reply, and
        // the next one is read below.
        if (n > 0 && line[0] == '*')
            if (const int broken = Untagged(&failure)) return broken;
        code = NextReply();
    }
}

// Returns with the next reply already read, which is why Replies goes round without calling
// NextReply. The CR LF after the text ends the command line and is not in the announced size: 300
// bytes of text are sent as 302.
int IMAP::SendLiteral(const TextValue& literal) {
    MessageWriter out(*this);
    int code = out.Write(literal.c_str(), literal.size());
    if (code == 0) code = out.Write(kCrLf, 2);
    if (code != 0) return code;
    // The literal's last block and its line end leave in the write that waits for the reply.
    code = SendAndWait(out.Pending(), out.PendingLength());
    out.Clear();
    if (code == 0) OnTrace(kTraceReply, ReplyText());
    return code;
}

// Reads one untagged reply to its end, over as many literals as it holds. The result is not 0 only
// when the exchange was ended; everything else goes into `failure`, and Replies reads on.
int IMAP::Untagged(int* failure) {
    const char* first = ReplyText();
    const size_t firstLength = ReplyLength();
    ImapToken number, items;
    const int action = CurrentAction();
    // The login that precedes a fetch and the fetches of a search run under the host's action too,
    // so both are ruled out before the action is looked at.
    const bool wantsTarget =
        !loggingIn_ && !searchFetching_ &&
        (action == TESSARO_IMAP_ACTION_FETCH_HEADERS || action == TESSARO_IMAP_ACTION_FETCH_TEXT ||
         action == TESSARO_IMAP_ACTION_FETCH_PART) &&
        FetchItems(first, firstLength, &number, &items);
    // Copied now, since reading a literal replaces the reply line.
    bool ok = response_.Assign(first, firstLength);
    bool literalTaken = false;
    const bool data = IsDataReply(first, firstLength);
    literalFailure_ = 0;
    // One literal per round. The marker is looked for in the line read last, not in the joined
    // text, so a marker already dealt with is not found again.
    while (data) {
        uint32_t size = 0;
        const LiteralMarker marker = FindLiteralMarker(ReplyText(), ReplyLength(), &size);
        if (marker == LiteralMarker::None) break;
        if (marker == LiteralMarker::Invalid) return Ended(kImapBadLiteral);
        // Only the first literal goes to the target; later ones of the same reply are joined into
        // response_. For the target literal, response_ keeps the marker but not the bytes.
        if (wantsTarget && !literalTaken) {
            literalTaken = true;
            if (const int code = OpenTarget(size, failure)) return Ended(code);
        } else {
            // Joined into the reply, within the reply's limit.
            if (response_.size() + 2 + size > kMaxCollectedLineLength) return Ended(kLineTooLong);
            ok = ok && response_.Append(kCrLf);
            // After a failed append the bytes are still read, but dropped, so that the end of the
            // reply is found.
            sink_ = ok ? Sink::Response : Sink::Discard;
        }
        const int code = ReceiveLiteral(size);
        if (code != 0) return Ended(code);
        CloseTarget();
        if (response_.size() + ReplyLength() > kMaxCollectedLineLength) return Ended(kLineTooLong);
        ok = ok && response_.Append(ReplyText(), ReplyLength());
    }
    if (!ok) literalFailure_ = kOutOfMemory;
    if (literalFailure_ && !*failure) *failure = literalFailure_;
    const int code = ok ? Parse(response_.c_str(), response_.size(), literalTaken, failure) : 0;
    if (code && !*failure) *failure = code;
    return 0;
}

// For failures noted while the replies were read to the tagged line. Unlike Ended, it leaves the
// connection open, since the next command can follow normally.
int IMAP::Failed(int code) {
    switch (code) {
        case kFileOpenFailed:
            return Fail(code, kLocalFileOpenFailedText);
        case kImapBadLiteral:
            return Fail(code, kImapBadLiteralText);
        default:
            return code;
    }
}

// The whole tagged line, tag included, becomes the error text. It is kept in a field because the
// reply line changes with the next read.
int IMAP::Refused() {
    if (!errorText_.Assign(ReplyText(), ReplyLength())) return kOutOfMemory;
    return Fail(kImapRefused, errorText_.c_str());
}

// --- what untagged replies carry -------------------------------------------------------------

int IMAP::Parse(const char* text, size_t length, bool literalTaken, int* failure) {
    // During an automatic login CurrentAction() is already the host's action, such as SELECT, so
    // this test and the next must come before the switch. Without them, news of the login would be
    // read as that action's result.
    if (loggingIn_) return 0;
    if (searchFetching_) return ReadSummary(text, length);
    switch (CurrentAction()) {
        case TESSARO_IMAP_ACTION_SELECT:
        case TESSARO_IMAP_ACTION_EXAMINE:
            ReadMailboxStatus(text, length);
            return 0;
        case TESSARO_IMAP_ACTION_SEARCH: {
            ImapTokenizer t(text, length);
            ImapToken star, kind;
            // Only the result counts: other untagged news carries no message numbers.
            if (t.Next(&star) && t.Next(&kind) && EqualsNoCase(kind, "SEARCH"))
                return searchText_.Assign(text, length) ? 0 : kOutOfMemory;
            return 0;
        }
        case TESSARO_IMAP_ACTION_LIST:
        case TESSARO_IMAP_ACTION_LIST_SUBSCRIBED:
            return ReadMailboxList(text, length);
        case TESSARO_IMAP_ACTION_FETCH_SUMMARY:
            return ReadSummary(text, length);
        case TESSARO_IMAP_ACTION_FETCH_HEADERS:
        case TESSARO_IMAP_ACTION_FETCH_TEXT:
        case TESSARO_IMAP_ACTION_FETCH_PART:
            // Bytes that came as a literal have been delivered already; otherwise the value stands
            // in the reply text itself.
            return literalTaken ? 0 : ReadTargetString(text, length, failure);
        default:
            return 0;
    }
}

void IMAP::ReadMailboxStatus(const char* text, size_t length) {
    ImapTokenizer t(text, length);
    ImapToken star, second, third;
    if (!t.Next(&star) || !t.Next(&second) || !t.Next(&third)) return;
    // The keyword is the second word in "* FLAGS (...)" but the third in "* 23 EXISTS", where the
    // number comes first. Other replies leave the fields as they are.
    if (EqualsNoCase(second, "FLAGS")) {
        mailboxFlags_.Assign(third.data, third.length);
    } else if (EqualsNoCase(third, "EXISTS")) {
        messageCount_ = TokenNumber(second, false);
    } else if (EqualsNoCase(third, "RECENT")) {
        recentCount_ = TokenNumber(second, false);
    }
}

int IMAP::ReadMailboxList(const char* text, size_t length) {
    ImapTokenizer t(text, length);
    ImapToken star, kind, flags, separator, name;
    if (!t.Next(&star) || !t.Next(&kind) ||
        !(EqualsNoCase(kind, "LIST") || EqualsNoCase(kind, "LSUB")) || !t.Next(&flags) ||
        !t.Next(&separator) || !t.Next(&name))
        return 0;
    TextValue flagText, separatorText, nameText;
    // The name as received, quotes and all, so that it can be sent back as it is; a name
    // that came as a literal has no such form and gives its bytes.
    const bool literal = name.data[0] == '{';
    if (!flagText.Assign(flags.data, flags.length) || !AppendUnquoted(separator, separatorText) ||
        !(literal ? AppendUnquoted(name, nameText) : nameText.Assign(name.data, name.length)))
        return kOutOfMemory;
    // The order differs from the reply's, where flags come first, then the separator, then the
    // name. A name received as "My Box" reaches the host with its quotes, the separator without
    // them.
    Raise(TESSARO_IMAP_MAILBOX_LIST,
          {EventParam::Str(nameText.c_str()), EventParam::Str(separatorText.c_str()),
           EventParam::Str(flagText.c_str())});
    return 0;
}

// Run before each summary, so that a field the server leaves out does not show the value of the
// previous message. It also empties Flags, MessageText and MessageHeaders, which the host can set:
// after a summary, Flags is no longer what was set for APPEND or STORE.
void IMAP::ClearMessageFields() {
    for (TextValue* text : {&number_, &subject_, &date_, &internalDate_, &from_, &sender_,
                            &replyTo_, &to_, &cc_, &bcc_, &inReplyTo_, &messageId_, &contentType_,
                            &contentEncoding_, &flags_, &text_, &headers_})
        text->Clear();
    messageSize_ = 0;
}

int IMAP::ReadSummary(const char* text, size_t length) {
    ImapToken number, items;
    // Other untagged news that arrives during a fetch is no summary.
    if (!FetchItems(text, length, &number, &items)) return 0;
    // The tokens point into `text`, which is response_ here. That field must stay out of the list
    // being cleared.
    ClearMessageFields();
    // The ten texts in the inner braces stand in the order of an IMAP envelope, from the date to
    // the message id.
    const ImapSummary to = {&number_,
                            &flags_,
                            &internalDate_,
                            &messageSize_,
                            {&date_, &subject_, &from_, &sender_, &replyTo_, &to_, &cc_, &bcc_,
                             &inReplyTo_, &messageId_},
                            &contentType_,
                            &contentEncoding_};
    const ImapPartReport report = [this](const ImapBodyPart& p) {
        Raise(TESSARO_IMAP_MESSAGE_PART,
              {EventParam::Str(p.partId), EventParam::Int(p.size), EventParam::Str(p.contentType),
               EventParam::Str(p.fileName), EventParam::Str(p.encoding),
               EventParam::Str(p.parameters), EventParam::Str(p.multipartMode)});
    };
    // The fetches of a search read no body structure.
    if (const int code =
            ReadFetchSummary(number, items, uidMode_, to, searchFetching_ ? nullptr : &report))
        return code;
    // Raised after the fields are filled, so a handler can read the other message properties as
    // well. The MessagePart events of the same message come before it.
    Raise(TESSARO_IMAP_MESSAGE_INFO,
          {EventParam::Str(number_.c_str()), EventParam::Str(subject_.c_str()),
           EventParam::Str(date_.c_str()), EventParam::Str(from_.c_str()),
           EventParam::Int(messageSize_)});
    return 0;
}

// Handles a server that answers a fetch with a quoted string or NIL instead of a literal. Items
// are taken as pairs of name and value, and a pair with another name, such as UID, is passed over.
int IMAP::ReadTargetString(const char* text, size_t length, int* failure) {
    ImapToken number, items;
    if (!FetchItems(text, length, &number, &items)) return 0;
    const int action = CurrentAction();
    const char* item = action == TESSARO_IMAP_ACTION_FETCH_HEADERS ? "RFC822.HEADER"
                       : action == TESSARO_IMAP_ACTION_FETCH_TEXT  ? "RFC822.TEXT"
                                                                   : "BODY[";
    ImapTokenizer t(items);
    ImapToken name, value;
    while (t.Next(&name) && t.Next(&value)) {
        if (!StartsWithNoCase(name, item)) continue;
        // A quoted string or NIL where a literal was expected; a brace here is a literal
        // marker in the middle of the line, whose bytes cannot be found.
        if (value.length > 0 && value.data[0] == '{') return kImapBadLiteral;
        TextValue bytes;
        // NIL gives an empty string, which still opens the target and so replaces what an earlier
        // fetch left there.
        if (!IsNil(value) && !AppendUnquoted(value, bytes)) return kOutOfMemory;
        // The same three steps as for a literal, so the host sees the same events and the same
        // limits.
        if (const int code = OpenTarget(static_cast<uint32_t>(bytes.size()), failure)) return code;
        Deliver(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        CloseTarget();
        return 0;
    }
    return 0;
}

// --- actions ---------------------------------------------------------------------------------

const char* IMAP::Uid(const char* withUid) const {
    // The text must begin with "UID ". Without UID mode the pointer moves on by those four
    // characters, so "UID FETCH" gives "FETCH".
    constexpr size_t kPrefix = sizeof "UID " - 1;
    return uidMode_ ? withUid : withUid + kPrefix;
}

// Checks on this side before a command is sent, the selected mailbox first. Perform calls it after
// the automatic login, so a connection may already have been made when it fails.
int IMAP::Needs(bool messageSet) {
    if (!selected_) return Fail(kImapNotSelected, kImapNotSelectedText);
    if (messageSet && messageSet_.empty()) return Fail(kImapMissingArgument, kImapNoMessageSetText);
    return 0;
}

// The value the host reads from Action. It lets a handler tell the fetches that follow a search
// from the search itself, while CurrentAction() stays the same.
intptr_t IMAP::RunningAction() const {
    return searchFetching_ ? TESSARO_IMAP_ACTION_SEARCH_FETCH : CurrentAction();
}

const char* IMAP::MessageTo(int32_t index) const {
    return NthAddress(to_, index);
}
const char* IMAP::MessageCc(int32_t index) const {
    return NthAddress(cc_, index);
}
const char* IMAP::MessageBcc(int32_t index) const {
    return NthAddress(bcc_, index);
}

// Login and logout come first because they deal with the connection themselves; a logout must not
// log in just to leave again. Every other code, even an invalid one, goes through the automatic
// login.
int IMAP::Perform(int action) {
    switch (action) {
        case TESSARO_IMAP_ACTION_LOGIN:
            return Login();
        case TESSARO_IMAP_ACTION_LOGOUT:
            return Logout();
        default:
            break;
    }
    if (!Connected())
        if (const int code = Login()) return code;
    int code = 0;
    // Taken after the login, whose events run the host's handlers: one that sets Mailbox or
    // MessageSet could leave an earlier pointer stale.
    const char* mailbox = mailbox_.c_str();
    const char* set = messageSet_.c_str();
    switch (action) {
        case TESSARO_IMAP_ACTION_NOOP:
            return Exchange("NOOP", {});
        case TESSARO_IMAP_ACTION_SELECT:
        case TESSARO_IMAP_ACTION_EXAMINE:
            // Emptied beforehand because the untagged replies fill them in during the exchange;
            // what the server does not send stays empty or 0.
            mailboxFlags_.Clear();
            messageCount_ = 0;
            recentCount_ = 0;
            code = Exchange(action == TESSARO_IMAP_ACTION_SELECT ? "SELECT" : "EXAMINE", {mailbox});
            if (code == 0) selected_ = true;
            return code;
        case TESSARO_IMAP_ACTION_CREATE:
            return Exchange("CREATE", {mailbox});
        case TESSARO_IMAP_ACTION_DELETE_MAILBOX:
            return Exchange("DELETE", {mailbox});
        case TESSARO_IMAP_ACTION_RENAME:
            return Exchange("RENAME", {mailbox, newMailbox_.c_str()});
        case TESSARO_IMAP_ACTION_SEARCH:
            return (code = Needs(false)) ? code : Search();
        case TESSARO_IMAP_ACTION_APPEND:
            return (code = Needs(false)) ? code : Append();
        case TESSARO_IMAP_ACTION_COPY:
            return (code = Needs(true)) ? code : Exchange(Uid("UID COPY"), {set, mailbox});
        case TESSARO_IMAP_ACTION_CHECK:
            return (code = Needs(false)) ? code : Exchange("CHECK", {});
        case TESSARO_IMAP_ACTION_EXPUNGE:
            return (code = Needs(false)) ? code : Exchange("EXPUNGE", {});
        case TESSARO_IMAP_ACTION_CLOSE_MAILBOX:
            // The selected mark stays: a later fetch goes to the server, which refuses it.
            return (code = Needs(false)) ? code : Exchange("CLOSE", {});
        case TESSARO_IMAP_ACTION_LIST:
            // The empty quotes are the reference name of LIST, so Mailbox serves as the pattern.
            return Exchange("LIST \"\"", {mailbox});
        case TESSARO_IMAP_ACTION_LIST_SUBSCRIBED:
            return Exchange("LSUB \"\"", {mailbox});
        case TESSARO_IMAP_ACTION_SUBSCRIBE:
            return Exchange("SUBSCRIBE", {mailbox});
        case TESSARO_IMAP_ACTION_UNSUBSCRIBE:
            return Exchange("UNSUBSCRIBE", {mailbox});
        case TESSARO_IMAP_ACTION_FETCH_SUMMARY:
            return (code = Needs(true)) ? code : Exchange(Uid("UID FETCH"), {set, "FULL"});
        case TESSARO_IMAP_ACTION_FETCH_HEADERS:
            return (code = Needs(true)) ? code : FetchLiteral("RFC822.HEADER");
        case TESSARO_IMAP_ACTION_FETCH_TEXT:
            return (code = Needs(true)) ? code : FetchLiteral("RFC822.TEXT");
        case TESSARO_IMAP_ACTION_FETCH_PART: {
            if ((code = Needs(false))) return code;
            if (partId_.empty()) return Fail(kImapMissingArgument, kImapNoPartIdText);
            // A PartId of 1.2 gives "BODY[1.2]". ReadTargetString looks for the part up to the
            // bracket, so the two spellings must agree.
            TextValue item;
            if (!item.Append("BODY[") || !item.Append(partId_.c_str()) || !item.Append("]"))
                return kOutOfMemory;
            return FetchLiteral(item.c_str());
        }
        case TESSARO_IMAP_ACTION_SET_FLAGS:
            return (code = Needs(true)) ? code : Store("FLAGS ");
        case TESSARO_IMAP_ACTION_ADD_FLAGS:
            return (code = Needs(true)) ? code : Store("+FLAGS ");
        case TESSARO_IMAP_ACTION_REMOVE_FLAGS:
            return (code = Needs(true)) ? code : Store("-FLAGS ");
        case TESSARO_IMAP_ACTION_RAW_COMMAND: {
            TextValue line;
            if (!line.Assign(RawCommand().c_str(), RawCommand().size())) return kOutOfMemory;
            // Exchange puts the tag in front, so the host's text starts with the command's name.
            // Untagged replies to it are read, but Parse stores nothing from them.
            return Exchange(line.c_str(), {});
        }
        default:
            return Fail(kImapInvalidAction, kImapInvalidActionText);
    }
}

int IMAP::Login() {
    // On an open connection only the LOGIN command is sent. On a new one the greeting has to be
    // read first, or it would be taken for a reply to LOGIN.
    if (!Connected()) {
        Note(kImapConnectingNote);
        if (const int code = ConnectAndWait()) return code;
        // The greeting is traced, not judged.
        if (const int code = Command(nullptr, nullptr)) return Ended(code);
    }
    loggingIn_ = true;
    const int code = Exchange("LOGIN", {user_.c_str(), password_.c_str()});
    // Reset before the result is looked at, so a refused login does not leave Parse ignoring later
    // replies.
    loggingIn_ = false;
    return code;
}

// Without a connection there is nothing to do, which counts as success. A failed LOGOUT is only
// noted: the connection is closed either way, and the result is that of closing.
int IMAP::Logout() {
    if (!Connected()) return 0;
    if (Exchange("LOGOUT", {}) != 0) Note(kImapForcingNote);
    return CloseAndWait();
}

// Runs the search, then fetches a summary for each message found. A result of "* SEARCH 3 8 12"
// leads to three fetches, each with its own MessageInfo event; the first failing fetch stops the
// rest. In UID mode both commands carry the prefix, so the numbers mean the same in each.
int IMAP::Search() {
    searchText_.Clear();
    if (const int code = Exchange(Uid("UID SEARCH"), {searchCriteria_.c_str()})) return code;
    // The words of the loop point into this copy, which no exchange in the loop changes.
    TextValue results;
    if (!results.Assign(searchText_.c_str(), searchText_.size())) return kOutOfMemory;
    ImapTokenizer t(results.c_str(), results.size());
    t.Skip(2);  // "*" and "SEARCH"
    int code = 0;
    // Set only after the SEARCH command is done, as Parse would otherwise look for summaries in
    // its result. The loop is left by break, not return, so that the flag is reset below.
    searchFetching_ = true;
    for (ImapToken word; code == 0 && t.Next(&word);) {
        if (!IsDigits(word)) continue;
        // A word has no NUL of its own, while Exchange takes NUL-terminated arguments.
        TextValue number;
        if (!number.Assign(word.data, word.length)) {
            code = kOutOfMemory;
            break;
        }
        code = Exchange(Uid("UID FETCH"), {number.c_str(), "FULL"});
    }
    searchFetching_ = false;
    return code;
}

int IMAP::Append() {
    // Without flags the list is left out altogether, not sent empty. The text is passed by address
    // and sent from the field, so it must not change before the exchange ends.
    if (flags_.empty()) return Exchange("APPEND", {mailbox_.c_str()}, &text_);
    TextValue flags;
    if (!flags.Append("(") || !flags.Append(flags_.c_str()) || !flags.Append(")"))
        return kOutOfMemory;
    return Exchange("APPEND", {mailbox_.c_str(), flags.c_str()}, &text_);
}

int IMAP::FetchLiteral(const char* item) {
    // An earlier fetch may have left it set; OpenTarget sets it again only when it opens the file.
    fileTarget_ = false;
    const int code = Exchange(Uid("UID FETCH"), {messageSet_.c_str(), item});
    // Closed whether the exchange succeeded or not, so the file does not stay open after the
    // action.
    CloseLocalFile();
    // The text was read to its end, but LocalFile does not hold it.
    if (code == 0 && fileTarget_ && LocalFileFailed())
        return Fail(kLocalFileWriteFailed, kLocalFileWriteFailedText);
    return code;
}

// The name brings its own blank, so "+FLAGS " and \Seen make "+FLAGS (\Seen)", passed as one
// argument. Empty flags still give the parentheses: "FLAGS ()" takes all flags off the messages.
int IMAP::Store(const char* item) {
    TextValue flags;
    if (!flags.Append(item) || !flags.Append("(") || !flags.Append(flags_.c_str()) ||
        !flags.Append(")"))
        return kOutOfMemory;
    return Exchange(Uid("UID STORE"), {messageSet_.c_str(), flags.c_str()});
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> IMAP::Properties() {
    using R = Rows<IMAP>;
    using N = ConnectionRows<IMAP>;
    using I = IMAP;
    constexpr auto kString = ParamType::String;
    // For properties that end up on a command line: a value with a line break is refused when it
    // is set, with a text naming the property. Exchange checks again, because values from the
    // server do not pass through here.
    constexpr auto line = [](const char* text) { return OneLine({kImapLineBreak, text}); };
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&I::RunningAction, &DOVAre::StartAction>(TESSARO_IMAP_ACTION, "Action",
                                                          ParamType::Integer),
        N::Command(TESSARO_IMAP_COMMAND),
        N::ServerReply(TESSARO_IMAP_SERVER_REPLY),
        N::LocalFile(TESSARO_IMAP_LOCAL_FILE),
        R::Text<&I::mailbox_>(TESSARO_IMAP_MAILBOX, "Mailbox", DefaultText("Inbox"),
                              line(kImapMailboxLineBreakText)),
        ReadOnly(R::Text<&I::mailboxFlags_>(TESSARO_IMAP_MAILBOX_FLAGS, "MailboxFlags")),
        N::RemotePort(TESSARO_IMAP_REMOTE_PORT, kImapPort),
        N::RemoteHost(TESSARO_IMAP_REMOTE_HOST),
        R::Bound<&I::MessageBcc>(TESSARO_IMAP_MESSAGE_BCC, "MessageBcc", kString),
        R::Bound<&I::MessageCc>(TESSARO_IMAP_MESSAGE_CC, "MessageCc", kString),
        ReadOnly(R::Text<&I::contentEncoding_>(TESSARO_IMAP_MESSAGE_CONTENT_ENCODING,
                                               "MessageContentEncoding")),
        ReadOnly(
            R::Text<&I::contentType_>(TESSARO_IMAP_MESSAGE_CONTENT_TYPE, "MessageContentType")),
        ReadOnly(R::Int<&I::messageCount_>(TESSARO_IMAP_MESSAGE_COUNT, "MessageCount")),
        ReadOnly(R::Text<&I::date_>(TESSARO_IMAP_MESSAGE_DATE, "MessageDate")),
        ReadOnly(
            R::Text<&I::internalDate_>(TESSARO_IMAP_MESSAGE_INTERNAL_DATE, "MessageInternalDate")),
        R::Text<&I::flags_>(TESSARO_IMAP_FLAGS, "Flags", DefaultText(""),
                            line(kImapFlagsLineBreakText)),
        ReadOnly(R::Text<&I::from_>(TESSARO_IMAP_MESSAGE_FROM, "MessageFrom")),
        R::Text<&I::headers_>(TESSARO_IMAP_MESSAGE_HEADERS, "MessageHeaders"),
        ReadOnly(R::Text<&I::number_>(TESSARO_IMAP_MESSAGE_NUMBER, "MessageNumber")),
        ReadOnly(R::Text<&I::inReplyTo_>(TESSARO_IMAP_MESSAGE_IN_REPLY_TO, "MessageInReplyTo")),
        ReadOnly(R::Text<&I::messageId_>(TESSARO_IMAP_MESSAGE_ID, "MessageId")),
        ReadOnly(R::Text<&I::replyTo_>(TESSARO_IMAP_MESSAGE_REPLY_TO, "MessageReplyTo")),
        ReadOnly(R::Text<&I::sender_>(TESSARO_IMAP_MESSAGE_SENDER, "MessageSender")),
        R::Text<&I::messageSet_>(TESSARO_IMAP_MESSAGE_SET, "MessageSet", DefaultText(""),
                                 line(kImapMessageSetLineBreakText)),
        ReadOnly(R::Int<&I::messageSize_>(TESSARO_IMAP_MESSAGE_SIZE, "MessageSize")),
        ReadOnly(R::Text<&I::subject_>(TESSARO_IMAP_MESSAGE_SUBJECT, "MessageSubject")),
        // APPEND sends it from where it is stored: no write while an action runs.
        R::Text<&I::text_>(TESSARO_IMAP_MESSAGE_TEXT, "MessageText", DefaultText(""),
                           LockedWhileBusy({kImapBusy, kImapBusyText})),
        R::Bound<&I::MessageTo>(TESSARO_IMAP_MESSAGE_TO, "MessageTo", kString),
        R::Text<&I::newMailbox_>(TESSARO_IMAP_NEW_MAILBOX, "NewMailbox", DefaultText(""),
                                 line(kImapNewMailboxLineBreakText)),
        R::Text<&I::partId_>(TESSARO_IMAP_PART_ID, "PartId", DefaultText(""),
                             line(kImapPartIdLineBreakText)),
        R::Text<&I::password_>(TESSARO_IMAP_PASSWORD, "Password", DefaultText(""),
                               line(kImapPasswordLineBreakText)),
        ReadOnly(R::Int<&I::recentCount_>(TESSARO_IMAP_RECENT_COUNT, "RecentCount")),
        R::Text<&I::searchCriteria_>(TESSARO_IMAP_SEARCH_CRITERIA, "SearchCriteria",
                                     DefaultText(""), line(kImapSearchLineBreakText)),
        R::Bool<&I::uidMode_>(TESSARO_IMAP_UID_MODE, "UIDMode", DefaultValue(0),
                              LockedWhileBusy({kImapBusy, kImapUidModeBusyText})),
        R::Text<&I::user_>(TESSARO_IMAP_USER, "User", DefaultText(""),
                           line(kImapUserLineBreakText)),
        N::LocalHost(TESSARO_IMAP_LOCAL_HOST),
        N::SocketHandle(TESSARO_IMAP_SOCKET_HANDLE),
        TESSARO_WINSOCK_PROPERTIES(IMAP, TESSARO_IMAP_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

// The types of each row match, in number and order, the values its Raise call passes; a change to
// one needs the same change to the other.
const EventDef kEvents[] = {
    {"Error", {ParamType::Integer, ParamType::String}},
    {"ProtocolTrace", {ParamType::Integer, ParamType::String}},
    {"MailboxList", {ParamType::String, ParamType::String, ParamType::String}},
    {"MessageInfo",
     {ParamType::String, ParamType::String, ParamType::String, ParamType::String,
      ParamType::Integer}},
    {"MessagePart",
     {ParamType::String, ParamType::Integer, ParamType::String, ParamType::String,
      ParamType::String, ParamType::String, ParamType::String}},
    {"EndTransfer", {}},
    {"StartTransfer", {}},
    {"Transfer", {ParamType::Integer, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* IMAP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(IMAP, tessaro::IMAP)
