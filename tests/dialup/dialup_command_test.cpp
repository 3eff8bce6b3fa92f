// `tessaro dialup` run as a user runs it, against the simulated service natively and against
// Wine's RASAPI32 (which knows no entry and no connection) under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codec_test_util.h"
#include "under_wine.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace tessaro::test {
namespace {

class DialupCommand : public ::testing::Test {
protected:
    // The host's exit code; its output in out and err.
    int Run(const std::string& args) {
        const std::string host = UnderWine() ? "Z:" TESSARO_CLI_PATH : TESSARO_CLI_PATH;
        const std::string command = "\"" + host + "\" dialup " + args + " >\"" + (dir / "out") +
                                    "\" 2>\"" + (dir / "err") + "\"";
#ifdef _WIN32
        const int code = std::system(("\"" + command + "\"").c_str());
#else
        const int status = std::system(command.c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        out = Lines(ReadBytes(dir / "out"));
        err = Lines(ReadBytes(dir / "err"));
        return code;
    }
    // Windows' text mode writes CR LF.
    static std::string Lines(std::string text) {
        std::erase(text, '\r');
        return text;
    }
    ScratchDir dir;
    std::string out, err;
};

TEST_F(DialupCommand, ListDialStatusAndHangUpInOneRun) {
    if (UnderWine()) {
        // What Wine's stubs answer: no entry, no connection.
        ASSERT_EQ(Run("list status"), 0) << err;
        EXPECT_EQ(out, "no active connections\n");
        GTEST_SKIP() << "Wine's RASAPI32 dials nothing and has no phone book; the rest of the "
                        "case needs the simulated service";
    }
    const std::string book = dir / "book.txt";
    WriteBytes(book,
               "[Office]\ndevice = isdn, Line 1\ndial = 0 1 8192\n"
               "[NoAnswer]\ndial = 0 2\nerror = 678\n");
    ASSERT_EQ(Run("-b \"" + book + "\" list dial Office status hangup Office status"), 0) << err;
    const std::string head =
        "Office\nNoAnswer\nOffice: Open port\nOffice: Port opened\n"
        "Office: Connected\nOffice: connected, handle ";
    ASSERT_EQ(out.substr(0, head.size()), head);
    EXPECT_NE(out.find(" Office                   isdn, Line 1                     Connected\n"
                       "Office: Disconnected\nno active connections\n"),
              std::string::npos)
        << out;

    EXPECT_EQ(Run("-b \"" + book + "\" dial NoAnswer"), 1);
    EXPECT_EQ(out, "NoAnswer: Open port\nNoAnswer: Connect device: [678] There is no answer.\n");
    EXPECT_EQ(err, "tessaro dialup: [678] There is no answer.\n");
    EXPECT_EQ(Run("-b \"" + book + "\" hangup Office"), 1);
    EXPECT_EQ(err, "tessaro dialup: Office is not connected\n");
    EXPECT_EQ(Run("dial"), 2);
    EXPECT_EQ(Run("frobnicate"), 2);
}

}  // namespace
}  // namespace tessaro::test
