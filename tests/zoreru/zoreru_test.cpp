// ZOReru through its exports: names from the suite's hosts file and from dnsmasq, addresses
// back to names, services by name and port, look-ups in flight together, cancellation and
// the queue's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "names.h"
#include "under_wine.h"
#include "zoreru_client.h"

namespace tessaro::test {
namespace {

// The bracketed number repeats the status code, so comparing a whole Completion checks the code in
// both places.
constexpr const char* kNotFound = "[11001] Host not found";

// Splits on runs of white space, keeping the order, so the checks on aliases and addresses do not
// depend on the separator between entries. An empty text gives an empty vector.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Needs neither the hosts file nor a name server, so it runs without the isolation guard of the
// host tests.
TEST(ZOReruProperties, DefaultsAndRefusals) {
    Lookups z;
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_ADDRESS), "0.0.0.0");
    for (int32_t id : {TESSARO_ZORERU_ALIASES, TESSARO_ZORERU_HOST_NAME,
                       TESSARO_ZORERU_OTHER_ADDRESSES, TESSARO_ZORERU_SERVICE_ALIASES,
                       TESSARO_ZORERU_SERVICE_NAME, TESSARO_ZORERU_SERVICE_PROTOCOL})
        EXPECT_EQ(z.Str(id), "") << id;
    EXPECT_EQ(z.Get(TESSARO_ZORERU_SERVICE_PORT), 0);
    EXPECT_EQ(z.Pending(), 0);
    EXPECT_EQ(z.Get(TESSARO_ZORERU_REQUEST_ID), 0);
    EXPECT_NE(z.Str(TESSARO_ZORERU_LOCAL_HOST), "");
    // An integer write to each of these must get the same answer as 99, so the code does not tell
    // a listed property from a number outside the list.
    for (int32_t id :
         {TESSARO_ZORERU_ALIASES, TESSARO_ZORERU_LOCAL_HOST, TESSARO_ZORERU_OTHER_ADDRESSES,
          TESSARO_ZORERU_REQUEST_ID, TESSARO_ZORERU_SERVICE_ALIASES, 99})
        EXPECT_EQ(z.Set(id, 0), TESSARO_UNKNOWN_PROPERTY) << id;
    // 65536 is one past the largest 16-bit port.
    EXPECT_EQ(z.Set(TESSARO_ZORERU_SERVICE_PORT, 65536), TESSARO_PORT_OUT_OF_RANGE);
    EXPECT_EQ(z.Error(), "ServicePort must be between 0 and 65535.");
    // Cut at their limits.
    EXPECT_EQ(z.SetText(TESSARO_ZORERU_SERVICE_PROTOCOL, std::string(30, 'p')), 0);
    // The write of 30 characters returned 0, so the cut to 24 is silent and shows only on reading
    // back.
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_PROTOCOL), std::string(24, 'p'));
    EXPECT_EQ(z.SetText(TESSARO_ZORERU_SERVICE_PROTOCOL, ""), 0);
    // Nothing started: the empty address and port 0 only clear.
    EXPECT_EQ(z.SetText(TESSARO_ZORERU_HOST_ADDRESS, ""), 0);
    EXPECT_EQ(z.Set(TESSARO_ZORERU_SERVICE_PORT, 0), 0);
    EXPECT_EQ(z.Pending(), 0);
    // Gives a completion or error message that should not exist the chance to arrive before the
    // record is checked.
    z.Pump(3);
    EXPECT_TRUE(z.rec.events.empty());
}

TEST(ZOReruHosts, NamesFromTheHostsFile) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    Lookups z;
    const intptr_t h = z.Start(TESSARO_ZORERU_HOST_NAME, "hosted");
    ASSERT_NE(h, 0) << z.Error();
    // Nothing is pumped between Start and this check, so the count does not depend on how fast the
    // resolver answers.
    EXPECT_EQ(z.Pending(), 1) << "until the completion is processed";
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "hosted") << "the name written, meanwhile";
    // The pointer leads into the vector that Find refills, so `c` holds only until the next Await
    // on `z`.
    const Completion* c = z.Await(h);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, (Completion{h, 0, "OK"}));
    EXPECT_EQ(z.Pending(), 0);
    // The completion replaces the name written with the host's main name, and the written "hosted"
    // turns up among the aliases instead.
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "hosted.names.test");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_ADDRESS), "127.0.0.61");
    EXPECT_EQ(Words(z.Str(TESSARO_ZORERU_ALIASES)),
              (std::vector<std::string>{"hosted", "alias.names.test"}));
    EXPECT_EQ(z.Str(TESSARO_ZORERU_OTHER_ADDRESSES), "");

    const intptr_t back = z.Start(TESSARO_ZORERU_HOST_ADDRESS, "127.0.0.62");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "") << "cleared when it starts";
    ASSERT_NE(z.Await(back), nullptr);
    // This second Await finds the completion already recorded. Calling it again instead of keeping
    // a pointer avoids one left stale by a refill.
    EXPECT_EQ(z.Await(back)->statusCode, 0);
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "second.names.test");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_ADDRESS), "127.0.0.62");
}

