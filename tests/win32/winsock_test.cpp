// The Winsock binding against the system's own WSOCK32.DLL and against a provider that lacks
// one entry, through the exports of the test component.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/winsock_api.h"
#include "spine_util.h"

namespace tessaro::test {
namespace {

constexpr int32_t kLoaded = kTcWinsockFirst + TESSARO_WINSOCK_LOADED;
constexpr int32_t kPath = kTcWinsockFirst + TESSARO_WINSOCK_PATH;
constexpr const char* kPartialProvider = "tessaro_wsock_partial.dll";
constexpr unsigned kWsaStartupOrdinal = 115;
constexpr unsigned kWsaCleanupOrdinal = 116;
constexpr unsigned kGethostnameOrdinal = 57;

template <class Fn>
Fn Entry(HMODULE dll, unsigned ordinal) {
    FARPROC proc = dll ? GetProcAddress(dll, MAKEINTRESOURCEA(ordinal)) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// What the system's Winsock tells a caller of its own, next to the library.
ws::WsaData SystemWinsockInfo() {
    ws::WsaData data{};
    HMODULE dll = LoadLibraryA("WSOCK32.DLL");
    using Startup = int(WINAPI*)(uint16_t, ws::WsaData*);
    using Cleanup = int(WINAPI*)();
    auto startup = Entry<Startup>(dll, kWsaStartupOrdinal);
    auto cleanup = Entry<Cleanup>(dll, kWsaCleanupOrdinal);
    if (startup && cleanup && startup(ws::kVersion11, &data) == 0) cleanup();
    return data;
}

std::string ModulePath(const char* name) {
    char path[MAX_PATH] = {};
    HMODULE module = GetModuleHandleA(name);
    return module && GetModuleFileNameA(module, path, sizeof path) ? path : "";
}

std::string SystemHostName() {
    using Gethostname = int(WINAPI*)(char*, int);
    auto gethostname = Entry<Gethostname>(LoadLibraryA("WSOCK32.DLL"), kGethostnameOrdinal);
    char name[256] = {};
    return gethostname && gethostname(name, sizeof name) == 0 ? name : "";
}

// Every case leaves nothing bound and the default file name behind.
class Win32Winsock : public ::testing::Test {
protected:
    void TearDown() override {
        a.Set(kLoaded, 0);
        a.SetText(kPath, "");
    }
    // Binds `fileName` instead of the default; false when that did not load.
    bool Rebind(const char* fileName) {
        a.Set(kLoaded, 0);
        a.SetText(kPath, fileName);
        a.Set(kLoaded, 1);
        return a.Get(kLoaded) == 1;
    }
    Instance a;
};

TEST_F(Win32Winsock, InformationIsWhatTheSystemWinsockReports) {
    ASSERT_EQ(a.Get(kLoaded), 1) << a.WinsockText(TESSARO_WINSOCK_INFO);
    ws::WsaData system = SystemWinsockInfo();
    ASSERT_NE(system.szDescription[0], '\0');
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_INFO), system.szDescription);
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_STATUS), system.szSystemStatus);
    EXPECT_EQ(a.Winsock(TESSARO_WINSOCK_MAX_SOCKETS), system.iMaxSockets);
    EXPECT_EQ(a.Winsock(TESSARO_WINSOCK_MAX_DATAGRAM_SIZE), system.iMaxUdpDg);
}

TEST_F(Win32Winsock, PathWhileLoadedIsTheModulesFullPathAndIsKept) {
    ASSERT_EQ(a.Get(kLoaded), 1);
    const std::string expected = ModulePath("WSOCK32.DLL");
    ASSERT_NE(expected, "");
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_PATH), expected);

    a.Set(kLoaded, 0);
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_PATH), expected) << "the stored name";
    a.Set(kLoaded, 1);
    EXPECT_EQ(a.Get(kLoaded), 1) << "the full path loads as well";
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_PATH), expected);
}

TEST_F(Win32Winsock, ProviderLackingAnEntryLeavesItOnItsStub) {
    const std::string hostName = SystemHostName();
    ASSERT_NE(hostName, "");
    EXPECT_EQ(a.Str(kTcLocalHost), hostName) << "the system's Winsock has gethostname";

    ASSERT_TRUE(Rebind(kPartialProvider)) << a.WinsockText(TESSARO_WINSOCK_INFO);
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_PATH), ModulePath(kPartialProvider));
    // The missing entry fails; what GetLocalHost shows then is an error text, not a name.
    const std::string local = a.Str(kTcLocalHost);
    EXPECT_EQ(local.rfind('[', 0), 0u) << local;
    // Everything else is the system's: start-up, sockets, notifications.
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_INFO), SystemWinsockInfo().szDescription);
    EXPECT_EQ(a.Set(kTcAction, kTcOpenDatagram), 0) << a.Error();
    EXPECT_NE(a.Get(kTcPort), 0);
}

}  // namespace
}  // namespace tessaro::test
