// What the command-line host asks of the terminal it runs on.
#pragma once

#include <cstdio>
#include <string>

namespace tessaro::cli {

// Whether `stream` is a terminal (progress lines are drawn only there).
bool IsTerminal(FILE* stream);
// Bytes written to or read from `stream` pass unchanged: the C run-time of Windows would
// otherwise turn each LF into CR LF and stop reading at a Ctrl-Z. Nothing to do elsewhere.
void UseBinaryMode(FILE* stream);
// Shows `prompt` on the terminal and reads one line without echoing it. False when there is
// no terminal to ask.
bool ReadSecret(const char* prompt, std::string* secret);

// While it lives, standard input (when it is a terminal) gives every key as it is typed: no
// line editing, no echo, no signal keys (for an interactive session with a remote host).
// Input that is not a terminal is read as it is.
class RawKeyboard {
public:
    RawKeyboard();
    ~RawKeyboard();
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

    // Reads what is waiting on standard input, without waiting: the number of bytes read,
    // 0 when none is waiting, -1 at the end of the input.
    int Read(char* out, int size);

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace tessaro::cli
