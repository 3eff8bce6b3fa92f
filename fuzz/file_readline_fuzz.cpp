// File-stream line reading: the input, cut into up to three part files, is read back through
// ReadLine with a fuzzed line size. In binary mode the pieces put together are the input; in
// text mode they are the input less what CR LF and a final Ctrl-Z give up.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/file_codec_stream.h"
#include "fuzz_util.h"

using namespace tessaro;

namespace {

std::string g_dir;

void WritePart(int number, const uint8_t* p, size_t n) {
    std::string name = g_dir + "/p0" + std::to_string(number) + ".B64";
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(p, 1, n, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/tessaro-fuzz-XXXXXX";
    g_dir = mkdtemp(pattern);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool text = data[0] & 1;
    const uint32_t max = 1 + data[1] % 300;
    data += 2;
    size -= 2;
    const size_t cut1 = size ? data[0] % (size + 1) : 0;
    const size_t cut2 = cut1 + (size - cut1) / 2;
    WritePart(0, data, cut1);
    WritePart(1, data + cut1, cut2 - cut1);
    WritePart(2, data + cut2, size - cut2);
    std::remove((g_dir + "/p03.B64").c_str());

    int16_t counter = 0;
    codec::FileCodecStream source(&counter, false, 1);
    fuzz::Require(source.Open((g_dir + "/p??").c_str(), codec::Access::Read, !text, 0) == 0,
                  "open parts");
    fuzz::Require(source.Size() == size, "size is the sum of the parts");
    std::vector<char> line(max + 1);
    std::string all;
    while (uint32_t n = source.ReadLine(line.data(), max)) {
        fuzz::Require(n <= max && line[n] == '\0', "piece fits and ends in zero");
        all.append(line.data(), n);
    }
    fuzz::Require(counter >= 0 && counter <= 2, "no part beyond the last");
    const std::string in(reinterpret_cast<const char*>(data), size);
    if (!text) {
        fuzz::Require(all == in, "binary pieces are the input");
    } else {
        fuzz::Require(all.size() <= in.size(), "text pieces never grow");
        size_t crlf = 0;
        for (size_t i = 0; i + 1 < in.size(); ++i) crlf += in[i] == '\r' && in[i + 1] == '\n';
        fuzz::Require(all.size() + crlf + 1 >= in.size(), "text drops only CRs and a final Ctrl-Z");
    }
    return 0;
}
