// The news client: logs in with AUTHINFO, selects a group, lists all or new groups and
// article overviews, fetches articles, headers or bodies line by line as events, and posts
// articles whose header it composes from its properties (folded and dot-stuffed as the mail
// client's are). Every action runs synchronously inside the Set that starts it.
//
// Lists and articles end only with their "." line: an empty line inside a list is skipped, and
// a connection that closes first fails the action with 188 rather than passing for its end.
#pragma once

#include <cstdint>
#include <span>

#include "components/clients/message_writer.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

inline constexpr uint16_t kNntpPort = 119;
inline constexpr uint16_t kNntpMaxLineSize = 8192;
inline constexpr uint16_t kNntpDefaultMaxHeaderLength = 80;
// A list line longer than this is skipped whole rather than held.
inline constexpr size_t kNntpMaxListLine = 64 * 1024;

inline constexpr int kNntpRefused = 181;
inline constexpr int kNntpConnectionError = 182;
inline constexpr int kNntpNoSender = 184;
inline constexpr const char* kNntpNoSenderText = "Please specify a sender (From).";
inline constexpr int kNntpNoSubject = 185;
inline constexpr const char* kNntpNoSubjectText = "Please specify a subject (Subject).";
inline constexpr int kNntpNoNewsgroup = 186;
inline constexpr const char* kNntpNoNewsgroupText =
    "Please specify at least a newsgroup to post to (CurrentGroup or Newsgroups).";
inline constexpr int kNntpBusy = 187;
inline constexpr const char* kNntpBusyText = "Busy performing current action.";
// The connection closed before the "." that ends a list or an article.
inline constexpr int kNntpCutOff = 188;
inline constexpr const char* kNntpCutOffText = "Connection closed before the end of the data.";
inline constexpr int kNntpLineBreak = 189;
inline constexpr const char* kNntpCommandLineBreakText = "Command must not contain CR, LF or NUL.";
inline constexpr const char* kNntpArticleIdLineBreakText =
    "ArticleId must not contain CR, LF or NUL.";
inline constexpr const char* kNntpCurrentGroupLineBreakText =
    "CurrentGroup must not contain CR, LF or NUL.";
inline constexpr const char* kNntpNewGroupsSinceLineBreakText =
    "NewGroupsSince must not contain CR, LF or NUL.";
inline constexpr const char* kNntpOverviewRangeLineBreakText =
    "OverviewRange must not contain CR, LF or NUL.";
inline constexpr const char* kNntpPasswordLineBreakText =
    "Password must not contain CR, LF or NUL.";
inline constexpr const char* kNntpUserLineBreakText = "User must not contain CR, LF or NUL.";
inline constexpr const char* kNntpOtherHeadersText =
    "OtherHeaders must hold header lines only: no empty line, no CR without its LF.";
inline constexpr const char* kNntpBodyFileOpenFailedText = "Can't open file for reading.";

inline constexpr const char* kNntpConnectingNote = "Connecting to news server.";
inline constexpr const char* kNntpConnectedNote = "Connected.";
inline constexpr const char* kNntpDisconnectedNote = "Disconnected.";
inline constexpr const char* kNntpForcingNote = "Forcing disconnection from news server.";
inline constexpr const char* kNntpConnectFailedFormat = "Failed to connect: %s";
inline constexpr const char* kNntpDisconnectedFormat = "Disconnected: %s";

class NNTP final : public WithProperties<NNTP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    // Notes whether the line being delivered is complete, for the list lines.
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    int OnSendProgress(int32_t bytesSent) override;
    void OnHeaderLine(const char* field, const char* value) override;
    void OnHeadersEnd() override;
    void OnBodyLine(int32_t byteCount, char* data, uint16_t length) override;
    void OnMessageEnd() override;

    // The fold width of header values stored from now on.
    uint16_t MaxHeaderLength() const { return maxHeaderLength_; }

private:
    enum class Delivery : uint8_t { Article, Groups, Overview };

    int Perform(int action) override;
    int Connect();
    int Disconnect();
    int SelectGroup();
    // Sends the command, then receives the list, article, header or body its answer starts.
    int Receive(const char* verb, const char* argument, Delivery delivery, bool bodyOnly);
    int Post();
    int SendArticle(MessageWriter& out);
    void ClearPosting();
    void ListLine();
    // One command and its reply, judged: "-" continuation lines and "1" lines are read on;
    // "2" and "3" succeed, anything else fails with 181.
    int Exchange(const char* verb, const char* argument = nullptr, const char* lead = nullptr,
                 int32_t leadLength = 0);
    int Refused();
    const char* CurrentGroup() const { return currentGroup_.c_str(); }
    // Stores the name and selects the group; a refusal leaves the property empty.
    int SetCurrentGroup(const char* name);
    // An empty line among them would end the article's header early, and what follows would
    // pass for its body: refused with 189.
    int StoreOtherHeaders(TextValue& field, const char* text);

    int32_t articleCount_ = 0;
    TextValue articleText_;
    TextValue attachedFile_;
    TextValue newGroupsSince_;
    TextValue articleId_;
    TextValue currentGroup_;
    int32_t firstArticle_ = 0;
    TextValue from_;
    int32_t lastArticle_ = 0;
    uint16_t maxHeaderLength_ = kNntpDefaultMaxHeaderLength;
    TextValue newsgroups_;
    TextValue organization_;
    TextValue otherHeaders_;
    TextValue overviewRange_;
    TextValue password_;
    TextValue references_;
    TextValue replyTo_;
    TextValue subject_;
    TextValue user_;

    Delivery delivery_ = Delivery::Article;
    bool bodyStarted_ = false;
    bool posting_ = false;
    // The list line being put together from its pieces, and whether it grew too long.
    TextValue listLine_;
    bool listLineTooLong_ = false;
    bool lineComplete_ = false;
    TextValue errorText_;
};

}  // namespace tessaro
