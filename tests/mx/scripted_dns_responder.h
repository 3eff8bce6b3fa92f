// A scripted DNS responder, for the replies no real name server sends: a UDP socket on a
// loopback address that takes the component's queries and answers each with bytes the test
// writes, from the socket the query went to or from another one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsock_api.h"

namespace tessaro::test {

class ScriptedDnsResponder {
public:
    // Bound to `address` and a port the system chooses.
    explicit ScriptedDnsResponder(const char* address = "127.0.0.1");
    ~ScriptedDnsResponder();
    ScriptedDnsResponder(const ScriptedDnsResponder&) = delete;
    ScriptedDnsResponder& operator=(const ScriptedDnsResponder&) = delete;

    bool Valid() const { return socket_ != ws::kInvalidSocket; }
    uint16_t Port() const { return port_; }
    // The next query, `pump` running between attempts; empty when none comes.
    std::string TakeQuery(const std::function<void()>& pump);
    // Sends `bytes` to whoever sent the last query taken (by `from`, when given).
    void Reply(const std::string& bytes, const ScriptedDnsResponder* from = nullptr);

private:
    ws::Socket socket_ = ws::kInvalidSocket;
    uint16_t port_ = 0;
    ws::SockaddrIn lastSender_{};
};

// Replies built on a query: its identifier and question, then records appended as bytes.
struct ReplyBuilder {
    explicit ReplyBuilder(const std::string& query);
    // Header flags: QR, RD, RA set; the rest as given.
    ReplyBuilder& Flags(bool truncated, int rcode = 0);
    ReplyBuilder& Id(uint16_t id);
    ReplyBuilder& Counts(uint16_t questions, uint16_t answers);
    // An answer record: owner bytes, then type, class, TTL, data length and data.
    ReplyBuilder& Record(const std::string& owner, uint16_t type, uint32_t ttl,
                         const std::string& data, int dataLength = -1);
    // An MX record whose exchange is `exchange` (wire bytes).
    ReplyBuilder& Mx(const std::string& owner, uint16_t preference, const std::string& exchange);
    ReplyBuilder& Append(const std::string& bytes);
    std::string bytes;
    uint16_t answers = 0;
    std::string Build() const;
};

// Wire form of a dotted name ("a.b" -> "\1a\1b\0"); "" is the root.
std::string Wire(const std::string& name);
// A compression pointer to `offset`.
std::string Pointer(uint16_t offset);
// The offset of the question's name in every query and reply.
inline constexpr uint16_t kQuestionOffset = 12;

}  // namespace tessaro::test
