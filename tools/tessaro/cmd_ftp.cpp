// `tessaro ftp ls|get|put|mkdir|rm|mv`: files on a server through the FTP component.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "mail_options.h"
#include "terminal.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// Runs one FTP command per invocation. RunFtp checks the subcommand and options, then Run parses
// the URL, obtains a password, configures a Client, logs on and performs the action that the
// subcommand maps to. The component reports back through OnEvent, whose cookie is the Session
// owned by Run; flags, byte counts and the output stream pass between the two through it, so the
// Session must outlive the Client. Settings go in before the action that uses them, and the result
// of that action chooses between exit codes 0 and 1. A URL that cannot be used gives 2.
constexpr const char* kPasswordVariable = "TESSARO_FTP_PASSWORD";
constexpr const char* kAnonymousUser = "anonymous";
constexpr const char* kAnonymousPassword = "anonymous@";
constexpr int kDefaultPort = 21;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct Url {
    std::string user, host, path;
    int port = kDefaultPort;
};

// Returns -1 for anything but a hex digit, which PercentDecoded relies on to tell an escape from
// ordinary text; 'b' gives 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Malformed escapes are copied through unchanged rather than rejected, so "100%" and "%zz" come
// out as they went in, while "%20" becomes 2 * 16 + 0 = 32, a space.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound keeps both digits inside the string: for "%41" the size is 3 and i + 2 is 2,
        // which just fits. A failed first digit also stops the second from being read.
        const int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
        const int lo = hi >= 0 ? HexValue(s[i + 2]) : -1;
        if (s[i] == '%' && lo >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// ftp://[user@]host[:port]/path; an error text when it is not one.
std::string ParseUrl(const std::string& text, Url* url) {
    static const std::string kScheme = "ftp://";
    // The comparison is case-sensitive, and text shorter than the scheme simply fails to match.
    if (text.compare(0, kScheme.size(), kScheme) != 0) return "not an ftp:// URL: " + text;
    const std::string rest = text.substr(kScheme.size());
    const size_t slash = rest.find('/');
    // The split happens on the raw text, before any decoding, so an escaped slash or at sign
    // cannot move the boundaries. Without a slash, substr takes everything as the authority.
    std::string authority = rest.substr(0, slash);
    url->path = slash == std::string::npos ? "" : PercentDecoded(rest.substr(slash + 1));
    // The last '@' separates user from host, so an account name that itself holds one works
    // unescaped: "a@b@host" gives user "a@b".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string user = authority.substr(0, at);
        // Anything on the command line is visible to every user of the machine.
        if (user.find(':') != std::string::npos)
            return "no password in the URL, please: use " + std::string(kPasswordVariable) +
                   " or the prompt";
        url->user = PercentDecoded(user);
        authority = authority.substr(at + 1);
    }
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        // atoi yields 0 for an empty or non-numeric port, and the range test below then refuses
        // it. Without a colon the default port stays in place.
        url->port = std::atoi(authority.substr(colon + 1).c_str());
        authority = authority.substr(0, colon);
        if (url->port <= 0 || url->port > 0xFFFF) return "bad port in " + text;
    }
    url->host = authority;
    if (url->host.empty()) return "no host in " + text;
    return "";
}

std::string BaseName(const std::string& path) {
    // Both separators count because put passes local paths, which on Windows may use backslashes:
    // "C:\docs\a.txt" gives "a.txt". A path ending in a separator gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Human(double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

// Shared between Run, which fills in the flags, size and out before an action, and OnEvent, which
// keeps the counters and times during it.
struct Session {
    bool trace = false;
    bool names = false;
    bool progress = false;
    int64_t size = -1;  // of the file being moved, when known
    int64_t bytes = 0;
    std::chrono::steady_clock::time_point start, shown;
    std::FILE* out = nullptr;  // Transfer data without LocalFile
};

void DrawProgress(Session& s, bool last) {
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - s.shown < kProgressInterval) return;
    s.shown = now;
    const double seconds = std::chrono::duration<double>(now - s.start).count();
    std::string line = "\r" + Human(static_cast<double>(s.bytes));
    if (seconds > 0) line += "  " + Human(s.bytes / seconds) + "/s";
    // Testing for more than zero covers both the unknown size, -1, and an empty file, which would
    // otherwise divide by zero.
    if (s.size > 0) line += "  " + std::to_string(s.bytes * 100 / s.size) + "%";
    // The padding to 40 columns wipes the tail of a longer line drawn before, since the carriage
    // return only moves the cursor back.
    std::fprintf(stderr, "%-40s%s", line.c_str(), last ? "\n" : "");
}

