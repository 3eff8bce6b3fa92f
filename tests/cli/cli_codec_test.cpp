// `tessaro encode|decode` between standard input and output, run through the shell: empty
// input, large data, failures and a full output device, and no temporary file left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../codec/codec_test_util.h"
#include "under_wine.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace tessaro::test {
namespace {

namespace fs = std::filesystem;

// Drives the built command line program through the shell and judges it by its exit code and the
// files it leaves. SetUp points the temporary-file variables at a subdirectory of the scratch
// directory before a test starts the host, so TempIsEmpty can spot leftovers, and TearDown puts
// the old values back. Run ties all three standard streams to files that the tests then read.
class CommandLine : public ::testing::Test {
protected:
    // The host's temporary files go where the test can see them.
    void SetUp() override {
        fs::create_directories(temp);
        for (const char* name : kTempVariables) {
            const char* value = std::getenv(name);
            // An unset variable is saved as an empty string, which SetVariable later turns back
            // into an unset one.
            saved.emplace_back(value ? value : "");
            SetVariable(name, temp);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < saved.size(); ++i) SetVariable(kTempVariables[i], saved[i]);
    }
    static void SetVariable(const char* name, const std::string& value) {
#ifdef _WIN32
        _putenv_s(name, value.c_str());
#else
        if (value.empty())
            unsetenv(name);
        else
            setenv(name, value.c_str(), 1);
#endif
    }

    // Runs the host with `args`, standard input from `in` and output to `out`; its exit code.
    int Run(const std::string& args, const std::string& in, const std::string& out) {
        std::string host = TESSARO_CLI_PATH;
        // Wine maps drive Z: to the Unix root, so the absolute host path resolves there.
        if (UnderWine()) host = "Z:" + host;
        // The Windows command interpreter does not treat single quotes as quoting.
        const std::string q = UnderWine() ? "\"" : "'";
        std::string command = q + host + q + " " + args + " <" + q + in + q + " >" + q + out + q +
                              " 2>" + q + (dir / "stderr") + q;
#ifdef _WIN32
        // cmd strips the first and last quote of such a command, so an extra outer pair keeps the
        // inner ones intact.
        return std::system(("\"" + command + "\"").c_str());
#else
        const int status = std::system(command.c_str());
        // system() returns a wait status, in which exit code 1 is typically 256. Death by a signal
        // gives -1, which matches no expected code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    }

    bool TempIsEmpty() const {
        return fs::is_empty(temp);
    }

    static constexpr const char* kTempVariables[] = {"TMPDIR", "TMP", "TEMP"};
    ScratchDir dir;
    // Initialised from dir, so it must stay declared after it.
    const std::string temp = dir / "tmp";
    std::vector<std::string> saved;
};

TEST_F(CommandLine, EmptyInputGivesEmptyOutputAndLeavesNothingBehind) {
    WriteBytes(dir / "empty", "");
    for (const char* args : {"encode base64", "decode base64", "encode qp", "decode url"}) {
        // Old content ensures that an empty result comes from this run.
        WriteBytes(dir / "out", "stale");
        EXPECT_EQ(Run(args, dir / "empty", dir / "out"), 0) << args << ReadBytes(dir / "stderr");
        EXPECT_EQ(ReadBytes(dir / "out"), "") << args;
        EXPECT_TRUE(TempIsEmpty()) << args;
    }
}

TEST_F(CommandLine, StreamsCarryLargeDataBothWaysAsTheFileActionsDo) {
    const std::string data = RandomBytes(3 << 20, 12);
    WriteBytes(dir / "in", data);
    ASSERT_EQ(Run("encode base64", dir / "in", dir / "piped.b64"), 0) << ReadBytes(dir / "stderr");
    ASSERT_EQ(
        Run("encode base64 " + (dir / "in") + " " + (dir / "file.b64"), dir / "in", dir / "unused"),
        0);
    // Comparing inside EXPECT_TRUE keeps megabytes of data out of a failure message.
    EXPECT_TRUE(ReadBytes(dir / "piped.b64") == ReadBytes(dir / "file.b64"));
    ASSERT_EQ(Run("decode base64", dir / "piped.b64", dir / "back"), 0);
    EXPECT_TRUE(ReadBytes(dir / "back") == data);
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(CommandLine, FailuresExitNonZeroAndLeaveNothingBehind) {
    WriteBytes(dir / "garbage", "no uuencoded data here\n");
    EXPECT_EQ(Run("decode uu -", dir / "garbage", dir / "out"), 1);
    EXPECT_NE(ReadBytes(dir / "stderr").find("begin"), std::string::npos);
    EXPECT_TRUE(TempIsEmpty());
    // Skipping only here lets the checks above run under Wine too.
    if (UnderWine()) GTEST_SKIP() << "Windows has no device that refuses every write";
    WriteBytes(dir / "in", RandomBytes(100000, 13));
    for (const char* args : {"encode base64", "encode uu --name x"}) {
        EXPECT_EQ(Run(args, dir / "in", "/dev/full"), 1) << args;
        // Each Run truncates stderr, so the message belongs to this command.
        EXPECT_NE(ReadBytes(dir / "stderr").find("cannot write standard output"),
                  std::string::npos);
        EXPECT_TRUE(TempIsEmpty());
    }
}

}  // namespace
}  // namespace tessaro::test
