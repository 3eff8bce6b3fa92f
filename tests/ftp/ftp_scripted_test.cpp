// FTP against a scripted server, for what no real server does on demand: the exact command
// bytes and trace, values that would end a command line, replies from real incidents (a 257
// without its closing quote, a 100 KiB line, multi-line replies with inner lines that begin
// with digits), unusable and foreign PASV replies, a data connection from a stranger in active
// mode, and a data connection that is reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../pop/scripted_server.h"
#include "../voziru/loopback_peer.h"
#include "ftp_client.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

constexpr const char* kGreeting = "220 scripted\r\n";
// What Commands() gives after Logon(): the logon action by itself sends no TYPE.
constexpr const char* kLogon = "USER u|PASS ********|";

// The port of a "PORT a,b,c,d,p1,p2" command.
uint16_t PortOf(const std::string& command) {
    unsigned a, b, c, d, p1, p2;
    if (std::sscanf(command.c_str(), "PORT %u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &p1, &p2) != 6)
        return 0;
    // The port comes as two bytes, high one first: "PORT 127,0,0,1,4,1" gives 4 * 256 + 1 = 1025.
    // Other commands give 0, which callers take as "not a PORT".
    return static_cast<uint16_t>(p1 * 256 + p2);
}

// Builds the 227 reply for 127.0.0.1. Port 50000 ends it with "195,80", as 195 * 256 + 80 = 50000;
// a separator of ", " gives the form with blanks.
std::string Pasv(uint16_t port, const char* separator = ",") {
    std::string s = "227 Entering Passive Mode (127";
    for (const char* n : {"0", "0", "1"}) s += std::string(separator) + n;
    s += separator + std::to_string(port >> 8) + separator + std::to_string(port & 0xFF);
    return s + ")\r\n";
}

// Joins the client to the scripted server through the client's own events: each event goes to the
// test's hook, then to the server, and a StartTransfer also makes the listener deliver dataToSend.
// A test scripts its replies first and then runs an action, during which all of this happens.
class FtpScripted : public ::testing::Test {
protected:
    FtpScripted() : server(TESSARO_FTP_PROTOCOL_TRACE, kGreeting) {
        ftp.onEvent = [this](const RecordedEvent& e, intptr_t* values) {
            // The hook comes before the server learns of the event, so a test can act on a traced
            // command, such as connecting to the port of a PORT, ahead of the reply. Its result
            // goes back to the component as the event's answer.
            const intptr_t answer = hook ? hook(e, values) : 0;
            server.Event(e);
            // In passive mode the server's data end serves as soon as the client is connected.
            if (e.number == TESSARO_FTP_START_TRANSFER && dataListener.Valid()) {
                PeerSocket data = dataListener.Accept();
                data.SendAll(dataToSend, [] {});
                // A reset shows the client a broken connection, a close the normal end of the
                // data.
                if (resetData)
                    data.Reset();
                else
                    data.Close();
            }
            return answer;
        };
        // Scripts are keyed by the command as traced, not as sent: the password goes out as
        // "secret", yet its reply is found under the masked text.
        server.On("USER u", "331 password\r\n");
        server.On("PASS ********", "230 in\r\n");
        server.On("TYPE I", "200 binary\r\n");
        server.On("QUIT", "221 bye\r\n", true);
        // A command without a script of its own is refused, so one that a test did not expect
        // makes the action fail.
        server.Otherwise("500 unknown\r\n");
    }

    void Point() {
        ASSERT_TRUE(server.Valid());
        // Passive mode is the default here because the fixture's data listener serves it; the
        // active mode test turns it off after the logon.
        ftp.Server(server.Port(), "u", "secret", true);
    }
    void Logon() {
        Point();
        ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LOGON), 0) << ftp.Error();
    }
    // What the server received after the logon's three lines.
    std::string AfterLogon() {
        const std::string all = server.Received();
        const std::string logon = "USER u\r\nPASS secret\r\n";
        // Drops the USER and PASS lines from the front. If the stream begins in another way it is
        // returned whole, so that a comparison shows what came instead.
        return all.rfind(logon, 0) == 0 ? all.substr(logon.size()) : all;
    }
    // Writing the Command property sends the line, waits for the reply and returns the result
    // code.
    intptr_t Raw(const std::string& line) { return ftp.SetText(TESSARO_FTP_COMMAND, line); }

    FtpClient ftp;
    ScriptedServer server;
    PeerListener dataListener;
    std::string dataToSend;
    bool resetData = false;
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> hook;
};

