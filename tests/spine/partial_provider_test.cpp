// A provider that lacks one entry: that entry keeps its stub, every other one works.
#include <gtest/gtest.h>

#include "net/winsock_library.h"
#include "spine_util.h"

namespace tessaro::test {
namespace {

TEST(PartialProvider, MissingEntryKeepsItsStub) {
    Instance a;
    const int32_t loaded = kTcWinsockFirst + TESSARO_WINSOCK_LOADED;
    const int32_t path = kTcWinsockFirst + TESSARO_WINSOCK_PATH;
    // The name takes effect at the next load, so the order is unbind, set the path, bind again.
    a.Set(loaded, 0);
    a.SetText(path, TESSARO_PARTIAL_PROVIDER);
    a.Set(loaded, 1);
    ASSERT_EQ(a.Get(loaded), 1) << a.WinsockText(TESSARO_WINSOCK_INFO);
    EXPECT_EQ(a.Str(path), TESSARO_PARTIAL_PROVIDER);

    char name[64] = "unchanged";
    // The stub reports failure and leaves the buffer as it was.
    EXPECT_EQ(Winsock().gethostname(name, sizeof name), -1);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(a.Set(kTcAction, kTcOpenDatagram), 0) << a.Error();
    EXPECT_EQ(a.SetText(kTcLocalHost, "127.0.0.1"), 0);
    EXPECT_EQ(a.Str(kTcLocalHost), "127.0.0.1");

    // The binding and its file name are shared by the whole process, so later tests would
    // otherwise load this provider.
    a.Set(loaded, 0);
    a.SetText(path, "");
}

}  // namespace
}  // namespace tessaro::test
