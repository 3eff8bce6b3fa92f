// IMAP against dovecot with prepared mailboxes: login (and a refused one), mailbox listing and
// management, SELECT/EXAMINE counts, summaries with envelope and body structure, SEARCH,
// APPEND and FETCH byte for byte into MessageText and LocalFile, STORE and EXPUNGE.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imap_client.h"
#include "peers/imap_peer.h"
#include "read_file.h"

namespace tessaro::test {
namespace {

std::string BodyOf(const std::string& message) {
    const size_t end = message.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : message.substr(end + 4);
}

class ImapDovecot : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    void Login(ImapClient& imap, const std::string& user) {
        imap.Server(peer.Port(), user, ImapPeer::PasswordOf(user));
        ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_LOGIN), 0) << imap.Error();
    }
    void Select(ImapClient& imap, const std::string& user, const char* mailbox = "INBOX") {
        Login(imap, user);
        imap.SetText(TESSARO_IMAP_MAILBOX, mailbox);
        ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SELECT), 0) << imap.Error();
    }
    std::string Scratch(const char* stem) {
        return peer.LocalPath(std::string("imap/") + stem + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    ImapPeer peer;
};

TEST_F(ImapDovecot, LoginIsRefusedWithTheTaggedReplyAndThePasswordNeverTraced) {
    ImapClient imap;
    imap.Server(peer.Port(), "ann", "wrong");
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_LOGIN), TESSARO_IMAP_REFUSED);
    EXPECT_EQ(imap.Error(), "x0000 NO [AUTHENTICATIONFAILED] Authentication failed.");
    // The connection stays; the next login goes on it with the next tag.
    EXPECT_TRUE(imap.Connected());
    imap.SetText(TESSARO_IMAP_PASSWORD, ImapPeer::PasswordOf("ann"));
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_LOGIN), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_LOGOUT), 0) << imap.Error();
    EXPECT_FALSE(imap.Connected());

    const std::vector<Trace> traces = imap.Traces();
    ASSERT_GE(traces.size(), 4u);
    EXPECT_EQ(traces[0], (Trace{2, "Connecting to IMAP server."}));
    EXPECT_EQ(traces[1].text.rfind("* OK [CAPABILITY IMAP4rev1", 0), 0u) << traces[1].text;
    EXPECT_EQ(traces[2], (Trace{0, "x0000 LOGIN ann ********"}));
    for (const Trace& t : traces) {
        EXPECT_EQ(t.text.find("annpw"), std::string::npos) << t.text;
        EXPECT_EQ(t.text.find("wrong"), std::string::npos) << t.text;
    }
    EXPECT_EQ(imap.Commands(), "LOGIN ann ********|LOGIN ann ********|LOGOUT|");
    // Tags go on across connections.
    Login(imap, "ann");
    EXPECT_EQ(imap.Traces(0).back().text, "x0003 LOGIN ann ********");
}

TEST_F(ImapDovecot, ExamineAndSelectReportTheMailboxAndListNamesIt) {
    ImapClient imap;
    Login(imap, "ann");
    imap.SetText(TESSARO_IMAP_MAILBOX, "INBOX");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_EXAMINE), 0) << imap.Error();
    EXPECT_EQ(imap.Get(TESSARO_IMAP_MESSAGE_COUNT), 3);
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MAILBOX_FLAGS).rfind("(\\Answered \\Flagged", 0), 0u)
        << imap.Str(TESSARO_IMAP_MAILBOX_FLAGS);
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SELECT), 0) << imap.Error();
    EXPECT_EQ(imap.Get(TESSARO_IMAP_MESSAGE_COUNT), 3);
    EXPECT_GE(imap.Get(TESSARO_IMAP_RECENT_COUNT), 0);

    imap.SetText(TESSARO_IMAP_MAILBOX, "*");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_LIST), 0) << imap.Error();
    EXPECT_EQ(imap.Mailboxes(), (std::vector<std::string>{"INBOX|/|(\\HasNoChildren)"}));
    EXPECT_EQ(imap.Commands(), "LOGIN ann ********|EXAMINE INBOX|SELECT INBOX|LIST \"\" *|");
}

