// VUZuviri, the TCP server component: listens on a local port, lets the host accept or refuse
// each inbound connection, and gives every accepted one a ConnectionId (1 to 995, the lowest
// free one) by which properties and events name it. The connections share the server's window;
// their notifications are routed to them through a socket map.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "components/sockets/daemon_connection.h"
#include "components/sockets/socket_map.h"
#include "frame/property_table.h"
#include "net/socket_window.h"
#include "tessaro/tessaro.h"

namespace tessaro {

inline constexpr int kMaxDaemonConnections = TESSARO_VUZUVIRI_MAX_CONNECTIONS;
// The system's longest listen queue (Winsock's SOMAXCONN): a burst of connects is not cut at
// five, the queue of Winsock 1.1's own SOMAXCONN.
inline constexpr int kDaemonListenBacklog = 0x7FFFFFFF;
// Connections one accept notification takes at most; Winsock posts the next one while more
// are waiting.
inline constexpr int kAcceptsPerNotification = kMaxDaemonConnections;

inline constexpr int kDaemonAlreadyListening = TESSARO_VUZUVIRI_ALREADY_LISTENING;
inline constexpr const char* kDaemonAlreadyListeningText = "VUZuviri is already listening.";
inline constexpr int kDaemonLocalPortBusy = TESSARO_VUZUVIRI_LOCAL_PORT_BUSY;
inline constexpr const char* kDaemonLocalPortBusyText =
    "Cannot change LocalPort when VUZuviri is Listening.";
inline constexpr int kDaemonLocalHostBusy = TESSARO_VUZUVIRI_LOCAL_HOST_BUSY;
inline constexpr const char* kDaemonLocalHostBusyText =
    "Cannot change LocalHost when VUZuviri is Listening.";
inline constexpr int kInvalidConnectionId = TESSARO_VUZUVIRI_INVALID_CONNECTION_ID;
inline constexpr const char* kInvalidConnectionIdText = "Invalid ConnectionId";

// Texts of the Error event raised while accepting and setting up a connection.
inline constexpr const char* kOutOfSlotsText = "Out of connection slots.";
inline constexpr const char* kCantAllocateConnectionText = "Can't allocate new connection.";
inline constexpr const char* kCantInitializeConnectionText = "Can't initialize new connection.";
inline constexpr const char* kAcceptErrorPrefix = "ACCEPT: ";
inline constexpr const char* kCantMapSocketText = "Can't map new socket. Connection killed.";
inline constexpr const char* kCantUnmapSocketText = "Error unmapping the socket.";
inline constexpr const char* kCantAllocateLineBufferText = "Can't allocate LineBuffer.";
inline constexpr const char* kCantAttachConnectionText =
    "Error attaching new connection (WSAAsyncSelect).";
inline constexpr const char* kCantSetLingerText = "Error setting Linger option for new connection.";
inline constexpr const char* kCantSetKeepAliveText =
    "Error setting KeepAlive option for new connection.";

class VUZuviri final : public WithProperties<VUZuviri, SocketWindow> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    void Destroy() override;
    // Refused while listening.
    int SetLocalHost(const char* name) override;
    // Listening: the properties that shape the listener are refused now.
    bool ConnectionOpen() const override { return IsListening(); }

    // --- what the connections report -------------------------------------------------------
    int ConnectionDataIn(uint16_t id, char* data, uint16_t length, bool lineComplete);
    void ConnectionClosed(uint16_t id, int code, const char* description);
    void ConnectionError(int code, const char* description);
    void ConnectionSendReady(uint16_t id);
    // Gives the slot back: at once, or (while the connection is busy) after its operations end.
    void ReleaseSlot(uint16_t id);
    // A postponed release can run now: queues one routing pass.
    void RequestReleasePass();

    // --- properties --------------------------------------------------------------------------
    intptr_t GetReceiveEnabled(int32_t index, int32_t* length);
    int PutReceiveEnabled(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLastSendCount(int32_t index, int32_t* length);
    intptr_t GetConnectionSocket(int32_t index, int32_t* length);
    intptr_t GetIsConnected(int32_t index, int32_t* length);
    int PutIsConnected(int32_t index, intptr_t value, int32_t length);
    int PutSendData(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLineTerminator(int32_t index, int32_t* length);
    int PutLineTerminator(int32_t index, intptr_t value, int32_t length);
    intptr_t GetLocalAddress(int32_t index, int32_t* length);
    intptr_t GetRemoteHost(int32_t index, int32_t* length);
    intptr_t GetRemotePort(int32_t index, int32_t* length);

private:
    int PutListening(bool listen);
    // The stored port, else the port the listening socket is bound to.
    uint16_t BoundLocalPort();
    bool IsListening() const { return listenSocket_ != ws::kInvalidSocket; }
    int Listen();
    void StopListening();

    // An accept notification: every connection waiting is taken (up to the bound above), or
    // only what the free slots hold.
    void AcceptWaiting();
    // The accept path for one waiting connection; false when it stopped short of accepting
    // (no slot, a failure) and no more should be tried now.
    bool AcceptConnection();
    // The buffer sizes go on the listening socket, so that accepted sockets start with them:
    // set after the handshake, they no longer shape the window it announced.
    void ApplyListenerBufferSizes();
    // The lowest empty slot, or -1.
    int FreeSlot() const;
    // Destroys a connection that never got going and raises nothing.
    void DiscardSlot(uint16_t id);
    // Frees the slot of a connection that is not busy.
    void FreeSlotNow(uint16_t id);
    // Releases every postponed connection that is no longer busy.
    void RunReleasePass();
    void Unmap(DaemonConnection& c, bool report);
    // When a connection was left waiting for want of a slot: accept it now that one is free.
    void ResumeAccepting();
    bool ConnectionWaiting() const;

    // The connection an index names, or null with "Invalid ConnectionId" as the last error.
    DaemonConnection* ConnectionAt(int32_t index);
    // The connection's result and last error text become the component's.
    int TakeResult(DaemonConnection& c, int code);
    // The peer's address of a connection; false when it cannot be read.
    bool PeerAddress(DaemonConnection& c, ws::SockaddrIn* peer);

    void RaiseError(int code, const char* description);

    ws::Socket listenSocket_ = ws::kInvalidSocket;
    uint16_t localPort_ = 0;
    int32_t receiveBufferSize_ = 0;
    int32_t sendBufferSize_ = 0;
    int32_t maxLineSize_ = 0;
    std::array<std::unique_ptr<DaemonConnection>, kMaxDaemonConnections> slots_;
    uint16_t highestId_ = 0;
    SocketMap socketMap_;
    bool linger_ = true;
    bool keepAlive_ = false;
    int32_t pendingReleases_ = 0;

    // A connection is waiting in the listen queue because every slot was taken.
    bool acceptWaiting_ = false;
    // A routing pass for postponed releases is queued.
    bool releasePassPosted_ = false;

    int32_t listenerReceiveBufferSize_ = 0;
    int32_t listenerSendBufferSize_ = 0;

    // What Get returned for a connection's texts, kept per ConnectionId: a pointer stays valid
    // until that property of that connection changes, even after the connection is gone.
    struct ConnectionTexts {
        char remoteHost[16] = {};  // "255.255.255.255" and a NUL
        char localAddress[kLocalHostTextLength + 1] = {};
        std::vector<char> terminator;
    };
    // The texts of a ConnectionId, made when first asked for (null without memory).
    ConnectionTexts* TextsOf(uint16_t id);
    std::array<std::unique_ptr<ConnectionTexts>, kMaxDaemonConnections> texts_;
};

}  // namespace tessaro
