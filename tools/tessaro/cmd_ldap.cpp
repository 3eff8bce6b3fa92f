// `tessaro ldap search`: a directory search through the LDAP component, printed as LDIF the
// way the usual command-line searcher prints it with -LLL (values that are not plain ASCII in
// base64, lines folded at 78 columns, a blank line after each entry).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "mail_options.h"
#include "tessaro/tessaro.h"

namespace tessaro::cli {
namespace {

// A password is never an argument: other users of the machine can read a command line.
constexpr const char* kPasswordVariable = "TESSARO_LDAP_PASSWORD";
// Counts the leading space of a continuation line, which therefore carries 77 characters of
// content.
constexpr size_t kLdifLineWidth = 78;
constexpr double kDefaultTimeout = 30;
// Both markers are negative to stay apart from LDAP result codes, which start at 0 for success.
constexpr int kNoResult = -1;
constexpr int kNotSent = -2;

// Encodes three bytes as four characters and pads the remainder with '=': "Man" gives "TWFu", and
// "M" gives "TQ==".
std::string Base64(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size rather than i < size - 2, because the unsigned subtraction would
    // wrap for inputs shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(v >> shift) & 63];
    }
    // One or two bytes are left. For "M" (0x4D) v is 0x4D0000, whose top two groups are 19 and 16,
    // 'T' and 'Q'; the third character is '=' unless a second byte exists.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A value that LDIF may show as it is: printable ASCII that does not begin with a space, a
// colon or '<', and does not end with a space.
bool Plain(const std::string& v) {
    // Also protects v[0] and v.back() below, which need at least one character.
    if (v.empty()) return true;
    if (v[0] == ' ' || v[0] == ':' || v[0] == '<' || v.back() == ' ') return false;
    // The unsigned type matters: with a signed char, UTF-8 bytes would be negative. Line breaks
    // fall below 0x20, so a value cannot start a new line of output by itself.
    for (unsigned char c : v)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// A double colon marks a base64 value for the reader of the LDIF. A line of 160 characters is
// written as 78, then 77, then 5, with a space before each continuation; one of exactly 78 is not
// folded.
void PrintLine(const std::string& type, const std::string& value) {
    const std::string line = Plain(value) ? type + ": " + value : type + ":: " + Base64(value);
    std::fwrite(line.data(), 1, std::min(line.size(), kLdifLineWidth), stdout);
    for (size_t at = kLdifLineWidth; at < line.size(); at += kLdifLineWidth - 1) {
        std::fputs("\n ", stdout);
        std::fwrite(line.data() + at, 1, std::min(line.size() - at, kLdifLineWidth - 1), stdout);
    }
    std::fputs("\n", stdout);
}

// Carries the outcome of a request from OnEvent to Directory::Run and Search. The texts are
// copies, so they remain usable after the event returns.
struct Session {
    TessaroInstance* ldap = nullptr;
    int waitFor = 0;  // the message identifier whose result ends the wait
    int result = kNoResult;
    std::string description;
    std::string matchedDn;
};

intptr_t TESSARO_CALL OnEvent(intptr_t cookie, int32_t event, int32_t, intptr_t* values, int32_t*) {
    auto* s = reinterpret_cast<Session*>(cookie);
    const auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(values[i])); };
    switch (event) {
        case TESSARO_LDAP_SEARCH_RESULT: {
            PrintLine("dn", text(1));
            // The attributes of the current entry are read from the component while its event is
            // being handled, one row per value.
            const intptr_t rows = LDAP_Get(s->ldap, TESSARO_LDAP_ATTR_COUNT, 0, nullptr);
            std::string type;
            for (int32_t i = 0; i < rows; ++i) {
                const auto* t = reinterpret_cast<const char*>(
                    LDAP_Get(s->ldap, TESSARO_LDAP_ATTR_TYPE, i, nullptr));
                const auto* v = reinterpret_cast<const char*>(
                    LDAP_Get(s->ldap, TESSARO_LDAP_ATTR_VALUE, i, nullptr));
                // An empty type means another value of the attribute above, so the last one seen
                // is repeated: rows ("mail", a) and ("", b) print as two mail lines.
                if (t && *t) type = t;
                PrintLine(type, v ? v : "");
            }
            std::fputs("\n", stdout);
            break;
        }
        case TESSARO_LDAP_RESULT:
        case TESSARO_LDAP_SEARCH_COMPLETE:
            // Results for other requests are ignored, so a late answer cannot end the wait for a
            // newer one. Only the low 16 bits are compared: 0x10002 and 2 match.
            if ((values[0] & 0xFFFF) == (s->waitFor & 0xFFFF)) {
                s->result = static_cast<int>(values[2]);
                s->matchedDn = text(1);
                s->description = text(3);
            }
            break;
        case TESSARO_LDAP_ERROR:
            std::fprintf(stderr, "tessaro ldap: error %ld: %s\n", static_cast<long>(values[0]),
                         text(1).c_str());
            break;
        default:
            break;
    }
    return 0;
}

// Owns the instance and turns the event-driven component into blocking calls. It keeps a pointer
// to the Session, which must outlive it.
class Directory {
public:
    explicit Directory(Session* session)
        : session_(session), ldap_(LDAP_Init(reinterpret_cast<intptr_t>(session), &OnEvent)) {
        // OnEvent needs the handle to read attributes, so it is stored before any search can be
        // started.
        session_->ldap = ldap_;
    }
    ~Directory() {
        if (!ldap_) return;
        // Goes around Set so that a failed unbind prints nothing during cleanup.
        LDAP_Set(ldap_, TESSARO_LDAP_ACTION, 0, TESSARO_LDAP_ACTION_UNBIND, 0);
        LDAP_Close(ldap_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    bool Valid() const { return ldap_ != nullptr; }
    // Takes the value before the index, the opposite of LDAP_Set, so that the index can be left
    // out.
    bool Set(int32_t id, intptr_t value, int32_t index = 0) {
        const intptr_t code = LDAP_Set(ldap_, id, index, value, 0);
        if (code != 0) {
            const char* error = LDAP_GetLastError(ldap_);
            std::fprintf(stderr, "tessaro ldap: [%ld] %s\n", static_cast<long>(code),
                         error ? error : "");
        }
        return code == 0;
    }
    bool Text(int32_t id, const std::string& value, int32_t index = 0) {
        return Set(id, reinterpret_cast<intptr_t>(value.c_str()), index);
    }
    // Sends `action` and pumps until its result arrives: the result code, kNotSent, or
    // kNoResult when none came in time.
    int Run(int action, double seconds) {
        // The identifier is read before the action is sent, and result is cleared before it too,
        // so an answer that arrives while Set is still running is recognised and kept.
        session_->waitFor = static_cast<int>(LDAP_Get(ldap_, TESSARO_LDAP_MESSAGE_ID, 0, nullptr));
        session_->result = kNoResult;
        if (!Set(TESSARO_LDAP_ACTION, action)) return kNotSent;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Events are delivered by pumping, so the result can change inside the loop. A zero from
        // LDAP_DoEvents ends it early, which means kNoResult can be returned before the deadline.
        while (session_->result == kNoResult && std::chrono::steady_clock::now() < deadline)
            if (LDAP_DoEvents(ldap_) == 0) break;
        return session_->result;
    }

private:
    Session* session_;
    TessaroInstance* ldap_;
};

// The bind password: the first line of --password-file, else the environment's.
bool Password(const MailOptions& options, std::string* password) {
    if (options.Has("password")) {
        std::fprintf(stderr, "tessaro ldap: the password comes from %s or --password-file\n",
                     kPasswordVariable);
        return false;
    }
    // Without the file option an unset variable gives an empty password instead of a prompt.
    if (!options.Has("password-file")) {
        const char* fromEnvironment = std::getenv(kPasswordVariable);
        *password = fromEnvironment ? fromEnvironment : "";
        return true;
    }
    FILE* file = std::fopen(options.Get("password-file").c_str(), "rb");
    if (!file) {
        std::fprintf(stderr, "tessaro ldap: cannot read %s\n",
                     options.Get("password-file").c_str());
        return false;
    }
    int c;
    // Stopping at either line-end character handles files with LF, CRLF or no final newline alike.
    // Characters are appended, so the caller must pass in an empty string.
    while ((c = std::fgetc(file)) != EOF && c != '\n' && c != '\r')
        *password += static_cast<char>(c);
    std::fclose(file);
    return true;
}

// Expects the base, the filter and then any attribute names. Returns the LDAP result code as the
// exit code once the server has answered, so 0 means success and 49, for example, refused
// credentials.
int Search(const MailOptions& options) {
    const std::vector<std::string>& args = options.positional;
    const std::string scope = options.Get("scope", "sub");
    // An unknown scope also maps to 2 here, but the check that follows refuses it before the value
    // is used.
    const int scopeValue = scope == "base" ? 0 : scope == "one" ? 1 : 2;
    if (args.size() < 2 || (scope != "base" && scope != "one" && scope != "sub")) {
        return UsageError("ldap");
    }
    std::string password;
    if (!Password(options, &password)) return 2;
    // The limit applies to the bind and the search separately, so with the default of 30 the two
    // waits can add up to 60 seconds.
    const double timeout = options.Has("timeout")
                               ? std::strtod(options.Get("timeout").c_str(), nullptr)
                               : kDefaultTimeout;
    // Must come before the Directory, whose destructor still uses the instance that reports to
    // this object.
    Session session;
    Directory ldap(&session);
    if (!ldap.Valid()) {
        std::fprintf(stderr, "tessaro ldap: could not create the instance\n");
        return 1;
    }
    if (!ldap.Text(TESSARO_LDAP_REMOTE_HOST, options.Get("host", "127.0.0.1")) ||
        !ldap.Set(TESSARO_LDAP_REMOTE_PORT, options.Number("port", 389)) ||
        !ldap.Text(TESSARO_LDAP_DN, options.Get("bind")) ||
        !ldap.Text(TESSARO_LDAP_PASSWORD, password))
        return 1;
    // An explicit bind: the one a search makes by itself would name the base as the binder.
    int code = ldap.Run(TESSARO_LDAP_ACTION_BIND, timeout);
    if (code == kNotSent) return 1;
    if (code == kNoResult) {
        std::fprintf(stderr, "tessaro ldap: no answer to the bind within %g seconds\n", timeout);
        return 1;
    }
    if (code != 0) {
        std::fprintf(stderr, "ldap_bind: %s (%d)\n", session.description.c_str(), code);
        return code;
    }
    // The DN setting held the binder's name until now and is reused for the search base, so it may
    // be replaced only after the bind has finished. The subtraction cannot wrap because at least
    // two arguments were required above.
    if (!ldap.Text(TESSARO_LDAP_DN, args[0]) || !ldap.Text(TESSARO_LDAP_SEARCH_FILTER, args[1]) ||
        !ldap.Set(TESSARO_LDAP_SEARCH_SCOPE, scopeValue) ||
        !ldap.Set(TESSARO_LDAP_ATTR_COUNT, static_cast<intptr_t>(args.size() - 2)))
        return 1;
    // Attribute indexes start at 0 while the names start at the third argument: with base, filter,
    // cn and mail the count is 2, cn gets index 0 and mail index 1.
    for (size_t i = 2; i < args.size(); ++i)
        if (!ldap.Text(TESSARO_LDAP_ATTR_TYPE, args[i], static_cast<int32_t>(i - 2))) return 1;
    // Entries are printed by OnEvent during this call, so output may already exist when the result
    // turns out to be an error, for instance after a size limit.
    code = ldap.Run(TESSARO_LDAP_ACTION_SEARCH, timeout);
    if (code == kNotSent) return 1;
    if (code == kNoResult) {
        std::fprintf(stderr, "tessaro ldap: no result within %g seconds\n", timeout);
        return 1;
    }
    if (code != 0) {
        std::fprintf(stderr, "%s (%d)\n", session.description.c_str(), code);
        // The server reports the part of the base it could find, which helps when the base itself
        // does not exist.
        if (!session.matchedDn.empty())
            std::fprintf(stderr, "Matched DN: %s\n", session.matchedDn.c_str());
    }
    return code;
}

}  // namespace

int RunLdap(int argc, char** argv) {
    const std::string command = argc >= 1 ? argv[0] : "";
    if (command != "search") {
        return UsageError("ldap");
    }
    const MailOptions options(argc - 1, argv + 1, {});
    if (!options.error.empty()) {
        // Prints the specific error together with the usage text and returns 2 itself, instead of
        // going through UsageError.
        std::fprintf(stderr, "tessaro ldap: %s\n%s", options.error.c_str(), UsageOf("ldap"));
        return 2;
    }
    return Search(options);
}

}  // namespace tessaro::cli
