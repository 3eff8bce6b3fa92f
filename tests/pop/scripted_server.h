// A line-protocol server played from a script inside the client's own event callbacks, for
// the replies no real server gives: it accepts when the client notes "Connected." and answers
// each command as the client traces it, before the command's bytes arrive (the client keeps
// early replies waiting until it reads them).
#pragma once

#include <map>
#include <string>

#include "../voziru/loopback_peer.h"
#include "recorder.h"

namespace tessaro::test {

class ScriptedServer {
public:
    struct Answer {
        std::string bytes;
        bool close = false;
    };

    explicit ScriptedServer(int traceEvent, std::string greeting)
        : traceEvent_(traceEvent), greeting_(std::move(greeting)) {}

    uint16_t Port() const { return listener_.Port(); }
    bool Valid() const { return listener_.Valid(); }
    // What to send when the command `line` is traced; `close` closes the connection after.
    void On(const std::string& line, std::string bytes, bool close = false) {
        script_[line] = Answer{std::move(bytes), close};
    }
    // The answer to commands without a script entry.
    void Otherwise(std::string bytes) { otherwise_ = std::move(bytes); }
    // Give every event of the client here.
    void Event(const RecordedEvent& e);
    // Everything the client sent on the current connection so far.
    std::string Received();
    int Connections() const { return connections_; }

private:
    void Send(const std::string& bytes);

    PeerListener listener_;
    PeerSocket socket_;
    int traceEvent_;
    std::string greeting_;
    std::map<std::string, Answer> script_;
    std::string otherwise_;
    std::string received_;
    int connections_ = 0;
};

}  // namespace tessaro::test
