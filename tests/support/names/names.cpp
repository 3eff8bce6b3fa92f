/*
 * Finds out which name services the suite was given and points the process's look-ups at them. The
 * state is read once from names.env, in the directory an environment variable names, and later
 * callers share that result. A test environment registered during static initialisation exports
 * the addresses as environment variables before the first case runs. Under Wine it exports
 * nothing, and isolation depends on a variable set from outside.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "under_wine.h"

namespace tessaro::test {
namespace {

constexpr const char* kStateVariable = "TESSARO_NAMES_DIR";
constexpr const char* kIsolatedVariable = "TESSARO_NAMES_ISOLATED";
// One try of one second, as the suite's resolv.conf says for Wine.
constexpr const char* kResolverOptions = "timeout:1 attempts:1";

// Splits each line at its first '=', so "dns=a=b" gives dns the value "a=b". Lines without one are
// dropped, a repeated key keeps its last value, and a file that cannot be opened gives an empty
// map.
std::map<std::string, std::string> ReadState(const std::string& path) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    if (!in && !path.empty() && path[0] == '/') in.open("Z:" + path);  // Wine's native root
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

NameServices Load() {
    NameServices s;
    const char* state = std::getenv(kStateVariable);
    if (!state || !*state) {
        s.skipReason =
            "no name services: run this suite through ctest, or start them with "
            "tests/support/names/names.sh start DIR and set TESSARO_NAMES_DIR=DIR";
    } else {
        auto values = ReadState(std::string(state) + "/names.env");
        // This test has to precede the look-ups below, since operator[] inserts an empty entry for
        // a missing key.
        if (values.empty())
            s.skipReason = std::string("no name services recorded in ") + state;
        else if (values.count("skip"))
            s.skipReason = "name services: " + values["skip"];
        else
            s.available = !values["dns"].empty() && !values["silent"].empty();
        s.dns = values["dns"];
        s.silent = values["silent"];
        s.hostsFile = values["dir"].empty() ? "" : values["dir"] + "/hosts";
    }
    if (!UnderWine()) {
        s.isolated = true;
    } else if (const char* v = std::getenv(kIsolatedVariable); v && std::string(v) == "1") {
        s.isolated = true;
    } else {
        s.isolationReason =
            "under Wine look-ups go through the system's resolver, and it could not be given "
            "the suite's hosts file and name server (no mount namespace)";
    }
    return s;
}

// Before the first case: the native provider asks the suite's services only.
class PointTheProvider : public ::testing::Environment {
public:
    void SetUp() override {
        if (UnderWine()) return;
        const NameServices& s = NameServices::Get();
        UseNameServer(s.available ? s.dns : "");
        if (!s.hostsFile.empty()) SetVariable("TESSARO_HOSTS", s.hostsFile.c_str());
        SetVariable("RES_OPTIONS", kResolverOptions);
    }
};

// Initialising this constant is what registers the environment; GoogleTest takes ownership and
// deletes it.
[[maybe_unused]] ::testing::Environment* const kPointTheProvider =
    ::testing::AddGlobalTestEnvironment(new PointTheProvider);

}  // namespace

const NameServices& NameServices::Get() {
    // Loaded on the first call, so changes to the environment variables after that are not seen.
    static const NameServices services = Load();
    return services;
}

void SetVariable(const char* name, const char* value) {
#if defined(_WIN32)
    // An empty value removes the variable here, while setenv below stores it as empty.
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

void UseNameServer(const std::string& address) {
    if (!UnderWine()) SetVariable("TESSARO_NAMESERVER", address.c_str());
}

}  // namespace tessaro::test
