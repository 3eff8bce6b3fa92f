// The login the engine sends: each value ended by a NUL, and a value that holds a NUL itself
// refused by name (the server would read the rest of it as the next value). Through the
// exports a string ends at its first NUL, so only the engine's own values can hold one.
#include <gtest/gtest.h>

#include <string>

#include "components/remote/remote_exec_client.h"

namespace tessaro::test {
namespace {

constexpr LoginTexts kTexts = {"First must not contain NUL.", "Second must not contain NUL."};

struct Values {
    TextValue first, second, command;
    Values(const std::string& a, const std::string& b, const std::string& c) {
        first.Assign(a.data(), a.size());
        second.Assign(b.data(), b.size());
        command.Assign(c.data(), c.size());
    }
};

TEST(RemoteExecLogin, ValuesEndedByNulAndNulInsideRefused) {
    struct Case {
        std::string first, second, command;
        int code;
        const char* refusal;
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"ann", "secret", "ls -l", 0, nullptr},
        {"", "", "ls", 0, nullptr},
        {"ann" + nul + "root", "pw", "ls", kRemoteExecNulInValue, kTexts.firstNulText},
        {"ann", "pw" + nul, "ls", kRemoteExecNulInValue, kTexts.secondNulText},
        {"ann", "pw", "ls" + nul + "rm -rf ~", kRemoteExecNulInValue, kRemoteExecCommandNulText},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command);
        Values v(k.first, k.second, k.command);
        TextValue out;
        const char* refused = nullptr;
        EXPECT_EQ(ComposeLogin(v.first, v.second, v.command, kTexts, &out, &refused), k.code);
        if (k.code != 0) {
            EXPECT_STREQ(refused, k.refusal);
            continue;
        }
        EXPECT_EQ(std::string(out.c_str(), out.size()),
                  k.first + nul + k.second + nul + k.command + nul);
    }
}

}  // namespace
}  // namespace tessaro::test
