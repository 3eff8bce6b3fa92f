// Uudecoding: any input, strict or lax, decodes without fault, and a "begin" name never keeps
// a directory; encoding then decoding gives the input back.
#include <cstring>

#include "codec/codec_error.h"
#include "fuzz_util.h"
#include "platform/files.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool strict = options & 1;
    char name[codec::kUuNameCapacity + 1] = {};
    if (options & 4) std::strcpy(name, "dir/");
    char mode[codec::kUuModeCapacity + 1] = {};
    fuzz::Output decoded = fuzz::Run(
        in, [&](auto& s, auto& d) { return codec::UuDecode(s, d, name, strict, mode); },
        options & 2, options & 8 ? 16 : in.size() * 32 + 64);
    (void)decoded;
    fuzz::Require(std::strlen(mode) <= codec::kUuModeCapacity, "mode digits fit");
    const char* found = options & 4 ? name + 4 : name;
    for (const char* p = found; *p; ++p)
        fuzz::Require(!platform::IsPathSeparator(*p), "name from the data keeps no directory");

    char out[codec::kUuNameCapacity + 1] = {};
    fuzz::Output encoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::UuEncode(s, d, "f.bin", "644", 0, 0); }, false,
        codec::UuEncodedSize(in.size(), "f.bin"));
    fuzz::Require(encoded.code == 0, "uuencode fits its estimate");
    fuzz::Output back = fuzz::Run(
        encoded.bytes, [&](auto& s, auto& d) { return codec::UuDecode(s, d, out, strict, mode); },
        true, in.size() + 1);
    fuzz::Require(back.code == 0 && back.bytes == in, "uu round trip");
    fuzz::Require(std::strcmp(out, "f.bin") == 0, "uu name");
    return 0;
}
