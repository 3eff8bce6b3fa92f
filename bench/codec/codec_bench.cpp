// Times VirUder's file actions through the exports:
//   codec_bench encode|decode FORMAT DECODED ENCODED [ROUNDS] [RAW_BYTES]
// Prints the best wall time in seconds of the rounds and the raw (decoded) MB per second; the
// raw size is DECODED's unless given (a decode into /dev/null).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tessaro/tessaro.h"

// Runs one file encode or decode per round through a fresh library instance and reports the
// fastest round, with its throughput. The command line picks the direction and format; both paths
// are handed over as settings before the clock starts, so a round's time covers just the action
// call. The first failing action ends the run with exit code 1.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s encode|decode base64|qp|uu|url DECODED ENCODED [ROUNDS]\n",
                     argv[0]);
        return 2;
    }
    const bool encode = std::strcmp(argv[1], "encode") == 0;
    const char* f = argv[2];
    // A name that matches none of the three tests falls through to the URL format, so a misspelt
    // format is not rejected.
    const intptr_t format = std::strcmp(f, "base64") == 0 ? TESSARO_VIRUDER_FORMAT_BASE64
                            : std::strcmp(f, "qp") == 0   ? TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE
                            : std::strcmp(f, "uu") == 0   ? TESSARO_VIRUDER_FORMAT_UUENCODE
                                                          : TESSARO_VIRUDER_FORMAT_URL;
    const char* decoded = argv[3];
    const char* encoded = argv[4];
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 3;
    // Starts far above a real time so that the first round replaces it.
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        TessaroInstance* v = VirUder_Init(0, nullptr);
        VirUder_Set(v, TESSARO_VIRUDER_FORMAT, 0, format, 0);
        // Later rounds write to the same output path as the first one, so overwriting has to be
        // on.
        VirUder_Set(v, TESSARO_VIRUDER_OVERWRITE, 0, 1, 0);
        VirUder_Set(v, TESSARO_VIRUDER_PROGRESS_STEP, 0, 0, 0);
        VirUder_Set(v, TESSARO_VIRUDER_FILE_NAME, 0, reinterpret_cast<intptr_t>(decoded), 0);
        VirUder_Set(v, TESSARO_VIRUDER_DECODED_DATA, 0, reinterpret_cast<intptr_t>(decoded),
                    static_cast<int32_t>(std::strlen(decoded)));
        VirUder_Set(v, TESSARO_VIRUDER_ENCODED_DATA, 0, reinterpret_cast<intptr_t>(encoded),
                    static_cast<int32_t>(std::strlen(encoded)));
        auto start = std::chrono::steady_clock::now();
        intptr_t rc =
            VirUder_Set(v, TESSARO_VIRUDER_ACTION, 0,
                        encode ? TESSARO_VIRUDER_ENCODE_FILE : TESSARO_VIRUDER_DECODE_FILE, 0);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Checked after the clock is read, so error handling stays out of the measurement.
        if (rc != 0) {
            std::fprintf(stderr, "action failed: %ld %s\n", static_cast<long>(rc),
                         VirUder_GetLastError(v));
            return 1;
        }
        VirUder_Close(v);
        if (seconds < best) best = seconds;
    }
    // The size is taken after the rounds, when a decode has already written the file. A special
    // file such as /dev/null has no usable size, hence the override.
    const double raw =
        argc > 6 ? std::atof(argv[6]) : static_cast<double>(std::filesystem::file_size(decoded));
    // 50,000,000 raw bytes in a best time of 0.25 s print as "0.2500 200.0".
    std::printf("%.4f %.1f\n", best, raw / best / 1e6);
    return 0;
}
