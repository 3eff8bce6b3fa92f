// HTTP's properties without a server: URL splitting, Basic authorisation, the values that may
// not reach the request head, and the checks made before any connection.
#include <gtest/gtest.h>

#include <string>

#include "http_client.h"

namespace tessaro::test {
namespace {

struct UrlCase {
    const char* url;
    const char* scheme;
    const char* server;
    intptr_t port;
    const char* path;
    const char* user;
    const char* password;
};

TEST(HttpValues, UrlSplitsIntoItsParts) {
    const UrlCase cases[] = {
        {"http://server1/", "http", "server1", 80, "/", "", ""},
        {"http://alice:secret@server1:8080/a/b?c", "http", "server1", 8080, "/a/b?c", "alice",
         "secret"},
        {"http://bob@server2", "http", "server2", 80, "/", "bob", ""},
        {"ftp://files.example:21/pub", "ftp", "files.example", 21, "/pub", "", ""},
        {"http://server3:/x", "http", "server3", 0, "/x", "", ""},
        {"//server4/y", "http", "server4", 80, "/y", "", ""},
        {"http://u:p@server5:9/", "http", "server5", 9, "/", "u", "p"},
    };
    for (const UrlCase& c : cases) {
        HttpClient http;
        ASSERT_EQ(http.SetText(TESSARO_HTTP_URL, c.url), 0) << c.url << ": " << http.Error();
        EXPECT_EQ(http.Str(TESSARO_HTTP_URL), c.url);
        EXPECT_EQ(http.Str(TESSARO_HTTP_URL_SCHEME), c.scheme) << c.url;
        EXPECT_EQ(http.Str(TESSARO_HTTP_URL_SERVER), c.server) << c.url;
        EXPECT_EQ(http.Get(TESSARO_HTTP_URL_PORT), c.port) << c.url;
        EXPECT_EQ(http.Str(TESSARO_HTTP_URL_PATH), c.path) << c.url;
        EXPECT_EQ(http.Str(TESSARO_HTTP_USER), c.user) << c.url;
        EXPECT_EQ(http.Str(TESSARO_HTTP_PASSWORD), c.password) << c.url;
    }
}

TEST(HttpValues, CredentialsStayWithTheirServer) {
    HttpClient http;
    ASSERT_EQ(http.SetText(TESSARO_HTTP_URL, "http://webuser:webpw@server1/a"), 0);
    EXPECT_EQ(http.Str(TESSARO_HTTP_AUTHORIZATION), "Basic d2VidXNlcjp3ZWJwdw==");
    // A URL without "//" keeps the server, and with it the credentials.
    ASSERT_EQ(http.SetText(TESSARO_HTTP_URL, "page.html"), 0);
    EXPECT_EQ(http.Str(TESSARO_HTTP_URL_SERVER), "server1");
    EXPECT_EQ(http.Str(TESSARO_HTTP_URL_PATH), "/");
    EXPECT_EQ(http.Str(TESSARO_HTTP_USER), "webuser");
    // Another server: they are gone before its own user information is read.
    ASSERT_EQ(http.SetText(TESSARO_HTTP_URL, "http://other/"), 0);
    EXPECT_EQ(http.Str(TESSARO_HTTP_USER), "");
    EXPECT_EQ(http.Str(TESSARO_HTTP_PASSWORD), "");
    EXPECT_EQ(http.Str(TESSARO_HTTP_AUTHORIZATION), "");
}

TEST(HttpValues, AuthorizationNeedsUserAndPassword) {
    HttpClient http;
    http.SetText(TESSARO_HTTP_USER, "webuser");
    EXPECT_EQ(http.Str(TESSARO_HTTP_AUTHORIZATION), "");
    http.SetText(TESSARO_HTTP_PASSWORD, "webpw");
    EXPECT_EQ(http.Str(TESSARO_HTTP_AUTHORIZATION), "Basic d2VidXNlcjp3ZWJwdw==");
    // Longer than one base64 line of the encoder: still one value.
    http.SetText(TESSARO_HTTP_PASSWORD, std::string(100, 'p'));
    const std::string auth = http.Str(TESSARO_HTTP_AUTHORIZATION);
    EXPECT_EQ(auth.size(), 6u + 4 * ((8 + 100 + 2) / 3));
    EXPECT_EQ(auth.find_first_of("\r\n"), std::string::npos);
    http.SetText(TESSARO_HTTP_AUTHORIZATION, "Bearer token");
    EXPECT_EQ(http.Str(TESSARO_HTTP_AUTHORIZATION), "Bearer token");
}

TEST(HttpValues, NothingThatReachesTheHeadMayBreakItsLines) {
    const int32_t properties[] = {
        TESSARO_HTTP_ACCEPT,     TESSARO_HTTP_AUTHORIZATION, TESSARO_HTTP_CONTENT_TYPE,
        TESSARO_HTTP_FROM,       TESSARO_HTTP_HTTP_VERSION,  TESSARO_HTTP_IF_MODIFIED_SINCE,
        TESSARO_HTTP_PASSWORD,   TESSARO_HTTP_PRAGMA,        TESSARO_HTTP_PROXY_SERVER,
        TESSARO_HTTP_REFERER,    TESSARO_HTTP_URL_PATH,      TESSARO_HTTP_URL_SCHEME,
        TESSARO_HTTP_URL_SERVER, TESSARO_HTTP_USER,          TESSARO_HTTP_USER_AGENT,
        TESSARO_HTTP_URL,
    };
    for (const int32_t id : properties) {
        for (const char* bad : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
            HttpClient http;
            const std::string before = http.Str(id);
            EXPECT_EQ(http.SetText(id, bad), TESSARO_HTTP_LINE_BREAK) << id;
            EXPECT_NE(http.Error().find("must not contain CR, LF or NUL"), std::string::npos)
                << id << ": " << http.Error();
            EXPECT_EQ(http.Str(id), before) << id;
        }
    }
    HttpClient http;
    // Header lines with their line ends are what OtherHeaders is for; an empty line inside
    // would end the head and start a body or a second request.
    EXPECT_EQ(http.SetText(TESSARO_HTTP_OTHER_HEADERS, "X-A: 1\r\nX-B: 2\r\n\r\n"), 0);
    for (const char* bad :
         {"X-A: 1\r\n\r\nGET /evil HTTP/1.0", "X-A: 1\n\nX-B: 2", "\r\nX-A: 1", "X-A: 1\rX-B: 2"}) {
        EXPECT_EQ(http.SetText(TESSARO_HTTP_OTHER_HEADERS, bad), TESSARO_HTTP_LINE_BREAK) << bad;
        EXPECT_EQ(http.Str(TESSARO_HTTP_OTHER_HEADERS), "X-A: 1\r\nX-B: 2\r\n\r\n");
    }
    // A port wider than 16 bits is refused, never wrapped round to another port.
    EXPECT_EQ(http.SetText(TESSARO_HTTP_URL, "http://h:70000/"), TESSARO_PORT_OUT_OF_RANGE);
    EXPECT_EQ(http.Set(TESSARO_HTTP_URL_PORT, 70000), TESSARO_PORT_OUT_OF_RANGE);
    EXPECT_EQ(http.Set(TESSARO_HTTP_PROXY_PORT, -1), TESSARO_PORT_OUT_OF_RANGE);
    EXPECT_EQ(http.Get(TESSARO_HTTP_URL_PORT), 80);
}

TEST(HttpValues, DefaultsResetAndTheChecksBeforeAnyConnection) {
    HttpClient http;
    EXPECT_EQ(http.Str(TESSARO_HTTP_HTTP_VERSION), "HTTP/1.0");
    EXPECT_EQ(http.Str(TESSARO_HTTP_USER_AGENT), "Corvane's HTTP Control");
    EXPECT_EQ(http.Str(TESSARO_HTTP_URL_PATH), "/");
    EXPECT_EQ(http.Str(TESSARO_HTTP_URL_SCHEME), "http");
    EXPECT_EQ(http.Get(TESSARO_HTTP_URL_PORT), 80);
    EXPECT_EQ(http.Get(TESSARO_HTTP_PROXY_PORT), 80);
    EXPECT_EQ(http.Get(TESSARO_HTTP_SOCKET_HANDLE), -1);
    EXPECT_EQ(http.Get(TESSARO_HTTP_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED), 1);

    EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_GET), TESSARO_HTTP_NO_SERVER);
    EXPECT_EQ(http.Error(), "No server specified in URL");
    http.SetText(TESSARO_HTTP_URL, "https://server1/");
    EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_GET), TESSARO_HTTP_BAD_SCHEME);
    EXPECT_EQ(http.Error(), "Specified URLScheme is invalid.");
    http.SetText(TESSARO_HTTP_URL_SCHEME, "HTTP");  // the scheme is compared exactly
    EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_POST), TESSARO_HTTP_BAD_SCHEME);
    EXPECT_EQ(http.Count(TESSARO_HTTP_CONNECT_DONE), 0u);

    http.SetText(TESSARO_HTTP_URL, "http://u:p@server1:81/x");
    http.SetText(TESSARO_HTTP_USER_AGENT, "agent");
    http.SetText(TESSARO_HTTP_PROXY_SERVER, "proxy");
    http.SetData(TESSARO_HTTP_POST_DATA, std::string("a\0b", 3));
    EXPECT_EQ(http.Data(TESSARO_HTTP_POST_DATA), std::string("a\0b", 3));
    EXPECT_EQ(http.Action(TESSARO_HTTP_ACTION_RESET), 0);
    for (const int32_t id :
         {TESSARO_HTTP_URL, TESSARO_HTTP_URL_SCHEME, TESSARO_HTTP_URL_SERVER, TESSARO_HTTP_URL_PATH,
          TESSARO_HTTP_USER, TESSARO_HTTP_AUTHORIZATION, TESSARO_HTTP_POST_DATA})
        EXPECT_EQ(http.Str(id), "") << id;
    EXPECT_EQ(http.Get(TESSARO_HTTP_URL_PORT), 80);
    EXPECT_EQ(http.Str(TESSARO_HTTP_USER_AGENT), "agent");
    EXPECT_EQ(http.Str(TESSARO_HTTP_PROXY_SERVER), "proxy");
    EXPECT_EQ(http.Get(TESSARO_HTTP_ACTION), 0);
    EXPECT_EQ(http.Set(9999, 1), -1);
}

}  // namespace
}  // namespace tessaro::test
