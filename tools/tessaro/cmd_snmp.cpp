// `tessaro snmp get|walk|set|agent`: an SNMP version 1 manager and a small agent through the
// SNMP component. Values print one per line as ".OID = TYPE: value", numeric identifiers only,
// as the usual command-line tools print them with -On.
//
// The component reports every message that arrives; it is this host that pairs a response
// with its request (same request identifier, from the agent it asked) and that drops what it
// did not ask for, and the agent that answers only its own communities.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ber/ber_writer.h"
#include "commands.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Turns command-line arguments into SNMP requests and prints the answers, or answers requests
// itself from a table in memory. RunSnmp picks the role: Get, Walk and SetValues all send through
// Manager::Ask, while Agent replies from Answer. Both roles sit on Session, which owns the
// component instance and passes its events to onMessage; a wait is a loop around Pump that ends
// when the handler has changed a member. Requests and responses go through the component's one
// object table, filled by Objects and copied out by Table. Identifiers are kept as dotted text and
// compared number by number.
constexpr uint16_t kAgentPort = 161;
constexpr const char* kWalkRoot = "1.3.6.1.2.1";
// This and kBadValue are error status numbers of SNMP version 1 and travel in messages; the three
// constants after them are exit statuses of this command.
constexpr int kNoSuchName = 2;
constexpr int kBadValue = 3;
// Returned whenever Ask fails, also when the request could not be sent, and by Walk for an agent
// whose identifiers do not increase.
constexpr int kTimedOut = 1;
constexpr int kPacketError = 2;
constexpr int kUsageError = 2;
constexpr size_t kHexPerLine = 16;

// One binding. The identifier has no leading dot. What bytes holds depends on the type: text for
// numbers, time ticks and IP addresses, raw bytes for octet strings, and the encoded content for
// an object identifier.
struct Value {
    std::string id;
    int type = TESSARO_SNMP_TYPE_NULL;
    std::string bytes;
};

// --- identifiers -----------------------------------------------------------------------------

std::vector<uint32_t> Arcs(const std::string& id) {
    std::vector<uint32_t> arcs;
    const char* p = id.c_str();
    while (*p) {
        // strtoul moves p to the first character it did not use, normally the dot, which the next
        // line skips: "1.3.6" gives 1, 3, 6. A leading dot would add an arc of 0 in front, so
        // identifiers go through Plain first.
        arcs.push_back(static_cast<uint32_t>(std::strtoul(p, const_cast<char**>(&p), 10)));
        if (*p) ++p;
    }
    return arcs;
}

// Orders identifiers as SNMP does. As text "1.3.10" sorts before "1.3.9"; as arcs 10 comes after
// 9. The agent's table and the progress check in Walk both depend on this order.
struct ByArcs {
    bool operator()(const std::string& a, const std::string& b) const { return Arcs(a) < Arcs(b); }
};

// Takes off one leading dot, so that ".1.3.6" and "1.3.6" name the same object in comparisons and
// Print can add its own dot.
std::string Plain(std::string id) {
    if (!id.empty() && id[0] == '.') id.erase(0, 1);
    return id;
}

bool Under(const std::string& id, const std::string& root) {
    const auto a = Arcs(id), r = Arcs(root);
    return a.size() > r.size() && std::equal(r.begin(), r.end(), a.begin());
}

// --- values as text and back -----------------------------------------------------------------

std::string Hex(const std::string& bytes) {
    std::string out;
    // Two digits, a blank and the terminating zero fill these four bytes exactly.
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(bytes[i]));
        out += byte;
        // Breaks the line after each sixteenth byte, but not after the last one: 16 bytes stay on
        // one line, 17 take two. The blank after each byte stays, also at the end.
        if ((i + 1) % kHexPerLine == 0 && i + 1 < bytes.size()) out += '\n';
    }
    return out;
}

