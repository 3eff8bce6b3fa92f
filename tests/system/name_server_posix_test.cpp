// The POSIX stand-in for the name-server registry value: TESSARO_NAMESERVER, else the IPv4
// name servers of /etc/resolv.conf.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>

#include "platform/system.h"

namespace tessaro::platform {
namespace {

constexpr const char* kVariable = "TESSARO_NAMESERVER";

// Sets or clears the variable for one test and puts the caller's value back afterwards.
class NameServerVariable {
public:
    NameServerVariable() {
        if (const char* v = std::getenv(kVariable)) saved_ = v;
    }
    ~NameServerVariable() {
        if (saved_)
            setenv(kVariable, saved_->c_str(), 1);
        else
            unsetenv(kVariable);
    }
    void Set(const char* value) { setenv(kVariable, value, 1); }
    void Clear() { unsetenv(kVariable); }

private:
    std::optional<std::string> saved_;
};

TEST(NameServerSettingTest, VariableWinsAndMustFit) {
    NameServerVariable variable;
    struct Case {
        const char* value;
        size_t size;
        bool found;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1 127.0.0.2", 200, true, "127.0.0.1 127.0.0.2"},
        {"127.0.0.1", 10, true, "127.0.0.1"},  // exactly fits with its NUL
        {"127.0.0.1", 9, false, ""},
        {"", 200, false, ""},  // set but empty: nothing configured, resolv.conf not read
    };
    for (const Case& c : cases) {
        variable.Set(c.value);
        char buffer[200];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(ReadNameServerSetting(buffer, c.size), c.found) << c.value << "/" << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.value << "/" << c.size;
    }
}

TEST(NameServerSettingTest, ResolverConfigurationGivesSpaceSeparatedIpv4) {
    NameServerVariable variable;
    variable.Clear();
    char buffer[200];
    if (!ReadNameServerSetting(buffer, sizeof buffer))
        GTEST_SKIP() << "no IPv4 name server in /etc/resolv.conf";
    const std::regex list(R"(\d+\.\d+\.\d+\.\d+( \d+\.\d+\.\d+\.\d+)*)");
    EXPECT_TRUE(std::regex_match(buffer, list)) << buffer;
}

}  // namespace
}  // namespace tessaro::platform
