// The POP3 server of the suites (dovecot.peer.sh): dovecot with prepared mailboxes. Users
// alice (three messages: a small one with folded headers and dot lines, a large one, one of
// twelve body lines; never changed), dele and rset (changed by the tests of those commands),
// bob (empty), odd (a message that is all header, one whose first header line begins with a
// dot) and many (kManyMessages small messages); each password is the user name followed by
// "pw".
#pragma once

#include <string>

#include "peers/peers.h"

namespace tessaro::test {

class PopPeer : public Peer {
public:
    static constexpr const char* kGreeting = "+OK Dovecot (Debian) ready.";
    // Messages of user many: more than 16 bits hold. Message n is "Subject: n", an empty line
    // and the line "n".
    static constexpr int kManyMessages = 65537;
    PopPeer() : Peer("dovecot") {}
    static std::string PasswordOf(const std::string& user) { return user + "pw"; }
    // Message n (from 1) of `user` exactly as it was put into the mailbox.
    std::string SourcePath(const std::string& user, int n) const {
        return LocalPath("pop/src/" + user + "/" + std::to_string(n) + ".eml");
    }
};

}  // namespace tessaro::test
