// `tessaro pop list|retr`: a mailbox through the POP component.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Runs one mailbox session from start to finish: RunPop checks the command and options, then Run
// connects and either lists message sizes or fetches one message. Run gets its numbers by reading
// properties, but header fields, body text, traces and errors reach the terminal through OnEvent.
// The Session flags are what the two share; the component hands their address back as the cookie,
// so the Session has to outlive the Mailbox. Mailbox owns the instance, and its destructor
// disconnects and closes on every way out of Run.
constexpr const char* kPasswordVariable = "TESSARO_POP_PASSWORD";

// Read by OnEvent for as long as the instance lives. printBody is off when --out names a file, so
// the body is not also written to standard output.
struct Session {
    bool trace = false;
    bool printBody = true;
};

// What values holds depends on the event: a slot is either a number or the address of a text, and
// text(i) may be used only on the latter.
intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    const auto* session = reinterpret_cast<const Session*>(cookie);
    const auto text = [&](int i) { return reinterpret_cast<const char*>(values[i]); };
    switch (event) {
        case TESSARO_POP_PROTOCOL_TRACE:
            if (session->trace) PrintTrace(values[0], text(1));
            break;
        case TESSARO_POP_ERROR:
            std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]), text(1));
            break;
        case TESSARO_POP_HEADER:
            // A continuation line has no field; its first blank was taken off.
            if (*text(0))
                std::printf("%s: %s\r\n", text(0), text(1));
            else
                std::printf("\t%s\r\n", text(1));
            break;
        case TESSARO_POP_START_TRANSFER:
            std::printf("\r\n");
            break;
        case TESSARO_POP_TRANSFER:
            if (session->printBody) {
                // The length comes from the component rather than from a terminating zero, so a
                // zero byte inside the text does not cut it short.
                std::fwrite(text(1), 1, static_cast<size_t>(lengths[1]), stdout);
                std::printf("\r\n");
            }
            break;
        default:
            break;
    }
    return 0;
}

class Mailbox {
public:
    explicit Mailbox(Session* session)
        : pop_(POP_Init(reinterpret_cast<intptr_t>(session), &OnEvent)) {}
    ~Mailbox() {
        if (!pop_) return;
        // Goes to POP_Set directly instead of Set, so a disconnect that fails, for example after a
        // connect that failed, prints nothing.
        POP_Set(pop_, TESSARO_POP_ACTION, 0, TESSARO_POP_ACTION_DISCONNECT, 0);
        POP_Close(pop_);
    }
    // A copy would disconnect and close the same instance a second time.
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    bool Valid() const { return pop_ != nullptr; }
    // Reports a failure itself, so callers need only stop and return a status.
    bool Set(int32_t id, intptr_t value) {
        const intptr_t code = POP_Set(pop_, id, 0, value, 0);
        if (code != 0) {
            const char* error = POP_GetLastError(pop_);
            std::fprintf(stderr, "tessaro pop: [%ld] %s\n", static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    bool Text(int32_t id, const std::string& value) {
        return Set(id, reinterpret_cast<intptr_t>(value.c_str()));
    }
    intptr_t Get(int32_t id) { return POP_Get(pop_, id, 0, nullptr); }

private:
    TessaroInstance* pop_;
};

// Returns 2 for missing options, 1 when the component refuses a step and 0 otherwise.
int Run(const std::string& command, const MailOptions& options) {
    const bool retr = command == "retr";
    if (!options.Has("host") || !options.Has("user") || (retr && !options.Has("message"))) {
        std::fputs(UsageOf("pop"), stderr);
        return 2;
    }
    const char* fromEnvironment = std::getenv(kPasswordVariable);
    // An option on the command line wins over the environment; with neither, the password is
    // empty.
    const std::string password = options.Get("password", fromEnvironment ? fromEnvironment : "");
    Session session{options.Has("trace"), !options.Has("out")};
    Mailbox box(&session);
    if (!box.Valid()) {
        std::fprintf(stderr, "tessaro pop: could not create the instance\n");
        return 1;
    }
    // The chain stops at the first step that fails. Connecting comes last because the host, port
    // and login have to be in place by then.
    if (!box.Text(TESSARO_POP_REMOTE_HOST, options.Get("host")) ||
        !box.Set(TESSARO_POP_REMOTE_PORT, options.Number("port", 110)) ||
        !box.Text(TESSARO_POP_USER, options.Get("user")) ||
        !box.Text(TESSARO_POP_PASSWORD, password) ||
        !box.Set(TESSARO_POP_ACTION, TESSARO_POP_ACTION_CONNECT))
        return 1;
    if (!retr) {
        const intptr_t count = box.Get(TESSARO_POP_MESSAGE_COUNT);
        std::printf("%ld messages, %ld bytes\n", static_cast<long>(count),
                    static_cast<long>(box.Get(TESSARO_POP_MAILBOX_SIZE)));
        // POP3 numbers messages from 1. The size property refers to the selected message, so the
        // number is set before each read.
        for (intptr_t n = 1; n <= count; ++n) {
            box.Set(TESSARO_POP_MESSAGE_NUMBER, n);
            std::printf("%ld %ld\n", static_cast<long>(n),
                        static_cast<long>(box.Get(TESSARO_POP_MESSAGE_SIZE)));
        }
        return 0;
    }
    // Has("message") was checked at the top, so the default of 0 is not used here.
    if (!box.Set(TESSARO_POP_MESSAGE_NUMBER, options.Number("message", 0)) ||
        !box.Set(TESSARO_POP_TOP_LINES, options.Number("top", 0)) ||
        !box.Text(TESSARO_POP_LOCAL_FILE, options.Get("out")) ||
        !box.Set(TESSARO_POP_ACTION, TESSARO_POP_ACTION_RETRIEVE))
        return 1;
    // Reached only once the retrieve has succeeded, so a message that could not be fetched is not
    // deleted.
    if (options.Has("delete") && !box.Set(TESSARO_POP_ACTION, TESSARO_POP_ACTION_DELETE)) return 1;
    return 0;
}

}  // namespace

int RunPop(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    if (command != "list" && command != "retr") {
        std::fputs(UsageOf("pop"), stderr);
        return 2;
    }
    // The command matched argv[0], so argc is at least 1 and the rest of the arguments start at
    // argv + 1.
    const MailOptions options(argc - 1, argv + 1, {"trace", "delete"});
    if (!options.error.empty() || !options.positional.empty()) {
        std::fprintf(stderr, "tessaro pop: %s\n%s",
                     options.error.empty() ? "unexpected argument" : options.error.c_str(),
                     UsageOf("pop"));
        return 2;
    }
    return Run(command, options);
}

}  // namespace tessaro::cli
