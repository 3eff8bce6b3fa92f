// WSAAsyncGet* completed by the message wait, and WSACancelAsyncRequest; host names from the
// suite's hosts file and from dnsmasq, and a name server that never answers.
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "names.h"
#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

// Ties each posted message to its request by the handle in wParam, so several lookups can be open
// at once and be checked in a different order from the one they finish in.
class AsyncLookupTest : public ProviderTest {
protected:
    // Gives the first message for the handle, or null while there is none. The pointer goes into
    // `posted`, so read what you need from it before pumping again.
    const Posted* Answer(ws::Handle handle) const {
        for (const auto& p : posted)
            if (p.message == kLookupMessage && p.wParam == reinterpret_cast<uintptr_t>(handle))
                return &p;
        return nullptr;
    }
    // Searches again after the wait instead of testing its result, so a wait that gave up shows as
    // null. Callers have to check for that before they read the answer.
    const Posted* AwaitAnswer(ws::Handle handle) {
        PumpUntil([&] { return Answer(handle) != nullptr; });
        return Answer(handle);
    }
    ws::Handle HostByName(const char* name, char* buffer, int length) {
        ws::Handle h = e::WSAAsyncGetHostByName(window, kLookupMessage, name, buffer, length);
        // A refused request is reported here but does not stop the test; the null handle still
        // goes back to the caller.
        EXPECT_NE(h, nullptr) << e::WSAGetLastError();
        return h;
    }
    // The addresses of the host record in `buffer`, dotted, in order.
    static std::vector<std::string> Addresses(const char* buffer) {
        std::vector<std::string> out;
        const auto* host = reinterpret_cast<const ws::Hostent*>(buffer);
        // Copes with a null list as well as with the null entry that ends one.
        for (char** a = host->h_addr_list; a && *a; ++a) {
            in_addr address;
            // Copied instead of read through a cast, because the record promises no alignment for
            // the address bytes. Four bytes are taken whatever h_length says, so this is for IPv4
            // records.
            std::memcpy(&address, *a, sizeof address);
            out.push_back(e::inet_ntoa(ws::InAddr{address.s_addr}));
        }
        return out;
    }
    static std::vector<std::string> Aliases(const char* buffer) {
        std::vector<std::string> out;
        const auto* host = reinterpret_cast<const ws::Hostent*>(buffer);
        for (char** a = host->h_aliases; a && *a; ++a) out.push_back(*a);
        return out;
    }
    // Pass the record's size here, not the buffer's: a pointer beyond the record but still in the
    // buffer has to fail. The end is exclusive, and just the first byte pointed at is checked.
    bool Inside(const void* p, const char* buffer, int size) const {
        auto* c = static_cast<const char*>(p);
        return c >= buffer && c < buffer + size;
    }

    // Aligned because the tests read it as structures that hold pointers. Lookups that are open
    // together and both expected to finish need separate buffers, or the later record overwrites
    // the earlier one.
    alignas(8) char buffer[ws::kMaxGetHostStruct] = {};
};

TEST_F(AsyncLookupTest, LocalhostArrivesAsASelfContainedRecord) {
    ws::Handle h = HostByName("localhost", buffer, sizeof buffer);
    EXPECT_EQ(Answer(h), nullptr) << "answered only by the message wait";
    const Posted* answer = AwaitAnswer(h);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Error(), 0);
    int size = answer->Event();  // the low word: the record's size
    // Strictly greater, since the name, the lists and the address have to lie behind the structure
    // in the same buffer.
    ASSERT_GT(size, static_cast<int>(sizeof(ws::Hostent)));
    ASSERT_LE(size, static_cast<int>(sizeof buffer));

    const auto* host = reinterpret_cast<const ws::Hostent*>(buffer);
    EXPECT_STREQ(host->h_name, "localhost");
    EXPECT_EQ(host->h_addrtype, ws::kAfInet);
    EXPECT_EQ(host->h_length, 4);
    EXPECT_TRUE(Inside(host->h_name, buffer, size));
    EXPECT_TRUE(Inside(host->h_aliases, buffer, size));
    // Asserted, unlike the two checks before it, because the next lines read through this pointer.
    ASSERT_TRUE(Inside(host->h_addr_list, buffer, size));
    ASSERT_NE(host->h_addr_list[0], nullptr);
    EXPECT_TRUE(Inside(host->h_addr_list[0], buffer, size));
    uint32_t address;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    EXPECT_EQ(address, e::inet_addr("127.0.0.1"));
}

