// SMTP against a real mail server (aiosmtpd, which stores every message as the raw bytes it
// received, dot-unstuffed): the composed header, folding, dot-stuffing of the text and the
// file, OtherHeaders, the Bcc rule, the HELO fallback, VRFY, EXPN and raw commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "peers/peers.h"
#include "smtp_client.h"

namespace tessaro::test {
namespace {

// Bounds the search in Stored. The same names in the connection tests don't clash, because both
// sets sit in unnamed namespaces.
constexpr int kMaxStoredMessages = 500;

// Reads in binary mode because the tests compare line ends byte for byte; text mode on Windows
// would hide the difference between CR LF and a bare LF.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Doubles as the message subject and so as the marker by which a test finds its own mail.
// current_test_info() is null when no test is running, so call this only from within one.
std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Each test creates its own SmtpClient, so properties, traces and connections don't carry over
// from one to the next. Basic() prepares a client for this peer, Action() or a write to the
// command property does the work, and Stored() fetches what the server kept.
class SmtpServer : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }

    // The stored message that holds `marker` (suites run their cases side by side).
    std::string Stored(const std::string& marker) {
        // Messages are looked up by number from 1, and the first number without a file ends the
        // search.
        for (int n = 1; n <= kMaxStoredMessages; ++n) {
            const std::string path = peer.MessagePath(n);
            std::ifstream probe(path, std::ios::binary);
            if (!probe) break;
            const std::string message = ReadFile(path);
            // The lowest-numbered match wins, so a marker must belong to one message only. Tests
            // that send several messages therefore add a suffix to the subject.
            if (message.find(marker) != std::string::npos) return message;
        }
        // Empty means not found: most tests compare against it to prove delivery, the interrupted
        // one to prove that nothing was delivered.
        return "";
    }

    // Gives the client the smallest set of values a send needs. Nothing connects here; the first
    // action or raw command does that.
    void Basic(SmtpClient& smtp, const std::string& to = "rcpt@example.com") {
        smtp.Server(peer.Port());
        smtp.SetText(TESSARO_SMTP_HELLO_DOMAIN, "client.example.test");
        smtp.SetText(TESSARO_SMTP_FROM, "sender@example.com");
        smtp.SetText(TESSARO_SMTP_TO, to);
        smtp.SetText(TESSARO_SMTP_SUBJECT, TestName());
    }

