// What the UDP and the multicast component share: their socket's three hooks raised as the
// same three events, DataIn (1), Error (2) and SendReady (3).
#pragma once

#include <cstdint>

#include "frame/event.h"
#include "frame/property_table.h"

namespace tessaro {

inline constexpr int kDatagramDataInEvent = 1;
inline constexpr int kDatagramErrorEvent = 2;
inline constexpr int kDatagramSendReadyEvent = 3;

// C is the component, Socket the datagram socket class it exposes.
template <class C, class Socket>
class DatagramComponent : public WithProperties<C, Socket> {
public:
    static const EventTable* Events() {
        static const EventDef kEvents[] = {
            {"DataIn", {ParamType::Binary, ParamType::String, ParamType::Integer}},
            {"Error", {ParamType::Integer, ParamType::String}},
            {"SendReady", {}},
        };
        static const EventTable kTable = MakeEventTable(kEvents);
        return &kTable;
    }

    int DataIn(char* data, int32_t length, const char* sourceAddress,
               uint16_t sourcePort) override {
        const intptr_t answer = this->Raise(
            kDatagramDataInEvent, {EventParam::BinNul(data, length), EventParam::Str(sourceAddress),
                                   EventParam::Int(sourcePort)});
        return answer != 0 ? 1 : 0;
    }
    void OnError(int code, const char* description) override {
        this->Raise(kDatagramErrorEvent, {EventParam::Int(code), EventParam::Str(description)});
    }
    void OnSendReady() override { this->Raise(kDatagramSendReadyEvent); }
};

}  // namespace tessaro