TEST_F(AsyncLookupTest, UnknownHostGivesHostNotFound) {
    const Posted* answer = AwaitAnswer(HostByName("no-such-host.invalid", buffer, sizeof buffer));
    ASSERT_NE(answer, nullptr);
    // The request itself was accepted with a handle; the failure travels in the message's error,
    // with a size of zero because there is no record.
    EXPECT_EQ(answer->Error(), ws::kWsaHostNotFound);
    EXPECT_EQ(answer->Event(), 0);
}

TEST_F(AsyncLookupTest, SmallBufferGivesNoBuffersWithTheSizeNeeded) {
    const Posted* full = AwaitAnswer(HostByName("localhost", buffer, sizeof buffer));
    ASSERT_NE(full, nullptr);
    const int needed = full->Event();  // the record list grows with the next answer
    // Eight bytes cannot even hold the Hostent structure, so no part of the answer fits.
    char small[8] = {};
    const Posted* answer = AwaitAnswer(HostByName("localhost", small, sizeof small));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Error(), ws::kWsaEnobufs);
    // With this error the low word is the size required, not the size written. It equals the size
    // of the earlier full record, so a caller can allocate that much and ask again.
    EXPECT_EQ(answer->Event(), needed);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, '\0')) << "untouched";
}

TEST_F(AsyncLookupTest, CancelRemovesAPendingRequestOnly) {
    ws::Handle pending = HostByName("localhost", buffer, sizeof buffer);
    char other[ws::kMaxGetHostStruct];
    // An identical request that stays open shows that cancelling goes by handle, not by name or
    // window.
    ws::Handle kept = HostByName("localhost", other, sizeof other);
    EXPECT_NE(pending, kept);
    EXPECT_EQ(e::WSACancelAsyncRequest(pending), 0);
    // Once the second request is answered, the first has had time to finish too; the quiet waits
    // after it catch a message that comes late.
    ASSERT_NE(AwaitAnswer(kept), nullptr);
    Pump(kQuietWaits);
    EXPECT_EQ(Answer(pending), nullptr) << "a cancelled request posts nothing";

    // Three kinds of dead handle follow: cancelled, completed and never issued. They all give the
    // same error, so a caller cannot tell from it which one it had.
    EXPECT_EQ(e::WSACancelAsyncRequest(pending), -1) << "already cancelled";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
    EXPECT_EQ(e::WSACancelAsyncRequest(kept), -1) << "already completed";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
    EXPECT_EQ(e::WSACancelAsyncRequest(reinterpret_cast<ws::Handle>(0x7777)), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
}

TEST_F(AsyncLookupTest, ServiceAndProtocolLookups) {
    ws::Handle byName =
        e::WSAAsyncGetServByName(window, kLookupMessage, "ftp", "tcp", buffer, sizeof buffer);
    ASSERT_NE(AwaitAnswer(byName), nullptr);
    EXPECT_EQ(Answer(byName)->Error(), 0);
    const auto* service = reinterpret_cast<const ws::Servent*>(buffer);
    // s_port is in network order. On a little-endian machine port 21 (0x0015) is stored as 0x1500,
    // which is 5376 until ntohs swaps it back.
    EXPECT_EQ(e::ntohs(static_cast<uint16_t>(service->s_port)), 21);
    EXPECT_STREQ(service->s_proto, "tcp");

    char second[ws::kMaxGetHostStruct];
    // The port goes in as network order too, hence htons, while the protocol number further down
    // is passed as a plain integer.
    ws::Handle byPort = e::WSAAsyncGetServByPort(window, kLookupMessage, e::htons(25), "tcp",
                                                 second, sizeof second);
    ASSERT_NE(AwaitAnswer(byPort), nullptr);
    EXPECT_STREQ(reinterpret_cast<const ws::Servent*>(second)->s_name, "smtp");

    char third[ws::kMaxGetHostStruct];
    ws::Handle proto =
        e::WSAAsyncGetProtoByName(window, kLookupMessage, "udp", third, sizeof third);
    ASSERT_NE(AwaitAnswer(proto), nullptr);
    EXPECT_EQ(reinterpret_cast<const ws::Protoent*>(third)->p_proto, 17);

    char fourth[ws::kMaxGetHostStruct];
    ws::Handle number =
        e::WSAAsyncGetProtoByNumber(window, kLookupMessage, 1, fourth, sizeof fourth);
    ASSERT_NE(AwaitAnswer(number), nullptr);
    EXPECT_STREQ(reinterpret_cast<const ws::Protoent*>(fourth)->p_name, "icmp");

    char fifth[ws::kMaxGetHostStruct];
    ws::Handle unknown = e::WSAAsyncGetServByName(window, kLookupMessage, "no-such-service", "tcp",
                                                  fifth, sizeof fifth);
    ASSERT_NE(AwaitAnswer(unknown), nullptr);
    // An unknown service gives "no data", where an unknown host gives "host not found".
    EXPECT_EQ(Answer(unknown)->Error(), ws::kWsaNoData);
}

TEST_F(AsyncLookupTest, HostByAddressFindsLocalhost) {
    // inet_addr already yields network order, so the variable's four bytes can be passed as they
    // lie in memory.
    uint32_t address = e::inet_addr("127.0.0.1");
    ws::Handle h =
        e::WSAAsyncGetHostByAddr(window, kLookupMessage, reinterpret_cast<const char*>(&address),
                                 sizeof address, ws::kAfInet, buffer, sizeof buffer);
    ASSERT_NE(AwaitAnswer(h), nullptr);
    EXPECT_EQ(Answer(h)->Error(), 0);
    // Any name that is not empty will do; the test does not fix which one the address maps to.
    EXPECT_STRNE(reinterpret_cast<const ws::Hostent*>(buffer)->h_name, "");
}

TEST_F(AsyncLookupTest, RequestForNoWindowIsRefused) {
    // The address of a local integer stands for a window that does not exist. With nowhere to post
    // an answer, the refusal has to come at once, as a null handle and a last error.
    int notAWindow = 0;
    EXPECT_EQ(
        e::WSAAsyncGetHostByName(&notAWindow, kLookupMessage, "localhost", buffer, sizeof buffer),
        nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
}

TEST_F(AsyncLookupTest, NamesFromTheHostsFileAndTheNameServer) {
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    struct Case {
        const char* name;
        int error;
        const char* official;
        std::vector<std::string> addresses;  // in any order
        std::vector<std::string> aliases;
    };
    // The second case asks for an alias in capitals and still gets the official name and the
    // aliases as the hosts file spells them. In the "www" case the name asked for turns up as an
    // alias of the target.
    const Case cases[] = {
        {"hosted.names.test",
         0,
         "hosted.names.test",
         {"127.0.0.61"},
         {"hosted", "alias.names.test"}},
        {"ALIAS.names.test",
         0,
         "hosted.names.test",
         {"127.0.0.61"},
         {"hosted", "alias.names.test"}},
        {"target.example.test", 0, "target.example.test", {"127.0.0.30"}, {}},
        {"www.example.test", 0, "target.example.test", {"127.0.0.30"}, {"www.example.test"}},
        {"multi.example.test",
         0,
         "multi.example.test",
         {"127.0.0.51", "127.0.0.52", "127.0.0.53"},
         {}},
        {"nosuch.example.test", ws::kWsaHostNotFound, "", {}, {}},
        {"example.test", ws::kWsaNoData, "", {}, {}},  // mail exchangers only
    };
    // All in flight at once: each answer comes with its own handle.
    std::vector<std::vector<char>> buffers;
    std::vector<ws::Handle> handles;
    for (const Case& c : cases) {
        // The outer vector may reallocate as it grows, but moving an inner vector keeps its heap
        // block, so the pointers already handed to open requests stay valid.
        buffers.emplace_back(ws::kMaxGetHostStruct);
        handles.push_back(HostByName(c.name, buffers.back().data(), ws::kMaxGetHostStruct));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Waits in table order; an answer that came earlier is already in `posted` and is found
        // there.
        const Posted* answer = AwaitAnswer(handles[i]);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->Error(), c.error);
        if (c.error) continue;
        const char* record = buffers[i].data();
        EXPECT_STREQ(reinterpret_cast<const ws::Hostent*>(record)->h_name, c.official);
        std::vector<std::string> addresses = Addresses(record);
        // Sorted because a name server may return addresses in any order; the expected lists are
        // written in sorted order. Aliases are compared as they come.
        std::sort(addresses.begin(), addresses.end());
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(Aliases(record), c.aliases);
    }
}

TEST_F(AsyncLookupTest, AddressesBackToNames) {
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    struct Case {
        const char* address;
        int error;
        const char* name;
    };
    const Case cases[] = {
        {"127.0.0.61", 0, "hosted.names.test"},   // the hosts file
        {"127.0.0.52", 0, "multi.example.test"},  // dnsmasq
        {"127.0.0.99", ws::kWsaHostNotFound, ""},
    };
    // One lookup at a time, so the shared buffer can be used again in each round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        uint32_t address = e::inet_addr(c.address);
        ws::Handle h = e::WSAAsyncGetHostByAddr(window, kLookupMessage,
                                                reinterpret_cast<const char*>(&address),
                                                sizeof address, ws::kAfInet, buffer, sizeof buffer);
        const Posted* answer = AwaitAnswer(h);
        ASSERT_NE(answer, nullptr);
        ASSERT_EQ(answer->Error(), c.error);
        if (c.error) continue;
        EXPECT_STREQ(reinterpret_cast<const ws::Hostent*>(buffer)->h_name, c.name);
        EXPECT_EQ(Addresses(buffer), std::vector<std::string>{c.address});
    }
}

