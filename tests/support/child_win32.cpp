/*
 * Refuses every request for a child, fewer privileges or an isolated network by returning false;
 * only RunInChild gives a reason.
 */
#include "child.h"

namespace tessaro::test {

bool RunInChild(const std::function<int()>&, int*, std::string* why) {
    *why = "a Windows process cannot fork a child that gives up privileges or changes its network";
    return false;
}

bool DropPrivileges() {
    return false;
}

bool IsolateNetwork() {
    return false;
}

bool IsolateWithSilentLoopback() {
    return false;
}

}  // namespace tessaro::test
