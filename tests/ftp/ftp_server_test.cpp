// FTP against real servers, vsftpd (a local OS account) and pyftpdlib, each with active (PORT)
// and passive (PASV) data connections: byte-for-byte round trips, ASCII line ends, restart
// offsets, store-unique, listings and directory commands, refusals, an abort from inside a
// transfer, and a passive reply that names another host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ftp_client.h"
#include "peers/peers.h"

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLargeSize = 10 * 1024 * 1024;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every byte value, in an order that is not a plain repetition.
std::string Pattern(size_t size) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i + i / 256 * 7) & 0xFF);
    return s;
}

// One of the suites' servers: who logs on and where the login directory is on disk.
struct Server {
    explicit Server(const std::string& name) : peer(name) {
        if (!peer.Available()) return;
        if (name == "vsftpd") {
            std::string account = ReadFile(peer.LocalPath("vsftpd/user"));
            while (!account.empty() && (account.back() == '\n' || account.back() == '\r'))
                account.pop_back();
            user = account;
            password = "tsftppw";
            home = peer.LocalPath("home/" + account);
        } else {
            user = "ftpuser";
            password = "ftppw";
            home = peer.LocalPath("pyftpd/root");
        }
    }
    Peer peer;
    std::string user, password, home;
};

struct Case {
    const char* server;
    bool passive;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.server) + (info.param.passive ? "_passive" : "_active");
}

class FtpServer : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        server = std::make_unique<Server>(GetParam().server);
        TESSARO_SKIP_WITHOUT(server->peer);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        tag = std::string(info->name()).substr(0, std::string(info->name()).find('/')) +
              (GetParam().passive ? "-p" : "-a");
        local = fs::temp_directory_path() /
                ("tessaro-ftp-" + std::string(GetParam().server) + "-" + tag);
        fs::create_directories(local);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!local.empty()) fs::remove_all(local, ignored);
    }

    void Logon(FtpClient& ftp) {
        ftp.Server(server->peer.Port(), server->user, server->password, GetParam().passive);
        ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LOGON), 0) << ftp.Error();
    }
    // A name of this case's own on the server (the cases run side by side).
    std::string Remote(const std::string& stem) const { return stem + "-" + tag; }
    std::string OnServer(const std::string& name) const { return server->home + "/" + name; }
    std::string Local(const std::string& name) const { return (local / name).string(); }

    intptr_t Download(FtpClient& ftp, const std::string& remote, const std::string& file) {
        ftp.SetText(TESSARO_FTP_REMOTE_FILE, remote);
        ftp.SetText(TESSARO_FTP_LOCAL_FILE, file);
        return ftp.Action(TESSARO_FTP_ACTION_DOWNLOAD);
    }
    intptr_t Upload(FtpClient& ftp, const std::string& file, const std::string& remote,
                    int action = TESSARO_FTP_ACTION_UPLOAD) {
        ftp.SetText(TESSARO_FTP_REMOTE_FILE, remote);
        ftp.SetText(TESSARO_FTP_LOCAL_FILE, file);
        return ftp.Action(action);
    }

    std::unique_ptr<Server> server;
    std::string tag;
    fs::path local;
};

TEST_P(FtpServer, BinaryRoundTripsAreByteForByte) {
    FtpClient ftp;
    ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 2);
    Logon(ftp);
    EXPECT_NE(ftp.Commands().find("|PASS ********|TYPE I|"), std::string::npos) << ftp.Commands();
    for (size_t size : {size_t{0}, size_t{1}, kLargeSize}) {
        SCOPED_TRACE(size);
        const std::string data = Pattern(size), name = Remote("bin" + std::to_string(size));
        WriteFile(Local("source"), data);
        ftp.rec.Clear();
        ASSERT_EQ(Upload(ftp, Local("source"), name), 0) << ftp.Error();
        EXPECT_TRUE(ReadFile(OnServer(name)) == data);
        EXPECT_EQ(ftp.LastCount(), size == 0 ? -1 : static_cast<intptr_t>(size));

        ftp.rec.Clear();
        ASSERT_EQ(Download(ftp, name, Local("copy")), 0) << ftp.Error();
        EXPECT_TRUE(ReadFile(Local("copy")) == data);
        EXPECT_EQ(ftp.Received(), "") << "written to LocalFile, not to the events";

        ftp.rec.Clear();
        ASSERT_EQ(Download(ftp, name, ""), 0) << ftp.Error();
        EXPECT_EQ(ftp.Received().size(), size);
        EXPECT_TRUE(ftp.Received() == data);
        EXPECT_EQ(ftp.Count(TESSARO_FTP_START_TRANSFER), 1u);
        EXPECT_EQ(ftp.Count(TESSARO_FTP_END_TRANSFER), 1u);
        EXPECT_EQ(ftp.Count(TESSARO_FTP_ERROR), 0u);
    }
}

