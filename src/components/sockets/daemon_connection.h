// One connection accepted by the TCP server. It shares the server's window and forwards what
// happens on it to the server's events under its ConnectionId.
#pragma once

#include <cstdint>

#include "net/tcp_connection.h"

namespace tessaro {

class VUZuviri;

class DaemonConnection final : public TcpConnection {
public:
    DaemonConnection(VUZuviri& daemon, uint16_t id) : daemon_(daemon), id_(id) {}

    // The connection's defaults on the daemon's window. The socket is not owned: a close
    // leaves the handle open until the object is destroyed, so the handle cannot be reused
    // while the server may still look it up.
    bool Initialize() override;
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;

    // The host reaches a connection only through the server's properties.
    intptr_t GetProperty(int32_t, int32_t, int32_t*) override { return 0; }
    int SetProperty(int32_t, int32_t, intptr_t, int32_t) override { return kUnknownProperty; }
    void ApplyDefaults() override {}

    void OnConnect(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    void OnSendReady() override;

    uint16_t Id() const { return id_; }

    // Operations of the connection in progress; while any runs the object must stay.
    void BeginOperation() { ++busy_; }
    void EndOperation();
    bool Busy() const { return busy_ > 0; }

    // The server postponed releasing this connection until it is no longer busy.
    bool ReleasePending() const { return releasePending_; }
    void SetReleasePending(bool pending) { releasePending_ = pending; }
    // The socket under which the server's socket map knows this connection (none: invalid).
    ws::Socket MappedSocket() const { return mappedSocket_; }
    void SetMappedSocket(ws::Socket s) { mappedSocket_ = s; }

    // Closes what is left of a finished connection with its own linger setting, leaves the
    // shared window alone and frees everything. No hook runs.
    void Release();

private:
    bool Reporting() const;

    VUZuviri& daemon_;
    uint16_t id_;
    int32_t busy_ = 0;
    bool releasePending_ = false;
    ws::Socket mappedSocket_ = ws::kInvalidSocket;
};

// Keeps a connection marked busy for the duration of a scope.
class ConnectionOperation {
public:
    explicit ConnectionOperation(DaemonConnection& c) : c_(c) { c_.BeginOperation(); }
    ~ConnectionOperation() { c_.EndOperation(); }
    ConnectionOperation(const ConnectionOperation&) = delete;
    ConnectionOperation& operator=(const ConnectionOperation&) = delete;

private:
    DaemonConnection& c_;
};

}  // namespace tessaro
