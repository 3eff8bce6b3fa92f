// The Telnet receive parser over random chunks. Two promises:
// - a stream composed from the input (plain data with its 255 bytes doubled, commands, option
//   requests, subnegotiations with doubled IACs and bare 240s) parses back, cut into chunks of
//   any sizes, into exactly the plain data and the sequences it was made of;
// - any byte stream reports the same whatever its chunks, a run of plain data never holds an
//   unescaped 255, and no subnegotiation is longer than the limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/remote/telnet_parser.h"

namespace {

using tessaro::kTelnetSubOptionLimit;
using tessaro::TelnetParser;
using tessaro::TelnetSink;
namespace telnet = tessaro::telnet;

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The plain data joined, and every other report in order as text.
struct Reports final : TelnetSink {
    std::string data;
    std::vector<std::string> other;
    bool unescaped = false;

    void OnData(char* bytes, uint16_t length) override {
        bytes[length] = 0;  // the byte after is the caller's: writable
        const std::string run(bytes, length);
        if (length > 1 && run.find('\xff') != std::string::npos) unescaped = true;
        data += run;
    }
    void OnCommand(uint8_t code) override { other.push_back("C" + std::to_string(code)); }
    void OnOption(uint8_t verb, uint8_t option) override {
        other.push_back("O" + std::to_string(verb) + "," + std::to_string(option));
    }
    void OnSubOption(char* bytes, uint16_t length) override {
        Require(length <= kTelnetSubOptionLimit, "subnegotiation over the limit");
        bytes[length] = 0;
        other.push_back("S" + std::string(bytes, length));
    }
    void OnSubOptionTooLong() override { other.push_back("T"); }
};

// Reads sizes from the input's own bytes, so that libFuzzer steers the cuts too.
class Cuts {
public:
    Cuts(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t Next(size_t left) {
        const size_t size = n_ == 0 ? left : 1 + p_[i_++ % n_] % 97;
        return size < left ? size : left;
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t i_ = 0;
};

Reports Parse(const std::string& stream, Cuts cuts) {
    Reports r;
    TelnetParser parser(r);
    for (size_t at = 0; at < stream.size();) {
        const size_t n = cuts.Next(stream.size() - at);
        // Exactly the chunk and one byte after it on the heap: a read past them is caught.
        std::vector<char> chunk(stream.begin() + at, stream.begin() + at + n);
        chunk.push_back(0);
        parser.Feed(chunk.data(), static_cast<uint16_t>(n));
        at += n;
    }
    return r;
}

const std::string kIac(1, '\xff');

std::string Doubled(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        out += c;
        if (c == '\xff') out += c;
    }
    return out;
}

// Composes a stream from the input: each item is a selector byte and what it needs.
void Compose(const uint8_t* p, size_t n, std::string* stream, Reports* expected) {
    size_t i = 0;
    auto take = [&](size_t count) {
        std::string s;
        while (count-- > 0 && i < n) s += static_cast<char>(p[i++]);
        return s;
    };
    while (i < n) {
        const uint8_t selector = p[i++];
        switch (selector % 4) {
            case 0: {  // plain data
                const std::string run = take(selector / 4);
                *stream += Doubled(run);
                expected->data += run;
                break;
            }
            case 1: {  // a command that is no verb
                const uint8_t code = static_cast<uint8_t>(i < n ? p[i++] % 250 : 241);
                *stream += kIac + static_cast<char>(code);
                expected->other.push_back("C" + std::to_string(code));
                break;
            }
            case 2: {  // an option request
                const uint8_t verb = static_cast<uint8_t>(telnet::kWill + selector / 4 % 4);
                const uint8_t option = i < n ? p[i++] : 0;
                *stream += kIac + static_cast<char>(verb) + static_cast<char>(option);
                expected->other.push_back("O" + std::to_string(verb) + "," +
                                          std::to_string(option));
                break;
            }
            default: {  // a subnegotiation short enough to be kept whole
                const char option = static_cast<char>(i < n ? p[i++] : 24);
                const std::string parameters = Doubled(take(selector / 4 % 64));
                const std::string head = kIac + '\xfa' + option + parameters;
                *stream += head + kIac + '\xf0';
                expected->other.push_back("S" + head + kIac);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const size_t half = size / 2;

    // Composed from the first half, cut by the second.
    std::string stream;
    Reports expected;
    Compose(data, half, &stream, &expected);
    const Reports got = Parse(stream, Cuts(data + half, size - half));
    Require(got.data == expected.data, "the plain data does not come back exactly");
    Require(got.other == expected.other, "the sequences do not come back exactly");

    // Raw bytes: whole, and cut by the input.
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const Reports whole = Parse(raw, Cuts(nullptr, 0));
    const Reports cut = Parse(raw, Cuts(data, size));
    Require(!whole.unescaped && !cut.unescaped, "an unescaped 255 in plain data");
    Require(whole.data == cut.data && whole.other == cut.other, "the chunks change the reports");
    return 0;
}
