// URL encoding: any input decodes without fault; encoding then decoding gives the input back.
#include "fuzz_util.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    // With option bit 1 the output gets a third of the input's size: 9 plain bytes get room for 3,
    // which makes kOutputFull reachable.
    fuzz::Output decoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::UrlDecode(s, d); }, options & 2,
        options & 1 ? in.size() / 3 : in.size());
    fuzz::Require(decoded.code == 0 || decoded.code == codec::kOutputFull, "url decode code");
    // This encodes the raw input, not the decoded bytes, so the round trip doesn't depend on how
    // the first decode ended.
    fuzz::Output encoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::UrlEncode(s, d); }, false, in.size() * 3);
    fuzz::Require(encoded.code == 0, "url encode fits three bytes a byte");
    // Capacity is exactly the original length, so needing even one spare byte fails.
    fuzz::Output back = fuzz::Run(
        encoded.bytes, [](auto& s, auto& d) { return codec::UrlDecode(s, d); }, true, in.size());
    fuzz::Require(back.code == 0 && back.bytes == in, "url round trip");
    return 0;
}
