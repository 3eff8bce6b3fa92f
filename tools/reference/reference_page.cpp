#include "reference_page.h"

#include "public_header.h"

namespace tessaro::reference {
namespace {

// A table cell: pipes would end it.
std::string Cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string Meaning(const HeaderBlock& block, const PropertyRow& row) {
    const std::string suffix = ConstantSuffix(row.name);
    if (const HeaderDefine* d = block.Find(suffix); d && d->property) return d->comment;
    // The Winsock-information rows share the generic constants' comments.
    return DefineComment("TESSARO_" + suffix);
}

}  // namespace

std::string ReferencePage(const ComponentTables& c) {
    const HeaderBlock block = ParseHeaderBlock(c.name);
    const std::string upper = UpperName(c.name);
    std::string out = "# " + std::string(c.name) + "\n\n";
    if (!block.summary.empty()) out += block.summary + "\n\n";
    out +=
        "Generated from the component's property and event tables and the comments of "
        "`include/tessaro/tessaro.h`; do not edit by hand.\n\n";
    out +=
        "## Properties\n\n| No. | Name | Type | Access | Default | Meaning |\n"
        "|---|---|---|---|---|---|\n";
    for (const PropertyRow& row : c.properties) {
        out += "| " + std::to_string(row.id) + " | `" + row.name + "` | " + Cell(TypeText(row)) +
               " | " + AccessText(row) + " | " + Cell(DefaultText(row)) + " | " +
               Cell(Meaning(block, row)) + " |\n";
    }
    out += "\n## Events\n\n| Id | Name | Parameter types | Parameters |\n|---|---|---|---|\n";
    for (int i = 0; i < c.events->count; ++i) {
        const EventDef& e = c.events->events[i];
        std::string types;
        for (ParamType t : e.params)
            types += (types.empty() ? "" : ", ") + std::string(ParamTypeText(t));
        const HeaderDefine* d = block.FindEvent(ConstantSuffix(e.name));
        out += "| " + std::to_string(i + 1) + " | `" + e.name + "` | " +
               (types.empty() ? "none" : types) + " | " + Cell(d ? d->comment : "") + " |\n";
    }
    // The rest of the block: actions, codes and other values, as the header lists them.
    bool first = true;
    for (const HeaderDefine& d : block.all) {
        if (d.property) continue;
        bool isEvent = false;
        for (int i = 0; i < c.events->count && !isEvent; ++i)
            isEvent = &d == block.FindEvent(ConstantSuffix(c.events->events[i].name));
        if (isEvent) continue;
        if (first) out += "\n## Other constants\n\n| Constant | Value | Meaning |\n|---|---|---|\n";
        first = false;
        out += "| `TESSARO_" + upper + "_" + d.name + "` | " + std::to_string(d.value) + " | " +
               Cell(d.comment) + " |\n";
    }
    return out;
}

std::string ReferenceIndex() {
    std::string out =
        "# Component reference\n\nOne page per component, generated from its tables "
        "(`tessaro props --markdown COMPONENT`).\n\n| Component | Summary |\n|---|---|\n";
    for (const ComponentTables& c : AllComponents())
        out += "| [" + std::string(c.name) + "](" + c.name + ".md) | " +
               Cell(ParseHeaderBlock(c.name).summary) + " |\n";
    return out;
}

}  // namespace tessaro::reference