TEST(ZOReruHosts, NamesFromTheNameServer) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    Lookups z;
    const intptr_t multi = z.Start(TESSARO_ZORERU_HOST_NAME, "multi.example.test");
    ASSERT_NE(z.Await(multi), nullptr);
    ASSERT_EQ(z.Await(multi)->statusCode, 0) << z.Await(multi)->description;
    std::vector<std::string> all = Words(z.Str(TESSARO_ZORERU_OTHER_ADDRESSES));
    EXPECT_EQ(all.size(), 2u) << "the further addresses";
    // The name server may give the three addresses in any order, so which one becomes HostAddress
    // is not fixed. With .52 there and .51 and .53 in OtherAddresses, joining and sorting them
    // gives the same list as any other split.
    all.push_back(z.Str(TESSARO_ZORERU_HOST_ADDRESS));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"127.0.0.51", "127.0.0.52", "127.0.0.53"}));

    const intptr_t alias = z.Start(TESSARO_ZORERU_HOST_NAME, "www.example.test");
    ASSERT_NE(z.Await(alias), nullptr);
    // The name asked for is an alias: HostName ends as the name it leads to, and the written one
    // moves to Aliases.
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "target.example.test");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_ALIASES), "www.example.test");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_ADDRESS), "127.0.0.30");

    const intptr_t reverse = z.Start(TESSARO_ZORERU_HOST_ADDRESS, "127.0.0.52");
    ASSERT_NE(z.Await(reverse), nullptr);
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "multi.example.test");

    // A failure keeps what was written or cleared when it started.
    const intptr_t missing = z.Start(TESSARO_ZORERU_HOST_NAME, "nosuch.example.test");
    ASSERT_NE(z.Await(missing), nullptr);
    EXPECT_EQ(*z.Await(missing), (Completion{missing, 11001, kNotFound}));
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_NAME), "nosuch.example.test");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_ADDRESS), "0.0.0.0");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_ALIASES), "");
}

// Works in both directions, port to name and name to port, and relies on the system's own list of
// services for smtp, its alias and ftp.
TEST(ZOReruServices, ByNameAndByPort) {
    Lookups z;
    // Writing the protocol starts no look-up by itself, so it comes before the port write that
    // does.
    ASSERT_EQ(z.SetText(TESSARO_ZORERU_SERVICE_PROTOCOL, "tcp"), 0);
    const intptr_t smtp = z.StartPort(25);
    ASSERT_NE(smtp, 0) << z.Error();
    EXPECT_EQ(z.Get(TESSARO_ZORERU_SERVICE_PORT), 25) << "before the completion";
    ASSERT_NE(z.Await(smtp), nullptr);
    EXPECT_EQ(z.Await(smtp)->statusCode, 0);
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_NAME), "smtp");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_ALIASES), "mail");
    EXPECT_EQ(z.Get(TESSARO_ZORERU_SERVICE_PORT), 25) << "after it";

    const intptr_t ftp = z.Start(TESSARO_ZORERU_SERVICE_NAME, "ftp");
    // The look-up before left 25 and "mail", so 0 and the empty aliases can only come from this
    // start.
    EXPECT_EQ(z.Get(TESSARO_ZORERU_SERVICE_PORT), 0) << "cleared when it starts";
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_ALIASES), "");
    ASSERT_NE(z.Await(ftp), nullptr);
    ASSERT_EQ(z.Await(ftp)->statusCode, 0) << z.Await(ftp)->description;
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_NAME), "ftp");
    EXPECT_EQ(z.Get(TESSARO_ZORERU_SERVICE_PORT), 21);

    const intptr_t unknown = z.Start(TESSARO_ZORERU_SERVICE_NAME, "no-such-service");
    ASSERT_NE(z.Await(unknown), nullptr);
    // A service that is not found ends with 11004, unlike a missing host, which ends with 11001.
    EXPECT_EQ(z.Await(unknown)->statusCode, 11004);
    EXPECT_EQ(z.Await(unknown)->description,
              "[11004] Valid name, no data record (check DNS setup)");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_NAME), "no-such-service");

    // Port 0 starts no look-up but still clears the name that the failed one left behind.
    EXPECT_EQ(z.Set(TESSARO_ZORERU_SERVICE_PORT, 0), 0);
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_NAME), "");
    EXPECT_EQ(z.Str(TESSARO_ZORERU_SERVICE_ALIASES), "");
}

