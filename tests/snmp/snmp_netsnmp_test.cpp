// SNMP against the machine's SNMP agent and trap receiver, with its command-line tools as the
// witnesses: the manager's gets and walk compared with snmpget and snmpwalk, a set read back,
// a wrong community left unanswered, traps from snmptrap received; and the component as an
// agent answering snmpget and snmpwalk, and sending traps that the trap receiver logs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ber_bytes.h"
#include "peers/tool_runner.h"
#include "snmp_client.h"
#include "under_wine.h"

namespace tessaro::test {
namespace {

// The identifiers stand without the leading dot that the tools print, since ParseTool cuts it off.
// This one names the whole group and so has no instance number: it is where a walk starts and what
// Under takes as a prefix. The names below it end in ".0", the form a plain get needs.
constexpr const char* kSystem = "1.3.6.1.2.1.1";
constexpr const char* kSysDescr = "1.3.6.1.2.1.1.1.0";
constexpr const char* kSysObjectId = "1.3.6.1.2.1.1.2.0";
constexpr const char* kSysUpTime = "1.3.6.1.2.1.1.3.0";
constexpr const char* kSysContact = "1.3.6.1.2.1.1.4.0";
constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6.0";
constexpr const char* kSysServices = "1.3.6.1.2.1.1.7.0";
// The version 1 error status for a name the agent lacks or will not let the caller write. The
// tests expect it from snmpd, and SnmpAgent sends it itself to end a walk.
constexpr int kNoSuchName = 2;
// Rounds a test waits for an answer that must not come (each idle round up to 10 ms).
constexpr int kSilenceSteps = 150;

// A name to ask for, with no value.
SnmpBinding Named(const std::string& id) {
    // A request carries a value slot for each name, so the slot is filled with NULL.
    return {id, TESSARO_SNMP_TYPE_NULL, ""};
}

// One value as the tools print it with -On: ".1.3.6 = TYPE: value".
struct Shown {
    // Held without the leading dot, so that it compares equal to SnmpBinding::id.
    std::string id;
    // Stays empty when the printed line has no "TYPE: " part.
    std::string type;
    std::string value;
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this overload by its argument type and uses it to show both sides of a failed
// comparison.
void PrintTo(const Shown& s, std::ostream* out) {
    *out << s.id << " = " << s.type << ": " << s.value;
}

// Turns tool output into the form AsShown gives the component's bindings, so that both can be
// compared with ==. The line ".1.3.6.1.2.1.1.3.0 = Timeticks: (12345) 0:02:03.45" becomes id
// "1.3.6.1.2.1.1.3.0", type "Timeticks" and value "12345".
std::vector<Shown> ParseTool(const std::string& output) {
    std::vector<Shown> out;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find(" = ");
        // Messages such as "End of MIB" are passed over here. The test for " = " has to come
        // first: it also catches an empty line, before line[0] is looked at.
        if (eq == std::string::npos || line[0] != '.') continue;
        // The dot at position 0 is left out, so the identifier is eq - 1 characters long, and the
        // value begins after the three characters of " = ".
        Shown s{line.substr(1, eq - 1), "", line.substr(eq + 3)};
        // Only the first ": " separates the type, so a later one inside a string stays part of the
        // value.
        const size_t colon = s.value.find(": ");
        if (colon != std::string::npos) {
            s.type = s.value.substr(0, colon);
            s.value = s.value.substr(colon + 2);
        }
        // The size test keeps a lone quote, which is both front and back of its string, from being
        // taken for a quoted pair.
        if (s.value.size() >= 2 && s.value.front() == '"' && s.value.back() == '"')
            s.value = s.value.substr(1, s.value.size() - 2);
        // Keeps the raw count of hundredths between the brackets: in "(12345) 0:02:03.45" the
        // closing bracket is at 6, so five characters are taken from position 1.
        if (s.type == "Timeticks") s.value = s.value.substr(1, s.value.find(')') - 1);
        // The tools print an identifier as a value with a leading dot too, and OidText writes
        // none.
        if (s.type == "OID") s.value = s.value.substr(1);
        out.push_back(s);
    }
    return out;
}

// The dotted text of an identifier's encoded content (the test's own decoder).
std::string OidText(const std::string& content) {
    std::string text;
    uint64_t v = 0;
    bool first = true;
    for (unsigned char c : content) {
        // Each byte adds seven bits, and a set high bit says that more follow. 86 8D 1F gives 6,
        // then 6 * 128 + 13 = 781, then 781 * 128 + 31 = 99999.
        v = (v << 7) | (c & 0x7F);
        if (c & 0x80) continue;
        if (first) {
            // The first number packs two arcs as 40 * top + second, and top is at most 2. 2B is
            // 43, which gives 1 and 3; from 80 on everything belongs to top 2, whose second arc
            // may pass 39.
            const uint64_t top = v < 80 ? v / 40 : 2;
            text = std::to_string(top) + "." + std::to_string(v - 40 * top);
            first = false;
        } else {
            text += "." + std::to_string(v);
        }
        v = 0;
    }
    return text;
}

// The names are the ones the tools print before the colon. They must match ParseTool's result
// letter for letter, or equal values would compare as different.
Shown AsShown(const SnmpBinding& b) {
    switch (b.type) {
        case TESSARO_SNMP_TYPE_INTEGER:
            return {b.id, "INTEGER", b.value};
        case TESSARO_SNMP_TYPE_OCTET_STRING:
            return {b.id, "STRING", b.value};
        // The component hands over an identifier value as its encoded bytes and not as dotted
        // text, so it is decoded here before the comparison.
        case TESSARO_SNMP_TYPE_OBJECT_ID:
            return {b.id, "OID", OidText(b.value)};
        case TESSARO_SNMP_TYPE_TIME_TICKS:
            return {b.id, "Timeticks", b.value};
        case TESSARO_SNMP_TYPE_COUNTER:
            return {b.id, "Counter32", b.value};
        case TESSARO_SNMP_TYPE_GAUGE:
            return {b.id, "Gauge32", b.value};
        case TESSARO_SNMP_TYPE_IP_ADDRESS:
            return {b.id, "IpAddress", b.value};
        // An unexpected type keeps its number in the name, so a failed comparison shows what
        // arrived.
        default:
            return {b.id, "type " + std::to_string(b.type), b.value};
    }
}

// Identifiers in their numeric order.
std::vector<uint32_t> Arcs(const std::string& id) {
    // std::stoul throws on an empty part, so the identifier must come without a leading dot. An
    // empty identifier gives an empty list, which sorts before all others.
    std::vector<uint32_t> arcs;
    std::istringstream in(id);
    std::string part;
    while (std::getline(in, part, '.')) arcs.push_back(static_cast<uint32_t>(std::stoul(part)));
    return arcs;
}
// Compares the arcs as numbers: as text ".10.0" would sort before ".2.0", and a walk over the
// table would then visit objects in the wrong order. An identifier also sorts before any longer
// one that begins with it.
struct ByArcs {
    bool operator()(const std::string& a, const std::string& b) const { return Arcs(a) < Arcs(b); }
};
// The added dot stops "1.3.6.1.2.1.11.1" from counting as part of "1.3.6.1.2.1.1". The root itself
// is not under itself.
bool Under(const std::string& id, const std::string& root) {
    return id.rfind(root + ".", 0) == 0;
}

// Base of all the cases here. Ask sends a request through the component and waits for its answer,
// Tool runs a command-line tool and parses what it prints, and a test compares the two.
class SnmpNetSnmp : public ::testing::Test {
protected:
    // A skip in here only ends this function, so a derived SetUp that goes on afterwards has to
    // ask IsSkipped first.
    void SetUp() override {
        TESSARO_SKIP_WITHOUT(snmpd);
        TESSARO_SKIP_WITHOUT(trapd);
        TESSARO_SKIP_WITHOUT(tools);
    }

