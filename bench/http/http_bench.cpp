// The library's side of the HTTP benchmark (run.sh): prints the seconds one GET of URL into
// FILE took.
//   http_bench URL FILE
#include <chrono>
#include <cstdio>
#include <string>

#include "tessaro/tessaro.h"

namespace {

// Fetches one URL into a local file through the library and prints the seconds the GET action
// took. The URL and file name are set before the clock starts; the action call then returns the
// result code that decides between printing the time and reporting an error. The callback takes
// every event and answers 0.
intptr_t TESSARO_CALL Ignore(intptr_t, int32_t, int32_t, intptr_t*, int32_t*) {
    return 0;
}

// Hands over the string's own buffer, so the string must outlive the calls that use it.
intptr_t Text(const std::string& s) {
    return reinterpret_cast<intptr_t>(s.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: http_bench URL FILE\n");
        return 2;
    }
    const std::string url = argv[1], file = argv[2];
    TessaroInstance* http = HTTP_Init(0, &Ignore);
    HTTP_Set(http, TESSARO_HTTP_URL, 0, Text(url), 0);
    HTTP_Set(http, TESSARO_HTTP_LOCAL_FILE, 0, Text(file), 0);
    const auto start = std::chrono::steady_clock::now();
    const intptr_t code = HTTP_Set(http, TESSARO_HTTP_ACTION, 0, TESSARO_HTTP_ACTION_GET, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0) {
        // The message is fetched and printed before the instance is closed, as its text may belong
        // to the instance.
        const char* error = HTTP_GetLastError(http);
        std::fprintf(stderr, "http_bench: %ld %s\n", static_cast<long>(code), error ? error : "");
        HTTP_Close(http);
        return 1;
    }
    HTTP_Close(http);
    std::printf("%.6f\n", seconds);
    return 0;
}
