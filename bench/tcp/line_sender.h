// The far end of the benchmark: a plain loopback listener on its own thread that accepts one
// connection, writes a fixed number of 80-byte CR LF lines as fast as the receiver takes them
// and closes.
#pragma once

#include <cstdint>
#include <thread>

namespace tessaro::bench {

inline constexpr int kLineBytes = 80;  // 78 characters, CR, LF
inline constexpr int kLineText = kLineBytes - 2;

class LineSender {
public:
    // Listens on 127.0.0.1 at a port the system chooses; Start() begins serving one client.
    explicit LineSender(uint64_t lines);
    ~LineSender();
    LineSender(const LineSender&) = delete;
    LineSender& operator=(const LineSender&) = delete;

    uint16_t Port() const { return port_; }
    void Start();
    // Waits for the sender thread; true when every line was written.
    bool Finish();

private:
    void Serve();

    uint64_t lines_;
    int listener_ = -1;
    uint16_t port_ = 0;
    bool complete_ = false;
    std::thread thread_;
};

}  // namespace tessaro::bench