    // One request to snmpd; its response, or nothing when none came.
    bool Ask(SnmpClient& snmp, int action, const std::vector<SnmpBinding>& objects,
             SnmpReceived* response, int steps = kMaxPumpSteps) {
        snmp.SetText(TESSARO_SNMP_REMOTE_HOST, "127.0.0.1");
        snmp.Set(TESSARO_SNMP_REMOTE_PORT, snmpd.Port());
        snmp.Objects(objects);
        // Read before the action, because sending moves the property on to the next number; read
        // afterwards it would match no answer.
        const int id = static_cast<int>(snmp.Get(TESSARO_SNMP_REQUEST_ID));
        // An ASSERT cannot be used in a function that returns a value, so a refused action is
        // recorded and the wait below still runs.
        EXPECT_EQ(snmp.Action(action), 0) << snmp.Error();
        const auto answered = [&] {
            // The list keeps the answers to earlier requests of the same client, so the identifier
            // picks out the one for this request.
            for (const SnmpReceived& r : snmp.received)
                if (r.event == TESSARO_SNMP_GET_RESPONSE && r.requestId == id) return &r;
            // The cast gives both returns of the lambda the same type, which its deduced return
            // type requires.
            return static_cast<const SnmpReceived*>(nullptr);
        };
        // The pointer from answered leads into the received list and could dangle once that grows,
        // so it is only tested here and fetched anew for the copy, with no pumping in between.
        if (!snmp.PumpUntil([&] { return answered() != nullptr; }, steps)) return false;
        *response = *answered();
        return true;
    }

