// One host look-up by DNS through c-ares, on a channel of its own: its sockets join the poll of
// whoever drives it (the message wait for the asynchronous requests, a loop of its own for the
// blocking entries), and destroying it cancels the query. No thread is involved.
//
// The name servers are TESSARO_NAMESERVER's when that is set, else those of /etc/resolv.conf,
// with its search domains; the time-out per try and the tries are the system resolver's
// (platform/posix/resolver_settings.h). The hosts file is not read here: the caller asks it
// first (hosts_file.h).
#pragma once

#include <ares.h>
#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/wsock/host_answer.h"

namespace tessaro::wsock {

class DnsLookup {
public:
    DnsLookup() = default;
    ~DnsLookup();
    DnsLookup(const DnsLookup&) = delete;
    DnsLookup& operator=(const DnsLookup&) = delete;

    // Sends the query for an IPv4 address of `name`, or for the name of `address` (network
    // order). 0, or the Winsock error when no query can be made; the answer may be there at
    // once (a dotted name, a name the resolver refuses).
    int StartByName(const std::string& name);
    int StartByAddress(uint32_t address);

    bool Done() const { return done_; }
    // 0 or the Winsock error of the look-up; valid once Done.
    int Error() const { return error_; }
    const HostAnswer& Answer() const { return answer_; }

    // Appends the descriptors the query waits on; lowers *timeoutMs to its next time-out.
    void Prepare(std::vector<pollfd>& fds, int* timeoutMs) const;
    // Handles what became ready among `fds` (the descriptors Prepare appended) and the
    // query's time-outs.
    void Process(const pollfd* fds, size_t count);
    // Drives the query to its end on the calling thread: the blocking entries.
    int Wait();

private:
    int Open();
    void Finish(int status, const hostent* host);
    static void OnHost(void* self, int status, int timeouts, hostent* host);

    ares_channel channel_ = nullptr;
    bool done_ = false;
    int error_ = 0;
    HostAnswer answer_;
};

}  // namespace tessaro::wsock
