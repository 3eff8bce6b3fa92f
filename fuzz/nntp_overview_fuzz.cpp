// NNTP's list lines over any bytes: an overview line split at its tabs and a group line at
// its spaces, in place. Every field must be a NUL-terminated text inside the line.
#include <cstring>
#include <vector>

#include "components/clients/nntp_lines.h"
#include "fuzz_checks.h"

using namespace tessaro;

namespace {

void RequireInside(const char* field, const std::vector<char>& line) {
    const char* begin = line.data();
    const char* end = begin + line.size();
    // A field the line lacks is the empty text, which lives outside it.
    if (*field == 0 && !(field >= begin && field < end)) return;
    fuzz::Require(field >= begin && field < end, "a field lies inside the line");
    fuzz::Require(std::memchr(field, 0, static_cast<size_t>(end - field)) != nullptr,
                  "a field ends inside the line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> line(data, data + size);
    line.push_back(0);
    const NntpOverviewLine overview = SplitOverviewLine(line.data(), size);
    for (const char* field : overview.fields) RequireInside(field, line);
    RequireInside(overview.extra, line);
    NntpNumber(overview.fields[0]);

    std::vector<char> again(data, data + size);
    again.push_back(0);
    const NntpGroupLine group = SplitGroupLine(again.data(), size);
    RequireInside(group.name, again);
    fuzz::Require(std::strchr(group.name, ' ') == nullptr, "a group name holds no space");
    return 0;
}
