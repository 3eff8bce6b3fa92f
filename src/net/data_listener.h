// A stream connection that the server opens towards us: it listens on a port, accepts exactly
// one inbound connection and from then on is a connected TcpConnection on the accepted socket
// (the same receive loop, line handling, send and close). Used for the data connection of an
// active-mode file transfer and for the error-output channel of remote execution.
//
// A listening port can be reached by anyone who can reach the machine, not only by the server
// it was announced to. SetExpectedPeer names the one address a connection is taken from; a
// connection from any other address is reset at once, reported through OnPeerRefused, and the
// listener goes on waiting for the right one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/tcp_connection.h"
#include "platform/winsock_api.h"

namespace tessaro {

inline constexpr int kAcceptFailed = 311;
inline constexpr const char* kAcceptFailedText = "Failed to accept new socket.";
inline constexpr int kAcceptSelectFailed = 312;
inline constexpr const char* kAcceptSelectFailedText =
    "Error calling WSAAsyncSelect on new socket.";
// One pending connection is all a data connection ever needs.
inline constexpr int kDataListenBacklog = 1;
// "255,255,255,255,255,255" and its NUL.
inline constexpr size_t kPortArgumentSize = 24;

class DataListener : public TcpConnection {
public:
    // With a window of its own (a stand-alone listener).
    bool Initialize() override;
    // On the window of the object that owns this one: that object routes the notifications of
    // this object's sockets to HandleMessage, and the window outlives this object.
    bool InitializeOn(platform::Hwnd window);
    // Accept notifications of the listening socket; the rest as TcpConnection.
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    // Stops listening, then TcpConnection's Destroy (a shared window is left alone).
    void Destroy() override;

    // Reached only through its owner: no properties of its own.
    intptr_t GetProperty(int32_t, int32_t, int32_t*) override { return 0; }
    int SetProperty(int32_t, int32_t, intptr_t, int32_t) override { return kUnknownProperty; }
    void ApplyDefaults() override {}

    // Stops listening first, then listens on `port` (0: the system chooses) of `localAddress`
    // (network byte order; any address by default) with a backlog of one, asking for accept
    // notifications. 0 or the Winsock error; on failure nothing is left listening.
    int Listen(uint16_t port, uint32_t localAddress = ws::kInaddrAny);
    // Closes the listening socket when there is one; an accepted connection stays.
    int StopListening();
    bool Listening() const { return listenSocket_ != ws::kInvalidSocket; }
    ws::Socket ListenSocket() const { return listenSocket_; }
    // The port the listening socket is bound to; 0 when not listening or it cannot be read.
    uint16_t ListenPort();
    // Writes "a,b,c,d,p1,p2" into `text`: the local address of `controlSocket` (our end of the
    // connection the port is announced on) and the listening port's high and low byte.
    int PortArgument(char (&text)[kPortArgumentSize], ws::Socket controlSocket);

    // The only address (network byte order) a connection is accepted from; 0 accepts any.
    void SetExpectedPeer(uint32_t address) { expectedPeer_ = address; }
    uint32_t ExpectedPeer() const { return expectedPeer_; }

    // A connection from another address than the expected one was reset; still listening.
    virtual void OnPeerRefused(uint32_t address, uint16_t port);

private:
    void AcceptPending();

    ws::Socket listenSocket_ = ws::kInvalidSocket;
    uint32_t expectedPeer_ = 0;
    bool sharedWindow_ = false;
};

}  // namespace tessaro
