// WSAAsyncGet* and WSACancelAsyncRequest. A request returns a small non-zero handle at once;
// the next round of the window's message wait starts it (files answer then; a host look-up
// that needs a name server becomes a DNS query, driven by the later rounds), and its end posts
// the message with wParam = handle and lParam = MAKELONG(size of the record, error).
#include "platform/posix/wsock/async_lookup.h"

#include <chrono>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/readiness.h"
#include "platform/posix/wsock/dns_lookup.h"
#include "platform/posix/wsock/entries.h"
#include "platform/posix/wsock/errors.h"
#include "platform/posix/wsock/hosts_file.h"
#include "platform/posix/wsock/lookup.h"

namespace tessaro::wsock {
namespace {

namespace posix = platform::posix;
using Clock = std::chrono::steady_clock;

bool HandleInUse(const Provider& p, uintptr_t handle) {
    for (const auto& r : p.lookups)
        if (r.handle == handle) return true;
    return false;
}

ws::Handle Start(ws::Hwnd window, uint32_t message, LookupQuery query, char* buffer, int length) {
    if (!Started()) {
        Fail(ws::kWsaNotInitialised);
        return nullptr;
    }
    if (!platform::IsWindow(window)) {
        Fail(ws::kWsaEinval);
        return nullptr;
    }
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    uintptr_t handle;
    do {
        handle = ++p.lastLookupHandle;
    } while (handle == 0 || HandleInUse(p, handle));
    LookupRequest r;
    r.handle = handle;
    r.window = window;
    r.message = message;
    r.query = std::move(query);
    r.buffer = buffer;
    r.bufferLength = length;
    p.lookups.push_back(std::move(r));
    return reinterpret_cast<ws::Handle>(handle);
}

ws::Handle Refuse(int error) {
    Fail(error);
    return nullptr;
}

// Posts the outcome of a request: the record packed into the caller's buffer, or the error.
void Post(const LookupRequest& r, int error, const SystemRecord* answer) {
    int size = 0;
    if (!error) {
        size = Pack(*answer, r.buffer, r.bufferLength);
        if (!r.buffer || size > r.bufferLength) error = ws::kWsaEnobufs;
    }
    // The size goes with success and with a buffer too small; other failures carry 0.
    int reported = error && error != ws::kWsaEnobufs ? 0 : size;
    platform::PostMessage(r.window, r.message, static_cast<platform::WParam>(r.handle),
                          ws::MakeSelectLParam(reported, error));
}

bool IsHostLookup(const LookupQuery& q) {
    return q.kind == LookupKind::kHostByName || q.kind == LookupKind::kHostByAddr;
}

// The first round of a request: what the hosts file and the system's files answer at once,
// else a DNS query. True when the request is finished (its message posted).
bool Begin(LookupRequest& r) {
    r.started = true;
    SystemRecord answer;
    answer.kind = r.query.kind;
    if (!IsHostLookup(r.query)) {
        Post(r, Resolve(r.query, &answer), &answer);
        return true;
    }
    int error = 0;
    if (r.query.kind == LookupKind::kHostByAddr) {
        if (HostsFileByAddress(r.query.addr, &answer.hostAnswer)) {
            Post(r, 0, &answer);
            return true;
        }
        r.dns = std::make_shared<DnsLookup>();
        error = r.dns->StartByAddress(r.query.addr);
    } else {
        std::string name;
        error = HostNameToAsk(r.query, &name);
        if (!error && HostsFileByName(name, &answer.hostAnswer)) {
            Post(r, 0, &answer);
            return true;
        }
        if (!error) {
            r.dns = std::make_shared<DnsLookup>();
            error = r.dns->StartByName(name);
        }
    }
    if (error) {
        Post(r, error, nullptr);
        return true;
    }
    return false;
}

// A request whose DNS query has ended: posts it. True when it has.
bool Conclude(const LookupRequest& r) {
    if (!r.dns || !r.dns->Done()) return false;
    SystemRecord answer;
    answer.kind = r.query.kind;
    answer.hostAnswer = r.dns->Answer();
    Post(r, r.dns->Error(), &answer);
    return true;
}

// What PrepareLookups polled for the thread's queries, for the ProcessLookups of the same round:
// each query's descriptors as a range of the look-ups' part of the slice.
struct Slice {
    uintptr_t handle;
    size_t begin;
    size_t end;
};
struct Round {
    size_t first = 0;
    std::vector<Slice> slices;
    Clock::time_point timeoutsDue = Clock::time_point::max();
};

Round& ThisRound() {
    static thread_local Round round;
    return round;
}

}  // namespace

void PrepareLookups(uint64_t thread, std::vector<pollfd>& fds, int* timeoutMs) {
    auto& lookups = State().lookups;
    Round& round = ThisRound();
    round.first = fds.size();
    round.slices.clear();
    int earliest = -1;  // the next time-out of any query, in ms from now
    for (auto it = lookups.begin(); it != lookups.end();) {
        uint64_t owner = posix::WindowThread(it->window);
        if (owner == 0) {  // the window is gone: so is the request, and its query
            it = lookups.erase(it);
            continue;
        }
        if (owner == thread) {
            if (!it->started) {
                *timeoutMs = 0;
            } else if (it->dns) {
                const size_t begin = fds.size();
                int next = -1;
                it->dns->Prepare(fds, &next);
                if (next >= 0 && (earliest < 0 || next < earliest)) earliest = next;
                round.slices.push_back({it->handle, begin - round.first, fds.size() - round.first});
            }
        }
        ++it;
    }
    if (earliest >= 0 && (*timeoutMs < 0 || earliest < *timeoutMs)) *timeoutMs = earliest;
    round.timeoutsDue = earliest >= 0 ? Clock::now() + std::chrono::milliseconds(earliest)
                                      : Clock::time_point::max();
}

void ProcessLookups(uint64_t thread, const pollfd* fds, size_t count) {
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    Round& round = ThisRound();
    // Only the queries whose descriptors became ready, and all of them once a time-out is due.
    const bool timeoutsDue = Clock::now() >= round.timeoutsDue;
    auto& lookups = p.lookups;
    for (auto it = lookups.begin(); it != lookups.end();) {
        bool finished = false;
        if (posix::WindowThread(it->window) == thread) {
            if (!it->started) {
                finished = Begin(*it);
            } else if (it->dns) {
                const Slice* slice = nullptr;
                for (const Slice& s : round.slices)
                    if (s.handle == it->handle) slice = &s;
                bool ready = false;
                if (slice && slice->end <= count)
                    for (size_t i = slice->begin; i < slice->end && !ready; ++i)
                        ready = fds[i].revents != 0;
                if (ready || timeoutsDue) {
                    if (slice && slice->end <= count)
                        it->dns->Process(fds + slice->begin, slice->end - slice->begin);
                    else
                        it->dns->Process(nullptr, 0);
                    finished = Conclude(*it);
                }
            }
        }
        it = finished ? lookups.erase(it) : it + 1;
    }
    round.slices.clear();
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetHostByName(Hwnd window, uint32_t msg, const char* name,
                                                        char* buf, int buflen) {
    if (!name && Started()) return Refuse(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kHostByName;
    q.name = name ? name : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetHostByAddr(Hwnd window, uint32_t msg, const char* addr,
                                                        int len, int type, char* buf, int buflen) {
    if (Started()) {
        if (!addr || len < static_cast<int>(sizeof(uint32_t))) return Refuse(kWsaEfault);
        if (type != kAfInet) return Refuse(kWsaEafnosupport);
    }
    LookupQuery q;
    q.kind = LookupKind::kHostByAddr;
    if (addr) std::memcpy(&q.addr, addr, sizeof q.addr);
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetServByName(Hwnd window, uint32_t msg, const char* name,
                                                        const char* proto, char* buf, int buflen) {
    if (!name && Started()) return Refuse(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kServByName;
    q.name = name ? name : "";
    q.hasProto = proto != nullptr;
    q.proto = proto ? proto : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetServByPort(Hwnd window, uint32_t msg, int port,
                                                        const char* proto, char* buf, int buflen) {
    LookupQuery q;
    q.kind = LookupKind::kServByPort;
    q.number = port;
    q.hasProto = proto != nullptr;
    q.proto = proto ? proto : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetProtoByName(Hwnd window, uint32_t msg,
                                                         const char* name, char* buf, int buflen) {
    if (!name && Started()) return Refuse(kWsaEfault);
    LookupQuery q;
    q.kind = LookupKind::kProtoByName;
    q.name = name ? name : "";
    return Start(window, msg, std::move(q), buf, buflen);
}

ws::Handle TESSARO_STDCALL entry::WSAAsyncGetProtoByNumber(Hwnd window, uint32_t msg, int number,
                                                           char* buf, int buflen) {
    LookupQuery q;
    q.kind = LookupKind::kProtoByNumber;
    q.number = number;
    return Start(window, msg, std::move(q), buf, buflen);
}

int TESSARO_STDCALL entry::WSACancelAsyncRequest(Handle request) {
    if (!Started()) return Fail(kWsaNotInitialised);
    auto& p = State();
    std::lock_guard<std::mutex> guard(p.lock);
    auto handle = reinterpret_cast<uintptr_t>(request);
    for (auto it = p.lookups.begin(); it != p.lookups.end(); ++it) {
        if (it->handle != handle) continue;
        p.lookups.erase(it);  // with it goes its DNS query, if it has one
        return 0;
    }
    return Fail(kWsaEinval);  // unknown, or already completed
}

}  // namespace tessaro::wsock
