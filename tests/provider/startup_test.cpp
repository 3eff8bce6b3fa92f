// Start-up and clean-up, the not-initialised state, and Winsock's error numbers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/provider.h"
#include "provider_fixture.h"

namespace tessaro::wsock::test {
namespace {

// Pairs an entry's name, used in failure messages, with a function that makes the call and tests
// its result. Entries signal failure differently, by -1, null or kInvalidSocket, and the function
// hides that difference.
struct Call {
    const char* name;
    std::function<bool()> failed;  // the call's own failure value came back
};

// Arguments for the calls below; none is touched, as every call fails at once.
struct Arguments {
    char buffer[ws::kMaxGetHostStruct] = {};
    int window = 0;
    ws::SockaddrIn address{ws::kAfInet, 0, {0}, {}};
    int length = sizeof address;
    uint32_t value = 0;
    // A set with a count of one that holds handle 0.
    ws::FdSet set{1, {0}};
    // A zero timeout makes select a poll, so it could not block the test even if it got as far as
    // waiting.
    ws::Timeval zero{};
    int option = 0;
    int optionLength = sizeof option;

    ws::Sockaddr* Address() { return reinterpret_cast<ws::Sockaddr*>(&address); }
    char* Option() { return reinterpret_cast<char*>(&option); }
};
// Lives at namespace scope so that the functions in the table can use it without captures.
Arguments args;
constexpr int kAddressLength = sizeof(ws::SockaddrIn);
constexpr int kBufferLength = ws::kMaxGetHostStruct;

// Every entry that can fail, called with harmless arguments.
const std::vector<Call>& FailingCalls() {
    // Built on the first call and reused afterwards. Handle 0 and request 1 stand for nothing
    // real, which matters for the result: the error must still be the not-initialised one, so an
    // entry has to check for start-up before it looks at its arguments.
    static const std::vector<Call> calls = {
        {"socket", [] { return e::socket(ws::kAfInet, ws::kSockStream, 0) == ws::kInvalidSocket; }},
        {"accept", [] { return e::accept(0, args.Address(), &args.length) == ws::kInvalidSocket; }},
        {"bind", [] { return e::bind(0, args.Address(), kAddressLength) == -1; }},
        {"closesocket", [] { return e::closesocket(0) == -1; }},
        {"connect", [] { return e::connect(0, args.Address(), kAddressLength) == -1; }},
        {"getpeername", [] { return e::getpeername(0, args.Address(), &args.length) == -1; }},
        {"getsockname", [] { return e::getsockname(0, args.Address(), &args.length) == -1; }},
        {"getsockopt",
         [] {
             return e::getsockopt(0, ws::kSolSocket, ws::kSoType, args.Option(),
                                  &args.optionLength) == -1;
         }},
        {"setsockopt",
         [] {
             return e::setsockopt(0, ws::kSolSocket, ws::kSoReuseAddr, args.Option(),
                                  sizeof args.option) == -1;
         }},
        {"ioctlsocket", [] { return e::ioctlsocket(0, ws::kFionread, &args.value) == -1; }},
        {"listen", [] { return e::listen(0, 1) == -1; }},
        {"recv", [] { return e::recv(0, args.buffer, 1, 0) == -1; }},
        {"recvfrom",
         [] { return e::recvfrom(0, args.buffer, 1, 0, args.Address(), &args.length) == -1; }},
        {"select", [] { return e::select(0, &args.set, nullptr, nullptr, &args.zero) == -1; }},
        {"send", [] { return e::send(0, "x", 1, 0) == -1; }},
        {"sendto", [] { return e::sendto(0, "x", 1, 0, args.Address(), kAddressLength) == -1; }},
        {"shutdown", [] { return e::shutdown(0, ws::kSdBoth) == -1; }},
        {"gethostbyname", [] { return e::gethostbyname("localhost") == nullptr; }},
        {"gethostbyaddr",
         [] {
             // The conversion entry works without start-up, so preparing the address does not
             // disturb the call under test.
             uint32_t address = e::inet_addr("127.0.0.1");
             return e::gethostbyaddr(reinterpret_cast<const char*>(&address), 4, ws::kAfInet) ==
                    nullptr;
         }},
        {"gethostname", [] { return e::gethostname(args.buffer, kBufferLength) == -1; }},
        {"getservbyname", [] { return e::getservbyname("ftp", "tcp") == nullptr; }},
        {"getservbyport", [] { return e::getservbyport(e::htons(21), "tcp") == nullptr; }},
        {"getprotobyname", [] { return e::getprotobyname("tcp") == nullptr; }},
        {"getprotobynumber", [] { return e::getprotobynumber(6) == nullptr; }},
        {"WSAAsyncSelect", [] { return e::WSAAsyncSelect(0, &args.window, 0x465, 1) == -1; }},
        {"WSAAsyncGetHostByName",
         [] {
             // The asynchronous look-ups return a request handle, so null is their failure value
             // and no message is to be expected.
             return e::WSAAsyncGetHostByName(&args.window, 0x46B, "localhost", args.buffer,
                                             kBufferLength) == nullptr;
         }},
        {"WSAAsyncGetServByPort",
         [] {
             return e::WSAAsyncGetServByPort(&args.window, 0x46C, 21, "tcp", args.buffer,
                                             kBufferLength) == nullptr;
         }},
        {"WSACancelAsyncRequest",
         [] { return e::WSACancelAsyncRequest(reinterpret_cast<ws::Handle>(1)) == -1; }},
        {"WSASetBlockingHook", [] { return e::WSASetBlockingHook(nullptr) == nullptr; }},
        {"WSAUnhookBlockingHook", [] { return e::WSAUnhookBlockingHook() == -1; }},
        {"WSACancelBlockingCall", [] { return e::WSACancelBlockingCall() == -1; }},
        {"WSACleanup", [] { return e::WSACleanup() == -1; }},
    };
    return calls;
}

// Runs the whole table. The last error is cleared before each call, otherwise the same error left
// by the call before would hide an entry that fails without setting one. Reading and setting the
// last error must therefore work without start-up as well.
void ExpectAllNotInitialised() {
    for (const auto& call : FailingCalls()) {
        e::WSASetLastError(0);
        EXPECT_TRUE(call.failed()) << call.name;
        EXPECT_EQ(e::WSAGetLastError(), ws::kWsaNotInitialised) << call.name;
    }
}

TEST(ProviderStartup, EveryCallFailsWithNotInitialisedOutsideStartup) {
    // Relies on no start-up being held when the test begins, so every other test has to balance
    // its own.
    ExpectAllNotInitialised();
    EXPECT_EQ(e::htons(0x1234), 0x3412) << "conversions need no start-up";
    EXPECT_EQ(e::inet_addr("1.2.3.4"), 0x04030201u);

    ws::WsaData data{};
    // Start-ups are counted: two calls bring the count to 2 and one clean-up leaves 1, so the
    // socket call still works. The second clean-up brings it to 0 and everything fails again.
    ASSERT_EQ(e::WSAStartup(ws::kVersion11, &data), 0);
    ASSERT_EQ(e::WSAStartup(ws::kVersion11, &data), 0);
    ASSERT_EQ(e::WSACleanup(), 0);
    ws::Socket s = e::socket(ws::kAfInet, ws::kSockStream, 0);
    EXPECT_NE(s, ws::kInvalidSocket) << "one start-up is still held";
    ASSERT_EQ(e::WSACleanup(), 0);
    ExpectAllNotInitialised();
}

TEST(ProviderStartup, StartupFillsTheRecord) {
    ws::WsaData data;
    // Filling the record with a pattern shows up any field that start-up forgets. With a zeroed
    // record, a vendor pointer that was never written would look like a correct null.
    std::memset(&data, 0x55, sizeof data);
    // The low byte is the major version and the high byte the minor one, so this asks for 2.2. The
    // call succeeds and the caller learns from wVersion that it got less.
    ASSERT_EQ(e::WSAStartup(0x0202, &data), 0) << "a later version is granted 1.1";
    EXPECT_EQ(data.wVersion, ws::kVersion11);
    EXPECT_EQ(data.wHighVersion, ws::kVersion11);
    EXPECT_STREQ(data.szDescription, kDescription);
    EXPECT_STREQ(data.szSystemStatus, "Running");
    EXPECT_EQ(data.iMaxUdpDg, 65467);
    EXPECT_GT(data.iMaxSockets, 0);
    EXPECT_EQ(data.lpVendorInfo, nullptr);
    EXPECT_EQ(e::WSACleanup(), 0);
}

TEST(ProviderStartup, VersionsBelowOneOneAreRefused) {
    ws::WsaData data{};
    // With the major version in the low byte these are 0.0, 1.0 and 0.1, all below 1.1.
    for (uint16_t version : {0x0000, 0x0001, 0x0100}) {
        // Start-up returns its error directly, as a caller without a started provider cannot count
        // on the last error.
        EXPECT_EQ(e::WSAStartup(version, &data), ws::kWsaVerNotSupported) << version;
        // Even a refusal has to tell the caller which version it could ask for instead.
        EXPECT_EQ(data.wHighVersion, ws::kVersion11);
    }
    // Refused start-ups must leave the count at zero, which is also why this test needs no
    // clean-up.
    EXPECT_EQ(e::socket(ws::kAfInet, ws::kSockStream, 0), ws::kInvalidSocket) << "not counted";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaNotInitialised);
}

TEST(ProviderErrors, ErrnoValuesMapToWinsockNumbers) {
    // Some errors share a number: EBADF and ENOTSOCK both become 10038, because to a Winsock
    // caller a closed handle is simply not a socket.
    const std::pair<int, int> cases[] = {
        {EWOULDBLOCK, 10035}, {EAGAIN, 10035},        {EINPROGRESS, 10036},  {EALREADY, 10037},
        {ENOTSOCK, 10038},    {EBADF, 10038},         {EMSGSIZE, 10040},     {ENOPROTOOPT, 10042},
        {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051},  {ECONNABORTED, 10053},
        {ECONNRESET, 10054},  {ENOBUFS, 10055},       {EISCONN, 10056},      {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},   {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
        {EACCES, 10013},      {EINTR, 10004},         {EINVAL, 10022},       {EAFNOSUPPORT, 10047},
    };
    for (auto [error, expected] : cases)
        EXPECT_EQ(ErrorFromErrno(error), expected) << std::strerror(error);
}

// Uses the fixture because these tests need a started provider, while the plain tests above manage
// start-up themselves.
class ProviderErrorTest : public ProviderTest {};

TEST_F(ProviderErrorTest, FailuresReportWinsockNumbers) {
    // The last error is a plain stored number: a value that is no Winsock error comes back
    // unchanged.
    e::WSASetLastError(12345);
    EXPECT_EQ(e::WSAGetLastError(), 12345);

    // One bad argument at a time: first only the family is wrong, then only the type, so each
    // error can be tied to its cause.
    EXPECT_EQ(e::socket(23, ws::kSockStream, 0), ws::kInvalidSocket);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEafnosupport);
    EXPECT_EQ(e::socket(ws::kAfInet, 9, 0), ws::kInvalidSocket);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEsocktnosupport);
    EXPECT_EQ(e::closesocket(ws::kInvalidSocket), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEnotsock);
    EXPECT_EQ(e::closesocket(1000000), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEnotsock);
    // A real open descriptor that is not a socket. The provider has to refuse it without closing
    // it, and the later close succeeds only if the descriptor is still open.
    int file = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(file, 0);
    EXPECT_EQ(e::closesocket(static_cast<ws::Socket>(file)), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEnotsock);
    EXPECT_EQ(::close(file), 0) << "closesocket left the file open";

