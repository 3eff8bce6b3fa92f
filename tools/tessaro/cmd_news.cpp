// `tessaro news groups|read|post`: a news server through the NNTP component.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "instance.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Lists groups, reads articles or overviews, and posts to a news server in one connected session.
// RunNews checks the command and options; Run sets the login data, connects, performs the one
// action asked for and disconnects. The output for groups and articles is printed by OnEvent while
// events arrive, not by Run. A Session passed as the cookie tells the callback whether to trace
// and whether transfer events carry text.
constexpr const char* kTool = "tessaro news";
constexpr const char* kPasswordVariable = "TESSARO_NNTP_PASSWORD";

// Lives in Run and is declared before the instance, so it is destroyed after it. The callback only
// reads it.
struct Session {
    bool trace = false;
    bool posting = false;  // Transfer reports progress then, with no text
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    const auto* session = reinterpret_cast<const Session*>(cookie);
    // Reads a value as a string. Use it just for slots that hold a pointer in the event at hand,
    // since others hold numbers, as slot 0 does in an overview.
    const auto text = [&](int i) { return reinterpret_cast<const char*>(values[i]); };
    switch (event) {
        case TESSARO_NNTP_PROTOCOL_TRACE:
            if (session->trace) PrintTrace(values[0], text(1));
            break;
        case TESSARO_NNTP_ERROR:
            std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]), text(1));
            break;
        case TESSARO_NNTP_GROUP_LIST:
            std::printf("%s %ld %ld %s\n", text(0), static_cast<long>(values[1]),
                        static_cast<long>(values[2]), values[3] ? "y" : "n");
            break;
        case TESSARO_NNTP_GROUP_OVERVIEW:
            // The three texts are printed in reverse slot order, 3, 2, 1, after the number.
            std::printf("%ld\t%s\t%s\t%s\n", static_cast<long>(values[0]), text(3), text(2),
                        text(1));
            break;
        case TESSARO_NNTP_HEADER:
            // A continuation line has no field; its first blank was taken off.
            if (*text(0))
                std::printf("%s: %s\r\n", text(0), text(1));
            else
                std::printf("\t%s\r\n", text(1));
            break;
        case TESSARO_NNTP_START_TRANSFER:
            // Writes the empty line that separates the headers from the body.
            std::printf("\r\n");
            break;
        case TESSARO_NNTP_TRANSFER:
            if (!session->posting) {
                // Written by length, so zero bytes in the text do not cut it short. A line end is
                // added after each transfer.
                std::fwrite(text(1), 1, static_cast<size_t>(lengths[1]), stdout);
                std::printf("\r\n");
            }
            break;
        default:
            break;
    }
    return 0;
}

int Run(const std::string& command, const MailOptions& options) {
    const bool read = command == "read", post = command == "post";
    // A host is needed by each command. Reading also needs a group, and posting needs sender,
    // subject and newsgroups. Only posting takes a positional, the article source.
    if (!options.Has("host") || (read && !options.Has("group")) ||
        (post && (!options.Has("from") || !options.Has("subject") || !options.Has("newsgroups"))) ||
        options.positional.size() > (post ? 1u : 0u)) {
        return UsageError("news");
    }
    // Filled by position, so the order of the fields in Session matters: trace first, then
    // posting.
    Session session{options.Has("trace"), post};
    Instance news(kTool, TESSARO_CLI_EXPORTS(NNTP), &session, &OnEvent);
    if (!news.Valid()) return 1;
    // Without a user the password stays empty and Password is not called, so there is no prompt.
    const std::string password =
        options.Has("user") ? Password(kPasswordVariable, "NNTP password: ") : "";
    // Connecting comes last because the server and login have to be set by then. A failure up to
    // here returns at once; later ones go on to the disconnect below.
    if (!news.Text(TESSARO_NNTP_REMOTE_HOST, options.Get("host")) ||
        !news.Set(TESSARO_NNTP_REMOTE_PORT, options.Number("port", 119)) ||
        !news.Text(TESSARO_NNTP_USER, options.Get("user")) ||
        !news.Text(TESSARO_NNTP_PASSWORD, password) ||
        !news.Set(TESSARO_NNTP_ACTION, TESSARO_NNTP_ACTION_CONNECT))
        return 1;
    bool ok = true;
    if (command == "groups") {
        ok = news.Set(TESSARO_NNTP_ACTION, TESSARO_NNTP_ACTION_LIST_GROUPS);
    } else if (read) {
        // The group is set before either action, as article numbers have meaning only within a
        // group.
        ok = news.Text(TESSARO_NNTP_CURRENT_GROUP, options.Get("group"));
        if (ok && options.Has("article"))
            ok = news.Text(TESSARO_NNTP_ARTICLE_ID, options.Get("article")) &&
                 news.Set(TESSARO_NNTP_ACTION, TESSARO_NNTP_ACTION_ARTICLE);
        else if (ok)
            ok = news.Text(TESSARO_NNTP_OVERVIEW_RANGE, options.Get("range", "1-")) &&
                 news.Set(TESSARO_NNTP_ACTION, TESSARO_NNTP_ACTION_OVERVIEW);
    } else {
        std::string headers;
        // Each header gets its own line end, so two options become two complete header lines; with
        // none, the text is empty.
        for (const auto& line : options.All("header")) headers += line + "\r\n";
        // A missing source counts as "-", which reads the article from standard input. Any other
        // value is handed to the component as a file name.
        const std::string source = options.positional.empty() ? "-" : options.positional[0];
        ok = news.Text(TESSARO_NNTP_FROM, options.Get("from")) &&
             news.Text(TESSARO_NNTP_SUBJECT, options.Get("subject")) &&
             news.Text(TESSARO_NNTP_NEWSGROUPS, options.Get("newsgroups")) &&
             news.Text(TESSARO_NNTP_OTHER_HEADERS, headers) &&
             (source == "-" ? news.Text(TESSARO_NNTP_ARTICLE_TEXT, ReadAll(stdin))
                            : news.Text(TESSARO_NNTP_ATTACHED_FILE, source)) &&
             news.Set(TESSARO_NNTP_ACTION, TESSARO_NNTP_ACTION_POST);
    }
    // Runs after a failed action too, and its result does not affect the exit code.
    news.Set(TESSARO_NNTP_ACTION, TESSARO_NNTP_ACTION_DISCONNECT);
    return ok ? 0 : 1;
}

}  // namespace

int RunNews(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    if (command != "groups" && command != "read" && command != "post") {
        return UsageError("news");
    }
    const MailOptions options(argc - 1, argv + 1, {"trace"});
    if (!options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", kTool, options.error.c_str());
        return UsageError("news");
    }
    return Run(command, options);
}

}  // namespace tessaro::cli
