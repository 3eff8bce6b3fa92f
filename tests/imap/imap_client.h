// An IMAP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(IMAP);

// One MessagePart event.
struct Part {
    std::string id;
    intptr_t size;
    std::string type, fileName, encoding, parameters, mode;
    bool operator==(const Part&) const = default;
};

class ImapClient : public ComponentClient<IMAPExports> {
public:
    ImapClient()
        : ComponentClient({{TESSARO_IMAP_ERROR, "is"},
                           {TESSARO_IMAP_PROTOCOL_TRACE, "is"},
                           {TESSARO_IMAP_MAILBOX_LIST, "sss"},
                           {TESSARO_IMAP_MESSAGE_INFO, "ssssi"},
                           {TESSARO_IMAP_MESSAGE_PART, "sisssss"},
                           {TESSARO_IMAP_TRANSFER, "is"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_IMAP_ACTION, action); }
    bool Connected() { return Get(TESSARO_IMAP_SOCKET_HANDLE) != -1; }

    void Server(uint16_t port, const std::string& user = "", const std::string& password = "") {
        SetText(TESSARO_IMAP_REMOTE_HOST, "127.0.0.1");
        Set(TESSARO_IMAP_REMOTE_PORT, port);
        SetText(TESSARO_IMAP_USER, user);
        SetText(TESSARO_IMAP_PASSWORD, password);
    }

    std::vector<Trace> Traces(int direction = -1) const {
        return TracesOf(TESSARO_IMAP_PROTOCOL_TRACE, direction);
    }
    // The commands as traced, tags taken off, joined by "|".
    std::string Commands() const {
        std::string out;
        for (const Trace& t : Traces(0)) out += t.text.substr(t.text.find(' ') + 1) + "|";
        return out;
    }
    std::vector<Part> Parts() const {
        std::vector<Part> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_IMAP_MESSAGE_PART)
                out.push_back({e.bytes[0], e.values[1], e.bytes[2], e.bytes[3], e.bytes[4],
                               e.bytes[5], e.bytes[6]});
        return out;
    }
    // MailboxList events as "name|separator|flags".
    std::vector<std::string> Mailboxes() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_IMAP_MAILBOX_LIST)
                out.push_back(e.bytes[0] + "|" + e.bytes[1] + "|" + e.bytes[2]);
        return out;
    }
    // MessageInfo events as "number|subject|date|from|size".
    std::vector<std::string> Infos() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_IMAP_MESSAGE_INFO)
                out.push_back(e.bytes[0] + "|" + e.bytes[1] + "|" + e.bytes[2] + "|" + e.bytes[3] +
                              "|" + std::to_string(e.values[4]));
        return out;
    }
    // The texts of the Transfer events, put together.
    std::string Transferred() const {
        std::string out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_IMAP_TRANSFER) out += e.bytes[1];
        return out;
    }
};

}  // namespace tessaro::test
