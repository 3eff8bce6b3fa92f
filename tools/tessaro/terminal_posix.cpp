#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "terminal.h"

namespace tessaro::cli {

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
        tcsetattr(fileno(tty), TCSAFLUSH, &silent);
    }
    secret->clear();
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';) secret->push_back(static_cast<char>(c));
    if (quiet) tcsetattr(fileno(tty), TCSAFLUSH, &saved);
    std::fputs("\n", tty);
    std::fclose(tty);
    return true;
}

}  // namespace tessaro::cli
