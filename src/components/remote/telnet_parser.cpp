/*
 * Splits the received bytes into plain data, commands, option requests and subnegotiations, handed
 * to the sink in stream order. length_ selects the state: 0 is plain data, 1 an IAC seen, 2 a verb
 * seen, 3 or more a subnegotiation collecting in buffer_. Feed skips over plain runs and gives
 * Step the other bytes one at a time. Chunks must be fed in the order received, since the state
 * outlives the call.
 */
#include "components/remote/telnet_parser.h"

namespace tessaro {

using namespace telnet;

void TelnetParser::Reset() {
    length_ = 0;
    subIac_ = false;
    subTooLong_ = false;
}

void TelnetParser::Feed(char* data, uint16_t length) {
    uint16_t run = 0;  // where the current run of plain bytes begins
    for (uint16_t i = 0; i < length; ++i) {
        const auto b = static_cast<uint8_t>(data[i]);
        if (length_ == 0 && b != kIac) continue;
        // Flushed before the IAC is read, which keeps events in order: a, b, IAC, 241, c gives two
        // data bytes, command 241, then one data byte.
        if (length_ == 0 && i > run) sink_.OnData(data + run, static_cast<uint16_t>(i - run));
        Step(b);
        run = static_cast<uint16_t>(i + 1);
    }
    if (length_ == 0 && length > run) sink_.OnData(data + run, static_cast<uint16_t>(length - run));
}

void TelnetParser::Step(uint8_t b) {
    switch (length_) {
        case 0:  // the IAC that begins a sequence
            buffer_[0] = static_cast<char>(kIac);
            length_ = 1;
            return;
        case 1:
            AfterIac(b);
            return;
        case 2: {
            const auto verb = static_cast<uint8_t>(buffer_[1]);
            if (verb == kSb) {
                buffer_[2] = static_cast<char>(b);
                length_ = 3;
                subIac_ = false;
                subTooLong_ = false;
                return;
            }
            length_ = 0;
            sink_.OnOption(verb, b);
            return;
        }
        default:
            SubOptionByte(b);
            return;
    }
}

void TelnetParser::AfterIac(uint8_t b) {
    if (b >= kSb && b <= kDont) {
        buffer_[1] = static_cast<char>(b);
        length_ = 2;
        return;
    }
    length_ = 0;
    if (b == kIac) {
        escaped_[0] = static_cast<char>(kIac);
        sink_.OnData(escaped_, 1);
        return;
    }
    sink_.OnCommand(b);
}

void TelnetParser::SubOptionByte(uint8_t b) {
    if (!subIac_) {
        subIac_ = b == kIac;
        Keep(b);
        return;
    }
    subIac_ = false;
    if (b == kIac) {  // a doubled IAC: passed on as the two bytes received
        Keep(b);
        return;
    }
    // The count includes the closing IAC, which Keep has already stored or written over the last
    // byte.
    const uint16_t n = length_;
    length_ = 0;
    sink_.OnSubOption(buffer_, n);
    if (b == kSe) return;
    // The IAC began a command: the subnegotiation's IAC SE was left off.
    buffer_[0] = static_cast<char>(kIac);
    length_ = 1;
    // For IAC SB 24 IAC DO 1, four bytes are reported, then DO is stored as the verb and waits for
    // the 1.
    AfterIac(b);
}

void TelnetParser::Keep(uint8_t b) {
    if (length_ < kTelnetSubOptionLimit) {
        buffer_[length_++] = static_cast<char>(b);
        return;
    }
    if (!subTooLong_) {
        subTooLong_ = true;
        sink_.OnSubOptionTooLong();
    }
    // length_ stays at 1023, so index 1022 is rewritten and the buffer cannot overrun.
    buffer_[length_ - 1] = static_cast<char>(b);
}

}  // namespace tessaro
