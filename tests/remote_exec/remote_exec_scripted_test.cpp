// Rexec and Rshell against a scripted server: a loopback socket of the test that checks the
// exact login bytes and the ports they come from, and does what no real server does: sends
// its status byte apart from its message, holds the error channel open past the main
// connection's close, or lets a stranger knock at the error port. Also the refusals that need
// no server: a busy client, a failed connect, and ports below 1024 without the privilege.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../voziru/loopback_peer.h"
#include "child.h"
#include "exec_client.h"

namespace tessaro::test {
namespace {

constexpr uint16_t kErrorPortFirst = 515, kMainPortFirst = 525, kPortLast = 999;

ws::SockaddrIn Address(const char* dotted, uint16_t port) {
    const WinsockTable& w = PeerWinsock();
    ws::SockaddrIn sa{};
    sa.sin_family = ws::kAfInet;
    sa.sin_port = w.htons(port);
    sa.sin_addr.s_addr = w.inet_addr(dotted);
    return sa;
}

uint16_t PeerPortOf(const PeerSocket& s) {
    ws::SockaddrIn sa{};
    int length = sizeof sa;
    PeerWinsock().getpeername(s.Handle(), reinterpret_cast<ws::Sockaddr*>(&sa), &length);
    return PeerWinsock().ntohs(sa.sin_port);
}

// The server's side of one command: the main connection and what came on it.
template <class Traits>
struct Script {
    PeerListener server;
    PeerSocket main;
    std::string login;
    uint16_t errorPort = 0;
    ExecClient<Traits> client;

