// Winsock 1.1 over BSD sockets: the provider that stands in for "WSOCK32.DLL" on POSIX.
//
// Socket handles name descriptors through the socket table, and count up rather than reuse the
// lowest free number (socket_table.h). Notifications (WSAAsyncSelect) and asynchronous
// look-ups need no thread: the provider is a readiness source of the message layer, which
// polls it together with its own 10 ms wait, and the provider posts Winsock's messages from
// there. Per-thread values (last error, database records, the inet_ntoa text) are thread
// locals, as in Winsock.
//
// Choices of our own, where Winsock leaves them to the provider or has no BSD counterpart:
// - Description "Tessaro Winsock 1.1 over BSD sockets", status "Running", at most 32767
//   sockets, datagrams of at most 65467 bytes; a request above 1.1 is granted 1.1.
// - The byte-order helpers, inet_addr, inet_ntoa, __WSAFDIsSet and the last-error pair work
//   before WSAStartup (they touch no socket); everything else fails with WSANOTINITIALISED.
// - The last WSACleanup closes the sockets still open and drops pending look-ups without a
//   message, as Winsock does.
// - A handle that is none of ours, or a closed one, gives WSAENOTSOCK; a descriptor number
//   never counts as a handle.
// - A non-blocking stream connect always reports WSAEWOULDBLOCK, even when the kernel finished
//   it at once, and a socket registered for FD_CONNECT learns an immediate failure from the
//   FD_CONNECT message, as with Winsock where the outcome of such a connect is never known at
//   once. EPIPE on send is WSAESHUTDOWN after our own shutdown, else WSAECONNRESET.
// - After a reset, recv keeps failing with WSAECONNRESET, as Winsock's does (the kernel would
//   report the reset once and then an orderly end).
// - SO_SNDBUF and SO_RCVBUF read back half of what the kernel reports: it doubles the size
//   given for its bookkeeping, and the caller reads back the size it set.
// - A stream socket keeps the receive buffer it had when its handshake began: a smaller
//   SO_RCVBUF is recorded and read back, not applied. The window was announced for the old
//   size, and the system drops segments that no longer fit, which stalls the stream for good
//   (Winsock's receive buffer never shrinks the window that way).
// - Listening stream sockets have SO_REUSEADDR, and a stream bind that finds its port in use
//   is tried again with it: Winsock lets a listener bind a port that connections in TIME_WAIT
//   still hold, while a second listener on a port is refused on both.
// - SIOCATMARK answers true also when no urgent data is pending (Winsock's meaning: "all
//   out-of-band data has been read"); BSD answers false then.
// - listen and getsockname on a socket that was never bound fail with WSAEINVAL, as Winsock.
// - Host names under the reserved top-level domain "invalid" are not found without asking any
//   name server (their use: a name that surely fails). Other host look-ups ask the hosts file,
//   then the name servers through c-ares (platform/posix/resolver_settings.h says which);
//   services and protocols come from the system's files. Asynchronous requests are driven by
//   the message wait of the window's thread: they start one round after the request, and a
//   DNS query's sockets and time-outs join that wait, so a slow name server holds up nothing.
//   WSACancelAsyncRequest ends the query.
// - Unknown services and protocols give WSANO_DATA, like Winsock's.
// - WSACancelAsyncRequest of a handle that is unknown or already completed gives WSAEINVAL.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/winsock_api.h"

namespace tessaro::wsock {

inline constexpr const char* kDescription = "Tessaro Winsock 1.1 over BSD sockets";
inline constexpr const char* kSystemStatus = "Running";
inline constexpr uint16_t kMaxSockets = 32767;
inline constexpr uint16_t kMaxUdpDatagram = 65467;
// Reserved by RFC 6761: never resolves, so it is answered without a name server.
inline constexpr const char* kInvalidDomain = "invalid";

// What the provider knows of one socket, beyond what the kernel keeps, and its
// WSAAsyncSelect registration with Winsock's re-enabling state.
struct SocketState {
    ws::Socket handle = ws::kInvalidSocket;
    int type = 0;        // SOCK_STREAM, SOCK_DGRAM or SOCK_RAW (Linux numbers them as Winsock)
    bool owned = false;  // made by our socket() or accept(): closed by the last WSACleanup
    bool nonBlocking = false;
    bool listening = false;
    bool connecting = false;  // non-blocking connect not yet seen complete
    int connectError = 0;     // WSA error of an immediate failure, told by FD_CONNECT
    bool connected = false;
    bool failed = false;      // connect failed or connection reset: nothing more to report
    bool peerClosed = false;  // the peer's end of stream was seen
    bool drained = false;     // ... and no data is left to read
    bool sendShutdown = false;
    int closeError = 0;           // WSA error of the reset (or time-out) that broke the connection
    bool broken = false;          // ... after which recv keeps reporting it
    int receiveBufferAsked = -1;  // SO_RCVBUF asked smaller after the handshake (-1: none)

    // Datagram sockets: a port-unreachable report waits for recv (datagram.h).
    bool resetKept = false;

    ws::Hwnd window = nullptr;
    uint32_t message = 0;
    int32_t events = 0;  // 0: not registered
    bool readArmed = false;
    bool writeArmed = false;
    bool acceptArmed = false;
    bool closeArmed = false;
    bool oobArmed = false;
    bool closeWaitsForRecv = false;  // end of stream seen with data queued: wait for recv
    bool quiet = false;  // ready in a way Winsock does not report: wait for the app to act

    bool IsStream() const;
};

enum class LookupKind {
    kHostByName,
    kHostByAddr,
    kServByName,
    kServByPort,
    kProtoByName,
    kProtoByNumber
};

// What a database look-up asks, with copies of the caller's texts.
struct LookupQuery {
    LookupKind kind = LookupKind::kHostByName;
    std::string name;
    std::string proto;
    bool hasProto = false;
    int number = 0;     // port (network order) or protocol number
    uint32_t addr = 0;  // network order
};

class DnsLookup;

// One pending WSAAsyncGet* request.
struct LookupRequest {
    uintptr_t handle = 0;
    ws::Hwnd window = nullptr;
    uint32_t message = 0;
    LookupQuery query;
    char* buffer = nullptr;
    int bufferLength = 0;
    bool started = false;
    std::shared_ptr<DnsLookup> dns;  // a host look-up waiting for its name server
};

// The provider's process-wide record: start-up count, the sockets it knows, pending look-ups.
struct Provider {
    std::mutex lock;
    int startups = 0;
    std::unordered_map<int, SocketState> sockets;  // by descriptor
    std::unordered_map<ws::Socket, int> handles;   // handle -> descriptor
    ws::Socket lastHandle = 0;
    std::deque<LookupRequest> lookups;
    uint16_t lastLookupHandle = 0;
};

Provider& State();
bool Started();

// Registers the provider's readiness source with the message layer, or removes it.
void AttachReadiness();
void DetachReadiness();

}  // namespace tessaro::wsock
