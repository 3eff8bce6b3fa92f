// The library's side of the IMAP benchmark (run.sh): prints the seconds one run took.
//   imap_bench PORT FIRST LAST FILE   the text of messages FIRST to LAST, one FETCH each, into
//                                     MessageText; the last one's text is written to FILE
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessaro/tessaro.h"

namespace {

// A host that receives the events, as a real one would.
intptr_t TESSARO_CALL Ignore(intptr_t, int32_t, int32_t, intptr_t*, int32_t*) {
    return 0;
}

intptr_t Text(const std::string& s) {
    return reinterpret_cast<intptr_t>(s.c_str());
}

int Fail(const char* what, intptr_t code, const char* error) {
    std::fprintf(stderr, "imap_bench: %s: %ld %s\n", what, static_cast<long>(code),
                 error ? error : "");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: imap_bench PORT FIRST LAST FILE\n");
        return 2;
    }
    const int first = std::atoi(argv[2]), last = std::atoi(argv[3]);
    TessaroInstance* imap = IMAP_Init(0, &Ignore);
    const std::string host = "127.0.0.1", user = "bench", password = "benchpw", box = "INBOX";
    IMAP_Set(imap, TESSARO_IMAP_REMOTE_HOST, 0, Text(host), 0);
    IMAP_Set(imap, TESSARO_IMAP_REMOTE_PORT, 0, std::atoi(argv[1]), 0);
    IMAP_Set(imap, TESSARO_IMAP_USER, 0, Text(user), 0);
    IMAP_Set(imap, TESSARO_IMAP_PASSWORD, 0, Text(password), 0);
    IMAP_Set(imap, TESSARO_IMAP_MAILBOX, 0, Text(box), 0);
    const auto start = std::chrono::steady_clock::now();
    intptr_t code = IMAP_Set(imap, TESSARO_IMAP_ACTION, 0, TESSARO_IMAP_ACTION_EXAMINE, 0);
    if (code != 0) return Fail("examine", code, IMAP_GetLastError(imap));
    for (int n = first; n <= last; ++n) {
        const std::string set = std::to_string(n);
        IMAP_Set(imap, TESSARO_IMAP_MESSAGE_SET, 0, Text(set), 0);
        code = IMAP_Set(imap, TESSARO_IMAP_ACTION, 0, TESSARO_IMAP_ACTION_FETCH_TEXT, 0);
        if (code != 0) return Fail("fetch", code, IMAP_GetLastError(imap));
    }
    IMAP_Set(imap, TESSARO_IMAP_ACTION, 0, TESSARO_IMAP_ACTION_LOGOUT, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int32_t length = 0;
    const char* text =
        reinterpret_cast<const char*>(IMAP_Get(imap, TESSARO_IMAP_MESSAGE_TEXT, 0, &length));
    std::string copy = text ? text : "";
    if (FILE* out = std::fopen(argv[4], "wb")) {
        std::fwrite(copy.data(), 1, copy.size(), out);
        std::fclose(out);
    }
    IMAP_Close(imap);
    std::printf("%.6f\n", seconds);
    return 0;
}
