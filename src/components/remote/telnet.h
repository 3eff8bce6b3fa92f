// The Telnet client transport: a stream connection (port 23 by default) whose received bytes
// are split into plain data, commands, option requests and subnegotiations, each raised as an
// event of its own. It takes no negotiation decision and never answers a request by itself:
// the host answers through the option properties, which send the command sequences.
#pragma once

#include <cstdint>
#include <span>

#include "components/remote/telnet_parser.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "net/tcp_connection.h"

namespace tessaro {

inline constexpr uint16_t kTelnetPort = 23;
inline constexpr int kTelnetSubOptionTooLong = 191;
inline constexpr const char* kTelnetSubOptionTooLongText = "SubOption string too long. Truncated.";
// IAC SB and IAC SE around the host's subnegotiation data, which is cut to fit.
inline constexpr int32_t kTelnetSubOptionFrame = 4;
inline constexpr int32_t kTelnetSubOptionDataLimit =
    static_cast<int32_t>(kTelnetCommandBufferSize) - kTelnetSubOptionFrame;

class Telnet final : public WithProperties<Telnet, TcpConnection>, private TelnetSink {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    // A new connection starts in plain data, whatever the last one left unfinished.
    void OnConnect(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override;

    // IAC and the low 8 bits of `code`; IAC, a verb and the low 8 bits of `option`. One send
    // each: its code is the result.
    int SendCommandCode(int32_t code);
    int SendDo(int32_t option);
    int SendDont(int32_t option);
    int SendWill(int32_t option);
    int SendWont(int32_t option);
    // IAC SB, at most kTelnetSubOptionDataLimit bytes of `data` as given, IAC SE, in one send.
    int SendSubOption(const char* data, int32_t length);

private:
    int SendSequence(uint8_t verb, int32_t option);

    void OnData(char* data, uint16_t length) override;
    void OnCommand(uint8_t code) override;
    void OnOption(uint8_t verb, uint8_t option) override;
    void OnSubOption(char* data, uint16_t length) override;
    void OnSubOptionTooLong() override;

    TelnetParser parser_{*this};
    char subOption_[kTelnetCommandBufferSize] = {};
};

}  // namespace tessaro