    // Pass `pump` when the tool talks to the component itself: its events are then handled while
    // the tool runs, and without that the tool would wait in vain. Without `code`, any exit code
    // but 0 fails the test; with it, the caller judges the code.
    std::vector<Shown> Tool(const std::vector<std::string>& argv, int* code = nullptr,
                            SnmpClient* pump = nullptr) {
        ToolResult r;
        const bool ended =
            pump ? tools.Run(argv, &r, [&] { pump->DoEvents(); }) : tools.Run(argv, &r);
        EXPECT_TRUE(ended) << argv[0] << " did not end";
        if (code)
            *code = r.code;
        else
            EXPECT_EQ(r.code, 0) << r.err;
        // The tools write their complaints to the error stream, which ParseTool does not see. Both
        // streams are kept so that a test can search them for "Timeout" or "noSuchName".
        lastToolOutput = r.out + r.err;
        return ParseTool(r.out);
    }
    std::string Agent() const { return "127.0.0.1:" + std::to_string(snmpd.Port()); }

    Peer snmpd{"snmpd"};
    Peer trapd{"snmptrapd"};
    ToolRunner tools;
    // Holds the output of the latest Tool call only.
    std::string lastToolOutput;
};

// The up time is left out of the names, since it would differ between the two requests. The
// vectors are compared in order, so the answers must also come in the order asked.
TEST_F(SnmpNetSnmp, GetAnswersWhatSnmpgetShows) {
    SnmpClient snmp;
    SnmpReceived r;
    ASSERT_TRUE(
        Ask(snmp, TESSARO_SNMP_ACTION_GET,
            {Named(kSysDescr), Named(kSysObjectId), Named(kSysLocation), Named(kSysServices)}, &r));
    EXPECT_EQ(r.errorStatus, 0);
    EXPECT_EQ(r.community, "public");
    std::vector<Shown> ours;
    for (const SnmpBinding& b : r.bindings) ours.push_back(AsShown(b));
    EXPECT_EQ(ours, Tool({"snmpget", "-v1", "-c", "public", "-On", Agent(), kSysDescr, kSysObjectId,
                          kSysLocation, kSysServices}));
    // Index 2 is the third name asked for, the location. The fixed text shows that the answer
    // comes from the prepared agent and that both sides did not just agree on something empty.
    EXPECT_EQ(ours[2].value, "Test Lab");

    // A name the agent does not have: version 1 answers noSuchName with its index.
    ASSERT_TRUE(
        Ask(snmp, TESSARO_SNMP_ACTION_GET, {Named(kSysDescr), Named("1.3.6.1.2.1.1.99.0")}, &r));
    EXPECT_EQ(r.errorStatus, kNoSuchName);
    // Positions count from 1, so 2 is the second name, the one that does not exist.
    EXPECT_EQ(r.errorIndex, 2);
    // An error status inside a well-formed response is part of the answer and raises no error
    // event.
    EXPECT_EQ(snmp.Count(TESSARO_SNMP_ERROR), 0u);
}

TEST_F(SnmpNetSnmp, GetNextWalksTheSystemGroupAsSnmpwalkDoes) {
    SnmpClient snmp;
    std::vector<Shown> ours;
    std::string next = kSystem;
    // The walk normally ends when a returned name leaves the group; the bound ends it as well if
    // an agent kept answering with names inside it.
    for (int i = 0; i < 200; ++i) {
        SnmpReceived r;
        ASSERT_TRUE(Ask(snmp, TESSARO_SNMP_ACTION_GET_NEXT, {Named(next)}, &r)) << next;
        ASSERT_EQ(r.errorStatus, 0);
        ASSERT_EQ(r.bindings.size(), 1u);
        if (!Under(r.bindings[0].id, kSystem)) break;
        ours.push_back(AsShown(r.bindings[0]));
        next = r.bindings[0].id;
    }
    auto theirs = Tool({"snmpwalk", "-v1", "-c", "public", "-On", Agent(), kSystem});
    // Guards the comparison below against passing on two empty or nearly empty walks.
    ASSERT_GT(theirs.size(), 10u);
    ASSERT_EQ(ours.size(), theirs.size());
    // The clock moves on, and another case may set the contact meanwhile.
    for (size_t i = 0; i < ours.size(); ++i) {
        // Only the value is taken over, so identifier and type are still compared for these two
        // objects.
        if (ours[i].id == kSysUpTime || ours[i].id == kSysContact) ours[i].value = theirs[i].value;
        EXPECT_EQ(ours[i], theirs[i]);
    }
}

TEST_F(SnmpNetSnmp, SetChangesAWritableObject) {
    SnmpClient snmp;
    snmp.SetText(TESSARO_SNMP_COMMUNITY, "private");
    SnmpReceived r;
    ASSERT_TRUE(Ask(snmp, TESSARO_SNMP_ACTION_SET,
                    {{kSysContact, TESSARO_SNMP_TYPE_OCTET_STRING, "ops@example.com"}}, &r));
    EXPECT_EQ(r.errorStatus, 0);
    ASSERT_EQ(r.bindings.size(), 1u);
    EXPECT_EQ(r.bindings[0].value, "ops@example.com");
    // The value is read back by another program and with the read-only community, so the check
    // does not rest on the component's own view of its set.
    const auto seen = Tool({"snmpget", "-v1", "-c", "public", "-On", Agent(), kSysContact});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].value, "ops@example.com");

