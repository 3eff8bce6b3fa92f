// The ICMP/IP receive parser of the raw-socket component over arbitrary datagrams: it never
// reads outside the datagram, leaves it as it came, reports a body inside it, and a message it
// composed itself parses back with a good checksum.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "components/names/icmp_packet.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaro::icmp;
    if (size > 70000) return 0;
    // Exactly the datagram's bytes on the heap, so that a read past them is caught.
    std::vector<char> datagram(data, data + size);
    const std::vector<char> before = datagram;
    Message m;
    if (Parse(datagram.data(), static_cast<int32_t>(datagram.size()), &m)) {
        Require(m.bodyLength >= 0, "negative body length");
        Require(m.body >= datagram.data() + kHeaderLength, "body before the message");
        Require(m.body + m.bodyLength <= datagram.data() + datagram.size(), "body past the end");

        std::vector<char> again(static_cast<size_t>(m.bodyLength) + kHeaderLength);
        Compose(m.type, m.code, m.body, static_cast<size_t>(m.bodyLength), again.data());
        Message back;
        Require(Parse(again.data(), static_cast<int32_t>(again.size()), &back) ||
                    (static_cast<uint8_t>(again[0]) >> 4) == kIpVersion4,
                "a composed message does not parse");
        if ((static_cast<uint8_t>(again[0]) >> 4) != kIpVersion4)
            Require(back.checksumOk && back.bodyLength == m.bodyLength,
                    "a composed message fails its checksum");
    }
    Require(datagram == before, "the datagram was changed");
    return 0;
}