std::string TimeTicks(const std::string& text) {
    const unsigned long long ticks = std::strtoull(text.c_str(), nullptr, 10);
    // Ticks are hundredths of a second, so a day has 8640000. For 8766543 this gives 1 day, 0
    // hours, 21 minutes, 5 seconds and 43 hundredths, shown as "(8766543) 1 day, 0:21:05.43".
    const unsigned long long days = ticks / 8640000, hours = ticks / 360000 % 24,
                             minutes = ticks / 6000 % 60, seconds = ticks / 100 % 60,
                             hundredths = ticks % 100;
    char out[96];
    if (days == 0)
        std::snprintf(out, sizeof out, "(%llu) %llu:%02llu:%02llu.%02llu", ticks, hours, minutes,
                      seconds, hundredths);
    else
        std::snprintf(out, sizeof out, "(%llu) %llu day%s, %llu:%02llu:%02llu.%02llu", ticks, days,
                      days == 1 ? "" : "s", hours, minutes, seconds, hundredths);
    return out;
}

// Gives the type label and the value as Print shows them. Numbers and addresses are already text
// in bytes and go out as they are; the other types are converted here.
std::string Shown(const Value& v) {
    switch (v.type) {
        case TESSARO_SNMP_TYPE_INTEGER:
            return "INTEGER: " + v.bytes;
        case TESSARO_SNMP_TYPE_OCTET_STRING: {
            if (v.bytes.empty()) return "\"\"";
            std::string quoted;
            for (unsigned char c : v.bytes) {
                const bool printable = (c >= 0x20 && c < 0x7F) || (c >= '\t' && c <= '\r');
                // One byte outside printable ASCII and the controls from tab to carriage return
                // switches the whole string to hex, dropping what was quoted so far.
                if (!printable) return "Hex-STRING: " + Hex(v.bytes);
                // Quotes and backslashes are escaped so that the closing quote stays recognizable:
                // a"b prints as "a\"b".
                if (c == '"' || c == '\\') quoted += '\\';
                quoted += static_cast<char>(c);
            }
            return "STRING: \"" + quoted + "\"";
        }
        case TESSARO_SNMP_TYPE_NULL:
            return "NULL";
        case TESSARO_SNMP_TYPE_OBJECT_ID: {
            char text[kOidTextSize];
            const BerBytes content(reinterpret_cast<const uint8_t*>(v.bytes.data()),
                                   v.bytes.size());
            // Content that does not decode as an identifier is still shown, as hex, instead of
            // being lost.
            if (BerWriter::DecodeOid(content, text, sizeof text) != 0)
                return "Wrong Type (should be OBJECT IDENTIFIER): " + Hex(v.bytes);
            return std::string("OID: .") + text;
        }
        case TESSARO_SNMP_TYPE_IP_ADDRESS:
            return "IpAddress: " + v.bytes;
        case TESSARO_SNMP_TYPE_COUNTER:
            return "Counter32: " + v.bytes;
        case TESSARO_SNMP_TYPE_GAUGE:
            return "Gauge32: " + v.bytes;
        case TESSARO_SNMP_TYPE_TIME_TICKS:
            return "Timeticks: " + TimeTicks(v.bytes);
        case TESSARO_SNMP_TYPE_OPAQUE:
            return "Opaque: " + Hex(v.bytes);
        case TESSARO_SNMP_TYPE_COUNTER64:
            return "Counter64: " + v.bytes;
        case TESSARO_SNMP_TYPE_UNSIGNED:
            return "UInteger32: " + v.bytes;
        default: {
            char tag[48];
            // A type without a case of its own keeps its number in the output: 0x80 would print as
            // "Wrong Type (0x80): " and the bytes.
            std::snprintf(tag, sizeof tag, "Wrong Type (0x%02X): ", v.type);
            return tag + Hex(v.bytes);
        }
    }
}

void Print(const Value& v) {
    std::printf(".%s = %s\n", v.id.c_str(), Shown(v).c_str());
}

const char* Reason(int status) {
    switch (status) {
        case 1:
            return "(tooBig) Response message would have been too large.";
        case kNoSuchName:
            return "(noSuchName) There is no such variable name in this MIB.";
        case kBadValue:
            return "(badValue) The value given has the wrong type or length.";
        case 4:
            return "(readOnly) The two parties used do not have access to use the specified "
                   "SNMP PDU.";
        // Takes status 5, which is genError in version 1, and also any number the protocol does
        // not define.
        default:
            return "(genError) A general failure occured";
    }
}

void PrintPacketError(int status, int index, const std::vector<Value>& asked, bool set = false) {
    std::fprintf(stderr, "Error in packet%s\nReason: %s\n", set ? "." : "", Reason(status));
    // The index counts from 1, so index 2 names asked[1]. An index of 0 points at no object, and
    // one past the end comes from the other side; both leave the line out.
    if (index >= 1 && index <= static_cast<int>(asked.size()))
        std::fprintf(stderr, "Failed object: .%s\n\n", asked[index - 1].id.c_str());
}

