// `tessaro http get|head|post|put URL`: one request through the HTTP component.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "terminal.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Sends one HTTP request described by the command line. Parse turns the arguments into Options,
// and Run copies these into the component through Client before setting the action that performs
// the request. While it is carried out, OnEvent prints the response head, writes the body to
// stdout or updates a progress bar, as decided by the flags Run put in the Session. Run returns 2
// when a setting is refused and 1 when the request itself fails.
constexpr const char* kPasswordVariable = "TESSARO_HTTP_PASSWORD";
constexpr int kProxyDefaultPort = 8080;
constexpr double kBarInterval = 0.1;  // seconds between progress redraws
constexpr double kMiB = 1024.0 * 1024.0;

// Values straight from the command line; an empty string means that the option was not given, and
// Client::Text then leaves the component's setting untouched.
struct Options {
    std::string method, url, out, proxy, user, data, dataFile, type, version;
    std::vector<std::string> headers;
    bool showHead = false;
};

// The link between Run and OnEvent. It must outlive the Client, because its address is the cookie
// for the callbacks.
struct Session {
    TessaroInstance* instance = nullptr;
    bool printHead = false;
    bool statusShown = false;
    bool printBody = false;
    bool bar = false;
    int64_t contentLength = -1;
    int64_t received = 0;
    // Taken when Run creates the Session, so the displayed rate is an average that includes the
    // time spent connecting.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // Being a full second below zero, it lets the first Draw pass the interval test at once.
    double lastDraw = -1;

    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Throttled to one redraw per kBarInterval unless last is set. With 5 MiB of 20 MiB received
    // in 2 seconds it shows 2.5 MiB/s and 25%; without a positive content length the percentage is
    // left out, which also prevents a division by zero.
    void Draw(bool last) {
        const double t = Elapsed();
        if (!last && t - lastDraw < kBarInterval) return;
        lastDraw = t;
        const double rate = t > 0 ? static_cast<double>(received) / t / kMiB : 0;
        if (contentLength > 0)
            std::fprintf(stderr, "\r%10.1f MiB  %8.1f MiB/s  %3d%%",
                         static_cast<double>(received) / kMiB, rate,
                         static_cast<int>(received * 100 / contentLength));
        else
            std::fprintf(stderr, "\r%10.1f MiB  %8.1f MiB/s", static_cast<double>(received) / kMiB,
                         rate);
        if (last) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

// Header names compare without regard to case: setting bit 0x20 maps 'L' (0x4C) to 'l' (0x6C). The
// folding is meant for names made of letters and hyphens, not for arbitrary bytes.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    // The loop stops at the end of the shorter string, so this is true only if both ended
    // together; "Content" does not match "Content-Length".
    return *a == *b;
}

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    auto* session = reinterpret_cast<Session*>(cookie);
    const auto text = [&](int i) { return reinterpret_cast<const char*>(values[i]); };
    switch (event) {
        case TESSARO_HTTP_ERROR:
            std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]), text(1));
            break;
        case TESSARO_HTTP_HEADER:
            // Recorded even when headers are not printed, because the progress bar needs it.
            if (SameName(text(0), "Content-Length")) session->contentLength = std::atoll(text(1));
            if (!session->printHead) break;
            // The status line has no event of its own here, so it is fetched and printed ahead of
            // the first header. This needs session->instance, which Run sets before starting the
            // request.
            if (!session->statusShown) {
                session->statusShown = true;
                std::printf("%s\r\n",
                            reinterpret_cast<const char*>(
                                HTTP_Get(session->instance, TESSARO_HTTP_STATUS_LINE, 0, nullptr)));
            }
            // A header without a name is printed as a continuation of the previous one, indented
            // by a tab.
            if (*text(0))
                std::printf("%s: %s\r\n", text(0), text(1));
            else
                std::printf("\t%s\r\n", text(1));
            break;
        case TESSARO_HTTP_START_TRANSFER:
            // Ends the printed head with the blank line that separates it from the body; the flush
            // pushes it out before body data follows.
            if (values[0] == 1 && session->printHead) std::printf("\r\n");
            std::fflush(stdout);
            break;
        case TESSARO_HTTP_TRANSFER:
            // Only transfers with 1 in the first slot are counted and printed, the same value that
            // marks the end of the head above.
            if (values[0] != 1) break;
            session->received = values[1];
            if (session->printBody)
                std::fwrite(text(2), 1, static_cast<size_t>(lengths[2]), stdout);
            if (session->bar) session->Draw(false);
            break;
        default:
            break;
    }
    return 0;
}

// Accepts options and the URL in any order after the method. Returns false, which leads to the
// usage text, on an unknown option, a missing value, a second URL or no URL.
bool Parse(int argc, char** argv, Options* o) {
    if (argc < 2) return false;
    o->method = argv[0];
    if (o->method != "get" && o->method != "head" && o->method != "post" && o->method != "put")
        return false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value it consumes, so the loop never sees the value as an argument.
        // This also lets a value begin with '-', as in "--data -5".
        const auto value = [&](std::string* to) {
            if (i + 1 >= argc) return false;
            *to = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "-o")
            ok = value(&o->out);
        else if (arg == "--proxy")
            ok = value(&o->proxy);
        else if (arg == "-u")
            ok = value(&o->user);
        else if (arg == "--data")
            ok = value(&o->data);
        else if (arg == "--data-file")
            ok = value(&o->dataFile);
        else if (arg == "--type")
            ok = value(&o->type);
        else if (arg == "--version")
            ok = value(&o->version);
        else if (arg == "--header") {
            std::string line;
            ok = value(&line);
            o->headers.push_back(line);
        } else if (arg == "-i")
            o->showHead = true;
        else if (arg.rfind("-", 0) == 0 || !o->url.empty())
            ok = false;
        else
            o->url = arg;
        if (!ok) return false;
    }
    return !o->url.empty();
}

