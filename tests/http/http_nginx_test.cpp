// HTTP against nginx, directly and through tinyproxy: the request exactly as nginx received it,
// static files byte for byte into LocalFile, HEAD, POST echoed back, PUT through the dav
// module, Basic authorisation, 404 and 401, a chunked reply to HTTP/1.1, and a LocalFile that
// cannot be created.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "http_client.h"
#include "peers/peers.h"

namespace tessaro::test {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr const char* kAgentLine = "User-Agent: Corvane's HTTP Control\r\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

class HttpNginx : public ::testing::Test {
protected:
    void SetUp() override { TESSARO_SKIP_WITHOUT(nginx); }

    std::string Url(const std::string& path) const {
        return "http://" + std::string(kLoopback) + ":" + std::to_string(nginx.Port()) + path;
    }
    // A path under nginx's root as this process opens it.
    std::string Www(const std::string& relative) const {
        return nginx.LocalPath("nginx/www") + "/" + relative;
    }
    // A scratch file of this test beside the root.
    std::string Scratch(const std::string& stem) const {
        return nginx.LocalPath("nginx") + "/" + TestName() + "-" + stem;
    }
    // /request echoes the request as received; it needs nginx's echo module.
    bool EchoesRequests() {
        HttpClient probe;
        return probe.Fetch(Url("/request")) == 0;
    }
    void UseProxy(HttpClient& http) {
        http.SetText(TESSARO_HTTP_PROXY_SERVER, kLoopback);
        http.Set(TESSARO_HTTP_PROXY_PORT, proxy.Port());
    }

