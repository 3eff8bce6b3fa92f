/*
 * Does the terminal work with the Windows console API. Secrets are read from the console itself,
 * whatever standard input is redirected to, while raw keys come from standard input. The saved
 * mode pointer steers the keyboard class: when it is set, keys are fetched from the console and
 * the mode is restored at the end; when null, input is read as a pipe or file.
 */
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "terminal.h"

namespace tessaro::cli {

void UseBinaryMode(FILE* stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

bool IsTerminal(FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

bool ReadSecret(const char* prompt, std::string* secret) {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out =
        CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // Either handle may have opened, so each is closed on its own before giving up.
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
        return false;
    }
    DWORD n = 0;
    WriteConsoleA(out, prompt, static_cast<DWORD>(std::strlen(prompt)), &n, nullptr);
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    secret->clear();
    char c = 0;
    // Enter arrives as CR LF: the CR is skipped and the LF ends the secret.
    while (ReadConsoleA(in, &c, 1, &n, nullptr) && n == 1 && c != '\n')
        if (c != '\r') secret->push_back(c);
    SetConsoleMode(in, mode);
    WriteConsoleA(out, "\r\n", 2, &n, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    return true;
}

struct RawKeyboard::Saved {
    DWORD mode;
};

namespace {

HANDLE Input() {
    return GetStdHandle(STD_INPUT_HANDLE);
}

// GetConsoleMode fails for pipes and files, so it doubles as the test for a console.
bool IsConsole(DWORD* mode) {
    return GetConsoleMode(Input(), mode) != 0;
}

}  // namespace

RawKeyboard::RawKeyboard() : saved_(nullptr) {
    DWORD mode = 0;
    if (!IsConsole(&mode)) return;
    saved_ = new Saved{mode};
    // Ctrl-C reaches the remote side as a key.
    SetConsoleMode(Input(), mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                       ENABLE_PROCESSED_INPUT));
}

RawKeyboard::~RawKeyboard() {
    if (!saved_) return;
    SetConsoleMode(Input(), saved_->mode);
    delete saved_;
}

int RawKeyboard::Read(char* out, int size) {
    if (saved_) {
        // Checking for a key before each _getch keeps this from blocking; with no key the result
        // is 0.
        int n = 0;
        while (n < size && _kbhit()) out[n++] = static_cast<char>(_getch());
        return n;
    }
    DWORD n = 0;
    // A pipe says what is waiting; a file is read at once.
    if (GetFileType(Input()) == FILE_TYPE_PIPE) {
        DWORD waiting = 0;
        // Peeking fails once the writer has closed and the pipe is drained, which counts as the
        // end of input.
        if (!PeekNamedPipe(Input(), nullptr, 0, nullptr, &waiting, nullptr)) return -1;
        if (waiting == 0) return 0;
    }
    if (!ReadFile(Input(), out, static_cast<DWORD>(size), &n, nullptr) || n == 0) return -1;
    return static_cast<int>(n);
}

}  // namespace tessaro::cli
