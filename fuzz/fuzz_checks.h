// The fuzz targets' hard stop on a broken promise, which libFuzzer reports with the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tessaro::fuzz {

inline void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

}  // namespace tessaro::fuzz