    NginxPeer nginx;
    Peer proxy{"tinyproxy"};
};

TEST_F(HttpNginx, TheRequestHeadGoesOutExactlyAsComposed) {
    if (!EchoesRequests()) GTEST_SKIP() << "nginx's echo module is not installed";
    const std::string host = "host: " + std::string(kLoopback) + "\r\n";
    {
        HttpClient http;
        ASSERT_EQ(http.Fetch(Url("/request")), 0) << http.Error();
        EXPECT_EQ(http.Body(), "GET /request HTTP/1.0\r\n" + host + kAgentLine + "\r\n");
        EXPECT_EQ(http.Directions(), (std::vector<std::string>{"Start(1)", "End(1)"}));
    }
    {
        HttpClient http;
        http.SetText(TESSARO_HTTP_USER, "webuser");
        http.SetText(TESSARO_HTTP_PASSWORD, "webpw");
        http.SetText(TESSARO_HTTP_ACCEPT, "text/plain");
        http.SetText(TESSARO_HTTP_FROM, "me@example.com");
        http.SetText(TESSARO_HTTP_IF_MODIFIED_SINCE, "Sat, 29 Oct 1994 19:43:31 GMT");
        http.SetText(TESSARO_HTTP_REFERER, "http://referrer/");
        http.SetText(TESSARO_HTTP_PRAGMA, "no-cache");
        http.SetText(TESSARO_HTTP_OTHER_HEADERS, "X-One: 1\r\nX-Two: 2\r\n\r\n");
        ASSERT_EQ(http.Fetch(Url("/request")), 0) << http.Error();
        EXPECT_EQ(http.Body(),
                  "GET /request HTTP/1.0\r\n" + host +
                      "Authorization: Basic d2VidXNlcjp3ZWJwdw==\r\nAccept: text/plain\r\n"
                      "From: me@example.com\r\n" +
                      kAgentLine +
                      "IfModifiedSince: Sat, 29 Oct 1994 19:43:31 GMT\r\n"
                      "Referer: http://referrer/\r\nPragma: no-cache\r\nX-One: 1\r\nX-Two: 2\r\n"
                      "\r\n");
        // Stored as it was sent: with one CR LF at its end.
        EXPECT_EQ(http.Str(TESSARO_HTTP_OTHER_HEADERS), "X-One: 1\r\nX-Two: 2\r\n");
    }
    {
        // An empty POST still announces its length, and raises no StartTransfer(0).
        HttpClient http;
        http.SetText(TESSARO_HTTP_URL, Url("/request"));
        http.SetText(TESSARO_HTTP_USER_AGENT, "");
        ASSERT_EQ(http.Action(TESSARO_HTTP_ACTION_POST), 0) << http.Error();
        EXPECT_EQ(http.Body(), "POST /request HTTP/1.0\r\n" + host + "Content-Length: 0\r\n\r\n");
        EXPECT_EQ(http.Directions(), (std::vector<std::string>{"Start(1)", "End(1)"}));
    }
    {
        // HTTP/1.1: the server is asked to close, and its chunked reply arrives decoded.
        HttpClient http;
        http.SetText(TESSARO_HTTP_HTTP_VERSION, "HTTP/1.1");
        ASSERT_EQ(http.Fetch(Url("/request")), 0) << http.Error();
        EXPECT_EQ(http.Header("Transfer-Encoding"), "chunked");
        EXPECT_EQ(http.Body(),
                  "GET /request HTTP/1.1\r\n" + host + kAgentLine + "Connection: close\r\n\r\n");
    }
    {
        // Through a proxy the request line holds the whole URL, the port only when not 80;
        // nginx itself stands in as the proxy here, to show what a proxy receives.
        HttpClient http;
        http.SetText(TESSARO_HTTP_PROXY_SERVER, kLoopback);
        http.Set(TESSARO_HTTP_PROXY_PORT, nginx.Port());
        ASSERT_EQ(http.Fetch("http://server1:8080/request"), 0) << http.Error();
        EXPECT_EQ(
            http.Body().rfind("GET http://server1:8080/request HTTP/1.0\r\nhost: server1\r\n", 0),
            0u)
            << http.Body();
        http.rec.Clear();
        ASSERT_EQ(http.Fetch("http://server1/request"), 0) << http.Error();
        EXPECT_EQ(http.Body().rfind("GET http://server1/request HTTP/1.0\r\n", 0), 0u)
            << http.Body();
    }
}

TEST_F(HttpNginx, StaticFilesArriveByteForByte) {
    std::filesystem::create_directories(Www("files"));
    for (const size_t size :
         {size_t{1}, size_t{2047}, size_t{65535}, size_t{65536}, size_t{(1 << 20) + 7}}) {
        const std::string name = "files/" + std::to_string(size) + ".bin";
        const std::string bytes = RandomBytes(size, static_cast<uint32_t>(size));
        WriteFile(Www(name), bytes);
        HttpClient http;
        const std::string local = Scratch(std::to_string(size));
        http.SetText(TESSARO_HTTP_LOCAL_FILE, local);
        ASSERT_EQ(http.Fetch(Url("/" + name)), 0) << size << ": " << http.Error();
        EXPECT_EQ(http.Str(TESSARO_HTTP_STATUS_LINE), "HTTP/1.1 200 OK");
        EXPECT_TRUE(http.Body() == bytes) << size;
        EXPECT_TRUE(ReadFile(local) == bytes) << size;
        const RecordedEvent* last = http.rec.Last(TESSARO_HTTP_TRANSFER);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->values[1], static_cast<intptr_t>(size));
        EXPECT_EQ(http.Header("Content-Length"), std::to_string(size));
    }
    {
        // No body byte, no file.
        WriteFile(Www("files/empty.bin"), "");
        HttpClient http;
        http.SetText(TESSARO_HTTP_LOCAL_FILE, Scratch("empty"));
        ASSERT_EQ(http.Fetch(Url("/files/empty.bin")), 0) << http.Error();
        EXPECT_EQ(http.Count(TESSARO_HTTP_TRANSFER), 0u);
        EXPECT_FALSE(std::filesystem::exists(Scratch("empty")));
    }
    {
        // HEAD: the header of the GET, no body even though its length is announced.
        HttpClient http;
        http.SetText(TESSARO_HTTP_URL, Url("/files/65536.bin"));
        http.SetText(TESSARO_HTTP_LOCAL_FILE, Scratch("head"));
        ASSERT_EQ(http.Action(TESSARO_HTTP_ACTION_HEAD), 0) << http.Error();
        EXPECT_EQ(http.Header("Content-Length"), "65536");
        EXPECT_EQ(http.Count(TESSARO_HTTP_TRANSFER), 0u);
        EXPECT_FALSE(std::filesystem::exists(Scratch("head")));
    }
    {
        // 100 MiB, into LocalFile only (no recorder holding a second copy).
        const size_t size = size_t{100} << 20;
        const std::string bytes = RandomBytes(size, 100);
        WriteFile(Www("files/big.bin"), bytes);
        HttpClient http(0, nullptr);
        http.SetText(TESSARO_HTTP_LOCAL_FILE, Scratch("big"));
        ASSERT_EQ(http.Fetch(Url("/files/big.bin")), 0) << http.Error();
        EXPECT_TRUE(ReadFile(Scratch("big")) == bytes);
        std::filesystem::remove(Scratch("big"));
    }
}

