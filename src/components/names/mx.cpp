/*
 * Looks up the mail exchangers of a domain by DNS over a datagram socket. Writing Domain makes
 * sure the server address is resolved and the socket is active, then SendQuery records the
 * question in outstanding_ and sends it. Replies come in later through Deliver, and ReadReply
 * pairs each with a recorded query before it raises events and fills MailServer and Status. The
 * outstanding_ queue is what ties the two halves together, so an entry has to be there before its
 * datagram goes out and must go once its answer is taken.
 */
#include "components/names/mx.h"

#include <cstring>
#include <new>

#include "components/names/dns_message.h"
#include "frame/exports.h"
#include "net/datagram_rows.h"
#include "net/winsock_library.h"
#include "platform/system.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr const char* kNoDnsServerText = "No DNSServer address was given.";
constexpr const char* kBadDomainText = "The domain name cannot be sent in a DNS query.";
constexpr const char* kMalformedText = "Malformed response";
constexpr const char* kParseMemoryText = "Out of memory while parsing response";
constexpr const char* kOkStatus = "Ok";
constexpr const char* kOkDescription = "OK";
// All ones reads the same in host and network order, so it can be compared with a stored server
// address directly.
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
constexpr uint16_t kNoPreference = 0xFFFF;

// The empty first entry only keeps the index equal to the code: 3 gives "Name error", while 0,
// negative codes and 6 upwards give "Unknown Error".
const char* ResponseCodeText(int code) {
    static constexpr const char* kTexts[] = {
        "", "Format error", "Server failure", "Name error", "Not implemented", "Refused",
    };
    return code > 0 && code < static_cast<int>(std::size(kTexts)) ? kTexts[code] : "Unknown Error";
}

// The query name: what follows the last '@' (one in the first place does not count).
std::string QueryName(const char* domain) {
    // The scan runs backwards and ends at index 1. "a@b@c" gives "c", "@x" stays "@x", and "user@"
    // gives an empty name.
    const size_t length = std::strlen(domain);
    for (size_t i = length; i > 1; --i)
        if (domain[i - 1] == '@') return std::string(domain + i);
    return std::string(domain, length);
}

}  // namespace

bool MX::Initialize() {
    if (!DatagramSocket::Initialize()) return false;
    remotePort_ = kDnsPort;
    // A starting identifier taken from the clock, cut to the same 15 bits that SetRequestId and
    // SendQuery keep.
    requestId_ = static_cast<uint16_t>(platform::TickCount() & kRequestIdMask);
    outstanding_.clear();
    // The first entry of the system's setting, unresolved; only a space separates entries.
    char setting[kNameServerSettingSize];
    if (platform::ReadNameServerSetting(setting, sizeof setting)) {
        if (char* space = std::strchr(setting, ' ')) *space = '\0';
        dnsServer_.Assign(setting);
    }
    return true;
}

void MX::Destroy() {
    outstanding_.clear();
    dnsServer_.Free();
    domain_.Free();
    mailServer_.Free();
    status_.Free();
    DatagramSocket::Destroy();
}

// --- properties ------------------------------------------------------------------------------

int MX::ResolveServer(const char* text) {
    // Sets the socket's remote host first, so that remoteAddress_ and DNSServer end up describing
    // the same server. On an error DNSServer keeps its former text.
    if (const int error = SetRemoteHost(text)) return error;
    // Without Winsock the address stays unknown: the text is kept to be resolved later.
    const char* resolved = remoteAddress_ != 0 ? GetRemoteHost() : text;
    return dnsServer_.Assign(resolved) ? 0 : kOutOfMemory;
}

int MX::SetDnsServer(const char* text) {
    ClearLastError();
    // Null, empty or unchanged text is accepted without effect, so DNSServer cannot be cleared by
    // writing an empty text.
    if (!text || !*text || std::strcmp(text, dnsServer_.c_str()) == 0) return 0;
    return ResolveServer(text);
}

int MX::SetRequestId(int32_t id) {
    ClearLastError();
    requestId_ = static_cast<uint16_t>(id & kRequestIdMask);
    return 0;
}

