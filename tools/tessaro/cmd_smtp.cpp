// `tessaro smtp send`: one message through the SMTP component.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "instance.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Sends one message and reports how it went. RunSmtp checks the arguments; Send creates the
// instance, copies the options into its properties in one chain that ends with the send action,
// and prints the server's reply or the first error. OnEvent runs beside this and prints errors as
// they are reported, and the protocol trace if the Session flag asks for it. That Session is a
// local of Send passed as the cookie, so it must stay alive until SMTP_Close.
struct Session {
    bool trace = false;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    const auto* session = reinterpret_cast<const Session*>(cookie);
    if (event == TESSARO_SMTP_PROTOCOL_TRACE && session->trace)
        PrintTrace(values[0], reinterpret_cast<const char*>(values[1]));
    if (event == TESSARO_SMTP_ERROR)
        std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]),
                     reinterpret_cast<const char*>(values[1]));
    return 0;
}

int Send(const MailOptions& options) {
    if (!options.Has("host") || !options.Has("from") || !options.Has("to")) {
        std::fputs(UsageOf("smtp"), stderr);
        return 2;
    }
    Session session{options.Has("trace")};
    TessaroInstance* smtp = SMTP_Init(reinterpret_cast<intptr_t>(&session), &OnEvent);
    // Past this check Send has a single exit, which is what guarantees the close; a return added
    // in between would leak the instance.
    if (!smtp) {
        std::fprintf(stderr, "tessaro smtp: could not create the instance\n");
        return 1;
    }
    std::string failed;
    auto set = [&](int32_t id, intptr_t value) {
        const intptr_t code = SMTP_Set(smtp, id, 0, value, 0);
        // Keeps the first failure only, since that is the one that explains why the send did not
        // happen.
        if (code != 0 && failed.empty()) {
            const char* error = SMTP_GetLastError(smtp);
            failed = "[" + std::to_string(code) + "] " + (error ? error : "");
        }
        return code == 0;
    };
    auto text = [&](int32_t id, const std::string& value) {
        return set(id, reinterpret_cast<intptr_t>(value.c_str()));
    };
    std::string headers;
    // Each line gets its own line end: "X-A: 1" and "X-B: 2" become "X-A: 1\r\nX-B: 2\r\n".
    for (const auto& line : options.All("header")) headers += line + "\r\n";
    std::string body = options.Get("body");
    // A lone dash takes the body from standard input, read to its end before any property is set.
    if (body == "-") body = ReadAll(stdin);
    // The first refusal skips everything after it, so the action at the end runs only with all
    // properties accepted.
    const bool ok =
        text(TESSARO_SMTP_REMOTE_HOST, options.Get("host")) &&
        set(TESSARO_SMTP_REMOTE_PORT, options.Number("port", 25)) &&
        set(TESSARO_SMTP_USE_EXTENDED_HELLO, options.Has("no-ehlo") ? 0 : 1) &&
        text(TESSARO_SMTP_HELLO_DOMAIN, options.Get("helo")) &&
        text(TESSARO_SMTP_FROM, options.Get("from")) && text(TESSARO_SMTP_TO, options.Get("to")) &&
        text(TESSARO_SMTP_CC, options.Get("cc")) && text(TESSARO_SMTP_BCC, options.Get("bcc")) &&
        text(TESSARO_SMTP_SUBJECT, options.Get("subject")) &&
        text(TESSARO_SMTP_DATE, options.Get("date")) &&
        text(TESSARO_SMTP_REPLY_TO, options.Get("reply-to")) &&
        text(TESSARO_SMTP_OTHER_HEADERS, headers) && text(TESSARO_SMTP_BODY_TEXT, body) &&
        text(TESSARO_SMTP_ATTACHED_FILE, options.Get("attach")) &&
        set(TESSARO_SMTP_ACTION, TESSARO_SMTP_ACTION_SEND);
    if (ok) {
        // The text belongs to the instance, so it is printed before the disconnect and the close.
        const char* reply =
            reinterpret_cast<const char*>(SMTP_Get(smtp, TESSARO_SMTP_SERVER_REPLY, 0, nullptr));
        std::printf("sent: %s\n", reply ? reply : "");
        SMTP_Set(smtp, TESSARO_SMTP_ACTION, 0, TESSARO_SMTP_ACTION_DISCONNECT, 0);
    } else {
        std::fprintf(stderr, "tessaro smtp: %s\n", failed.c_str());
    }
    SMTP_Close(smtp);
    return ok ? 0 : 1;
}

}  // namespace

int RunSmtp(int argc, char** argv) {
    if (argc < 1 || std::string(argv[0]) != "send") {
        std::fputs(UsageOf("smtp"), stderr);
        return 2;
    }
    // argv[0] was "send", so argc - 1 cannot be negative.
    const MailOptions options(argc - 1, argv + 1, {"trace", "no-ehlo"});
    if (!options.error.empty() || !options.positional.empty()) {
        std::fprintf(stderr, "tessaro smtp: %s\n%s",
                     options.error.empty() ? "unexpected argument" : options.error.c_str(),
                     UsageOf("smtp"));
        return 2;
    }
    return Send(options);
}

}  // namespace tessaro::cli