TEST_P(FtpServer, AsciiTypeTurnsLineEndsIntoCrLfAndBack) {
    FtpClient ftp;
    ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 1);
    Logon(ftp);
    const std::string stored = Remote("lines");
    WriteFile(OnServer(stored), "one\ntwo\n");
    ASSERT_EQ(Download(ftp, stored, Local("ascii")), 0) << ftp.Error();
    EXPECT_EQ(ReadFile(Local("ascii")), "one\r\ntwo\r\n");

    WriteFile(Local("crlf"), "three\r\nfour\r\n");
    ASSERT_EQ(Upload(ftp, Local("crlf"), Remote("up")), 0) << ftp.Error();
    EXPECT_EQ(ReadFile(OnServer(Remote("up"))), "three\nfour\n");

    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_SET_BINARY), 0) << ftp.Error();
    EXPECT_EQ(ftp.Get(TESSARO_FTP_TRANSFER_TYPE), 2);
    ASSERT_EQ(Download(ftp, stored, Local("binary")), 0) << ftp.Error();
    EXPECT_EQ(ReadFile(Local("binary")), "one\ntwo\n");
}

TEST_P(FtpServer, RestartOffsetResumesDownloadsAndUploads) {
    FtpClient ftp;
    ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 2);
    Logon(ftp);
    const std::string data = Pattern(5000), name = Remote("whole");
    WriteFile(OnServer(name), data);

    // Continues the local file at byte 1000, counting from there.
    WriteFile(Local("part"), data.substr(0, 1000) + "junk");
    ftp.Set(TESSARO_FTP_RESTART_OFFSET, 1000);
    ASSERT_EQ(Download(ftp, name, Local("part")), 0) << ftp.Error();
    EXPECT_TRUE(ReadFile(Local("part")) == data);
    EXPECT_GT(ftp.rec.events.size(), 0u);
    const RecordedEvent* first = nullptr;
    for (const auto& e : ftp.rec.events)
        if (e.number == TESSARO_FTP_TRANSFER && !first) first = &e;
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->values[0], 1000);
    EXPECT_EQ(ftp.LastCount(), 5000);
    EXPECT_NE(ftp.Commands().find("|REST 1000|RETR " + name + "|"), std::string::npos);

    // Uploads resume at the same byte of the local file (the server's part is uploaded first,
    // so that the server's account owns it).
    WriteFile(Local("head"), data.substr(0, 1000));
    WriteFile(Local("source"), data);
    const std::string stored = Remote("stored");
    ftp.Set(TESSARO_FTP_RESTART_OFFSET, 0);
    ASSERT_EQ(Upload(ftp, Local("head"), stored), 0) << ftp.Error();
    ftp.Set(TESSARO_FTP_RESTART_OFFSET, 1000);
    ASSERT_EQ(Upload(ftp, Local("source"), stored), 0) << ftp.Error();
    EXPECT_TRUE(ReadFile(OnServer(stored)) == data);

    // Without an offset the local file is replaced.
    ftp.Set(TESSARO_FTP_RESTART_OFFSET, 0);
    WriteFile(Local("replaced"), std::string(9000, 'x'));
    ASSERT_EQ(Download(ftp, name, Local("replaced")), 0) << ftp.Error();
    EXPECT_TRUE(ReadFile(Local("replaced")) == data);

    // Append adds to what the server has.
    const std::string appended = Remote("appended");
    ASSERT_EQ(Upload(ftp, Local("head"), appended), 0) << ftp.Error();
    WriteFile(Local("tail"), data.substr(1000));
    ASSERT_EQ(Upload(ftp, Local("tail"), appended, TESSARO_FTP_ACTION_APPEND), 0) << ftp.Error();
    EXPECT_TRUE(ReadFile(OnServer(appended)) == data);

    // Append with an offset sends the rest of the local file; a server that will not take
    // REST before APPE says so, and nothing is sent.
    const std::string resumed = Remote("resumed");
    ftp.Set(TESSARO_FTP_RESTART_OFFSET, 0);
    ASSERT_EQ(Upload(ftp, Local("head"), resumed), 0) << ftp.Error();
    ftp.Set(TESSARO_FTP_RESTART_OFFSET, 1000);
    const intptr_t code = Upload(ftp, Local("source"), resumed, TESSARO_FTP_ACTION_APPEND);
    if (std::string(GetParam().server) == "pyftpd") {
        EXPECT_EQ(code, TESSARO_FTP_REFUSED);
        EXPECT_EQ(ReadFile(OnServer(resumed)), data.substr(0, 1000));
    } else {
        ASSERT_EQ(code, 0) << ftp.Error();
        EXPECT_TRUE(ReadFile(OnServer(resumed)) == data);
    }
}

