// The process-wide Winsock binding: reference counting, the stubs, the information
// properties and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/error_text.h"
#include "net/winsock_library.h"
#include "spine_util.h"

namespace tessaro::test {
namespace {

// Every case starts and ends with nothing bound and the default file name.
class WinsockBinding : public ::testing::Test {
protected:
    // A count other than 0 means that an earlier test left an instance alive, which would upset
    // every count below.
    void SetUp() override { ASSERT_EQ(TheWinsockLibrary().referenceCount, 0); }
    void TearDown() override {
        // The file name can be set only through an instance. The end of this function destroys the
        // probe and so releases the reference it took on creation.
        Instance probe;
        probe.SetText(kTcWinsockFirst + TESSARO_WINSOCK_PATH, "");
    }
};

TEST_F(WinsockBinding, SharedByInstancesAndBackOnStubsAfterTheLast) {
    {
        Instance a;
        ASSERT_EQ(a.Winsock(TESSARO_WINSOCK_LOADED), 1) << a.WinsockText(TESSARO_WINSOCK_INFO);
        EXPECT_NE(a.WinsockText(TESSARO_WINSOCK_STATUS), "Down");
        EXPECT_NE(a.WinsockText(TESSARO_WINSOCK_INFO), "");
        EXPECT_GT(a.Winsock(TESSARO_WINSOCK_MAX_SOCKETS), 0);
        EXPECT_GT(a.Winsock(TESSARO_WINSOCK_MAX_DATAGRAM_SIZE), 0);
        {
            Instance b;
            // Each living instance holds one reference, so the count goes 1, 2 and back to 1 as b
            // comes and goes.
            EXPECT_EQ(TheWinsockLibrary().referenceCount, 2);
        }
        EXPECT_EQ(TheWinsockLibrary().referenceCount, 1);
        EXPECT_TRUE(WinsockBound());
        // The remaining holder still sees a working binding.
        EXPECT_NE(a.WinsockText(TESSARO_WINSOCK_STATUS), "Down");
        EXPECT_EQ(a.Set(kTcAction, kTcOpenDatagram), 0) << a.Error();
    }
    // The last reference went with a, so the table is back on the stubs, whose error code is
    // 10093.
    EXPECT_FALSE(WinsockBound());
    EXPECT_EQ(Winsock().WSAGetLastError(), 10093);
    Instance c;
    // Creating c bound the library again, so it has to be released before the unbound values can
    // be read.
    c.Set(kTcWinsockFirst + TESSARO_WINSOCK_LOADED, 0);
    EXPECT_EQ(c.WinsockText(TESSARO_WINSOCK_STATUS), "Down");
    EXPECT_EQ(c.Winsock(TESSARO_WINSOCK_MAX_SOCKETS), 0);
}

TEST_F(WinsockBinding, WritingLoadedTwiceCountsOnce) {
    Instance a;
    const int32_t loaded = kTcWinsockFirst + TESSARO_WINSOCK_LOADED;
    // The instance already holds its reference from creation. Writing 1 again must leave the count
    // at 1, not raise it to 2.
    EXPECT_EQ(a.Set(loaded, 1), 0);
    EXPECT_EQ(TheWinsockLibrary().referenceCount, 1);
    EXPECT_EQ(a.Set(loaded, 0), 0);
    // The second 0 has no reference to give back; the count must stay at 0 and not fall to -1.
    EXPECT_EQ(a.Set(loaded, 0), 0);
    EXPECT_EQ(TheWinsockLibrary().referenceCount, 0);
    EXPECT_EQ(a.Get(loaded), 0);
    EXPECT_EQ(a.Set(loaded, 1), 0);
    EXPECT_EQ(a.Set(loaded, 1), 0);
    EXPECT_EQ(TheWinsockLibrary().referenceCount, 1);
    EXPECT_EQ(a.Get(loaded), 1);
}

TEST_F(WinsockBinding, PathReadsBackTheLoadedModule) {
    Instance a;
    const int32_t path = kTcWinsockFirst + TESSARO_WINSOCK_PATH;
    const std::string loaded = a.Str(path);
    EXPECT_NE(loaded, "WSOCK32.DLL") << "while bound, the full module path";
    EXPECT_NE(loaded.find_first_of("/\\"), std::string::npos) << loaded;
    // The property and the shared record agree, so loading has replaced the stored name with the
    // full path.
    EXPECT_EQ(std::string(TheWinsockLibrary().fileName), loaded) << "and it is the stored name";

    a.Set(kTcWinsockFirst + TESSARO_WINSOCK_LOADED, 0);
    // Once unbound, an empty path brings back the default file name.
    EXPECT_EQ(a.SetText(path, ""), 0);
    EXPECT_EQ(a.Str(path), "WSOCK32.DLL");
    const std::string longName(300, 'x');
    EXPECT_EQ(a.SetText(path, longName.c_str()), 0);
    // Of the 300 characters written, the first 200 are kept and the rest is dropped without an
    // error.
    EXPECT_EQ(a.Str(path), std::string(200, 'x'));
}

TEST_F(WinsockBinding, MissingLibraryFailsEveryOperationWith10093) {
    {
        // The name outlives this instance because it belongs to the process. The instance created
        // after the block tries to load it.
        Instance setter;
        setter.Set(kTcWinsockFirst + TESSARO_WINSOCK_LOADED, 0);
        setter.SetText(kTcWinsockFirst + TESSARO_WINSOCK_PATH, "no-such-winsock.dll");
    }
    Instance a;
    ASSERT_NE(a.handle, nullptr) << "a load failure does not fail Init";
    EXPECT_EQ(a.Winsock(TESSARO_WINSOCK_LOADED), 0);
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_INFO), "Could not load Winsock DLL.");
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_STATUS), "Down");
    EXPECT_EQ(a.WinsockText(TESSARO_WINSOCK_PATH), "no-such-winsock.dll");
    // The action still runs, but on the stubs, so it fails with their fixed error code.
    EXPECT_EQ(a.Set(kTcAction, kTcOpenDatagram), 10093);
    EXPECT_EQ(a.Error(), "[10093] Winsock not loaded yet (WSANOTINITIALISED)");
    // A failed lookup of the stubs is not reported.
    EXPECT_EQ(a.SetText(kTcLocalHost, "example"), 0);
}

