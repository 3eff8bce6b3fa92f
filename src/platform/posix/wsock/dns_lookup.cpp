#include "platform/posix/wsock/dns_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/posix/resolver_settings.h"
#include "platform/winsock_api.h"

namespace tessaro::wsock {
namespace {

// The hosts file was asked before: the channel only asks name servers.
char kDnsOnly[] = "b";

void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
}

int ErrorFromStatus(int status) {
    switch (status) {
        case ARES_SUCCESS:
            return 0;
        case ARES_ENOTFOUND:
        case ARES_EBADNAME:
            return ws::kWsaHostNotFound;
        case ARES_ENODATA:
            return ws::kWsaNoData;
        case ARES_ETIMEOUT:
        case ARES_ECONNREFUSED:
        case ARES_ESERVFAIL:
            return ws::kWsaTryAgain;
        case ARES_ENOMEM:
            return ws::kWsaEnobufs;
        default:  // refused, format error, not implemented, a bad reply
            return ws::kWsaNoRecovery;
    }
}

// The variable lists servers as the registry value does, separated by spaces.
std::string CommaSeparated(const std::string& servers) {
    std::string out;
    size_t i = 0;
    while (i < servers.size()) {
        size_t end = servers.find(' ', i);
        if (end == std::string::npos) end = servers.size();
        if (end > i) {
            if (!out.empty()) out += ',';
            out.append(servers, i, end - i);
        }
        i = end + 1;
    }
    return out;
}

// Channels whose query ended, kept per thread for the next look-up: making one reads the
// resolver configuration and costs more than a query to a near name server. They are
// dropped when the settings change.
class ChannelPool {
public:
    ~ChannelPool() { Drop(); }
    ares_channel Take() {
        const std::string now = platform::posix::ResolverFingerprint();
        if (now != fingerprint_) {
            Drop();
            fingerprint_ = now;
        }
        if (idle_.empty()) return Open();
        ares_channel channel = idle_.back();
        idle_.pop_back();
        return channel;
    }
    void GiveBack(ares_channel channel) {
        if (idle_.size() < kMaxIdleChannels)
            idle_.push_back(channel);
        else
            ares_destroy(channel);
    }

private:
    static constexpr size_t kMaxIdleChannels = 128;

    void Drop() {
        for (ares_channel channel : idle_) ares_destroy(channel);
        idle_.clear();
    }
    static ares_channel Open();

    std::string fingerprint_;
    std::vector<ares_channel> idle_;
};

ChannelPool& Pool() {
    static thread_local ChannelPool pool;
    return pool;
}

ares_channel ChannelPool::Open() {
    InitialiseLibrary();
    ares_options options{};
    options.lookups = kDnsOnly;
    // The system resolver's waits: c-ares reads other words for them than resolv.conf's.
    const platform::posix::ResolverTimes times = platform::posix::ResolverTimeouts();
    options.timeout = times.timeoutMs;
    options.tries = times.attempts;
    ares_channel channel = nullptr;
    if (ares_init_options(&channel, &options,
                          ARES_OPT_LOOKUPS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS)
        return nullptr;
    std::string servers;
    if (platform::posix::NameServerOverride(&servers)) {
        const std::string list = CommaSeparated(servers);
        const int status = list.empty() ? ares_set_servers(channel, nullptr)
                                        : ares_set_servers_csv(channel, list.c_str());
        if (status != ARES_SUCCESS) {
            ares_destroy(channel);
            return nullptr;
        }
    }
    return channel;
}

}  // namespace

DnsLookup::~DnsLookup() {
    if (!channel_) return;
    // A query that ended leaves its channel idle, for the next. Destroying the channel of one
    // that goes on cancels it; the callback sees that and records nothing.
    if (done_)
        Pool().GiveBack(channel_);
    else
        ares_destroy(channel_);
}

int DnsLookup::Open() {
    channel_ = Pool().Take();
    return channel_ ? 0 : ws::kWsaEnobufs;
}

int DnsLookup::StartByName(const std::string& name) {
    if (const int error = Open()) return error;
    ares_gethostbyname(channel_, name.c_str(), AF_INET, &DnsLookup::OnHost, this);
    return 0;
}

int DnsLookup::StartByAddress(uint32_t address) {
    if (const int error = Open()) return error;
    ares_gethostbyaddr(channel_, &address, sizeof address, AF_INET, &DnsLookup::OnHost, this);
    return 0;
}

void DnsLookup::OnHost(void* self, int status, int, hostent* host) {
    // The channel's destruction (a cancelled request) ends the query with nothing to tell.
    if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED) return;
    static_cast<DnsLookup*>(self)->Finish(status, host);
}

void DnsLookup::Finish(int status, const hostent* host) {
    done_ = true;
    error_ = ErrorFromStatus(status);
    if (error_ || !host) {
        if (!error_) error_ = ws::kWsaNoRecovery;
        return;
    }
    answer_.name = host->h_name ? host->h_name : "";
    answer_.aliases.clear();
    for (char** a = host->h_aliases; a && *a; ++a) answer_.aliases.push_back(*a);
    answer_.addresses.clear();
    if (host->h_addrtype == AF_INET && host->h_length == sizeof(uint32_t))
        for (char** a = host->h_addr_list; a && *a; ++a) {
            uint32_t address;
            std::memcpy(&address, *a, sizeof address);
            answer_.addresses.push_back(address);
        }
}

void DnsLookup::Prepare(std::vector<pollfd>& fds, int* timeoutMs) const {
    if (!channel_ || done_) return;
    ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
    const int bits = ares_getsock(channel_, sockets, ARES_GETSOCK_MAXNUM);
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
        short events = 0;
        if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
        if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
        if (events) fds.push_back(pollfd{sockets[i], events, 0});
    }
    timeval limit{};
    timeval* next = nullptr;
    if (*timeoutMs >= 0) {
        limit.tv_sec = *timeoutMs / 1000;
        limit.tv_usec = (*timeoutMs % 1000) * 1000;
        next = &limit;
    }
    timeval wait{};
    if (const timeval* t = ares_timeout(channel_, next, &wait)) {
        // Rounded up: waking a little early would only spin.
        const long ms = t->tv_sec * 1000L + (t->tv_usec + 999) / 1000;
        *timeoutMs = static_cast<int>(std::min<long>(ms, INT_MAX));
    }
}

void DnsLookup::Process(const pollfd* fds, size_t count) {
    if (!channel_ || done_) return;
    for (size_t i = 0; i < count && !done_; ++i) {
        if (!fds[i].revents) continue;
        const bool readable = fds[i].revents & (POLLIN | POLLERR | POLLHUP);
        ares_process_fd(channel_, readable ? fds[i].fd : ARES_SOCKET_BAD,
                        (fds[i].revents & POLLOUT) ? fds[i].fd : ARES_SOCKET_BAD);
    }
    // Time-outs and retries.
    if (!done_) ares_process_fd(channel_, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

int DnsLookup::Wait() {
    std::vector<pollfd> fds;
    while (!done_) {
        fds.clear();
        int timeout = -1;
        Prepare(fds, &timeout);
        if (fds.empty() && timeout < 0) {  // nothing to wait for: c-ares has given up
            Finish(ARES_ESERVFAIL, nullptr);
            break;
        }
        ::poll(fds.data(), fds.size(), timeout);
        Process(fds.data(), fds.size());
    }
    return error_;
}

}  // namespace tessaro::wsock