    // The unnamed stream is destroyed at the end of its statement, which flushes and closes the
    // file before the path is handed on. The name depends on the test alone, so a second call in
    // the same test overwrites the first file.
    std::string Scratch(const std::string& contents) {
        const std::string path = peer.LocalPath("smtp/" + TestName() + ".body");
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    SmtpPeer peer;
};

// Sends one message that uses almost every header property, a body text and a file, then compares
// the stored bytes with a header built from the properties as stored. The server puts X-Helo,
// X-Mail-From and X-Rcpt-To in front of what it received, which makes the envelope visible too.
TEST_F(SmtpServer, ComposedMessageArrivesByteForByte) {
    SmtpClient smtp;
    smtp.Server(peer.Port());
    smtp.SetText(TESSARO_SMTP_HELLO_DOMAIN, "client.example.test");
    smtp.SetText(TESSARO_SMTP_FROM, "Sender Name <sender@example.com>");
    smtp.SetText(
        TESSARO_SMTP_TO,
        "first@example.com, \"Doe, John\" <john@example.com> (comment), third@example.com");
    smtp.SetText(TESSARO_SMTP_CC, "cc@example.com");
    smtp.SetText(TESSARO_SMTP_BCC, "hidden@example.com");
    std::string subject = TestName();
    // Grows the subject to at least 150 characters, well past the default fold width of 72, so
    // that it must be folded.
    for (int i = 0; subject.size() < 150; ++i) subject += " part" + std::to_string(i);
    smtp.SetText(TESSARO_SMTP_SUBJECT, subject);
    smtp.SetText(TESSARO_SMTP_REPLY_TO, "replies@example.com");
    smtp.SetText(TESSARO_SMTP_DATE, "Mon, 1 Jan 2024 00:00:00 +0000");
    // The second header line starts with a dot, which the server strips one of. It arrives intact
    // only if headers are dot-stuffed on the way out as well.
    smtp.SetText(TESSARO_SMTP_OTHER_HEADERS, "X-First: 1\r\n.X-Dotted: 2\n");
    const std::string text = ".first\r\nsecond\r\n.\r\n..two\r\nlast\r\n";
    smtp.SetText(TESSARO_SMTP_BODY_TEXT, text);
    // A dot right after a block boundary of the file, a line of one dot, no final line end.
    std::string file;
    for (int i = 0; i < 25; ++i) file += std::string(79, 'a') + "\r\n";
    // 25 lines of 81 bytes make 2025, and 21 + 2 more make 2048, the size of one file block. The
    // dot that follows is thus the first byte of the second block and must still be seen as the
    // start of a line.
    file += std::string(21, 'a') + "\r\n";
    file += ".after the boundary\r\n.\r\n..\r\nend";
    const std::string path = Scratch(file);
    smtp.SetText(TESSARO_SMTP_ATTACHED_FILE, path);

    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();

    // Only the first 20 characters serve as the marker, because the stored subject contains line
    // breaks further on and the unfolded one would not match.
    const std::string stored = Stored(subject.substr(0, 20));
    const std::string header = "To: " + smtp.Str(TESSARO_SMTP_TO) +
                               "\r\nFrom: " + smtp.Str(TESSARO_SMTP_FROM) +
                               "\r\nSubject: " + smtp.Str(TESSARO_SMTP_SUBJECT) +
                               "\r\nReply-To: replies@example.com"
                               "\r\nDate: Mon, 1 Jan 2024 00:00:00 +0000"
                               "\r\nCc: cc@example.com\r\n"
                               "X-First: 1\r\n.X-Dotted: 2\r\n"
                               "\r\n";
    // The quoted comma does not split the To list, and display names and the comment are left out
    // of the envelope. The blind copy appears among the recipients but not in the header. The text
    // is followed directly by the file, and one CR LF closes the unfinished last line.
    EXPECT_EQ(stored,
              "X-Helo: client.example.test\r\n"
              "X-Mail-From: sender@example.com\r\n"
              "X-Rcpt-To: first@example.com,john@example.com,third@example.com,"
              "cc@example.com,hidden@example.com\r\n" +
                  header + text + file + "\r\n");
    EXPECT_NE(smtp.Str(TESSARO_SMTP_SUBJECT).find("\r\n\t"), std::string::npos);
    // The first mention of the blind copy must be the end of the recipient line, straight before
    // the To header.
    EXPECT_EQ(stored.find("hidden@example.com\r\nTo:"), stored.find("hidden@example.com"));
    // The missing CR was added when the property was normalized, but the leading dot is not
    // doubled here: stuffing does not show in this property.
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_OTHER_HEADERS), "X-First: 1\r\n.X-Dotted: 2\r\n");
    // Text pieces report their size, file blocks the running total.
    const std::string stuffedText = smtp.Str(TESSARO_SMTP_BODY_TEXT);
    // The text is 32 bytes and gains 3 dots, so it reports 35. The file has 2048 + 31 = 2079 bytes
    // and reports 2048, then 2079, without counting stuffed dots. The whole string is "S 35 E S
    // 2048 2079 E ".
    EXPECT_EQ(smtp.Transfers(), "S " + std::to_string(stuffedText.size()) + " E S 2048 " +
                                    std::to_string(file.size()) + " E ");
    std::remove(path.c_str());
}