// There is no Logon() here: the delete action has to connect, send USER, PASS and TYPE, and only
// then its own command.
TEST_F(FtpScripted, AnActionLogsOnFirstWithTheStoredTransferTypeAndSendsItsBytesExactly) {
    Point();
    const std::string user40(40, 'n');
    ftp.SetText(TESSARO_FTP_USER, user40);
    // The user name goes out cut to 32 characters, so the script is keyed by the first 32 of the
    // 40.
    server.On("USER " + user40.substr(0, 32), "331 password\r\n");
    // Transfer type 2 is the one sent as TYPE I.
    ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 2);
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "old name");
    server.On("DELE old name", "250 deleted\r\n");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_DELETE), 0) << ftp.Error();
    EXPECT_EQ(ftp.Commands(),
              "USER " + user40.substr(0, 32) + "|PASS ********|TYPE I|DELE old name|");
    // Only the trace is masked.
    EXPECT_EQ(server.Received(),
              "USER " + user40.substr(0, 32) + "\r\nPASS secret\r\nTYPE I\r\nDELE old name\r\n");
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY), "250 deleted");
    const std::vector<Trace> notes = ftp.Traces(2);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, "Connecting to FTP server.");
    EXPECT_EQ(notes[1].text, "Connected.");

    // A number above the last action only logs on (here: already on).
    EXPECT_EQ(ftp.Action(99), 0);
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_LOGOFF), 0) << ftp.Error();
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(ftp.Traces(2).back().text, "Disconnected.");
}

