// The file-transfer client's readers of server text: multi-line ends, PASV replies, PWD
// replies and listing lines. Each gets exactly the bytes of the input (no NUL after them, so
// ASan sees any read past the end) and must keep its results inside them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "components/clients/ftp_replies.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool Inside(const tessaro::ftp::Piece& piece, const char* begin, size_t size) {
    return piece.length == 0 || (piece.data >= begin && piece.data + piece.length <= begin + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessaro::ftp;
    std::vector<char> bytes(data, data + size);
    const char* line = bytes.data();

    if (OpensMultiLineReply(line, size)) Require(size >= 4 && line[3] == '-', "opener");
    if (size >= 3) EndsMultiLineReply(line, size, line);

    PassiveAddress passive{};
    if (ParsePassiveReply(line, size, &passive)) Require(std::memcmp(line, "227", 3) == 0, "227");

    for (size_t capacity : {size_t{1}, size_t{8}, size_t{257}}) {
        std::vector<char> out(capacity + 1, '\x7f');
        const size_t n = ParseDirectoryReply(line, size, out.data(), capacity);
        Require(n < capacity && out[n] == 0 && out[capacity] == '\x7f', "directory fits");
    }

    const ListEntry e = ParseListLine(line, size);
    Require(Inside(e.name, line, size), "name inside the line");
    Require(e.dateParts >= 0 && e.dateParts <= 3, "date parts");
    for (int i = 0; i < e.dateParts; ++i) Require(Inside(e.date[i], line, size), "date inside");
    IsListSummaryLine(line, size);
    return 0;
}