// Without exactly one line end after the last header, the body would either run into the header or
// begin with blank lines.
TEST_F(SmtpServer, OtherHeadersEndWithExactlyOneLineEnd) {
    const char* variants[] = {"X-Other: v", "X-Other: v\n", "X-Other: v\r\n\r\n"};
    SmtpClient smtp;
    Basic(smtp);
    for (const char* other : variants) {
        // The marker joins the code of the last character and the length: 118 and 10 for the first
        // variant, 10 and 11 for the second, 10 and 14 for the third. That keeps the three
        // messages apart in Stored().
        const std::string marker = TestName() + std::to_string(other[std::strlen(other) - 1]);
        smtp.SetText(TESSARO_SMTP_SUBJECT, marker + " " + std::to_string(std::strlen(other)));
        smtp.SetText(TESSARO_SMTP_OTHER_HEADERS, other);
        smtp.SetText(TESSARO_SMTP_BODY_TEXT, "body");
        ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
        const std::string stored = Stored(marker + " " + std::to_string(std::strlen(other)));
        // The match covers the end of the header before, the single blank line and the CR LF added
        // after the body.
        EXPECT_NE(stored.find("\r\nX-Other: v\r\n\r\nbody\r\n"), std::string::npos) << other;
    }
}

// A refused Bcc address is not fatal: Send returns 0 and leaves Error() empty, so the Error event
// is the only notice the host gets.
TEST_F(SmtpServer, RefusedBlindCopyIsReportedAndTheMessageStillGoes) {
    SmtpClient smtp;
    Basic(smtp);
    smtp.SetText(TESSARO_SMTP_BCC, "refused@example.com, kept@example.com");
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    EXPECT_EQ(smtp.Error(), "");
    const RecordedEvent* error = smtp.rec.Last(TESSARO_SMTP_ERROR);
    ASSERT_NE(error, nullptr);
    // values[0] and bytes[1] follow the "is" signature that SmtpClient registers for this event: a
    // code, then the text.
    EXPECT_EQ(error->values[0], TESSARO_SMTP_REFUSED);
    EXPECT_EQ(error->bytes[1].substr(0, 3), "550");
    const std::string stored = Stored(TestName());
    EXPECT_NE(stored.find("X-Rcpt-To: rcpt@example.com,kept@example.com\r\n"), std::string::npos);
}

// Unlike a blind copy, a refused To address fails the whole action, even when an earlier recipient
// was accepted.
TEST_F(SmtpServer, RefusedRecipientEndsTheActionBeforeData) {
    SmtpClient smtp;
    Basic(smtp, "ok@example.com, refused@example.com");
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_SMTP_REFUSED);
    EXPECT_EQ(smtp.Error().substr(0, 3), "550");
    // Direction 0 holds the lines sent to the server, 1 the lines received and 2 the component's
    // own notes.
    for (const Trace& t : smtp.Traces(0)) EXPECT_NE(t.text, "DATA");
    // The connection stays; the next message starts with RSET.
    smtp.SetText(TESSARO_SMTP_TO, "ok@example.com");
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    EXPECT_NE(Stored(TestName()), "");
}

// Basic() is not used, because From and To have to be empty here. The checks run after the
// connection is up, so a failed Send leaves it open.
TEST_F(SmtpServer, SendWhileNotConnectedConnectsGreetsAndChecksSenderAndRecipient) {
    SmtpClient smtp;
    smtp.Server(peer.Port());
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_SMTP_NO_SENDER);
    EXPECT_EQ(smtp.Error(), "Please specify a sender (From).");
    EXPECT_TRUE(smtp.Connected());
    smtp.SetText(TESSARO_SMTP_FROM, "sender@example.com");
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_SMTP_NO_RECIPIENT);
    EXPECT_EQ(smtp.Error(), "Please specify a recipient (To).");
    std::string sent;
    for (const Trace& t : smtp.Traces(0)) sent += t.text.substr(0, 4) + "|";
    // One EHLO for two sends shows that the second reused the connection, and that neither got as
    // far as MAIL.
    EXPECT_EQ(sent, "EHLO|");
    // The empty HelloDomain was filled with the host name and keeps it.
    EXPECT_NE(smtp.Str(TESSARO_SMTP_HELLO_DOMAIN), "");
    const std::vector<Trace> notes = smtp.Traces(2);
    // Two notes in total, although Send ran twice, for the same reason.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Connecting to mail server.");
    EXPECT_EQ(notes[1].text, "Connected.");
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_DISCONNECT), 0) << smtp.Error();
    EXPECT_FALSE(smtp.Connected());
    EXPECT_EQ(smtp.Traces(2).back().text, "Disconnected.");
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY).substr(0, 3), "221");
}

