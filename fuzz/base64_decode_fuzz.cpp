// Base64: any input decodes without fault into any sink size; encoding then decoding gives the
// input back.
#include "fuzz_util.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a first byte there are no options, and size - 1 would wrap around.
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Bit 0 picks the room: 100 characters get 100 bytes when it is set, otherwise 100 * 3 / 4 + 4
    // = 79.
    size_t capacity = options & 1 ? in.size() : in.size() * 3 / 4 + 4;
    fuzz::Output decoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::Base64Decode(s, d); }, options & 2, capacity);
    fuzz::Require(decoded.code == 0 || decoded.code == codec::kOutputFull, "base64 decode code");

    // The sink has exactly the estimated size, so an estimate that is too small fails the check on
    // the code.
    fuzz::Output encoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::Base64Encode(s, d, 0); }, false,
        codec::Base64EncodedSize(in.size()));
    fuzz::Require(encoded.code == 0, "base64 encode fits its estimate");
    fuzz::Output back = fuzz::Run(
        encoded.bytes, [](auto& s, auto& d) { return codec::Base64Decode(s, d); }, true,
        in.size() + 1);
    fuzz::Require(back.code == 0 && back.bytes == in, "base64 round trip");
    return 0;
}
