// Telnet against telnetd under inetd: the server's negotiation arrives as events, the host's
// answers (written from inside the events) reach it, a subnegotiation goes both ways, and a
// login, a shell command and the 255 byte in both directions come through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peers/inetd_peer.h"
#include "telnet_client.h"

namespace tessaro::test {
namespace {

constexpr int kTerminalType = 24;
const std::string kIac = "\xff";

// A host with a plain policy: it accepts the terminal type (and names it when asked),
// refuses every other option, and answers from inside the events.
class Terminal : public TelnetClient {
public:
    explicit Terminal(const InetdPeer& peer) {
        onEvent = [this](const RecordedEvent& e, intptr_t*) -> intptr_t {
            const int option = static_cast<int>(e.values[0]);
            switch (e.number) {
                case TESSARO_TELNET_DO:
                    Set(option == kTerminalType ? TESSARO_TELNET_WILL_OPTION
                                                : TESSARO_TELNET_WONT_OPTION,
                        option);
                    break;
                case TESSARO_TELNET_WILL:
                    Set(TESSARO_TELNET_DONT_OPTION, option);
                    break;
                case TESSARO_TELNET_SUB_OPTION_EVENT:
                    // SEND asks for IS and the type.
                    if (e.bytes[0] == kIac + "\xfa\x18\x01" + kIac)
                        SetData(TESSARO_TELNET_SUB_OPTION, std::string("\x18\x00VT100", 7));
                    break;
                default:
                    break;
            }
            return 0;
        };
        SetText(TESSARO_TELNET_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_TELNET_REMOTE_PORT, peer.TelnetPort());
    }

    // Pumps until `text` arrives after what the last wait saw.
    bool WaitFor(const std::string& text) {
        size_t at = std::string::npos;
        if (!PumpUntil([&] { return (at = Data().find(text, seen_)) != std::string::npos; }))
            return false;
        seen_ = at + text.size();
        return true;
    }
    void Type(const std::string& line) {
        ASSERT_EQ(SetData(TESSARO_TELNET_SEND_DATA, line + "\r\n"), 0) << Error();
    }

private:
    size_t seen_ = 0;
};

TEST(TelnetServer, NegotiationArrivesAsEventsAndTheAnswersReachTheServer) {
    InetdPeer peer;
    TESSARO_SKIP_WITHOUT(peer);
    Terminal t(peer);
    ASSERT_EQ(t.Set(TESSARO_TELNET_IS_CONNECTED, 1), 0) << t.Error();
    // The server goes on to its login prompt only once every request is answered.
    ASSERT_TRUE(t.WaitFor("login: ")) << t.Data();
    const std::vector<int> first = {24, 32, 35, 39, 36};  // TTYPE, TSPEED, XDISPLOC, ENVIRON
    const std::vector<int> dos = t.Options(TESSARO_TELNET_DO);
    ASSERT_GE(dos.size(), first.size());
    EXPECT_EQ(std::vector<int>(dos.begin(), dos.begin() + 5), first);
    const std::vector<int> wills = t.Options(TESSARO_TELNET_WILL);
    ASSERT_GE(wills.size(), 2u);
    EXPECT_EQ(wills[0], 37);  // AUTHENTICATION
    EXPECT_EQ(wills[1], 38);  // ENCRYPT
    // Accepting the terminal type made the server ask for it.
    EXPECT_EQ(t.Count(TESSARO_TELNET_SUB_OPTION_EVENT), 1u);
    EXPECT_EQ(t.Count(TESSARO_TELNET_ERROR), 0u);
}

TEST(TelnetServer, LogsInRunsACommandAndCarries255BothWays) {
    InetdPeer peer;
    TESSARO_SKIP_WITHOUT(peer);
    ASSERT_FALSE(peer.User().empty());
    Terminal t(peer);
    ASSERT_EQ(t.Set(TESSARO_TELNET_IS_CONNECTED, 1), 0) << t.Error();
    ASSERT_TRUE(t.WaitFor("login: ")) << t.Data();
    t.Type(peer.User());
    ASSERT_TRUE(t.WaitFor("Password: ")) << t.Data();
    t.Type(InetdPeer::kPassword);
    ASSERT_TRUE(t.WaitFor("$ ")) << t.Data();

    t.Type("echo MARK-$((6*7))");
    EXPECT_TRUE(t.WaitFor("MARK-42\r\n")) << t.Data();
    // The server doubles the 255 it sends; DataIn has it once.
    t.Type("printf 'a\\377b\\n'");
    EXPECT_TRUE(
        t.WaitFor("a\xff"
                  "b\r\n"))
        << t.Data();
    // The host doubles the one it sends; the shell reads it once.
    t.Type("head -c 3 | od -An -tu1");
    t.Type("x" + kIac + kIac + "y");
    EXPECT_TRUE(t.WaitFor("120 255 121")) << t.Data();

    t.Type("exit");
    EXPECT_TRUE(t.PumpUntil([&] { return t.Count(TESSARO_TELNET_CONNECTION_CLOSED) > 0; }));
}

}  // namespace
}  // namespace tessaro::test
