// The other end of a VOZiru connection in tests: plain non-blocking Winsock sockets from the
// same provider the library loads, driven from the test's own thread between DoEvents calls.
#pragma once

#include <cstdint>
#include <string>

#include "net/winsock_library.h"  // the table type only; the peer binds its own entries

namespace tessaro::test {

// The provider's entry points, bound by ordinal once per process.
const WinsockTable& PeerWinsock();

// 127.0.0.1 and `port` as the provider takes an address.
ws::SockaddrIn LoopbackAddress(uint16_t port);

// One accepted or connected socket of the peer.
class PeerSocket {
public:
    PeerSocket() = default;
    explicit PeerSocket(ws::Socket s) : socket_(s) {}
    ~PeerSocket() { Close(); }
    PeerSocket(PeerSocket&& other) noexcept : socket_(other.socket_) {
        other.socket_ = ws::kInvalidSocket;
    }
    PeerSocket& operator=(PeerSocket&& other) noexcept;

    bool Valid() const { return socket_ != ws::kInvalidSocket; }
    ws::Socket Handle() const { return socket_; }
    // Sends as much as the socket takes now; the number of bytes taken (0 when none).
    size_t SendSome(const std::string& data);
    // Sends everything, `pump` running between attempts; false when it cannot finish.
    template <class Pump>
    bool SendAll(const std::string& data, Pump pump, int maxSteps = 20000) {
        size_t done = 0;
        for (int step = 0; done < data.size() && step < maxSteps; ++step) {
            done += SendSome(data.substr(done));
            if (done < data.size()) pump();
        }
        return done == data.size();
    }
    // Appends what is waiting to *out. 1: data read; 0: the other end closed; -1: nothing
    // yet; otherwise the Winsock error of a failed read (as a negative number below -1).
    int Receive(std::string* out);
    // The Winsock error of the last failed Receive.
    int LastError() const { return lastError_; }
    void SetReceiveBufferSize(int32_t size);
    // Closes with a reset instead of a graceful close.
    void Reset();
    void Close();

private:
    ws::Socket socket_ = ws::kInvalidSocket;
    int lastError_ = 0;
};

// A listening socket on 127.0.0.1 and a port the system chooses.
class PeerListener {
public:
    PeerListener();
    ~PeerListener();
    PeerListener(const PeerListener&) = delete;
    PeerListener& operator=(const PeerListener&) = delete;

    bool Valid() const { return socket_ != ws::kInvalidSocket; }
    uint16_t Port() const { return port_; }
    // A pending connection, or an invalid socket when none is waiting.
    PeerSocket Accept();
    // Buffer size for the sockets accepted afterwards (set on the listener, so it shapes the
    // window the connection starts with).
    void SetReceiveBufferSize(int32_t size);

private:
    ws::Socket socket_ = ws::kInvalidSocket;
    uint16_t port_ = 0;
};

// A connection from the loopback address `from` (127.0.0.3, say: another host to the other
// end) to 127.0.0.1:port, made blocking and non-blocking afterwards; invalid, with the
// Winsock error in `error`, when the connect failed.
PeerSocket ConnectFrom(const char* from, uint16_t port, int* error = nullptr);

// A port on 127.0.0.1 where nothing listens (bound, then closed again).
uint16_t UnusedLoopbackPort();

}  // namespace tessaro::test
