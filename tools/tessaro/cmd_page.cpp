// `tessaro page`: one page through the SNPP component.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "instance.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Sends one text message to a pager. RunPage checks the options, builds the message from the
// arguments or standard input, sets the properties and starts the send action, then disconnects.
// OnEvent prints errors, and protocol lines when the trace flag behind the cookie is set.
constexpr const char* kTool = "tessaro page";

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    const bool trace = *reinterpret_cast<const bool*>(cookie);
    // Slot 1 is used as text only in the two events tested below; for others the pointer is not
    // followed.
    const auto* text = reinterpret_cast<const char*>(values[1]);
    if (event == TESSARO_SNPP_PROTOCOL_TRACE && trace) PrintTrace(values[0], text);
    if (event == TESSARO_SNPP_ERROR)
        std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]), text);
    return 0;
}

}  // namespace

int RunPage(int argc, char** argv) {
    const MailOptions options(argc, argv, {"trace"});
    if (!options.error.empty() || !options.Has("host") || !options.Has("pager") ||
        options.positional.empty()) {
        // A parse error is named before the usage text; a missing option or message gives the
        // usage text alone.
        if (!options.error.empty()) std::fprintf(stderr, "%s: %s\n", kTool, options.error.c_str());
        return UsageError("page");
    }
    std::string message;
    // Only a lone "-" reads standard input; next to other words it is part of the message. Words
    // are joined by single spaces, so call and home become "call home".
    if (options.positional.size() == 1 && options.positional[0] == "-") {
        message = ReadAll(stdin);
    } else {
        for (const auto& word : options.positional) message += (message.empty() ? "" : " ") + word;
    }
    bool trace = options.Has("trace");
    Instance snpp(kTool, TESSARO_CLI_EXPORTS(SNPP), &trace, &OnEvent);
    if (!snpp.Valid()) return 1;
    // The chain ends at the first failure, so the page is sent only after the other properties
    // were accepted.
    const bool ok = snpp.Text(TESSARO_SNPP_REMOTE_HOST, options.Get("host")) &&
                    snpp.Set(TESSARO_SNPP_REMOTE_PORT, options.Number("port", 444)) &&
                    snpp.Text(TESSARO_SNPP_CALLER_ID, options.Get("caller")) &&
                    snpp.Text(TESSARO_SNPP_PAGER_ID, options.Get("pager")) &&
                    snpp.Text(TESSARO_SNPP_MESSAGE, message) &&
                    snpp.Set(TESSARO_SNPP_ACTION, TESSARO_SNPP_ACTION_SEND_PAGE);
    // Disconnects after success and failure alike; the exit code depends on the send alone.
    snpp.Set(TESSARO_SNPP_ACTION, TESSARO_SNPP_ACTION_DISCONNECT);
    return ok ? 0 : 1;
}

}  // namespace tessaro::cli
