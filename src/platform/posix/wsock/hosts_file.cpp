/*
 * Answers host look-ups by scanning the hosts file from the top. The file is opened and read anew
 * for each query, so edits count at once and no state is shared between calls. Both public
 * functions supply only a test on a parsed line; Find does the reading and copies the first match
 * out.
 */
#include "platform/posix/wsock/hosts_file.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/posix/resolver_settings.h"

namespace tessaro::wsock {
namespace {

constexpr size_t kMaxLine = 4096;

// One line of the file: an address, the official name and the aliases.
struct Line {
    uint32_t address = 0;
    std::string name;
    std::vector<std::string> aliases;
};

// Cuts `text` up in place, so the buffer can't be parsed twice. A line such as "# note" becomes
// empty, yields no token and gives false.
bool ParseLine(char* text, Line* line) {
    if (char* comment = std::strchr(text, '#')) *comment = '\0';
    const char* separators = " \t\r\n";
    char* save = nullptr;
    const char* address = strtok_r(text, separators, &save);
    if (!address) return false;
    in_addr a{};
    if (inet_pton(AF_INET, address, &a) != 1) return false;  // IPv6 and broken lines
    const char* name = strtok_r(nullptr, separators, &save);
    if (!name) return false;
    line->address = a.s_addr;
    line->name = name;
    // Find reuses one Line for the whole file, so aliases of the line before must go.
    line->aliases.clear();
    while (const char* alias = strtok_r(nullptr, separators, &save)) line->aliases.push_back(alias);
    return true;
}

// The first line for which `match` holds, as an answer.
bool Find(const std::function<bool(const Line&)>& match, HostAnswer* out) {
    FILE* file = std::fopen(platform::posix::HostsFilePath().c_str(), "re");
    if (!file) return false;
    char text[kMaxLine];
    Line line;
    bool found = false;
    while (!found && std::fgets(text, sizeof text, file)) {
        if (!ParseLine(text, &line) || !match(line)) continue;
        out->name = line.name;
        out->aliases = line.aliases;
        // One address at most: later lines for the same name are not merged in.
        out->addresses.assign(1, line.address);
        found = true;
    }
    std::fclose(file);
    return found;
}

}  // namespace

bool HostsFileByName(const std::string& name, HostAnswer* out) {
    std::string wanted = name;
    // A closing dot only marks the name as fully qualified: "box." is compared as "box", and "."
    // alone ends up empty and matches nothing.
    if (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
    if (wanted.empty()) return false;
    return Find(
        [&](const Line& line) {
            if (strcasecmp(line.name.c_str(), wanted.c_str()) == 0) return true;
            for (const auto& alias : line.aliases)
                if (strcasecmp(alias.c_str(), wanted.c_str()) == 0) return true;
            return false;
        },
        out);
}

bool HostsFileByAddress(uint32_t address, HostAnswer* out) {
    return Find([&](const Line& line) { return line.address == address; }, out);
}

}  // namespace tessaro::wsock