// The refusal of EHLO is handled inside Connect: the HELO that follows decides the result, and the
// first refusal leaves no error text behind.
TEST_F(SmtpServer, ServerThatRefusesEhloIsGreetedWithHelo) {
    // A second peer started with the flag set, since the fixture's own peer accepts EHLO.
    SmtpPeer noEhlo(true);
    TESSARO_SKIP_WITHOUT(noEhlo);
    SmtpClient smtp;
    smtp.Server(noEhlo.Port());
    smtp.SetText(TESSARO_SMTP_HELLO_DOMAIN, "helo.example.test");
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    EXPECT_EQ(smtp.Error(), "");
    const std::vector<Trace> sent = smtp.Traces(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, "EHLO helo.example.test");
    EXPECT_EQ(sent[1].text, "HELO helo.example.test");
    // Without extended hello only HELO goes out.
    SmtpClient plain;
    plain.Server(peer.Port());
    plain.Set(TESSARO_SMTP_USE_EXTENDED_HELLO, 0);
    ASSERT_EQ(plain.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << plain.Error();
    ASSERT_EQ(plain.Traces(0).size(), 1u);
    EXPECT_EQ(plain.Traces(0)[0].text.substr(0, 5), "HELO ");
}

// The order matters: Verify writes the server's answer back to To, so Expand then works with the
// replaced value.
TEST_F(SmtpServer, VerifyReplacesToAndExpandReportsContinuationLines) {
    SmtpClient smtp;
    Basic(smtp, "someone@example.com");
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_VERIFY), 0) << smtp.Error();
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_TO), "Test User <someone@example.com>");
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_EXPAND), 0) << smtp.Error();
    // Only two of the three members arrive as events, with the reply code removed. The last line
    // of the reply is left in ServerReply, code included.
    EXPECT_EQ(smtp.Expansions(), (std::vector<std::string>{"First User <first@example.com>",
                                                           "Second User <second@example.com>"}));
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY), "250 Third User <third@example.com>");
    // Every line of the reply is traced.
    EXPECT_EQ(smtp.Traces(1).back().text, "250 Third User <third@example.com>");
}

// SAML, SOML and SEND take the place of MAIL and use the same FROM argument.
TEST_F(SmtpServer, OtherSendVerbsOpenTheTransactionWithTheirOwnVerb) {
    SmtpClient smtp;
    Basic(smtp);
    const struct {
        int action;
        const char* verb;
    } verbs[] = {{TESSARO_SMTP_ACTION_SEND_AND_MAIL, "SAML"},
                 {TESSARO_SMTP_ACTION_SEND_OR_MAIL, "SOML"},
                 {TESSARO_SMTP_ACTION_SEND_TO_TERMINAL, "SEND"}};
    for (const auto& v : verbs) {
        // This server knows none of them, so each ends with its refusal.
        EXPECT_EQ(smtp.Action(v.action), TESSARO_SMTP_REFUSED) << v.verb;
        // The refused verb is the last line sent, so no recipient or DATA follows it.
        EXPECT_EQ(smtp.Traces(0).back().text, std::string(v.verb) + " FROM:<sender@example.com>");
        EXPECT_EQ(smtp.Error(), smtp.Str(TESSARO_SMTP_SERVER_REPLY));
    }
}

