// Shared helpers of the codec suites: a scratch directory, whole-file reads and writes, and
// data with the edges the encoders care about.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tessaro::test {

class ScratchDir {
public:
    ScratchDir() {
        static int serial = 0;
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() /
                ("tessaro-codec-" + std::to_string(seed()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // A path inside the directory, with the platform's own separator.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string Dir() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

inline std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

// Text-like lines of printable characters, blanks and both line ends.
inline std::string RandomText(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    static const char kChars[] = "abcXYZ019 .,=\t-_";
    std::string s;
    while (s.size() < n) {
        unsigned r = gen() % 40;
        if (r == 0)
            s += "\r\n";
        else if (r == 1)
            s += '\n';
        else
            s += kChars[gen() % (sizeof kChars - 1)];
    }
    return s;
}

}  // namespace tessaro::test
