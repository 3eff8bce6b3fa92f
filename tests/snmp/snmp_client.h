// An SNMP instance with a callback recorder, as the suites use it: the object table written in
// one call, and each received message taken with its bindings while its event runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(SNMP);

// One row of the object table. The value is a byte string with its own length and may contain zero
// bytes.
struct SnmpBinding {
    std::string id;
    int type = TESSARO_SNMP_TYPE_OCTET_STRING;
    std::string value;
    // Compares all three members, so tests can check whole tables with one vector comparison.
    bool operator==(const SnmpBinding&) const = default;
};

// A message the component reported: which event, its fields, and the table at that moment.
struct SnmpReceived {
    // Decides which fields below are filled: traps have no request id or error fields, only
    // responses carry errorStatus and errorIndex, and the rest keep their defaults.
    int event = 0;
    int requestId = 0;
    std::string community;
    int errorStatus = 0;
    int errorIndex = 0;
    std::string enterprise;
    std::string agentAddress;
    int genericTrap = 0;
    int specificTrap = 0;
    int timeStamp = 0;
    std::string source;
    int sourcePort = 0;
    std::vector<SnmpBinding> bindings;
};

// Records messages through onEvent, which the constructor occupies. Tests that want to react to
// events set `hook` instead; replacing onEvent would stop the recording. The callback holds
// `this`, so an instance must stay where it was created.
class SnmpClient : public ComponentClient<SNMPExports> {
public:
    // Each letter describes one event argument: "i" lands in values, "s" in bytes, both at the
    // argument's own position. Take() relies on these positions, so change the two together.
    SnmpClient()
        : ComponentClient({{TESSARO_SNMP_GET_NEXT_REQUEST, "issi"},
                           {TESSARO_SNMP_GET_REQUEST, "issi"},
                           {TESSARO_SNMP_GET_RESPONSE, "isiisi"},
                           {TESSARO_SNMP_SET_REQUEST, "issi"},
                           {TESSARO_SNMP_TRAP, "sssiiisi"},
                           {TESSARO_SNMP_ERROR, "is"}}) {
        onEvent = [this](const RecordedEvent& e, intptr_t* values) -> intptr_t {
            // The message is taken before the hook runs, so a hook that rewrites the table for an
            // answer can't alter the record.
            if (e.number != TESSARO_SNMP_ERROR && e.number != TESSARO_SNMP_SEND_READY)
                received.push_back(Take(e));
            return hook ? hook(e, values) : 0;
        };
    }

    intptr_t Action(int action) { return Set(TESSARO_SNMP_ACTION, action); }
    intptr_t SetIndexed(int32_t id, int32_t index, intptr_t value, int32_t length = 0) {
        return SNMP_Set(handle, id, index, value, length);
    }
    // The object table: ObjCount and each slot's identifier, type and value.
    void Objects(const std::vector<SnmpBinding>& objects) {
        // The count comes first so that the slots exist before they are filled.
        Set(TESSARO_SNMP_OBJ_COUNT, static_cast<intptr_t>(objects.size()));
        for (size_t i = 0; i < objects.size(); ++i) {
            // Slots count from 1: objects[0] goes to slot 1.
            const int32_t slot = static_cast<int32_t>(i + 1);
            SetIndexed(TESSARO_SNMP_OBJ_ID, slot,
                       reinterpret_cast<intptr_t>(objects[i].id.c_str()));
            SetIndexed(TESSARO_SNMP_OBJ_TYPE, slot, objects[i].type);
            // Values go with their size because they may contain zero bytes; identifiers are plain
            // C strings and need none.
            SetIndexed(TESSARO_SNMP_OBJ_VALUE, slot,
                       reinterpret_cast<intptr_t>(objects[i].value.data()),
                       static_cast<int32_t>(objects[i].value.size()));
        }
    }
    std::vector<SnmpBinding> Table() {
        std::vector<SnmpBinding> out;
        const intptr_t count = Get(TESSARO_SNMP_OBJ_COUNT);
        for (int32_t slot = 1; slot <= count; ++slot) {
            int32_t length = 0;
            // The length comes back through the pointer, and a null value is read as an empty
            // string.
            const char* value = reinterpret_cast<const char*>(
                SNMP_Get(handle, TESSARO_SNMP_OBJ_VALUE, slot, &length));
            out.push_back({Str(TESSARO_SNMP_OBJ_ID, slot),
                           static_cast<int>(Get(TESSARO_SNMP_OBJ_TYPE, slot)),
                           value ? std::string(value, length) : std::string()});
        }
        return out;
    }
    // Pumps until `count` messages have been reported; false when they did not come.
    bool WaitReceived(size_t count, int maxSteps = kMaxPumpSteps) {
        // Counts everything since construction unless the test clears `received`, so a second wait
        // needs the running total.
        return PumpUntil([&] { return received.size() >= count; }, maxSteps);
    }
    // The port the open socket is bound to.
    int BoundPort() { return static_cast<int>(Get(TESSARO_SNMP_LOCAL_PORT)); }

    std::vector<SnmpReceived> received;
    // Optional; its result is handed back to the component, and 0 is returned when it is unset.
    std::function<intptr_t(const RecordedEvent&, intptr_t*)> hook;

private:
    // Turns the positional arguments into named fields. In a trap, for example, the source is
    // argument 6 and its port argument 7.
    SnmpReceived Take(const RecordedEvent& e) {
        SnmpReceived r;
        r.event = e.number;
        if (e.number == TESSARO_SNMP_TRAP) {
            r.community = e.bytes[0];
            r.enterprise = e.bytes[1];
            r.agentAddress = e.bytes[2];
            r.genericTrap = static_cast<int>(e.values[3]);
            r.specificTrap = static_cast<int>(e.values[4]);
            r.timeStamp = static_cast<int>(e.values[5]);
            r.source = e.bytes[6];
            r.sourcePort = static_cast<int>(e.values[7]);
        } else if (e.number == TESSARO_SNMP_GET_RESPONSE) {
            r.requestId = static_cast<int>(e.values[0]);
            r.community = e.bytes[1];
            r.errorStatus = static_cast<int>(e.values[2]);
            r.errorIndex = static_cast<int>(e.values[3]);
            r.source = e.bytes[4];
            r.sourcePort = static_cast<int>(e.values[5]);
        } else {
            // The three request events share one layout, "issi".
            r.requestId = static_cast<int>(e.values[0]);
            r.community = e.bytes[1];
            r.source = e.bytes[2];
            r.sourcePort = static_cast<int>(e.values[3]);
        }
        r.bindings = Table();
        return r;
    }
};

}  // namespace tessaro::test
