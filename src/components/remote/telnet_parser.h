// The receive side of a Telnet connection (RFC 854, RFC 855): the byte stream split into plain
// data, commands, option requests and subnegotiations. The state carries over from one chunk
// to the next, so a sequence that a read cut in two is completed by the next read. The parser
// takes no decisions: it only reports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro {

namespace telnet {
inline constexpr uint8_t kSe = 240;
inline constexpr uint8_t kSb = 250;
inline constexpr uint8_t kWill = 251;
inline constexpr uint8_t kWont = 252;
inline constexpr uint8_t kDo = 253;
inline constexpr uint8_t kDont = 254;
inline constexpr uint8_t kIac = 255;
}  // namespace telnet

// The command buffer: a command sequence being received, beginning with IAC.
inline constexpr size_t kTelnetCommandBufferSize = 1024;
// The longest subnegotiation kept: IAC SB, the option, its parameters and the IAC before SE.
inline constexpr uint16_t kTelnetSubOptionLimit = 1023;

// What the parser reports. Data pointers are valid during the call only, and the byte after
// the data belongs to a buffer of the caller's (it may be set to 0 for the call's duration).
class TelnetSink {
public:
    // Plain data, with IAC IAC already reduced to one 255 byte.
    virtual void OnData(char* data, uint16_t length) = 0;
    // IAC and a byte that is no option verb, SB or IAC (NOP, Data Mark, Break, ...).
    virtual void OnCommand(uint8_t code) = 0;
    // IAC WILL, WONT, DO or DONT and the option.
    virtual void OnOption(uint8_t verb, uint8_t option) = 0;
    // A subnegotiation: IAC SB, the option, the parameters as received (a doubled IAC stays
    // two bytes) and the IAC that ended it.
    virtual void OnSubOption(char* data, uint16_t length) = 0;
    // The subnegotiation being received outgrew kTelnetSubOptionLimit: raised once for it.
    virtual void OnSubOptionTooLong() = 0;

protected:
    ~TelnetSink() = default;
};

// Subnegotiations are read as RFC 855 has them: only IAC SE ends one, so a bare 240 among
// the parameters (a window width of 240, say) is a parameter byte, and IAC IAC is a data
// 255 even when SE follows. An IAC followed by anything else inside a subnegotiation means
// the IAC SE was left off: the subnegotiation is reported as it stands (ending with that
// IAC) and the byte is read as the command it begins, so one that never ends cannot swallow
// the commands and the session after it.
//
// An over-long subnegotiation keeps its first kTelnetSubOptionLimit - 1 bytes; each later
// byte replaces the last one kept, so what is reported ends with the IAC before SE as usual.
// OnSubOptionTooLong is raised once per subnegotiation, not once per byte, and nothing that
// follows the subnegotiation's end is lost.
class TelnetParser {
public:
    explicit TelnetParser(TelnetSink& sink) : sink_(sink) {}

    // Parses one received chunk. The byte after the chunk must be writable (see TelnetSink).
    // Every byte is parsed: nothing the sink answers stops the chunk short.
    void Feed(char* data, uint16_t length);
    // Forgets a sequence left unfinished (a new connection starts in plain data).
    void Reset();
    // Bytes of the command sequence being received; 0 in plain data.
    uint16_t CommandLength() const { return length_; }

private:
    // One byte that is not plain data.
    void Step(uint8_t b);
    // The byte after an IAC.
    void AfterIac(uint8_t b);
    // A byte inside a subnegotiation (after IAC SB and the option).
    void SubOptionByte(uint8_t b);
    void Keep(uint8_t b);

    TelnetSink& sink_;
    uint16_t length_ = 0;
    // Inside a subnegotiation: the last byte was an IAC that has not met its partner yet.
    bool subIac_ = false;
    bool subTooLong_ = false;
    char buffer_[kTelnetCommandBufferSize + 1] = {};
    char escaped_[2] = {};  // the single 255 of IAC IAC, and a byte after it
};

}  // namespace tessaro
