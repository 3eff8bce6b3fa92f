// The machine's LDAP and SNMP client programs, run by the "tools" peer (tool_runner.py) on the
// test's request: a native test and a Windows test under Wine use them the same way.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "peers/peers.h"

namespace tessaro::test {

struct ToolResult {
    int code = -1;  // the exit code; -1 when it could not start, 124 after its time limit
    std::string out;
    std::string err;
};

class ToolRunner : public Peer {
public:
    ToolRunner() : Peer("tools") {}

    // Hands `argv` (the program first, by name or absolute path) to the runner; the ticket
    // names its results, "" when the request could not be written.
    std::string Start(const std::vector<std::string>& argv);
    // True once the program has ended, with its results.
    bool Done(const std::string& ticket, ToolResult* result);

    // Start, then `between` until the program has ended; false when it did not end in time.
    template <class Between>
    bool Run(const std::vector<std::string>& argv, ToolResult* result, Between between,
             int seconds = 90) {
        const std::string ticket = Start(argv);
        if (ticket.empty()) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!Done(ticket, result)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            between();
        }
        return true;
    }
    bool Run(const std::vector<std::string>& argv, ToolResult* result) {
        return Run(argv, result, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    }

private:
    std::string Folder();
};

}  // namespace tessaro::test
