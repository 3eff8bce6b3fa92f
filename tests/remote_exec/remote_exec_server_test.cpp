// Rexec and Rshell against in.rexecd and in.rshd under inetd: a command's output and error
// output on their own channels, a megabyte of output whole, standard input, the abort and the
// busy refusal, and each server's refusal of a bad login.
#include <gtest/gtest.h>

#include <string>

#include "exec_client.h"
#include "peers/inetd_peer.h"

namespace tessaro::test {
namespace {

// A client logged in as the suite's account: with its password (rexec), or trusted through
// .rhosts as the same user on localhost (rsh).
template <class Traits>
struct Login;
template <>
struct Login<RexecTraits> {
    static uint16_t Port(const InetdPeer& p) { return p.RexecPort(); }
    static std::string Second(const InetdPeer&) { return InetdPeer::kPassword; }
};
template <>
struct Login<RshellTraits> {
    static uint16_t Port(const InetdPeer& p) { return p.RshPort(); }
    static std::string Second(const InetdPeer& p) { return p.User(); }
};

template <class Traits>
class ExecServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!peer.Available()) GTEST_SKIP() << peer.SkipReason();
        ASSERT_FALSE(peer.User().empty());
        client.Target(Login<Traits>::Port(peer), peer.User(), Login<Traits>::Second(peer));
    }

    InetdPeer peer;
    ExecClient<Traits> client;
};

using Clients = ::testing::Types<RexecTraits, RshellTraits>;
TYPED_TEST_SUITE(ExecServer, Clients);

TYPED_TEST(ExecServer, OutputAndErrorOutputComeOnTheirChannels) {
    auto& c = this->client;
    ASSERT_EQ(c.Run("echo out; echo err >&2; echo more"), 0) << c.Error();
    ASSERT_TRUE(c.WaitEnd());
    EXPECT_EQ(c.Stdout(), "out\nmore\n");
    EXPECT_EQ(c.Stderr(), "err\n");
    EXPECT_EQ(c.ErrorMessage(), "");
    EXPECT_EQ(c.rec.events.front().number, kExecConnectDone);
    EXPECT_EQ(c.rec.events.front().values[0], 0);
    // The end comes last, once, after both channels are done.
    EXPECT_EQ(c.Count(kExecClosed), 1u);
    EXPECT_EQ(c.rec.events.back().number, kExecClosed);
    EXPECT_EQ(c.Count(kExecError), 0u);
    EXPECT_EQ(c.Get(TypeParam::kSocketHandle), -1);
}

TYPED_TEST(ExecServer, MegabyteOfOutputArrivesWhole) {
    auto& c = this->client;
    const std::string line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    constexpr size_t kSize = 1 << 20;
    std::string expected;
    while (expected.size() < kSize) expected += line;
    expected.resize(kSize);  // the last line has no line feed: it arrives at the close
    ASSERT_EQ(
        c.Run("yes " + line.substr(0, line.size() - 1) + " | head -c " + std::to_string(kSize)), 0)
        << c.Error();
    ASSERT_TRUE(c.WaitEnd());
    const std::string got = c.Stdout();
    EXPECT_EQ(got.size(), kSize);
    EXPECT_TRUE(got == expected) << "the output differs";
}

TYPED_TEST(ExecServer, StandardInputGoesThroughSendData) {
    auto& c = this->client;
    ASSERT_EQ(c.Run("head -c 11 | tr a-z A-Z"), 0) << c.Error();
    EXPECT_EQ(c.SetData(TypeParam::kSendData, "hello world"), 0) << c.Error();
    EXPECT_EQ(c.Get(TypeParam::kLastSendCount), 11);
    ASSERT_TRUE(c.WaitEnd());
    EXPECT_EQ(c.Stdout(), "HELLO WORLD");
}

TYPED_TEST(ExecServer, AbortEndsTheCommandAndTheNextOneRuns) {
    auto& c = this->client;
    // It runs until its standard input ends: until the connection goes.
    ASSERT_EQ(c.Run("echo started; cat"), 0) << c.Error();
    ASSERT_TRUE(c.PumpUntil([&] { return c.Stdout() == "started\n"; }));
    EXPECT_EQ(c.Run("echo again"), 104);
    EXPECT_EQ(c.Error(), "Busy executing current command.");
    // The abort closes both channels at once.
    EXPECT_EQ(c.Run(""), 0);
    EXPECT_EQ(c.Count(kExecClosed), 1u);
    EXPECT_EQ(c.Str(TypeParam::kCommand), "");
    c.rec.Clear();
    ASSERT_EQ(c.Run("echo again"), 0) << c.Error();
    ASSERT_TRUE(c.WaitEnd());
    EXPECT_EQ(c.Stdout(), "again\n");
}

// This server gives no reason for a wrong password: it closes after its failure delay, before
// its status byte, which the client reports. (It
// names a password that is too long, but then resets the connection over the login it left
// unread, and the reset may overtake the reason.)
TEST(RexecServer, WrongPasswordEndsTheCommandAndNoEventShowsIt) {
    InetdPeer peer;
    TESSARO_SKIP_WITHOUT(peer);
    const std::string password = "wrongpw";
    ExecClient<RexecTraits> c;
    c.Target(peer.RexecPort(), peer.User(), password);
    ASSERT_EQ(c.Run("echo out"), 0) << c.Error();
    ASSERT_TRUE(c.WaitEnd());
    EXPECT_EQ(c.Stdout(), "");
    EXPECT_EQ(c.ErrorMessage(), "");
    ASSERT_NE(c.rec.Last(kExecError), nullptr);
    EXPECT_EQ(c.rec.Last(kExecError)->values[0], TESSARO_REXEC_NO_STATUS);
    for (const auto& e : c.rec.events)
        for (const std::string& text : e.bytes)
            EXPECT_EQ(text.find(password), std::string::npos) << "event " << e.number;
}

TEST(RshellServer, UntrustedUserGetsTheServersReason) {
    InetdPeer peer;
    TESSARO_SKIP_WITHOUT(peer);
    ExecClient<RshellTraits> c;
    // .rhosts trusts the account itself and root on localhost, nobody else.
    c.Target(peer.RshPort(), "stranger", peer.User());
    ASSERT_EQ(c.Run("echo out"), 0) << c.Error();
    ASSERT_TRUE(c.WaitEnd());
    EXPECT_EQ(c.ErrorMessage(), "Permission denied.");
    EXPECT_EQ(c.Stdout(), "Permission denied.\n");
}

}  // namespace
}  // namespace tessaro::test
