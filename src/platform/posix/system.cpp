/*
 * Answers questions about the host: name servers, hosts file, resolver timing, current time,
 * system release and the Remote Access library to load. Environment variables come first, with
 * /etc/resolv.conf or a fixed default behind them. Nothing is cached: each call reads its sources
 * again, and ResolverFingerprint condenses the resolver's sources into a text by which a caller
 * can tell that they may have changed.
 */
#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/posix/resolver_settings.h"
#include "platform/system.h"

namespace tessaro::platform {
namespace {

constexpr const char* kNameServerVariable = "TESSARO_NAMESERVER";
constexpr const char* kResolverConfig = "/etc/resolv.conf";
constexpr const char* kHostsVariable = "TESSARO_HOSTS";
constexpr const char* kHostsFile = "/etc/hosts";
constexpr const char* kResolverOptionsVariable = "RES_OPTIONS";
// Used only in the fingerprint; no setting in this code is taken from it.
constexpr const char* kLocalDomainVariable = "LOCALDOMAIN";
// The system resolver's own caps.
constexpr int kMaxResolverTimeout = 30;
constexpr int kMaxResolverAttempts = 5;
constexpr const char* kRemoteAccessVariable = "TESSARO_RASAPI32";
constexpr const char* kRemoteAccessDll = "RASAPI32.DLL";

bool IsIpv4(const std::string& text) {
    in_addr address{};
    // inet_pton returns 1 only for a complete dotted address; host names and IPv6 addresses give
    // 0.
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The IPv4 name servers of the resolver configuration, space-separated like the Windows
// setting; IPv6 entries are left out because the components speak IPv4 only.
std::string ResolverNameServers() {
    std::string servers;
    FILE* file = std::fopen(kResolverConfig, "r");
    if (!file) return servers;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        char keyword[16];
        char address[64];
        // The widths are one below the array sizes to leave room for the NUL. Blank lines and
        // lines of a single word yield fewer than two fields and are passed over.
        if (std::sscanf(line, " %15s %63s", keyword, address) != 2) continue;
        if (std::strcmp(keyword, "nameserver") != 0 || !IsIpv4(address)) continue;
        if (!servers.empty()) servers += ' ';
        servers += address;
    }
    std::fclose(file);
    return servers;
}

}  // namespace

bool ReadNameServerSetting(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    const char* variable = std::getenv(kNameServerVariable);
    // A variable that is set but empty still counts: the configuration file is not consulted, and
    // the function returns false.
    std::string value = variable ? variable : ResolverNameServers();
    // The + 1 is the NUL. A list that does not fit is not cut short, which could leave half an
    // address; the buffer stays an empty string instead.
    if (value.empty() || value.size() + 1 > size) return false;
    std::memcpy(buffer, value.c_str(), value.size() + 1);
    return true;
}

namespace posix {

bool NameServerOverride(std::string* servers) {
    const char* variable = std::getenv(kNameServerVariable);
    if (!variable) return false;
    *servers = variable;
    return true;
}

std::string HostsFilePath() {
    const char* variable = std::getenv(kHostsVariable);
    return variable && *variable ? variable : kHostsFile;
}

namespace {

// Applies the "timeout:" and "attempts:" words of an options text; true when it named either.
bool ApplyResolverOptions(const char* text, ResolverTimes* times) {
    bool named = false;
    std::string words(text);
    size_t i = 0;
    while (i < words.size()) {
        size_t end = words.find_first_of(" \t\r\n", i);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(i, end - i);
        // Steps over one separator. Several in a row produce empty words, which match neither
        // option.
        i = end + 1;
        int n = 0;
        // Values below 1 are ignored and leave the earlier setting in place; larger ones are
        // capped, so "timeout:90" gives 30 seconds, stored as 30000 ms.
        if (std::sscanf(word.c_str(), "timeout:%d", &n) == 1 && n > 0) {
            times->timeoutMs = std::min(n, kMaxResolverTimeout) * 1000;
            named = true;
        } else if (std::sscanf(word.c_str(), "attempts:%d", &n) == 1 && n > 0) {
            times->attempts = std::min(n, kMaxResolverAttempts);
            named = true;
        }
    }
    return named;
}

}  // namespace

std::string ResolverFingerprint() {
    std::string out;
    for (const char* name :
         {kNameServerVariable, kHostsVariable, kResolverOptionsVariable, kLocalDomainVariable}) {
        const char* value = std::getenv(name);
        // The prefix keeps a variable set to nothing ("=") apart from one that is not set ("-").
        out += value ? "=" + std::string(value) : "-";
        out += '\n';
    }
    struct stat file {};
    // When the file cannot be examined nothing is added, so its appearing or vanishing changes the
    // text too. The nanoseconds tell apart two writes within one second.
    if (::stat(kResolverConfig, &file) == 0)
        out += std::to_string(file.st_ino) + ":" + std::to_string(file.st_size) + ":" +
               std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec);
    return out;
}

ResolverTimes ResolverTimeouts() {
    ResolverTimes times;
    if (const char* variable = std::getenv(kResolverOptionsVariable)) {
        // Once the variable is set the file is not read, even if the variable names neither
        // option; the defaults then remain.
        ApplyResolverOptions(variable, &times);
        return times;
    }
    FILE* file = std::fopen(kResolverConfig, "r");
    if (!file) return times;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        char keyword[16];
        int skip = 0;
        // %n does not count as a field, hence the comparison with 1. It stores where the options
        // begin: for "options timeout:3" skip is 8. Later options lines override earlier ones,
        // word by word.
        if (std::sscanf(line, " %15s %n", keyword, &skip) == 1 &&
            std::strcmp(keyword, "options") == 0)
            ApplyResolverOptions(line + skip, &times);
    }
    std::fclose(file);
    return times;
}

}  // namespace posix

SystemTime CurrentSystemTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    // Converts to UTC, not local time. In the result years count from 1900 and months from 0,
    // hence the additions below; weekdays count from Sunday as 0.
    gmtime_r(&now.tv_sec, &parts);
    SystemTime t;
    t.year = static_cast<uint16_t>(parts.tm_year + 1900);
    t.month = static_cast<uint16_t>(parts.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    t.day = static_cast<uint16_t>(parts.tm_mday);
    t.hour = static_cast<uint16_t>(parts.tm_hour);
    t.minute = static_cast<uint16_t>(parts.tm_min);
    t.second = static_cast<uint16_t>(parts.tm_sec);
    t.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
    return t;
}

OsVersion QueryOsVersion() {
    OsVersion v;
    v.platform = kOsPlatformPosix;
    utsname names{};
    if (uname(&names) == 0) {
        unsigned major = 0, minor = 0;
        // One number is enough: "5.15.0" gives 5 and 15, "6" gives 6 and 0. If nothing can be
        // read, the version keeps its defaults.
        if (std::sscanf(names.release, "%u.%u", &major, &minor) >= 1) {
            v.major = major;
            v.minor = minor;
        }
    }
    return v;
}

Module LoadRemoteAccessLibrary() {
    const char* variable = std::getenv(kRemoteAccessVariable);
    // The default name is used only when the variable is not set; an empty value is passed on as
    // it is.
    return LoadLibrary(variable ? variable : kRemoteAccessDll);
}

}  // namespace tessaro::platform