class Client {
public:
    explicit Client(Session* session)
        : http_(HTTP_Init(reinterpret_cast<intptr_t>(session), &OnEvent)) {}
    ~Client() { HTTP_Close(http_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Valid() const { return http_ != nullptr; }
    TessaroInstance* Handle() const { return http_; }
    intptr_t Set(int32_t id, intptr_t value, int32_t length = 0) {
        const intptr_t code = HTTP_Set(http_, id, 0, value, length);
        if (code != 0) Report(code);
        return code;
    }
    // Treats an empty value as success without calling the component, so Run can pass optional
    // settings unconditionally.
    bool Text(int32_t id, const std::string& value) {
        return value.empty() || Set(id, reinterpret_cast<intptr_t>(value.c_str())) == 0;
    }
    void Report(intptr_t code) {
        const char* error = HTTP_GetLastError(http_);
        std::fprintf(stderr, "tessaro http: [%ld] %s\n", static_cast<long>(code),
                     error ? error : "");
    }

private:
    TessaroInstance* http_;
};

int Run(const Options& o) {
    Session session;
    // The head is the whole result of a head request, so it is printed there even without -i.
    session.printHead = o.method == "head" || o.showHead;
    session.printBody = o.out.empty() && o.method != "head";
    // The bar needs a terminal and a body that goes to a file, so it never mixes with a body
    // printed on the same screen.
    session.bar = !o.out.empty() && IsTerminal(stderr);
    // Keeps Windows from translating line ends in the body bytes; it has to happen before anything
    // is written.
    if (session.printBody) UseBinaryMode(stdout);
    Client http(&session);
    if (!http.Valid()) {
        std::fprintf(stderr, "tessaro http: could not create the instance\n");
        return 1;
    }
    session.instance = http.Handle();
    std::string user = o.user, password;
    // Splits at the first colon, so the password may contain colons: "joe:a:b" gives user "joe"
    // and password "a:b". The environment is consulted only when -u holds no colon.
    if (const size_t colon = user.find(':'); colon != std::string::npos) {
        password = user.substr(colon + 1);
        user = user.substr(0, colon);
    } else if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        password = fromEnvironment;
    }
    std::string headers;
    // The component receives the extra headers as one block, with each line ended by CRLF.
    for (const std::string& line : o.headers) headers += line + "\r\n";
    if (!http.Text(TESSARO_HTTP_URL, o.url) || !http.Text(TESSARO_HTTP_USER, user) ||
        !http.Text(TESSARO_HTTP_PASSWORD, password) || !http.Text(TESSARO_HTTP_LOCAL_FILE, o.out) ||
        !http.Text(TESSARO_HTTP_CONTENT_TYPE, o.type) ||
        !http.Text(TESSARO_HTTP_ATTACHED_FILE, o.dataFile) ||
        !http.Text(TESSARO_HTTP_HTTP_VERSION, o.version) ||
        !http.Text(TESSARO_HTTP_OTHER_HEADERS, headers))
        return 2;
    // Set directly rather than through Text because the data goes with an explicit length.
    if (!o.data.empty() &&
        http.Set(TESSARO_HTTP_POST_DATA, reinterpret_cast<intptr_t>(o.data.data()),
                 static_cast<int32_t>(o.data.size())) != 0)
        return 2;
    if (!o.proxy.empty()) {
        std::string host = o.proxy;
        int port = kProxyDefaultPort;
        // Splits at the last colon: "proxy:3128" gives port 3128 and host "proxy". The port must
        // be read before resize cuts it off.
        if (const size_t colon = host.rfind(':'); colon != std::string::npos) {
            port = std::atoi(host.c_str() + colon + 1);
            host.resize(colon);
        }
        if (!http.Text(TESSARO_HTTP_PROXY_SERVER, host) ||
            http.Set(TESSARO_HTTP_PROXY_PORT, port) != 0)
            return 2;
    }
    const intptr_t action = o.method == "get"    ? TESSARO_HTTP_ACTION_GET
                            : o.method == "head" ? TESSARO_HTTP_ACTION_HEAD
                            : o.method == "post" ? TESSARO_HTTP_ACTION_POST
                                                 : TESSARO_HTTP_ACTION_PUT;
    const intptr_t code = http.Set(TESSARO_HTTP_ACTION, action);
    // Pushes out the buffered body before the last bar line or the exit code.
    std::fflush(stdout);
    // Forces the final figures and the newline, even if the last transfer event fell within the
    // redraw interval.
    if (session.bar) session.Draw(true);
    return code == 0 ? 0 : 1;
}

}  // namespace

int RunHttp(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, &options)) return UsageError("http");
    return Run(options);
}

}  // namespace tessaro::cli
