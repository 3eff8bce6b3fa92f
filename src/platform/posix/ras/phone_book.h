// The simulated Remote Access service's phone book: a small text file, read anew on every
// call, whose entries also script how dialling them goes.
//
//   # A line that starts with '#' or ';' is a comment; blank lines are ignored.
//   [Office]                      an entry (1 to 256 characters; names match in any case)
//   phone    = 555 0100           up to 128 characters
//   callback = 555 0199           up to 128 characters
//   device   = modem, Office line type (up to 16) and name (up to 128)
//   user     = alice              the stored dial parameters: up to 256, 256 and 15
//   password = secret               characters; an entry that stores a password accepts a
//   domain   = WORK                 dial only with its user name and that password (691)
//   dial     = 0 1 2 3 4 5 14 8192 the states reported, in order; STATE:MS waits MS
//                                    milliseconds before that state instead of `delay`
//   delay    = 10                 milliseconds before each state (0 to 60000, default 10)
//   error    = 678                the last state comes with this error (1 to 65535)
//   drop     = 30                 seconds after connecting until the line drops (629)
//   close    = 0.5                seconds a hung-up connection still answers, as closing
//
// Values run to the end of the line without their surrounding blanks. Without `dial` the
// states are those of the default line above; a script that neither connects nor fails leaves
// the dial waiting, which is how a stuck attempt is made. Anything else (a key outside an
// entry, an unknown or repeated key, a value out of range, a repeated entry) makes the book
// corrupt. The path is the one a call names, else the variable TESSARO_PHONEBOOK; with
// neither the book is empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::rasim {

inline constexpr const char* kPhoneBookVariable = "TESSARO_PHONEBOOK";
inline constexpr const char* kDefaultDeviceType = "modem";
inline constexpr const char* kDefaultDeviceName = "Simulated modem";
inline constexpr uint32_t kDefaultStepDelayMs = 10;
inline constexpr uint32_t kMaxStepDelayMs = 60000;
inline constexpr size_t kMaxSteps = 256;
inline constexpr uint32_t kMaxDropMs = 86400u * 1000u;
inline constexpr uint32_t kMaxCloseMs = 60u * 1000u;
inline constexpr uint32_t kMaxErrorCode = 65535;
// Larger files are not read at all.
inline constexpr size_t kMaxPhoneBookBytes = 16u << 20;

struct DialStep {
    uint32_t state = 0;
    uint32_t delayMs = 0;
};

struct PhoneBookEntry {
    std::string name;
    std::string phone;
    std::string callback;
    std::string deviceType = kDefaultDeviceType;
    std::string deviceName = kDefaultDeviceName;
    std::string user;
    std::string password;
    bool hasPassword = false;
    std::string domain;
    std::vector<DialStep> steps;  // filled with the default states when the entry has none
    uint32_t error = 0;           // 0: the script's last state carries no error
    uint32_t dropMs = 0;          // 0: the line stays up
    uint32_t closeMs = 0;
};

// The states a dial goes through when its entry scripts none.
std::vector<DialStep> DefaultSteps(uint32_t delayMs = kDefaultStepDelayMs);

// 0, or the Remote Access error for a corrupt book (625).
uint32_t ParsePhoneBook(std::string_view text, std::vector<PhoneBookEntry>* out);
// Reads the book at `path` (null or empty: TESSARO_PHONEBOOK, else none): 0, 621 when the file
// cannot be opened, 622 when it cannot be read whole, 625 when it is corrupt.
uint32_t LoadPhoneBook(const char* path, std::vector<PhoneBookEntry>* out);

// The entry of that name (any case), or null.
const PhoneBookEntry* FindEntry(const std::vector<PhoneBookEntry>& book, std::string_view name);
// The first entry with exactly that phone number, or null.
const PhoneBookEntry* FindNumber(const std::vector<PhoneBookEntry>& book, std::string_view number);
bool SameName(std::string_view a, std::string_view b);

}  // namespace tessaro::rasim