// The logon comes first so that the connection is open and a command that slipped through would
// show up at the server. The cases cover CR LF, a lone LF and a lone CR.
TEST_F(FtpScripted, ValuesThatWouldEndTheCommandLineAreRefusedAndNothingIsSent) {
    Logon();
    const struct {
        int32_t property;
        const char* text;
    } cases[] = {
        {TESSARO_FTP_USER, "u\r\nDELE x"},         {TESSARO_FTP_PASSWORD, "pw\nDELE x"},
        {TESSARO_FTP_REMOTE_FILE, "f\rDELE x"},    {TESSARO_FTP_RENAME_TO, "g\nDELE x"},
        {TESSARO_FTP_REMOTE_PATH, "/d\r\nDELE x"}, {TESSARO_FTP_COMMAND, "NOOP\r\nDELE x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftp.SetText(c.property, c.text), TESSARO_FTP_LINE_BREAK) << c.text;
        EXPECT_NE(ftp.Error().find("must not contain CR, LF or NUL."), std::string::npos);
    }
    // A refused value is not stored either: the property still reads empty.
    EXPECT_EQ(ftp.Str(TESSARO_FTP_REMOTE_FILE), "");
    EXPECT_EQ(AfterLogon(), "");
    EXPECT_EQ(ftp.Commands(), kLogon);
}

TEST_F(FtpScripted, RemotePathChangesDirectoryAndReadsItBackFromPwd) {
    Logon();
    // ".." by itself is sent as CDUP, while a longer path that merely begins with it goes out as
    // CWD.
    server.On("CDUP", "250 up\r\n");
    server.On("CWD ../x", "250 there\r\n");
    ASSERT_EQ(ftp.SetText(TESSARO_FTP_REMOTE_PATH, ".."), 0) << ftp.Error();
    ASSERT_EQ(ftp.SetText(TESSARO_FTP_REMOTE_PATH, "../x"), 0) << ftp.Error();
    EXPECT_EQ(AfterLogon(), "CDUP\r\nCWD ../x\r\n");

    // A doubled quote stands for one; a reply without its closing quote yields the rest of
    // its line and nothing of the next.
    const struct {
        const char* reply;
        const char* path;
    } cases[] = {
        {"257 \"/a \"\"quoted\"\" dir\" is current\r\n", "/a \"quoted\" dir"},
        {"257 \"/no/closing/quote\r\n", "/no/closing/quote"},
        {"257 /bare\r\n", "/bare"},
    };
    for (const auto& c : cases) {
        // Scripting PWD again replaces its earlier reply, and each read of RemotePath sends a new
        // PWD.
        server.On("PWD", c.reply);
        EXPECT_EQ(ftp.Str(TESSARO_FTP_REMOTE_PATH), c.path);
    }
    // A plain command afterwards shows that commands and replies are still in step after the odd
    // PWD replies.
    server.On("NOOP", "200 fine\r\n");
    EXPECT_EQ(Raw("NOOP"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY), "200 fine");
}

TEST_F(FtpScripted, MultiLineRepliesEndOnlyOnTheirCodeAndASpace) {
    Logon();
    // Each inner line looks like an end but lacks something: another code, a hyphen after the
    // code, a letter after it, or a blank before it. "211 end" alone has the opening code followed
    // by a space.
    server.On("STAT",
              "211-status\r\n200 an inner line\r\n211-still inside\r\n211x nor this\r\n"
              " 211 indented\r\n211 end\r\n");
    // The last line is the code and its space with no text after them, which is enough to end the
    // reply.
    server.On("HELP", "214-help\r\n214 \r\n");
    // A refusal over several lines gives its last line as the error text.
    server.On("SITE X", "500-refused\r\n500 really\r\n");
    // Had an earlier reply ended too soon, its remaining lines would be taken as the answer to
    // this command.
    server.On("NOOP", "200 next\r\n");
    ASSERT_EQ(Raw("STAT"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY), "211 end");
    ASSERT_EQ(Raw("HELP"), 0) << ftp.Error();
    EXPECT_EQ(Raw("SITE X"), TESSARO_FTP_REFUSED);
    EXPECT_EQ(ftp.Error(), "500 really");
    ASSERT_EQ(Raw("NOOP"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY), "200 next");
}

TEST_F(FtpScripted, LongReplyLinesAreCollectedUpToTheEnginesLimitAndNoFurther) {
    Logon();
    // 60 KiB arrive whole, in pieces of the control connection's buffer.
    const std::string line = "200 " + std::string(60 * 1024, 'x');
    // The line is 4 + 61440 = 61444 characters long and is accepted; the one of 4 + 102400 =
    // 102404 below is not, so the limit lies between the two.
    server.On("NOOP", line + "\r\n");
    server.On("SYST", "215 UNIX\r\n");
    ASSERT_EQ(Raw("NOOP"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY), line);
    ASSERT_EQ(Raw("SYST"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY), "215 UNIX");

    // 100 KiB are more than a reply line may be: nothing past the limit is read, and the
    // connection, whose place in the stream is lost, goes.
    server.On("STAT", "211 " + std::string(100 * 1024, 'y') + "\r\n");
    EXPECT_EQ(Raw("STAT"), TESSARO_LINE_TOO_LONG);
    EXPECT_FALSE(ftp.Connected());
    ASSERT_EQ(Raw("SYST"), 0) << ftp.Error();
    EXPECT_EQ(server.Connections(), 2) << "the next action logs on again";
}

TEST_F(FtpScripted, SecretsAreMaskedInTheTraceOfRawCommandsToo) {
    Logon();
    // Replaces the 230 used by the logon, as both PASS commands have the same masked text in the
    // trace.
    server.On("PASS ********", "202 already\r\n");
    server.On("ACCT ********", "202 no account needed\r\n");
    ASSERT_EQ(Raw("PASS other"), 0) << ftp.Error();
    ASSERT_EQ(Raw("ACCT money"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Commands(), std::string(kLogon) + "PASS ********|ACCT ********|");
    // The server gets the real values; masking touches the trace alone.
    EXPECT_EQ(AfterLogon(), "PASS other\r\nACCT money\r\n");
}

TEST_F(FtpScripted, PassiveRepliesWithAndWithoutBlanksConnectToTheServer) {
    Logon();
    ASSERT_TRUE(dataListener.Valid());
    server.On("LIST", "150 here\r\n226 done\r\n");
    dataToSend = "-rw-r--r--   1 u g  5 Jan 01 12:00 one\r\n";
    for (const char* separator : {",", ", "}) {
        // Clears the recorded events, so that the counts below belong to this round.
        ftp.rec.Clear();
        server.On("PASV", Pasv(dataListener.Port(), separator));
        ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_DIRECTORY), 0) << ftp.Error();
        ASSERT_EQ(ftp.Entries().size(), 1u) << separator;
        EXPECT_EQ(ftp.Entries()[0].name, "one");
        EXPECT_FALSE(ftp.Noted("The PASV reply names"));
    }

    // Another host in the reply: the data still goes to the server itself, and the trace says
    // what was ignored.
    ftp.rec.Clear();
    std::string foreign = Pasv(dataListener.Port());
    // Replaces the 10 characters of the address and leaves the port as it was, so the listener can
    // still be reached at 127.0.0.1.
    foreign.replace(foreign.find("(127,0,0,1"), 10, "(10,9,8,7");
    server.On("PASV", foreign);
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_DIRECTORY), 0) << ftp.Error();
    EXPECT_EQ(ftp.Entries().size(), 1u);
    EXPECT_TRUE(
        ftp.Noted("The PASV reply names 10.9.8.7; connecting to the server's own "
                  "address 127.0.0.1 instead."));
}

