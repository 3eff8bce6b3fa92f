// System settings and services that single components need: the configured name servers,
// the time of day, the operating-system version and the Remote Access library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tessaro::platform {

// The system's name-server setting as one NUL-terminated text, entries separated by spaces.
// False, with an empty buffer, when nothing is configured or the text does not fit `size`
// bytes with its NUL.
//   Win32: HKLM "SYSTEM\CurrentControlSet\Services\Tcpip\Parameters", value "NameServer".
//   POSIX: the environment variable TESSARO_NAMESERVER when set (even empty), else the IPv4
//          addresses of the "nameserver" lines of /etc/resolv.conf, in file order.
bool ReadNameServerSetting(char* buffer, size_t size);

// The current time of day in UTC, in the fields of the system's own time record.
struct SystemTime {
    uint16_t year = 0;
    uint16_t month = 0;      // 1..12
    uint16_t dayOfWeek = 0;  // 0 = Sunday
    uint16_t day = 0;        // 1..31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};
SystemTime CurrentSystemTime();

// Platform identifiers as the system reports them; kOsPlatformPosix is none of Windows' own.
inline constexpr uint32_t kOsPlatformWindows9x = 1;
inline constexpr uint32_t kOsPlatformWindowsNt = 2;
inline constexpr uint32_t kOsPlatformPosix = 0x100;

struct OsVersion {
    uint32_t platform = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
};
// POSIX reports the kernel release's first two numbers as major and minor.
OsVersion QueryOsVersion();

// Loads the Remote Access library; null when the system has none, and the component reports
// its own load failure.
//   Win32: "RASAPI32.DLL" with the system's search order.
//   POSIX: the file named by TESSARO_RASAPI32 when set (even empty, which loads nothing), else
//          "RASAPI32.DLL", which the loader finds as the simulated service
//          libtessaro_rasapi32.so beside the platform library.
Module LoadRemoteAccessLibrary();

}  // namespace tessaro::platform
