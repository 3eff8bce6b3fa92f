// The system settings of the Win32 backend: the name-server registry value, the version and
// the Remote Access library. Only loopback addresses are ever written to the registry.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"

namespace tessaro::platform {
namespace {

// Checks three system queries of the platform layer: the name-server setting, the Windows version
// and the Remote Access library. The name-server test changes a machine-wide registry value, so a
// guard object saves the old one first and restores it when the test ends. Each case then stores
// raw bytes and reads them back through the function under test.
constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr const char* kValue = "NameServer";
constexpr size_t kComponentBuffer = 200;  // what the mail-exchanger component reads into

// Owns the NameServer value for one test and puts the machine's own back afterwards.
class NameServerValue {
public:
    NameServerValue() {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
        // Read in two steps: the first call yields only type and size, the second fills a string
        // of that size. The bytes are kept as stored, with or without a NUL, so they can be
        // written back unchanged.
        DWORD length = 0;
        if (key_ &&
            RegQueryValueExA(key_, kValue, nullptr, &type_, nullptr, &length) == ERROR_SUCCESS) {
            saved_.emplace(length, '\0');
            RegQueryValueExA(key_, kValue, nullptr, &type_, reinterpret_cast<BYTE*>(saved_->data()),
                             &length);
        }
    }
    ~NameServerValue() {
        if (!key_) return;
        // An empty saved_ means that no value could be read at the start, so the one left by the
        // test is deleted.
        if (saved_)
            RegSetValueExA(key_, kValue, 0, type_, reinterpret_cast<const BYTE*>(saved_->data()),
                           static_cast<DWORD>(saved_->size()));
        else
            RegDeleteValueA(key_, kValue);
        RegCloseKey(key_);
    }
    bool usable() const { return key_ != nullptr; }
    // Stores `bytes` as they are: with or without a terminating NUL.
    void Set(DWORD type, const std::string& bytes) {
        // A failed assertion leaves only this method; the calling test carries on with its next
        // check.
        ASSERT_EQ(RegSetValueExA(key_, kValue, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
    }
    void Remove() { RegDeleteValueA(key_, kValue); }

private:
    HKEY key_ = nullptr;
    DWORD type_ = REG_SZ;
    std::optional<std::string> saved_;
};

// Makes the terminating NUL part of the string's size, so that Set stores it too.
std::string Zero(std::string text) {
    return text + '\0';
}

TEST(Win32NameServerSetting, ReadsTheRegistryValueOnlyWhenItFits) {
    struct Case {
        const char* what;
        DWORD type;  // REG_NONE: no value at all
        std::string stored;
        bool found;
        std::string expected;
    };
    // 199 characters plus the NUL make exactly 200 bytes. One more character gives 201 with its
    // NUL, which is too long, or 200 without it, which leaves no room to add one.
    const std::string fits(kComponentBuffer - 1, '7');
    const std::vector<Case> cases = {
        {"two servers", REG_SZ, Zero("127.0.0.1 127.0.0.2"), true, "127.0.0.1 127.0.0.2"},
        {"stored without its NUL", REG_SZ, "127.0.0.3", true, "127.0.0.3"},
        {"exactly fills the buffer", REG_SZ, Zero(fits), true, fits},
        {"one byte too long", REG_SZ, Zero(fits + '7'), false, ""},
        {"fills the buffer but has no NUL", REG_SZ, fits + '7', false, ""},
        {"not a text", REG_DWORD, std::string("\x7f\0\0\x01", 4), false, ""},
        {"absent", REG_NONE, "", false, ""},
    };
    NameServerValue value;
    if (!value.usable()) GTEST_SKIP() << "HKLM is not writable here (not elevated)";
    for (const auto& c : cases) {
        if (c.type == REG_NONE)
            value.Remove();
        else
            value.Set(c.type, c.stored);
        char buffer[kComponentBuffer];
        // The filler keeps an untouched buffer from passing as an empty string: in the failing
        // cases the function must have written a NUL at the start itself.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(ReadNameServerSetting(buffer, sizeof buffer), c.found) << c.what;
        EXPECT_EQ(std::string(buffer), c.expected) << c.what;
    }
}

TEST(Win32OsVersion, ReportsAWindowsNtVersion) {
    OsVersion version = QueryOsVersion();
    EXPECT_EQ(version.platform, kOsPlatformWindowsNt);
    // Windows NT 4.0 reports major version 4, and its successors report higher numbers.
    EXPECT_GE(version.major, 4u);
}

TEST(Win32RemoteAccess, LibraryLoadsAndDialsByName) {
    Module ras = LoadRemoteAccessLibrary();
    ASSERT_NE(ras, nullptr);
    // The entries are only looked up and not called, so the test needs neither a modem nor a phone
    // book entry.
    EXPECT_NE(GetProcByName(ras, "RasDialA"), nullptr);
    EXPECT_NE(GetProcByName(ras, "RasHangUpA"), nullptr);
}

}  // namespace
}  // namespace tessaro::platform