TEST_F(FtpScripted, ListingLinesOfBothFormsBecomeEntries) {
    Logon();
    ASSERT_TRUE(dataListener.Valid());
    server.On("PASV", Pasv(dataListener.Port()));
    server.On("LIST", "150 here\r\n226 done\r\n");
    server.On("NLST", "150 here\r\n226 done\r\n");
    // Nine lines go in and six entries come out: both "total" lines and the empty one are skipped,
    // while the last line counts although it has no line end.
    dataToSend =
        "total 12\r\n"
        "TOtal in any case\r\n"
        "drwxr-xr-x   2 user group     4096 Jan 01  2023 a dir\r\n"
        "-rw-r--r--   1 user group       12 Feb 29 12:00 two  spaces \r\n"
        "-rw-r--r--   1 user group 99999999999 Mar 03 09:09 huge\r\n"
        "\r\n"
        "01-15-24  10:30AM       <DIR>          folder\r\n"
        "01-15-24  10:31AM              1234 dos name.txt\r\n"
        "lrwxrwxrwx   1 user group        4 Apr 04 04:04 link -> dest";  // no line end
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_DIRECTORY), 0) << ftp.Error();
    const struct {
        const char* name;
        bool isDir;
        intptr_t size;
        const char* date;
    } expected[] = {
        {"a dir", true, 4096, "Jan 01 2023"},
        {"two  spaces ", false, 12, "Feb 29 12:00"},
        {"huge", false, 2147483647, "Mar 03 09:09"},
        {"folder", true, 0, "01-15-24 10:30AM"},
        {"dos name.txt", false, 1234, "01-15-24 10:31AM"},
        {"link -> dest", false, 4, "Apr 04 04:04"},
    };
    const std::vector<DirEntry> entries = ftp.Entries();
    // Must be a fatal check, because the loop uses the index of one list in the other.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].isDir, expected[i].isDir) << expected[i].name;
        EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
        EXPECT_EQ(entries[i].date, expected[i].date) << expected[i].name;
    }
    // The entry keeps the double blank that the date above has lost.
    EXPECT_EQ(entries[3].entry, "01-15-24  10:30AM       <DIR>          folder");

    // Names only: nothing parsed, and a name beginning with "to" is a name.
    ftp.rec.Clear();
    dataToSend = "todo.txt\r\nother\r\n";
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_NAMES), 0) << ftp.Error();
    ASSERT_EQ(ftp.Entries().size(), 2u);
    EXPECT_EQ(ftp.Entries()[0].name, "todo.txt");
    EXPECT_EQ(ftp.Entries()[0].date, "");
    EXPECT_FALSE(ftp.Entries()[0].isDir);
}