TEST_F(ImapDovecot, SummaryCarriesTheEnvelopeAndEveryPartOfTheBody) {
    ImapClient imap;
    Select(imap, "ann");
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "1");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), 0) << imap.Error();
    const std::string first = ReadFile(peer.SourcePath("ann", 1));
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_NUMBER), "1");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_SUBJECT), "Prepared multipart");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_DATE), "Tue, 2 Jan 2024 10:00:00 +0000");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_INTERNAL_DATE), ReadFile(peer.DatePath("ann", 1)));
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_FROM), "\"Ann Example\" <ann@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_SENDER), "<sender@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_REPLY_TO), "<replies@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_TO, 0), "\"Bob\" <bob@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_TO, 1), "<carol@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_TO, 2), "");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_CC, 0), "<dave@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_BCC, 0), "");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_IN_REPLY_TO), "<orig@example.com>");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_ID), "<multi-1@example.com>");
    EXPECT_EQ(imap.Get(TESSARO_IMAP_MESSAGE_SIZE), static_cast<intptr_t>(first.size()));
    EXPECT_EQ(imap.Str(TESSARO_IMAP_FLAGS).front(), '(');
    EXPECT_EQ(imap.Infos(),
              (std::vector<std::string>{"1|Prepared multipart|Tue, 2 Jan 2024 10:00:00 +0000|"
                                        "\"Ann Example\" <ann@example.com>|" +
                                        std::to_string(first.size())}));
    const std::string ascii = "(\"charset\" \"us-ascii\")";
    EXPECT_EQ(imap.Parts(), (std::vector<Part>{
                                {"1", 6, "text/plain", "", "7bit", ascii, ""},
                                {"2", 8, "application/octet-stream", "data.bin", "base64",
                                 "(\"name\" \"data.bin\")", ""},
                                {"3", 221, "message/rfc822", "", "7bit", "NIL", "mixed"},
                                {"3.1", 5, "text/plain", "", "7bit", ascii, ""},
                                {"3.2", 11, "text/html", "", "7bit", ascii, ""},
                            }));

    // A forwarded message of one part is numbered under its part.
    imap.rec.Clear();
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "2");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), 0) << imap.Error();
    EXPECT_EQ(imap.Parts(), (std::vector<Part>{
                                {"1", 10, "text/plain", "", "7bit", ascii, ""},
                                {"2", 63, "message/rfc822", "", "7bit", "NIL", "mixed"},
                                {"2.1", 18, "text/plain", "", "7bit", "", "mixed"},
                            }));
    // The fields of the last summary replace the earlier ones.
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_CC, 0), "");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_ID), "NIL");

    // One part: its type and encoding, and its size in place of the message's.
    imap.rec.Clear();
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "3");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), 0) << imap.Error();
    EXPECT_TRUE(imap.Parts().empty());
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_CONTENT_TYPE), "text/plain");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_CONTENT_ENCODING), "8bit");
    EXPECT_EQ(imap.Get(TESSARO_IMAP_MESSAGE_SIZE),
              static_cast<intptr_t>(BodyOf(ReadFile(peer.SourcePath("ann", 3))).size()));
}

