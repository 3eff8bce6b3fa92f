// A component's reference page in Markdown: its summary, the property table (number, name,
// type, access, default, meaning) and the events with their parameters, from the rows the
// component dispatches through and the public header's comments.
#pragma once

#include <string>

#include "component_tables.h"

namespace tessaro::reference {

std::string ReferencePage(const ComponentTables& component);
// The index page: every component with its summary.
std::string ReferenceIndex();

}  // namespace tessaro::reference