TEST_F(FtpScripted, AnUnusablePassiveReplyFailsTheAction) {
    Logon();
    // In turn: no address at all, a number that does not fit a byte, five numbers instead of six,
    // and a usable address under a code other than 227.
    for (const char* reply : {"227 Entering Passive Mode\r\n", "227 (127,0,0,1,300,1)\r\n",
                              "227 (127,0,0,1,4)\r\n", "200 (127,0,0,1,4,1)\r\n"}) {
        ftp.rec.Clear();
        server.On("PASV", reply);
        EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_NAMES), TESSARO_FTP_REFUSED) << reply;
        EXPECT_EQ(ftp.Error(), "Unexpected server reply.");
        EXPECT_EQ(ftp.ErrorCodes(), (std::vector<intptr_t>{TESSARO_FTP_REFUSED}));
        // The list was cleared before the action, so this also shows that no new logon took place:
        // the connection outlives the bad reply.
        EXPECT_EQ(ftp.Commands(), "PASV|") << "nothing after the reply";
    }
}

TEST_F(FtpScripted, ActiveModeTakesTheDataConnectionOnlyFromTheServer) {
    Logon();
    ftp.Set(TESSARO_FTP_PASSIVE, 0);
    bool tried = false, served = false;
    hook = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The hook acts on commands alone. When PORT is traced the client already listens on that
        // port, so both connections can be made before the server answers.
        if (e.number != TESSARO_FTP_PROTOCOL_TRACE || e.values[0] != 0) return 0;
        if (const uint16_t port = PortOf(e.bytes[1])) {
            // A stranger gets in first, then the server's own connection brings the data.
            // Each closes at once, so that a stranger taken in would show as its data.
            PeerSocket stranger = ConnectFrom("127.0.0.3", port);
            // Both texts are 8 bytes long, so 8 means that all of it was sent.
            tried = stranger.SendSome("not this") == 8;
            PeerSocket real = ConnectFrom("127.0.0.1", port);
            served = real.SendSome("the file") == 8;
        }
        return 0;
    };
    // The PORT command holds a port not known beforehand, so it cannot be scripted by its text and
    // gets its reply from here.
    server.Otherwise("200 PORT ok\r\n");
    server.On("RETR f", "150 opening\r\n226 done\r\n");
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "f");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_DOWNLOAD), 0) << ftp.Error();
    ASSERT_TRUE(tried && served);
    EXPECT_EQ(ftp.Received(), "the file");
    EXPECT_TRUE(ftp.Noted("Refused a data connection from 127.0.0.3:"));
    EXPECT_EQ(ftp.Count(TESSARO_FTP_START_TRANSFER), 1u);
    EXPECT_EQ(ftp.Count(TESSARO_FTP_END_TRANSFER), 1u);
    const std::string commands = ftp.Commands();
    // Compares the last 7 characters only, the length of "RETR f|", because the PORT before them
    // varies.
    EXPECT_EQ(commands.substr(commands.size() - 7), "RETR f|");
}

TEST_F(FtpScripted, AnInterruptedTransferEndsWith301AndTheNextActionLogsOnAgain) {
    Logon();
    ASSERT_TRUE(dataListener.Valid());
    server.On("PASV", Pasv(dataListener.Port()));
    server.On("RETR f", "150 opening\r\n");  // the final reply never comes
    server.On("NOOP", "200 fine\r\n");
    dataToSend = "some data";
    hook = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // Interrupts from inside the Transfer event, while the download is still running; unlike
        // other actions this one is not refused as busy.
        if (e.number == TESSARO_FTP_TRANSFER) ftp.Action(TESSARO_FTP_ACTION_INTERRUPT);
        return 0;
    };
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "f");
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_DOWNLOAD), 301);
    EXPECT_EQ(ftp.Error(), "Interrupted.");
    hook = nullptr;
    ASSERT_EQ(Raw("NOOP"), 0) << ftp.Error();
    // The control connection was given up with the final reply still owed, so NOOP goes out on a
    // second one.
    EXPECT_EQ(server.Connections(), 2);
}