    // The read-only community may not, and neither may anyone a value of the wrong type.
    snmp.SetText(TESSARO_SNMP_COMMUNITY, "public");
    ASSERT_TRUE(Ask(snmp, TESSARO_SNMP_ACTION_SET,
                    {{kSysContact, TESSARO_SNMP_TYPE_OCTET_STRING, "intruder"}}, &r));
    // Version 1 reports a write that is not allowed as if the name did not exist.
    EXPECT_EQ(r.errorStatus, kNoSuchName);
    snmp.SetText(TESSARO_SNMP_COMMUNITY, "private");
    ASSERT_TRUE(
        Ask(snmp, TESSARO_SNMP_ACTION_SET, {{kSysContact, TESSARO_SNMP_TYPE_INTEGER, "5"}}, &r));
    // Any error will do here; the test does not fix which status the agent picks for a wrong type.
    EXPECT_NE(r.errorStatus, 0);
}

TEST_F(SnmpNetSnmp, AWrongCommunityGetsNoAnswer) {
    SnmpClient snmp;
    snmp.SetText(TESSARO_SNMP_COMMUNITY, "not-the-community");
    SnmpReceived r;
    // With 150 rounds of up to 10 ms the wait for silence takes at most about a second and a half.
    EXPECT_FALSE(Ask(snmp, TESSARO_SNMP_ACTION_GET, {Named(kSysDescr)}, &r, kSilenceSteps));
    EXPECT_TRUE(snmp.received.empty());
    EXPECT_EQ(snmp.Count(TESSARO_SNMP_ERROR), 0u);
}

