// The simulated Remote Access service's phone-book parser over arbitrary files: it either takes
// the whole book or refuses it with 625, and whatever it takes keeps within the record sizes
// the service copies into (so no entry is ever cut or overruns a record).
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "platform/posix/ras/phone_book.h"
#include "platform/remote_access_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace ras = tessaro::ras;
    using namespace tessaro::rasim;
    using tessaro::fuzz::Require;
    if (size > 1 << 16) return 0;
    std::vector<PhoneBookEntry> book;
    const uint32_t result =
        ParsePhoneBook(std::string_view(reinterpret_cast<const char*>(data), size), &book);
    Require(result == 0 || result == ras::kCorruptPhoneBook, "only 0 or 625");
    Require(result == 0 || book.empty(), "a refused book leaves nothing");
    for (const PhoneBookEntry& e : book) {
        Require(!e.name.empty() && e.name.size() <= ras::kMaxEntryName, "entry name");
        Require(e.phone.size() <= ras::kMaxPhoneNumber, "phone");
        Require(e.callback.size() <= ras::kMaxCallbackNumber, "callback");
        Require(!e.deviceType.empty() && e.deviceType.size() <= ras::kMaxDeviceType, "type");
        Require(e.deviceName.size() <= ras::kMaxDeviceName, "device name");
        Require(e.user.size() <= ras::kMaxUserName, "user");
        Require(e.password.size() <= ras::kMaxPassword, "password");
        Require(e.domain.size() <= ras::kMaxDomain, "domain");
        Require(!e.steps.empty() && e.steps.size() <= kMaxSteps, "steps");
        for (const DialStep& s : e.steps)
            Require(s.state <= 0xFFFF && s.delayMs <= kMaxStepDelayMs, "step");
        Require(e.dropMs <= kMaxDropMs && e.closeMs <= kMaxCloseMs, "times");
        Require(FindEntry(book, e.name) == &e, "names unique in any case");
    }
    return 0;
}
