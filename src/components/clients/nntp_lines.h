// The lines of the news client's lists taken apart in place: a group list line ("name last
// first posting") and an overview line (tab-separated fields). Each works on a NUL-terminated
// copy of one line, turning separators into NULs, and stays inside it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro {

inline constexpr int kOverviewFields = 8;

struct NntpGroupLine {
    const char* name = "";
    int32_t last = 0;
    int32_t first = 0;
    bool canPost = false;
};

struct NntpOverviewLine {
    // Number, subject, from, date, message id, references, bytes, lines.
    const char* fields[kOverviewFields] = {"", "", "", "", "", "", "", ""};
    // The rest after the eighth tab, its tabs kept.
    const char* extra = "";
};

// Decimal digits after an optional minus sign, held to the range of a 32-bit integer; none
// gives 0.
int32_t NntpNumber(const char* text);

// Splits at runs of spaces; a posting flag beginning with "y" or "Y" allows posting.
NntpGroupLine SplitGroupLine(char* line, size_t length);

// Splits at the first eight tabs; fields the line does not have are empty.
NntpOverviewLine SplitOverviewLine(char* line, size_t length);

}  // namespace tessaro
