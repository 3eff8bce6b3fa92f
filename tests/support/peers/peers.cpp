/*
 * Turns the state recorded for a named server into a port and a directory, or into a reason to
 * skip. The constructor reads the peer's .env file once, and path look-ups then build on the
 * directory it found. Files are tried under their native name first and through Wine's drive for
 * the native root second, so one recorded path serves both kinds of process.
 */
#include "peers/peers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace tessaro::test {
namespace {

constexpr const char* kStateVariable = "TESSARO_PEERS_DIR";
// Wine shows the native root as drive Z:.
constexpr const char* kNativeRootDrive = "Z:";

// A native path, opened as it is or, when that fails, through the native root's drive.
std::ifstream OpenNative(const std::string& path) {
    std::ifstream in(path);
    if (!in && !path.empty() && path[0] == '/') in.open(kNativeRootDrive + path);
    return in;
}

std::map<std::string, std::string> ReadState(std::ifstream& in) {
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

}  // namespace

// The port is stored only after every check has passed; each early return leaves it 0, which
// Available() takes as unavailable, and sets the reason.
Peer::Peer(const std::string& name) {
    const char* state = std::getenv(kStateVariable);
    if (!state || !*state) {
        reason_ = "peer " + name +
                  " not started: run this suite through ctest, or start it with "
                  "tests/support/peers/peers.sh start DIR " +
                  name + " and set " + kStateVariable + "=DIR";
        return;
    }
    const std::string file = std::string(state) + "/" + name + ".env";
    std::ifstream in = OpenNative(file);
    if (!in) {
        reason_ = "peer " + name + " not started for this suite (no " + file + ")";
        return;
    }
    auto values = ReadState(in);
    if (values.count("skip")) {
        reason_ = "peer " + name + ": " + values["skip"];
        return;
    }
    // A missing or non-numeric port becomes 0 in atoi and is refused together with values such as
    // 70000 that do not fit 16 bits.
    const int port = std::atoi(values["port"].c_str());
    if (port <= 0 || port > 0xFFFF) {
        reason_ = "peer " + name + ": no port in " + file;
        return;
    }
    port_ = static_cast<uint16_t>(port);
    directory_ = values["dir"];
}

// Picks the form by opening the file, so the answer depends on the file existing at the time of
// the call. When neither form opens, the native path is returned.
std::string Peer::LocalPath(const std::string& relative) const {
    const std::string path = directory_ + "/" + relative;
    std::ifstream probe(path);
    if (probe || path.empty() || path[0] != '/') return path;
    std::ifstream native(kNativeRootDrive + path);
    return native ? kNativeRootDrive + path : path;
}

std::string SmtpPeer::MessagePath(int n) const {
    char name[32];
    // Pads to at least three digits: message 7 is smtp/out/007.eml.
    std::snprintf(name, sizeof name, "smtp/out/%03d.eml", n);
    return LocalPath(name);
}

}  // namespace tessaro::test
