#include "net/trace_secret.h"

#include <cstring>

namespace tessaro {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of a command line, read one after the other.
class Words {
public:
    Words(const char* line, size_t length) : line_(line), length_(length) {}

    // Skips blanks, then takes the next word; false at the end of the line.
    bool Next() {
        while (at_ < length_ && IsBlank(line_[at_])) ++at_;
        start_ = at_;
        while (at_ < length_ && !IsBlank(line_[at_])) ++at_;
        return at_ > start_;
    }
    // The word taken last is `word`, in any case.
    bool Is(const char* word) const {
        const size_t n = std::strlen(word);
        if (at_ - start_ != n) return false;
        for (size_t i = 0; i < n; ++i) {
            char c = line_[start_ + i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != word[i]) return false;
        }
        return true;
    }
    // Where the rest after the current word begins (its blanks skipped), or the line's length
    // when nothing follows.
    size_t Rest() const {
        size_t at = at_;
        while (at < length_ && IsBlank(line_[at])) ++at;
        return at;
    }

private:
    const char* line_;
    size_t length_;
    size_t at_ = 0;
    size_t start_ = 0;
};

// Where the secret of the line begins (the line's length when it has none); `opens` tells
// whether the command starts an authentication exchange.
size_t Secret(const char* line, size_t length, bool* opens) {
    Words words(line, length);
    *opens = false;
    // After the current word and `visible` more (a mechanism, a user name).
    auto after = [&](int visible) {
        for (int i = 0; i < visible; ++i)
            if (!words.Next()) return length;
        return words.Rest();
    };
    if (!words.Next()) return length;
    // FTP's account information is a password as often as not.
    if (words.Is("PASS") || words.Is("ACCT")) return after(0);
    if (words.Is("AUTH")) {
        *opens = true;
        return after(1);
    }
    if (words.Is("AUTHINFO")) {
        if (!words.Next()) return length;
        // FTP's account information is a password as often as not.
        if (words.Is("PASS") || words.Is("ACCT")) return after(0);
        if (words.Is("SASL")) {
            *opens = true;
            return after(1);
        }
        return length;
    }
    // LOGIN and AUTHENTICATE may follow an IMAP tag.
    for (int word = 0; word < 2; ++word) {
        if (words.Is("LOGIN")) return after(1);
        if (words.Is("AUTHENTICATE")) {
            *opens = true;
            return after(1);
        }
        if (!words.Next()) break;
    }
    return length;
}

}  // namespace

size_t SecretOffset(const char* line, size_t length) {
    bool opens = false;
    return Secret(line, length, &opens);
}

bool OpensAuthentication(const char* line, size_t length) {
    bool opens = false;
    Secret(line, length, &opens);
    return opens;
}

bool IsAuthenticationChallenge(const char* reply, size_t length) {
    if (length >= 1 && reply[0] == '+') return length == 1 || IsBlank(reply[1]);
    if (length < 3 || (length > 3 && reply[3] != ' ')) return false;
    return std::strncmp(reply, "334", 3) == 0 || std::strncmp(reply, "383", 3) == 0;
}

size_t TraceSecretMask::Command(char* text, size_t length, size_t limit) {
    const bool answer = open_ && challenged_;
    challenged_ = false;
    size_t from;
    if (answer) {
        from = 0;  // the whole line is the answer
    } else {
        from = Secret(text, length, &open_);
    }
    if (from >= length) return length;
    size_t n = from;
    for (const char* p = kTraceSecretMask; *p && n < limit; ++p) text[n++] = *p;
    text[n] = 0;
    return n;
}

void TraceSecretMask::Reply(const char* line, size_t length) {
    challenged_ = open_ && IsAuthenticationChallenge(line, length);
    if (!challenged_) open_ = false;
}

}  // namespace tessaro
