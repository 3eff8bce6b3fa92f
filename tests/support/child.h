// Runs part of a test in a child process that may give up privileges or move to a network
// namespace of its own without touching the test process.
#pragma once

#include <functional>
#include <string>

namespace tessaro::test {

// The child's result (0 to 255) in *code; false with the reason when no child can be made.
bool RunInChild(const std::function<int()>& body, int* code, std::string* why);
// In the child: gives up root (and so the raw-socket privilege). False when it cannot.
bool DropPrivileges();
// In the child: a network namespace of its own with only the loopback interface, up. False
// when that cannot be made.
bool IsolateNetwork();
// The same, with a kernel that answers no echo request.
bool IsolateWithSilentLoopback();

}  // namespace tessaro::test