int MX::SetDomain(const char* text) {
    ClearLastError();
    if (!text) text = "";
    // The old results go before any step that can fail, so a failed write never leaves the
    // previous domain's exchanger on show.
    mailServer_.Clear();
    status_.Clear();
    if (!domain_.Assign(text)) return kOutOfMemory;
    // With the remembered queries gone, a reply still under way finds no match and is dropped.
    if (!*text) {
        outstanding_.clear();
        return SetActive(false);
    }
    if (dnsServer_.empty()) return Fail(TESSARO_MX_NO_DNS_SERVER, kNoDnsServerText);
    char current[kDottedLength];
    // The texts differ when DNSServer was never resolved, as after Initialize, or when the
    // socket's remote address is no longer the one DNSServer names. Either way the query must not
    // go out before the two agree.
    if (std::strcmp(Dotted(remoteAddress_, current), dnsServer_.c_str()) != 0) {
        // A copy: resolving replaces the text it reads.
        const std::string server = dnsServer_.c_str();
        if (const int error = ResolveServer(server.c_str())) return error;
    }
    if (!IsActive())
        if (const int error = SetActive(true)) return error;
    // Building the name, the query and the queue entry allocates; a failure becomes an error code
    // here instead of an exception leaving the property write.
    try {
        return SendQuery(QueryName(text));
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

// Sends one query and remembers what its reply must match. A name that cannot be encoded fails
// before an identifier is used up.
int MX::SendQuery(const std::string& name) {
    std::string query;
    if (!dns::BuildMxQuery(requestId_, name, &query))
        return Fail(TESSARO_MX_BAD_DOMAIN, kBadDomainText);
    const uint16_t id = requestId_;
    // The identifier wraps within 15 bits: 0x7FFF + 1 = 0x8000, masked to 0.
    requestId_ = static_cast<uint16_t>((requestId_ + 1) & kRequestIdMask);

    // Remembered before sending: a reply can only come after.
    std::string wire;
    dns::EncodeName(name, &wire);
    // An identifier can come round again, by wrapping or by a write of RequestId. The older query
    // gives way, so an identifier stands for one outstanding query at most. The loop must stop
    // after the erase, which invalidates the iterator.
    for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it)
        if (it->id == id) {
            outstanding_.erase(it);
            break;
        }
    // Makes room first, so the queue never grows past the limit.
    if (outstanding_.size() >= kMaxOutstandingQueries) outstanding_.pop_front();
    outstanding_.push_back({id, wire, remoteAddress_, remotePort_});
    const int error = Send(query.data(), static_cast<int32_t>(query.size()));
    // Nothing went out, so no reply can come; the entry just added is the last one.
    if (error) outstanding_.pop_back();
    return error;
}

// --- replies ---------------------------------------------------------------------------------

int MX::Deliver(char* data, int32_t length, uint32_t sourceAddress, uint16_t sourcePort) {
    // The signed comparison also turns away a negative length, which the cast to size_t below
    // would make huge.
    if (length < static_cast<int32_t>(dns::kHeaderLength)) return 0;
    try {
        ReadReply(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length),
                  sourceAddress, sourcePort);
    } catch (const std::bad_alloc&) {
        OnError(kOutOfMemory, kParseMemoryText);
    }
    return 0;
}

