// `tessaro rsh`, `tessaro rexec` and `tessaro telnet` run through the shell as a user runs
// them, against the inetd servers: where the output and the refusals go, and the exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../codec/codec_test_util.h"
#include "../voziru/loopback_peer.h"
#include "peers/inetd_peer.h"
#include "under_wine.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace tessaro::test {
namespace {

class RemoteCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!peer.Available()) GTEST_SKIP() << peer.SkipReason();
    }
    // Runs the host with `args` and standard input from `in`; its exit code, with its output
    // in `out` and `err`.
    int Run(const std::string& args, const std::string& in = "") {
        WriteBytes(dir / "in", in);
        std::string host = TESSARO_CLI_PATH;
        if (UnderWine()) host = "Z:" + host;
        const std::string q = UnderWine() ? "\"" : "'";
        const std::string command = q + host + q + " " + args + " <" + q + (dir / "in") + q + " >" +
                                    q + (dir / "out") + q + " 2>" + q + (dir / "err") + q;
#ifdef _WIN32
        const int status = std::system(("\"" + command + "\"").c_str());
#else
        const int raw = std::system(command.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        out = ReadBytes(dir / "out");
        err = ReadBytes(dir / "err");
        return status;
    }
    static void SetPassword(const std::string& value) {
#ifdef _WIN32
        _putenv_s("TESSARO_REXEC_PASSWORD", value.c_str());
#else
        setenv("TESSARO_REXEC_PASSWORD", value.c_str(), 1);
#endif
    }
    std::string Port(uint16_t port) const {
        return "--port " + std::to_string(port) + " ";
    }
    // One argument for the shell that runs the host.
    static std::string Quoted(const std::string& word) {
        const std::string q = UnderWine() ? "\"" : "'";
        return q + word + q;
    }

    InetdPeer peer;
    ScratchDir dir;
    std::string out, err;
};

TEST_F(RemoteCommandLine, RshWritesEachChannelToItsStream) {
    const std::string user = peer.User();
    const std::string as = Port(peer.RshPort()) + "--user " + user + " --local-user ";
    EXPECT_EQ(Run("rsh " + as + user + " 127.0.0.1 " + Quoted("echo out; echo err >&2")), 0) << err;
    EXPECT_EQ(out, "out\n");
    EXPECT_EQ(err, "err\n");
    // A refusal goes to standard error, with exit status 1.
    EXPECT_EQ(Run("rsh " + as + "stranger 127.0.0.1 echo out"), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "Permission denied.\n");
}

TEST_F(RemoteCommandLine, RexecTakesThePasswordFromTheEnvironment) {
    const std::string args =
        "rexec " + Port(peer.RexecPort()) + "--user " + peer.User() + " 127.0.0.1 echo hello";
    SetPassword(InetdPeer::kPassword);
    EXPECT_EQ(Run(args), 0) << err;
    EXPECT_EQ(out, "hello\n");
    SetPassword("wrongpw");
    EXPECT_EQ(Run(args), 1);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("the command did not run"), std::string::npos) << err;
    EXPECT_EQ(err.find("wrongpw"), std::string::npos) << err;
}

TEST_F(RemoteCommandLine, TelnetLeavesAtCtrlRightBracket) {
    EXPECT_EQ(Run("telnet 127.0.0.1 " + std::to_string(peer.TelnetPort()), "\x1d"), 0) << err;
    EXPECT_NE(err.find("Connected to 127.0.0.1"), std::string::npos) << err;
    EXPECT_EQ(Run("telnet 127.0.0.1 " + std::to_string(UnusedLoopbackPort())), 1);
    EXPECT_NE(err.find("refused"), std::string::npos) << err;
}

}  // namespace
}  // namespace tessaro::test
