/*
 * Drives a POSIX terminal through termios, for secret prompts and for raw key input. Both save the
 * current modes, change a copy and later restore what they saved. The secret comes from the
 * controlling terminal, so it can be asked for while standard input is redirected; raw keys come
 * from standard input itself.
 */
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "terminal.h"

namespace tessaro::cli {

void UseBinaryMode(FILE*) {}

bool IsTerminal(FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

bool ReadSecret(const char* prompt, std::string* secret) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return false;
    std::fputs(prompt, tty);
    std::fflush(tty);
    termios saved{};
    const bool quiet = tcgetattr(fileno(tty), &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Flushing drops keys typed before the echo went off. Line editing stays on, so a mistyped
        // secret can still be corrected.
        tcsetattr(fileno(tty), TCSAFLUSH, &silent);
    }
    secret->clear();
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';) secret->push_back(static_cast<char>(c));
    if (quiet) tcsetattr(fileno(tty), TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    return true;
}

struct RawKeyboard::Saved {
    termios modes;
};

RawKeyboard::RawKeyboard() : saved_(nullptr) {
    termios modes{};
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &modes) != 0) return;
    saved_ = new Saved{modes};
    // Keys go to the remote side as typed, Ctrl-C and Enter included; output stays as it is.
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | ISTRIP);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

RawKeyboard::~RawKeyboard() {
    if (!saved_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_->modes);
    delete saved_;
}

int RawKeyboard::Read(char* out, int size) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    const ssize_t n = read(STDIN_FILENO, out, static_cast<size_t>(size));
    // A closed input also polls as ready; its read gives 0, reported as -1.
    return n > 0 ? static_cast<int>(n) : -1;
}

}  // namespace tessaro::cli