TEST_F(ImapDovecot, SearchFetchesTheSummaryOfEachResult) {
    ImapClient imap;
    Select(imap, "ann");
    std::vector<intptr_t> running;
    imap.onEvent = [&](const RecordedEvent& e, intptr_t*) {
        if (e.number == TESSARO_IMAP_MESSAGE_INFO) running.push_back(imap.Get(TESSARO_IMAP_ACTION));
        return 0;
    };
    imap.SetText(TESSARO_IMAP_SEARCH_CRITERIA, "OR SUBJECT forwarded SUBJECT plain");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SEARCH), 0) << imap.Error();
    ASSERT_EQ(imap.Infos().size(), 2u);
    EXPECT_EQ(imap.Infos()[0].rfind("2|Forwarded note|", 0), 0u) << imap.Infos()[0];
    EXPECT_EQ(imap.Infos()[1].rfind("3|Plain text|", 0), 0u) << imap.Infos()[1];
    EXPECT_EQ(running, (std::vector<intptr_t>{TESSARO_IMAP_ACTION_SEARCH_FETCH,
                                              TESSARO_IMAP_ACTION_SEARCH_FETCH}));
    // The fetches of a search read no body structure.
    EXPECT_TRUE(imap.Parts().empty());
    EXPECT_EQ(imap.Get(TESSARO_IMAP_ACTION), 0);

    // Nothing found: no fetch, success.
    imap.SetText(TESSARO_IMAP_SEARCH_CRITERIA, "SUBJECT nosuchword");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SEARCH), 0) << imap.Error();
    EXPECT_EQ(imap.Commands(),
              "LOGIN ann ********|SELECT INBOX|SEARCH OR SUBJECT forwarded SUBJECT plain|"
              "FETCH 2 FULL|FETCH 3 FULL|SEARCH SUBJECT nosuchword|");

    // UID forms, and the UID as the message number.
    imap.rec.Clear();
    ASSERT_EQ(imap.Set(TESSARO_IMAP_UID_MODE, 1), 0);
    imap.SetText(TESSARO_IMAP_SEARCH_CRITERIA, "SUBJECT plain");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SEARCH), 0) << imap.Error();
    EXPECT_EQ(imap.Commands(), "UID SEARCH SUBJECT plain|UID FETCH 3 FULL|");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_NUMBER), "3");
}

TEST_F(ImapDovecot, AppendedMessageIsFetchedBackByteForByte) {
    ImapClient imap;
    Select(imap, "app");
    const std::string header =
        "From: app@example.com\r\nTo: app@example.com\r\nSubject: appended\r\n\r\n";
    std::string body = ".\r\n..two dots\r\n.leading\r\n8-bit \xe4\xf6\xfc \xff\r\n";
    body += std::string(9000, 'w') + "\r\n";  // longer than the line buffer
    // (The server stores a lone LF as CR LF, so the text holds a lone CR only.)
    body += "lone\rCR\r\n\r\nlast line\r\n";
    ASSERT_EQ(imap.SetText(TESSARO_IMAP_MESSAGE_TEXT, header + body), 0);
    imap.SetText(TESSARO_IMAP_FLAGS, "\\Flagged");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_APPEND), 0) << imap.Error();
    std::string appendLine = imap.Traces(0).back().text;
    EXPECT_EQ(appendLine.substr(appendLine.find(' ')), " APPEND INBOX (\\Flagged)");

    ASSERT_EQ(imap.SetText(TESSARO_IMAP_MESSAGE_TEXT, ""), 0);
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "1");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), 0) << imap.Error();
    const std::string text = imap.Str(TESSARO_IMAP_MESSAGE_TEXT);
    EXPECT_EQ(text.size(), body.size());
    EXPECT_TRUE(text == body);
    // A line longer than the line buffer comes in pieces, each a Transfer of its own.
    std::string lines = body;
    for (size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 2);
    EXPECT_TRUE(imap.Transferred() == lines);
    EXPECT_EQ(imap.Count(TESSARO_IMAP_START_TRANSFER), 1u);
    EXPECT_EQ(imap.Count(TESSARO_IMAP_END_TRANSFER), 1u);
    // Literal lines are not traced; the reply's end is.
    for (const Trace& t : imap.Traces(1)) EXPECT_EQ(t.text.find("two dots"), std::string::npos);

    const std::string file = Scratch("text");
    imap.SetText(TESSARO_IMAP_LOCAL_FILE, file);
    imap.SetText(TESSARO_IMAP_MESSAGE_TEXT, "before");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), 0) << imap.Error();
    EXPECT_TRUE(ReadFile(file) == body);
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_TEXT), "");
    std::remove(file.c_str());

    imap.SetText(TESSARO_IMAP_LOCAL_FILE, "");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_HEADERS), 0) << imap.Error();
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_HEADERS), header);

    imap.SetText(TESSARO_IMAP_PART_ID, "TEXT");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_PART), 0) << imap.Error();
    EXPECT_TRUE(imap.Str(TESSARO_IMAP_MESSAGE_TEXT) == body);

    // 8-bit envelope strings come as literals inside the summary's line.
    ASSERT_EQ(imap.SetText(TESSARO_IMAP_MESSAGE_TEXT,
                           "From: \"Caf\xe9 \\\"Q\\\" (x)\" <a@b.c>\r\n"
                           "Subject: caf\xe9 (paren) \"quote\" \\ back\r\n\r\nbody\r\n"),
              0);
    imap.SetText(TESSARO_IMAP_FLAGS, "");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_APPEND), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SELECT), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "2");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), 0) << imap.Error();
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_SUBJECT), "caf\xe9 (paren) \"quote\" \\ back");
    EXPECT_EQ(imap.Str(TESSARO_IMAP_MESSAGE_FROM), "Caf\xe9 \"Q\" (x) <a@b.c>");
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "1");

    // A LocalFile that cannot be created: the literal is read past, the action fails.
    imap.rec.Clear();
    imap.SetText(TESSARO_IMAP_LOCAL_FILE, Scratch("no/such/dir/file"));
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_TEXT), TESSARO_FILE_OPEN_FAILED);
    EXPECT_EQ(imap.Error(), "Can't open local file for writing.");
    EXPECT_EQ(imap.Count(TESSARO_IMAP_ERROR), 1u);
    EXPECT_TRUE(imap.Connected());
    imap.SetText(TESSARO_IMAP_LOCAL_FILE, "");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_NOOP), 0) << imap.Error();
}

