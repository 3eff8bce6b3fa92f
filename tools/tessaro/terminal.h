// What the command-line host asks of the terminal it runs on.
#pragma once

#include <cstdio>
#include <string>

namespace tessaro::cli {

// Whether `stream` is a terminal (progress lines are drawn only there).
bool IsTerminal(FILE* stream);
// Shows `prompt` on the terminal and reads one line without echoing it. False when there is
// no terminal to ask.
bool ReadSecret(const char* prompt, std::string* secret);

}  // namespace tessaro::cli