// The file is opened after the greeting but before MAIL, so a bad path costs the server nothing
// and needs no RSET to clean up.
TEST_F(SmtpServer, UnreadableBodyFileFailsBeforeTheTransactionStarts) {
    SmtpClient smtp;
    Basic(smtp);
    smtp.SetText(TESSARO_SMTP_ATTACHED_FILE, peer.LocalPath("smtp/no-such-file.txt"));
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_FILE_OPEN_FAILED);
    EXPECT_EQ(smtp.Error(), "Can't open file for reading.");
    std::string sent;
    for (const Trace& t : smtp.Traces(0)) sent += t.text.substr(0, 4) + "|";
    EXPECT_EQ(sent, "EHLO|");
    // Nothing is left half-sent: the next message goes through on the same connection.
    smtp.SetText(TESSARO_SMTP_ATTACHED_FILE, "");
    // An empty path means no file, so this message consists of the header alone.
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    EXPECT_NE(Stored(TestName()), "");
}

// Writing the command property is itself the action: it connects if needed, sends the line, waits
// for the reply and returns the verdict.
TEST_F(SmtpServer, RawCommandSendsOneLineAndJudgesTheReply) {
    SmtpClient smtp;
    smtp.Server(peer.Port());
    EXPECT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "NOOP"), 0) << smtp.Error();
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY).substr(0, 3), "250");
    EXPECT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "BOGUS"), TESSARO_SMTP_REFUSED);
    EXPECT_EQ(smtp.Error(), smtp.Str(TESSARO_SMTP_SERVER_REPLY));
    // A reply in the 500 range counts as refused, and its text becomes the error as received.
    EXPECT_EQ(smtp.Error().substr(0, 1), "5");
}

// Masking affects the trace only; the 235 replies prove that the server received the real values.
// What is masked depends on the command and on whether a login is under way.
TEST_F(SmtpServer, SecretsGoOutAsWrittenAndAreTracedMasked) {
    SmtpClient smtp;
    smtp.Server(peer.Port());
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    // Connect first and remember the count, so that the greeting stays out of the comparison
    // below.
    const size_t before = smtp.Traces(0).size();
    // Any case, after blanks; a login answered challenge by challenge; an initial response.
    EXPECT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, " pass smtppw"), TESSARO_SMTP_REFUSED);
    // The server's request for more input counts as success, so each step of the login returns 0.
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "AUTH LOGIN"), 0) << smtp.Error();
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "c210cHVzZXI="), 0) << smtp.Error();
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "c210cHB3"), 0) << smtp.Error();
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY).substr(0, 3), "235");
    // Sent after the login has completed, to show that masking ends with the exchange and later
    // commands are traced in full.
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "NOOP"), 0) << smtp.Error();
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_DISCONNECT), 0) << smtp.Error();
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "auth PLAIN AHNtdHB1c2VyAHNtdHBwdw=="), 0)
        << smtp.Error();
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY).substr(0, 3), "235");
    std::string sent;
    const std::vector<Trace> traces = smtp.Traces(0);
    for (size_t i = before; i < traces.size(); ++i) sent += traces[i].text + "|";
    // Everything before the EHLO of the second connection: the verbs stay readable and the login
    // answers are masked whole.
    EXPECT_EQ(sent.substr(0, sent.find("EHLO")),
              " pass ********|AUTH LOGIN|********|********|NOOP|QUIT|");
    // The search starts at size - 2 to step over the final separator, which leaves just the last
    // line sent.
    EXPECT_EQ(sent.substr(sent.rfind('|', sent.size() - 2) + 1), "auth PLAIN ********|");
    for (const Trace& t : traces) EXPECT_EQ(t.text.find(SmtpPeer::kPassword), std::string::npos);
}

