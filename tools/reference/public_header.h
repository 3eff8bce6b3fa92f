// The public header as the tools read it: each component's block of defines with the comment
// that explains each. The header's text is compiled in at configure time, so nothing needs the
// source tree at run time.
#pragma once

#include <string>
#include <vector>

namespace tessaro::reference {

struct HeaderDefine {
    std::string name;  // without the TESSARO_<COMPONENT>_ prefix
    long value = 0;
    std::string comment;    // the define's trailing comment, joined onto one line
    bool property = false;  // in the block's opening run (up to the first blank line)
};

// A component's part of the header, from the end of the previous component's block to its
// TESSARO_DECLARE_COMPONENT line.
struct HeaderBlock {
    bool found = false;
    std::string summary;            // the block's opening comment
    std::vector<HeaderDefine> all;  // every numeric define of the block, in order
    const HeaderDefine* Find(const std::string& name) const;
    // An event's constant: the define named `suffix` outside the property run, or, when a
    // property's constant has that name, the one named `suffix` + "_EVENT".
    const HeaderDefine* FindEvent(const std::string& suffix) const;
};

HeaderBlock ParseHeaderBlock(const char* component);
// The one-line comment of a define anywhere in the header ("" when none).
std::string DefineComment(const std::string& name);
// "VUZuviri" -> "VUZUVIRI": the component's part of the constant names.
std::string UpperName(const char* component);

}  // namespace tessaro::reference