TEST_F(ImapDovecot, MailboxesAreCreatedRenamedSubscribedAndDeleted) {
    ImapClient imap;
    Login(imap, "mbx");
    imap.SetText(TESSARO_IMAP_MAILBOX, "Projects");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_CREATE), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_NEW_MAILBOX, "Archive");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_RENAME), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_MAILBOX, "Archive");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SUBSCRIBE), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_MAILBOX, "*");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_LIST), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_LIST_SUBSCRIBED), 0) << imap.Error();
    const std::vector<std::string> lists = imap.Mailboxes();
    EXPECT_EQ(lists, (std::vector<std::string>{"Archive|/|(\\HasNoChildren)",
                                               "INBOX|/|(\\HasNoChildren)", "Archive|/|()"}));
    imap.SetText(TESSARO_IMAP_MAILBOX, "Archive");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_UNSUBSCRIBE), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_DELETE_MAILBOX), 0) << imap.Error();
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_DELETE_MAILBOX), TESSARO_IMAP_REFUSED);
    EXPECT_NE(imap.Error().find(" NO "), std::string::npos) << imap.Error();
    // An empty name goes as "".
    imap.SetText(TESSARO_IMAP_MAILBOX, "");
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_CREATE), TESSARO_IMAP_REFUSED);
    EXPECT_EQ(imap.Traces(0).back().text.substr(6), "CREATE \"\"");
}

