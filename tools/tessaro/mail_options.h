// What the mail subcommands share: "--name value" options and flags, and the trace printer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tessaro::cli {

class MailOptions {
public:
    // `flags` take no value; every other "--name" takes the next argument. Repeated options
    // keep every value in order.
    MailOptions(int argc, char** argv, std::vector<std::string> flags) {
        for (int i = 0; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg.rfind("--", 0) != 0) {
                positional.push_back(arg);
                continue;
            }
            arg = arg.substr(2);
            bool flag = false;
            for (const auto& f : flags) flag = flag || f == arg;
            if (flag) {
                values_[arg].push_back("1");
            } else if (i + 1 < argc) {
                values_[arg].push_back(argv[++i]);
            } else {
                error = "--" + arg + " needs a value";
            }
        }
    }
    bool Has(const std::string& name) const { return values_.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& otherwise = "") const {
        auto it = values_.find(name);
        return it == values_.end() ? otherwise : it->second.back();
    }
    std::vector<std::string> All(const std::string& name) const {
        auto it = values_.find(name);
        return it == values_.end() ? std::vector<std::string>{} : it->second;
    }
    long Number(const std::string& name, long otherwise) const {
        return Has(name) ? std::strtol(Get(name).c_str(), nullptr, 10) : otherwise;
    }

    std::vector<std::string> positional;
    std::string error;

private:
    std::map<std::string, std::vector<std::string>> values_;
};

// One ProtocolTrace event as a line on standard error.
inline void PrintTrace(intptr_t direction, const char* text) {
    static const char* const kArrows[] = {"> ", "< ", "* "};
    std::fprintf(stderr, "%s%s\n", direction >= 0 && direction <= 2 ? kArrows[direction] : "? ",
                 text ? text : "");
}

}  // namespace tessaro::cli
