// An NNTP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(NNTP);

class NntpClient : public ComponentClient<NNTPExports> {
public:
    // Each string gives one callback's parameters by position, and a recorded event keeps that
    // position: GROUP_LIST "siii" has its name in bytes[0] and its numbers in values[1] to
    // values[3], TRANSFER "ib" its count in values[0] and its line in bytes[1]. A changed string
    // shifts the indices used below and in the suites.
    NntpClient()
        : ComponentClient({{TESSARO_NNTP_ERROR, "is"},
                           {TESSARO_NNTP_GROUP_LIST, "siii"},
                           {TESSARO_NNTP_GROUP_OVERVIEW, "isssssiis"},
                           {TESSARO_NNTP_HEADER, "ss"},
                           {TESSARO_NNTP_PROTOCOL_TRACE, "is"},
                           {TESSARO_NNTP_TRANSFER, "ib"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_NNTP_ACTION, action); }
    bool Connected() { return Get(TESSARO_NNTP_SOCKET_HANDLE) != -1; }

    void Server(uint16_t port) {
        SetText(TESSARO_NNTP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_NNTP_REMOTE_PORT, port);
    }

    std::vector<Trace> Traces(int direction = -1) const {
        return TracesOf(TESSARO_NNTP_PROTOCOL_TRACE, direction);
    }
    // Direction 0 holds the commands sent; the "|" after each lets their order and number be
    // compared as one string, such as "GROUP local.test|POST|.|".
    std::string Commands() const {
        std::string out;
        for (const Trace& t : Traces(0)) out += t.text + "|";
        return out;
    }
    // GroupList events as "name first last canPost".
    std::vector<std::string> Groups() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_NNTP_GROUP_LIST)
                out.push_back(e.bytes[0] + " " + std::to_string(e.values[1]) + " " +
                              std::to_string(e.values[2]) + " " + std::to_string(e.values[3]));
        return out;
    }
    std::vector<std::string> Headers() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_NNTP_HEADER) out.push_back(e.bytes[0] + ": " + e.bytes[1]);
        return out;
    }
    // Transfer events' lines, each followed by "|", and the last byte count.
    std::string Lines() const {
        std::string out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_NNTP_TRANSFER) out += e.bytes[1] + "|";
        return out;
    }
    // -1 stands for no Transfer event, which keeps it apart from a count of 0; otherwise the value
    // is the last event's alone, not a sum.
    intptr_t LastCount() const {
        const RecordedEvent* e = rec.Last(TESSARO_NNTP_TRANSFER);
        return e ? e->values[0] : -1;
    }
};

}  // namespace tessaro::test