// Mixes the name server, the hosts file, a service and a failing name, so that the answers may
// come back in another order than the starts.
TEST(ZOReruQueue, LookupsInFlightCompleteEachWithItsHandle) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    Lookups z;
    const std::vector<intptr_t> handles = {
        z.Start(TESSARO_ZORERU_HOST_NAME, "target.example.test"),
        z.Start(TESSARO_ZORERU_HOST_NAME, "hosted.names.test"),
        z.Start(TESSARO_ZORERU_SERVICE_NAME, "ftp"),
        z.Start(TESSARO_ZORERU_HOST_NAME, "nosuch.example.test"),
    };
    EXPECT_EQ(z.Pending(), 4);
    // A set drops duplicates, so a handle given twice, or two failed starts that both return 0,
    // would make it smaller than 4.
    EXPECT_EQ(std::set<intptr_t>(handles.begin(), handles.end()).size(), 4u) << "distinct";
    EXPECT_EQ(z.Get(TESSARO_ZORERU_REQUEST_ID), handles.back());
    ASSERT_TRUE(z.PumpUntil([&] { return z.Completions().size() == 4; }));
    std::vector<intptr_t> done;
    for (const Completion& c : z.Completions()) done.push_back(c.requestId);
    // Order is left free, but each handle must come exactly once. This form of is_permutation
    // needs two ranges of equal length, which the wait for four completions ensures.
    EXPECT_TRUE(std::is_permutation(done.begin(), done.end(), handles.begin()));
    EXPECT_EQ(z.Pending(), 0);
    EXPECT_EQ(z.Await(handles[3])->statusCode, 11001);
}

TEST(ZOReruQueue, CancelledLookupsRaiseNoCompletion) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    Lookups z;
    // No messages are pumped between these starts and the writes below, so all four requests are
    // still queued when the count is lowered.
    for (const char* name : {"hosted", "second.names.test", "localhost", "alias.names.test"})
        ASSERT_NE(z.Start(TESSARO_ZORERU_HOST_NAME, name), 0);
    EXPECT_EQ(z.Set(TESSARO_ZORERU_PENDING_REQUESTS, 9), 0);
    EXPECT_EQ(z.Pending(), 4) << "a count not below the queue's changes nothing";
    // Lowering the count from 4 to 1 drops the three requests started last.
    EXPECT_EQ(z.Set(TESSARO_ZORERU_PENDING_REQUESTS, 1), 0);
    EXPECT_EQ(z.Pending(), 1) << "the first one stays";
    EXPECT_EQ(z.Set(TESSARO_ZORERU_PENDING_REQUESTS, 0), 0);
    EXPECT_EQ(z.Pending(), 0);
    if (UnderWine()) {
        // Wine's WSACancelAsyncRequest cancels nothing: each look-up ends anyway, and its
        // message finds no request.
        ASSERT_TRUE(z.PumpUntil([&] { return z.Count(TESSARO_ZORERU_ERROR) == 4; }));
        // An error event records its code as value 0 and its text as bytes 1, following the "is"
        // format given to the recorder.
        EXPECT_EQ(z.rec.Last(TESSARO_ZORERU_ERROR)->values[0], TESSARO_ZORERU_UNKNOWN_REQUEST);
        EXPECT_EQ(z.rec.Last(TESSARO_ZORERU_ERROR)->bytes[1], "Message for unknown request.");
    } else {
        // A cancelled request could still deliver a late message, so the queue is pumped before
        // the record is expected to be empty.
        z.Pump(20);
        EXPECT_TRUE(z.rec.events.empty());
    }
    EXPECT_EQ(z.Count(TESSARO_ZORERU_REQUEST_COMPLETE), 0u);
}

TEST(ZOReruQueue, A97thLookupIsRefused) {
    TESSARO_SKIP_UNLESS_ISOLATED();
    Lookups z;
    // Starting all 96 without pumping keeps each request pending; a completion handled in between
    // would free a place and let the 97th in.
    for (int i = 0; i < 96; ++i) ASSERT_NE(z.Start(TESSARO_ZORERU_HOST_NAME, "hosted"), 0) << i;
    EXPECT_EQ(z.SetText(TESSARO_ZORERU_HOST_NAME, "hosted"), TESSARO_ZORERU_QUEUE_FULL);
    EXPECT_EQ(z.Error(), "Request queue is full.");
    // With room in the queue, port 0 and the empty address only clear and return 0, as
    // DefaultsAndRefusals checks. Here they are refused, so the full queue is tested before the
    // value.
    EXPECT_EQ(z.Set(TESSARO_ZORERU_SERVICE_PORT, 0), TESSARO_ZORERU_QUEUE_FULL) << "also port 0";
    EXPECT_EQ(z.SetText(TESSARO_ZORERU_HOST_ADDRESS, ""), TESSARO_ZORERU_QUEUE_FULL);
    EXPECT_EQ(z.Pending(), 96);
    // Each one completes, and its buffer is free for the next.
    ASSERT_TRUE(z.PumpUntil([&] { return z.Pending() == 0; }));
    // All 96 accepted requests are answered, and the three refused writes add no completion.
    EXPECT_EQ(z.Count(TESSARO_ZORERU_REQUEST_COMPLETE), 96u);
    const intptr_t again = z.Start(TESSARO_ZORERU_HOST_NAME, "hosted");
    ASSERT_NE(z.Await(again), nullptr);
    EXPECT_EQ(z.Str(TESSARO_ZORERU_HOST_ADDRESS), "127.0.0.61");
}

}  // namespace
}  // namespace tessaro::test
