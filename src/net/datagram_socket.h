// One datagram socket that is opened (activated) and closed, sends datagrams to the remote
// address and port (or to its connected peer) and hands every received datagram, with its
// sender, to an overridable operation. The UDP component raises those operations as events;
// the protocol clients built on it override them to parse what arrives.
//
// An empty datagram is delivered through DataIn with length 0: UDP has no end of stream, and
// closing the socket because any sender sent nothing would let that sender close it.
#pragma once

#include <cstdint>

#include "frame/property_table.h"
#include "net/messages.h"
#include "net/socket_window.h"
#include "platform/winsock_api.h"

namespace tessaro {

inline constexpr int32_t kDefaultDatagramBufferSize = 2048;
inline constexpr int32_t kDefaultMaxPacketSize = 2048;
inline constexpr int32_t kMaxMaxPacketSize = 0xFFFF;
inline constexpr size_t kDottedLength = 16;  // "255.255.255.255" and a NUL
// Notifications an active datagram socket asks for: read and write.
inline constexpr int32_t kDatagramEvents = ws::kFdRead | ws::kFdWrite;

inline constexpr int kDatagramAlreadyActive = 104;
inline constexpr int kDatagramLocalPortBusy = 106;
inline constexpr int kDatagramLocalHostBusy = 107;
inline constexpr int kDatagramNotActive = 109;
inline constexpr int kDatagramMaxPacketSizeBusy = 112;
inline constexpr int kDatagramRemoteHostBusy = 114;
inline constexpr int kDatagramRemotePortBusy = 115;
inline constexpr int kDatagramRemotePortZero = 116;
inline constexpr int kDatagramUseConnectionBusy = 117;

// The refusals an operation of the socket itself gives; each component states its own words.
struct DatagramTexts {
    Refusal alreadyActive;
    Refusal notActive;
    Refusal remoteHostBusy;  // UseConnection set and active
    Refusal remotePortBusy;  // UseConnection set and active
    Refusal remotePortZero;  // UseConnection set and RemotePort 0
};

inline constexpr DatagramTexts kDatagramTexts = {
    {kDatagramAlreadyActive, "RUZUdiz is already Active."},
    {kDatagramNotActive, "The control must be Active for this operation."},
    {kDatagramRemoteHostBusy,
     "Cannot change RemoteHost when UseConnection is set and the control is Active."},
    {kDatagramRemotePortBusy,
     "Cannot change RemotePort when UseConnection is set and the control is Active."},
    {kDatagramRemotePortZero,
     "RemotePort can't be zero when UseConnection is set. Please specify a valid service port "
     "number."},
};

class DatagramSocket : public SocketWindow {
public:
    // --- inherited slots ---------------------------------------------------------------------
    // CreateSocketWindow(true), the defaults and a packet buffer of 2048 bytes.
    bool Initialize() override;
    // Datagram notifications for this object's socket; the rest as SocketWindow.
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    // Closes an open socket (no hook runs), frees the packet buffer, then SocketWindow's.
    void Destroy() override;
    // While active: the address the socket is bound to.
    const char* GetLocalHost() override;

    // --- the socket's slots ------------------------------------------------------------------
    // A received datagram; the byte after it may be written for the call's duration. A
    // non-zero result ends the current read pass.
    virtual int DataIn(char* data, int32_t length, const char* sourceAddress, uint16_t sourcePort);
    virtual void OnError(int code, const char* description);
    virtual void OnSendReady();

    // --- operations (each clears the last error text; result 0 or a code) ------------------
    // true: Activate; false: Deactivate.
    int SetActive(bool active);
    bool IsActive() const { return socket_ != ws::kInvalidSocket; }
    bool ConnectionOpen() const override { return IsActive(); }
    // One datagram; length 0 sends nothing.
    int Send(const char* data, int32_t length);
    int SetRemoteHost(const char* text);
    // The dotted remote address, "" when none.
    const char* GetRemoteHost();
    int SetRemotePort(uint16_t port);
    // While active: the port the socket is bound to (0 when that cannot be read).
    uint16_t GetLocalPort();
    // The packet buffer becomes one of `size` + 1 bytes (and the subclass's headroom).
    int SetMaxPacketSize(int32_t size);
    int SetReceiveBufferSize(int32_t size);
    int SetSendBufferSize(int32_t size);
    int SetDontRoute(bool on);
    // true while active posts a read notification, so waiting datagrams are delivered.
    int SetReceiveEnabled(bool enabled);

