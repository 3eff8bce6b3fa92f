/*
 * Turns phone book text into entries and finds them again. LoadPhoneBook picks and reads the file,
 * ParsePhoneBook walks it line by line, and SetField hands each value to the checker for its kind.
 * An entry's delays are settled only when the next header or the end of the text closes it,
 * because `delay` may follow `dial`. The entries are built in a local vector and handed over once
 * the whole text is accepted, so a failed call leaves the caller's vector empty.
 */
#include "platform/posix/ras/phone_book.h"

#include <cstdio>
#include <cstdlib>

#include "platform/remote_access_api.h"

namespace tessaro::rasim {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    // Both ends are inclusive, hence the + 1: for " ab " the first is 1, the last is 2 and the
    // length is 2.
    return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// Folds ASCII letters only, whatever the locale; other bytes have to match exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A whole unsigned number no larger than `max`.
bool Number(std::string_view s, uint32_t max, uint32_t* out) {
    // Ten digits are enough for any uint32_t and cannot overflow the 64-bit sum. Longer texts are
    // refused even when leading zeros keep the value small.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// Seconds with up to three decimals, as milliseconds no larger than `maxMs`.
bool Seconds(std::string_view s, uint32_t maxMs, uint32_t* outMs) {
    const size_t dot = s.find('.');
    std::string_view whole = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? "" : s.substr(dot + 1);
    if (fraction.size() > 3 || (whole.empty() && fraction.empty())) return false;
    // A point needs digits after it: ".5" is accepted as half a second, "5." is not.
    if (dot != std::string_view::npos && fraction.empty()) return false;
    uint32_t seconds = 0, part = 0;
    if (!whole.empty() && !Number(whole, maxMs / 1000, &seconds)) return false;
    if (!fraction.empty() && !Number(fraction, 999, &part)) return false;
    // Scales the decimals to milliseconds by their count: "5" becomes 500, "05" becomes 50 and
    // "005" stays 5.
    for (size_t i = fraction.size(); i < 3; ++i) part *= 10;
    const uint64_t ms = uint64_t{seconds} * 1000 + part;
    // The whole seconds were checked without their decimals. With a limit of 60000, "60.001"
    // passes that check and is refused here as 60001.
    if (ms > maxMs) return false;
    *outMs = static_cast<uint32_t>(ms);
    return true;
}

// The limit counts bytes, and an empty value is accepted. The text is copied because the view
// points into the buffer being parsed.
bool Text(std::string_view value, size_t max, std::string* out) {
    if (value.size() > max) return false;
    out->assign(value);
    return true;
}

bool Device(std::string_view value, PhoneBookEntry* e) {
    // Only the first comma splits, so a device name may contain commas itself. Without a comma the
    // entry keeps its default name; with a comma and nothing after it the name becomes empty.
    const size_t comma = value.find(',');
    const std::string_view type = Trim(value.substr(0, comma));
    const std::string_view name =
        comma == std::string_view::npos ? std::string_view{} : Trim(value.substr(comma + 1));
    if (type.empty()) return false;
    if (!Text(type, ras::kMaxDeviceType, &e->deviceType)) return false;
    return comma == std::string_view::npos || Text(name, ras::kMaxDeviceName, &e->deviceName);
}

// "STATE" or "STATE:MS" separated by blanks; the delays of plain states come later.
constexpr uint32_t kNoDelay = UINT32_MAX;

bool Steps(std::string_view value, std::vector<DialStep>* out) {
    out->clear();
    while (true) {
        value = Trim(value);
        if (value.empty()) break;
        const size_t end = value.find_first_of(kBlanks);
        const std::string_view token = value.substr(0, end);
        value = end == std::string_view::npos ? std::string_view{} : value.substr(end);
        const size_t colon = token.find(':');
        DialStep step;
        // Marks a state without its own delay until FinishEntry fills it in. No written delay can
        // equal the mark, since Number caps those at kMaxStepDelayMs.
        step.delayMs = kNoDelay;
        // Without a colon substr takes the whole token. "14:500" gives state 14 after 500 ms,
        // while ":500" fails because its state is empty.
        if (!Number(token.substr(0, colon), 0xFFFF, &step.state)) return false;
        if (colon != std::string_view::npos &&
            !Number(token.substr(colon + 1), kMaxStepDelayMs, &step.delayMs))
            return false;
        if (out->size() == kMaxSteps) return false;
        out->push_back(step);
    }
    // An empty `dial` is refused, so empty steps in FinishEntry can only mean that the entry has
    // no such line.
    return !out->empty();
}

// The values index kKeys and the parser's `seen` array, so a new key has to go into the enum and
// the table at the same position, before kKeyCount.
enum Key : unsigned {
    kPhone,
    kCallback,
    kDevice,
    kUser,
    kPassword,
    kDomain,
    kDial,
    kDelay,
    kError,
    kDrop,
    kClose,
    kKeyCount
};
constexpr std::string_view kKeys[kKeyCount] = {"phone",    "callback", "device", "user",
                                               "password", "domain",   "dial",   "delay",
                                               "error",    "drop",     "close"};

bool FindKey(std::string_view name, Key* out) {
    for (unsigned k = 0; k < kKeyCount; ++k) {
        if (SameName(name, kKeys[k])) {
            *out = static_cast<Key>(k);
            return true;
        }
    }
    return false;
}

bool SetField(PhoneBookEntry* e, Key key, std::string_view value, uint32_t* delayMs) {
    switch (key) {
        case kPhone:
            return Text(value, ras::kMaxPhoneNumber, &e->phone);
        case kCallback:
            return Text(value, ras::kMaxCallbackNumber, &e->callback);
        case kDevice:
            return Device(value, e);
        case kUser:
            return Text(value, ras::kMaxUserName, &e->user);
        case kPassword:
            // Set even for an empty value: `password =` stores an empty password, which a dial
            // then has to match, whereas an entry without the line checks nothing.
            e->hasPassword = true;
            return Text(value, ras::kMaxPassword, &e->password);
        case kDomain:
            return Text(value, ras::kMaxDomain, &e->domain);
        case kDial:
            return Steps(value, &e->steps);
        case kDelay:
            // Goes to the parser's running delay, not into the entry, so that it also reaches
            // steps read before this line.
            return Number(value, kMaxStepDelayMs, delayMs);
        case kError:
            // Zero is refused because in an entry it stands for no error.
            return Number(value, kMaxErrorCode, &e->error) && e->error != 0;
        case kDrop:
            return Seconds(value, kMaxDropMs, &e->dropMs);
        case kClose:
            return Seconds(value, kMaxCloseMs, &e->closeMs);
        case kKeyCount:
            break;
    }
    return false;
}

// Gives the open entry its delays and default script.
void FinishEntry(PhoneBookEntry* e, uint32_t delayMs) {
    // Default steps are created with the entry's delay already in them; the loop below then
    // changes only scripted states that named no delay.
    if (e->steps.empty()) e->steps = DefaultSteps(delayMs);
    for (DialStep& s : e->steps)
        if (s.delayMs == kNoDelay) s.delayMs = delayMs;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::vector<DialStep> DefaultSteps(uint32_t delayMs) {
    std::vector<DialStep> steps;
    for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u, 14u, ras::kStateConnected})
        steps.push_back({state, delayMs});
    return steps;
}

uint32_t ParsePhoneBook(std::string_view text, std::vector<PhoneBookEntry>* out) {
    out->clear();
    // Checked before any line is read, so no name or value can hold a NUL that would cut it short
    // in the service's fixed-size text fields.
    if (text.find('\0') != std::string_view::npos) return ras::kCorruptPhoneBook;
    std::vector<PhoneBookEntry> book;
    uint32_t delayMs = kDefaultStepDelayMs;
    bool seen[kKeyCount] = {};
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        // Has to come before Trim, which strips spaces and tabs only; otherwise the '\r' of a CRLF
        // file would stay at the end of each value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Also refuses a lone "[", so the line has at least two characters below and size() -
            // 2 cannot wrap.
            if (line.back() != ']') return ras::kCorruptPhoneBook;
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            if (name.empty() || name.size() > ras::kMaxEntryName || FindEntry(book, name))
                return ras::kCorruptPhoneBook;
            // Closes the previous entry with its own delay, before the delay and the seen keys are
            // reset for the new one.
            if (!book.empty()) FinishEntry(&book.back(), delayMs);
            book.emplace_back().name.assign(name);
            delayMs = kDefaultStepDelayMs;
            for (bool& s : seen) s = false;
            continue;
        }
        // The first '=' splits the line, so a value, such as a password, may contain more of them.
        const size_t equals = line.find('=');
        Key key;
        // The order matters: `key` is set only when FindKey succeeds, and seen[key] is read only
        // after that.
        if (book.empty() || equals == std::string_view::npos ||
            !FindKey(Trim(line.substr(0, equals)), &key) || seen[key])
            return ras::kCorruptPhoneBook;
        seen[key] = true;
        if (!SetField(&book.back(), key, Trim(line.substr(equals + 1)), &delayMs))
            return ras::kCorruptPhoneBook;
    }
    if (!book.empty()) FinishEntry(&book.back(), delayMs);
    *out = std::move(book);
    return 0;
}

