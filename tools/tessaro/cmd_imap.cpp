// `tessaro imap list|fetch|append`: mailboxes through the IMAP component.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "instance.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Lists mailboxes, fetches messages or appends one, within a single login. RunImap validates the
// command and options; Run checks what that command requires, reads the message for append, then
// logs in, selects a mailbox where needed and triggers the actions. Results arrive in OnEvent,
// which prints them, except for message headers, which Run reads back itself. Once logged in, Run
// logs out whether or not the work succeeded.
constexpr const char* kTool = "tessaro imap";
constexpr const char* kPasswordVariable = "TESSARO_IMAP_PASSWORD";

// Filled in once by Run and only read by OnEvent. printText is off when --out is given, so a body
// saved to a file is not printed as well.
struct Session {
    bool trace = false;
    bool printText = true;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    const auto* session = reinterpret_cast<const Session*>(cookie);
    const auto text = [&](int i) { return reinterpret_cast<const char*>(values[i]); };
    switch (event) {
        case TESSARO_IMAP_PROTOCOL_TRACE:
            if (session->trace) PrintTrace(values[0], text(1));
            break;
        case TESSARO_IMAP_ERROR:
            std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]), text(1));
            break;
        case TESSARO_IMAP_MAILBOX_LIST:
            // Prints the slots in reverse order, so the first one, the last column, may contain
            // spaces without upsetting the columns before it.
            std::printf("%s %s %s\n", text(2), text(1), text(0));
            break;
        case TESSARO_IMAP_MESSAGE_INFO:
            // Tab-separated, so fields that contain spaces can still be split by a script. The
            // column order differs from the slot order.
            std::printf("%s\t%ld\t%s\t%s\t%s\n", text(0), static_cast<long>(values[4]), text(2),
                        text(3), text(1));
            break;
        case TESSARO_IMAP_TRANSFER:
            // Adds the CRLF itself, so each event is printed as one line of text.
            if (session->printText) std::printf("%s\r\n", text(1));
            break;
        default:
            break;
    }
    return 0;
}

int Run(const std::string& command, const MailOptions& options) {
    const bool fetch = command == "fetch", append = command == "append";
    // fetch needs --message, or --messages when --summary is given. append takes exactly one
    // positional argument, its source; the other commands take none.
    if (!options.Has("host") || !options.Has("user") ||
        (fetch && !options.Has(options.Has("summary") ? "messages" : "message")) ||
        (append && options.positional.size() != 1) || (!append && !options.positional.empty())) {
        return UsageError("imap");
    }
    std::string message;
    // Read in full before the instance is created, so an unreadable file fails without contacting
    // the server, and a message piped to stdin is consumed before the password is obtained.
    if (append) {
        const std::string& source = options.positional[0];
        FILE* in = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", kTool, source.c_str());
            return 1;
        }
        message = ReadAll(in);
        // stdin was not opened here, so it is left open.
        if (in != stdin) std::fclose(in);
    }
    // Declared ahead of the Instance, so it still exists while the Instance is being destroyed.
    Session session{options.Has("trace"), !options.Has("out")};
    Instance imap(kTool, TESSARO_CLI_EXPORTS(IMAP), &session, &OnEvent);
    if (!imap.Valid()) return 1;
    const std::string password = Password(kPasswordVariable, "IMAP password: ");
    // Connection details and credentials have to be in place before the login action at the end of
    // the chain. A failure here returns without a logout.
    if (!imap.Text(TESSARO_IMAP_REMOTE_HOST, options.Get("host")) ||
        !imap.Set(TESSARO_IMAP_REMOTE_PORT, options.Number("port", 143)) ||
        !imap.Text(TESSARO_IMAP_USER, options.Get("user")) ||
        !imap.Text(TESSARO_IMAP_PASSWORD, password) ||
        !imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_LOGIN))
        return 1;
    // From here on failures are gathered in ok instead of returning, so that control reaches the
    // logout below.
    bool ok = true;
    if (command == "list") {
        ok = imap.Text(TESSARO_IMAP_MAILBOX, options.Get("pattern", "*")) &&
             imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_LIST);
    } else {
        // EXAMINE opens the mailbox read-only, so fetching does not mark messages as seen; append
        // uses SELECT.
        ok = imap.Text(TESSARO_IMAP_MAILBOX, options.Get("mailbox", "INBOX")) &&
             imap.Set(TESSARO_IMAP_ACTION,
                      fetch ? TESSARO_IMAP_ACTION_EXAMINE : TESSARO_IMAP_ACTION_SELECT);
        if (ok && fetch && options.Has("summary")) {
            ok = imap.Text(TESSARO_IMAP_MESSAGE_SET, options.Get("messages")) &&
                 imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_FETCH_SUMMARY);
        } else if (ok && fetch) {
            // Headers and text are two separate actions on the same message set. The headers are
            // printed before the text is requested, which keeps them first in the output. They go
            // to stdout even when --out sends the text to a file.
            ok = imap.Text(TESSARO_IMAP_MESSAGE_SET, options.Get("message")) &&
                 imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_FETCH_HEADERS);
            if (ok) std::fputs(imap.Str(TESSARO_IMAP_MESSAGE_HEADERS).c_str(), stdout);
            ok = ok && imap.Text(TESSARO_IMAP_LOCAL_FILE, options.Get("out")) &&
                 imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_FETCH_TEXT);
        } else if (ok) {
            ok = imap.Text(TESSARO_IMAP_FLAGS, options.Get("flags")) &&
                 imap.Text(TESSARO_IMAP_MESSAGE_TEXT, message) &&
                 imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_APPEND);
        }
    }
    // The result is ignored: a failed logout does not turn finished work into a failure.
    imap.Set(TESSARO_IMAP_ACTION, TESSARO_IMAP_ACTION_LOGOUT);
    return ok ? 0 : 1;
}

}  // namespace

int RunImap(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    if (command != "list" && command != "fetch" && command != "append") {
        return UsageError("imap");
    }
    // The listed names are the options Run tests only for presence. Reaching this line means argc
    // is at least 1, so argv + 1 is valid.
    const MailOptions options(argc - 1, argv + 1, {"trace", "summary"});
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kTool, options.error.c_str());
        return UsageError("imap");
    }
    return Run(command, options);
}

}  // namespace tessaro::cli