    // Starts `command` and takes the login: the error port and three NUL-ended values.
    void Start(const std::string& first, const std::string& second, const std::string& command) {
        ASSERT_TRUE(server.Valid());
        client.Target(server.Port(), first, second);
        ASSERT_EQ(client.Run(command), 0) << client.Error();
        ASSERT_TRUE(client.PumpUntil([&] {
            if (!main.Valid()) main = server.Accept();
            if (main.Valid()) main.Receive(&login);
            return std::count(login.begin(), login.end(), '\0') == 4;
        })) << login;
        errorPort = static_cast<uint16_t>(std::atoi(login.c_str()));
        login.erase(0, login.find('\0') + 1);
    }
    void Send(PeerSocket& s, const std::string& bytes) {
        ASSERT_TRUE(s.SendAll(bytes, [&] { client.DoEvents(); }));
        client.Pump(5);
    }
};

template <class Traits>
class ExecScripted : public ::testing::Test {};
using Clients = ::testing::Types<RexecTraits, RshellTraits>;
TYPED_TEST_SUITE(ExecScripted, Clients);

TYPED_TEST(ExecScripted, DefaultsAndAccess) {
    ExecClient<TypeParam> c;
    EXPECT_EQ(c.Get(TypeParam::kRemotePort), TypeParam::kDefaultPort);
    EXPECT_EQ(c.Get(TypeParam::kSocketHandle), -1);
    EXPECT_EQ(c.Data(TypeParam::kLineTerminator), "\n");
    EXPECT_EQ(c.Data(TypeParam::kStderrLineTerminator), "\n");
    EXPECT_EQ(c.ErrorMessage(), "");
    EXPECT_EQ(c.Str(TypeParam::kCommand), "");
    for (int32_t id : {TypeParam::kErrorMessage, TypeParam::kSocketHandle,
                       TypeParam::kLastSendCount, int32_t{9999}})
        EXPECT_EQ(c.Set(id, 1), TESSARO_UNKNOWN_PROPERTY) << "property " << id;
    EXPECT_EQ(c.SetData(TypeParam::kSendData, "x"), 10057);
    // Idle, the abort has nothing to close and says nothing.
    EXPECT_EQ(c.Run(""), 0);
    EXPECT_EQ(c.rec.events.size(), 0u);
}

TYPED_TEST(ExecScripted, LoginBytesPortsAndBothChannels) {
    Script<TypeParam> s;
    ASSERT_EQ(s.client.SetData(TypeParam::kStderrLineTerminator, ";"), 0);
    ASSERT_NO_FATAL_FAILURE(s.Start("ann", "bob", "ls"));
    EXPECT_EQ(s.login, std::string("ann\0bob\0ls\0", 11));
    EXPECT_GE(s.errorPort, kErrorPortFirst);
    EXPECT_LE(s.errorPort, kPortLast);
    const uint16_t from = PeerPortOf(s.main);
    EXPECT_GE(from, kMainPortFirst);
    EXPECT_LE(from, kPortLast);

    PeerSocket errors = ConnectFrom("127.0.0.1", s.errorPort);
    ASSERT_TRUE(errors.Valid());
    s.Send(errors, "e1;e");
    s.Send(s.main, std::string("\0out\nlast", 9));
    // The main connection closes first: the command has not ended while the error channel
    // is open, and what comes on it afterwards is still delivered.
    s.main.Close();
    s.client.Pump(20);
    EXPECT_EQ(s.client.Count(kExecClosed), 0u);
    EXPECT_EQ(s.client.Stdout(), "out\nlast");
    s.Send(errors, "2;");
    errors.Close();
    ASSERT_TRUE(s.client.WaitEnd());
    EXPECT_EQ(s.client.Output(kExecStderr), "e1\ne2\n");  // split at its own terminator
    EXPECT_EQ(s.client.ErrorMessage(), "");
    EXPECT_EQ(s.client.Count(kExecClosed), 1u);
    EXPECT_EQ(s.client.rec.events.back().number, kExecClosed);
}

TYPED_TEST(ExecScripted, StatusByteApartFromItsMessage) {
    struct Case {
        const char* terminator;
        std::string status;
        std::string message;  // what ErrorMessage holds
    };
    const Case cases[] = {
        {"\n", "\x01", "Permission denied."},
        {"", "\x01", "Permission denied."},  // chunks as they come: the line ends at its LF
        {"", std::string(1, '\0'), ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string("terminator ") + (*k.terminator ? "LF" : "none"));
        Script<TypeParam> s;
        ASSERT_EQ(s.client.SetData(TypeParam::kLineTerminator, k.terminator), 0);
        ASSERT_NO_FATAL_FAILURE(s.Start("u", "v", "c"));
        s.Send(s.main, k.status);
        s.Send(s.main, "Permission denied.\nmore\n");
        s.main.Close();
        ASSERT_TRUE(s.client.WaitEnd());
        EXPECT_EQ(s.client.ErrorMessage(), k.message);
        std::string out;
        for (const auto& e : s.client.rec.events)
            if (e.number == kExecStdout)
                out += e.bytes[0] + (e.values[1] && *k.terminator ? "\n" : "");
        EXPECT_EQ(out, "Permission denied.\nmore\n");
    }
}

TYPED_TEST(ExecScripted, ClosedBeforeTheStatusByteIsReportedAnAbortIsNot) {
    {
        Script<TypeParam> s;
        ASSERT_NO_FATAL_FAILURE(s.Start("u", "v", "c"));
        s.main.Close();
        ASSERT_TRUE(s.client.WaitEnd());
        const RecordedEvent* error = s.client.rec.Last(kExecError);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->values[0], TESSARO_REXEC_NO_STATUS);
        EXPECT_EQ(error->bytes[1],
                  "The server closed the connection without a status byte: the command did not "
                  "run.");
    }
    Script<TypeParam> s;
    ASSERT_NO_FATAL_FAILURE(s.Start("u", "v", "c"));
    EXPECT_EQ(s.client.Run(""), 0);
    EXPECT_EQ(s.client.Count(kExecClosed), 1u);
    EXPECT_EQ(s.client.Count(kExecError), 0u);
}

TYPED_TEST(ExecScripted, ErrorChannelTakesOnlyTheServer) {
    Script<TypeParam> s;
    ASSERT_NO_FATAL_FAILURE(s.Start("u", "v", "c"));
    PeerSocket stranger = ConnectFrom("127.0.0.2", s.errorPort);
    ASSERT_TRUE(stranger.Valid()) << "no connection from 127.0.0.2";
    ASSERT_TRUE(s.client.PumpUntil([&] { return s.client.Count(kExecError) > 0; }));
    const RecordedEvent* refused = s.client.rec.Last(kExecError);
    EXPECT_EQ(refused->values[0], TESSARO_REXEC_STRANGER_REFUSED);
    EXPECT_EQ(refused->bytes[1],
              "Refused an error-output connection from 127.0.0.2: it is not the server.");
    std::string sink;
    int r = -1;
    EXPECT_TRUE(s.client.PumpUntil([&] { return (r = stranger.Receive(&sink)) != -1; }));
    EXPECT_NE(r, 1) << "the stranger got data";

    // The server is still let in.
    PeerSocket errors = ConnectFrom("127.0.0.1", s.errorPort);
    ASSERT_TRUE(errors.Valid());
    s.Send(errors, "err\n");
    errors.Close();
    s.Send(s.main, std::string(1, '\0'));
    s.main.Close();
    ASSERT_TRUE(s.client.WaitEnd());
    EXPECT_EQ(s.client.Stderr(), "err\n");
}

TEST(RexecScripted, ErrorChannelWalksPastAPortInUse) {
    // The first port of the range that is free now, held by the test.
    const WinsockTable& w = PeerWinsock();
    ws::Socket held = ws::kInvalidSocket;
    uint16_t port = kErrorPortFirst;
    for (; port <= kPortLast; ++port) {
        held = w.socket(ws::kAfInet, ws::kSockStream, ws::kIpprotoTcp);
        ws::SockaddrIn sa = Address("0.0.0.0", port);
        if (w.bind(held, reinterpret_cast<ws::Sockaddr*>(&sa), sizeof sa) == 0 &&
            w.listen(held, 1) == 0)
            break;
        w.closesocket(held);
    }
    if (port > kPortLast) GTEST_SKIP() << "no port from 515 to 999 can be bound here";
    Script<RexecTraits> s;
    ASSERT_NO_FATAL_FAILURE(s.Start("u", "v", "c"));
    EXPECT_NE(s.errorPort, port);
    EXPECT_GE(s.errorPort, kErrorPortFirst);
    w.closesocket(held);
}

TYPED_TEST(ExecScripted, FailuresCloseWhatWasOpened) {
    const uint16_t unused = UnusedLoopbackPort();
    ASSERT_NE(unused, 0);
    ExecClient<TypeParam> c;
    c.Target(unused, "u", "v");
    EXPECT_EQ(c.Run("c"), 10061) << c.Error();
    EXPECT_EQ(c.Get(TypeParam::kSocketHandle), -1);
    EXPECT_EQ(c.Count(kExecClosed), 0u);  // it never opened
    // Nothing was left open: the next command is no busy one.
    ASSERT_EQ(c.SetText(TypeParam::kRemoteHost, ""), 0);
    EXPECT_EQ(c.Run("c"), 102);
    EXPECT_EQ(c.Error(), "The RemoteHost address is invalid (0.0.0.0).");
}

TYPED_TEST(ExecScripted, BusyWhileTheMainConnectionIsOpen) {
    Script<TypeParam> s;
    ASSERT_NO_FATAL_FAILURE(s.Start("u", "v", "c"));
    EXPECT_EQ(s.client.Run("another"), 104);
    EXPECT_EQ(s.client.Error(), "Busy executing current command.");
    EXPECT_EQ(s.client.Str(TypeParam::kCommand), "c");
}

// Ports below 1024 without the privilege to bind them: the command fails at once, saying so.
TYPED_TEST(ExecScripted, WithoutPrivilegeTheCommandSaysWhy) {
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_unprivileged_port_start", "r")) {
        int first = 1024;
        const bool read = std::fscanf(f, "%d", &first) == 1;
        std::fclose(f);
        if (read && first <= kErrorPortFirst)
            GTEST_SKIP() << "this system lets anyone bind ports from " << first;
    }
    int code = -1;
    std::string why;
    const bool ran = RunInChild(
        [] {
            if (!DropPrivileges()) return 2;
            ExecClient<TypeParam> c;
            c.Target(kErrorPortFirst, "u", "v");
            if (c.Run("c") != TESSARO_REXEC_PRIVILEGED_PORT) return 3;
            if (c.Error() !=
                "A local port below 1024 was refused: binding one needs privileges "
                "this process does not have.")
                return 4;
            return c.Get(TypeParam::kSocketHandle) == -1 ? 0 : 5;
        },
        &code, &why);
    if (!ran) GTEST_SKIP() << why;
    if (code == 2) GTEST_SKIP() << "the test cannot give up root here (not root?)";
    EXPECT_EQ(code, 0) << "3: another code, 4: another text, 5: a socket stayed open";
}

}  // namespace
}  // namespace tessaro::test
