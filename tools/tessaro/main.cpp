// tessaro: a small host for the library. `tessaro SUBCOMMAND [ARGS...]`.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/platform.h"

namespace {

struct Subcommand {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

constexpr Subcommand kSubcommands[] = {
    {"demo", "a loopback echo server and a client exchange a few lines; prints every event",
     tessaro::cli::RunDemo},
    {"encode", "uu, base64, quoted-printable or URL encoding of a file or standard input",
     tessaro::cli::RunEncode},
    {"decode", "the same formats decoded, files or standard input and output",
     tessaro::cli::RunDecode},
    {"smtp", "smtp send: one message to a mail server", tessaro::cli::RunSmtp},
    {"pop", "pop list|retr: a mailbox's messages and sizes, or one message", tessaro::cli::RunPop},
    {"props", "props [COMPONENT]: the components, or one component's properties and events",
     tessaro::cli::RunProps},
    {"udp", "udp send|listen: datagrams to a host and port, or those that arrive",
     tessaro::cli::RunUdp},
    {"mcast", "mcast join|send: a multicast group's datagrams, or datagrams to it",
     tessaro::cli::RunMcast},
    {"ping", "ping HOST [-c N]: ICMP echo requests and their round trips", tessaro::cli::RunPing},
};

int Usage(FILE* out) {
    std::fprintf(out, "usage: tessaro SUBCOMMAND [ARGS...]\n\nsubcommands:\n");
    for (const auto& command : kSubcommands)
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    return out == stdout ? 0 : 2;
}

int Dispatch(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0)
        return Usage(stdout);
    for (const auto& command : kSubcommands)
        if (std::strcmp(argv[1], command.name) == 0) return command.run(argc - 2, argv + 2);
    std::fprintf(stderr, "tessaro: unknown subcommand '%s'\n\n", argv[1]);
    return Usage(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // The core is linked in, so its attach and detach run here, as a loader would run them.
    tessaro::ModuleAttach(nullptr);
    const int status = Dispatch(argc, argv);
    tessaro::ModuleDetach();
    return status;
}
