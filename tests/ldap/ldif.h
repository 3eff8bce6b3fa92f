// Entries as LDIF shows them (ldapsearch -LLL): parsed for comparison with what the LDAP
// component reported.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tessaro::test {

// Turns LDIF text into entries that compare with ==. ParseLdif joins folded lines, then splits
// each line into type and value, calling DecodeBase64 for values written after a double colon. A
// blank line ends an entry. Equality covers the order of attributes, so callers sort where order
// does not count.
struct LdifEntry {
    std::string dn;
    std::vector<std::pair<std::string, std::string>> attributes;  // in order, one per value
    bool operator==(const LdifEntry&) const = default;
};

// For readable failures.
inline void PrintTo(const LdifEntry& e, std::ostream* out) {
    *out << "{dn: " << e.dn;
    for (const auto& [type, value] : e.attributes) *out << " | " << type << ": " << value;
    *out << "}";
}

// Collects six bits for each character and emits a byte once eight are there: IGE= gives a space
// and the letter a. Characters outside the alphabet are skipped, which covers the = padding and
// the space after the double colon.
inline std::string DecodeBase64(const std::string& text) {
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const size_t v = alphabet.find(c);
        if (v == std::string::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

inline std::vector<LdifEntry> ParseLdif(const std::string& text) {
    // Unfold: a line that starts with a space continues the one before.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Only a non-empty line can be continued, so a blank line still separates entries.
        if (!line.empty() && line[0] == ' ' && !lines.empty() && !lines.back().empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
    }
    std::vector<LdifEntry> entries;
    LdifEntry current;
    bool open = false;
    for (const std::string& line : lines) {
        if (line.empty()) {
            if (open) entries.push_back(current);
            current = LdifEntry();
            open = false;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string type = line.substr(0, colon);
        std::string value;
        if (colon + 1 < line.size() && line[colon + 1] == ':') {
            value = DecodeBase64(line.substr(colon + 2));
        } else {
            value = line.substr(colon + 1);
            // Drops just the one space that separates type and value.
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        }
        if (!open && type == "dn") {
            current.dn = value;
            open = true;
        } else {
            current.attributes.emplace_back(type, value);
        }
    }
    // The last entry may have no blank line after it.
    if (open) entries.push_back(current);
    return entries;
}

}  // namespace tessaro::test
