// The DNS reply parser of the mail-exchanger component over arbitrary datagrams: it never
// reads outside the datagram, leaves it as it came, gives names no longer than a name may be
// with their unsafe bytes escaped; and a query it built parses back to the name it was built
// from.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/names/dns_message.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// A decoded name as text: at most 255 bytes on the wire, each of which may take four
// characters escaped; no byte a reader could take for something else.
void CheckText(const std::string& text) {
    Require(text.size() <= tessaro::dns::kMaxNameLength * 4, "name text too long");
    for (unsigned char c : text) Require(c >= 0x21 && c <= 0x7E, "unescaped byte in a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaro::dns;
    if (size > 70000) return 0;
    // Exactly the datagram's bytes on the heap, so that a read past them is caught.
    std::vector<uint8_t> datagram(data, data + size);
    const std::vector<uint8_t> before = datagram;
    Reply reply;
    const ParseResult result = ParseReply(datagram.data(), datagram.size(), &reply);
    Require(datagram == before, "the datagram was changed");
    if (result == ParseResult::kShort) Require(size < kHeaderLength, "short but long enough");
    if (result == ParseResult::kOk) {
        Require(reply.answers.size() <= reply.header.answers, "more answers than counted");
        if (reply.hasQuestion) {
            CheckText(reply.questionText);
            Require(reply.questionWire.size() <= kMaxNameLength, "question over 255 bytes");
        }
        for (const Record& r : reply.answers) {
            CheckText(r.owner);
            CheckText(r.exchange);
        }
    }

    // The input as a name: what is sent parses back as the same question.
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::string query;
    if (BuildMxQuery(0x1234, name, &query)) {
        std::string wire;
        Require(EncodeName(name, &wire) && wire.size() <= kMaxNameLength, "encoded name too long");
        Reply back;
        Require(ParseReply(reinterpret_cast<const uint8_t*>(query.data()), query.size(), &back) ==
                    ParseResult::kOk,
                "a built query does not parse");
        Require(back.hasQuestion && back.header.id == 0x1234 && back.questionType == kTypeMx &&
                    back.questionClass == kClassIn && SameName(back.questionWire, wire),
                "a built query asks something else");
    }
    return 0;
}