TEST_F(SnmpNetSnmp, TrapsFromSnmptrapArrive) {
    SnmpClient snmp;
    // No local port is set, so the number is known only once the socket is open; the target
    // address below depends on this order.
    ASSERT_EQ(snmp.Set(TESSARO_SNMP_ACTIVE, 1), 0) << snmp.Error();
    const std::string to = "127.0.0.1:" + std::to_string(snmp.BoundPort());
    // Starts at a value that is not success, so that a code which was never filled in cannot pass
    // for one.
    int code = -1;
    // After the target come enterprise, agent address, generic trap 6 (enterprise-specific),
    // specific trap 42 and the up time, then one binding as name, type letter and value. The
    // checks below look for each of them again.
    Tool({"snmptrap", "-v1", "-c", "public", to, "1.3.6.1.4.1.99999.1", "127.0.0.1", "6", "42",
          "12345", "1.3.6.1.4.1.99999.1.1", "s", "hello trap"},
         &code, &snmp);
    EXPECT_EQ(code, 0) << lastToolOutput;
    ASSERT_TRUE(snmp.WaitReceived(1));
    const SnmpReceived& trap = snmp.received[0];
    EXPECT_EQ(trap.event, TESSARO_SNMP_TRAP);
    EXPECT_EQ(trap.community, "public");
    EXPECT_EQ(trap.enterprise, "1.3.6.1.4.1.99999.1");
    EXPECT_EQ(trap.agentAddress, "127.0.0.1");
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 42);
    EXPECT_EQ(trap.timeStamp, 12345);
    EXPECT_EQ(trap.source, "127.0.0.1");
    EXPECT_EQ(trap.bindings,
              (std::vector<SnmpBinding>{
                  {"1.3.6.1.4.1.99999.1.1", TESSARO_SNMP_TYPE_OCTET_STRING, "hello trap"}}));
}

// The component as an agent: the test answers from a small table inside the request events,
// as a host would, and only for its community.
class SnmpAgent : public SnmpNetSnmp {
protected:
    void SetUp() override {
        SnmpNetSnmp::SetUp();
        if (IsSkipped()) return;
        // The last arcs jump from 4 to 10 and 11 so that a walk in text order would differ from
        // one in numeric order.
        table[kRoot + ".1.0"] = {TESSARO_SNMP_TYPE_OCTET_STRING, "tessaro agent"};
        table[kRoot + ".2.0"] = {TESSARO_SNMP_TYPE_INTEGER, "-42"};
        table[kRoot + ".3.0"] = {TESSARO_SNMP_TYPE_TIME_TICKS, "12345"};
        table[kRoot + ".4.0"] = {TESSARO_SNMP_TYPE_IP_ADDRESS, "10.1.2.3"};
        // Larger than 2147483647, so it only survives if it is treated as unsigned all the way.
        table[kRoot + ".10.0"] = {TESSARO_SNMP_TYPE_GAUGE, "4000000000"};
        // An identifier value is given as its encoded content; these bytes are 1.3.6.1.4.1.
        table[kRoot + ".11.0"] = {TESSARO_SNMP_TYPE_OBJECT_ID, Hex("2B 06 01 04 01")};
        // Installed before the socket opens, so that no request can arrive without someone to
        // answer it.
        agent.hook = [this](const RecordedEvent& e, intptr_t*) { return Answer(e); };
        ASSERT_EQ(agent.Set(TESSARO_SNMP_ACTIVE, 1), 0) << agent.Error();
        at = "127.0.0.1:" + std::to_string(agent.BoundPort());
    }

