// The LDAP response reader: any byte stream, cut into segments anywhere, splits into whole
// messages or stops as broken; every message decodes or gives a code, and an entry fills at
// most 64 rows from bytes that lie inside the message.
#include "components/directory/ldap_message.h"
#include "fuzz_util.h"

using namespace tessaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte says where the segments end.
    const size_t step = data[0] % 17 + 1;
    ++data;
    --size;
    LdapStream stream;
    LdapAttributeTable table;
    for (size_t at = 0; at < size;) {
        const size_t n = step < size - at ? step : size - at;
        fuzz::Require(stream.Append(data + at, n), "append");
        at += n;
        for (;;) {
            BerBytes message;
            const LdapStream::Next next = stream.Front(&message);
            if (next == LdapStream::Next::More) {
                stream.Compact();
                break;
            }
            if (next == LdapStream::Next::Broken) {
                stream.Clear();
                break;
            }
            stream.Pop(message.size());
            LdapResponse r;
            const int code = DecodeLdapResponse(message, &r);
            fuzz::Require(code == 0 || code == kBerMalformed || code == kBerNoElement,
                          "decode code");
            if (code != 0) continue;
            const auto inside = [&](BerBytes part) {
                return part.empty() ||
                       (part.data() >= message.data() &&
                        part.data() + part.size() <= message.data() + message.size());
            };
            fuzz::Require(inside(r.matchedDn) && inside(r.errorMessage) && inside(r.objectName) &&
                              inside(r.attributes),
                          "parts inside the message");
            if (r.op == kLdapSearchEntry) {
                const int fill = table.Fill(r.attributes);
                fuzz::Require(fill == 0 || fill == kBerMalformed || fill == kBerNoElement,
                              "fill code");
                fuzz::Require(table.Count() >= 0 && table.Count() <= kLdapMaxAttributes,
                              "row count");
            }
            LdapResultText(r.resultCode);
        }
    }
    table.Free();
    return 0;
}
