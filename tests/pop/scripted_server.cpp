/*
 * Plays the server's side from within the client's trace events: the connect note makes it accept
 * and send the greeting, and a traced command makes it send the matching scripted bytes.
 */
#include "scripted_server.h"

namespace tessaro::test {
namespace {

constexpr int kTraceCommand = 0;
constexpr int kTraceNote = 2;
constexpr const char* kConnectedNote = "Connected.";
constexpr int kMaxSendRounds = 1000;

}  // namespace

void ScriptedServer::Send(const std::string& bytes) {
    size_t done = 0;
    // The round limit ends the loop when SendSome keeps making no progress, so a full socket
    // cannot hang the callback; the rest is then dropped.
    for (int round = 0; done < bytes.size() && round < kMaxSendRounds; ++round)
        done += socket_.SendSome(bytes.substr(done));
}

void ScriptedServer::Event(const RecordedEvent& e) {
    if (e.number != traceEvent_ || e.bytes.size() < 2) return;
    const int direction = static_cast<int>(e.values[0]);
    const std::string& text = e.bytes[1];
    if (direction == kTraceNote && text == kConnectedNote) {
        socket_ = listener_.Accept();
        received_.clear();
        ++connections_;
        Send(greeting_);
        return;
    }
    if (direction != kTraceCommand || !socket_.Valid()) return;
    auto it = script_.find(text);
    if (it == script_.end()) {
        Send(otherwise_);
        return;
    }
    Send(it->second.bytes);
    if (it->second.close) {
        // Drains what has arrived into received_, which outlives the socket.
        Received();
        socket_.Close();
    }
}

std::string ScriptedServer::Received() {
    if (socket_.Valid()) {
        while (socket_.Receive(&received_) == 1) {
        }
    }
    return received_;
}

}  // namespace tessaro::test
