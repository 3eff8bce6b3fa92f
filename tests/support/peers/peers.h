// Real servers on loopback for the suites that talk to them. The servers run natively,
// started around a suite by peers.sh (see peers.cmake: tessaro_add_peer_test); a test finds
// them through the state the script leaves in TESSARO_PEERS_DIR, which works the same for a
// native test and for a Windows test under Wine.
#pragma once

#include <cstdint>
#include <string>

namespace tessaro::test {

class Peer {
public:
    // Reads what the fixture script recorded for the peer `name` (smtp, smtp_noehlo, nginx).
    explicit Peer(const std::string& name);

    bool Available() const { return port_ != 0; }
    // Why the peer cannot be used: not installed, or not started for this process.
    const std::string& SkipReason() const { return reason_; }
    uint16_t Port() const { return port_; }
    // The server's temp dir as the native side names it.
    const std::string& Directory() const { return directory_; }
    // A path inside that dir as this process can open it (under Wine: on drive Z:).
    std::string LocalPath(const std::string& relative) const;

private:
    uint16_t port_ = 0;
    std::string directory_;
    std::string reason_;
};

// aiosmtpd with the suite's handler: greets as mail.example.com, stores every message as
// raw bytes (with X-Helo, X-Mail-From and X-Rcpt-To lines first) in MessagePath(n), and takes
// AUTH PLAIN and LOGIN for kUser/kPassword.
class SmtpPeer : public Peer {
public:
    static constexpr const char* kHostName = "mail.example.com";
    static constexpr const char* kUser = "smtpuser";
    static constexpr const char* kPassword = "smtppw";
    explicit SmtpPeer(bool refuseEhlo = false) : Peer(refuseEhlo ? "smtp_noehlo" : "smtp") {}
    // The n-th stored message (from 1), as this process can open it.
    std::string MessagePath(int n) const;
};

// nginx serving a static root with /dav/ (PUT, DELETE, ...), /private/ (Basic auth
// webuser:webpw, holding secret.txt), /post, /info and, when the module is installed, /echo
// (the request body) and /request (the request's head and body exactly as received).
class NginxPeer : public Peer {
public:
    // The body of /index.html.
    static constexpr const char* kIndexBody = "Tessaro test page\r\nsecond line\r\n";
    static constexpr const char* kSecretBody = "behind the realm\n";
    NginxPeer() : Peer("nginx") {}
};

}  // namespace tessaro::test

// Skips the current test, with the reason printed, when the peer is not there.
#define TESSARO_SKIP_WITHOUT(peer) \
    if (!(peer).Available()) GTEST_SKIP() << (peer).SkipReason()
