// line_server: a small line-based TCP server on VUZuviri. Each line a client sends comes back
// in upper case; the line "quit" closes that connection. The server ends after serving the
// number of connections given (0: never).
//
//   line_server PORT [CONNECTIONS]
#include <tessaro/tessaro.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Shared between main and OnEvent through the cookie, so it has to outlive the daemon. main's loop
// ends when served reaches a nonzero limit: with limit 2 the second close ends it, and connections
// still open then are not waited for.
struct Server {
    TessaroInstance* daemon = nullptr;
    int served = 0;
    int limit = 0;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    Server& server = *reinterpret_cast<Server*>(cookie);
    switch (event) {
        case TESSARO_VUZUVIRI_DATA_IN: {
            const int32_t id = static_cast<int32_t>(values[0]);
            std::string line(reinterpret_cast<const char*>(values[1]), lengths[1]);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Compared after the CR is removed and before upper-casing, so "quit" sent with CR LF
            // matches and "QUIT" does not.
            if (line == "quit") {
                VUZuviri_Set(server.daemon, TESSARO_VUZUVIRI_IS_CONNECTED, id, 0, 0);
                break;
            }
            // toupper takes only EOF or unsigned char values; where char is signed, a byte above
            // 127 would be negative without the inner cast.
            for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            line += "\r\n";
            VUZuviri_Set(server.daemon, TESSARO_VUZUVIRI_SEND_DATA, id,
                         reinterpret_cast<intptr_t>(line.data()),
                         static_cast<int32_t>(line.size()));
            break;
        }
        case TESSARO_VUZUVIRI_CONNECTION_OPENED: {
            // Lines end with LF (a CR before it is dropped below).
            const int32_t id = static_cast<int32_t>(values[0]);
            VUZuviri_Set(server.daemon, TESSARO_VUZUVIRI_LINE_TERMINATOR, id,
                         reinterpret_cast<intptr_t>("\n"), 1);
            break;
        }
        case TESSARO_VUZUVIRI_CONNECTION_CLOSED:
            // Counted on closing, not on opening, so a client still being served does not use up
            // the limit.
            ++server.served;
            break;
        case TESSARO_VUZUVIRI_ERROR:
            std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]),
                         reinterpret_cast<const char*>(values[1]));
            break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: line_server PORT [CONNECTIONS]\n");
        return 2;
    }
    Server server;
    // atoi gives 0 for text that is not a number, so such an argument also means no limit; a
    // negative one ends the loop before its first pass.
    server.limit = argc > 2 ? std::atoi(argv[2]) : 0;
    // daemon is filled only when Init returns, and OnEvent needs it for its replies, so listening
    // has to start after this.
    server.daemon = VUZuviri_Init(reinterpret_cast<intptr_t>(&server), OnEvent);
    if (!server.daemon) return 1;
    VUZuviri_Set(server.daemon, TESSARO_VUZUVIRI_LOCAL_HOST, 0,
                 reinterpret_cast<intptr_t>("127.0.0.1"), 0);
    VUZuviri_Set(server.daemon, TESSARO_VUZUVIRI_LOCAL_PORT, 0, std::atoi(argv[1]), 0);
    if (VUZuviri_Set(server.daemon, TESSARO_VUZUVIRI_LISTENING, 0, 1, 0) != 0) {
        std::fprintf(stderr, "line_server: %s\n", VUZuviri_GetLastError(server.daemon));
        VUZuviri_Close(server.daemon);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%s\n", argv[1]);
    std::fflush(stdout);
    while (server.limit == 0 || server.served < server.limit) VUZuviri_DoEvents(server.daemon);
    VUZuviri_Close(server.daemon);
    return 0;
}
