/*
 * Reads the text of the public header, built into the program as a string, and recovers each
 * component's numbered defines, their comments and its summary. ParseHeaderBlock cuts out the part
 * between the previous component's declaration and the component's own, then walks it line by
 * line; HeaderBlock's finders search the result, while DefineComment searches the whole text by
 * itself. Everything rests on the header's layout: defines stand above their component's
 * declaration, and the first blank line after a define separates properties from the rest.
 */
#include "public_header.h"

#include <cctype>
#include <sstream>

namespace tessaro::reference {
namespace {

// The included file supplies the string literal itself, which is why the semicolon stands on a
// line of its own.
const char* const kHeaderText =
#include "public_header_text.inc"
    ;

bool Blank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The text of a comment line: "/* a", " * b", "c */" give "a", "b", "c".
std::string CommentText(std::string s) {
    s = Trim(s);
    if (s.rfind("/*", 0) == 0) s = s.substr(2);
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "*/") == 0) s.resize(s.size() - 2);
    s = Trim(s);
    if (!s.empty() && s[0] == '*') s = Trim(s.substr(1));
    return s;
}

void AppendWords(std::string& to, const std::string& words) {
    // Skipping empty pieces keeps a bare " *" line inside a comment from adding a second space.
    if (words.empty()) return;
    if (!to.empty()) to += ' ';
    to += words;
}

}  // namespace

// The pointer leads into `all`, so it is valid only while the block lives and `all` is not
// changed.
const HeaderDefine* HeaderBlock::Find(const std::string& name) const {
    for (const HeaderDefine& d : all)
        if (d.name == name) return &d;
    return nullptr;
}

const HeaderDefine* HeaderBlock::FindEvent(const std::string& suffix) const {
    // The plain name is tried over all defines first, then the one with "_EVENT". A property that
    // shares the event's name is passed over, so the suffixed define is still found.
    for (const std::string& name : {suffix, suffix + "_EVENT"})
        for (const HeaderDefine& d : all)
            if (d.name == name && !d.property) return &d;
    return nullptr;
}

std::string DefineComment(const std::string& name) {
    const std::string text = kHeaderText;
    // The trailing space keeps a name from matching a longer one that begins with it, such as FOO
    // in FOO_BAR.
    const std::string key = "#define " + name + " ";
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const size_t eol = text.find('\n', at);
    // Only the define's own line is read, so a comment that goes on below gives just its first
    // part.
    const std::string line = text.substr(at, eol - at);
    const size_t comment = line.find("/*");
    return comment == std::string::npos ? "" : CommentText(line.substr(comment));
}

std::string UpperName(const char* component) {
    std::string out;
    for (const char* p = component; *p; ++p)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return out;
}

HeaderBlock ParseHeaderBlock(const char* component) {
    const std::string text = kHeaderText;
    const std::string declare = std::string("TESSARO_DECLARE_COMPONENT(") + component + ")";
    HeaderBlock block;
    const size_t end = text.find(declare);
    // With no declaration for the component, the block goes back before `found` is set.
    if (end == std::string::npos) return block;
    // The first block begins where the components' numbers do.
    static constexpr const char kNumbersBegin[] = "/* clang-format off */";
    // The line "/* --- Name --- */" that marks where a component's block goes is no summary.
    static constexpr const char kAnchor[] = "/* --- ";
    // The previous block ends with its declaration at a line's start (the macro's own
    // definition, further up, does not count); the first block begins with the numbers.
    const size_t numbers = text.rfind(kNumbersBegin, end);
    // The newline before the component's own declaration is at end - 1, so searching back from end
    // - 2 cannot match that declaration again. The test on `end` keeps the subtraction from
    // wrapping.
    size_t begin =
        end < 2 ? std::string::npos : text.rfind("\nTESSARO_DECLARE_COMPONENT(", end - 2);
    // For the first component the search finds nothing, or only something above the numbers, so
    // the marker is used instead.
    if (begin == std::string::npos || (numbers != std::string::npos && begin < numbers))
        begin = numbers;
    if (begin == std::string::npos || begin > end) begin = 0;
    // Past the line that ends the previous block (or opens the numbers).
    begin = text.find('\n', begin + 1);
    block.found = true;
    const std::string prefix = "TESSARO_" + UpperName(component) + "_";

    // The slice starts at a newline, so the first line read is empty; it changes nothing because
    // no run has begun.
    std::istringstream lines(text.substr(begin, end - begin));
    std::string line;
    bool inRun = false, runDone = false, summaryStarted = false, summaryDone = false;
    bool commentOpen = false;  // the last define's comment goes on below it
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string hash, name, value;
        // Guards and macros without a plain number fail here, as do other components' defines, and
        // go on to the branches below.
        const bool define = (words >> hash >> name >> value) && hash == "#define" &&
                            name.rfind(prefix, 0) == 0 &&
                            (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-');
        if (define) {
            HeaderDefine d;
            d.name = name.substr(prefix.size());
            // Base 0 accepts C notation, so 0x10 is read as 16.
            d.value = std::stol(value, nullptr, 0);
            const size_t comment = line.find("/*");
            commentOpen = false;
            if (comment != std::string::npos) {
                d.comment = CommentText(line.substr(comment));
                commentOpen = line.find("*/", comment) == std::string::npos;
            }
            // Defines A and B, a blank line, then C make A and B properties and C not.
            d.property = !runDone;
            inRun = !runDone;
            summaryDone = true;
            block.all.push_back(d);
        } else if (commentOpen) {
            // Tested before the blank-line branch, so an empty line inside a continued comment
            // does not end the property run. `all` has an element here, since the flag is set only
            // while a define is being added.
            AppendWords(block.all.back().comment, CommentText(line));
            if (line.find("*/") != std::string::npos) commentOpen = false;
        } else if (Blank(line)) {
            // Blank lines before the first define do not count, and neither do comment lines
            // between defines.
            if (inRun) runDone = true;
        } else if (!summaryDone) {
            // The block's summary: the first comment before any define.
            if (!summaryStarted && Trim(line).rfind("/*", 0) == 0 &&
                Trim(line).rfind(kAnchor, 0) != 0 &&
                line.find("TESSARO_DECLARE_COMPONENT") == std::string::npos)
                summaryStarted = true;
            if (summaryStarted) {
                // The line that opens the summary is added in the same pass, so a comment of one
                // line both starts and ends it here.
                AppendWords(block.summary, CommentText(line));
                if (line.find("*/") != std::string::npos) summaryDone = true;
            }
        }
    }
    return block;
}

}  // namespace tessaro::reference