    // Runs inside the request event. In the event's arguments values[0] is the request identifier,
    // bytes[1] the community, bytes[2] and values[3] the sender's address and port. Other events
    // and other communities return without sending, which the sender sees as a timeout.
    intptr_t Answer(const RecordedEvent& e) {
        const bool get = e.number == TESSARO_SNMP_GET_REQUEST;
        const bool next = e.number == TESSARO_SNMP_GET_NEXT_REQUEST;
        if ((!get && !next) || e.bytes[1] != "public") return 0;
        std::vector<SnmpBinding> answer;
        int status = 0, index = 0;
        // A copy of the names asked for, taken before Objects puts the answer in their place.
        const std::vector<SnmpBinding> asked = agent.Table();
        for (size_t i = 0; i < asked.size() && status == 0; ++i) {
            // A get needs the exact name. A get-next takes the first name after the one asked for,
            // which need not be in the table itself: asked for the root it finds ".1.0", and after
            // ".4.0" it finds ".10.0".
            auto it = get ? table.find(asked[i].id) : table.upper_bound(asked[i].id);
            if (it == table.end()) {
                status = kNoSuchName;
                index = static_cast<int>(i + 1);
                // On an error the names go back as they were asked, with the position of the first
                // bad one counted from 1.
                answer = asked;
                break;
            }
            answer.push_back({it->first, it->second.first, it->second.second});
        }
        agent.Objects(answer);
        // A received message does not fill the properties for sending, so identifier, host and
        // port are copied over by hand; without them the answer would not reach or not match the
        // request.
        agent.Set(TESSARO_SNMP_REQUEST_ID, e.values[0]);
        agent.Set(TESSARO_SNMP_ERROR_STATUS, status);
        agent.Set(TESSARO_SNMP_ERROR_INDEX, index);
        agent.SetText(TESSARO_SNMP_REMOTE_HOST, e.bytes[2]);
        agent.Set(TESSARO_SNMP_REMOTE_PORT, e.values[3]);
        agent.Action(TESSARO_SNMP_ACTION_RESPONSE);
        return 0;
    }

    const std::string kRoot = "1.3.6.1.4.1.99999.7";
    std::map<std::string, std::pair<int, std::string>, ByArcs> table;
    SnmpClient agent;
    std::string at;
};

TEST_F(SnmpAgent, AnswersSnmpgetAndSnmpwalk) {
    // The names are asked for in one request, so this also covers an answer with several bindings.
    const auto got = Tool({"snmpget", "-v1", "-c", "public", "-On", at, kRoot + ".1.0",
                           kRoot + ".4.0", kRoot + ".11.0"},
                          nullptr, &agent);
    EXPECT_EQ(got, (std::vector<Shown>{{kRoot + ".1.0", "STRING", "tessaro agent"},
                                       {kRoot + ".4.0", "IpAddress", "10.1.2.3"},
                                       {kRoot + ".11.0", "OID", "1.3.6.1.4.1"}}));
    const auto walked =
        Tool({"snmpwalk", "-v1", "-c", "public", "-On", at, kRoot}, nullptr, &agent);
    EXPECT_EQ(walked, (std::vector<Shown>{{kRoot + ".1.0", "STRING", "tessaro agent"},
                                          {kRoot + ".2.0", "INTEGER", "-42"},
                                          {kRoot + ".3.0", "Timeticks", "12345"},
                                          {kRoot + ".4.0", "IpAddress", "10.1.2.3"},
                                          {kRoot + ".10.0", "Gauge32", "4000000000"},
                                          {kRoot + ".11.0", "OID", "1.3.6.1.4.1"}}));
    // A name it does not have.
    int code = 0;
    // The exit code is taken by the caller here, since Tool would otherwise count the expected
    // failure as an error.
    Tool({"snmpget", "-v1", "-c", "public", "-On", at, kRoot + ".9.0"}, &code, &agent);
    EXPECT_NE(code, 0);
    EXPECT_NE(lastToolOutput.find("noSuchName"), std::string::npos) << lastToolOutput;
}

TEST_F(SnmpAgent, AnotherCommunityIsNotAnswered) {
    int code = 0;
    // One try with a timeout of one second keeps the wait short and makes the count of exactly one
    // received request below certain.
    Tool({"snmpget", "-v1", "-c", "guess", "-t", "1", "-r", "0", "-On", at, kRoot + ".1.0"}, &code,
         &agent);
    EXPECT_NE(code, 0);
    EXPECT_NE(lastToolOutput.find("Timeout"), std::string::npos) << lastToolOutput;
    ASSERT_EQ(agent.received.size(), 1u);
    EXPECT_EQ(agent.received[0].community, "guess");
}

