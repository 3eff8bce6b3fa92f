// A look-up whose name server never answers blocks nothing: while it waits, a VOZiru echo on
// loopback keeps flowing through DoEvents, and the look-up ends with its time-out error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../voziru/loopback_peer.h"
#include "../voziru/voziru_client.h"
#include "names.h"
#include "zoreru_client.h"

namespace tessaro::test {
namespace {

using Clock = std::chrono::steady_clock;

TEST(ZOReruSilentServer, AnEchoKeepsFlowingUntilTheLookupTimesOut) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    UseNameServer(NameServices::Get().silent);  // natively; Wine's resolver was told so

    PeerListener listener;
    ASSERT_TRUE(listener.Valid());
    Client echo;
    ASSERT_EQ(echo.SetText(TESSARO_VOZIRU_REMOTE_HOST, "127.0.0.1"), 0);
    ASSERT_EQ(echo.Set(TESSARO_VOZIRU_REMOTE_PORT, listener.Port()), 0);
    ASSERT_EQ(echo.Set(TESSARO_VOZIRU_IS_CONNECTED, 1), 0) << echo.Error();
    PeerSocket peer;
    ASSERT_TRUE(echo.PumpUntil([&] {
        if (!peer.Valid()) peer = listener.Accept();
        return peer.Valid() && echo.Connected();
    }));

    Lookups z;
    const Clock::time_point start = Clock::now();
    const intptr_t h = z.Start(TESSARO_ZORERU_HOST_NAME, "target.example.test");
    ASSERT_NE(h, 0) << z.Error();

    // Round trips through the message wait, until the look-up ends.
    std::vector<double> trips;
    for (int n = 0; z.Completions().empty() && n < 2000; ++n) {
        const std::string line = "ping " + std::to_string(n) + "\r\n";
        const Clock::time_point sent = Clock::now();
        ASSERT_EQ(echo.SetData(TESSARO_VOZIRU_SEND_DATA, line), 0);
        std::string got;
        ASSERT_TRUE(echo.PumpUntil([&] {
            peer.Receive(&got);
            return got.size() >= line.size();
        }));
        ASSERT_TRUE(peer.SendAll(got, [&] { echo.DoEvents(); }));
        const size_t before = echo.Data().size();
        ASSERT_TRUE(echo.PumpUntil([&] { return echo.Data().size() > before; }));
        trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
        z.DoEvents();
    }
    const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ASSERT_EQ(z.Completions().size(), 1u) << "the look-up never ended";
    EXPECT_EQ(z.Completions()[0],
              (Completion{h, 11002,
                          "[11002] Non-authoritative 'Host not found' (try again or check DNS "
                          "setup)"}));
    std::sort(trips.begin(), trips.end());
    std::printf(
        "look-up ended after %.0f ms; %zu echo round trips, median %.2f ms, longest %.2f ms\n",
        waited, trips.size(), trips[trips.size() / 2], trips.back());
    EXPECT_GE(waited, 900) << "the resolver waited its one second";
    EXPECT_GE(trips.size(), 20u);
    // Far below the resolver's time-out: no round waited for the name server.
    EXPECT_LT(trips.back(), 500);
}

}  // namespace
}  // namespace tessaro::test
