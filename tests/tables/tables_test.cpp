// Every property and event row has its constant in the public header and every property
// constant names a row; numbers are unique and dense from 1; a narrow field says how larger
// values are met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "component_tables.h"

namespace tessaro::test {
namespace {

using reference::ComponentTables;
using reference::ConstantSuffix;

const char* const kHeaderText =
#include "header_text.inc"
    ;

struct Define {
    std::string name;
    long value;
};

// A component's part of the header: the run of defines that opens it, up to the first blank
// line (its properties), and all of its defines.
struct HeaderBlock {
    bool found = false;
    std::vector<Define> properties;
    std::map<std::string, long> all;
};

std::string Upper(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) out += static_cast<char>(std::toupper(*p));
    return out;
}

bool ParseDefine(const std::string& line, const std::string& prefix, Define* out) {
    std::istringstream in(line);
    std::string hash, name, value;
    if (!(in >> hash >> name >> value) || hash != "#define") return false;
    if (name.rfind(prefix, 0) != 0) return false;
    if (value.empty() || !(std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
        return false;
    out->name = name.substr(prefix.size());
    out->value = std::stol(value, nullptr, 0);
    return true;
}

HeaderBlock BlockOf(const char* component) {
    const std::string text = kHeaderText;
    const std::string declare = std::string("TESSARO_DECLARE_COMPONENT(") + component + ")";
    HeaderBlock block;
    const size_t end = text.find(declare);
    if (end == std::string::npos) return block;
    const size_t previous = text.rfind("TESSARO_DECLARE_COMPONENT(", end - 1);
    const size_t begin = previous == std::string::npos ? 0 : previous;
    block.found = true;
    const std::string prefix = "TESSARO_" + Upper(component) + "_";
    std::istringstream lines(text.substr(begin, end - begin));
    std::string line;
    bool inFirstRun = false, firstRunDone = false;
    while (std::getline(lines, line)) {
        Define d;
        if (ParseDefine(line, prefix, &d)) {
            block.all[d.name] = d.value;
            if (!firstRunDone) {
                inFirstRun = true;
                block.properties.push_back(d);
            }
        } else if (inFirstRun && line.find_first_not_of(" \t") == std::string::npos) {
            firstRunDone = true;  // a blank line ends the opening run
        }
    }
    return block;
}

long WinsockOffset(const std::string& suffix) {
    static const std::map<std::string, long> kOffsets = {
        {"WINSOCK_INFO", TESSARO_WINSOCK_INFO},
        {"WINSOCK_LOADED", TESSARO_WINSOCK_LOADED},
        {"WINSOCK_MAX_DATAGRAM_SIZE", TESSARO_WINSOCK_MAX_DATAGRAM_SIZE},
        {"WINSOCK_MAX_SOCKETS", TESSARO_WINSOCK_MAX_SOCKETS},
        {"WINSOCK_PATH", TESSARO_WINSOCK_PATH},
        {"WINSOCK_STATUS", TESSARO_WINSOCK_STATUS},
    };
    auto it = kOffsets.find(suffix);
    return it == kOffsets.end() ? -1 : it->second;
}

TEST(Tables, EveryComponentHasItsHeaderBlock) {
    ASSERT_FALSE(reference::AllComponents().empty());
    for (const ComponentTables& c : reference::AllComponents())
        EXPECT_TRUE(BlockOf(c.name).found) << c.name << ": no TESSARO_DECLARE_COMPONENT";
}

TEST(Tables, PropertyRowsAndHeaderConstantsMatch) {
    for (const ComponentTables& c : reference::AllComponents()) {
        SCOPED_TRACE(c.name);
        const HeaderBlock block = BlockOf(c.name);
        if (!block.found) continue;
        const auto winsockFirst = block.all.find("WINSOCK_FIRST");
        std::map<std::string, long> constants;
        for (const Define& d : block.properties) constants[d.name] = d.value;

        std::vector<int> ids;
        for (const PropertyRow& row : c.properties) {
            ids.push_back(row.id);
            const std::string suffix = ConstantSuffix(row.name);
            const long offset = WinsockOffset(suffix);
            if (offset >= 0 && winsockFirst != block.all.end()) {
                EXPECT_EQ(row.id, winsockFirst->second + offset) << row.name;
                continue;
            }
            auto it = constants.find(suffix);
            if (it == constants.end()) {
                ADD_FAILURE() << row.name << ": no TESSARO_" << Upper(c.name) << "_" << suffix
                              << " among the property constants";
                continue;
            }
            EXPECT_EQ(row.id, it->second) << row.name;
            constants.erase(it);
        }
        constants.erase("WINSOCK_FIRST");
        for (const auto& [name, value] : constants)
            ADD_FAILURE() << "TESSARO_" << Upper(c.name) << "_" << name << " (" << value
                          << ") names no property row";

        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], static_cast<int>(i + 1)) << "property numbers unique and dense";
    }
}

TEST(Tables, EventConstantsNumberTheEventTable) {
    for (const ComponentTables& c : reference::AllComponents()) {
        SCOPED_TRACE(c.name);
        const HeaderBlock block = BlockOf(c.name);
        if (!block.found) continue;
        for (int i = 0; i < c.events->count; ++i) {
            const std::string suffix = ConstantSuffix(c.events->events[i].name);
            auto it = block.all.find(suffix);
            if (it == block.all.end()) {
                ADD_FAILURE() << "event " << c.events->events[i].name << ": no TESSARO_"
                              << Upper(c.name) << "_" << suffix;
                continue;
            }
            EXPECT_EQ(it->second, i + 1) << c.events->events[i].name;
        }
    }
}

TEST(Tables, NarrowFieldsSayHowLargerValuesAreMet) {
    for (const ComponentTables& c : reference::AllComponents()) {
        for (const PropertyRow& row : c.properties) {
            if (!row.narrow) continue;
            EXPECT_TRUE(row.rules.check == FieldRules::InRange ||
                        row.rules.check == FieldRules::Wraps || row.rules.refusal.code != 0)
                << c.name << "." << row.name;
        }
    }
}

}  // namespace
}  // namespace tessaro::test