TEST_F(SnmpNetSnmp, TrapsSentReachSnmptrapd) {
    SnmpClient snmp;
    snmp.SetText(TESSARO_SNMP_REMOTE_HOST, "127.0.0.1");
    snmp.Set(TESSARO_SNMP_REMOTE_PORT, trapd.Port());
    snmp.SetText(TESSARO_SNMP_ENTERPRISE, "1.3.6.1.4.1.99999.3");
    // Differs from the address the trap is really sent from, so the log line shows that the
    // property was used.
    snmp.SetText(TESSARO_SNMP_AGENT_ADDRESS, "10.9.8.7");
    snmp.Set(TESSARO_SNMP_GENERIC_TRAP, 6);
    snmp.Set(TESSARO_SNMP_SPECIFIC_TRAP, 4711);
    snmp.Set(TESSARO_SNMP_TIME_STAMP, 777);
    snmp.Objects({{"1.3.6.1.4.1.99999.3.1", TESSARO_SNMP_TYPE_OCTET_STRING, "from tessaro"}});
    ASSERT_EQ(snmp.Action(TESSARO_SNMP_ACTION_TRAP), 0) << snmp.Error();

    const std::string log = trapd.LocalPath("snmptrapd/traps.log");
    std::string line;
    // The daemon writes its log in its own time, so the file is opened afresh each round, for up
    // to about five seconds. The blank after 4711 in the search text keeps a longer number from
    // matching.
    for (int i = 0; i < 500 && line.empty(); ++i) {
        std::ifstream in(log);
        std::string l;
        while (std::getline(in, l))
            if (l.find("specific=.4711 ") != std::string::npos) line = l;
        if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(line.empty()) << "no such trap in " << log;
    EXPECT_EQ(line,
              "TRAPv1 agent=10.9.8.7 enterprise=.1.3.6.1.4.1.99999.3 generic=6 specific=.4711 "
              "uptime=777 community=TRAP, SNMP v1, community public vars: "
              ".1.3.6.1.4.1.99999.3.1 = STRING: \"from tessaro\"");
}

// Lines of the tools' output without the clock's, which moves between two runs.
std::string WithoutUpTime(const std::string& output) {
    std::istringstream lines(output);
    std::string line, out;
    // The contact is dropped along with the clock, because other cases set it. The blank after the
    // name keeps longer identifiers from being dropped with it.
    while (std::getline(lines, line))
        if (line.rfind(std::string(".") + kSysUpTime + " ", 0) != 0 &&
            line.rfind(std::string(".") + kSysContact + " ", 0) != 0)
            out += line + "\n";
    return out;
}

// Compares the project's command-line program with the tools on the raw text, where the other
// cases compare parsed values.
class SnmpCommandLine : public SnmpNetSnmp {
protected:
    void SetUp() override {
        if (UnderWine())
            GTEST_SKIP() << "the command-line host of this build is a Windows program, which "
                            "the native tool runner does not start";
        SnmpNetSnmp::SetUp();
    }
    // Unlike Tool it neither parses the output nor expects exit code 0, so tests can compare
    // streams and codes as they are.
    ToolResult Run(const std::vector<std::string>& argv) {
        ToolResult r;
        EXPECT_TRUE(tools.Run(argv, &r)) << argv[0] << " did not end";
        return r;
    }
};

TEST_F(SnmpCommandLine, GetWalkAndSetPrintWhatTheToolsPrint) {
    // The last name does not exist, so the comparison also covers how both programs report an
    // error: output, error stream and exit code have to agree.
    const std::vector<std::string> ids = {kSysDescr, kSysObjectId, kSysLocation, kSysServices,
                                          "1.3.6.1.2.1.1.99.0"};
    // No community is given here while the tool is told "public", so the outputs agree only if the
    // program uses that by default.
    std::vector<std::string> ours = {TESSARO_CLI_PATH, "snmp", "get", Agent()};
    std::vector<std::string> theirs = {"snmpget", "-v1", "-c", "public", "-On", Agent()};
    ours.insert(ours.end(), ids.begin(), ids.end());
    theirs.insert(theirs.end(), ids.begin(), ids.end());
    ToolResult a = Run(ours), b = Run(theirs);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_EQ(a.code, b.code);

    a = Run({TESSARO_CLI_PATH, "snmp", "walk", Agent(), kSystem});
    b = Run({"snmpwalk", "-v1", "-c", "public", "-On", Agent(), kSystem});
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(WithoutUpTime(a.out), WithoutUpTime(b.out));
    // Keeps two empty walks from counting as equal.
    EXPECT_GT(a.out.size(), 1000u);

    a = Run({TESSARO_CLI_PATH, "snmp", "set", "--community", "private", Agent(), kSysContact, "s",
             "cli@example.com"});
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, std::string(".") + kSysContact + " = STRING: \"cli@example.com\"\n");
    a = Run({TESSARO_CLI_PATH, "snmp", "get", "--community", "wrong", "--retries", "0", Agent(),
             kSysDescr});
    EXPECT_EQ(a.code, 1);
    EXPECT_EQ(a.err, "Timeout: No Response from " + Agent() + ".\n");
}