TEST_F(HttpNginx, PostIsEchoedAndPutStoresThroughDav) {
    const std::string file = Scratch("upload");
    const std::string fileBytes = RandomBytes(5000, 7);
    WriteFile(file, fileBytes);
    {
        HttpClient http;
        if (http.Fetch(Url("/echo")) != 0) GTEST_SKIP() << "nginx's echo module is not installed";
    }
    {
        HttpClient http;
        http.SetText(TESSARO_HTTP_URL, Url("/echo"));
        http.SetData(TESSARO_HTTP_POST_DATA, std::string("post\0data\n", 10));
        http.SetText(TESSARO_HTTP_ATTACHED_FILE, file);
        http.SetText(TESSARO_HTTP_CONTENT_TYPE, "application/octet-stream");
        ASSERT_EQ(http.Action(TESSARO_HTTP_ACTION_POST), 0) << http.Error();
        EXPECT_TRUE(http.Body() == std::string("post\0data\n", 10) + fileBytes);
        EXPECT_EQ(http.Directions(), (std::vector<std::string>{"Start(0)", "Start(0)", "End(0)",
                                                               "Start(1)", "End(1)"}));
        const std::vector<intptr_t> uploaded = http.Uploaded();
        ASSERT_FALSE(uploaded.empty());
        EXPECT_EQ(uploaded.back(), 5000);
        EXPECT_NE(std::find(uploaded.begin(), uploaded.end(), 2048), uploaded.end());
    }
    const std::string big = Scratch("put");
    const std::string putBytes = RandomBytes((1 << 20) + 7, 8);
    WriteFile(big, putBytes);
    const std::string target = "/dav/" + TestName() + ".bin";
    std::filesystem::remove(Www(target.substr(1)));
    for (const char* status : {"HTTP/1.1 201 Created", "HTTP/1.1 204 No Content"}) {
        HttpClient http;
        http.SetText(TESSARO_HTTP_URL, Url(target));
        http.SetText(TESSARO_HTTP_ATTACHED_FILE, big);
        ASSERT_EQ(http.Action(TESSARO_HTTP_ACTION_PUT), 0) << http.Error();
        EXPECT_EQ(http.Str(TESSARO_HTTP_STATUS_LINE), status);
        EXPECT_TRUE(ReadFile(Www(target.substr(1))) == putBytes);
    }
    {
        // The file is checked before anything is sent.
        HttpClient http;
        http.SetText(TESSARO_HTTP_URL, Url(target));
        http.SetText(TESSARO_HTTP_ATTACHED_FILE, Scratch("missing"));
        EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_PUT), TESSARO_FILE_OPEN_FAILED);
        EXPECT_EQ(http.Error(), "Can't open attached file for reading.");
        EXPECT_EQ(http.Count(TESSARO_HTTP_CONNECT_DONE), 0u);
    }
}