TEST_F(ImapDovecot, FlagsAreStoredAndDeletedMessagesExpunged) {
    ImapClient imap;
    Select(imap, "flg");
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "2");
    imap.SetText(TESSARO_IMAP_FLAGS, "\\Seen \\Deleted");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SET_FLAGS), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_FLAGS, "\\Seen");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_REMOVE_FLAGS), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "3");
    imap.SetText(TESSARO_IMAP_FLAGS, "$Label1");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_ADD_FLAGS), 0) << imap.Error();
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "2:3");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), 0) << imap.Error();
    ASSERT_EQ(imap.Infos().size(), 2u);
    EXPECT_NE(imap.Str(TESSARO_IMAP_FLAGS).find("$Label1"), std::string::npos);
    EXPECT_EQ(imap.Commands(),
              "LOGIN flg ********|SELECT INBOX|STORE 2 FLAGS (\\Seen \\Deleted)|"
              "STORE 2 -FLAGS (\\Seen)|STORE 3 +FLAGS ($Label1)|FETCH 2:3 FULL|");

    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_EXPUNGE), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_CHECK), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_EXAMINE), 0) << imap.Error();
    EXPECT_EQ(imap.Get(TESSARO_IMAP_MESSAGE_COUNT), 2);

    // Empty flags clear them all. CLOSE leaves the selected mark: the next fetch goes out
    // and the server refuses it.
    imap.SetText(TESSARO_IMAP_FLAGS, "");
    imap.SetText(TESSARO_IMAP_MESSAGE_SET, "1:2");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SELECT), 0) << imap.Error();
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_SET_FLAGS), 0) << imap.Error();
    EXPECT_EQ(imap.Traces(0).back().text.substr(6), "STORE 1:2 FLAGS ()");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_CLOSE_MAILBOX), 0) << imap.Error();
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), TESSARO_IMAP_REFUSED);
}

TEST_F(ImapDovecot, ActionsCheckWhatTheyNeedAfterLoggingInOnTheirOwn) {
    ImapClient imap;
    imap.Server(peer.Port(), "ann", ImapPeer::PasswordOf("ann"));
    // Not connected: the action logs in first, then finds no mailbox selected.
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_SUMMARY), TESSARO_IMAP_NOT_SELECTED);
    EXPECT_EQ(imap.Error(), "Please select a mailbox first.");
    EXPECT_TRUE(imap.Connected());
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_APPEND), TESSARO_IMAP_NOT_SELECTED);
    EXPECT_EQ(imap.Action(27), TESSARO_IMAP_INVALID_ACTION);
    EXPECT_EQ(imap.Error(), "Invalid Action code");
    imap.SetText(TESSARO_IMAP_MAILBOX, "INBOX");
    ASSERT_EQ(imap.Action(TESSARO_IMAP_ACTION_EXAMINE), 0) << imap.Error();
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_COPY), TESSARO_IMAP_MISSING_ARGUMENT);
    EXPECT_EQ(imap.Error(), "MessageSet cannot be empty for this Action.");
    EXPECT_EQ(imap.Action(TESSARO_IMAP_ACTION_FETCH_PART), TESSARO_IMAP_MISSING_ARGUMENT);
    EXPECT_EQ(imap.Error(), "A valid PartId is required for this Action.");

    // UIDMode stays as it is while an action runs.
    intptr_t refused = 0;
    imap.onEvent = [&](const RecordedEvent& e, intptr_t*) {
        if (e.number == TESSARO_IMAP_PROTOCOL_TRACE && e.values[0] == 0)
            refused = imap.Set(TESSARO_IMAP_UID_MODE, 1);
        return 0;
    };
    ASSERT_EQ(imap.SetText(TESSARO_IMAP_COMMAND, "NOOP"), 0) << imap.Error();
    EXPECT_EQ(refused, TESSARO_IMAP_BUSY);
    EXPECT_EQ(imap.Get(TESSARO_IMAP_UID_MODE), 0);
    imap.onEvent = nullptr;

    // A raw LOGIN is masked in the trace too.
    EXPECT_EQ(imap.SetText(TESSARO_IMAP_COMMAND, "LOGIN ann annpw"), TESSARO_IMAP_REFUSED);
    EXPECT_EQ(imap.Traces(0).back().text.substr(6), "LOGIN ann ********");
}

}  // namespace
}  // namespace tessaro::test