TEST_F(SnmpCommandLine, TheAgentAnswersSnmpwalk) {
    // A port that is free now: the system chooses it for a socket that is closed again.
    SnmpClient probe;
    ASSERT_EQ(probe.Set(TESSARO_SNMP_ACTIVE, 1), 0);
    const std::string port = std::to_string(probe.BoundPort());
    // Closed again so that the agent started below can bind the same port.
    ASSERT_EQ(probe.Set(TESSARO_SNMP_ACTIVE, 0), 0);
    const std::string root = "1.3.6.1.4.1.99999.9";
    // A walk of four objects takes five requests, the last answered noSuchName.
    const std::string agent =
        tools.Start({TESSARO_CLI_PATH, "snmp", "agent", "--port", port, "--requests", "6",
                     "--seconds", "30", root + ".1.0=s:command line agent", root + ".2.0=i:-7",
                     root + ".3.0=t:100", root + ".4.0=o:1.3.6.1.4.1.99999"});
    ASSERT_FALSE(agent.empty());
    ToolResult walk;
    // The agent may need a moment to open its socket: the first walk is retried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        walk = Run({"snmpwalk", "-v1", "-c", "public", "-t", "1", "-r", "2", "-On",
                    "127.0.0.1:" + port, root});
        if (walk.code == 0) break;
    }
    // The fifth request gets noSuchName, which the tool prints as "End of MIB". The 100 given for
    // the time is in hundredths, hence one second.
    EXPECT_EQ(walk.out, "." + root + ".1.0 = STRING: \"command line agent\"\n." + root +
                            ".2.0 = INTEGER: -7\n." + root +
                            ".3.0 = Timeticks: (100) 0:00:01.00\n." + root +
                            ".4.0 = OID: .1.3.6.1.4.1.99999\nEnd of MIB\n");
    const ToolResult other = Run({"snmpget", "-v1", "-c", "guess", "-t", "1", "-r", "0", "-On",
                                  "127.0.0.1:" + port, root + ".1.0"});
    EXPECT_NE(other.err.find("Timeout"), std::string::npos);
    ToolResult ended;
    EXPECT_TRUE(tools.Run(
        {"snmpget", "-v1", "-c", "public", "-On", "127.0.0.1:" + port, root + ".2.0"}, &ended));
    // The agent still answers after the refused community, and this is the answer that uses up its
    // count.
    EXPECT_EQ(ended.out, "." + root + ".2.0 = INTEGER: -7\n");
    // Its sixth answer ended it.
    for (int i = 0; i < 500 && !tools.Done(agent, &ended); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ended.code, 0) << ended.err;
}

}  // namespace
}  // namespace tessaro::test
