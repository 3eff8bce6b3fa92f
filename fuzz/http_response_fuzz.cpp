// The HTTP response reader behind the connection's line buffer, fed as the receive loop feeds
// it: any bytes end in a result without fault, with at most one line held, and the result
// (code, status line, header lines, body) does not depend on how the bytes were split into
// reads or on the buffer's size.
#include <cstdint>
#include <string>
#include <vector>

#include "components/web/http_response.h"
#include "fuzz_util.h"
#include "net/line_buffer.h"

using namespace tessaro;

namespace {

// All that one run leaves behind to compare. The defaulted equality takes in each member, so a
// field added here joins the split check by itself.
struct Outcome {
    int failure = 0;
    std::string status;
    std::vector<std::string> headers;
    std::string body;
    bool operator==(const Outcome&) const = default;
};

class Collector final : public HttpResponseSink {
public:
    explicit Collector(LineBuffer& buffer) : buffer_(buffer) {}
    void OnStatusLine(const char* line, size_t length) override { out.status.assign(line, length); }
    void OnHeader(const char* field, const char* value) override {
        out.headers.push_back(std::string(field) + ":" + value);
    }
    // Arrives while the deliver loop in Run is still draining the buffer, so the new setting
    // already governs its next NextLine call.
    void OnHeadersEnd() override { buffer_.SetTerminator(nullptr, 0); }
    // Appended, not assigned: the number of calls varies with the split, the joined bytes must
    // not.
    void OnBody(char* data, size_t length) override { out.body.append(data, length); }
    Outcome out;

private:
    LineBuffer& buffer_;
};

Outcome Run(const std::string& in, uint16_t capacity, size_t readSize, bool head) {
    LineBuffer buffer;
    fuzz::Require(buffer.Allocate(capacity), "buffer");
    buffer.SetTerminator("\n", 1);
    Collector sink(buffer);
    HttpResponseReader reader(sink);
    reader.Start(head);
    // The last argument of Feed tells a piece that ended at the terminator from one taken without
    // it.
    auto deliver = [&](bool rest) {
        LineBuffer::Piece piece;
        while (buffer.NextLine(&piece)) reader.Feed(piece.data, piece.length, true);
        if (rest && !buffer.Empty()) {
            piece = buffer.TakeAll();
            reader.Feed(piece.data, piece.length, false);
        }
    };
    size_t at = 0;
    while (at < in.size()) {
        deliver(false);
        uint16_t room = 0;
        char* space = buffer.FreeSpace(&room);
        // Whole lines were drained just above, so no room means an unfinished piece fills the
        // buffer. Handing it on frees the space; `at` stays put, so no input is skipped.
        if (room == 0) {
            LineBuffer::Piece piece = buffer.TakeAll();
            reader.Feed(piece.data, piece.length, false);
            continue;
        }
        size_t n = in.size() - at;
        if (n > readSize) n = readSize;
        // Room is 16 bits wide, so this cut also keeps the cast below from losing bits.
        if (n > room) n = room;
        in.copy(space, n, at);
        buffer.Added(static_cast<uint16_t>(n));
        at += n;
    }
    // An unterminated tail must reach the reader before it hears of the close.
    deliver(true);
    reader.Closed();
    sink.out.failure = reader.Failure();
    fuzz::Require(sink.out.body.size() <= in.size(), "body larger than the input");
    fuzz::Require(sink.out.status.size() <= kMaxResponseLine, "status line over the limit");
    return sink.out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool head = data[0] & 1;
    const size_t readSize = 1 + data[1] % 64;
    const std::string in(reinterpret_cast<const char*>(data) + 2, size - 2);
    const Outcome whole = Run(in, 65535, in.size() + 1, head);
    // Bit 0 of the first byte is already spent on `head`; the other seven give capacities 1 to
    // 128. Bytes 7 and 130 mean head set, capacity 4 and reads of at most 3.
    const Outcome pieces = Run(in, static_cast<uint16_t>(1 + (data[0] >> 1)), readSize, head);
    fuzz::Require(whole == pieces, "the result depends on how the bytes were split");
    return 0;
}