TEST_P(FtpServer, StoreUniqueReportsTheNameTheServerChose) {
    FtpClient ftp;
    Logon(ftp);
    WriteFile(Local("unique"), "unique content");
    ASSERT_EQ(Upload(ftp, Local("unique"), "", TESSARO_FTP_ACTION_STORE_UNIQUE), 0) << ftp.Error();
    std::string name;
    for (const Trace& t : ftp.Traces(1)) {
        const size_t at = t.text.find("FILE: ");
        // 150, or 125 when the data connection was up already.
        if (t.text[0] == '1' && at != std::string::npos) name = t.text.substr(at + 6);
    }
    ASSERT_FALSE(name.empty()) << "no FILE: reply";
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    EXPECT_EQ(ReadFile(OnServer(name)), "unique content");
    EXPECT_NE(ftp.Commands().find("|STOU|"), std::string::npos) << "no argument";
}

TEST_P(FtpServer, ListingsAndDirectoryCommands) {
    FtpClient ftp;
    Logon(ftp);
    const std::string dir = Remote("dir");
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, dir);
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_MAKE_DIRECTORY), 0) << ftp.Error();
    ASSERT_EQ(ftp.SetText(TESSARO_FTP_REMOTE_PATH, dir), 0) << ftp.Error();
    const std::string where = ftp.Str(TESSARO_FTP_REMOTE_PATH);
    EXPECT_EQ(where.substr(where.size() - dir.size() - 1), "/" + dir);

    WriteFile(Local("abc"), "abc");
    ASSERT_EQ(Upload(ftp, Local("abc"), "a b.txt"), 0) << ftp.Error();
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "sub");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_MAKE_DIRECTORY), 0) << ftp.Error();

    ftp.rec.Clear();
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_DIRECTORY), 0) << ftp.Error();
    std::vector<DirEntry> entries = ftp.Entries();
    ASSERT_EQ(entries.size(), 2u) << "no entry for the summary line";
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "a b.txt");
    EXPECT_FALSE(entries[0].isDir);
    EXPECT_EQ(entries[0].size, 3);
    EXPECT_EQ(std::count(entries[0].date.begin(), entries[0].date.end(), ' '), 2)
        << entries[0].date;
    EXPECT_EQ(entries[0].entry.substr(entries[0].entry.size() - 7), "a b.txt");
    EXPECT_EQ(entries[1].name, "sub");
    EXPECT_TRUE(entries[1].isDir);

    ftp.rec.Clear();
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_NAMES), 0) << ftp.Error();
    std::vector<std::string> names;
    for (const DirEntry& e : ftp.Entries()) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a b.txt", "sub"}));

    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "a b.txt");
    ftp.SetText(TESSARO_FTP_RENAME_TO, "c.txt");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_RENAME), 0) << ftp.Error();
    EXPECT_EQ(ReadFile(OnServer(dir + "/c.txt")), "abc");
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "c.txt");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_DELETE), 0) << ftp.Error();
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "sub");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_REMOVE_DIRECTORY), 0) << ftp.Error();
    ftp.rec.Clear();
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_NAMES), 0) << ftp.Error();
    EXPECT_TRUE(ftp.Entries().empty());

    ASSERT_EQ(ftp.SetText(TESSARO_FTP_REMOTE_PATH, ".."), 0) << ftp.Error();
    const std::string parent = where.substr(0, where.size() - dir.size() - 1);
    EXPECT_EQ(ftp.Str(TESSARO_FTP_REMOTE_PATH), parent.empty() ? "/" : parent);
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, dir);
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_REMOVE_DIRECTORY), 0) << ftp.Error();
    EXPECT_FALSE(fs::exists(OnServer(dir)));
}

