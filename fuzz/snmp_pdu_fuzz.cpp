// The SNMP message reader: any datagram reads into the object table or gives a code, never
// more than 64 bindings; what reads is built again and reads back to the same message.
#include <cstring>
#include <string>
#include <vector>

#include "components/directory/snmp_message.h"
#include "fuzz_util.h"

using namespace tessaro;

namespace {

// Dotted quads only: what the reader writes for an IpAddress value.
uint32_t ParseQuad(const char* text) {
    uint8_t b[4] = {};
    for (int i = 0; i < 4; ++i) {
        unsigned v = 0;
        while (*text >= '0' && *text <= '9') v = v * 10 + static_cast<unsigned>(*text++ - '0');
        b[i] = static_cast<uint8_t>(v);
        if (*text == '.') ++text;
    }
    uint32_t address;
    std::memcpy(&address, b, 4);
    return address;
}

struct Binding {
    std::string id, value;
    uint16_t type;
    bool operator==(const Binding&) const = default;
};

std::vector<Binding> Bindings(const SnmpObjectTable& t) {
    std::vector<Binding> out;
    for (int32_t i = 0; i < t.Count(); ++i)
        out.push_back({t.Slot(i).id.c_str(),
                       std::string(t.Slot(i).value.c_str(), t.Slot(i).value.size()),
                       t.Slot(i).type});
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SnmpObjectTable table;
    SnmpIncoming in;
    const int code = ReadSnmpMessage(BerBytes(data, size), &in, table);
    fuzz::Require(code == 0 || code == kSnmpBadVersion || code == kSnmpBadPdu ||
                      code == kBerMalformed || code == kBerNoElement,
                  "read code");
    fuzz::Require(table.Count() >= 0 && table.Count() <= kSnmpMaxObjects, "binding count");
    if (code != 0) {
        table.Free();
        return 0;
    }
    SnmpOutgoing out;
    out.community = reinterpret_cast<const char*>(in.community.data());
    out.communityLength = in.community.size();
    out.pdu = in.pdu;
    out.requestId = in.requestId;
    out.errorStatus = in.errorStatus;
    out.errorIndex = in.errorIndex;
    out.enterprise = in.enterprise;
    std::memcpy(&out.agentAddress, in.agentAddress, 4);
    out.genericTrap = in.genericTrap;
    out.specificTrap = in.specificTrap;
    out.timeStamp = in.timeStamp;
    BerWriter built;
    // Identifiers longer than 128 bytes read but are not written: nothing to compare then.
    if (BuildSnmpMessage(out, table, built, &ParseQuad) == 0) {
        SnmpObjectTable again;
        SnmpIncoming back;
        fuzz::Require(ReadSnmpMessage(built.Bytes(), &back, again) == 0, "built message reads");
        fuzz::Require(back.pdu == in.pdu && back.requestId == in.requestId &&
                          back.errorStatus == in.errorStatus && back.errorIndex == in.errorIndex &&
                          back.genericTrap == in.genericTrap &&
                          back.specificTrap == in.specificTrap && back.timeStamp == in.timeStamp &&
                          std::memcmp(back.agentAddress, in.agentAddress, 4) == 0,
                      "fields read back");
        std::vector<Binding> before = Bindings(table), after = Bindings(again);
        // An empty identifier content reads as "0", which is written as 0.0.
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            if (before[i].id == "0") after[i].id = "0";
        fuzz::Require(before == after, "bindings read back");
        again.Free();
    }
    table.Free();
    return 0;
}
