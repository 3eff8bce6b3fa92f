// `tessaro telnet HOST [PORT]`: an interactive session through the Telnet component. The
// terminal is raw while it runs; keys go out as typed (a 255 doubled, Enter as CR NUL) and
// what the server sends is written as it comes. The negotiation policy is plain: the server
// may echo and suppress go-ahead, this side suppresses go-ahead and names its terminal type;
// everything else is refused. Ctrl-] leaves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands.h"
#include "terminal.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

constexpr long kTelnetPort = 23;
constexpr char kEscapeKey = 0x1d;  // Ctrl-]
constexpr unsigned char kIac = 255;
constexpr int kOptionEcho = 1, kOptionSuppressGoAhead = 3, kOptionTerminalType = 24;
constexpr int kOptions = 256;
// IAC SB TTYPE SEND IAC: the server asks for the terminal type.
const std::string kTerminalTypeSend = "\xff\xfa\x18\x01\xff";
constexpr int kWinsockWouldBlock = 10035;

class Session {
public:
    Session() : telnet_(Telnet_Init(reinterpret_cast<intptr_t>(this), &OnEvent)) {}
    ~Session() {
        if (telnet_) Telnet_Close(telnet_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int Run(const std::string& host, long port) {
        if (!telnet_) return 1;
        if (!Set(TESSARO_TELNET_REMOTE_HOST, reinterpret_cast<intptr_t>(host.c_str())) ||
            !Set(TESSARO_TELNET_REMOTE_PORT, port) || !Set(TESSARO_TELNET_IS_CONNECTED, 1))
            return 1;
        while (!connected_ && !done_) Telnet_DoEvents(telnet_);
        if (!connected_) return 1;
        std::fprintf(stderr, "Connected to %s. Escape character is '^]'.\r\n", host.c_str());
        RawKeyboard keyboard;
        bool inputOpen = true;
        char keys[256];
        while (!done_) {
            Telnet_DoEvents(telnet_);
            if (!inputOpen) continue;
            const int n = keyboard.Read(keys, sizeof keys);
            if (n < 0) inputOpen = false;  // the session goes on until the server closes
            bool leave = false;
            for (int i = 0; i < n && !leave; ++i) {
                leave = keys[i] == kEscapeKey;
                if (!leave) Key(keys[i]);
            }
            if (!pending_.empty() && !done_) Flush();
            if (leave && !done_) {
                Set(TESSARO_TELNET_IS_CONNECTED, 0);
                done_ = true;
            }
        }
        std::fprintf(stderr, "\r\nConnection closed.\r\n");
        return status_;
    }

private:
    static intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                                         int32_t* lengths) {
        auto* self = reinterpret_cast<Session*>(cookie);
        const auto text = [&](int i) { return reinterpret_cast<const char*>(values[i]); };
        const int option = static_cast<int>(values[0] & 0xFF);
        switch (event) {
            case TESSARO_TELNET_CONNECT_DONE:
                if (values[0] != 0) {
                    std::fprintf(stderr, "tessaro telnet: %s\n", text(1));
                    self->status_ = 1;
                    self->done_ = true;
                } else {
                    self->connected_ = true;
                }
                break;
            case TESSARO_TELNET_DATA_IN:
                std::fwrite(text(0), 1, static_cast<size_t>(lengths[0]), stdout);
                std::fflush(stdout);
                break;
            case TESSARO_TELNET_CONNECTION_CLOSED:
                self->done_ = true;
                break;
            case TESSARO_TELNET_ERROR:
                std::fprintf(stderr, "\r\ntessaro telnet: error %ld: %s\r\n",
                             static_cast<long>(values[0]), text(1));
                break;
            case TESSARO_TELNET_WILL:
                self->Theirs(option, true);
                break;
            case TESSARO_TELNET_WONT:
                self->Theirs(option, false);
                break;
            case TESSARO_TELNET_DO:
                self->Ours(option, true);
                break;
            case TESSARO_TELNET_DONT:
                self->Ours(option, false);
                break;
            case TESSARO_TELNET_SUB_OPTION_EVENT:
                if (std::string(text(0), static_cast<size_t>(lengths[0])) == kTerminalTypeSend &&
                    self->ours_[kOptionTerminalType])
                    self->SendTerminalType();
                break;
            default:
                break;
        }
        return 0;
    }

    // The server will (or will not) use an option: agreed for echo and go-ahead suppression;
    // an answer only when the state changes, so that no two sides loop.
    void Theirs(int option, bool will) {
        const bool accept = will && (option == kOptionEcho || option == kOptionSuppressGoAhead);
        if (accept == theirs_[option] && (will == accept)) return;
        theirs_[option] = accept;
        Set(accept ? TESSARO_TELNET_DO_OPTION : TESSARO_TELNET_DONT_OPTION, option);
    }
    // The server asks this side to use an option (or to stop).
    void Ours(int option, bool doIt) {
        const bool accept =
            doIt && (option == kOptionSuppressGoAhead || option == kOptionTerminalType);
        if (accept == ours_[option] && (doIt == accept)) return;
        ours_[option] = accept;
        Set(accept ? TESSARO_TELNET_WILL_OPTION : TESSARO_TELNET_WONT_OPTION, option);
    }
    // IS and the type, as $TERM names it.
    void SendTerminalType() {
        const char* type = std::getenv("TERM");
        const std::string is = std::string("\x18\x00", 2) + (type && *type ? type : "dumb");
        Telnet_Set(telnet_, TESSARO_TELNET_SUB_OPTION, 0, reinterpret_cast<intptr_t>(is.data()),
                   static_cast<int32_t>(is.size()));
    }

    bool Set(int32_t id, intptr_t value) {
        const intptr_t code = Telnet_Set(telnet_, id, 0, value, 0);
        if (code != 0) Report(code);
        return code == 0;
    }
    void Report(intptr_t code) {
        // A Winsock error's text begins with its code already.
        const char* error = Telnet_GetLastError(telnet_);
        if (error && *error == '[')
            std::fprintf(stderr, "\r\ntessaro telnet: %s\r\n", error);
        else
            std::fprintf(stderr, "\r\ntessaro telnet: [%ld] %s\r\n", static_cast<long>(code),
                         error ? error : "");
    }

    void Key(char key) {
        if (static_cast<unsigned char>(key) == kIac) pending_ += key;  // a data 255 is doubled
        pending_ += key;
        if (key == '\r') pending_ += '\0';
    }
    // What the socket does not take now goes with the next round.
    void Flush() {
        const intptr_t code = Telnet_Set(telnet_, TESSARO_TELNET_SEND_DATA, 0,
                                         reinterpret_cast<intptr_t>(pending_.data()),
                                         static_cast<int32_t>(pending_.size()));
        if (code == 0) {
            pending_.clear();
        } else if (code == kWinsockWouldBlock) {
            pending_.erase(0, static_cast<size_t>(
                                  Telnet_Get(telnet_, TESSARO_TELNET_LAST_SEND_COUNT, 0, nullptr)));
        } else {
            Report(code);
            status_ = 1;
            done_ = true;
        }
    }

    TessaroInstance* telnet_;
    bool connected_ = false;
    bool done_ = false;
    int status_ = 0;
    bool theirs_[kOptions] = {};
    bool ours_[kOptions] = {};
    std::string pending_;
};

}  // namespace

int RunTelnet(int argc, char** argv) {
    if (argc < 1 || argc > 2) return UsageError("telnet");
    const long port = argc == 2 ? std::strtol(argv[1], nullptr, 10) : kTelnetPort;
    if (port <= 0 || port > 65535) return UsageError("telnet");
    Session session;
    return session.Run(argv[0], port);
}

}  // namespace tessaro::cli