TEST_P(FtpServer, RefusalsCarryTheServersReply) {
    FtpClient ftp;
    Logon(ftp);
    EXPECT_EQ(Download(ftp, Remote("missing"), Local("never")), TESSARO_FTP_REFUSED);
    EXPECT_EQ(ftp.Error().substr(0, 3), "550");
    EXPECT_FALSE(fs::exists(Local("never"))) << "no connection, no file";

    WriteFile(Local("ro"), "x");
    EXPECT_EQ(Upload(ftp, Local("ro"), "ro/" + Remote("denied")), TESSARO_FTP_REFUSED);
    EXPECT_EQ(ftp.Error()[0], '5') << ftp.Error();
    EXPECT_FALSE(fs::exists(OnServer("ro/" + Remote("denied"))));
    // A server may reset the data connection it refused a transfer on; when that reaches the
    // client before it closes its end, the data connection reports it. Nothing else may.
    for (const auto& e : ftp.rec.events) {
        if (e.number != TESSARO_FTP_ERROR) continue;
        EXPECT_EQ(e.values[0], 10054) << e.bytes[1];
    }

    // The session goes on.
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "");
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_LIST_NAMES), 0) << ftp.Error();
}

TEST_P(FtpServer, AnAbortFromInsideATransferStopsItAndTheSessionGoesOn) {
    FtpClient ftp;
    ftp.Set(TESSARO_FTP_TRANSFER_TYPE, 2);
    Logon(ftp);
    const std::string name = Remote("large");
    WriteFile(OnServer(name), Pattern(kLargeSize));
    intptr_t aborted = -1;
    ftp.onEvent = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == TESSARO_FTP_TRANSFER && aborted == -1)
            aborted = ftp.Action(TESSARO_FTP_ACTION_ABORT);
        return 0;
    };
    EXPECT_EQ(Download(ftp, name, ""), 301);
    EXPECT_EQ(aborted, 0) << ftp.Error();
    EXPECT_LT(ftp.Received().size(), kLargeSize);
    EXPECT_EQ(ftp.Error(), "Interrupted.");
    // Both replies were read: the transfer's and ABOR's.
    const std::vector<Trace> replies = ftp.Traces(1);
    ASSERT_GE(replies.size(), 2u);
    EXPECT_EQ(replies[replies.size() - 2].text.substr(0, 3), "426");
    EXPECT_EQ(replies.back().text[0], '2');
    ftp.onEvent = nullptr;
    EXPECT_EQ(ftp.Get(TESSARO_FTP_ACTION), 0);
    ASSERT_EQ(ftp.SetText(TESSARO_FTP_COMMAND, "NOOP"), 0) << ftp.Error();
    EXPECT_EQ(ftp.Str(TESSARO_FTP_SERVER_REPLY).substr(0, 3), "200");
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpServer,
                         ::testing::Values(Case{"vsftpd", false}, Case{"vsftpd", true},
                                           Case{"pyftpd", false}, Case{"pyftpd", true}),
                         CaseName);

class FtpLogon : public ::testing::TestWithParam<const char*> {};

TEST_P(FtpLogon, ARefusedLogonKeepsTheConnectionAndMasksThePassword) {
    Server s(GetParam());
    TESSARO_SKIP_WITHOUT(s.peer);
    FtpClient ftp;
    ftp.Server(s.peer.Port(), s.user, "wrong");
    EXPECT_EQ(ftp.Action(TESSARO_FTP_ACTION_LOGON), TESSARO_FTP_REFUSED);
    EXPECT_EQ(ftp.Error().substr(0, 3), "530");
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ(ftp.Commands(), "USER " + s.user + "|PASS ********|");
    ftp.SetText(TESSARO_FTP_PASSWORD, s.password);
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LOGON), 0) << ftp.Error();
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_LOGOFF), 0) << ftp.Error();
    EXPECT_FALSE(ftp.Connected());
}

INSTANTIATE_TEST_SUITE_P(Servers, FtpLogon, ::testing::Values("vsftpd", "pyftpd"));

TEST(FtpPassiveSafety, AReplyNamingAnotherHostIsIgnoredAndTheTransferStillWorks) {
    Server s("pyftpd_masq");
    TESSARO_SKIP_WITHOUT(s.peer);
    WriteFile(s.peer.LocalPath("pyftpd/root") + "/masq", "through the control peer");
    FtpClient ftp;
    ftp.Server(s.peer.Port(), "ftpuser", "ftppw", true);
    ftp.SetText(TESSARO_FTP_REMOTE_FILE, "masq");
    ASSERT_EQ(ftp.Action(TESSARO_FTP_ACTION_DOWNLOAD), 0) << ftp.Error();
    EXPECT_EQ(ftp.Received(), "through the control peer");
    EXPECT_TRUE(
        ftp.Noted("The PASV reply names 127.0.0.2; connecting to the server's own "
                  "address 127.0.0.1 instead."));
}

}  // namespace
}  // namespace tessaro::test