// A value given as TYPE and text, as the component takes it. False for an unknown type or a
// value that does not fit it.
bool Parse(const std::string& type, const std::string& text, Value* v) {
    if (type.size() != 1) return false;
    switch (type[0]) {
        case 'i':
            v->type = TESSARO_SNMP_TYPE_INTEGER;
            break;
        case 'u':
            v->type = TESSARO_SNMP_TYPE_GAUGE;
            break;
        case 'c':
            v->type = TESSARO_SNMP_TYPE_COUNTER;
            break;
        case 'C':
            v->type = TESSARO_SNMP_TYPE_COUNTER64;
            break;
        case 't':
            v->type = TESSARO_SNMP_TYPE_TIME_TICKS;
            break;
        case 'a':
            v->type = TESSARO_SNMP_TYPE_IP_ADDRESS;
            break;
        case 's':
            v->type = TESSARO_SNMP_TYPE_OCTET_STRING;
            break;
        // A null has no content, so the text is ignored, though SetValues still expects an
        // argument in its place.
        case 'n':
            v->type = TESSARO_SNMP_TYPE_NULL;
            v->bytes.clear();
            return true;
        case 'x': {
            v->type = TESSARO_SNMP_TYPE_OCTET_STRING;
            v->bytes.clear();
            std::string digits;
            // Blanks and colons are only separators: "0A:1b" and "0A 1b" both become "0A1b", and
            // then the bytes 0x0A and 0x1B.
            for (char c : text)
                if (c != ' ' && c != ':') digits += c;
            // Two digits make a byte, so an odd count is refused rather than padded.
            if (digits.size() % 2) return false;
            for (size_t i = 0; i < digits.size(); i += 2) {
                char* end = nullptr;
                const std::string pair = digits.substr(i, 2);
                const long byte = std::strtol(pair.c_str(), &end, 16);
                if (*end) return false;
                v->bytes += static_cast<char>(byte);
            }
            return true;
        }
        case 'o': {
            // An identifier value travels as its encoded content.
            v->type = TESSARO_SNMP_TYPE_OBJECT_ID;
            BerWriter w;
            uint8_t tag = 0;
            if (w.AppendOidText(Plain(text).c_str()) != 0 || w.Unwrap(&tag) != 0) return false;
            v->bytes.assign(reinterpret_cast<const char*>(w.Data()), w.Length());
            return true;
        }
        default:
            return false;
    }
    // The remaining types keep their text unchanged; no number or address is examined at this
    // point.
    v->bytes = text;
    return true;
}

// --- the component ---------------------------------------------------------------------------

