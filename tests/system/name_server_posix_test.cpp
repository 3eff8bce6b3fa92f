// The POSIX stand-in for the name-server registry value: TESSARO_NAMESERVER, else the IPv4
// name servers of /etc/resolv.conf; and the provider's resolver settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>

#include "platform/posix/resolver_settings.h"
#include "platform/system.h"

namespace tessaro::platform {
namespace {

constexpr const char* kVariable = "TESSARO_NAMESERVER";

// Sets or clears a variable for one test and puts the caller's value back afterwards.
class Variable {
public:
    // The old value is copied because the pointer from getenv may not survive the Set that
    // follows. The name itself is not copied and must outlive the object, as a literal does.
    explicit Variable(const char* name = kVariable) : name_(name) {
        if (const char* v = std::getenv(name_)) saved_ = v;
    }
    ~Variable() {
        // An empty optional means the variable was not set at all, which differs from set but
        // empty, so it is removed again instead of being set to "".
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    void Set(const char* value) { setenv(name_, value, 1); }
    void Clear() { unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> saved_;
};
using NameServerVariable = Variable;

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
        // The filler proves that the call writes the terminator itself: on failure too the buffer
        // must read as "", not as leftover 'x' bytes.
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
    // regex_match must cover the whole text, so a leading, trailing or doubled space fails, as
    // would an IPv6 address.
    const std::regex list(R"(\d+\.\d+\.\d+\.\d+( \d+\.\d+\.\d+\.\d+)*)");
    EXPECT_TRUE(std::regex_match(buffer, list)) << buffer;
}

TEST(ResolverSettingsTest, ProviderServersHostsFileAndWaits) {
    Variable servers;
    std::string list;
    servers.Clear();
    EXPECT_FALSE(posix::NameServerOverride(&list)) << "resolv.conf decides";
    // The return value says whether the variable is set, not whether it names a server, so an
    // empty value still overrides resolv.conf.
    servers.Set("");
    EXPECT_TRUE(posix::NameServerOverride(&list));
    EXPECT_EQ(list, "") << "set and empty: no name server at all";
    servers.Set("127.0.0.1 ::1");
    EXPECT_TRUE(posix::NameServerOverride(&list));
    EXPECT_EQ(list, "127.0.0.1 ::1");

    Variable hosts("TESSARO_HOSTS");
    hosts.Clear();
    EXPECT_EQ(posix::HostsFilePath(), "/etc/hosts");
    // Unlike the server list, an empty path counts as unset and gives the default file.
    hosts.Set("");
    EXPECT_EQ(posix::HostsFilePath(), "/etc/hosts");
    hosts.Set("/tmp/x/hosts");
    EXPECT_EQ(posix::HostsFilePath(), "/tmp/x/hosts");

    Variable options("RES_OPTIONS");
    struct Case {
        const char* value;
        int timeoutMs;
        int attempts;
    };
    // Timeouts are given in seconds and reported in milliseconds, so timeout:3 becomes 3000.
    // Whatever is absent or below 1 takes the default of 5000 ms or 2 attempts, and larger values
    // are cut to 30000 ms and 5 attempts.
    const Case cases[] = {
        {"timeout:1 attempts:1", 1000, 1},         {"ndots:2 timeout:3", 3000, 2},
        {"attempts:9 timeout:99", 30000, 5},  // the system resolver's caps
        {"timeout:0 attempts:-1 rotate", 5000, 2}, {"", 5000, 2},
    };
    for (const Case& c : cases) {
        options.Set(c.value);
        const posix::ResolverTimes t = posix::ResolverTimeouts();
        EXPECT_EQ(t.timeoutMs, c.timeoutMs) << c.value;
        EXPECT_EQ(t.attempts, c.attempts) << c.value;
    }
}

}  // namespace
}  // namespace tessaro::platform
