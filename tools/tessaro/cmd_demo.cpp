// `tessaro demo`: a VUZuviri echo server and a VOZiru client on loopback. The client sends a
// few lines, the server echoes each one back, the client closes after the last echo; every
// event of both is printed as it arrives.
#include <cstdint>
#include <cstdio>
#include <string>

#include "commands.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Used twice: the server binds to it and the client connects to it, so the two must stay the same
// address.
constexpr const char* kLoopback = "127.0.0.1";
// Appended to each line sent and also set as LineTerminator on both sides. The two Set calls give
// its length as a literal 1, so a longer terminator needs those changed too.
constexpr const char* kTerminator = "\n";
constexpr const char* kLines[] = {"hello", "from the tessaro demo", "bye"};
constexpr int kLineCount = sizeof kLines / sizeof kLines[0];
// DoEvents rounds before the demo gives up (an idle round sleeps at most 10 ms).
constexpr int kMaxRounds = 2000;

// Printable form of event text: control bytes escaped.
std::string Quote(const char* text, int32_t length) {
    // Builds a quoted, one-line form of the text, so that event output stays one line per event.
    // For example, the six bytes of hello plus a newline print as "hello\n", with the newline
    // shown as a backslash and an n.
    std::string out = "\"";
    for (int32_t i = 0; i < length; ++i) {
        // The unsigned type matters for bytes from 0x80 up: as a signed char they would be
        // negative, pass the c < 0x20 test and be escaped. As it is, they are copied unchanged, so
        // UTF-8 text stays readable.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += {'\\', static_cast<char>(c)};
        else if (c < 0x20 || c == 0x7F) {
            // The escape takes four characters and a terminating zero, for example \x1B for byte
            // 0x1B, so eight bytes are enough.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}
// For event values that carry a zero-terminated string without a length, such as the descriptions.
// A null pointer prints as an empty pair of quotes.
std::string Quote(intptr_t text) {
    const char* s = reinterpret_cast<const char*>(text);
    return Quote(s ? s : "", static_cast<int32_t>(s ? std::char_traits<char>::length(s) : 0));
}

// Runs the exchange as a chain of events. Run sets up both instances and pumps messages.
// ConnectDone sends the first line, the server's DataIn sends it back, and the client's DataIn
// sends the next line or, after the last, starts the close. The handlers record progress in the
// counters and flags below, and Run reads those to decide when to stop and whether the demo
// succeeded.
class Demo {
public:
    int Run();

private:
    // The C interface takes a plain function pointer, so the callbacks are static and find their
    // object through the cookie, which is the Demo's own address.
    static intptr_t TESSARO_CALL ServerEvent(intptr_t cookie, int32_t event, int32_t count,
                                             intptr_t* values, int32_t* lengths);
    static intptr_t TESSARO_CALL ClientEvent(intptr_t cookie, int32_t event, int32_t count,
                                             intptr_t* values, int32_t* lengths);
    void OnServer(int32_t event, intptr_t* values, int32_t* lengths);
    void OnClient(int32_t event, intptr_t* values, int32_t* lengths);
    void SendNextLine();
    bool Check(const char* what, intptr_t result, const char* error);
    intptr_t Cookie() { return reinterpret_cast<intptr_t>(this); }

    // Both handles are assigned in Run and used again inside the handlers, which answer events by
    // calling back into the component.
    TessaroInstance* server_ = nullptr;
    TessaroInstance* client_ = nullptr;
    // Serves as both the number of lines sent and the index of the next one in kLines.
    int sent_ = 0;
    int echoed_ = 0;
    // Each side reports its own ConnectionClosed, and the loop in Run ends normally only when both
    // flags are set.
    bool clientClosed_ = false;
    bool serverClosed_ = false;
    // Set by a failed Check or a failed connect. It is never cleared, ends the pump loop and makes
    // the exit code 1.
    bool failed_ = false;
};

// Zero means success for the component calls. Any other result is printed and recorded in failed_,
// so a handler can ignore the return value and Run still stops. A null error text prints as
// nothing.
bool Demo::Check(const char* what, intptr_t result, const char* error) {
    if (result == 0) return true;
    std::printf("%s failed: %ld %s\n", what, static_cast<long>(result), error ? error : "");
    failed_ = true;
    return false;
}

intptr_t TESSARO_CALL Demo::ServerEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                                        int32_t* lengths) {
    reinterpret_cast<Demo*>(cookie)->OnServer(event, values, lengths);
    return 0;
}

intptr_t TESSARO_CALL Demo::ClientEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                                        int32_t* lengths) {
    reinterpret_cast<Demo*>(cookie)->OnClient(event, values, lengths);
    return 0;
}

// The first value is read as the connection id before the event is known. That fits the connection
// events, but for ConnectionRequest it is the accept value, and for Error it is the error code,
// which is why that case prints id as ErrorCode.
void Demo::OnServer(int32_t event, intptr_t* values, int32_t* lengths) {
    const int32_t id = static_cast<int32_t>(values[0]);
    switch (event) {
        case TESSARO_VUZUVIRI_CONNECTION_OPENED:
            std::printf("[server] ConnectionOpened ConnectionId=%d StatusCode=%ld Description=%s\n",
                        id, static_cast<long>(values[1]), Quote(values[2]).c_str());
            // The terminator is set under this connection's id, since the server instance is set
            // up without one for its connections.
            Check("server LineTerminator",
                  VUZuviri_Set(server_, TESSARO_VUZUVIRI_LINE_TERMINATOR, id,
                               reinterpret_cast<intptr_t>(kTerminator), 1),
                  VUZuviri_GetLastError(server_));
            break;
        case TESSARO_VUZUVIRI_CONNECTION_REQUEST:
            // The accept value is only printed. The handler does not write to values[0], so it
            // stays as the component passed it.
            std::printf("[server] ConnectionRequest Accept=%ld\n", static_cast<long>(values[0]));
            break;
        case TESSARO_VUZUVIRI_DATA_IN: {
            // The text is taken with its length from lengths[1], not up to a zero byte, so a zero
            // inside the data would be both printed and echoed.
            const char* text = reinterpret_cast<const char*>(values[1]);
            std::printf("[server] DataIn ConnectionId=%d Text=%s LineComplete=%ld\n", id,
                        Quote(text, lengths[1]).c_str(), static_cast<long>(values[2]));
            // The terminator is put back on the end because the client splits its input on it too.
            // Text of five bytes, such as hello, goes back as six.
            const std::string echo = std::string(text, lengths[1]) + kTerminator;
            Check("server SendData",
                  VUZuviri_Set(server_, TESSARO_VUZUVIRI_SEND_DATA, id,
                               reinterpret_cast<intptr_t>(echo.data()),
                               static_cast<int32_t>(echo.size())),
                  VUZuviri_GetLastError(server_));
            break;
        }
        case TESSARO_VUZUVIRI_CONNECTION_CLOSED:
            std::printf("[server] ConnectionClosed ConnectionId=%d StatusCode=%ld Description=%s\n",
                        id, static_cast<long>(values[1]), Quote(values[2]).c_str());
            serverClosed_ = true;
            break;
        // An Error event is printed but does not set failed_; the same holds on the client side.
        case TESSARO_VUZUVIRI_ERROR:
            std::printf("[server] Error ErrorCode=%d Description=%s\n", id,
                        Quote(values[1]).c_str());
            break;
        case TESSARO_VUZUVIRI_SEND_READY:
            std::printf("[server] SendReady ConnectionId=%d\n", id);
            break;
        default:
            std::printf("[server] event %d\n", event);
    }
}

void Demo::OnClient(int32_t event, intptr_t* values, int32_t* lengths) {
    switch (event) {
        case TESSARO_VOZIRU_CONNECT_DONE:
            std::printf("[client] ConnectDone StatusCode=%ld Description=%s\n",
                        static_cast<long>(values[0]), Quote(values[1]).c_str());
            // A status of zero starts the chain by sending the first line. Anything else means no
            // echo will ever arrive, so the demo is marked as failed instead of waiting out all
            // its rounds.
            if (values[0] == 0)
                SendNextLine();
            else
                failed_ = true;
            break;
        case TESSARO_VOZIRU_DATA_IN:
            std::printf("[client] DataIn Text=%s LineComplete=%ld\n",
                        Quote(reinterpret_cast<const char*>(values[0]), lengths[0]).c_str(),
                        static_cast<long>(values[1]));
            // Counts DataIn events without comparing the text. With three lines, the first echo
            // finds sent_ at 1 and sends the second line, the next finds 2 and sends the third,
            // and the last finds 3 and closes the connection.
            ++echoed_;
            if (sent_ < kLineCount) {
                SendNextLine();
            } else {
                std::printf("[client] closing\n");
                Check("client IsConnected false",
                      VOZiru_Set(client_, TESSARO_VOZIRU_IS_CONNECTED, 0, 0, 0),
                      VOZiru_GetLastError(client_));
            }
            break;
        case TESSARO_VOZIRU_CONNECTION_CLOSED:
            std::printf("[client] ConnectionClosed StatusCode=%ld Description=%s\n",
                        static_cast<long>(values[0]), Quote(values[1]).c_str());
            clientClosed_ = true;
            break;
        case TESSARO_VOZIRU_ERROR:
            std::printf("[client] Error ErrorCode=%ld Description=%s\n",
                        static_cast<long>(values[0]), Quote(values[1]).c_str());
            break;
        case TESSARO_VOZIRU_SEND_READY:
            std::printf("[client] SendReady\n");
            break;
        default:
            std::printf("[client] event %d\n", event);
    }
}

void Demo::SendNextLine() {
    // Callers must make sure that sent_ is below kLineCount: ConnectDone calls with it at 0, and
    // DataIn tests it first. The index moves on even if the send fails, but Check then ends the
    // run.
    const std::string line = std::string(kLines[sent_++]) + kTerminator;
    std::printf("[client] sending %s\n",
                Quote(line.data(), static_cast<int32_t>(line.size())).c_str());
    Check("client SendData",
          VOZiru_Set(client_, TESSARO_VOZIRU_SEND_DATA, 0, reinterpret_cast<intptr_t>(line.data()),
                     static_cast<int32_t>(line.size())),
          VOZiru_GetLastError(client_));
}

int Demo::Run() {
    server_ = VUZuviri_Init(Cookie(), &Demo::ServerEvent);
    client_ = VOZiru_Init(Cookie(), &Demo::ClientEvent);
    if (!server_ || !client_) {
        std::printf("could not create the instances\n");
        VUZuviri_Close(server_);
        VOZiru_Close(client_);
        return 1;
    }
    const auto text = [](const char* s) { return reinterpret_cast<intptr_t>(s); };
    // Each step runs only if the one before it succeeded. The host is set before Listening is
    // switched on, so the server starts on loopback.
    bool ok = Check("server LocalHost",
                    VUZuviri_Set(server_, TESSARO_VUZUVIRI_LOCAL_HOST, 0, text(kLoopback), 0),
                    VUZuviri_GetLastError(server_)) &&
              Check("server Listening", VUZuviri_Set(server_, TESSARO_VUZUVIRI_LISTENING, 0, 1, 0),
                    VUZuviri_GetLastError(server_));
    // The demo never chooses a port. It reads back the one the server reports once it is
    // listening, and passes it to the client as RemotePort.
    const intptr_t port = ok ? VUZuviri_Get(server_, TESSARO_VUZUVIRI_LOCAL_PORT, 0, nullptr) : 0;
    if (ok) std::printf("[server] listening on %s:%ld\n", kLoopback, static_cast<long>(port));
    // Setting IsConnected comes last because it starts the connect, which needs the host and port
    // in place. The outcome is reported later through ConnectDone.
    ok = ok &&
         Check("client LineTerminator",
               VOZiru_Set(client_, TESSARO_VOZIRU_LINE_TERMINATOR, 0, text(kTerminator), 1),
               VOZiru_GetLastError(client_)) &&
         Check("client RemoteHost",
               VOZiru_Set(client_, TESSARO_VOZIRU_REMOTE_HOST, 0, text(kLoopback), 0),
               VOZiru_GetLastError(client_)) &&
         Check("client RemotePort", VOZiru_Set(client_, TESSARO_VOZIRU_REMOTE_PORT, 0, port, 0),
               VOZiru_GetLastError(client_)) &&
         Check("client IsConnected", VOZiru_Set(client_, TESSARO_VOZIRU_IS_CONNECTED, 0, 1, 0),
               VOZiru_GetLastError(client_));
    if (ok) std::printf("[client] connecting to %s:%ld\n", kLoopback, static_cast<long>(port));

    // One thread drives both: DoEvents on either instance dispatches every message of it.
    for (int round = 0; ok && !failed_ && round < kMaxRounds; ++round) {
        // If the closes never arrive, the round limit ends the loop: 2000 idle rounds of at most
        // 10 ms are about 20 seconds.
        if (clientClosed_ && serverClosed_) break;
        VOZiru_DoEvents(client_);
    }
    // Shutdown runs whether or not the exchange worked. Both instances are closed here, while the
    // Demo that their cookies point to still exists.
    VUZuviri_Set(server_, TESSARO_VUZUVIRI_LISTENING, 0, 0, 0);
    VOZiru_Close(client_);
    VUZuviri_Close(server_);

    // Running out of rounds is not recorded in failed_, but it leaves a closed flag unset, so it
    // still counts as a failure.
    const bool done = ok && !failed_ && echoed_ == kLineCount && clientClosed_ && serverClosed_;
    std::printf("%s: %d of %d lines echoed\n", done ? "demo finished" : "demo FAILED", echoed_,
                kLineCount);
    return done ? 0 : 1;
}

}  // namespace

int RunDemo(int, char**) {
    // Asks for line buffering, so that events show up as they happen even when the output is a
    // pipe or a file. It has to come before the first print to the stream.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Demo demo;
    return demo.Run();
}

}  // namespace tessaro::cli
