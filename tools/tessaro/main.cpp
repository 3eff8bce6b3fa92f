// tessaro: a small host for the library. `tessaro SUBCOMMAND [ARGS...]`; `tessaro --help`,
// `tessaro SUBCOMMAND --help` and the manual page (`tessaro --man`) come from the table below,
// so the three never differ.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "platform/platform.h"

namespace tessaro::cli {
namespace {

// Both --version and the title line of the manual page print this, so a release changes the number
// here alone.
constexpr const char* kVersion = "1.0.0";

// One row of the table that drives the list, the help texts, the manual page and the dispatch. A
// row holds pointers to string literals and to a function, so it owns nothing and can be a
// compile-time constant.
struct Subcommand {
    // Compared whole and with case by Find. The list pads it to ten columns, so a longer name
    // would push its summary out of line.
    const char* name;
    // Help and Manual print it too, and each printer adds its own line end, so the text carries
    // none.
    const char* summary;  // one line for the list
    // Gets the arguments after the subcommand's name, so argv[0] is the first real argument and
    // not a program name. What it returns becomes the exit status of the process.
    int (*run)(int argc, char** argv);
    // May stay null: Help and Manual then show the summary alone and UsageOf gives an empty
    // string. A text must end in a newline, because fputs adds none and Manual writes a roff
    // request straight after it.
    const char* usage = nullptr;  // "usage: tessaro NAME ..." and its options
};

// Shared by the encode and decode rows, so an edit shows in the help of both. The pieces are
// joined by the compiler into one string, which is why each line carries its own newline.
constexpr const char* kCodecUsage =
    "usage: tessaro encode|decode uu|base64|qp|url [options] [IN|- [OUT|-]]\n"
    "options:\n"
    "  --name NAME       uu: the name in the \"begin\" line (default: IN's name)\n"
    "  --mode DIGITS     uu: the permission digits (default 0755)\n"
    "  --part-size N     encode: split OUT into parts of about N bytes; OUT holds\n"
    "                    a run of '?' for the part number (out?? gives out00.B64...)\n"
    "  --lax             decode uu without strict line checks\n"
    "  --overwrite       replace existing output files\n"
    "decoding uu from a file without OUT writes the file the data names, here\n";

// The order of the rows is the order of both the list and the manual page. Find stops at the first
// match, so a second row with the same name would never be reached. A new subcommand needs only
// its row here and its run function; no other place in this file names it.
constexpr Subcommand kSubcommands[] = {
    {"demo", "a loopback echo server and a client exchange a few lines; prints every event",
     RunDemo, "usage: tessaro demo\n"},
    {"encode", "uu, base64, quoted-printable or URL encoding of a file or standard input",
     RunEncode, kCodecUsage},
    {"decode", "the same formats decoded, files or standard input and output", RunDecode,
     kCodecUsage},
    {"smtp", "smtp send: one message to a mail server", RunSmtp,
     "usage: tessaro smtp send --host HOST [--port N] --from FROM --to LIST [--cc LIST]\n"
     "           [--bcc LIST] [--subject TEXT] [--date TEXT] [--reply-to ADDR]\n"
     "           [--header 'Name: value']... [--body TEXT] [--attach FILE] [--helo DOMAIN]\n"
     "           [--no-ehlo] [--trace]\n"
     "  --body - reads the body text from standard input.\n"},
    {"pop", "pop list|retr: a mailbox's messages and sizes, or one message", RunPop,
     "usage: tessaro pop list --host HOST [--port N] --user USER [--password PW] [--trace]\n"
     "       tessaro pop retr --host HOST [--port N] --user USER [--password PW]\n"
     "           --message N [--out FILE] [--top LINES] [--delete] [--trace]\n"
     "  The password may also come from TESSARO_POP_PASSWORD. retr prints the header lines\n"
     "  and, without --out, the body; --out writes the body to FILE instead.\n"},
    {"ldap", "ldap search BASE FILTER [ATTR...]: entries of a directory as LDIF", RunLdap,
     "usage: tessaro ldap search [--host HOST] [--port N] [--bind DN] [--scope base|one|sub]\n"
     "           [--timeout SECONDS] BASE FILTER [ATTR...]\n"
     "  Prints the entries found as LDIF. A bind's password comes from TESSARO_LDAP_PASSWORD\n"
     "  or --password-file FILE (its first line). The exit code is the search's result code\n"
     "  (0 when it succeeded), or 1 when no result came in time.\n"},
    {"snmp",
     "snmp get|walk|set HOST OID...: an SNMP agent's values; snmp agent: answer for a table",
     RunSnmp,
     "usage: tessaro snmp get [OPTIONS] HOST[:PORT] OID...\n"
     "       tessaro snmp walk [OPTIONS] HOST[:PORT] [OID]\n"
     "       tessaro snmp set [OPTIONS] HOST[:PORT] OID TYPE VALUE [OID TYPE VALUE...]\n"
     "       tessaro snmp agent [--port N] [--community C] [--write-community C]\n"
     "           [--seconds S] [--requests N] OID=TYPE:VALUE...\n"
     "  OPTIONS: --community C (default public), --timeout SECONDS (1), --retries N (5).\n"
     "  TYPE: i INTEGER, u Gauge32, c Counter32, C Counter64, t TimeTicks, a IpAddress,\n"
     "  o OID, s STRING, x hex STRING, n NULL. The agent answers get, get-next and (for the\n"
     "  write community only) set from its table; requests of another community get no\n"
     "  answer.\n"},
    {"props", "props [COMPONENT]: the components, or one component's properties and events",
     RunProps,
     "usage: tessaro props [COMPONENT]\n"
     "       tessaro props --markdown [COMPONENT]\n"
     "       tessaro props --write-pages DIR\n"},
    {"udp", "udp send|listen: datagrams to a host and port, or those that arrive", RunUdp,
     "usage: tessaro udp send --host HOST --port N [--local-port N] [--wait MS] TEXT...\n"
     "       tessaro udp listen --port N [--bind ADDRESS] [--count N] [--seconds S]\n"
     "  send: each TEXT is one datagram; replies that arrive within --wait milliseconds\n"
     "  are printed. listen: binds ADDRESS (default 127.0.0.1) and prints every datagram\n"
     "  until --count have arrived or --seconds have passed (default: no limit).\n"},
    {"mcast", "mcast join|send: a multicast group's datagrams, or datagrams to it", RunMcast,
     "usage: tessaro mcast join GROUP --port N [--interface ADDRESS] [--count N] [--seconds S]\n"
     "       tessaro mcast send GROUP --port N [--interface ADDRESS] [--ttl N] TEXT...\n"
     "  join: prints every datagram sent to GROUP:N until --count have arrived or --seconds\n"
     "  have passed (default: no limit). send: each TEXT is one datagram to GROUP:N.\n"
     "  --interface is the local address that memberships and sent multicast use (for\n"
     "  example 127.0.0.1, which keeps everything on this host); --ttl defaults to 1.\n"},
    {"ftp", "ftp ls|get|put|mkdir|rm|mv: files on an FTP server", RunFtp,
     "usage: tessaro ftp ls URL [--names]\n"
     "       tessaro ftp get URL [LOCAL|-]\n"
     "       tessaro ftp put LOCAL URL\n"
     "       tessaro ftp mkdir URL | rm URL | mv URL NEWNAME\n"
     "  URL is ftp://[USER@]HOST[:PORT]/PATH, the path taken from the login directory\n"
     "  (ftp://host//srv/x names /srv/x). Options: --active (the server connects back;\n"
     "  passive by default), --ascii (text transfer type; binary by default), --user USER,\n"
     "  --trace. The password comes from TESSARO_FTP_PASSWORD or a prompt on the terminal,\n"
     "  never from the command line; without a user the login is anonymous. On a terminal\n"
     "  a progress line shows bytes, rate and, when the size is known, the percentage.\n"},
    {"ping", "ping HOST [-c N]: ICMP echo requests and their round trips", RunPing,
     "usage: tessaro ping HOST [-c COUNT] [-i SECONDS] [-s SIZE] [-W SECONDS]\n"
     "  Sends COUNT echo requests (default 4) of SIZE data bytes (default 56), one every\n"
     "  -i seconds (default 1; 0 sends the next as soon as the last is answered or timed\n"
     "  out), each waiting up to -W seconds (default 1) for its reply.\n"},
    {"mx", "mx DOMAIN: a domain's mail exchangers in preference order", RunMx,
     "usage: tessaro mx DOMAIN [--server ADDRESS] [--port N] [--wait SECONDS]\n"
     "  Asks the name server (default: the system's first) for DOMAIN's mail exchangers and\n"
     "  prints them in preference order. DOMAIN may be an e-mail address. Waits up to --wait\n"
     "  seconds (default 5) for the reply; the query is sent once.\n"},
    {"lookup", "lookup NAME|ADDRESS: a host's addresses and aliases, or an address's name",
     RunLookup,
     "usage: tessaro lookup NAME|ADDRESS [--wait SECONDS]\n"
     "  Looks a host name up (its addresses and aliases) or a dotted address (its name),\n"
     "  waiting up to --wait seconds (default 30) for the answer.\n"},
    {"http", "http get|head|post|put: one web request", RunHttp,
     "usage: tessaro http get|head|post|put URL [-o FILE] [--proxy HOST[:PORT]] [-u USER[:PW]]\n"
     "           [--data TEXT] [--data-file FILE] [--type CONTENT-TYPE] [--header LINE]...\n"
     "           [--version HTTP/1.x] [-i]\n"
     "  get and post print the body, or write it to FILE with -o (a progress bar shows on a\n"
     "  terminal); head and -i print the status line and the header. post and put send --data\n"
     "  and then the contents of --data-file. The password may also come from\n"
     "  TESSARO_HTTP_PASSWORD. Exit status 0 for a 2xx status, 1 otherwise, 2 for usage.\n"},
    {"mime", "mime pack|unpack: files into one message, a message's parts into files", RunMime,
     "usage: tessaro mime pack FILE... -o MESSAGE\n"
     "       tessaro mime unpack MESSAGE -d DIR\n"
     "  pack writes one message with every FILE as an attachment (one file alone, several as\n"
     "  multipart/mixed). unpack writes each part of MESSAGE into DIR, under its file name made\n"
     "  safe (no directories, no device names, never over an existing file) or part-N, and\n"
     "  takes nested multiparts apart as well.\n"},
    {"dialup", "dialup list|dial ENTRY|hangup ENTRY|status: dial-up entries and connections",
     RunDialup,
     "usage: tessaro dialup [-b PHONEBOOK] COMMAND [COMMAND...]\n"
     "  list            the phone book's entries\n"
     "  dial ENTRY      dials ENTRY, printing each state; the connection stays up\n"
     "  hangup ENTRY    hangs up the active connection of ENTRY\n"
     "  status          the active connections and their states\n"
     "  wait SECONDS    lets the connections be for SECONDS\n"
     "  Commands run in order on one instance. -b names the phone book; on Linux the\n"
     "  simulated service otherwise reads TESSARO_PHONEBOOK.\n"},
    {"telnet", "telnet HOST [PORT]: an interactive terminal session", RunTelnet,
     "usage: tessaro telnet HOST [PORT]\n"
     "  PORT defaults to 23. Keys go to the server as typed; Ctrl-] leaves. The server may\n"
     "  echo and suppress go-ahead; every other option is refused, except that this side\n"
     "  names its terminal type ($TERM) when asked.\n"},
    {"rexec", "rexec HOST COMMAND...: a command on a remote host, with a user's password", RunRexec,
     "usage: tessaro rexec [--port N] [--user NAME] HOST COMMAND...\n"
     "  The password comes from TESSARO_REXEC_PASSWORD or a prompt. The command's output\n"
     "  and error output go to standard output and error; its standard input is not\n"
     "  passed on. Exit status 1 when the server refuses the command.\n"},
    {"rsh", "rsh HOST COMMAND...: a command on a remote host that trusts this user", RunRsh,
     "usage: tessaro rsh [--port N] [--user REMOTE] [--local-user LOCAL] HOST COMMAND...\n"
     "  LOCAL defaults to this user's name and REMOTE to LOCAL. Ports below 1024 are used,\n"
     "  which needs privileges on most systems. Output as for rexec; exit status 1 when\n"
     "  the server refuses the command.\n"},
    {"imap", "imap list|fetch|append: mailboxes, messages, and a message added", RunImap,
     "usage: tessaro imap list --host HOST [--port N] --user USER [--pattern P] [--trace]\n"
     "       tessaro imap fetch --host HOST [--port N] --user USER [--mailbox M]\n"
     "           --message N [--out FILE] [--trace]\n"
     "       tessaro imap fetch ... --messages SET --summary\n"
     "       tessaro imap append --host HOST [--port N] --user USER [--mailbox M]\n"
     "           [--flags FLAGS] FILE|-\n"
     "  The password comes from TESSARO_IMAP_PASSWORD, or is asked for. fetch prints the\n"
     "  header and text of message N (--out writes the text to FILE instead), or one line\n"
     "  per message of SET with --summary. append reads the message from FILE, or '-' for\n"
     "  standard input.\n"},
    {"news", "news groups|read|post: a news server's groups and articles", RunNews,
     "usage: tessaro news groups --host HOST [--port N] [--user USER] [--trace]\n"
     "       tessaro news read --host HOST [--port N] [--user USER] --group GROUP\n"
     "           [--article ID | --range FIRST-LAST] [--trace]\n"
     "       tessaro news post --host HOST [--port N] [--user USER] --from FROM\n"
     "           --subject TEXT --newsgroups LIST [--header 'Name: value']... [FILE|-]\n"
     "  With --user the password comes from TESSARO_NNTP_PASSWORD, or is asked for. read\n"
     "  prints one overview line per article, or the article ID; post sends the text of FILE,\n"
     "  or of standard input.\n"},
    {"page", "page: one page through a paging server", RunPage,
     "usage: tessaro page --host HOST [--port N] --pager ID [--caller ID] [--trace] TEXT...|-\n"
     "  The words of TEXT make a one-line page; '-' reads the page from standard input.\n"},
};

// Linear search by exact name: "ping" finds its row, "Ping" and "pin" find none. The result points
// into the static table, so it stays valid for the whole run and is never freed. The name must not
// be null, since strcmp reads it.
const Subcommand* Find(const char* name) {
    // The loop variable has to be a reference: its address is returned, and the address of a copy
    // would dangle once the loop ends.
    for (const auto& command : kSubcommands)
        if (std::strcmp(name, command.name) == 0) return &command;
    // Null means an unknown name, which Dispatch and UsageOf both test before they use the row.
    return nullptr;
}

// Prints the overview of subcommands and also picks the exit status, so Dispatch can return the
// call directly. The stream tells the two uses apart: standard output for a list that was asked
// for, standard error for one shown in place of a result.
int List(FILE* out) {
    std::fprintf(out,
                 "usage: tessaro SUBCOMMAND [ARGS...]\n"
                 "       tessaro SUBCOMMAND --help | --help | --version | --man\n\n"
                 "subcommands:\n");
    // Names are left-aligned in ten columns after two spaces, so with one more space the summaries
    // start in column 14.
    for (const auto& command : kSubcommands)
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
    std::fprintf(out, "\n'tessaro SUBCOMMAND --help' shows a subcommand's options.\n");
    // `tessaro --help` ends with 0, while a bare `tessaro` prints the same text to standard error
    // and ends with 2, the status of a usage error.
    return out == stdout ? 0 : 2;
}

// Takes a reference, so the caller must have checked the result of Find first. The status is 0
// because help is shown here only on request; UsageError prints the usage text for a mistake.
int Help(const Subcommand& command) {
    std::printf("tessaro %s: %s\n\n", command.name, command.summary);
    // Written with fputs and not as a printf format, so a percent sign in a usage text would come
    // out unchanged.
    if (command.usage) std::fputs(command.usage, stdout);
    return 0;
}

// Roff text: a backslash and a leading dot or quote are escaped.
void Roff(const char* text) {
    // Each call assumes that the output stands at the start of a line. Manual keeps to this by
    // ending every request line with a newline before it calls.
    bool lineStart = true;
    for (const char* p = text; *p; ++p) {
        // A bare backslash would begin a roff escape and swallow what follows; \e prints one. The
        // zero-width \& in the next branch keeps a leading dot or quote from being read as a
        // request, which would drop the line from the page.
        if (*p == '\\')
            std::fputs("\\e", stdout);
        else if (lineStart && (*p == '.' || *p == '\''))
            std::fputs("\\&", stdout), std::putchar(*p);
        else if (*p == '-')
            std::fputs("\\-", stdout);
        else
            std::putchar(*p);
        // Only a newline sets this again. A dot after leading blanks is not the first character of
        // its line, so roff does not take it for a request and it needs no escape.
        lineStart = *p == '\n';
    }
}

// Writes the page as roff source for the man macros on standard output. The fixed headings carry
// their escapes by hand, while summaries, usage texts and the description pass through Roff.
int Manual() {
    // The title request comes before any section, since the man macros set up the page's header
    // and footer from it.
    std::printf(".TH TESSARO 1 \"\" \"tessaro %s\" \"User Commands\"\n", kVersion);
    // The escaped hyphen between the name and the description is the form that whatis and apropos
    // look for when they index a page.
    std::printf(".SH NAME\ntessaro \\- a command-line host for the Tessaro Internet Components\n");
    std::printf(".SH SYNOPSIS\n.B tessaro\n.I SUBCOMMAND\n.RI [ ARGS ...]\n");
    std::printf(".SH DESCRIPTION\n");
    // The text ends in a newline, so the section request that follows starts on a line of its own.
    Roff(
        "tessaro drives the library's components through their exported functions: mail, news, "
        "file transfer, web, remote execution, directory and management clients, sockets, "
        "look-ups and encoders, one subcommand each. Passwords come from a prompt or the "
        "environment, never from the command line alone.\n");
    std::printf(".SH SUBCOMMANDS\n");
    for (const auto& command : kSubcommands) {
        // The name is printed without Roff, which works because the names in the table are plain
        // lower-case letters. One with a backslash would need escaping here.
        std::printf(".SS %s\n", command.name);
        Roff(command.summary);
        // Ends the summary's line. Without it the paragraph request below would land in the middle
        // of a line and be printed as text.
        std::printf("\n");
        if (command.usage) {
            // No-fill mode keeps the line breaks and the aligned columns of the usage text. The
            // matching .fi after it turns filling on again, or the later summaries would stay
            // unfilled too.
            std::printf(".PP\n.nf\n");
            Roff(command.usage);
            std::printf(".fi\n");
        }
    }
    std::printf(
        ".SH EXIT STATUS\n0 on success, 2 for a usage error, 1 or the failure's own status "
        "otherwise.\n");
    return 0;
}

// Tests the first argument only. The bare word "help" counts there because no subcommand has that
// name; after a subcommand, Dispatch accepts just the dashed forms, so `tessaro telnet help` still
// connects to a host called help.
bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
           std::strcmp(arg, "help") == 0;
}

// Turns the command line into one action and returns the exit status. The host's own options are
// tested before the table is searched, so a row named like one of them could not be reached.
int Dispatch(int argc, char** argv) {
    // Besides reporting the missing subcommand, this guards the reads of argv[1] below.
    if (argc < 2) return List(stderr);
    if (IsHelp(argv[1])) {
        if (argc < 3) return List(stdout);
        // `tessaro help ftp` and `tessaro --help ftp` give the same text as `tessaro ftp --help`.
        // An unknown name here gets the list on standard error and status 2.
        const Subcommand* command = Find(argv[2]);
        return command ? Help(*command) : List(stderr);
    }
    // The comma drops printf's own result, the number of characters written (14 for "tessaro
    // 1.0.0" and its newline), which would otherwise become the exit status.
    if (std::strcmp(argv[1], "--version") == 0) return std::printf("tessaro %s\n", kVersion), 0;
    if (std::strcmp(argv[1], "--man") == 0) return Manual();
    const Subcommand* command = Find(argv[1]);
    if (!command) {
        // The message goes to standard error with the list after it, so output piped to another
        // program stays empty. List supplies the status 2.
        std::fprintf(stderr, "tessaro: unknown subcommand '%s'\n\n", argv[1]);
        return List(stderr);
    }
    // Looks at the argument right after the name and nowhere else: `tessaro ping -h` shows the
    // help, but in `tessaro ping HOST -h` the flag is handed to RunPing. Testing it before the run
    // lets help work without the required arguments.
    if (argc >= 3 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0))
        return Help(*command);
    // Drops the program's and the subcommand's names: `tessaro mx example.org --wait 3` has argc
    // 5, and RunMx gets 3 with argv[0] "example.org". The count can be 0, and argv[0] is then the
    // null pointer that ends the array, so a run function must check the count first.
    return command->run(argc - 2, argv + 2);
}

}  // namespace

// Sits outside the unnamed namespace so that other source files can link to it. It never returns
// null: an unknown name or a row without usage text gives an empty string, which UsageError can
// pass to fputs as it is.
const char* UsageOf(const char* name) {
    const Subcommand* command = Find(name);
    return command && command->usage ? command->usage : "";
}

// Returns the status so that a run function can end with `return UsageError("ftp")`. The name must
// match the table: a misspelt one prints nothing, though the status is still 2.
int UsageError(const char* name) {
    std::fputs(UsageOf(name), stderr);
    return 2;
}

}  // namespace tessaro::cli

// Brackets the whole run between attach and detach, so a subcommand finds the core set up.
int main(int argc, char** argv) {
    // The core is linked in, so its attach and detach run here, as a loader would run them.
    tessaro::ModuleAttach(nullptr);
    // The status is kept in a variable because detach has to come after the subcommand and before
    // the return. A subcommand that called exit would skip the detach, so failures have to come
    // back as return values.
    const int status = tessaro::cli::Dispatch(argc, argv);
    tessaro::ModuleDetach();
    return status;
}
