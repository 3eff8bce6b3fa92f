// The mail-exchanger component: writing a domain (or an e-mail address) sends one DNS query
// of type MX over the datagram socket and returns at once; each reply raises one Response per
// exchanger and leaves the preferred one in MailServer. There is no time-out and no retry.
//
// Replies are outside input. Besides the parser's own rules (dns_message.h), a reply counts
// only when it answers a query still outstanding: the same identifier, from the name server
// and port that query went to, a response to the same question. Others are dropped silently,
// so that no host on the path can slip in an answer. A matched reply that does not parse is
// reported by Error (292) and changes nothing. A truncated reply reports the records it holds.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>

#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/datagram_socket.h"

namespace tessaro {

inline constexpr uint16_t kDnsPort = 53;
inline constexpr uint16_t kRequestIdMask = 0x7FFF;
// The registry value is read into this many bytes.
inline constexpr size_t kNameServerSettingSize = 200;
// Queries remembered for matching their replies; the oldest is forgotten first.
inline constexpr size_t kMaxOutstandingQueries = 64;

class MX final : public WithProperties<MX, DatagramSocket> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override {}
    // One exchanger of a reply, or the reply's error; a non-zero result ends the walk.
    virtual intptr_t OnResponse(uint16_t requestId, const char* domain, const char* mailServer,
                                uint16_t precedence, uint32_t timeToLive, int statusCode,
                                const char* description);

    const char* DnsServer() const { return dnsServer_.c_str(); }
    int SetDnsServer(const char* text);
    const char* Domain() const { return domain_.c_str(); }
    // Sends the query (below); an empty text closes the socket.
    int SetDomain(const char* text);
    const char* MailServer() const { return mailServer_.c_str(); }
    const char* Status() const { return status_.c_str(); }
    uint16_t RequestId() const { return requestId_; }
    // Masked to 15 bits.
    int SetRequestId(int32_t id);

protected:
    int Deliver(char* data, int32_t length, uint32_t sourceAddress, uint16_t sourcePort) override;

private:
    struct Outstanding {
        uint16_t id;
        std::string question;  // wire form
        uint32_t server;       // network order
        uint16_t port;
    };

    // The name server's address from DNSServer, as a write of DNSServer resolves it.
    int ResolveServer(const char* text);
    int SendQuery(const std::string& name);
    void ReadReply(const uint8_t* data, size_t length, uint32_t source, uint16_t port);

    TextValue dnsServer_;
    TextValue domain_;
    TextValue mailServer_;
    TextValue status_;
    uint16_t requestId_ = 0;
    std::deque<Outstanding> outstanding_;
};

}  // namespace tessaro