uint32_t LoadPhoneBook(const char* path, std::vector<PhoneBookEntry>* out) {
    out->clear();
    if (!path || !*path) path = std::getenv(kPhoneBookVariable);
    if (!path || !*path) return 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) return ras::kCannotOpenPhoneBook;
    std::string text;
    char chunk[8192];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before appending, so the text never grows past the limit; a file of exactly that
        // size still loads.
        if (text.size() + n > kMaxPhoneBookBytes) {
            tooLarge = true;
            break;
        }
        text.append(chunk, n);
    }
    // Has to be read before fclose, after which the stream may no longer be used.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge) return ras::kCannotLoadPhoneBook;
    return ParsePhoneBook(text, out);
}

// The result points into `book` and holds only as long as that vector is neither changed nor
// destroyed.
const PhoneBookEntry* FindEntry(const std::vector<PhoneBookEntry>& book, std::string_view name) {
    for (const PhoneBookEntry& e : book)
        if (SameName(e.name, name)) return &e;
    return nullptr;
}

// Compares byte for byte, so "555 0100" does not match "5550100". Entries without a phone are
// skipped, so an empty number finds nothing.
const PhoneBookEntry* FindNumber(const std::vector<PhoneBookEntry>& book, std::string_view number) {
    for (const PhoneBookEntry& e : book)
        if (!e.phone.empty() && e.phone == number) return &e;
    return nullptr;
}

}  // namespace tessaro::rasim
