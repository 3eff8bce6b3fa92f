// The IMAP server of the suites (dovecot.peer.sh, "dovecot_imap"): dovecot with prepared
// mailboxes (imap_mailbox.py). Users ann (three messages: a multipart one with an attachment
// and a forwarded multipart message, a multipart one forwarding a one-part message, a plain
// 8-bit one; never changed), app, mbx and flg (changed by the tests of APPEND, of mailbox
// management and of flags); each password is the user name followed by "pw".
#pragma once

#include <string>

#include "peers/peers.h"

namespace tessaro::test {

class ImapPeer : public Peer {
public:
    ImapPeer() : Peer("dovecot_imap") {}
    static std::string PasswordOf(const std::string& user) { return user + "pw"; }
    // Message n (from 1) of `user` exactly as it was put into the mailbox, and its internal
    // date as the server shows it.
    std::string SourcePath(const std::string& user, int n) const {
        return LocalPath("imap/src/" + user + "/" + std::to_string(n) + ".eml");
    }
    std::string DatePath(const std::string& user, int n) const {
        return LocalPath("imap/src/" + user + "/" + std::to_string(n) + ".date");
    }
};

}  // namespace tessaro::test
