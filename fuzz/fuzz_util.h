// Helpers of the codec fuzz targets: memory-to-memory conversions and a hard stop on a broken
// promise, which libFuzzer reports with the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/memory_codec_stream.h"
#include "fuzz_checks.h"

namespace tessaro::fuzz {

struct Output {
    int code;
    std::string bytes;
};

// Runs a conversion from `in` into a sink of `capacity` bytes.
template <class Convert>
Output Run(const std::string& in, Convert convert, bool textSource, size_t capacity) {
    std::vector<char> block(capacity + 1);
    codec::MemoryCodecStream source(static_cast<const void*>(in.data()),
                                    static_cast<uint32_t>(in.size()));
    source.SetBinary(!textSource);
    codec::MemoryCodecStream sink(block.data(), static_cast<uint32_t>(capacity));
    int code = convert(source, sink);
    Require(sink.Count() <= capacity, "sink wrote past its capacity");
    return {code, std::string(block.data(), sink.Count())};
}

}  // namespace tessaro::fuzz
