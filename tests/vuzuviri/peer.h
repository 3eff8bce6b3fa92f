// The other ends of the server's connections, on the platform's own sockets, and the few
// process services the suites need (descriptor limits, starting a program).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaro::test {

// A TCP client on 127.0.0.1. Connecting blocks (the kernel completes it from the listen
// queue); afterwards the socket does not block, so a test can pump the server in between.
class LoopbackClient {
public:
    LoopbackClient();
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool Open();
    // Connects to `to`:port, from the address `from` when given.
    bool Connect(uint16_t port, const char* to = "127.0.0.1", const char* from = nullptr);
    // Starts a connect to 127.0.0.1:port without waiting for it (a burst of them).
    bool StartConnect(uint16_t port);
    bool Send(const std::string& bytes);
    // Sends what the socket takes now; the number of bytes taken.
    size_t SendSome(const char* bytes, size_t length);
    // Appends what has arrived; false once the peer has closed (or reset) the connection.
    bool Receive(std::string* into);
    uint16_t LocalPort() const;
    void Close();
    bool IsOpen() const;

private:
    intptr_t socket_;
};

// Makes room for `count` open descriptors in this process; false with the reason.
bool EnsureDescriptorLimit(int count, std::string* why);

// Starts a program found on PATH with its standard output in `outputFile`.
class ChildProcess {
public:
    ~ChildProcess();
    bool Start(const std::vector<std::string>& argv, const std::string& outputFile,
               std::string* why);
    // True once the child has ended; its exit code then in *code.
    bool Finished(int* code);
    // Ends it if still running.
    void Stop();

private:
    intptr_t pid_ = -1;
};

// A fresh file name in the system's temporary folder.
std::string TempFilePath(const char* stem);

}  // namespace tessaro::test
