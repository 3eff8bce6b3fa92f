/*
 * Reads the name-server setting from the registry, the UTC clock and the Windows version, and
 * loads the Remote Access DLL. The functions share no state and can be called in any order.
 * Failure shows in the result: false with an empty buffer, an all-zero version, or a null module.
 */
#include "platform/win32/win32.h"

#include "platform/system.h"

namespace tessaro::platform {
namespace {

constexpr const char* kTcpipParametersKey =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr const char* kNameServerValue = "NameServer";
constexpr const char* kRemoteAccessDll = "RASAPI32.DLL";

}  // namespace

bool ReadNameServerSetting(char* buffer, size_t size) {
    if (!buffer || size == 0) return false;
    buffer[0] = '\0';
    // The registry call takes a 32-bit length, so a larger capacity is cut to fit.
    if (size > MAXDWORD) size = MAXDWORD;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTcpipParametersKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    // In: the buffer's capacity. Out: the bytes stored, counting a NUL only if the value has one.
    DWORD length = static_cast<DWORD>(size);
    LONG status = RegQueryValueExA(key, kNameServerValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &length);
    RegCloseKey(key);
    // The stored bytes need not end in a NUL; a value that fills the buffer without one does
    // not fit. Anything but a string is not a setting we understand.
    bool fits = status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) &&
                (length < size || buffer[length - 1] == '\0');
    if (!fits) {
        buffer[0] = '\0';
        return false;
    }
    buffer[length < size ? length : size - 1] = '\0';
    return true;
}

SystemTime CurrentSystemTime() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    SystemTime t;
    t.year = now.wYear;
    t.month = now.wMonth;
    t.dayOfWeek = now.wDayOfWeek;
    t.day = now.wDay;
    t.hour = now.wHour;
    t.minute = now.wMinute;
    t.second = now.wSecond;
    t.milliseconds = now.wMilliseconds;
    return t;
}

OsVersion QueryOsVersion() {
    OSVERSIONINFOA info{};
    // GetVersionExA fails unless the size is set first.
    info.dwOSVersionInfoSize = sizeof info;
    OsVersion v;
    if (!GetVersionExA(&info)) return v;
    v.platform = info.dwPlatformId;
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber;
    return v;
}

Module LoadRemoteAccessLibrary() {
    return LoadLibraryA(kRemoteAccessDll);
}

}  // namespace tessaro::platform
