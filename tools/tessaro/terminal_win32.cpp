#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "terminal.h"

namespace tessaro::cli {

bool IsTerminal(FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

bool ReadSecret(const char* prompt, std::string* secret) {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out =
        CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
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
    while (ReadConsoleA(in, &c, 1, &n, nullptr) && n == 1 && c != '\n')
        if (c != '\r') secret->push_back(c);
    SetConsoleMode(in, mode);
    WriteConsoleA(out, "\r\n", 2, &n, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    return true;
}

}  // namespace tessaro::cli
