// The remote terminal and command servers of the suites (inetd.peer.sh): one inetd serving
// telnetd, in.rexecd and in.rshd on three ports in a row, all logging on an OS account of the
// suite whose .rhosts lets that user and root on localhost in through rsh.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "peers/peers.h"

namespace tessaro::test {

class InetdPeer : public Peer {
public:
    static constexpr const char* kPassword = "tsremotepw";
    InetdPeer() : Peer("inetd") {
        std::ifstream in(LocalPath("inetd/user"));
        std::getline(in, user_);
    }
    uint16_t TelnetPort() const { return Port(); }
    uint16_t RexecPort() const { return static_cast<uint16_t>(Port() + 1); }
    uint16_t RshPort() const { return static_cast<uint16_t>(Port() + 2); }
    // The account's name (tsremote0 to tsremote9).
    const std::string& User() const { return user_; }

private:
    std::string user_;
};

}  // namespace tessaro::test
