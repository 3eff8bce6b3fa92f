// ZazOdev against the system's RASAPI32.DLL. Under Wine that library loads and binds, but its
// entries are stubs: the listings are empty, a dial returns 1 at once, every handle answers
// the status call, and RasGetCredentialsA (bound from Windows NT 4.0 on) ends the process.
// What needs more than that is run natively against the simulated service (zazodev_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

TEST(ZazOdevSystem, TheLibraryLoadsBindsAndLists) {
    Dialer d;
    ASSERT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_LIST_ENTRIES), 0) << d.Error();
    ASSERT_FALSE(d.Entries().empty());
    EXPECT_EQ(d.Entries().back(), "");
    ASSERT_EQ(d.Act(TESSARO_ZAZODEV_ACTION_LIST_CONNECTIONS), 0) << d.Error();
    ASSERT_FALSE(d.Connections().empty());
    EXPECT_EQ(d.Connections().back(), kEndOfConnections);
    if (UnderWine()) {
        EXPECT_EQ(d.Entries(), std::vector<std::string>{""});
        EXPECT_EQ(d.Connections(), std::vector<Connected>{kEndOfConnections});
    }
    // No handle: nothing to hang up.
    d.rec.Clear();
    EXPECT_EQ(d.HangUp(), 0);
    EXPECT_TRUE(d.rec.events.empty());
}

TEST(ZazOdevSystem, WinesDialFailsWithItsOwnCode) {
    if (!UnderWine()) GTEST_SKIP() << "a real dial needs a modem and a line";
    Dialer d;
    d.SetText(TESSARO_ZAZODEV_PHONE_NUMBER, "555 0100");
    // Wine's RasDialA returns 1, which is no Remote Access error.
    EXPECT_EQ(d.Dial(""), 1);
    EXPECT_EQ(d.Error(), "[1] (no description available)");
    EXPECT_TRUE(d.rec.events.empty());
    EXPECT_EQ(d.Handle(), 0);
    EXPECT_EQ(d.Get(TESSARO_ZAZODEV_ACTION), 0);
}

TEST(ZazOdevSystem, DialOfAnUnknownEntry) {
    if (UnderWine())
        GTEST_SKIP() << "Wine's RasGetCredentialsA is unimplemented: calling it ends the process";
    Dialer d;
    EXPECT_EQ(d.Dial("tessaro test: no such entry"), 623);
    EXPECT_EQ(d.Error(), "Cannot find the phone book entry.");
}

TEST(ZazOdevSystem, HangUpOfAGoneHandle) {
    if (UnderWine())
        GTEST_SKIP() << "Wine's RasGetConnectStatusA answers 0 for every handle, so a hang-up "
                        "would be followed for ever";
    Dialer d;
    d.Set(TESSARO_ZAZODEV_CONNECTION_HANDLE, 0x7FFF0000);
    EXPECT_EQ(d.HangUp(), 0) << d.Error();
    EXPECT_EQ(d.Statuses(), (std::vector<Status>{{8193, 0, "Disconnected", "OK"}}));
    EXPECT_EQ(d.Handle(), 0);
}

}  // namespace
}  // namespace tessaro::test
