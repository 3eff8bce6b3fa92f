// `tessaro props [COMPONENT]`: the components, or one component's properties (number, name,
// type, access, default) and events, printed from the tables the component dispatches through.
// `--markdown [COMPONENT]` prints a reference page instead (the index without a component);
// `--write-pages DIR` writes the index and every page into DIR.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "component_tables.h"
#include "reference_page.h"

namespace tessaro::cli {
namespace {

using namespace tessaro::reference;

// Prints what the component tables say, as plain text or as reference pages. RunProps picks the
// form from the first argument; the pages come ready-made from ReferencePage and ReferenceIndex,
// while PrintTable lays out the text form itself. Named does the lookup for a single component and
// reports an unknown name, so its callers just return 2. Files are written whole through
// WriteFile, which counts a failed close as a failed write.
bool WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that it runs even after a short write; buffered data may reach the
    // disk only here, so its result counts too.
    return std::fclose(f) == 0 && ok;
}

// Stops at the first file that fails and leaves those already written. The directory must exist,
// as fopen does not create one.
int WritePages(const char* dir) {
    if (!WriteFile(std::string(dir) + "/README.md", ReferenceIndex())) {
        std::fprintf(stderr, "tessaro props: cannot write into %s\n", dir);
        return 1;
    }
    for (const ComponentTables& c : AllComponents())
        if (!WriteFile(std::string(dir) + "/" + c.name + ".md", ReferencePage(c))) {
            std::fprintf(stderr, "tessaro props: cannot write %s/%s.md\n", dir, c.name);
            return 1;
        }
    return 0;
}

void PrintTable(const ComponentTables& c) {
    // The column widths here repeat those of the row format below; change both together.
    std::printf("%s properties\n%4s  %-24s %-28s %-11s %s\n", c.name, "No.", "Name", "Type",
                "Access", "Default");
    for (const PropertyRow& row : c.properties)
        std::printf("%4d  %-24s %-28s %-11s %s\n", row.id, row.name, TypeText(row).c_str(),
                    AccessText(row), reference::DefaultText(row).c_str());
    std::printf("\n%s events\n%4s  %-24s %s\n", c.name, "Id", "Name", "Parameters");
    for (int i = 0; i < c.events->count; ++i) {
        const EventDef& e = c.events->events[i];
        std::string params;
        for (ParamType t : e.params) {
            if (!params.empty()) params += ", ";
            params += ParamTypeText(t);
        }
        // An event's number is its place in the table counted from 1, so reordering the table
        // renumbers the events.
        std::printf("%4d  %-24s %s\n", i + 1, e.name, params.empty() ? "none" : params.c_str());
    }
}

const ComponentTables* Named(const char* name) {
    const ComponentTables* c = FindComponent(name);
    if (!c)
        std::fprintf(stderr, "tessaro props: no component named '%s' (tessaro props lists them)\n",
                     name);
    return c;
}

}  // namespace

int RunProps(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "--write-pages") == 0) {
        // The comma expression prints the usage and then yields 2 as the exit status.
        if (argc != 2) return std::fprintf(stderr, "%s", UsageOf("props")), 2;
        return WritePages(argv[1]);
    }
    if (argc >= 1 && std::strcmp(argv[0], "--markdown") == 0) {
        if (argc == 1) return std::fputs(ReferenceIndex().c_str(), stdout), 0;
        const ComponentTables* c = Named(argv[1]);
        if (!c) return 2;
        std::fputs(ReferencePage(*c).c_str(), stdout);
        return 0;
    }
    // Comes after the two known options, so whatever else starts with a dash is a usage error and
    // not a component name.
    if (argc >= 1 && argv[0][0] == '-') return std::fprintf(stderr, "%s", UsageOf("props")), 2;
    if (argc == 0) {
        for (const ComponentTables& c : AllComponents())
            std::printf("%-10s %zu properties, %d events\n", c.name, c.properties.size(),
                        c.events->count);
        return 0;
    }
    const ComponentTables* c = Named(argv[0]);
    if (!c) return 2;
    PrintTable(*c);
    return 0;
}

}  // namespace tessaro::cli
