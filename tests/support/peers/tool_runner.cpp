/*
 * Exchanges requests and results with the tools peer through files in a shared folder. Start
 * writes the arguments under a new ticket and returns at once; Done is then polled with that
 * ticket until the exit code file appears.
 */
#include "peers/tool_runner.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace tessaro::test {
namespace {

constexpr const char* kMarker = "tools/.here";

bool ReadAll(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

}  // namespace

std::string ToolRunner::Folder() {
    // The marker exists, so LocalPath finds the form this process opens it by.
    const std::string marker = LocalPath(kMarker);
    // Cutting ".here" off the marker's path leaves the folder with its trailing slash, so a ticket
    // can be appended directly.
    return marker.substr(0, marker.size() - std::string(".here").size());
}

std::string ToolRunner::Start(const std::vector<std::string>& argv) {
    if (!Available()) return "";
    static unsigned serial = 0;
    std::random_device seed;
    // The counter separates requests within this process, the random part those of different
    // processes sharing the folder.
    const std::string ticket = "t" + std::to_string(seed()) + "-" + std::to_string(++serial);
    const std::string base = Folder() + ticket;
    {
        std::ofstream out(base + ".args", std::ios::binary);
        // One argument per line, so an argument must not contain a line break.
        for (const std::string& arg : argv) out << arg << '\n';
        if (!out) return "";
    }
    // Renamed whole, so the runner never reads half a request.
    if (std::rename((base + ".args").c_str(), (base + ".req").c_str()) != 0) return "";
    return ticket;
}

bool ToolRunner::Done(const std::string& ticket, ToolResult* result) {
    const std::string base = Folder() + ticket;
    std::string code;
    // The .rc file is the sign of completion: the output files are read only once it is there. All
    // three are then removed, so a ticket yields its result once.
    if (!ReadAll(base + ".rc", &code)) return false;
    result->code = std::atoi(code.c_str());
    ReadAll(base + ".out", &result->out);
    ReadAll(base + ".err", &result->err);
    for (const char* suffix : {".rc", ".out", ".err"}) std::remove((base + suffix).c_str());
    return true;
}

}  // namespace tessaro::test