// The meaning of each values slot depends on the event, so a slot may be read as text only in the
// cases where it holds a pointer.
intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values,
                              int32_t* lengths) {
    auto& s = *reinterpret_cast<Session*>(cookie);
    const auto text = [&](int i) { return reinterpret_cast<const char*>(values[i]); };
    switch (event) {
        case TESSARO_FTP_PROTOCOL_TRACE:
            if (s.trace) PrintTrace(values[0], text(1));
            break;
        case TESSARO_FTP_ERROR:
            std::fprintf(stderr, "error %ld: %s\n", static_cast<long>(values[0]), text(1));
            break;
        case TESSARO_FTP_DIR_ENTRY:
            std::printf("%s\n", s.names ? text(1) : text(0));
            break;
        case TESSARO_FTP_START_TRANSFER:
            s.bytes = 0;
            // Setting shown as well delays the first redraw by one interval, so a very short
            // transfer draws just its final line.
            s.start = s.shown = std::chrono::steady_clock::now();
            break;
        case TESSARO_FTP_TRANSFER:
            s.bytes = static_cast<uint32_t>(values[0]);
            // out is set only for a download to "-". The length check matters because fwrite takes
            // an unsigned count, and a negative length would turn into a huge one.
            if (s.out && lengths[1] > 0) std::fwrite(text(1), 1, lengths[1], s.out);
            if (s.progress) DrawProgress(s, false);
            break;
        case TESSARO_FTP_END_TRANSFER:
            // Nothing is drawn for a transfer that moved no bytes, which avoids a stray progress
            // line.
            if (s.progress && s.bytes > 0) DrawProgress(s, true);
            break;
        default:
            break;
    }
    return 0;
}