class Session {
public:
    // The component keeps this object's address as its cookie, so a Session must not move; that is
    // also why copying is deleted.
    Session() : snmp_(SNMP_Init(reinterpret_cast<intptr_t>(this), &OnEvent)) {}
    // Closing happens in the destructor body, while onMessage still exists, so an event raised
    // during the close finds a live member.
    ~Session() {
        if (snmp_) SNMP_Close(snmp_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Valid() const { return snmp_ != nullptr; }
    // Prints a refusal itself and returns false. index selects a slot of the object table, and
    // length matters for values that may contain zero bytes.
    bool Set(int32_t id, intptr_t value, int32_t index = 0, int32_t length = 0) {
        const intptr_t code = SNMP_Set(snmp_, id, index, value, length);
        if (code != 0) {
            const char* error = SNMP_GetLastError(snmp_);
            std::fprintf(stderr, "tessaro snmp: [%ld] %s\n", static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    bool Text(int32_t id, const std::string& value) {
        return Set(id, reinterpret_cast<intptr_t>(value.c_str()));
    }
    intptr_t Get(int32_t id, int32_t index = 0) { return SNMP_Get(snmp_, id, index, nullptr); }
    // Replaces the component's table with these bindings. The count is set first, then the slots,
    // which are numbered from 1: values[0] goes to slot 1. It stops at the first refusal, leaving
    // the table partly filled.
    bool Objects(const std::vector<Value>& values) {
        if (!Set(TESSARO_SNMP_OBJ_COUNT, static_cast<intptr_t>(values.size()))) return false;
        for (size_t i = 0; i < values.size(); ++i) {
            const auto slot = static_cast<int32_t>(i + 1);
            if (!Set(TESSARO_SNMP_OBJ_ID, reinterpret_cast<intptr_t>(values[i].id.c_str()), slot) ||
                !Set(TESSARO_SNMP_OBJ_TYPE, values[i].type, slot) ||
                !Set(TESSARO_SNMP_OBJ_VALUE, reinterpret_cast<intptr_t>(values[i].bytes.data()),
                     slot, static_cast<int32_t>(values[i].bytes.size())))
                return false;
        }
        return true;
    }
    // Copies the bindings out as owned strings, because the next request or message uses the same
    // table. The length is read along with the value, so zero bytes inside it survive; a null
    // identifier or value becomes an empty string.
    std::vector<Value> Table() {
        std::vector<Value> out;
        const intptr_t count = Get(TESSARO_SNMP_OBJ_COUNT);
        for (int32_t slot = 1; slot <= count; ++slot) {
            int32_t length = 0;
            const auto* bytes = reinterpret_cast<const char*>(
                SNMP_Get(snmp_, TESSARO_SNMP_OBJ_VALUE, slot, &length));
            const auto* id = reinterpret_cast<const char*>(Get(TESSARO_SNMP_OBJ_ID, slot));
            out.push_back({id ? id : "", static_cast<int>(Get(TESSARO_SNMP_OBJ_TYPE, slot)),
                           bytes ? std::string(bytes, static_cast<size_t>(length)) : ""});
        }
        return out;
    }
    // One round of the component's message handling; false once its window is gone.
    bool Pump() { return SNMP_DoEvents(snmp_) != 0; }

    // Called for each request or response; the table holds its bindings.
    std::function<void(int32_t event, intptr_t* values)> onMessage;

private:
    // Errors are printed here for both roles, and the ready-to-send event is dropped. Everything
    // else goes to onMessage, which is tested because it stays empty until Target or Run sets it.
    static intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                                         int32_t*) {
        auto* self = reinterpret_cast<Session*>(cookie);
        if (event == TESSARO_SNMP_ERROR) {
            std::fprintf(stderr, "tessaro snmp: error %ld: %s\n", static_cast<long>(values[0]),
                         reinterpret_cast<const char*>(values[1]));
        } else if (event != TESSARO_SNMP_SEND_READY && self->onMessage) {
            self->onMessage(event, values);
        }
        return 0;
    }

    // Declared after onMessage so that it is initialized later: the handler member already exists,
    // empty, when SNMP_Init receives this object's address.
    TessaroInstance* snmp_;
};

// --- the manager -----------------------------------------------------------------------------

class Manager {
public:
    explicit Manager(const MailOptions& options) : options_(options) {}

    // HOST or HOST:PORT.
    bool Target(const std::string& target) {
        // The last colon divides the two: "router:1161" gives host "router" and port 1161. Without
        // a colon, substr(0, npos) takes the whole text and the port is 161.
        const size_t colon = target.rfind(':');
        host_ = target.substr(0, colon);
        port_ = colon == std::string::npos
                    ? kAgentPort
                    : static_cast<uint16_t>(std::strtoul(target.c_str() + colon + 1, nullptr, 10));
        shown_ = host_ + ":" + std::to_string(port_);
        if (!session_.Valid()) return false;
        // Installed before the component is made active, so no message arrives without a handler.
        session_.onMessage = [this](int32_t event, intptr_t* values) { Message(event, values); };
        return session_.Text(TESSARO_SNMP_REMOTE_HOST, host_) &&
               session_.Set(TESSARO_SNMP_REMOTE_PORT, port_) &&
               session_.Text(TESSARO_SNMP_COMMUNITY, options_.Get("community", "public")) &&
               session_.Set(TESSARO_SNMP_ACTIVE, 1);
    }

    // Sends the request and waits for its response, resending it as the options say. False
    // when none came; the response's error status, index and bindings otherwise.
    bool Ask(int action, const std::vector<Value>& values, int* status, int* index,
             std::vector<Value>* answer) {
        // Read once, ahead of the loop, and written back for each attempt; that is what keeps the
        // identifier the same across repeats.
        const int id = static_cast<int>(session_.Get(TESSARO_SNMP_REQUEST_ID));
        const double timeout =
            options_.Has("timeout") ? std::strtod(options_.Get("timeout").c_str(), nullptr) : 1.0;
        const long retries = options_.Number("retries", 5);
        answered_ = false;
        // The first send is not a retry, so the default of 5 retries means six sends and, at one
        // second each, about six seconds before giving up.
        for (long attempt = 0; attempt <= retries && !answered_; ++attempt) {
            // A repeated request keeps its identifier, so a late answer still counts.
            if (!session_.Set(TESSARO_SNMP_REQUEST_ID, id) || !session_.Objects(values) ||
                !session_.Set(TESSARO_SNMP_ACTION, action))
                return false;
            waitFor_ = id;
            // The steady clock is used because a change of the system time must not shorten or
            // lengthen the wait.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
            // answered_ changes inside Pump, when the component calls Message. False from Pump
            // means that no answer can come any more, so the remaining attempts are dropped.
            while (!answered_ && std::chrono::steady_clock::now() < deadline)
                if (!session_.Pump()) return false;
        }
        if (!answered_) {
            std::fprintf(stderr, "Timeout: No Response from %s.\n", shown_.c_str());
            return false;
        }
        *status = status_;
        *index = index_;
        *answer = answer_;
        return true;
    }

private:
    void Message(int32_t event, intptr_t* values) {
        // Only the response to the request waited for, from the agent it went to.
        if (event != TESSARO_SNMP_GET_RESPONSE || answered_ || values[0] != waitFor_) return;
        // Compares with the host as the component reports it, not with host_, which keeps what was
        // typed.
        if (std::strcmp(reinterpret_cast<const char*>(values[4]), ResolvedHost()) != 0 ||
            values[5] != port_)
            return;
        status_ = static_cast<int>(values[2]);
        index_ = static_cast<int>(values[3]);
        // The bindings are copied during the event, while the table still belongs to this
        // response. answered_ is set last; it ends the wait in Ask and makes a second copy of the
        // response be ignored.
        answer_ = session_.Table();
        answered_ = true;
    }
    const char* ResolvedHost() {
        return reinterpret_cast<const char*>(session_.Get(TESSARO_SNMP_REMOTE_HOST));
    }

    // Held by reference, so the options must outlive the manager.
    const MailOptions& options_;
    Session session_;
    std::string host_, shown_;
    uint16_t port_ = kAgentPort;
    int waitFor_ = 0;
    bool answered_ = false;
    int status_ = 0, index_ = 0;
    std::vector<Value> answer_;
};

// Bindings for reading requests: the value is null because the agent fills it in.
std::vector<Value> Named(const std::vector<std::string>& ids) {
    std::vector<Value> out;
    for (const std::string& id : ids) out.push_back({Plain(id), TESSARO_SNMP_TYPE_NULL, ""});
    return out;
}

// Takes the list by value because it removes entries from it. One unknown name makes a version 1
// agent refuse the whole request, so the rest is asked again without it: with three names and
// index 2, the second is reported, then the first and third are asked and printed. The status
// stays 2, so the caller can tell that something was missing.
int Get(Manager& manager, std::vector<Value> asked) {
    int result = 0;
    while (!asked.empty()) {
        int status = 0, index = 0;
        std::vector<Value> answer;
        if (!manager.Ask(TESSARO_SNMP_ACTION_GET, asked, &status, &index, &answer))
            return kTimedOut;
        if (status == 0) {
            for (const Value& v : answer) Print(v);
            return result;
        }
        PrintPacketError(status, index, asked);
        // The others are asked again without the one that failed.
        if (status != kNoSuchName || index < 1 || index > static_cast<int>(asked.size()))
            return kPacketError;
        // The test above keeps index between 1 and the size of the list, so this erases a real
        // element. The list shrinks with each round, so the loop ends.
        asked.erase(asked.begin() + (index - 1));
        result = kPacketError;
    }
    return result;
}

// Asks for the object after next, prints it and goes on from there, until the answer leaves root's
// subtree or the agent has nothing more. One request is open at a time.
int Walk(Manager& manager, const std::string& root) {
    std::string next = root;
    for (;;) {
        int status = 0, index = 0;
        std::vector<Value> answer;
        if (!manager.Ask(TESSARO_SNMP_ACTION_GET_NEXT, Named({next}), &status, &index, &answer))
            return kTimedOut;
        // Version 1 ends a walk past the agent's last object with noSuchName.
        if (status == kNoSuchName) {
            std::printf("End of MIB\n");
            return 0;
        }
        if (status != 0) {
            PrintPacketError(status, index, Named({next}));
            return kPacketError;
        }
        // An object outside the subtree means that the walk is complete, which is a success even
        // if nothing was printed.
        if (answer.size() != 1 || !Under(answer[0].id, root)) return 0;
        // An agent that does not move on would keep the walk going for ever.
        if (!ByArcs()(next, answer[0].id)) {
            std::fprintf(stderr, "Error: OID not increasing: .%s\n >= .%s\n", next.c_str(),
                         answer[0].id.c_str());
            return kTimedOut;
        }
        Print(answer[0]);
        next = answer[0].id;
    }
}

// Arguments come in threes: identifier, type, value. All of them are parsed before anything is
// sent, so one bad value means that no object is changed.
int SetValues(Manager& manager, const std::vector<std::string>& args) {
    std::vector<Value> values;
    for (size_t i = 0; i + 2 < args.size(); i += 3) {
        Value v;
        v.id = Plain(args[i]);
        if (!Parse(args[i + 1], args[i + 2], &v)) {
            std::fprintf(stderr, "tessaro snmp: bad type or value for %s: %s %s\n", args[i].c_str(),
                         args[i + 1].c_str(), args[i + 2].c_str());
            return kUsageError;
        }
        values.push_back(v);
    }
    int status = 0, index = 0;
    std::vector<Value> answer;
    if (!manager.Ask(TESSARO_SNMP_ACTION_SET, values, &status, &index, &answer)) return kTimedOut;
    if (status != 0) {
        PrintPacketError(status, index, values, true);
        return kPacketError;
    }
    for (const Value& v : answer) Print(v);
    return 0;
}

// --- the agent -------------------------------------------------------------------------------

class Agent {
public:
    explicit Agent(const MailOptions& options) : options_(options) {}

    // Fills the table from entries such as "1.3.6.1.2.1.1.5.0=s:name". It stops at the first bad
    // one, and a later entry for the same identifier replaces the earlier.
    bool Load(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries) {
            const size_t eq = entry.find('=');
            // Searched from the equals sign on, and only the first colon divides, so the value may
            // contain more: "=s:a:b" has type "s" and value "a:b".
            const size_t colon = entry.find(':', eq == std::string::npos ? 0 : eq);
            Value v;
            if (eq == std::string::npos || colon == std::string::npos ||
                !Parse(entry.substr(eq + 1, colon - eq - 1), entry.substr(colon + 1), &v)) {
                std::fprintf(stderr, "tessaro snmp agent: not OID=TYPE:VALUE: %s\n", entry.c_str());
                return false;
            }
            v.id = Plain(entry.substr(0, eq));
            table_[v.id] = v;
        }
        return true;
    }

    // Answers until the request limit or the time is reached, and returns 1 if the component
    // cannot start or stops working.
    int Run() {
        if (!session_.Valid()) return 1;
        session_.onMessage = [this](int32_t event, intptr_t* values) { Answer(event, values); };
        if (!session_.Set(TESSARO_SNMP_LOCAL_PORT, options_.Number("port", kAgentPort)) ||
            !session_.Set(TESSARO_SNMP_ACTIVE, 1))
            return 1;
        // The port is read back from the component, so the line shows the one in use and not just
        // the one asked for.
        std::fprintf(stderr, "tessaro snmp agent: answering on port %ld\n",
                     static_cast<long>(session_.Get(TESSARO_SNMP_LOCAL_PORT)));
        // 0, the default, means no limit. With neither this nor --seconds, the loop runs until
        // Pump fails.
        const long limit = options_.Number("requests", 0);
        const bool timed = options_.Has("seconds");
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(std::strtod(
                                                   options_.Get("seconds", "0").c_str(), nullptr));
        while ((limit == 0 || answered_ < limit) &&
               (!timed || std::chrono::steady_clock::now() < deadline))
            if (!session_.Pump()) return 1;
        return 0;
    }

private:
    // Builds and sends the reply to one request, during the event that brought it. Messages other
    // than the three request kinds, such as responses, are ignored.
    void Answer(int32_t event, intptr_t* values) {
        const bool get = event == TESSARO_SNMP_GET_REQUEST;
        const bool next = event == TESSARO_SNMP_GET_NEXT_REQUEST;
        const bool set = event == TESSARO_SNMP_SET_REQUEST;
        if (!get && !next && !set) return;
        const std::string community = reinterpret_cast<const char*>(values[1]);
        const std::string reader = options_.Get("community", "public");
        // The write community has no default, so without the option nobody can set a value. A
        // writer may also read, since the next test accepts either community.
        const bool writer =
            options_.Has("write-community") && community == options_.Get("write-community");
        // Another community gets no answer at all, as agents do.
        if (community != reader && !writer) return;
        std::vector<Value> asked = session_.Table(), answer;
        int status = 0, index = 0;
        // Stops at the first binding that fails, because a version 1 response carries one status
        // and one index.
        for (size_t i = 0; i < asked.size() && status == 0; ++i) {
            // upper_bound finds the first object strictly after the asked one, which need not
            // exist itself; this lets a walk start from a bare subtree. The other two requests
            // need an exact match.
            const auto found = next ? table_.upper_bound(asked[i].id) : table_.find(asked[i].id);
            // Running off the end of the table gives the same status as an unknown name, and for
            // get-next that is the sign Walk stops on. A set from the read community is answered
            // this way too.
            if (found == table_.end() || (set && !writer)) {
                status = kNoSuchName;
            } else if (set && found->second.type != asked[i].type) {
                status = kBadValue;
            } else {
                // A set is answered with the values it asked for, a read with those in the table.
                answer.push_back(set ? asked[i] : found->second);
                continue;
            }
            index = static_cast<int>(i + 1);
        }
        // An error returns the request's own bindings. The table is changed only here, after every
        // binding has passed, so a set applies completely or not at all.
        if (status != 0)
            answer = asked;
        else if (set)
            for (const Value& v : answer) table_[v.id] = v;
        session_.Objects(answer);
        // The reply repeats the request's identifier and goes to the host and port it came from,
        // so that the manager can match it. The response action comes last, when all fields are in
        // place.
        session_.Set(TESSARO_SNMP_REQUEST_ID, values[0]);
        session_.Set(TESSARO_SNMP_ERROR_STATUS, status);
        session_.Set(TESSARO_SNMP_ERROR_INDEX, index);
        session_.Set(TESSARO_SNMP_REMOTE_HOST, values[2]);
        session_.Set(TESSARO_SNMP_REMOTE_PORT, values[3]);
        session_.Set(TESSARO_SNMP_ACTION, TESSARO_SNMP_ACTION_RESPONSE);
        // Requests dropped for their community do not count towards --requests.
        ++answered_;
    }

    const MailOptions& options_;
    Session session_;
    // Sorted by arcs, because get-next relies on the order of the keys.
    std::map<std::string, Value, ByArcs> table_;
    long answered_ = 0;
};

}  // namespace

int RunSnmp(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    const MailOptions options(argc - 1, argv + 1, {});
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessaro snmp: %s\n%s", options.error.c_str(), UsageOf("snmp"));
        return kUsageError;
    }
    const std::vector<std::string>& args = options.positional;
    if (command == "agent") {
        Agent agent(options);
        // Entries are checked before the port is opened, so a bad one ends the command without
        // having answered anything.
        return agent.Load(args) ? agent.Run() : kUsageError;
    }
    // The target is args[0]. get needs at least one identifier after it, walk takes at most one,
    // and set needs whole triples, so 4, 7 or 10 arguments fit. An unknown command fails all three
    // tests.
    const bool usable = (command == "get" && args.size() >= 2) ||
                        (command == "walk" && !args.empty() && args.size() <= 2) ||
                        (command == "set" && args.size() >= 4 && (args.size() - 1) % 3 == 0);
    if (!usable) {
        return UsageError("snmp");
    }
    Manager manager(options);
    if (!manager.Target(args[0])) return 1;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "get") return Get(manager, Named(rest));
    // Without an identifier the walk covers kWalkRoot. Plain is needed here because Walk compares
    // and prints the root as given, whereas get's names pass through Named.
    if (command == "walk") return Walk(manager, rest.empty() ? kWalkRoot : Plain(rest[0]));
    return SetValues(manager, rest);
}

}  // namespace tessaro::cli