// A line break inside a value would let one property write send two commands, so the write itself
// fails.
TEST_F(SmtpServer, ValuesThatWouldBreakTheCommandLineAreRefusedBeforeAnyTraffic) {
    SmtpClient smtp;
    Basic(smtp);
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    const size_t traced = smtp.Traces(0).size();
    EXPECT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "NOOP\r\nRSET"), TESSARO_SMTP_LINE_BREAK);
    EXPECT_EQ(smtp.SetText(TESSARO_SMTP_HELLO_DOMAIN, "x\nMAIL FROM:<a>"), TESSARO_SMTP_LINE_BREAK);
    // A refused write leaves the earlier value in place.
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_HELLO_DOMAIN), "client.example.test");
    EXPECT_EQ(smtp.Traces(0).size(), traced);
}

// Folding inserts CR LF and a tab into stored values. Commands need them on one line again, with
// the original blank restored, or they would be cut at the break.
TEST_F(SmtpServer, FoldedValuesGiveCommandArgumentsAsTheHostWroteThem) {
    SmtpClient smtp;
    Basic(smtp);
    const std::string to =
        "Recipient Number One <one@example.com>, Recipient Number Two <two@example.com>, "
        "three@example.com";
    smtp.SetText(TESSARO_SMTP_TO, to);
    ASSERT_NE(smtp.Str(TESSARO_SMTP_TO).find("\r\n\t"), std::string::npos);
    // Expand comes before Verify because Verify may overwrite To with the server's answer.
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_EXPAND), 0) << smtp.Error();
    EXPECT_EQ(smtp.Traces(0).back().text, "EXPN " + to);
    // The server's verdict on a whole list is left open; what counts is that the folds are not
    // mistaken for line breaks.
    EXPECT_NE(smtp.Action(TESSARO_SMTP_ACTION_VERIFY), TESSARO_SMTP_LINE_BREAK) << smtp.Error();
    EXPECT_EQ(smtp.Traces(0).back().text, "VRFY " + to);
    // A raw sender with parameters, folded at a blank between them, goes out whole.
    const std::string sender = "<a.sender.with.a.rather.long.address.for.the.folding@example.com>";
    // The leading \x07 byte does not go out. What follows it is sent as written, parameters
    // included, instead of being parsed as an address.
    smtp.SetText(TESSARO_SMTP_FROM, "\x07" + sender + " SIZE=1000 BODY=8BITMIME");
    ASSERT_NE(smtp.Str(TESSARO_SMTP_FROM).find("\r\n\t"), std::string::npos);
    // Set again in case Verify replaced it.
    smtp.SetText(TESSARO_SMTP_TO, to);
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    std::string sent;
    for (const Trace& t : smtp.Traces(0))
        if (t.text.rfind("MAIL", 0) == 0 || t.text.rfind("RCPT", 0) == 0) sent += t.text + "|";
    EXPECT_EQ(sent, "MAIL FROM:" + sender +
                        " SIZE=1000 BODY=8BITMIME|RCPT TO:<one@example.com>|"
                        "RCPT TO:<two@example.com>|RCPT TO:<three@example.com>|");
    // The server records the sender without its angle brackets, hence the substring that drops the
    // first and last character.
    EXPECT_NE(Stored(TestName()).find("X-Mail-From: " + sender.substr(1, sender.size() - 2)),
              std::string::npos);
}

