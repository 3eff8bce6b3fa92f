// The password of the mail and news subcommands: never an argument, which others on the
// machine could read in the process list.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "instance.h"
#include "terminal.h"

namespace tessaro::cli {

std::string Password(const char* variable, const char* prompt) {
    if (const char* value = std::getenv(variable)) return value;
    std::string secret;
    if (!ReadSecret(prompt, &secret)) std::fprintf(stderr, "%s(no terminal)\n", prompt);
    return secret;
}

std::string ReadAll(FILE* in) {
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
    return text;
}

}  // namespace tessaro::cli
