// A whole file's bytes, for the suites that compare what a component wrote or a server stored.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tessaro::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tessaro::test
