// The platform's time of day and version, checked against the standard library's calendar.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/system.h"

namespace tessaro::platform {
namespace {

TEST(SystemTimeTest, FieldsFormOneConsistentUtcDate) {
    SystemTime t = CurrentSystemTime();
    std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{t.month},
                                     std::chrono::day{t.day}};
    ASSERT_TRUE(date.ok()) << t.year << "-" << t.month << "-" << t.day;
    EXPECT_EQ(std::chrono::weekday{std::chrono::sys_days{date}}.c_encoding(), t.dayOfWeek);
    EXPECT_LT(t.hour, 24);
    EXPECT_LT(t.minute, 60);
    EXPECT_LT(t.second, 61);
    EXPECT_LT(t.milliseconds, 1000);

    // The same day as the standard clock, unless the test straddles midnight.
    auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    auto seen = std::chrono::sys_days{date};
    EXPECT_LE(std::chrono::abs(today - seen), std::chrono::days{1});
}

TEST(OsVersionTest, NamesAPlatformAndAMajorVersion) {
    OsVersion v = QueryOsVersion();
    EXPECT_TRUE(v.platform == kOsPlatformWindowsNt || v.platform == kOsPlatformWindows9x ||
                v.platform == kOsPlatformPosix)
        << v.platform;
    EXPECT_GT(v.major, 0u);
}

}  // namespace
}  // namespace tessaro::platform
