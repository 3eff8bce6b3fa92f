// `tessaro props [COMPONENT]`: the components, or one component's properties (number, name,
// type, access, default) and events, printed from the tables the component dispatches through.
#include <cstdio>
#include <string>

#include "commands.h"
#include "component_tables.h"

namespace tessaro::cli {

int RunProps(int argc, char** argv) {
    using namespace tessaro::reference;
    if (argc == 0) {
        for (const ComponentTables& c : AllComponents())
            std::printf("%-10s %zu properties, %d events\n", c.name, c.properties.size(),
                        c.events->count);
        return 0;
    }
    const ComponentTables* c = FindComponent(argv[0]);
    if (!c) {
        std::fprintf(stderr, "tessaro props: no component named '%s' (tessaro props lists them)\n",
                     argv[0]);
        return 2;
    }
    std::printf("%s properties\n%4s  %-24s %-28s %-11s %s\n", c->name, "No.", "Name", "Type",
                "Access", "Default");
    for (const PropertyRow& row : c->properties)
        std::printf("%4d  %-24s %-28s %-11s %s\n", row.id, row.name, TypeText(row).c_str(),
                    AccessText(row), reference::DefaultText(row).c_str());
    std::printf("\n%s events\n%4s  %-24s %s\n", c->name, "Id", "Name", "Parameters");
    for (int i = 0; i < c->events->count; ++i) {
        const EventDef& e = c->events->events[i];
        std::string params;
        for (ParamType t : e.params) {
            if (!params.empty()) params += ", ";
            params += ParamTypeText(t);
        }
        std::printf("%4d  %-24s %s\n", i + 1, e.name, params.empty() ? "none" : params.c_str());
    }
    return 0;
}

}  // namespace tessaro::cli
