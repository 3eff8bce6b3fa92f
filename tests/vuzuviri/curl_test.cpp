// A real client: curl fetches a page that the server composes in its event callbacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peer.h"
#include "server_fixture.h"

namespace tessaro::test {
namespace {

constexpr const char* kBody = "served by the test\n";

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The test pumps the server while curl runs as a separate process; the callback collects the
// request head line by line and answers at its end.
TEST(VUZuviriPeers, ServesARequestFromCurl) {
    Server s;
    std::vector<std::string> request;
    s.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        const intptr_t id = e.values[0];
        // The terminator has to be in place before any data is delivered, since it makes each
        // DataIn carry one header line without its CRLF.
        if (e.number == TESSARO_VUZUVIRI_CONNECTION_OPENED)
            VUZuviri_Set(s.handle, TESSARO_VUZUVIRI_LINE_TERMINATOR, static_cast<int32_t>(id),
                         reinterpret_cast<intptr_t>("\r\n"), 2);
        if (e.number != TESSARO_VUZUVIRI_DATA_IN) return 0;
        if (!e.bytes[1].empty()) {
            request.push_back(e.bytes[1]);
            return 0;
        }
        // The empty line ends the request head: answer and close.
        const std::string reply =
            "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
            std::to_string(std::string(kBody).size()) + "\r\n\r\n" + kBody;
        VUZuviri_Set(s.handle, TESSARO_VUZUVIRI_SEND_DATA, static_cast<int32_t>(id),
                     reinterpret_cast<intptr_t>(reply.data()), static_cast<int32_t>(reply.size()));
        // Value 0 disconnects; this close is the one counted at the end of the test.
        VUZuviri_Set(s.handle, TESSARO_VUZUVIRI_IS_CONNECTED, static_cast<int32_t>(id), 0, 0);
        return 0;
    };
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();

    const std::string output = TempFilePath("vuzuviri-curl");
    // A failed start skips the test, for example where curl is not installed. No shell sees the
    // arguments, so the bare * is not expanded; it keeps proxy settings in the environment from
    // diverting the loopback request.
    ChildProcess curl;
    std::string why;
    if (!curl.Start({"curl", "--silent", "--show-error", "--noproxy", "*", "--max-time", "20",
                     "http://127.0.0.1:" + std::to_string(port) + "/page"},
                    output, &why))
        GTEST_SKIP() << why;
    int code = -1;
    // curl's own time limit ends this loop too.
    ASSERT_TRUE(s.PumpUntil([&] { return curl.Finished(&code); }, 5000));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(output), kBody);
    std::remove(output.c_str());
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(request[0], "GET /page HTTP/1.1");
    EXPECT_EQ(s.ClosedCount(1), 1u);
}

TEST(VUZuviriPeers, TakesAnUploadFromCurlWithTheDefaultBuffers) {
    // 2 << 20 is 2,097,152 bytes, 1024 times the default receive buffer of 2048 bytes.
    constexpr size_t kBodySize = 2 << 20;
    Server s;
    size_t length = 0;
    size_t body = 0;
    bool inBody = false;
    // The head line by line; the body as it comes (no terminator), then the answer.
    s.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        const auto id = static_cast<int32_t>(e.values[0]);
        auto set = [&](int32_t property, const std::string& value) {
            VUZuviri_Set(s.handle, property, id, reinterpret_cast<intptr_t>(value.data()),
                         static_cast<int32_t>(value.size()));
        };
        if (e.number == TESSARO_VUZUVIRI_CONNECTION_OPENED)
            set(TESSARO_VUZUVIRI_LINE_TERMINATOR, "\r\n");
        if (e.number != TESSARO_VUZUVIRI_DATA_IN) return 0;
        if (!inBody) {
            const std::string line = e.bytes[1];
            // rfind from position 0 tests for the prefix only; the prefix is 16 characters long,
            // so substr(16) starts at the digits.
            if (line.rfind("Content-Length: ", 0) == 0) length = std::stoul(line.substr(16));
            // The body is a run of 'b' with no CRLF in it, so a terminator left in place would
            // never be matched.
            if (line.empty()) {
                inBody = true;
                set(TESSARO_VUZUVIRI_LINE_TERMINATOR, "");
            }
            return 0;
        }
        body += static_cast<size_t>(e.lengths[1]);
        // Answering before the last piece would close the connection while curl is still sending.
        if (body < length) return 0;
        const std::string text = "got " + std::to_string(body) + "\n";
        set(TESSARO_VUZUVIRI_SEND_DATA, "HTTP/1.0 200 OK\r\nContent-Length: " +
                                            std::to_string(text.size()) + "\r\n\r\n" + text);
        VUZuviri_Set(s.handle, TESSARO_VUZUVIRI_IS_CONNECTED, id, 0, 0);
        return 0;
    };
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();

    const std::string upload = TempFilePath("vuzuviri-upload");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // curl opens it.
    std::ofstream(upload, std::ios::binary) << std::string(kBodySize, 'b');
    const std::string output = TempFilePath("vuzuviri-curl");
    // The empty Expect: header stops curl from asking for a 100 Continue, which the callback does
    // not send; --data-binary posts the file unchanged.
    ChildProcess curl;
    std::string why;
    if (!curl.Start({"curl", "--silent", "--show-error", "--noproxy", "*", "--max-time", "20", "-H",
                     "Expect:", "--data-binary", "@" + upload,
                     "http://127.0.0.1:" + std::to_string(port) + "/upload"},
                    output, &why))
        GTEST_SKIP() << why;
    int code = -1;
    ASSERT_TRUE(s.PumpUntil([&] { return curl.Finished(&code); }, 5000));
    EXPECT_EQ(code, 0) << "curl gave up after sending part of the body";
    EXPECT_EQ(ReadFile(output), "got " + std::to_string(kBodySize) + "\n");
    std::remove(output.c_str());
    std::remove(upload.c_str());
}

}  // namespace
}  // namespace tessaro::test
