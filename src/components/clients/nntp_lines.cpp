/*
 * Cuts a line into fields by overwriting its separators with NULs, so the returned pointers lie in
 * the caller's buffer and are good only as long as it is.
 */
#include "components/clients/nntp_lines.h"

namespace tessaro {

int32_t NntpNumber(const char* text) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    constexpr int64_t kMax = 0x7FFFFFFF;
    int64_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        // Held after each digit, so n * 10 + 9 stays far inside 64 bits however long the run is;
        // 4294967296 gives 2147483647.
        if (n > kMax) n = kMax;
    }
    return static_cast<int32_t>(negative ? -n : n);
}

NntpGroupLine SplitGroupLine(char* line, size_t length) {
    const char* words[4] = {"", "", "", ""};
    char* p = line;
    char* end = line + length;
    for (int i = 0; i < 4 && p < end; ++i) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        words[i] = p;
        while (p < end && *p != ' ') ++p;
        // The last word of a line is ended by the NUL already behind it.
        if (p < end) *p++ = 0;
    }
    NntpGroupLine group;
    group.name = words[0];
    group.last = NntpNumber(words[1]);
    group.first = NntpNumber(words[2]);
    group.canPost = words[3][0] == 'y' || words[3][0] == 'Y';
    return group;
}

NntpOverviewLine SplitOverviewLine(char* line, size_t length) {
    NntpOverviewLine overview;
    char* p = line;
    char* end = line + length;
    overview.fields[0] = p;
    for (int i = 1; i <= kOverviewFields; ++i) {
        while (p < end && *p != '\t') ++p;
        if (p == end) break;
        *p++ = 0;
        // The eighth tab comes with i == 8, past the last index 7, so what follows it becomes
        // extra.
        if (i < kOverviewFields)
            overview.fields[i] = p;
        else
            overview.extra = p;
    }
    return overview;
}

}  // namespace tessaro
