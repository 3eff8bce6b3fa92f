// The library's side of the MIME benchmark (run.sh): prints the seconds one run took.
//   mime_bench encode FILE MESSAGE    a short text part and FILE as a base64 attachment
//   mime_bench decode MESSAGE FILE    the attachment's decoded file, then compared with FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tessaro/tessaro.h"

namespace {

// Times building a two-part MIME message from a file, or taking such a message apart again. Encode
// writes the body to a temporary file, then joins it with the generated headers into the final
// message; Decode lets the library unpack the parts and compares the attachment with the original.
// Both use part 0 for the text and part 1 for the attachment. The instance is created and closed
// by main, outside the timed sections.
constexpr const char* kText = "see the attachment\n";

// The result points into the string, which must therefore outlive its use by the library.
intptr_t Text(const std::string& s) {
    return reinterpret_cast<intptr_t>(s.c_str());
}

// Reports the error but leaves the instance open, since main closes it on every path.
int Fail(TessaroInstance* mime, const char* what, intptr_t code) {
    const char* error = MIME_GetLastError(mime);
    std::fprintf(stderr, "mime_bench: %s: %ld %s\n", what, static_cast<long>(code),
                 error ? error : "");
    return 1;
}

// Reads the whole file unaltered, in binary mode. A file that can't be opened yields an empty
// string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Encode(TessaroInstance* mime, const std::string& file, const std::string& message) {
    const std::string body = message + ".body", text = kText;
    const auto start = std::chrono::steady_clock::now();
    // The number of parts comes first, as the settings below address them by index.
    MIME_Set(mime, TESSARO_MIME_PART_COUNT, 0, 2, 0);
    MIME_Set(mime, TESSARO_MIME_PART_DATA, 0, Text(text), static_cast<int32_t>(text.size()));
    intptr_t code = MIME_Set(mime, TESSARO_MIME_PART_FILE, 1, Text(file), 0);
    if (code != 0) return Fail(mime, "attach", code);
    // For the file actions this setting holds a path, not the message itself: here the place for
    // the encoded body.
    MIME_Set(mime, TESSARO_MIME_MESSAGE, 0, Text(body), static_cast<int32_t>(body.size()));
    code = MIME_Set(mime, TESSARO_MIME_ACTION, 0, TESSARO_MIME_ACTION_ENCODE_FILE, 0);
    if (code != 0) return Fail(mime, "encode", code);
    // The message file: the header block, an empty line, the body.
    {
        // The inner block closes the output file before the time is taken, so flushing it is
        // counted.
        std::ofstream out(message, std::ios::binary);
        // The headers are read after the encode action. The extra line end forms the empty line
        // that separates them from the body.
        out << reinterpret_cast<const char*>(
                   MIME_Get(mime, TESSARO_MIME_MESSAGE_HEADERS, 0, nullptr))
            << "\r\n";
        std::ifstream in(body, std::ios::binary);
        out << in.rdbuf();
    }
    const double seconds = Since(start);
    // The temporary body is removed only after the clock was read.
    std::remove(body.c_str());
    std::printf("%.6f\n", seconds);
    return 0;
}

int Decode(TessaroInstance* mime, const std::string& message, const std::string& original) {
    const auto start = std::chrono::steady_clock::now();
    MIME_Set(mime, TESSARO_MIME_MESSAGE, 0, Text(message), static_cast<int32_t>(message.size()));
    const intptr_t code = MIME_Set(mime, TESSARO_MIME_ACTION, 0, TESSARO_MIME_ACTION_DECODE_FILE, 0);
    if (code != 0) return Fail(mime, "decode", code);
    // The path of the decoded attachment comes from the instance, so it is used here before main
    // closes it. A missing or empty path means that there is no such part file.
    const auto* file =
        reinterpret_cast<const char*>(MIME_Get(mime, TESSARO_MIME_PART_FILE, 1, nullptr));
    if (!file || !*file) return Fail(mime, "part file", 0);
    const double seconds = Since(start);
    // Checked after the time was taken, so reading both files does not count; a difference still
    // fails the run.
    if (Contents(file) != Contents(original)) {
        std::fprintf(stderr, "mime_bench: the decoded attachment differs\n");
        return 1;
    }
    std::printf("%.6f\n", seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mime_bench encode FILE MESSAGE | decode MESSAGE FILE\n");
        return 2;
    }
    const std::string mode = argv[1];
    TessaroInstance* mime = MIME_Init(0, nullptr);
    // Any mode other than "encode" is run as a decode.
    const int rc = mode == "encode" ? Encode(mime, argv[2], argv[3]) : Decode(mime, argv[2], argv[3]);
    MIME_Close(mime);
    return rc;
}
