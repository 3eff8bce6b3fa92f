// BER decoding: any input frames, unwraps and reads by position without fault, every element
// found lies inside the input, and what decodes is written back to the same bytes.
#include <cstring>

#include "ber/ber_writer.h"
#include "fuzz_util.h"

using namespace tessaro;

namespace {

void CheckElement(BerBytes within, const BerElement& e) {
    fuzz::Require(e.size <= within.size(), "element larger than its input");
    fuzz::Require(e.content.data() >= within.data() &&
                      e.content.data() + e.content.size() <= within.data() + within.size(),
                  "content outside its input");
}

// Walks the elements in content from position 0 until the first read that fails, and calls itself
// for constructed ones. Each level stops at 64 positions, which bounds the work on wide input.
void ReadEveryPosition(BerBytes content, int depth) {
    for (int position = 0; position < 64; ++position) {
        BerElement e;
        const int code = BerWriter::ReadContent(content, position, &e);
        if (code != 0) {
            fuzz::Require(code == kBerNoElement || code == kBerMalformed, "read code");
            return;
        }
        CheckElement(content, e);
        int32_t s;
        // The integer, unsigned and identifier readers are all tried on each element whatever its
        // tag, and a refusal is fine; a value checked for a round trip must survive being written
        // and read again.
        if (BerWriter::ReadInteger(content, position, &s) == 0) {
            BerWriter w;
            fuzz::Require(w.AppendInteger(s) == 0, "integer writes");
            int32_t back;
            fuzz::Require(BerWriter::ReadInteger(w.Bytes(), 0, &back) == 0 && back == s,
                          "integer round trip");
        }
        uint32_t u;
        uint64_t u64;
        BerWriter::ReadUnsigned(content, position, &u);
        if (BerWriter::ReadUnsigned64(content, position, &u64) == 0) {
            BerWriter w;
            fuzz::Require(w.AppendUnsigned64(u64, 0x46) == 0, "unsigned 64 writes");
            uint64_t back;
            fuzz::Require(BerWriter::ReadUnsigned64(w.Bytes(), 0, &back) == 0 && back == u64,
                          "unsigned 64 round trip");
        }
        char text[kOidTextSize];
        if (BerWriter::ReadOidText(content, position, text, sizeof text) == 0) {
            fuzz::Require(std::strlen(text) < sizeof text, "identifier text fits");
            // Decoding accepts only minimal subidentifiers, so writing gives the same bytes.
            if (!e.content.empty() && e.content.size() <= kOidMaxContent) {
                BerWriter w;
                fuzz::Require(w.AppendOidText(text) == 0, "identifier writes");
                BerElement again;
                // Content alone is compared, since BER allows a length to be written in several
                // ways (5 as 05 or as 81 05). The size test comes first so that memcmp stays
                // within both.
                fuzz::Require(
                    BerWriter::ReadContent(w.Bytes(), 0, &again) == 0 &&
                        again.content.size() == e.content.size() &&
                        std::memcmp(again.content.data(), e.content.data(), e.content.size()) == 0,
                    "identifier round trip");
            }
        }
        // 0x20 is BER's constructed bit: tag 0x30 has it and is entered, 0x04 has not. The depth
        // limit bounds the recursion on deeply nested input.
        if (depth < 8 && (e.tag & 0x20)) ReadEveryPosition(e.content, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BerBytes input(data, size);
    BerElement e;
    const BerFrame frame = BerWriter::Frame(input, &e);
    const size_t elementSize = BerWriter::ElementSize(input);
    fuzz::Require((frame == BerFrame::Complete) == (elementSize != 0), "ElementSize and Frame");
    if (frame == BerFrame::Complete) CheckElement(input, e);

    BerWriter w;
    fuzz::Require(w.Assign(data, size), "assign");
    uint8_t tag = 0;
    const int code = w.Unwrap(&tag);
    if (code == 0) {
        // Success requires the element to fill the input: 30 03 02 01 05 has size 5, tag 0x30 and
        // leaves 3 content bytes in w. With one more byte behind it, e.size is still 5 but size is
        // 6, so Unwrap has to refuse.
        fuzz::Require(frame == BerFrame::Complete && e.size == size && tag == data[0] &&
                          w.Length() == e.content.size(),
                      "unwrap agrees with the frame");
        ReadEveryPosition(w.Bytes(), 0);
    } else {
        fuzz::Require(code == kBerMalformed && w.Length() == size, "failed unwrap leaves it");
    }
    // Reads the raw input as a row of elements, so inputs that do not unwrap are walked too.
    ReadEveryPosition(input, 0);
    return 0;
}
