// The blocking database entries, address conversions and the host name.
#include <unistd.h>

#include <climits>
#include <cstring>

#include "names.h"
#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

class DatabaseTest : public ProviderTest {};

// Copies the bytes out because the list holds plain char pointers. The value stays in network byte
// order, so it compares directly with what inet_addr returns. The host and its first list entry
// are read unchecked, so callers assert that the host is not null first.
uint32_t FirstAddress(const ws::Hostent* host) {
    uint32_t address = 0;
    std::memcpy(&address, host->h_addr_list[0], sizeof address);
    return address;
}

TEST_F(DatabaseTest, HostLookups) {
    const ws::Hostent* host = e::gethostbyname("localhost");
    ASSERT_NE(host, nullptr) << e::WSAGetLastError();
    EXPECT_EQ(host->h_addrtype, ws::kAfInet);
    EXPECT_EQ(host->h_length, 4);
    EXPECT_EQ(FirstAddress(host), e::inet_addr("127.0.0.1"));

    host = e::gethostbyname("127.0.0.9");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(FirstAddress(host), e::inet_addr("127.0.0.9")) << "dotted text needs no look-up";

    // The address goes in as raw bytes in network order, which is how inet_addr already lays it
    // out. The name given to loopback depends on the machine, so the test only asks that it is not
    // empty.
    uint32_t loopback = e::inet_addr("127.0.0.1");
    host = e::gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, ws::kAfInet);
    ASSERT_NE(host, nullptr);
    EXPECT_STRNE(host->h_name, "");

    // The .invalid top-level domain is reserved, so no name server can ever answer for it.
    EXPECT_EQ(e::gethostbyname("nothing.invalid"), nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaHostNotFound);

    host = e::gethostbyname("hosted");  // the suite's hosts file
    ASSERT_NE(host, nullptr) << e::WSAGetLastError();
    // The look-up used the short name, but h_name must carry the full host name.
    EXPECT_STREQ(host->h_name, "hosted.names.test");
    EXPECT_EQ(FirstAddress(host), e::inet_addr("127.0.0.61"));
    // Address and length are the valid ones from above, so only the family 23 can cause this
    // refusal.
    EXPECT_EQ(e::gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, 23), nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEafnosupport);
}

TEST_F(DatabaseTest, BlockingLookupsAskTheNameServer) {
    TESSARO_SKIP_WITHOUT_NAME_SERVERS();
    const ws::Hostent* host = e::gethostbyname("target.example.test");
    ASSERT_NE(host, nullptr) << e::WSAGetLastError();
    EXPECT_EQ(FirstAddress(host), e::inet_addr("127.0.0.30"));
    EXPECT_EQ(e::gethostbyname("nosuch.example.test"), nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaHostNotFound);
    // The reverse direction: an address goes in and the name server supplies the name.
    uint32_t address = e::inet_addr("127.0.0.52");
    host = e::gethostbyaddr(reinterpret_cast<const char*>(&address), 4, ws::kAfInet);
    ASSERT_NE(host, nullptr) << e::WSAGetLastError();
    EXPECT_STREQ(host->h_name, "multi.example.test");
}

TEST_F(DatabaseTest, ServiceAndProtocolLookups) {
    const ws::Servent* service = e::getservbyname("ftp", "tcp");
    ASSERT_NE(service, nullptr);
    // The port field holds network byte order, so 21 is stored as 0x1500 on a little-endian
    // machine and must be swapped before comparing.
    EXPECT_EQ(e::ntohs(static_cast<uint16_t>(service->s_port)), 21);
    service = e::getservbyport(e::htons(25), "tcp");
    ASSERT_NE(service, nullptr);
    EXPECT_STREQ(service->s_name, "smtp");
    EXPECT_STREQ(service->s_proto, "tcp");
    service = e::getservbyport(e::htons(25), nullptr);
    ASSERT_NE(service, nullptr) << "any protocol";
    // An unknown service reports kWsaNoData, unlike an unknown host, which reports
    // kWsaHostNotFound.
    EXPECT_EQ(e::getservbyname("no-such-service", "tcp"), nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaNoData);

    const ws::Protoent* protocol = e::getprotobyname("icmp");
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->p_proto, 1);
    protocol = e::getprotobynumber(17);
    ASSERT_NE(protocol, nullptr);
    EXPECT_STREQ(protocol->p_name, "udp");
    EXPECT_EQ(e::getprotobynumber(254), nullptr);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaNoData);
}

TEST_F(DatabaseTest, HostName) {
    char expected[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed array keeps a terminator even if the system fills all
    // it was given.
    ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
    char name[HOST_NAME_MAX + 1];
    ASSERT_EQ(e::gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, expected);
    // This length fits the characters but not the terminator: a name of three letters needs four
    // bytes.
    EXPECT_EQ(e::gethostname(name, static_cast<int>(std::strlen(expected))), -1) << "no room";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEfault);
}

TEST(ProviderAddresses, InetAddrAndInetNtoa) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"127.0.0.1", 0x0100007Fu}, {"10.1", 0x0100000Au}, {"0x7f.1", 0x0100007Fu},
        {"bogus", ws::kInaddrNone}, {"", ws::kInaddrNone}, {"1.2.3.256", ws::kInaddrNone},
        {nullptr, ws::kInaddrNone},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(e::inet_addr(text), expected) << (text ? text : "(null)");

    ws::InAddr in{e::inet_addr("192.168.10.254")};
    EXPECT_STREQ(e::inet_ntoa(in), "192.168.10.254");
    EXPECT_EQ(e::ntohl(e::htonl(0x01020304u)), 0x01020304u);
}

}  // namespace
}  // namespace tessaro::wsock::test