// The limit is 255 characters: 250 + 12 = 262 is refused, 243 + 12 = 255 passes. All addresses are
// checked before MAIL, so the valid first recipient is not sent either.
TEST_F(SmtpServer, AddressLongerThanAMailboxNameCanBeIsRefusedBeforeAnyTraffic) {
    SmtpClient smtp;
    Basic(smtp);
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    const size_t traced = smtp.Traces(0).size();
    const std::string tooLong = std::string(250, 'l') + "@example.com";  // 262: cut, another
    smtp.SetText(TESSARO_SMTP_TO, "ok@example.com, <" + tooLong + ">");
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_SMTP_ADDRESS_TOO_LONG);
    EXPECT_EQ(smtp.Error(), "An address must not be longer than 255 characters.");
    // To is made valid again so that only the sender can cause the second failure.
    smtp.SetText(TESSARO_SMTP_TO, "ok@example.com");
    smtp.SetText(TESSARO_SMTP_FROM, tooLong);
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_SMTP_ADDRESS_TOO_LONG);
    EXPECT_EQ(smtp.Traces(0).size(), traced);
    // 255 characters go out whole.
    const std::string longest = std::string(243, 'm') + "@example.com";
    smtp.SetText(TESSARO_SMTP_FROM, "sender@example.com");
    smtp.SetText(TESSARO_SMTP_TO, longest);
    // The result is ignored, as the server may refuse such a mailbox; the trace alone shows
    // whether the address was cut.
    smtp.Action(TESSARO_SMTP_ACTION_SEND);
    bool whole = false;
    for (const Trace& t : smtp.Traces(0)) whole = whole || t.text == "RCPT TO:<" + longest + ">";
    EXPECT_TRUE(whole);
}

// CR, LF and CR LF each count as one line end and go out as CR LF, and a dot after any of them is
// stuffed. Text is converted when it is stored, a file while it is sent.
TEST_F(SmtpServer, BareLineEndsGoOutAsCrLfInTheTextAndTheFile) {
    SmtpClient smtp;
    Basic(smtp);
    smtp.SetText(TESSARO_SMTP_BODY_TEXT, "lf\n.lf-dot\ncr\r.cr-dot\rcrlf\r\n.last");
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_BODY_TEXT),
              "lf\r\n..lf-dot\r\ncr\r\n..cr-dot\r\ncrlf\r\n..last");
    // A CR that ends the file's first block and the LF that begins the next are one line end.
    std::string lines;
    for (int i = 0; i < 25; ++i) lines += std::string(79, 'f') + "\r\n";
    // 2025 + 22 = 2047 bytes, so the CR that follows is byte 2048, the last of the first block,
    // and its LF opens the second.
    lines += std::string(22, 'f');
    const std::string file = lines + "\r\n.after\n\r.x\r";
    smtp.SetText(TESSARO_SMTP_ATTACHED_FILE, Scratch(file));
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    // The server takes apart lines at LF; a bare line end would have reached the mailbox.
    const std::string stored = Stored(TestName());
    // The first blank line ends the header; the body starts 4 bytes later.
    const size_t body = stored.find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    // "\n\r" is an LF and then a lone CR, so it yields two line ends. The final CR becomes CR LF,
    // and the closing CR LF is added even though the file already ended a line.
    EXPECT_EQ(stored.substr(body + 4), "lf\r\n.lf-dot\r\ncr\r\n.cr-dot\r\ncrlf\r\n.last" + lines +
                                           "\r\n.after\r\n\r\n.x\r\n\r\n");
    for (size_t i = 0; i < stored.size(); ++i) {
        const bool lineEnd = stored.compare(i, 2, "\r\n") == 0;
        if (stored[i] == '\r' || stored[i] == '\n') {
            ASSERT_TRUE(lineEnd) << i;
            // Steps over the LF of the pair, which would otherwise be taken for a bare one.
            ++i;
        }
    }
}

