// The library's side of the mail benchmark (run.sh): prints the seconds one run took.
//   mail_bench smtp PORT COUNT BYTES   COUNT messages of BYTES body bytes over one connection
//   mail_bench pop PORT USER PASSWORD FILE   RETR of message 1 into FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessaro/tessaro.h"

namespace {

// Times sending a series of mails over SMTP or retrieving one over POP, with a server on this
// machine. Both paths fill in an instance's settings, start the clock, run the actions one by one
// and stop it after the disconnect. Each send or retrieve call returns a result code directly, so
// no event handling is needed and the callback just answers 0. A failure goes to standard error,
// and the time alone to standard output.
constexpr const char* kLoopback = "127.0.0.1";
constexpr size_t kLineLength = 76;

intptr_t TESSARO_CALL Ignore(intptr_t, int32_t, int32_t, intptr_t*, int32_t*) {
    return 0;
}

// Gives the address of the string's buffer, so the string has to stay alive and unchanged while
// the library may read it.
intptr_t Text(const std::string& s) {
    return reinterpret_cast<intptr_t>(s.c_str());
}

// The body run.sh gives Python as well: lines of 76 characters.
std::string Body(size_t bytes) {
    // Line ends count towards the size, and the last one may push it slightly past the request.
    // For 100 bytes, the first line adds 76 + 2 = 78, the second is cut to 22 and adds 24, which
    // makes 102. The letter changes from line to line and starts again at 'a' after 26 lines; 0
    // bytes give an empty body.
    std::string body;
    for (size_t line = 0; body.size() < bytes; ++line) {
        std::string text(kLineLength, static_cast<char>('a' + line % 26));
        body += text.substr(0, std::min(kLineLength, bytes - body.size())) + "\r\n";
    }
    return body;
}

// Prints the failed step with its code and returns 1, so callers can return its result as the exit
// code. The error text may be null.
int Fail(const char* what, intptr_t code, const char* error) {
    std::fprintf(stderr, "mail_bench: %s: %ld %s\n", what, static_cast<long>(code),
                 error ? error : "");
    return 1;
}

// All messages share one set of settings, made before the clock starts, so building the body is
// not measured. There is no separate connect step: what the first send needs to reach the server
// falls within the timed part.
int Smtp(int port, int count, size_t bytes) {
    TessaroInstance* smtp = SMTP_Init(0, &Ignore);
    const std::string host = kLoopback, from = "bench@example.com", to = "sink@example.com",
                      subject = "benchmark message", body = Body(bytes);
    SMTP_Set(smtp, TESSARO_SMTP_REMOTE_HOST, 0, Text(host), 0);
    SMTP_Set(smtp, TESSARO_SMTP_REMOTE_PORT, 0, port, 0);
    SMTP_Set(smtp, TESSARO_SMTP_FROM, 0, Text(from), 0);
    SMTP_Set(smtp, TESSARO_SMTP_TO, 0, Text(to), 0);
    SMTP_Set(smtp, TESSARO_SMTP_SUBJECT, 0, Text(subject), 0);
    SMTP_Set(smtp, TESSARO_SMTP_BODY_TEXT, 0, Text(body), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const intptr_t code = SMTP_Set(smtp, TESSARO_SMTP_ACTION, 0, TESSARO_SMTP_ACTION_SEND, 0);
        if (code != 0) return Fail("send", code, SMTP_GetLastError(smtp));
    }
    // Ends the session that was kept across the sends; its cost is included in the time.
    SMTP_Set(smtp, TESSARO_SMTP_ACTION, 0, TESSARO_SMTP_ACTION_DISCONNECT, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SMTP_Close(smtp);
    std::printf("%.6f\n", seconds);
    return 0;
}

// Unlike Smtp, this connects with an action of its own, so a refused logon is reported as
// "connect" and a missing message as "retrieve". The target file is set beforehand because the
// retrieve writes there.
int Pop(int port, const std::string& user, const std::string& password, const std::string& file) {
    TessaroInstance* pop = POP_Init(0, &Ignore);
    const std::string host = kLoopback;
    POP_Set(pop, TESSARO_POP_REMOTE_HOST, 0, Text(host), 0);
    POP_Set(pop, TESSARO_POP_REMOTE_PORT, 0, port, 0);
    POP_Set(pop, TESSARO_POP_USER, 0, Text(user), 0);
    POP_Set(pop, TESSARO_POP_PASSWORD, 0, Text(password), 0);
    POP_Set(pop, TESSARO_POP_LOCAL_FILE, 0, Text(file), 0);
    POP_Set(pop, TESSARO_POP_MESSAGE_NUMBER, 0, 1, 0);
    const auto start = std::chrono::steady_clock::now();
    intptr_t code = POP_Set(pop, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_CONNECT, 0);
    if (code != 0) return Fail("connect", code, POP_GetLastError(pop));
    code = POP_Set(pop, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_RETRIEVE, 0);
    if (code != 0) return Fail("retrieve", code, POP_GetLastError(pop));
    POP_Set(pop, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_DISCONNECT, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    POP_Close(pop);
    std::printf("%.6f\n", seconds);
    return 0;
}

}  // namespace

// The argument count is checked together with the mode, so a known mode with too few arguments
// ends at the usage line too.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "smtp" && argc == 5)
        return Smtp(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10));
    if (mode == "pop" && argc == 6) return Pop(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: mail_bench smtp PORT COUNT BYTES | pop PORT USER PASSWORD FILE\n");
    return 2;
}
