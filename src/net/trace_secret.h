// Secrets kept out of the protocol trace. A command line is traced as it is sent except for
// its secret: the password of PASS, LOGIN and AUTHINFO PASS, the account of ACCT, the initial
// response of AUTH, AUTHENTICATE and AUTHINFO SASL, and every line sent in answer to an
// authentication challenge. Verbs count in any case and after leading blanks, as servers take them;
// an IMAP tag before LOGIN or AUTHENTICATE is passed over. The line itself always goes out
// unchanged.
#pragma once

#include <cstddef>

namespace tessaro {

// What a trace shows in place of a secret.
inline constexpr const char* kTraceSecretMask = "********";

// Where the secret of a command line begins, or `length` when it carries none.
size_t SecretOffset(const char* line, size_t length);
// The line opens an authentication exchange (AUTH, AUTHENTICATE, AUTHINFO SASL): the lines
// that answer its challenges are secret.
bool OpensAuthentication(const char* line, size_t length);
// A reply line that asks for the next authentication step: "334" (SMTP), "383" (NNTP), or
// "+" alone or followed by a blank (POP, IMAP).
bool IsAuthenticationChallenge(const char* reply, size_t length);

// The trace side of one connection's command lines: knows when an authentication exchange is
// open, so that the answers to its challenges are masked whole.
class TraceSecretMask {
public:
    // Masks the trace text of a command line in place: `text` holds `length` characters and
    // has room for `limit` and a NUL. Returns the new length.
    size_t Command(char* text, size_t length, size_t limit);
    // Each reply line the command got, in order.
    void Reply(const char* line, size_t length);
    // A new connection: no exchange is open.
    void Reset() { open_ = challenged_ = false; }

private:
    bool open_ = false;        // an authentication exchange runs
    bool challenged_ = false;  // and its last reply asked for an answer
};

}  // namespace tessaro
