// WSAAsyncGet* completed by the message wait, and WSACancelAsyncRequest.
#include <netinet/in.h>

#include <cstring>

#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

class AsyncLookupTest : public ProviderTest {
protected:
    const Posted* Answer(ws::Handle handle) const {
        for (const auto& p : posted)
            if (p.message == kLookupMessage && p.wParam == reinterpret_cast<uintptr_t>(handle))
                return &p;
        return nullptr;
    }
    const Posted* AwaitAnswer(ws::Handle handle) {
        PumpUntil([&] { return Answer(handle) != nullptr; });
        return Answer(handle);
    }
    ws::Handle HostByName(const char* name, char* buffer, int length) {
        ws::Handle h = e::WSAAsyncGetHostByName(window, kLookupMessage, name, buffer, length);
        EXPECT_NE(h, nullptr) << e::WSAGetLastError();
        return h;
    }
    bool Inside(const void* p, const char* buffer, int size) const {
        auto* c = static_cast<const char*>(p);
        return c >= buffer && c < buffer + size;
    }

    alignas(8) char buffer[ws::kMaxGetHostStruct] = {};
};

TEST_F(AsyncLookupTest, LocalhostArrivesAsASelfContainedRecord) {
    ws::Handle h = HostByName("localhost", buffer, sizeof buffer);
    EXPECT_EQ(Answer(h), nullptr) << "answered only by the message wait";
    const Posted* answer = AwaitAnswer(h);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Error(), 0);
    int size = answer->Event();  // the low word: the record's size
    ASSERT_GT(size, static_cast<int>(sizeof(ws::Hostent)));
    ASSERT_LE(size, static_cast<int>(sizeof buffer));

    const auto* host = reinterpret_cast<const ws::Hostent*>(buffer);
    EXPECT_STREQ(host->h_name, "localhost");
    EXPECT_EQ(host->h_addrtype, ws::kAfInet);
    EXPECT_EQ(host->h_length, 4);
    EXPECT_TRUE(Inside(host->h_name, buffer, size));
    EXPECT_TRUE(Inside(host->h_aliases, buffer, size));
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
    EXPECT_EQ(answer->Error(), ws::kWsaHostNotFound);
    EXPECT_EQ(answer->Event(), 0);
}

TEST_F(AsyncLookupTest, SmallBufferGivesNoBuffersWithTheSizeNeeded) {
    const Posted* full = AwaitAnswer(HostByName("localhost", buffer, sizeof buffer));
    ASSERT_NE(full, nullptr);
    const int needed = full->Event();  // the record list grows with the next answer
    char small[8] = {};
    const Posted* answer = AwaitAnswer(HostByName("localhost", small, sizeof small));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Error(), ws::kWsaEnobufs);
    EXPECT_EQ(answer->Event(), needed);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, '\0')) << "untouched";
}

TEST_F(AsyncLookupTest, CancelRemovesAPendingRequestOnly) {
    ws::Handle pending = HostByName("localhost", buffer, sizeof buffer);
    char other[ws::kMaxGetHostStruct];
    ws::Handle kept = HostByName("localhost", other, sizeof other);
    EXPECT_NE(pending, kept);
    EXPECT_EQ(e::WSACancelAsyncRequest(pending), 0);
    ASSERT_NE(AwaitAnswer(kept), nullptr);
    Pump(kQuietWaits);
    EXPECT_EQ(Answer(pending), nullptr) << "a cancelled request posts nothing";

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
    EXPECT_EQ(e::ntohs(static_cast<uint16_t>(service->s_port)), 21);
    EXPECT_STREQ(service->s_proto, "tcp");

    char second[ws::kMaxGetHostStruct];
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
    EXPECT_EQ(Answer(unknown)->Error(), ws::kWsaNoData);
}

TEST_F(AsyncLookupTest, HostByAddressFindsLocalhost) {
    uint32_t address = e::inet_addr("127.0.0.1");
    ws::Handle h =
        e::WSAAsyncGetHostByAddr(window, kLookupMessage, reinterpret_cast<const char*>(&address),
                                 sizeof address, ws::kAfInet, buffer, sizeof buffer);
    ASSERT_NE(AwaitAnswer(h), nullptr);
    EXPECT_EQ(Answer(h)->Error(), 0);
    EXPECT_STRNE(reinterpret_cast<const ws::Hostent*>(buffer)->h_name, "");
}

TEST_F(AsyncLookupTest, RequestForNoWindowIsRefused) {
    int notAWindow = 0;
    EXPECT_EQ(
        e::WSAAsyncGetHostByName(&notAWindow, kLookupMessage, "localhost", buffer, sizeof buffer),
        nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval);
}

}  // namespace
}  // namespace tessaro::wsock::test
