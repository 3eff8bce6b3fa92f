// HTTP against a scripted peer (scripted_http_peer.py) for what no real server sends on demand:
// bodies longer or shorter than announced, lengths that are negative, too large or two, a
// 1 MiB header line, garbage instead of a status line, chunked bodies split anywhere, cut or
// malformed, an interim 100 response, a refusal while the body is still being sent, and a
// server that stops sending, ended by the interrupt action.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "http_client.h"
#include "peers/peers.h"

namespace tessaro::test {
namespace {

class HttpScripted : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(peer); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(peer.Port()) + path;
    }
    Peer peer{"scripted_http"};
};

struct Reply {
    const char* path;
    intptr_t code;
    const char* error;  // the error text, for a failure
    std::string body;   // what Transfer delivered
};

TEST_F(HttpScripted, EveryBrokenReplyEndsWithItsOwnCode) {
    const Reply replies[] = {
        {"/too-much", TESSARO_HTTP_TOO_MUCH,
         "The server sent more than the response's length announced.", "01234"},
        {"/too-much-later", TESSARO_HTTP_TOO_MUCH,
         "The server sent more than the response's length announced.", "01234"},
        {"/too-little", TESSARO_HTTP_CUT_OFF,
         "The connection closed before the whole body arrived.", "0123456789"},
        {"/long-line", TESSARO_LINE_TOO_LONG,
         "A line of the server's response is longer than 65536 bytes.", ""},
        {"/garbage", TESSARO_HTTP_NOT_HTTP,
         "The server's reply does not begin with an HTTP status line.", ""},
        {"/negative", TESSARO_HTTP_BAD_FRAMING, "The server's Content-Length is not valid.", ""},
        {"/huge", TESSARO_HTTP_BAD_FRAMING, "The server's Content-Length is not valid.", ""},
        {"/two-lengths", TESSARO_HTTP_BAD_FRAMING, "The server's Content-Length is not valid.", ""},
        {"/head-cut", TESSARO_HTTP_CUT_OFF,
         "The connection closed before the response's header ended.", ""},
        {"/chunked-cut", TESSARO_HTTP_CUT_OFF,
         "The connection closed before the whole body arrived.", "Wikipedia i"},
        {"/chunked-bad", TESSARO_HTTP_BAD_FRAMING, "The server's chunked body is malformed.", ""},
        {"/chunked-too-much", TESSARO_HTTP_TOO_MUCH,
         "The server sent more than the response's length announced.", "ok"},
        // What is well formed, however the reads split it.
        {"/chunked", 0, "", "Wikipedia in \r\n\r\nchunks."},
        {"/bare-lf", 0, "", "\r\nab\r\n"},
        {"/split-head", 0, "", "body"},
        {"/continue", 0, "", "ok"},
        // A server that closes without a word: success, and no status line.
        {"/nothing", 0, "", ""},
    };
    for (const Reply& r : replies) {
        HttpClient http;
        EXPECT_EQ(http.Fetch(Url(r.path)), r.code) << r.path << ": " << http.Error();
        if (r.code != 0) {
            EXPECT_EQ(http.Error(), r.error) << r.path;
        }
        EXPECT_EQ(http.Body(), r.body) << r.path;
        // Whatever happened, the connection is gone afterwards.
        EXPECT_EQ(http.Get(TESSARO_HTTP_SOCKET_HANDLE), -1) << r.path;
        EXPECT_EQ(http.Count(TESSARO_HTTP_CONNECTION_CLOSED), 1u) << r.path;
    }
    HttpClient http;
    ASSERT_EQ(http.Fetch(Url("/continue")), 0);
    EXPECT_EQ(http.Str(TESSARO_HTTP_STATUS_LINE), "HTTP/1.1 200 OK");
    ASSERT_EQ(http.Fetch(Url("/bare-lf")), 0);
    EXPECT_EQ(http.Header("X-A"), "1");
    ASSERT_EQ(http.Fetch(Url("/nothing")), 0);
    EXPECT_EQ(http.Str(TESSARO_HTTP_STATUS_LINE), "");
}

TEST_F(HttpScripted, ARefusalWhileTheBodyIsSentEndsTheUpload) {
    const std::string file =
        (std::filesystem::temp_directory_path() / "tessaro-http-refused.bin").string();
    std::ofstream(file, std::ios::binary) << std::string(size_t{64} << 20, 'x');
    HttpClient http;
    http.SetText(TESSARO_HTTP_URL, Url("/refused-early"));
    http.SetText(TESSARO_HTTP_ATTACHED_FILE, file);
    EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_PUT), TESSARO_HTTP_STATUS_NOT_OK) << http.Error();
    EXPECT_EQ(http.Error(), "413 Too Large");
    EXPECT_LT(http.Uploaded().back(), 64 << 20);
    EXPECT_EQ(http.Get(TESSARO_HTTP_SOCKET_HANDLE), -1);
    std::filesystem::remove(file);
}

TEST_F(HttpScripted, InterruptEndsTheWaitAndClosesTheConnection) {
    HttpClient http;
    intptr_t second = -1;
    http.onEvent = [&](const RecordedEvent& e, intptr_t*) {
        if (e.number != TESSARO_HTTP_TRANSFER) return 0;
        // A second request while one runs is refused; the interrupt is not.
        second = http.Action(TESSARO_HTTP_ACTION_GET);
        http.Action(TESSARO_HTTP_ACTION_INTERRUPT);
        return 0;
    };
    EXPECT_EQ(http.Fetch(Url("/hang")), TESSARO_INTERRUPTED);
    EXPECT_EQ(second, TESSARO_HTTP_BUSY);
    EXPECT_EQ(http.Error(), "Interrupted.");
    EXPECT_EQ(http.Body(), "first piece");
    EXPECT_EQ(http.Get(TESSARO_HTTP_SOCKET_HANDLE), -1);
    // The next request is not touched by the interrupt.
    http.onEvent = nullptr;
    EXPECT_EQ(http.Fetch(Url("/continue")), 0) << http.Error();
}

}  // namespace
}  // namespace tessaro::test