// Points the provider at the silent responder for one test.
class SilentServerTest : public AsyncLookupTest {
protected:
    void SetUp() override {
        // The base set-up runs first and the tear-down goes in reverse, so the usual name server
        // is back in place before the base cleans up and the next test starts.
        AsyncLookupTest::SetUp();
        ::tessaro::test::UseNameServer(::tessaro::test::NameServices::Get().silent);
    }
    void TearDown() override {
        ::tessaro::test::UseNameServer(::tessaro::test::NameServices::Get().dns);
        AsyncLookupTest::TearDown();
    }
};

TEST_F(SilentServerTest, TheWaitGoesOnUntilTheQueryTimesOut) {
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    ws::Handle h = HostByName("target.example.test", buffer, sizeof buffer);
    // Each round of the wait stays its own 10 ms long while the query waits for its answer.
    double longest = 0;
    int rounds = 0;
    const bool answered = PumpUntil(
        [&] {
            // The predicate runs once per round, so the gap between two calls is the length of a
            // round. A wait that blocked on the name server would show up as one gap of about 1000
            // ms.
            static Clock::time_point last = Clock::now();
            const Clock::time_point now = Clock::now();
            longest =
                std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
            ++rounds;
            return Answer(h) != nullptr;
        },
        1000);
    ASSERT_TRUE(answered);
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Silence does not tell whether the name exists, so the error is the temporary one and not
    // "host not found".
    EXPECT_EQ(Answer(h)->Error(), ws::kWsaTryAgain);
    EXPECT_GE(total, 900) << "the resolver's time-out is one second";
    // A second of 10 ms rounds is about 100, so 20 leaves room for a slow machine and still rules
    // out a wait that blocked throughout.
    EXPECT_GT(rounds, 20);
    EXPECT_LT(longest, 500) << "no round waited for the name server";
}

TEST_F(SilentServerTest, CancelEndsTheQuery) {
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    ws::Handle h = HostByName("target.example.test", buffer, sizeof buffer);
    Pump(kQuietWaits);  // the query is out
    EXPECT_EQ(e::WSACancelAsyncRequest(h), 0);
    // 150 waits of 10 ms make 1.5 seconds, beyond the one-second time-out, so an answer made from
    // the time-out would have been posted by now.
    Pump(150);  // past the resolver's time-out
    EXPECT_EQ(Answer(h), nullptr) << "a cancelled query posts nothing";
}

}  // namespace
}  // namespace tessaro::wsock::test