// Owns the component instance for the length of one command. Copying is disabled because two
// owners would close the same handle twice.
class Client {
public:
    explicit Client(Session* session)
        : ftp_(FTP_Init(reinterpret_cast<intptr_t>(session), &OnEvent)) {}
    ~Client() {
        if (!ftp_) return;
        // Calls FTP_Set directly rather than Set, so a failing logoff prints nothing and leaves
        // the exit code alone. It runs on every return path of Run once the instance exists,
        // including a failed logon.
        FTP_Set(ftp_, TESSARO_FTP_ACTION, 0, TESSARO_FTP_ACTION_LOGOFF, 0);
        FTP_Close(ftp_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Valid() const { return ftp_ != nullptr; }
    // Turns the component's zero-for-success code into true. quiet suppresses the message for
    // requests whose failure is acceptable, such as the SIZE query.
    bool Set(int32_t id, intptr_t value, bool quiet = false) {
        const intptr_t code = FTP_Set(ftp_, id, 0, value, 0);
        if (code != 0 && !quiet) {
            const char* error = FTP_GetLastError(ftp_);
            std::fprintf(stderr, "tessaro ftp: [%ld] %s\n", static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    // Passes the string's own buffer as an integer. Some callers give a temporary, which lives
    // only until the end of their statement.
    bool Text(int32_t id, const std::string& value, bool quiet = false) {
        return Set(id, reinterpret_cast<intptr_t>(value.c_str()), quiet);
    }
    bool Act(int action) { return Set(TESSARO_FTP_ACTION, action); }
    std::string Reply() {
        const char* p =
            reinterpret_cast<const char*>(FTP_Get(ftp_, TESSARO_FTP_SERVER_REPLY, 0, nullptr));
        return p ? p : "";
    }

private:
    TessaroInstance* ftp_;
};

// Returns -1 when the file cannot be opened, the same value Session uses for an unknown size; the
// upload itself then reports the problem.
int64_t LocalSize(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// Tries the sources in order: the fixed anonymous password, the environment, then a prompt. A
// variable that is set but empty still counts as set.
bool Password(const Url& url, const std::string& user, std::string* password) {
    if (user == kAnonymousUser) {
        *password = kAnonymousPassword;
        return true;
    }
    if (const char* fromEnvironment = std::getenv(kPasswordVariable)) {
        *password = fromEnvironment;
        return true;
    }
    const std::string prompt = "Password for " + user + "@" + url.host + ": ";
    if (ReadSecret(prompt.c_str(), password)) return true;
    std::fprintf(stderr, "tessaro ftp: no terminal to ask for the password; set %s\n",
                 kPasswordVariable);
    return false;
}

int Run(const std::string& command, const MailOptions& options) {
    const auto& args = options.positional;
    const bool put = command == "put";
    const size_t needed = put || command == "mv" ? 2 : 1;
    // get alone takes an optional extra argument, the local name, so it accepts one or two; put
    // and mv need exactly two, the others exactly one.
    if (args.size() < needed || args.size() > needed + (command == "get" ? 1 : 0)) {
        return UsageError("ftp");
    }
    Url url;
    // put names the local file first, so its URL is the second argument.
    if (const std::string error = ParseUrl(put ? args[1] : args[0], &url); !error.empty()) {
        std::fprintf(stderr, "tessaro ftp: %s\n", error.c_str());
        return 2;
    }
    std::string user = options.Get("user", url.user);
    if (user.empty()) user = kAnonymousUser;
    std::string password;
    // Asked for before the instance exists, so no server connection sits idle while the user
    // types.
    if (!Password(url, user, &password)) return 1;

    // Declared before the Client so that it is destroyed after it: the logoff in the destructor
    // may still raise events that use this object.
    Session session;
    session.trace = options.Has("trace");
    session.names = options.Has("names");
    session.progress = IsTerminal(stderr);
    Client ftp(&session);
    if (!ftp.Valid()) {
        std::fprintf(stderr, "tessaro ftp: could not create the instance\n");
        return 1;
    }
    // The chain stops at the first setting that is refused, and Set has already printed the
    // reason.
    if (!ftp.Text(TESSARO_FTP_REMOTE_HOST, url.host) ||
        !ftp.Set(TESSARO_FTP_REMOTE_PORT, url.port) || !ftp.Text(TESSARO_FTP_USER, user) ||
        !ftp.Text(TESSARO_FTP_PASSWORD, password) ||
        !ftp.Set(TESSARO_FTP_PASSIVE, options.Has("active") ? 0 : 1) ||
        !ftp.Set(TESSARO_FTP_TRANSFER_TYPE, options.Has("ascii") ? 1 : 2))
        return 1;
    password.assign(password.size(), '\0');
    if (!ftp.Act(TESSARO_FTP_ACTION_LOGON)) return 1;

    if (command == "ls") {
        if (!ftp.Text(TESSARO_FTP_REMOTE_FILE, url.path)) return 1;
        return ftp.Act(session.names ? TESSARO_FTP_ACTION_LIST_NAMES
                                     : TESSARO_FTP_ACTION_LIST_DIRECTORY)
                   ? 0
                   : 1;
    }
    if (command == "get") {
        // Checked because BaseName would give an empty local name for such a path.
        if (url.path.empty() || url.path.back() == '/') {
            std::fprintf(stderr, "tessaro ftp: the URL names no file\n");
            return 2;
        }
        // The local name is the user's: given, or the last part of the URL they typed.
        const std::string local = args.size() > 1 ? args[1] : BaseName(url.path);
        if (!ftp.Text(TESSARO_FTP_REMOTE_FILE, url.path)) return 1;
        // The size, for a percentage; a server that does not tell it only loses that.
        if (session.progress && ftp.Text(TESSARO_FTP_COMMAND, "SIZE " + url.path, true)) {
            const std::string reply = ftp.Reply();
            // The reply carries the size after its code: "213 1048576" gives 1048576. Any other
            // reply leaves size at -1.
            if (reply.compare(0, 4, "213 ") == 0) session.size = std::atoll(reply.c_str() + 4);
        }
        if (local == "-") {
            session.out = stdout;
            return ftp.Text(TESSARO_FTP_LOCAL_FILE, "") && ftp.Act(TESSARO_FTP_ACTION_DOWNLOAD) ? 0
                                                                                                : 1;
        }
        return ftp.Text(TESSARO_FTP_LOCAL_FILE, local) && ftp.Act(TESSARO_FTP_ACTION_DOWNLOAD) ? 0
                                                                                               : 1;
    }
    if (put) {
        std::string remote = url.path;
        // A missing or directory-like remote path takes the local file's name, so "in/" and
        // "docs/a.txt" give "in/a.txt".
        if (remote.empty() || remote.back() == '/') remote += BaseName(args[0]);
        session.size = LocalSize(args[0]);
        return ftp.Text(TESSARO_FTP_LOCAL_FILE, args[0]) &&
                       ftp.Text(TESSARO_FTP_REMOTE_FILE, remote) &&
                       ftp.Act(TESSARO_FTP_ACTION_UPLOAD)
                   ? 0
                   : 1;
    }
    if (!ftp.Text(TESSARO_FTP_REMOTE_FILE, url.path)) return 1;
    if (command == "mkdir") return ftp.Act(TESSARO_FTP_ACTION_MAKE_DIRECTORY) ? 0 : 1;
    if (command == "rm") return ftp.Act(TESSARO_FTP_ACTION_DELETE) ? 0 : 1;
    // mv: a bare new name stays in the same directory.
    std::string target = args[1];
    // With path "pub/a.txt" the slash is at 3, so a target of "b.txt" becomes "pub/b.txt". A
    // target containing a slash is used as given, and unlike the URL it is not percent-decoded.
    const size_t slash = url.path.find_last_of('/');
    if (target.find('/') == std::string::npos && slash != std::string::npos)
        target = url.path.substr(0, slash + 1) + target;
    return ftp.Text(TESSARO_FTP_RENAME_TO, target) && ftp.Act(TESSARO_FTP_ACTION_RENAME) ? 0 : 1;
}

}  // namespace

int RunFtp(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    if (command != "ls" && command != "get" && command != "put" && command != "mkdir" &&
        command != "rm" && command != "mv") {
        return UsageError("ftp");
    }
    // argv + 1 is valid here, because a missing command became an empty string and was refused
    // above.
    const MailOptions options(argc - 1, argv + 1, {"active", "ascii", "names", "trace"});
    if (!options.error.empty()) {
        std::fprintf(stderr, "tessaro ftp: %s\n", options.error.c_str());
        return UsageError("ftp");
    }
    return Run(command, options);
}

}  // namespace tessaro::cli
