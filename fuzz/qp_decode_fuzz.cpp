// Quoted-printable: any input decodes without fault; encoding then decoding gives the input
// back (line feeds stay line feeds with binary streams at both ends); no encoded line passes
// 76 characters.
#include "fuzz_util.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::Output decoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::QpDecode(s, d); }, options & 2,
        options & 1 ? in.size() / 2 : in.size() + 1);
    fuzz::Require(decoded.code == 0 || decoded.code == codec::kOutputFull, "qp decode code");

    fuzz::Output encoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::QpEncode(s, d, 0); }, false, in.size() * 4 + 16);
    fuzz::Require(encoded.code == 0, "qp encode");
    size_t at = 0;
    for (size_t e; (e = encoded.bytes.find("\r\n", at)) != std::string::npos; at = e + 2)
        fuzz::Require(e - at <= 76, "qp line length");
    fuzz::Output back = fuzz::Run(
        encoded.bytes, [](auto& s, auto& d) { return codec::QpDecode(s, d); }, true, in.size() + 1);
    fuzz::Require(back.code == 0 && back.bytes == in, "qp round trip");
    return 0;
}
