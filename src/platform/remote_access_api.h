// The Remote Access library as the dial-up component binds it: records, constants and the
// ANSI entry points, by name. The records keep the 32-bit Windows layout on every platform
// (a connection handle is 32 bits wide), so that the system's RASAPI32.DLL and our POSIX
// service share one description and every record has the size the component writes into its
// first field.
#pragma once

#include <cstdint>

#include "platform/calling.h"

namespace tessaro::ras {

using Handle = uint32_t;  // a connection or an attempt; 0 is none
using Dword = uint32_t;
using Bool = int32_t;

inline constexpr int kMaxEntryName = 256;
inline constexpr int kMaxPhoneNumber = 128;
inline constexpr int kMaxCallbackNumber = 128;
inline constexpr int kMaxDeviceType = 16;
inline constexpr int kMaxDeviceName = 128;
inline constexpr int kMaxUserName = 256;
inline constexpr int kMaxPassword = 256;
inline constexpr int kMaxDomain = 15;

// Notifier type of RasDialA: the notifier is a window that gets the registered message.
inline constexpr Dword kNotifierWindow = 0xFFFFFFFFu;
inline constexpr const char* kDialEventMessageName = "RasDialEvent";
// The message number when the name cannot be registered.
inline constexpr uint32_t kDialEventFallbackMessage = 0xCCCD;

// Credential mask bits.
inline constexpr Dword kCredentialUserName = 1;
inline constexpr Dword kCredentialPassword = 2;
inline constexpr Dword kCredentialDomain = 4;

// Connection states.
inline constexpr Dword kStateOpenPort = 0;
inline constexpr Dword kStateAuthenticate = 5;
inline constexpr Dword kStateAuthenticated = 14;
inline constexpr Dword kStatePausedFirst = 4096;  // interactive
inline constexpr Dword kStatePausedLast = 4099;   // password expired
inline constexpr Dword kStateConnected = 8192;
inline constexpr Dword kStateDisconnected = 8193;

// Results of the entry points besides the Remote Access errors.
inline constexpr Dword kSuccess = 0;
inline constexpr Dword kInvalidHandle = 6;
inline constexpr Dword kInvalidParameter = 87;
// Remote Access errors: the whole range, and the ones the service itself reports.
inline constexpr Dword kErrorFirst = 600;
inline constexpr Dword kErrorLast = 752;
inline constexpr Dword kBufferTooSmall = 603;
inline constexpr Dword kCannotOpenPhoneBook = 621;
inline constexpr Dword kCannotLoadPhoneBook = 622;
inline constexpr Dword kCannotFindEntry = 623;
inline constexpr Dword kCorruptPhoneBook = 625;
inline constexpr Dword kPortDisconnected = 628;
inline constexpr Dword kRemoteDisconnection = 629;
inline constexpr Dword kInvalidSize = 632;
inline constexpr Dword kRequestTimedOut = 638;
inline constexpr Dword kPasswordExpired = 648;
inline constexpr Dword kAuthenticationFailure = 691;
inline constexpr Dword kInteractiveMode = 703;
inline constexpr Dword kBadPhoneNumber = 749;

#pragma pack(push, 4)
struct ConnStatus {
    Dword dwSize;
    Dword rasconnstate;
    Dword dwError;
    char szDeviceType[kMaxDeviceType + 1];
    char szDeviceName[kMaxDeviceName + 1];
};
struct DialParams {
    Dword dwSize;
    char szEntryName[kMaxEntryName + 1];
    char szPhoneNumber[kMaxPhoneNumber + 1];
    char szCallbackNumber[kMaxCallbackNumber + 1];
    char szUserName[kMaxUserName + 1];
    char szPassword[kMaxPassword + 1];
    char szDomain[kMaxDomain + 1];
};
struct EntryName {
    Dword dwSize;
    char szEntryName[kMaxEntryName + 1];
};
struct Conn {
    Dword dwSize;
    Handle hrasconn;
    char szEntryName[kMaxEntryName + 1];
    char szDeviceType[kMaxDeviceType + 1];
    char szDeviceName[kMaxDeviceName + 1];
};
struct Credentials {
    Dword dwSize;
    Dword dwMask;
    char szUserName[kMaxUserName + 1];
    char szPassword[kMaxPassword + 1];
    char szDomain[kMaxDomain + 1];
};
#pragma pack(pop)

inline constexpr Dword kConnStatusSize = 160;
inline constexpr Dword kDialParamsSize = 1052;
inline constexpr Dword kEntryNameSize = 264;
inline constexpr Dword kConnSize = 412;
inline constexpr Dword kCredentialsSize = 540;
static_assert(sizeof(ConnStatus) == kConnStatusSize);
static_assert(sizeof(DialParams) == kDialParamsSize);
static_assert(sizeof(EntryName) == kEntryNameSize);
static_assert(sizeof(Conn) == kConnSize);
static_assert(sizeof(Credentials) == kCredentialsSize);

// The entry points: X(result, name, parameters), in the order the component binds them.
#define TESSARO_RAS_ENTRIES(X)                                                            \
    X(::tessaro::ras::Dword, RasDialA,                                                    \
      (void* extensions, const char* phoneBook, ::tessaro::ras::DialParams* params,       \
       ::tessaro::ras::Dword notifierType, void* notifier, ::tessaro::ras::Handle* conn)) \
    X(::tessaro::ras::Dword, RasHangUpA, (::tessaro::ras::Handle conn))                   \
    X(::tessaro::ras::Dword, RasGetConnectStatusA,                                        \
      (::tessaro::ras::Handle conn, ::tessaro::ras::ConnStatus * status))                 \
    X(::tessaro::ras::Dword, RasEnumEntriesA,                                             \
      (const char* reserved, const char* phoneBook, ::tessaro::ras::EntryName* entries,   \
       ::tessaro::ras::Dword* bytes, ::tessaro::ras::Dword* count))                       \
    X(::tessaro::ras::Dword, RasEnumConnectionsA,                                         \
      (::tessaro::ras::Conn * conns, ::tessaro::ras::Dword * bytes,                       \
       ::tessaro::ras::Dword * count))                                                    \
    X(::tessaro::ras::Dword, RasGetEntryDialParamsA,                                      \
      (const char* phoneBook, ::tessaro::ras::DialParams* params,                         \
       ::tessaro::ras::Bool* hasPassword))                                                \
    X(::tessaro::ras::Dword, RasGetCredentialsA,                                          \
      (const char* phoneBook, const char* entry, ::tessaro::ras::Credentials* credentials))

}  // namespace tessaro::ras
