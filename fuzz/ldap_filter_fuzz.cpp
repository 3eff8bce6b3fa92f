// Filter texts: any text encodes or is refused with a code, never deeper than the limit, and
// what encodes is one whole element.
#include "components/directory/ldap_filter.h"
#include "fuzz_util.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BerWriter out;
    const int code = AppendLdapFilter(reinterpret_cast<const char*>(data), size, out);
    fuzz::Require(code == 0 || code == kLdapInvalidFilter || code == kBerCannotEncode,
                  "filter code");
    if (code == 0)
        fuzz::Require(BerWriter::ElementSize(out.Bytes()) == out.Length(), "one whole element");
    else
        fuzz::Require(out.Length() == 0, "nothing written on failure");
    return 0;
}