TEST_F(HttpNginx, StatusesOutside2xxFailWithTheirText) {
    {
        HttpClient http;
        http.SetText(TESSARO_HTTP_LOCAL_FILE, Scratch("404"));
        EXPECT_EQ(http.Fetch(Url("/missing.html")), TESSARO_HTTP_STATUS_NOT_OK);
        EXPECT_EQ(http.Error(), "404 Not Found");
        // Header and body of the refusal are still reported and written.
        EXPECT_EQ(http.Header("Server").rfind("nginx", 0), 0u);
        EXPECT_NE(http.Body().find("404 Not Found"), std::string::npos);
        EXPECT_EQ(ReadFile(Scratch("404")), http.Body());
    }
    struct Case {
        const char* url;
        const char* user;
        const char* password;
        intptr_t code;
    };
    const Case cases[] = {
        {"/private/secret.txt", "", "", TESSARO_HTTP_STATUS_NOT_OK},
        {"/private/secret.txt", "webuser", "wrong", TESSARO_HTTP_STATUS_NOT_OK},
        {"/private/secret.txt", "webuser", "webpw", 0},
    };
    for (const Case& c : cases) {
        HttpClient http;
        http.SetText(TESSARO_HTTP_URL, Url(c.url));
        http.SetText(TESSARO_HTTP_USER, c.user);
        http.SetText(TESSARO_HTTP_PASSWORD, c.password);
        EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_GET), c.code) << c.user << ":" << c.password;
        if (c.code == 0) {
            EXPECT_EQ(http.Body(), NginxPeer::kSecretBody);
        } else {
            EXPECT_EQ(http.Error(), "401 Unauthorized");
        }
    }
    HttpClient http;
    const std::string withCredentials =
        "http://webuser:webpw@" + std::string(kLoopback) + ":" + std::to_string(nginx.Port());
    ASSERT_EQ(http.Fetch(withCredentials + "/private/secret.txt"), 0) << http.Error();
    EXPECT_EQ(http.Body(), NginxPeer::kSecretBody);
}

TEST_F(HttpNginx, RequestsGoThroughTheProxy) {
    TESSARO_SKIP_WITHOUT(proxy);
    {
        HttpClient http;
        UseProxy(http);
        ASSERT_EQ(http.Fetch(Url("/index.html")), 0) << http.Error();
        EXPECT_EQ(http.Body(), NginxPeer::kIndexBody);
        EXPECT_NE(http.Header("Via").find("tinyproxy"), std::string::npos);
    }
    {
        HttpClient http;
        UseProxy(http);
        http.SetText(TESSARO_HTTP_URL, Url("/private/secret.txt"));
        EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_GET), TESSARO_HTTP_STATUS_NOT_OK);
        http.SetText(TESSARO_HTTP_USER, "webuser");
        http.SetText(TESSARO_HTTP_PASSWORD, "webpw");
        http.rec.Clear();
        ASSERT_EQ(http.Action(TESSARO_HTTP_ACTION_GET), 0) << http.Error();
        EXPECT_EQ(http.Body(), NginxPeer::kSecretBody);
    }
    {
        HttpClient http;
        UseProxy(http);
        http.SetText(TESSARO_HTTP_URL, Url("/echo"));
        http.SetData(TESSARO_HTTP_POST_DATA, "through the proxy");
        ASSERT_EQ(http.Action(TESSARO_HTTP_ACTION_POST), 0) << http.Error();
        EXPECT_EQ(http.Body(), "through the proxy");
    }
}

TEST_F(HttpNginx, LocalFileProblemsAreReportedWithoutEndingTheRequest) {
    HttpClient http;
    http.SetText(TESSARO_HTTP_LOCAL_FILE, Scratch("no-such-dir") + "/file");
    ASSERT_EQ(http.Fetch(Url("/index.html")), 0);
    EXPECT_EQ(http.Error(), "Can't open local file for writing.");
    const RecordedEvent* error = http.rec.Last(TESSARO_HTTP_ERROR);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->values[0], 0);
    EXPECT_EQ(error->bytes[1], "Can't open local file for writing.");
    EXPECT_EQ(http.Count(TESSARO_HTTP_ERROR), 1u);  // one attempt per response
}

TEST_F(HttpNginx, AFailedConnectReturnsItsWinsockError) {
    HttpClient http;
    // Port 9 (discard) has no server on this loopback.
    EXPECT_EQ(http.Fetch("http://127.0.0.1:9/"), 10061);
    const RecordedEvent* done = http.rec.Last(TESSARO_HTTP_CONNECT_DONE);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->values[0], 10061);
}

}  // namespace
}  // namespace tessaro::test
