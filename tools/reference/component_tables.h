// The components the library holds, with their property and event tables, for the tools that
// describe them (the command line's `props`, the reference pages) and the tests that hold the
// public header against them. The list is generated from the sources at configure time.
#pragma once

#include <span>
#include <string>

#include "frame/event.h"
#include "frame/property_table.h"

namespace tessaro::reference {

struct ComponentTables {
    const char* name;
    std::span<const PropertyRow> properties;
    const EventTable* events;
};

std::span<const ComponentTables> AllComponents();
// By name, ignoring case; null when there is none.
const ComponentTables* FindComponent(const char* name);

// How a row's value is described: "integer", "string (32)", "integer 0 to 65535", ...
std::string TypeText(const PropertyRow& row);
// "read/write", "read only" or "write only".
const char* AccessText(const PropertyRow& row);
// The default as written by Init: a number, a quoted text, or "" when the row has none.
std::string DefaultText(const PropertyRow& row);
const char* ParamTypeText(ParamType type);
// The public header's name of a row or event name: "TopLines" -> "TOP_LINES".
std::string ConstantSuffix(const char* name);

}  // namespace tessaro::reference
