/*
 * Runs a news session on top of the line client in DOVAre: Perform turns an action into commands,
 * and Exchange sends each one and judges its reply. Lists and articles go through Receive, which
 * sets delivery_ before it waits, so that the line hooks know whether to raise article events or
 * to put list lines together. Posting runs the other way: Post checks the fields, SendArticle
 * writes header and bodies through a MessageWriter, and the last bytes leave with the closing dot.
 * Events are raised in the middle of these calls, so the host may change properties while an
 * action is still running.
 */
#include "components/clients/nntp.h"

#include <climits>
#include <cstring>

#include "components/clients/body_file.h"
#include "components/clients/dot_stuffing.h"
#include "components/clients/header_folding.h"
#include "components/clients/nntp_lines.h"
#include "components/clients/other_headers.h"
#include "frame/exports.h"
#include "net/command_text.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// Codes above the last action reach Perform, which connects for them and does nothing more.
constexpr ActionRules kActionRules = {TESSARO_NNTP_ACTION_INTERRUPT,
                                      INT_MAX,
                                      kNntpBusy,
                                      kNntpBusyText,
                                      TESSARO_NNTP_ACTION_RAW_COMMAND,
                                      {kNntpLineBreak, kNntpCommandLineBreakText}};
constexpr ClientReports kClientReports = {TESSARO_NNTP_PROTOCOL_TRACE, TESSARO_NNTP_ERROR,
                                          kNntpConnectionError,        kNntpConnectedNote,
                                          kNntpDisconnectedNote,       kNntpConnectFailedFormat,
                                          kNntpDisconnectedFormat};
// Three code digits and the character after them, as in "211 " or "211-".
constexpr size_t kReplyPrefix = 4;

