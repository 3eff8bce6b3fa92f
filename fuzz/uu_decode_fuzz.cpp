// Uudecoding: any input, strict or lax, with begin names and an output folder of any length,
// decodes without fault; a "begin" name never keeps a directory, and a name joined to the folder is
// never cut for a sink that opens it; encoding then decoding gives the input back.
#include <cstring>
#include <string>

#include "codec/codec_error.h"
#include "fuzz_util.h"
#include "platform/files.h"

using namespace tessaro;

namespace {

// A sink that names files as a file sink does, but keeps the name and the bytes in memory.
class NamingSink final : public codec::CodecStream {
public:
    NamingSink() : CodecStream(nullptr, nullptr, 0) {}
    int Open(const char* name, codec::Access, bool, uint32_t) override {
        opened = name;
        return 0;
    }
    int Put(uint8_t byte) override {
        bytes.push_back(static_cast<char>(byte));
        return 0;
    }
    bool NamesFiles() const override { return true; }

    std::string opened;
    std::string bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t options = data[0];
    std::string in(reinterpret_cast<const char*>(data) + 3, size - 3);
    // With bit 32 the input starts with a "begin" line whose name is at least 8 to 263
    // characters long, so that long names come at once.
    if (options & 32) in = "begin " + std::string(8 + data[2], 'n') + in;
    const bool strict = options & 1;
    // With bit 4 the output folder is a run of 'd' and a '/' of 1 to 256 characters, so joined
    // names of every length meet the limit.
    char name[codec::kUuNameCapacity + 1] = {};
    size_t folder = 0;
    if (options & 4) {
        folder = 1 + data[1];
        std::memset(name, 'd', folder - 1);
        name[folder - 1] = '/';
    }
    char mode[codec::kUuModeCapacity + 1] = {};
    if (options & 16) {
        codec::MemoryCodecStream source(static_cast<const void*>(in.data()),
                                        static_cast<uint32_t>(in.size()));
        source.SetBinary(!(options & 2));
        NamingSink sink;
        const int code = codec::UuDecode(source, sink, name, strict, mode);
        fuzz::Require(std::strlen(name) <= codec::kUuNameCapacity, "name fits its buffer");
        if (code == 0 || !sink.opened.empty()) {
            fuzz::Require(sink.opened == name, "the sink opens the name given back");
            fuzz::Require(sink.opened.compare(0, folder, std::string(name, folder)) == 0,
                          "the name stays in the folder");
        }
    } else {
        fuzz::Output decoded = fuzz::Run(
            in, [&](auto& s, auto& d) { return codec::UuDecode(s, d, name, strict, mode); },
            options & 2, options & 8 ? 16 : in.size() * 32 + 64);
        (void)decoded;
        fuzz::Require(std::strlen(name) <= codec::kUuNameCapacity, "name fits its buffer");
    }
    fuzz::Require(std::strlen(mode) <= codec::kUuModeCapacity, "mode digits fit");
    for (const char* p = name + folder; *p; ++p)
        fuzz::Require(!platform::IsPathSeparator(*p), "name from the data keeps no directory");

    char out[codec::kUuNameCapacity + 1] = {};
    fuzz::Output encoded = fuzz::Run(
        in, [](auto& s, auto& d) { return codec::UuEncode(s, d, "f.bin", "644", 0, 0); }, false,
        codec::UuEncodedSize(in.size(), "f.bin"));
    fuzz::Require(encoded.code == 0, "uuencode fits its estimate");
    fuzz::Output back = fuzz::Run(
        encoded.bytes, [&](auto& s, auto& d) { return codec::UuDecode(s, d, out, strict, mode); },
        true, in.size() + 1);
    fuzz::Require(back.code == 0 && back.bytes == in, "uu round trip");
    fuzz::Require(std::strcmp(out, "f.bin") == 0, "uu name");
    return 0;
}
