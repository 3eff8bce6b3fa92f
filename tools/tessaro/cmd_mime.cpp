// `tessaro mime pack FILE... -o MESSAGE` and `tessaro mime unpack MESSAGE -d DIR`: the MIME
// component between files and a message file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

namespace fs = std::filesystem;

// Packs files into a MIME message and unpacks a message into a directory, with the Mime class
// wrapping the component handle. Pack lets the component encode a temporary body file, then joins
// headers and body into the output. Unpack decodes the message and hands it to UnpackInto, which
// recurses into nested multiparts and copies the other parts out under names built by SafeName and
// FreePath. RunMime picks the direction from the command and its options.
constexpr size_t kMaxNameLength = 100;
constexpr int kMaxNesting = 8;
constexpr const char* kReserved = "<>:\"/\\|?*";
constexpr const char* kDeviceNames[] = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Owns one component handle. Copying is deleted because two owners would close the same handle
// twice. Callers are to check Valid before they use the object.
class Mime {
public:
    Mime() : mime_(MIME_Init(0, nullptr)) {}
    ~Mime() { MIME_Close(mime_); }
    Mime(const Mime&) = delete;
    Mime& operator=(const Mime&) = delete;

    bool Valid() const { return mime_ != nullptr; }
    // Turns the component's result code into a bool, true for 0, and prints any failure here, so
    // callers just return 1 without a message of their own.
    bool Set(int32_t id, int32_t index, intptr_t value, int32_t length = 0) {
        const intptr_t code = MIME_Set(mime_, id, index, value, length);
        if (code != 0) {
            const char* error = MIME_GetLastError(mime_);
            std::fprintf(stderr, "tessaro mime: [%ld] %s\n", static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    bool Text(int32_t id, int32_t index, const std::string& text) {
        return Set(id, index, reinterpret_cast<intptr_t>(text.c_str()));
    }
    // Passes the byte count along with the pointer, so part data holding zero bytes keeps its full
    // length.
    bool Bytes(int32_t id, const std::string& bytes) {
        return Set(id, 0, reinterpret_cast<intptr_t>(bytes.data()),
                   static_cast<int32_t>(bytes.size()));
    }
    // A null result becomes an empty string, which callers test with empty().
    std::string Str(int32_t id, int32_t index = 0) {
        const char* p = reinterpret_cast<const char*>(MIME_Get(mime_, id, index, nullptr));
        return p ? p : "";
    }
    // The string is built from the reported length, not up to the first zero byte, so binary
    // content is kept whole. Null or a length of 0 gives an empty string.
    std::string Data(int32_t id, int32_t index) {
        int32_t length = 0;
        const char* p = reinterpret_cast<const char*>(MIME_Get(mime_, id, index, &length));
        return p && length > 0 ? std::string(p, static_cast<size_t>(length)) : "";
    }
    intptr_t Int(int32_t id, int32_t index = 0) { return MIME_Get(mime_, id, index, nullptr); }
    // The last error of a read, or "".
    std::string Error() {
        const char* error = MIME_GetLastError(mime_);
        return error ? error : "";
    }

private:
    TessaroInstance* mime_;
};

bool CopyInto(std::ofstream& out, const std::string& path) {
    // Binary mode keeps line ends as they are on platforms that would translate them.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out << in.rdbuf();
    return static_cast<bool>(out);
}

int Pack(const std::vector<std::string>& files, const std::string& output) {
    Mime mime;
    if (!mime.Valid()) return 1;
    // The part count is set before the files, which are then assigned by index in argument order.
    if (!mime.Set(TESSARO_MIME_PART_COUNT, 0, static_cast<intptr_t>(files.size()))) return 1;
    for (size_t i = 0; i < files.size(); ++i)
        if (!mime.Text(TESSARO_MIME_PART_FILE, static_cast<int32_t>(i), files[i])) return 1;
    // The component writes the body; the message file is the header block, an empty line and
    // that body.
    const std::string body = output + ".body";
    if (!mime.Bytes(TESSARO_MIME_MESSAGE, body) ||
        !mime.Set(TESSARO_MIME_ACTION, 0, TESSARO_MIME_ACTION_ENCODE_FILE))
        return 1;
    bool ok = false;
    {
        // The enclosing block closes the output before the temporary body file is removed. The
        // headers are read after encoding has run.
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out << mime.Str(TESSARO_MIME_MESSAGE_HEADERS) << "\r\n";
        ok = out && CopyInto(out, body);
    }
    // The error_code overload keeps a failed removal from throwing, and the result does not change
    // the exit code.
    std::error_code ignored;
    fs::remove(body, ignored);
    if (!ok) std::fprintf(stderr, "tessaro mime: cannot write %s\n", output.c_str());
    return ok ? 0 : 1;
}

// A name from the message reduced to one that can only mean a file inside the directory.
std::string SafeName(const std::string& raw, int number) {
    std::string name = raw;
    // Cuts everything up to the last separator or colon, so both ../../x and C:\tmp\x become x.
    const size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string kept;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Drops control characters, DEL and the reserved set. The cast to unsigned matters: with a
        // signed char, bytes from 128 up would be negative and UTF-8 letters would be lost. The
        // test for 32 also keeps a zero byte away from strchr, which would match the terminator.
        if (u >= 32 && u != 127 && !std::strchr(kReserved, c)) kept += c;
    }
    while (!kept.empty() && (kept.front() == '.' || kept.front() == ' ')) kept.erase(0, 1);
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) kept.pop_back();
    if (kept.size() > kMaxNameLength) kept.resize(kMaxNameLength);
    // Windows reserves device names with an extension too, so the part before the first dot is
    // compared in upper case: nul.txt gives NUL, the name is cleared and the numbered fallback is
    // used.
    std::string stem = kept.substr(0, kept.find('.'));
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (const char* device : kDeviceNames)
        if (stem == device) kept.clear();
    return kept.empty() ? "part-" + std::to_string(number) : kept;
}

// DIR/name, or DIR/stem-N.ext when that is taken.
fs::path FreePath(const fs::path& dir, const std::string& name) {
    fs::path path = dir / name;
    const std::string stem = fs::path(name).stem().string();
    const std::string extension = fs::path(name).extension().string();
    // Counts up until a name is free. The number goes before the last extension: with a.tar.gz
    // taken, the next tries are a.tar-1.gz and a.tar-2.gz.
    for (int n = 1; fs::exists(path); ++n)
        path = dir / (stem + "-" + std::to_string(n) + extension);
    return path;
}

// Handles the parts of one decoded level and calls itself for nested ones. The counter is shared
// by the levels, so fallback numbers run on across nesting. The first failure ends the whole run
// with 1, and files already written stay.
int UnpackInto(Mime& mime, const fs::path& dir, int depth, int* written) {
    const intptr_t count = mime.Int(TESSARO_MIME_PART_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        const std::string type = mime.Str(TESSARO_MIME_PART_CONTENT_TYPE, i);
        // The rfind with position 0 is a prefix test. Depth starts at 0, so eight nested levels
        // are opened; a multipart found at depth 8 is written out as an ordinary file, which
        // bounds the recursion.
        if (type.rfind("multipart/", 0) == 0 && depth < kMaxNesting) {
            Mime inner;
            // The inner decoder needs the part's own headers because the boundary that splits its
            // body is a parameter of Content-Type.
            if (!inner.Text(TESSARO_MIME_MESSAGE_HEADERS, 0,
                            mime.Str(TESSARO_MIME_PART_HEADERS, i)) ||
                !inner.Bytes(TESSARO_MIME_MESSAGE, mime.Data(TESSARO_MIME_PART_DATA, i)) ||
                !inner.Set(TESSARO_MIME_ACTION, 0, TESSARO_MIME_ACTION_DECODE_MEMORY))
                return 1;
            if (UnpackInto(inner, dir, depth + 1, written) != 0) return 1;
            continue;
        }
        const std::string decoded = mime.Str(TESSARO_MIME_PART_FILE, i);
        if (decoded.empty()) {
            std::fprintf(stderr, "tessaro mime: part %d: %s\n", i, mime.Error().c_str());
            return 1;
        }
        // The filename is preferred, then the name. The counter goes up even when a name is given,
        // so an unnamed third file becomes part-3.
        std::string given = mime.Str(TESSARO_MIME_PART_FILENAME, i);
        if (given.empty()) given = mime.Str(TESSARO_MIME_PART_NAME, i);
        const fs::path path = FreePath(dir, SafeName(given, ++*written));
        {
            // The block around this stream closes it before file_size is called, so buffered bytes
            // are on disk and counted.
            std::ofstream out(path, std::ios::binary);
            if (!out || !CopyInto(out, decoded)) {
                std::fprintf(stderr, "tessaro mime: cannot write %s\n", path.string().c_str());
                return 1;
            }
        }
        std::printf("%s\t%s\t%ju bytes\n", path.string().c_str(), type.c_str(),
                    static_cast<uintmax_t>(fs::file_size(path)));
    }
    return 0;
}

int Unpack(const std::string& message, const std::string& dir) {
    std::error_code error;
    // A directory that already exists is not an error here.
    fs::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "tessaro mime: cannot make %s\n", dir.c_str());
        return 1;
    }
    Mime mime;
    if (!mime.Valid() || !mime.Bytes(TESSARO_MIME_MESSAGE, message) ||
        !mime.Set(TESSARO_MIME_ACTION, 0, TESSARO_MIME_ACTION_DECODE_FILE))
        return 1;
    int written = 0;
    return UnpackInto(mime, dir, 0, &written);
}

}  // namespace

int RunMime(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    std::vector<std::string> positional;
    std::string output, dir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option in last place has no value to take and is kept as a positional. A repeated
        // option overwrites the earlier value.
        if ((arg == "-o" || arg == "-d") && i + 1 < argc)
            (arg == "-o" ? output : dir) = argv[++i];
        else
            positional.push_back(arg);
    }
    // The option of the other command is refused, so pack with -d or unpack with -o ends in the
    // usage message.
    if (command == "pack" && !positional.empty() && !output.empty() && dir.empty())
        return Pack(positional, output);
    if (command == "unpack" && positional.size() == 1 && !dir.empty() && output.empty())
        return Unpack(positional[0], dir);
    return UsageError("mime");
}

}  // namespace tessaro::cli