    // --- plain readers -----------------------------------------------------------------------
    bool ReceiveEnabled() const { return receiveEnabled_; }
    int32_t MaxPacketSize() const { return maxPacketSize_; }
    int32_t ReceiveBufferSize() const { return receiveBufferSize_; }
    int32_t SendBufferSize() const { return sendBufferSize_; }
    bool DontRoute() const { return dontRoute_; }
    uint32_t RemoteAddress() const { return remoteAddress_; }
    uint16_t RemotePort() const { return remotePort_; }
    bool UseConnection() const { return useConnection_; }
    ws::Socket SocketHandle() const { return socket_; }

protected:
    template <class>
    friend struct DatagramRows;
    enum class ReceiveMode { Read, Drain };

    // Creates, configures and binds the socket (steps before the connect); 0 or the error.
    // The default opens a UDP socket as the component needs it.
    virtual int OpenSocket(ws::Socket* out);
    // A datagram as received, before it becomes DataIn: subclasses that parse the datagram
    // (rather than report it) override this. A non-zero result ends the read pass.
    virtual int Deliver(char* data, int32_t length, uint32_t sourceAddress, uint16_t sourcePort);

    // The pieces of OpenSocket: a socket of `type` and `protocol` with SO_REUSEADDR when asked,
    // bound to the local address and port; then the buffer sizes, SO_DONTROUTE and
    // SO_BROADCAST (their failures ignored).
    int CreateBound(int type, int protocol, ws::Socket* out);
    void ApplyBufferOptions(ws::Socket s);
    // Sets an option on the open socket; 0 when inactive, or the Winsock error.
    int ApplyOption(int level, int option, const void* value, int length);
    int ApplyOption(int level, int option, int32_t value);
    // Deactivate as the receive loop's end asks for it: no drain.
    void FinishDeferredClose();
    // The packet buffer: MaxPacketSize + headroom bytes, a NUL byte after them.
    char* PacketBuffer() { return packet_; }
    // The dotted form of an address in `text`, "" for 0.
    static const char* Dotted(uint32_t address, char (&text)[kDottedLength]);

    int32_t receiveBufferSize_ = kDefaultDatagramBufferSize;
    int32_t sendBufferSize_ = kDefaultDatagramBufferSize;
    ws::Socket socket_ = ws::kInvalidSocket;
    uint32_t remoteAddress_ = 0;  // network byte order; 0 = not set
    uint16_t remotePort_ = 0;
    uint16_t localPort_ = 0;  // 0 = any
    int32_t maxPacketSize_ = kDefaultMaxPacketSize;
    bool receiveEnabled_ = true;
    bool receiving_ = false;  // the read-mode loop runs: re-entry guard
    bool closePending_ = false;
    bool dontRoute_ = false;
    bool useConnection_ = false;
    bool reuseAddress_ = false;

    // What a subclass changes at construction: its refusal texts, its notification message,
    // extra receive room (a raw socket's IP header), and whether a connected socket needs a
    // remote port.
    const DatagramTexts* texts_ = &kDatagramTexts;
    uint32_t notifyMessage_ = kMsgDatagramSocket;
    int32_t headroom_ = 0;
    bool connectNeedsPort_ = true;

private:
    int Activate();
    int Deactivate();
    int ReceiveLoop(ReceiveMode mode);
    void CloseSocket();
    void CleanUp();
    bool AllocatePacketBuffer(int32_t size);
    void FreePacketBuffer();

    char* packet_ = nullptr;
    int32_t packetCapacity_ = 0;  // bytes a receive may fill (a NUL byte follows)
    // Changes whenever a socket is opened or closed, so that a loop started for one socket
    // stops when a hook closed it and opened the next one.
    uint32_t generation_ = 0;
    char remoteHostText_[kDottedLength] = {};
};

}  // namespace tessaro
