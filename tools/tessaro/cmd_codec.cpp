// `tessaro encode|decode FORMAT [options] [IN [OUT]]`: VirUder's file actions from the command
// line. IN and OUT are files, or standard input and output when absent or "-"; those pass
// through files in a temporary directory of our own (removed on every path), since the
// component works between named files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "commands.h"
#include "terminal.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

namespace fs = std::filesystem;

struct Format {
    const char* name;
    intptr_t value;
};
constexpr Format kFormats[] = {
    {"uu", TESSARO_VIRUDER_FORMAT_UUENCODE},
    {"base64", TESSARO_VIRUDER_FORMAT_BASE64},
    {"qp", TESSARO_VIRUDER_FORMAT_QUOTED_PRINTABLE},
    {"url", TESSARO_VIRUDER_FORMAT_URL},
};

int Usage(const char* verb) {
    return UsageError(verb);
}

// A directory of our own for the buffered streams: made anew in the temporary directory (never
// one that exists, so nobody else's file or link is in it) and removed with its files on every
// path.
class ScratchDirectory {
public:
    ScratchDirectory() = default;
    ~ScratchDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    bool Create() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) return false;
        std::random_device seed;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            const fs::path path = base / ("tessaro-" + std::to_string(seed()));
            if (fs::create_directory(path, error)) {
                path_ = path;
                return true;
            }
        }
        return false;
    }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    static constexpr int kAttempts = 16;
    fs::path path_;
};

// Copies `in` to its end into `out` in large blocks; false on a read or write failure, every
// write and the final flush checked (a full disk or a closed pipe is not a success).
bool CopyStream(std::FILE* in, std::FILE* out) {
    static constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> block(new (std::nothrow) char[kBlock]);
    if (!block) return false;
    for (;;) {
        const size_t n = std::fread(block.get(), 1, kBlock, in);
        if (n > 0 && std::fwrite(block.get(), 1, n, out) != n) return false;
        if (n < kBlock) break;
    }
    return !std::ferror(in) && std::fflush(out) == 0 && !std::ferror(out);
}

// Copies `in` into a file named `name` (created or replaced).
bool CopyToFile(std::FILE* in, const std::string& name) {
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (!out) return false;
    const bool copied = CopyStream(in, out);
    return std::fclose(out) == 0 && copied;
}

bool CopyFromFile(const std::string& name, std::FILE* out) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) return false;
    const bool copied = CopyStream(in, out);
    std::fclose(in);
    return copied;
}

class Instance {
public:
    Instance() : handle_(VirUder_Init(0, nullptr)) {}
    ~Instance() { VirUder_Close(handle_); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    bool Ok() const { return handle_ != nullptr; }
    intptr_t Set(int32_t id, intptr_t value) { return VirUder_Set(handle_, id, 0, value, 0); }
    intptr_t SetText(int32_t id, const std::string& text) {
        return Set(id, reinterpret_cast<intptr_t>(text.c_str()));
    }
    intptr_t SetName(int32_t id, const std::string& text) {
        return VirUder_Set(handle_, id, 0, reinterpret_cast<intptr_t>(text.data()),
                           static_cast<int32_t>(text.size()));
    }
    const char* Error() {
        const char* text = VirUder_GetLastError(handle_);
        return text && *text ? text : "failed";
    }

private:
    TessaroInstance* handle_;
};

// Encoded and decoded bytes pass through standard input and output unchanged.
void BinaryStandardStreams() {
    UseBinaryMode(stdin);
    UseBinaryMode(stdout);
}

int Run(bool encode, int argc, char** argv) {
    BinaryStandardStreams();
    const char* verb = encode ? "encode" : "decode";
    if (argc < 1) return Usage(verb);
    const Format* format = nullptr;
    for (const Format& f : kFormats)
        if (std::strcmp(argv[0], f.name) == 0) format = &f;
    if (!format) return Usage(verb);
    std::string name, mode, paths[2];
    long partSize = 0;
    bool lax = false, overwrite = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--name" && hasValue)
            name = argv[++i];
        else if (a == "--mode" && hasValue)
            mode = argv[++i];
        else if (a == "--part-size" && hasValue)
            partSize = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--lax")
            lax = true;
        else if (a == "--overwrite")
            overwrite = true;
        else if (positional < 2 && (a == "-" || a.rfind("--", 0) != 0))
            paths[positional++] = a;
        else
            return Usage(verb);
    }
    const bool fromStdin = paths[0].empty() || paths[0] == "-";
    const bool toStdout =
        paths[1].empty() ? fromStdin || encode || format->value != TESSARO_VIRUDER_FORMAT_UUENCODE
                         : paths[1] == "-";
    if (toStdout && partSize) {
        std::fprintf(stderr, "tessaro: --part-size needs an output file name\n");
        return 2;
    }
    std::string input = paths[0], output = paths[1];
    ScratchDirectory scratch;
    if ((fromStdin || toStdout) && !scratch.Create()) {
        std::fprintf(stderr, "tessaro: cannot make a temporary directory\n");
        return 1;
    }
    if (fromStdin) {
        input = scratch.File("in");
        if (!CopyToFile(stdin, input)) {
            std::fprintf(stderr, "tessaro: cannot buffer standard input in %s\n", input.c_str());
            return 1;
        }
    }
    if (toStdout) output = scratch.File("out");

    Instance v;
    if (!v.Ok()) return 1;
    v.Set(TESSARO_VIRUDER_FORMAT, format->value);
    v.Set(TESSARO_VIRUDER_PROGRESS_STEP, 0);
    v.Set(TESSARO_VIRUDER_OVERWRITE, overwrite || toStdout);
    v.Set(TESSARO_VIRUDER_MAX_PART_SIZE, partSize);
    v.Set(TESSARO_VIRUDER_STRICT_UUDECODE, !lax);
    if (!mode.empty()) v.SetText(TESSARO_VIRUDER_FILE_MODE, mode);
    intptr_t rc;
    if (encode) {
        if (name.empty()) name = fromStdin ? "stdin" : fs::path(input).filename().string();
        v.SetText(TESSARO_VIRUDER_FILE_NAME, name);
        v.SetName(TESSARO_VIRUDER_DECODED_DATA, input);
        v.SetName(TESSARO_VIRUDER_ENCODED_DATA, output);
        rc = v.Set(TESSARO_VIRUDER_ACTION, TESSARO_VIRUDER_ENCODE_FILE);
    } else {
        v.SetName(TESSARO_VIRUDER_ENCODED_DATA, input);
        v.SetName(TESSARO_VIRUDER_DECODED_DATA, output);
        rc = v.Set(TESSARO_VIRUDER_ACTION, TESSARO_VIRUDER_DECODE_FILE);
    }
    if (rc != 0) {
        std::fprintf(stderr, "tessaro: %s: %s\n", verb, v.Error());
        return 1;
    }
    if (toStdout && !CopyFromFile(output, stdout)) {
        std::fprintf(stderr, "tessaro: %s: cannot write standard output\n", verb);
        return 1;
    }
    return 0;
}

}  // namespace

int RunEncode(int argc, char** argv) {
    return Run(true, argc, argv);
}
int RunDecode(int argc, char** argv) {
    return Run(false, argc, argv);
}

}  // namespace tessaro::cli
