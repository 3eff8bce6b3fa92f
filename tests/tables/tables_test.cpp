// Every property and event row has its constant in the public header and every property
// constant names a row; numbers are unique and dense from 1; a narrow field says how larger
// values are met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "component_tables.h"
#include "public_header.h"
#include "reference_page.h"

namespace tessaro::test {
namespace {

using reference::ComponentTables;
using reference::ConstantSuffix;
using reference::HeaderBlock;
using reference::HeaderDefine;
using reference::UpperName;

HeaderBlock BlockOf(const char* component) {
    return reference::ParseHeaderBlock(component);
}

// Gives a shared Winsock property's distance from the component's WINSOCK_FIRST, or -1 for any
// other name. Zero is a valid offset, so callers must test for >= 0.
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
    // An empty component list would let the loops in these tests pass without checking anything.
    ASSERT_FALSE(reference::AllComponents().empty());
    for (const ComponentTables& c : reference::AllComponents())
        EXPECT_TRUE(BlockOf(c.name).found) << c.name << ": no TESSARO_DECLARE_COMPONENT";
}

TEST(Tables, PropertyRowsAndHeaderConstantsMatch) {
    for (const ComponentTables& c : reference::AllComponents()) {
        SCOPED_TRACE(c.name);
        const HeaderBlock block = BlockOf(c.name);
        // A missing block is reported by EveryComponentHasItsHeaderBlock, so it is skipped here
        // instead of failing once for every row.
        if (!block.found) continue;
        const HeaderDefine* winsockFirst = block.Find("WINSOCK_FIRST");
        // Starts with all property constants of the block. Each matched row removes its own, so
        // what remains at the end names no row.
        std::map<std::string, long> constants;
        for (const HeaderDefine& d : block.all)
            if (d.property) constants[d.name] = d.value;

        std::vector<int> ids;
        for (const PropertyRow& row : c.properties) {
            ids.push_back(row.id);
            const std::string suffix = ConstantSuffix(row.name);
            const long offset = WinsockOffset(suffix);
            // Winsock rows have no constant of their own: with WINSOCK_FIRST at 10, the row at
            // offset 2 must be number 12. A component that lacks WINSOCK_FIRST falls through to
            // the ordinary lookup.
            if (offset >= 0 && winsockFirst) {
                EXPECT_EQ(row.id, winsockFirst->value + offset) << row.name;
                continue;
            }
            auto it = constants.find(suffix);
            if (it == constants.end()) {
                ADD_FAILURE() << row.name << ": no TESSARO_" << UpperName(c.name) << "_" << suffix
                              << " among the property constants";
                continue;
            }
            EXPECT_EQ(row.id, it->second) << row.name;
            // Removing the match also exposes two rows whose names give the same suffix, because
            // the second no longer finds a constant.
            constants.erase(it);
        }
        // WINSOCK_FIRST marks where a range begins and has no row, so it must not count as left
        // over.
        constants.erase("WINSOCK_FIRST");
        for (const auto& [name, value] : constants)
            ADD_FAILURE() << "TESSARO_" << UpperName(c.name) << "_" << name << " (" << value
                          << ") names no property row";

        std::sort(ids.begin(), ids.end());
        // After sorting, position i must hold i + 1, which catches gaps and duplicates together:
        // 1, 2, 2, 4 fails at index 2, where 3 is expected.
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], static_cast<int>(i + 1)) << "property numbers unique and dense";
    }
}

TEST(Tables, EventConstantsNumberTheEventTable) {
    for (const ComponentTables& c : reference::AllComponents()) {
        SCOPED_TRACE(c.name);
        const HeaderBlock block = BlockOf(c.name);
        if (!block.found) continue;
        // Events carry no number in the table; their position gives it. Inserting an event before
        // others therefore renumbers those after it and breaks their constants here.
        for (int i = 0; i < c.events->count; ++i) {
            const std::string suffix = ConstantSuffix(c.events->events[i].name);
            const HeaderDefine* d = block.FindEvent(suffix);
            if (!d) {
                ADD_FAILURE() << "event " << c.events->events[i].name << ": no TESSARO_"
                              << UpperName(c.name) << "_" << suffix;
                continue;
            }
            EXPECT_EQ(d->value, i + 1) << c.events->events[i].name;
        }
    }
}

TEST(Tables, NarrowFieldsSayHowLargerValuesAreMet) {
    for (const ComponentTables& c : reference::AllComponents()) {
        for (const PropertyRow& row : c.properties) {
            // A narrow field must settle what happens to a value too large for it: a range check,
            // deliberate wrapping, or a refusal with a nonzero code.
            if (!row.narrow) continue;
            EXPECT_TRUE(row.rules.check == FieldRules::InRange ||
                        row.rules.check == FieldRules::Wraps || row.rules.refusal.code != 0)
                << c.name << "." << row.name;
        }
    }
}

// docs/reference as this process can open it (under Wine the native root is drive Z:).
std::string ReadPage(const std::string& file) {
    const char* data = std::getenv("TESSARO_TEST_DATA");
    const std::string path = std::string(data ? data : ".") + "/../../docs/reference/" + file;
    // The plain path is tried first. The second candidate puts the drive before it, which gives a
    // full path only if the data directory is absolute.
    for (const std::string& candidate : {path, "Z:" + path}) {
        // Binary mode keeps line endings as they are in the file, so the comparison is byte for
        // byte on every platform.
        std::ifstream in(candidate, std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A text that no page should equal makes an absent file fail the comparison visibly.
    return "(missing)";
}

TEST(Tables, ReferencePagesAreThoseTheTablesWrite) {
    constexpr const char* kRegenerate =
        " is stale: cmake --build build/native --target reference_pages";
    // The generated text must match the file exactly, so a change to a table needs its page
    // regenerated along with it.
    EXPECT_EQ(ReadPage("README.md"), reference::ReferenceIndex()) << "README.md" << kRegenerate;
    for (const ComponentTables& c : reference::AllComponents())
        EXPECT_EQ(ReadPage(std::string(c.name) + ".md"), reference::ReferencePage(c))
            << c.name << ".md" << kRegenerate;
}

}  // namespace
}  // namespace tessaro::test
