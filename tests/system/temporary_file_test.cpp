// FileCreateTemporary on the platform this build targets: fresh names each time in the
// temporary directory, created exclusively, open for reading and writing, and (where the
// system shows permissions as mode bits) readable by the owner only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace tessaro::platform {
namespace {

TEST(TemporaryFile, EachCallMakesAFreshPrivateFile) {
    char first[kMaxFileName + 1];
    char second[kMaxFileName + 1];
    const FileHandle a = FileCreateTemporary("mim", first, sizeof first);
    const FileHandle b = FileCreateTemporary("mim", second, sizeof second);
    ASSERT_NE(a, kInvalidFile);
    ASSERT_NE(b, kInvalidFile);
    EXPECT_STRNE(first, second);
    const char* base = first + std::strlen(first);
    while (base > first && !IsPathSeparator(base[-1])) --base;
    EXPECT_EQ(std::string(base).rfind("mim", 0), 0u) << first;

    ASSERT_TRUE(FileWrite(a, "abc", 3));
    ASSERT_TRUE(FileSeek(a, 0));
    char back[4] = {};
    uint32_t done = 0;
    ASSERT_TRUE(FileRead(a, back, 3, &done));
    EXPECT_EQ(done, 3u);
    EXPECT_STREQ(back, "abc");
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(first, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    // The name is taken: exclusive creation under it fails.
    EXPECT_EQ(FileCreateForWrite(first, false), kInvalidFile);
    FileClose(a);
    FileClose(b);
    EXPECT_TRUE(FileDelete(first));
    EXPECT_TRUE(FileDelete(second));
    char tiny[4];
    EXPECT_EQ(FileCreateTemporary("mim", tiny, sizeof tiny), kInvalidFile);
}

}  // namespace
}  // namespace tessaro::platform