TEST(WinsockStubs, ResultsWhileNotBound) {
    // Only the stubs are under test, so no instance may hold the library here.
    ASSERT_FALSE(WinsockBound());
    const WinsockTable& w = Winsock();
    // Each stub fails in the way its own result type allows: an invalid socket, INADDR_NONE, -1 or
    // null.
    EXPECT_EQ(w.socket(ws::kAfInet, ws::kSockStream, 0), ws::kInvalidSocket);
    EXPECT_EQ(w.accept(1, nullptr, nullptr), ws::kInvalidSocket);
    EXPECT_EQ(w.inet_addr("127.0.0.1"), ws::kInaddrNone);
    EXPECT_EQ(w.connect(1, nullptr, 0), -1);
    EXPECT_EQ(w.gethostname(nullptr, 0), -1);
    // Even the byte-order call does no work: port 80 becomes 0, not its swapped value.
    EXPECT_EQ(w.htons(80), 0);
    EXPECT_EQ(w.gethostbyname("localhost"), nullptr);
    EXPECT_EQ(w.WSAAsyncGetHostByName(nullptr, 0, "x", nullptr, 0), nullptr);
    // WSAStartup hands back its error code directly, so it differs from the 10093 that
    // WSAGetLastError reports.
    EXPECT_EQ(w.WSAStartup(0x0101, nullptr), 10091);
    EXPECT_EQ(w.WSAGetLastError(), 10093);
    // The stub discards the value, so the last error stays fixed.
    w.WSASetLastError(5);
    EXPECT_EQ(w.WSAGetLastError(), 10093);
}

TEST(ErrorText, TableRows) {
    struct Row {
        int code;
        const char* text;
        bool found;
    };
    const Row rows[] = {
        {10061, "[10061] Connection refused", true},
        {104, "[104] (no description available)", false},
        {10066, "[10066] Directory not empt", true},
        {10004, "[10004] Interrupted system call", true},
        {11002, "[11002] Non-authoritative 'Host not found' (try again or check DNS setup)", true},
        {10093, "[10093] Winsock not loaded yet (WSANOTINITIALISED)", true},
        {0, "[0] (no description available)", false},
        {10072, "[10072] (no description available)", false},
    };
    for (const Row& r : rows) {
        // The longest text here, for 11002, has 73 characters and so takes 74 bytes with its
        // terminator.
        char buffer[80];
        // The result tells whether the code has a text of its own. The buffer is filled either
        // way: 104 returns false and still gets the fallback.
        EXPECT_EQ(ErrorText(r.code, buffer), r.found) << r.code;
        EXPECT_STREQ(buffer, r.text);
    }
}

}  // namespace
}  // namespace tessaro::test