// The length is tested first, so line[3] is read only where it exists: "215-more" continues, while
// "215 list" and a bare "215" do not.
bool IsContinuation(const char* line, size_t n) {
    return n >= kReplyPrefix && line[3] == '-';
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool NNTP::Initialize() {
    if (!DOVAre::Initialize()) return false;
    // The base has to be up before the client's tables, port and line size are set, and the first
    // step that fails ends the chain.
    return SetUpLineClient(kActionRules, kClientReports, kNntpPort) &&
           SetMaxLineSize(kNntpMaxLineSize) == 0;
}

// The texts are named one by one, so a TextValue member added to the class must join this list to
// be freed here, ahead of the base class's own cleanup.
void NNTP::Destroy() {
    for (TextValue* text :
         {&articleText_, &attachedFile_, &newGroupsSince_, &articleId_, &currentGroup_, &from_,
          &newsgroups_, &organization_, &otherHeaders_, &overviewRange_, &password_, &references_,
          &replyTo_, &subject_, &user_, &listLine_, &errorText_})
        text->Free();
    DOVAre::Destroy();
}

// posting_ is true only while SendArticle sends the body text and file, so sending commands raises
// no Transfer. The binary parameter is empty in this direction; only the count tells the host
// something.
int NNTP::OnSendProgress(int32_t bytesSent) {
    if (posting_ && bytesSent != 0)
        Raise(TESSARO_NNTP_TRANSFER, {EventParam::Int(bytesSent), EventParam::Bin("", 0)});
    return 0;
}

int NNTP::DataIn(char* data, uint16_t length, bool lineComplete) {
    // OnBodyLine reads this flag, so it is set before the base class handles the data.
    lineComplete_ = lineComplete;
    return DOVAre::DataIn(data, length, lineComplete);
}

// --- received articles and lists -------------------------------------------------------------

void NNTP::OnHeaderLine(const char* field, const char* value) {
    Raise(TESSARO_NNTP_HEADER, {EventParam::Str(field), EventParam::Str(value)});
}

// Remembers that a body follows, so that OnMessageEnd raises EndTransfer only where a
// StartTransfer went before.
void NNTP::OnHeadersEnd() {
    bodyStarted_ = true;
    Raise(TESSARO_NNTP_START_TRANSFER);
}

void NNTP::OnBodyLine(int32_t byteCount, char* data, uint16_t length) {
    // Article lines go to the host piece by piece as they arrive; neither joining nor the list
    // limit applies to them.
    if (delivery_ == Delivery::Article) {
        Raise(TESSARO_NNTP_TRANSFER,
              {EventParam::Int(byteCount), EventParam::BinNul(data, length)});
        return;
    }
    // A list line longer than the line buffer comes in pieces: put together, or skipped whole
    // when it passes the limit.
    if (!listLineTooLong_ && listLine_.size() + length <= kNntpMaxListLine)
        listLineTooLong_ = !listLine_.Append(data, length);
    else
        listLineTooLong_ = true;
    // The buffer and the flag carry over from piece to piece until the line is complete, then both
    // start afresh, so an overlong line costs only itself. With 65000 bytes held, a piece of 600
    // makes 65600, over the limit of 65536: that piece and the rest of the line are dropped, and
    // no event is raised.
    if (!lineComplete_) return;
    if (!listLineTooLong_ && !listLine_.empty()) ListLine();
    listLine_.Clear();
    listLineTooLong_ = false;
}

// Needs a complete line in listLine_. Any delivery other than Groups is taken as Overview, since
// OnBodyLine has already dealt with Article.
void NNTP::ListLine() {
    if (delivery_ == Delivery::Groups) {
        const NntpGroupLine g = SplitGroupLine(listLine_.data(), listLine_.size());
        Raise(TESSARO_NNTP_GROUP_LIST, {EventParam::Str(g.name), EventParam::Int(g.first),
                                        EventParam::Int(g.last), EventParam::Bool(g.canPost)});
        return;
    }
    // Fields 0, 6 and 7 become integers and the others stay strings; the order and types here have
    // to agree with the GroupOverview entry in kEvents.
    const NntpOverviewLine o = SplitOverviewLine(listLine_.data(), listLine_.size());
    Raise(TESSARO_NNTP_GROUP_OVERVIEW,
          {EventParam::Int(NntpNumber(o.fields[0])), EventParam::Str(o.fields[1]),
           EventParam::Str(o.fields[2]), EventParam::Str(o.fields[3]), EventParam::Str(o.fields[4]),
           EventParam::Str(o.fields[5]), EventParam::Int(NntpNumber(o.fields[6])),
           EventParam::Int(NntpNumber(o.fields[7])), EventParam::Str(o.extra)});
}

void NNTP::OnMessageEnd() {
    // A header alone (HEAD) and a list end without EndTransfer.
    if (delivery_ == Delivery::Article && bodyStarted_) Raise(TESSARO_NNTP_END_TRANSFER);
}

// The delivery state is set between the accepted command and the wait: a refused command has no
// data to receive, and once WaitMessage runs the hooks already depend on this state.
int NNTP::Receive(const char* verb, const char* argument, Delivery delivery, bool bodyOnly) {
    if (const int code = Exchange(verb, argument)) return code;
    delivery_ = delivery;
    // A BODY answer has no header, so OnHeadersEnd cannot mark the start: the body counts as begun
    // here and StartTransfer is raised below. For ARTICLE and HEAD the flag starts out false.
    bodyStarted_ = bodyOnly;
    listLine_.Clear();
    listLineTooLong_ = false;
    if (bodyOnly && delivery == Delivery::Article) Raise(TESSARO_NNTP_START_TRANSFER);
    // The reply paused the line delivery, so the data's first line is still waiting.
    const bool list = delivery != Delivery::Article;
    const int code =
        WaitMessage(bodyOnly || list ? MessageState::BodyLines : MessageState::HeaderLines);
    // Put back before the result is looked at, so a failed list does not leave the next data
    // marked as list lines.
    delivery_ = Delivery::Article;
    // Only the cut-off gets this client's own code, 188; other failures of the wait pass through
    // unchanged.
    if (code == kMessageCutOff) return Fail(kNntpCutOff, kNntpCutOffText);
    return code;
}

// --- commands --------------------------------------------------------------------------------

int NNTP::Exchange(const char* verb, const char* argument, const char* lead, int32_t leadLength) {
    // The loop tests code first on each turn, so a failure of either Command or NextReply ends it
    // before the reply text is read.
    int code = Command(verb, argument, nullptr, lead, leadLength);
    for (;;) {
        if (code != 0) return code;
        const char* line = ReplyText();
        if (IsContinuation(line, ReplyLength()) || line[0] == '1') {
            code = NextReply();
            continue;
        }
        // "211 ..." and "340 ..." both give 0, because a 3 only means that the server expects
        // more; "411 ..." goes to Refused.
        return line[0] == '2' || line[0] == '3' ? 0 : Refused();
    }
}

// Fails with 181 and the whole reply line, its code included, as the error text. The text is
// copied into errorText_ first, so the report does not lean on the engine's reply buffer.
int NNTP::Refused() {
    if (!errorText_.Assign(ReplyText(), ReplyLength())) return kOutOfMemory;
    return Fail(kNntpRefused, errorText_.c_str());
}

int NNTP::Perform(int action) {
    // These two are handled ahead of the connection check: DISCONNECT must not open a connection
    // just to close it, and CONNECT does its own test.
    switch (action) {
        case TESSARO_NNTP_ACTION_CONNECT:
            return Connect();
        case TESSARO_NNTP_ACTION_DISCONNECT:
            return Disconnect();
        default:
            break;
    }
    if (!Connected())
        if (const int code = Connect()) return code;
    switch (action) {
        case TESSARO_NNTP_ACTION_LIST_GROUPS:
            return Receive("LIST", nullptr, Delivery::Groups, false);
        case TESSARO_NNTP_ACTION_NEW_GROUPS:
            return Receive("NEWGROUPS", newGroupsSince_.c_str(), Delivery::Groups, false);
        case TESSARO_NNTP_ACTION_OVERVIEW:
            return Receive("XOVER", overviewRange_.c_str(), Delivery::Overview, false);
        case TESSARO_NNTP_ACTION_ARTICLE:
            return Receive("ARTICLE", articleId_.c_str(), Delivery::Article, false);
        case TESSARO_NNTP_ACTION_HEAD:
            return Receive("HEAD", articleId_.c_str(), Delivery::Article, false);
        case TESSARO_NNTP_ACTION_BODY:
            return Receive("BODY", articleId_.c_str(), Delivery::Article, true);
        case TESSARO_NNTP_ACTION_POST:
            return Post();
        case TESSARO_NNTP_ACTION_RESET:
            ClearPosting();
            return 0;
        case TESSARO_NNTP_ACTION_RAW_COMMAND: {
            TextValue line;
            // The exchange works on a copy, so it does not depend on the Command property keeping
            // its value while events are raised.
            if (!line.Assign(RawCommand().c_str(), RawCommand().size())) return kOutOfMemory;
            return Exchange(line.c_str());
        }
        // Started by SetCurrentGroup, which has stored the name in currentGroup_ by then.
        case TESSARO_NNTP_ACTION_SELECT_GROUP:
            return SelectGroup();
        default:
            return 0;
    }
}

// An open connection returns 0 at once, without a second login. Otherwise the order is fixed:
// connection, greeting, user, password, and the first failure ends the sequence with its code.
int NNTP::Connect() {
    if (Connected()) return 0;
    Note(kNntpConnectingNote);
    if (const int code = ConnectAndWait()) return code;
    // No verb is given: the server speaks first, and this judges its greeting like any other
    // reply, so a greeting with a 4 or 5 fails the action.
    if (const int code = Exchange(nullptr)) return code;
    // A server that wants a password answers the user name with 381, which Exchange accepts as
    // success, and the password follows. Either step is left out when its property is empty.
    if (!user_.empty())
        if (const int code = Exchange("AUTHINFO USER", user_.c_str())) return code;
    if (!password_.empty())
        if (const int code = Exchange("AUTHINFO PASS", password_.c_str())) return code;
    return 0;
}

int NNTP::Disconnect() {
    if (!Connected()) return 0;
    // The connection is closed whatever QUIT brings, but the caller gets QUIT's code, so a refused
    // or failed QUIT is still reported.
    const int code = Exchange("QUIT");
    if (code != 0) Note(kNntpForcingNote);
    CloseAndWait();
    return code;
}

int NNTP::SelectGroup() {
    if (const int code = Exchange("GROUP", currentGroup_.c_str())) return code;
    // "211 count first last name": the second, third and fourth words.
    int32_t* const fields[] = {&articleCount_, &firstArticle_, &lastArticle_};
    const char* p = ReplyText();
    // For "211 1234 3000 4233 misc.test", word 0 is the code and is passed over, words 1 to 3 give
    // 1234, 3000 and 4233, and the loop stops before the name. A shorter reply ends the loop at
    // its NUL and leaves the remaining fields at their old values.
    for (int word = 0; word < 4 && *p; ++word) {
        if (word > 0) *fields[word - 1] = NntpNumber(p);
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    return 0;
}

int NNTP::SetCurrentGroup(const char* name) {
    ClearLastError();
    if (!FitsOnCommandLine(name)) return Fail(kNntpLineBreak, kNntpCurrentGroupLineBreakText);
    // The name is stored before the action starts because SelectGroup reads it from currentGroup_.
    // A name refused by the check above leaves the old one in place.
    if (!currentGroup_.Assign(name)) return kOutOfMemory;
    // An empty name only clears the property; no GROUP command is sent for it.
    if (currentGroup_.empty()) return 0;
    const int code = StartAction(TESSARO_NNTP_ACTION_SELECT_GROUP);
    // An interrupted selection keeps the name; any other failure clears it, so Post cannot fall
    // back on a group that was not selected.
    if (code != 0 && code != kInterrupted) currentGroup_.Clear();
    return code;
}

// The check comes before the assignment, so a refused text leaves the field as it was. The text is
// kept as given; its line form is settled when SendArticle builds the header.
int NNTP::StoreOtherHeaders(TextValue& field, const char* text) {
    if (!OtherHeadersStayInHeader(text)) return Fail(kNntpLineBreak, kNntpOtherHeadersText);
    return field.Assign(text) ? 0 : kOutOfMemory;
}

// --- posting ---------------------------------------------------------------------------------

void NNTP::ClearPosting() {
    // Only what belongs to one article is emptied. The login, the current group and the ranges
    // stay, so a later article without Newsgroups still goes to currentGroup_.
    for (TextValue* text : {&from_, &replyTo_, &subject_, &newsgroups_, &references_,
                            &organization_, &otherHeaders_, &articleText_, &attachedFile_})
        text->Clear();
}

int NNTP::Post() {
    // These checks come before POST is sent, so a missing field fails without the server having
    // started to take an article.
    if (from_.empty()) return Fail(kNntpNoSender, kNntpNoSenderText);
    if (subject_.empty()) return Fail(kNntpNoSubject, kNntpNoSubjectText);
    if (newsgroups_.empty() && currentGroup_.empty())
        return Fail(kNntpNoNewsgroup, kNntpNoNewsgroupText);
    // A body file that cannot be read is found out before the article starts.
    if (!attachedFile_.empty() && !BodyFileReadable(attachedFile_.c_str()))
        return Fail(kFileOpenFailed, kNntpBodyFileOpenFailedText);
    if (const int code = Exchange("POST")) return code;
    // Must live until the last Exchange returns, because Pending points into its block.
    MessageWriter out(*this);
    if (const int code = SendArticle(out)) {
        // The server is inside the article and would take whatever follows as part of it.
        CloseAndWait();
        return code;
    }
    // The article's last block and the final dot leave in one write.
    return Exchange(".", nullptr, out.Pending(), out.PendingLength());
}

// Writes everything between the server's go-ahead and the final dot: the header, the body text,
// then the body file. Bytes may remain queued in `out` on success, and Post sends them; on any
// failure Post closes the connection.
int NNTP::SendArticle(MessageWriter& out) {
    TextValue header;
    // Newsgroups takes precedence; the selected group stands in only when it is empty, and Post
    // has made sure that one of them is set.
    const TextValue& groups = newsgroups_.empty() ? currentGroup_ : newsgroups_;
    // Each name after the first brings the CR LF that ends the line before it, so the last line
    // stays open until the optional fields are through. Once an Append fails, ok stays false and
    // the later steps are skipped.
    bool ok = header.Append("From: ") && header.Append(from_.c_str()) &&
              header.Append("\r\nSubject: ") && header.Append(subject_.c_str()) &&
              header.Append("\r\nNewsgroups: ") && header.Append(groups.c_str());
    const struct {
        const char* name;
        const TextValue* value;
    } optional[] = {{"\r\nReply-To: ", &replyTo_},
                    {"\r\nReferences: ", &references_},
                    {"\r\nOrganization: ", &organization_}};
    for (const auto& line : optional)
        if (ok && !line.value->empty())
            ok = header.Append(line.name) && header.Append(line.value->c_str());
    ok = ok && header.Append(kCrLf);
    if (ok && !otherHeaders_.empty())
        ok = NormaliseOtherHeaders(otherHeaders_) && header.Append(otherHeaders_.c_str());
    // The preceding line is already ended, so this CR LF forms the empty line that separates
    // header from body.
    ok = ok && header.Append(kCrLf);
    // A header line that begins with a dot would be taken for stuffing or, alone, for the end.
    TextValue stuffed;
    if (!ok || !StoreDotStuffed(stuffed, header.c_str())) return kOutOfMemory;
    if (const int code = out.Write(stuffed.c_str(), stuffed.size())) return code;

    // Copies that stay valid while the host rewrites the properties from inside an event.
    TextValue text, file;
    if (!text.Assign(articleText_.c_str(), articleText_.size()) ||
        !file.Assign(attachedFile_.c_str(), attachedFile_.size()))
        return kOutOfMemory;
    // Set only after the header has been handed over and the copies are made; from here to the
    // reset below no path returns, so the flag cannot stay set after a failure.
    posting_ = true;
    int code = 0;
    // The text is written as it stands because its property row already stored it dot-stuffed. The
    // count in Transfer is therefore the stuffed size.
    if (!text.empty()) {
        Raise(TESSARO_NNTP_START_TRANSFER);
        code = out.Write(text.c_str(), text.size());
        if (code == 0) {
            Raise(TESSARO_NNTP_TRANSFER,
                  {EventParam::Int(static_cast<intptr_t>(text.size())), EventParam::Bin("", 0)});
            Raise(TESSARO_NNTP_END_TRANSFER);
        }
    }
    if (code == 0 && !file.empty()) {
        // Tells SendBodyFile whether the file's first byte begins a line, where a dot would need
        // doubling. After "abc" it does not; after "abc\r\n", or with no text, it does. The empty
        // test comes first because size() - 1 would wrap around.
        const bool lineStart = text.empty() || text.c_str()[text.size() - 1] == '\n';
        Raise(TESSARO_NNTP_START_TRANSFER);
        code = SendBodyFile(out, file.c_str(), lineStart, [this](int32_t total) {
            if (total != 0)
                Raise(TESSARO_NNTP_TRANSFER, {EventParam::Int(total), EventParam::Bin("", 0)});
        });
        // The file was readable when Post checked it but may be gone by now, so the open failure
        // gets its text here; other codes already stand as they are.
        if (code == kFileOpenFailed) code = Fail(kFileOpenFailed, kNntpBodyFileOpenFailedText);
        if (code == 0) Raise(TESSARO_NNTP_END_TRANSFER);
    }
    posting_ = false;
    // Ends a last line left open, so the dot that Post sends stands alone on its line: "abc"
    // leaves as "abc", CR LF, ".".
    return code != 0 ? code : out.Write(kCrLf, 2);
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> NNTP::Properties() {
    using R = Rows<NNTP>;
    using N = ConnectionRows<NNTP>;
    using S = NNTP;
    // Header values are folded when they are set, at the MaxHeaderLength of that moment, so
    // changing the width later does not refold a stored value.
    constexpr auto kFolded = &StoreFolded<NNTP>;
    // For values that become command arguments: a line break in one would end the command early
    // and start another. Each property brings its own text for the refusal with 189.
    constexpr auto line = [](const char* text) { return OneLine({kNntpLineBreak, text}); };
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::Action(TESSARO_NNTP_ACTION),
        ReadOnly(R::Int<&S::articleCount_>(TESSARO_NNTP_ARTICLE_COUNT, "ArticleCount")),
        R::Text<&S::articleText_, &StoreStuffed<NNTP>>(TESSARO_NNTP_ARTICLE_TEXT, "ArticleText"),
        R::Text<&S::attachedFile_>(TESSARO_NNTP_ATTACHED_FILE, "AttachedFile"),
        R::Text<&S::newGroupsSince_>(TESSARO_NNTP_NEW_GROUPS_SINCE, "NewGroupsSince",
                                     DefaultText("000101 000000"),
                                     line(kNntpNewGroupsSinceLineBreakText)),
        N::Command(TESSARO_NNTP_COMMAND),
        R::Text<&S::articleId_>(TESSARO_NNTP_ARTICLE_ID, "ArticleId", DefaultText(""),
                                line(kNntpArticleIdLineBreakText)),
        R::Bound<&S::CurrentGroup, &S::SetCurrentGroup>(TESSARO_NNTP_CURRENT_GROUP, "CurrentGroup",
                                                        ParamType::String, DefaultText("")),
        ReadOnly(R::Int<&S::firstArticle_>(TESSARO_NNTP_FIRST_ARTICLE, "FirstArticle")),
        R::Text<&S::from_, kFolded>(TESSARO_NNTP_FROM, "From"),
        ReadOnly(R::Int<&S::lastArticle_>(TESSARO_NNTP_LAST_ARTICLE, "LastArticle")),
        N::ServerReply(TESSARO_NNTP_SERVER_REPLY),
        N::LocalHost(TESSARO_NNTP_LOCAL_HOST),
        R::Int<&S::maxHeaderLength_>(TESSARO_NNTP_MAX_HEADER_LENGTH, "MaxHeaderLength",
                                     DefaultValue(kNntpDefaultMaxHeaderLength), Wrapping()),
        R::Text<&S::newsgroups_, kFolded>(TESSARO_NNTP_NEWSGROUPS, "Newsgroups"),
        N::RemotePort(TESSARO_NNTP_REMOTE_PORT, kNntpPort),
        N::RemoteHost(TESSARO_NNTP_REMOTE_HOST),
        R::Text<&S::organization_, kFolded>(TESSARO_NNTP_ORGANIZATION, "Organization"),
        R::Text<&S::otherHeaders_, &S::StoreOtherHeaders>(TESSARO_NNTP_OTHER_HEADERS,
                                                          "OtherHeaders"),
        R::Text<&S::overviewRange_>(TESSARO_NNTP_OVERVIEW_RANGE, "OverviewRange", DefaultText("-"),
                                    line(kNntpOverviewRangeLineBreakText)),
        R::Text<&S::password_>(TESSARO_NNTP_PASSWORD, "Password", DefaultText(""),
                               line(kNntpPasswordLineBreakText)),
        R::Text<&S::references_, kFolded>(TESSARO_NNTP_REFERENCES, "References"),
        R::Text<&S::replyTo_, kFolded>(TESSARO_NNTP_REPLY_TO, "ReplyTo"),
        N::SocketHandle(TESSARO_NNTP_SOCKET_HANDLE),
        R::Text<&S::subject_, kFolded>(TESSARO_NNTP_SUBJECT, "Subject"),
        R::Text<&S::user_>(TESSARO_NNTP_USER, "User", DefaultText(""),
                           line(kNntpUserLineBreakText)),
        TESSARO_WINSOCK_PROPERTIES(NNTP, TESSARO_NNTP_WINSOCK_FIRST),
    };
    // The table has static storage, so the span stays valid after the return.
    return kRows;
}

namespace {

// The parameter lists have to match what the Raise calls pass, in number, order and type. That is
// why posting hands Transfer an empty binary value instead of leaving it out.
const EventDef kEvents[] = {
    {"EndTransfer", {}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"GroupList", {ParamType::String, ParamType::Integer, ParamType::Integer, ParamType::Boolean}},
    {"GroupOverview",
     {ParamType::Integer, ParamType::String, ParamType::String, ParamType::String,
      ParamType::String, ParamType::String, ParamType::Integer, ParamType::Integer,
      ParamType::String}},
    {"Header", {ParamType::String, ParamType::String}},
    {"ProtocolTrace", {ParamType::Integer, ParamType::String}},
    {"StartTransfer", {}},
    {"Transfer", {ParamType::Integer, ParamType::Binary}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* NNTP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(NNTP, tessaro::NNTP)