    uint16_t port = 0;
    // The port is bound but nobody listens on it. One address therefore serves for two failures:
    // binding to it is refused as in use, and connecting to it is refused by the system.
    ClosedPort(&port);
    ws::Socket s = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    ws::SockaddrIn a = Loopback(port);
    EXPECT_EQ(e::bind(s, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEaddrinuse);
    EXPECT_EQ(e::connect(s, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEconnrefused) << "blocking connect";
    // Linux would let an unbound stream socket listen and pick a port for it, so this refusal has
    // to come from the provider.
    EXPECT_EQ(e::listen(Track(e::socket(ws::kAfInet, ws::kSockStream, 0)), 1), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEinval) << "listen without bind";
    // The address itself is valid; only the stated length of 8 is less than a full address.
    EXPECT_EQ(e::bind(s, reinterpret_cast<ws::Sockaddr*>(&a), 8), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEfault) << "address too short";

    ws::Socket client, server;
    ConnectedPair(&client, &server);
    uint32_t on = 1;
    // Nothing has been sent to this end, so a non-blocking receive has to return at once with the
    // would-block error.
    ASSERT_EQ(e::ioctlsocket(server, ws::kFionbio, &on), 0);
    char buffer[4];
    EXPECT_EQ(e::recv(server, buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEwouldblock);
    ASSERT_EQ(e::shutdown(client, ws::kSdSend), 0);
    // Linux reports EPIPE for sending after a shutdown, and by default raises SIGPIPE too. The
    // caller must see only the Winsock error.
    EXPECT_EQ(e::send(client, "x", 1, 0), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEshutdown);

    ws::Socket nonBlocking = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    ASSERT_EQ(e::ioctlsocket(nonBlocking, ws::kFionbio, &on), 0);
    uint16_t listening = 0;
    Listener(&listening);
    ws::SockaddrIn l = Loopback(listening);
    // The system answers EINPROGRESS here, which the general table maps to 10036. Winsock programs
    // expect the would-block error from a connect under way, so connect needs its own translation.
    EXPECT_EQ(e::connect(nonBlocking, reinterpret_cast<ws::Sockaddr*>(&l), sizeof l), -1);
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEwouldblock) << "non-blocking connect";
}

TEST_F(ProviderErrorTest, ListenerBindsAgainWhereOnlyTimeWaitHoldsThePort) {
    uint16_t port = 0;
    ws::Socket listener = Listener(&port);
    ws::Socket client = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    ws::SockaddrIn a = Loopback(port);
    ASSERT_EQ(e::connect(client, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0);
    ws::Socket accepted = Track(e::accept(listener, nullptr, nullptr));
    // The server's end closes first, so the connection waits in TIME_WAIT on its port.
    ASSERT_EQ(Close(accepted), 0);
    char byte;
    // A receive of 0 confirms that the server's close has arrived. Only then does the client
    // close, which fixes the order and leaves TIME_WAIT on the server's side.
    ASSERT_EQ(e::recv(client, &byte, 1, 0), 0);
    ASSERT_EQ(Close(client), 0);
    ASSERT_EQ(Close(listener), 0);

    ws::Socket again = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    // Linux normally refuses this bind while a connection in TIME_WAIT uses the port, unless
    // address reuse is set. The test sets no option, so the provider must arrange it.
    ASSERT_EQ(e::bind(again, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), 0)
        << e::WSAGetLastError();
    // Has to come before the second bind: with address reuse on, Linux lets two sockets bind to
    // one port as long as neither is listening.
    ASSERT_EQ(e::listen(again, 5), 0);
    ws::Socket second = Track(e::socket(ws::kAfInet, ws::kSockStream, 0));
    EXPECT_EQ(e::bind(second, reinterpret_cast<ws::Sockaddr*>(&a), sizeof a), -1)
        << "a second listener's port";
    EXPECT_EQ(e::WSAGetLastError(), ws::kWsaEaddrinuse);
}

TEST_F(ProviderErrorTest, BlockingHooksAreHarmless) {
    EXPECT_EQ(e::WSAIsBlocking(), 0);
    // A function without captures converts to the plain pointer a hook needs. The previous hook
    // must not be null, since null is this call's failure value.
    ws::BlockingHook previous = e::WSASetBlockingHook([]() -> intptr_t { return 0; });
    EXPECT_NE(previous, nullptr);
    EXPECT_EQ(e::WSAUnhookBlockingHook(), 0);
    EXPECT_EQ(e::WSACancelBlockingCall(), 0);
}

}  // namespace
}  // namespace tessaro::wsock::test