// Order matters here: a reply is matched first, and only then are its parse result, its response
// code and its records looked at. That way a stray datagram raises no event, not even an error.
void MX::ReadReply(const uint8_t* data, size_t length, uint32_t source, uint16_t port) {
    dns::Reply reply;
    const dns::ParseResult parsed = dns::ParseReply(data, length, &reply);
    const dns::Header& h = reply.header;
    // A reply that is malformed further on still passes here, because its header may be enough to
    // match it to a query.
    if (parsed == dns::ParseResult::kShort || !h.response || h.opcode != 0) return;
    // The query this answers, asked of this very server.
    auto match = outstanding_.end();
    for (auto it = outstanding_.begin(); it != outstanding_.end(); ++it) {
        if (it->id != h.id || it->port != port) continue;
        // A query sent to the broadcast address may be answered by any host, so the source is not
        // compared for it; the port still is.
        if (it->server != source && it->server != kBroadcast) continue;
        // The question's fields are compared only once hasQuestion is known to be true. The name
        // is compared in wire form, as SendQuery stored it.
        if (!reply.hasQuestion || h.questions != 1 || reply.questionType != dns::kTypeMx ||
            reply.questionClass != dns::kClassIn ||
            !dns::SameName(reply.questionWire, it->question))
            continue;
        match = it;
        break;
    }
    if (match == outstanding_.end()) return;
    // Removed before any event is raised: a second copy of the reply finds no match, and a handler
    // that starts a new query cannot disturb an iterator still in use.
    outstanding_.erase(match);
    if (parsed != dns::ParseResult::kOk) {
        OnError(TESSARO_MX_MALFORMED_RESPONSE, kMalformedText);
        return;
    }

    // An error reply raises one Response with an empty exchanger. Status is set after the event,
    // so a handler still reads the earlier value. MailServer is not written on this path.
    if (h.rcode != 0) {
        const char* text = ResponseCodeText(h.rcode);
        OnResponse(h.id, reply.questionText.c_str(), "", 0, 0, h.rcode, text);
        status_.Assign(text);
        return;
    }
    uint16_t lowest = kNoPreference;
    const dns::Record* preferred = nullptr;
    for (const dns::Record& r : reply.answers) {
        // Answers may hold records of other types, which are passed over. With preferences 20, 10,
        // 10 the second record is kept, since the third is not lower.
        if (!r.IsMx()) continue;
        // Among equal preferences the first wins; 65535 never does.
        if (r.preference < lowest) {
            lowest = r.preference;
            preferred = &r;
        }
        // The record is weighed before its event, so one whose handler stops the walk can still be
        // the preferred one; the records after it are neither reported nor considered.
        if (OnResponse(h.id, r.owner.c_str(), r.exchange.c_str(), r.preference, r.ttl, 0,
                       kOkDescription) != 0)
            break;
    }
    // The pointer leads into reply.answers, which lives until this method returns. With no usable
    // record MailServer becomes empty while Status still says "Ok".
    mailServer_.Assign(preferred ? preferred->exchange.c_str() : "");
    status_.Assign(kOkStatus);
}

// --- events ----------------------------------------------------------------------------------

intptr_t MX::OnResponse(uint16_t requestId, const char* domain, const char* mailServer,
                        uint16_t precedence, uint32_t timeToLive, int statusCode,
                        const char* description) {
    // The values must keep the order and the types that kEvents declares for Response.
    return Raise(TESSARO_MX_RESPONSE,
                 {EventParam::Int(requestId), EventParam::Str(domain), EventParam::Str(mailServer),
                  EventParam::Int(precedence), EventParam::Int(static_cast<intptr_t>(timeToLive)),
                  EventParam::Int(statusCode), EventParam::Str(description)});
}

void MX::OnError(int code, const char* description) {
    Raise(TESSARO_MX_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

std::span<const PropertyRow> MX::Properties() {
    using R = Rows<MX>;
    using N = DatagramRows<MX>;
    using D = DatagramSocket;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&D::RemotePort, &D::SetRemotePort>(
            TESSARO_MX_DNS_PORT, "DNSPort", ParamType::Integer, DefaultValue(kDnsPort), Wrapping()),
        R::Bound<&MX::DnsServer, &MX::SetDnsServer>(TESSARO_MX_DNS_SERVER, "DNSServer",
                                                    ParamType::String),
        R::Bound<&MX::Domain, &MX::SetDomain>(TESSARO_MX_DOMAIN, "Domain", ParamType::String),
        R::Bound<&MX::MailServer>(TESSARO_MX_MAIL_SERVER, "MailServer", ParamType::String),
        R::Bound<&MX::RequestId, &MX::SetRequestId>(TESSARO_MX_REQUEST_ID, "RequestId",
                                                    ParamType::Integer),
        R::Bound<&MX::Status>(TESSARO_MX_STATUS, "Status", ParamType::String),
        N::LocalHost(
            TESSARO_MX_LOCAL_HOST,
            {TESSARO_MX_LOCAL_HOST_BUSY, "Cannot change LocalHost while the control is Active."}),
        N::SocketHandle(TESSARO_MX_SOCKET_HANDLE),
        TESSARO_WINSOCK_PROPERTIES(MX, TESSARO_MX_WINSOCK_FIRST),
    };
    // The rows are static, so the returned span stays valid after the call.
    return kRows;
}

namespace {

// Each list has to agree with the Raise call of its event: seven values in OnResponse, two in
// OnError.
const EventDef kEvents[] = {
    {"Response",
     {ParamType::Integer, ParamType::String, ParamType::String, ParamType::Integer,
      ParamType::Integer, ParamType::Integer, ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* MX::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(MX, tessaro::MX)