// While an action runs, its number can be read from the action property, any other action is
// refused as busy, and only Interrupt gets through.
TEST_F(SmtpServer, SecondActionFromAnEventIsBusyAndAnInterruptNeverOutlivesItsAction) {
    SmtpClient smtp;
    Basic(smtp);
    smtp.SetText(TESSARO_SMTP_BODY_TEXT, "body");
    std::vector<intptr_t> inside;
    smtp.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == TESSARO_SMTP_START_TRANSFER) {
            inside.push_back(smtp.Get(TESSARO_SMTP_ACTION));
            inside.push_back(smtp.Action(TESSARO_SMTP_ACTION_RESET));
            inside.push_back(smtp.Action(TESSARO_SMTP_ACTION_INTERRUPT));
        }
        return 0;
    };
    // The interrupt ends the wait for the final reply, unless that reply is dispatched first
    // (Wine delivers socket notifications ahead of posted messages).
    const intptr_t code = smtp.Action(TESSARO_SMTP_ACTION_SEND);
    EXPECT_TRUE(code == TESSARO_INTERRUPTED || code == 0) << code << " " << smtp.Error();
    // In the order of the calls: the running action, the refused reset, the accepted interrupt.
    EXPECT_EQ(inside, (std::vector<intptr_t>{TESSARO_SMTP_ACTION_SEND, TESSARO_SMTP_BUSY, 0}));
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_ACTION), 0);
    // Property writes stay possible and were not undone by the refused reset.
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_BODY_TEXT), "body");
    // Either way the request is used up: the next action's waits are not interrupted. (After
    // an interrupted final wait its late reply is still coming; a raw NOOP reads one line.)
    smtp.onEvent = nullptr;
    if (code == TESSARO_INTERRUPTED) {
        // Dropping the connection also drops the late reply, which NOOP would otherwise read as
        // its own.
        ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_DISCONNECT), 0) << smtp.Error();
    }
    EXPECT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "NOOP"), 0) << smtp.Error();
}

// The connection's faults, found once in the engine: a server gone while the host was idle,
// and an interrupt inside a message.
TEST_F(SmtpServer, ServerThatClosedWhileTheHostWasIdleIsReconnectedByTheNextSend) {
    SmtpClient smtp;
    Basic(smtp);
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 0) << smtp.Error();
    // The server answers QUIT and closes; nothing is pumped until the next action.
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_COMMAND, "QUIT"), 0) << smtp.Error();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The first send has to reconnect; the second shows that the new connection remains usable.
    for (const char* attempt : {"-first", "-second"}) {
        smtp.SetText(TESSARO_SMTP_SUBJECT, TestName() + attempt);
        EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
        EXPECT_NE(Stored(TestName() + attempt), "");
    }
}

// The only way to abandon a message after DATA is to close the connection, since the server treats
// anything further as message text. The next Send must therefore connect anew.
TEST_F(SmtpServer, InterruptedSendDeliversNothingAndTheNextSendStartsFresh) {
    SmtpClient smtp;
    Basic(smtp);
    std::string body;
    // About 20 KB of text, 20890 bytes before the header.
    for (int i = 0; i < 2000; ++i) body += "line " + std::to_string(i) + "\r\n";
    smtp.SetText(TESSARO_SMTP_BODY_TEXT, body);
    // Separate subjects let Stored() tell the interrupted message from the repeated one.
    smtp.SetText(TESSARO_SMTP_SUBJECT, TestName() + "-interrupted");
    bool asked = false;
    smtp.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // Interrupts once, at the first Transfer event, when part of the message may already be
        // with the server.
        if (e.number == TESSARO_SMTP_TRANSFER && !asked) {
            asked = true;
            smtp.Action(TESSARO_SMTP_ACTION_INTERRUPT);
        }
        return 0;
    };
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), TESSARO_INTERRUPTED);
    EXPECT_EQ(smtp.Error(), "Interrupted.");
    EXPECT_FALSE(smtp.Connected()) << "the server would take what follows for the message";
    smtp.onEvent = nullptr;
    smtp.SetText(TESSARO_SMTP_SUBJECT, TestName() + "-again");
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_SEND), 0) << smtp.Error();
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SERVER_REPLY).substr(0, 3), "250");
    EXPECT_NE(Stored(TestName() + "-again"), "");
    EXPECT_EQ(Stored(TestName() + "-interrupted"), "") << "the interrupted message was delivered";
}

}  // namespace
}  // namespace tessaro::test