// The checks run in a fixed order, and each step here satisfies one more: a remote name, then a
// local name, then a local file that can be opened.
TEST_F(FtpScripted, UploadChecksComeBeforeAnyTransferCommand) {
    Logon();
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_UPLOAD), TESSARO_FTP_NO_REMOTE_FILE);
    EXPECT_EQ(ftp.Error(), "Please specify a remote file for upload.");
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "r");
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_APPEND), TESSARO_FTP_NO_LOCAL_FILE);
    EXPECT_EQ(ftp.Error(), "Please specify a local file for upload.");
    ftp.SetText(TESSARO_FTP_LOCAL_FILE, "no such local file");
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_STORE_UNIQUE), TESSARO_FTP_NO_LOCAL_FILE);
    EXPECT_EQ(ftp.Error(), "Can't open LocalFile for reading.");
    // Not even a TYPE or PASV went out.
    EXPECT_EQ(AfterLogon(), "");
}

TEST_F(FtpScripted, WritesThatWouldDisturbARunningActionAreRefusedAsBusy) {
    Logon();
    std::vector<intptr_t> answers;
    hook = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // The trace of NOOP comes while its own action is still waiting for the reply, so the four
        // writes below reach a busy component.
        if (e.number == TESSARO_FTP_PROTOCOL_TRACE && e.values[0] == 0 && e.bytes[1] == "NOOP") {
            answers.push_back(ftp.SetText(TESSARO_FTP_REMOTE_PATH, "/x"));
            answers.push_back(ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 1));
            answers.push_back(ftp.Action(TESSARO_FTP_ACTION_DELETE));
            answers.push_back(ftp.SetText(TESSARO_FTP_COMMAND, "DELE x"));
        }
        return 0;
    };
    server.On("NOOP", "200 ok\r\n");
    ASSERT_EQ(Raw("NOOP"), 0) << ftp.Error();
    EXPECT_EQ(answers, (std::vector<intptr_t>(4, TESSARO_FTP_BUSY)));
    EXPECT_EQ(AfterLogon(), "NOOP\r\n");
    // With the action over, the same property is checked for its range instead: 1 and 2 are used
    // as types in these tests, 3 is refused.
    EXPECT_EQ(ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 3), TESSARO_FTP_VALUE_RANGE);
}

TEST_F(FtpScripted, ADownloadWhoseFileCannotBeWrittenFailsThoughTheServerSaidComplete) {
    Logon();
    ASSERT_TRUE(dataListener.Valid());
    server.On("PASV", Pasv(dataListener.Port()));
    server.On("RETR f", "150 opening\r\n226 done\r\n");
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "f");
    // The directory does not exist, so the local file cannot be created.
    ftp.SetText(TESSARO_FTP_LOCAL_FILE, "/no such dir/f");
    dataToSend = "the data";
    // The action returns the first error, although the server's 226 reports success.
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_DOWNLOAD), TESSARO_FTP_FILE_CREATE_FAILED);
    EXPECT_EQ(ftp.Error(), "Error opening local file.");
    // The transfer went on: each block says it was not written.
    EXPECT_EQ(ftp.ErrorCodes(),
              (std::vector<intptr_t>{TESSARO_FTP_FILE_CREATE_FAILED, TESSARO_FTP_FILE_NOT_OPEN}));
    // The running count still covers the 8 bytes of "the data", written or not.
    EXPECT_EQ(ftp.LastCount(), 8);
}

TEST_F(FtpScripted, ADownloadWhoseDataConnectionIsResetFailsThoughTheServerSaidComplete) {
    if (UnderWine()) GTEST_SKIP() << "Wine closes a lingering socket without a reset";
    Logon();
    ASSERT_TRUE(dataListener.Valid());
    server.On("PASV", Pasv(dataListener.Port()));
    server.On("RETR f", "150 opening\r\n226 done\r\n");
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "f");
    dataToSend = "part of it";
    // The listener sends its 10 bytes and then resets the connection instead of closing it.
    resetData = true;
    // The reset outweighs the 226 on the control connection; otherwise a file cut short would pass
    // as complete.
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_DOWNLOAD), ws::kWsaEconnreset);
}

}  // namespace
}  // namespace tessaro::test
