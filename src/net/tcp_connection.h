// The client side of one stream connection in asynchronous-selection mode: remote address,
// socket options, a connect that never blocks, sends, the receive loop that splits the byte
// stream into lines, and the close. What happens is reported through the virtual hooks, which
// the components and engines built on it override.
#pragma once

#include <cstdint>

#include "net/line_buffer.h"
#include "net/socket_window.h"
#include "platform/winsock_api.h"

namespace tessaro {

inline constexpr int32_t kDefaultSocketBufferSize = 2048;
inline constexpr uint16_t kDefaultMaxLineSize = 2048;
// A line buffer holds at least one byte (room to receive) and at most a 16-bit count.
inline constexpr int32_t kMinMaxLineSize = 1;
inline constexpr int32_t kMaxMaxLineSize = 0xFFFF;
// Notifications a connecting socket asks for: read, write, connect and close.
inline constexpr int32_t kConnectEvents =
    ws::kFdRead | ws::kFdWrite | ws::kFdConnect | ws::kFdClose;
// Notifications of a socket that is already connected (accepted): read, write and close.
inline constexpr int32_t kConnectedEvents = ws::kFdRead | ws::kFdWrite | ws::kFdClose;

inline constexpr int kRemotePortBusy = 100;
inline constexpr const char* kRemotePortBusyText =
    "You cannot change the RemotePort at this time. A connection is in progress.";
inline constexpr int kRemoteHostBusy = 101;
inline constexpr const char* kRemoteHostBusyText =
    "You cannot change the RemoteHost at this time. A connection is in progress.";
inline constexpr int kRemoteHostInvalid = 102;
inline constexpr const char* kRemoteHostInvalidText =
    "The RemoteHost address is invalid (0.0.0.0).";
inline constexpr int kAlreadyConnected = 104;
inline constexpr const char* kAlreadyConnectedText =
    "Already connected. If you want to reconnect, close the current connection first.";
inline constexpr int kLocalPortBusy = 106;
inline constexpr const char* kLocalPortBusyText =
    "You cannot change the LocalPort at this time. A connection is in progress.";
inline constexpr int kMaxLineSizeBusy = 112;
inline constexpr const char* kMaxLineSizeBusyText =
    "You cannot change MaxLineSize at this time. A connection is in progress.";
// A buffer of 0 bytes could never receive anything, and the count is 16 bits wide: both are
// refused rather than leaving a receive loop that cannot make progress.
inline constexpr int kMaxLineSizeInvalid = 113;
inline constexpr const char* kMaxLineSizeInvalidText = "MaxLineSize must be between 1 and 65535.";
inline constexpr int kRemotePortZero = 116;
inline constexpr const char* kRemotePortZeroText =
    "RemotePort can't be zero. Please specify a valid service port number.";
// A port is 16 bits wide: a larger value is refused, never cut into another port.
inline constexpr int kPortOutOfRange = TESSARO_PORT_OUT_OF_RANGE;
inline constexpr const char* kRemotePortOutOfRangeText = "RemotePort must be between 0 and 65535.";
inline constexpr const char* kLocalPortOutOfRangeText = "LocalPort must be between 0 and 65535.";
// One read notification takes at most this many bytes; the rest waits for the next one. Large
// enough that a fast stream pays one message round per 256 KiB, small enough that one pass
// stays well under a millisecond and every other connection gets its turn.
inline constexpr int32_t kReadPassByteLimit = 262144;
inline constexpr const char* kOkText = "OK";
inline constexpr const char* kRecvErrorText = "Winsock error in recv()";

// Winsock errors that mean the connection is gone (reset, aborted, timed out, unreachable).
constexpr bool IsConnectionError(int code) {
    return (code >= ws::kWsaEnetdown && code <= ws::kWsaEconnreset) || code == ws::kWsaEnotconn ||
           code == ws::kWsaEshutdown || code == ws::kWsaEtimedout || code == ws::kWsaEhostdown ||
           code == ws::kWsaEhostunreach;
}

class TcpConnection : public SocketWindow {
public:
    // --- inherited slots ---------------------------------------------------------------------
    // CreateSocketWindow(true), then the connection's defaults and an empty 2048-byte buffer.
    bool Initialize() override;
    // Socket notifications (message 0x465 for this object's socket); the rest as SocketWindow.
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    // Resets an open connection (no CloseDone, no hook at all), frees the buffer, then
    // SocketWindow's Destroy.
    void Destroy() override;
    // While connected: the socket's own local address.
    const char* GetLocalHost() override;

    // --- the connection's slots, in order ----------------------------------------------------
    // "OK" or the formatted error text, then OnConnect / OnDisconnect.
    virtual void ConnectDone(int code);
    virtual void CloseDone(int code);
    virtual void OnConnect(int code, const char* description);
    // Received data: a line without its terminator, a chunk (no terminator), or a piece
    // (lineComplete false). The byte after the data may be written for the call's duration.
    // The result matters only for a piece delivered because the buffer was full: non-zero
    // ends the current read pass.
    virtual int DataIn(char* data, uint16_t length, bool lineComplete);
    virtual void OnDisconnect(int code, const char* description);
    virtual void OnError(int code, const char* description);
    virtual void OnSendReady();

    // --- operations (each clears the last error text; result 0 or a code) ------------------
    int SetRemoteHost(const char* text);
    // The dotted remote address, "" when none.
    const char* GetRemoteHost();
    int SetRemotePort(uint16_t port);
    int SetLocalPort(uint16_t port);
    // While a socket is open: the port it is bound to (0 when that cannot be read).
    uint16_t GetLocalPort();
    // Refused while a socket is open; 1 to 65535.
    int SetMaxLineSize(int32_t size);
    // Length 0 removes the terminator. While connected, buffered and waiting data is examined
    // again at once (a read notification is posted). 10022 for a length outside 0 to 65535.
    int SetLineTerminator(const char* bytes, int32_t length);
    // Line protocols split at any byte of the terminator (CR LF: CR LF, CR or LF each end a
    // line); the default is the whole terminator as one sequence.
    void SetCharacterSetMode(bool on) { buffer_.SetCharacterSetMode(on); }
    // true while connected posts a read notification, so held-back data is delivered.
    int SetReceiveEnabled(bool enabled);
    int SetKeepAlive(bool on);
    int SetReceiveBufferSize(int32_t size);
    int SetSendBufferSize(int32_t size);
    int SetLinger(bool on);
    // true: Connect; false: Close with code 0.
    int SetConnected(bool connect);
    int Connect();
    // `code` is a notification's lParam: its high 16 bits are what CloseDone reports.
    int Close(platform::LParam code);
    // 10057 when not connected; 10035 when only LastSendCount() bytes were taken (OnSendReady
    // follows once the socket takes data again); 10014 for a negative length or missing data.
    int Send(const char* data, int32_t length);
    // The same as out-of-band (urgent) data, with the out-of-band-inline option switched on.
    int SendUrgent(const char* data, int32_t length);

    // --- plain readers -----------------------------------------------------------------------
    bool Connected() const { return connected_; }
    bool ReceiveEnabled() const { return receiveEnabled_; }
    bool Linger() const { return linger_; }
    bool KeepAlive() const { return keepAlive_; }
    int32_t ReceiveBufferSize() const { return receiveBufferSize_; }
    int32_t SendBufferSize() const { return sendBufferSize_; }
    uint16_t RemotePort() const { return remotePort_; }
    uint32_t RemoteAddress() const { return remoteAddress_; }
    int32_t LastSendCount() const { return lastSendCount_; }
    ws::Socket SocketHandle() const { return socket_; }
    bool SocketOpen() const { return socket_ != ws::kInvalidSocket; }
    bool ConnectionOpen() const override { return SocketOpen(); }
    uint16_t MaxLineSize() const { return buffer_.Capacity(); }
    const char* LineTerminator() const { return buffer_.Terminator(); }
    uint16_t LineTerminatorLength() const { return buffer_.TerminatorLength(); }

    // --- for owners of accepted sockets (the server's connections, the data listener) ------
    // Takes `socket` as this object's connected socket and asks for read, write and close
    // notifications to the own window. Returns the Winsock error of that request, or 0.
    int Attach(ws::Socket socket);
    // A socket that is not owned is left open by a close; Destroy closes it anyway.
    void SetSocketOwned(bool owned) { socketNotOwned_ = !owned; }
    bool SocketOwned() const { return !socketNotOwned_; }
    // Switches on the out-of-band-inline option of the open socket.
    void SetOobInline();

protected:
    enum class ReceiveMode { Read, Drain, Final };

    // The defaults of a fresh connection and an empty buffer of the default capacity, without
    // the window (for objects that share another object's window).
    bool ResetConnectionState();
    // The receive loop: reads, splits and delivers. Returns a non-zero DataIn result that
    // ended the pass, else 0.
    int ReceiveLoop(ReceiveMode mode);
    // One read pass as a read notification runs it: skipped while a pass runs or while
    // receiving is disabled; a close requested during the pass happens at its end, and so
    // does the peer's, once everything received is delivered.
    void ReadPass();
    // A receive that fails with a connection error closes the connection (after delivering
    // what was received) instead of waiting for the close notification: for engines whose
    // host may not pump messages between operations.
    void SetCloseOnConnectionError(bool on) { closeOnConnectionError_ = on; }
    // The peer has closed; its close waits until what was received is delivered.
    bool PeerCloseHeld() const { return peerClosed_; }
    // Closes an owned socket handle and resets the per-connection flags.
    void CleanUp();
    // Components that expose no buffer-size properties keep the system's default socket
    // buffers: Connect then leaves SO_RCVBUF and SO_SNDBUF alone.
    void KeepSystemBufferSizes(bool keep) { keepSystemBuffers_ = keep; }

    int32_t receiveBufferSize_ = kDefaultSocketBufferSize;
    int32_t sendBufferSize_ = kDefaultSocketBufferSize;
    ws::Socket socket_ = ws::kInvalidSocket;
    uint32_t remoteAddress_ = 0;  // network byte order; 0 = not set
    uint16_t remotePort_ = 0;
    uint16_t localPort_ = 0;  // 0 = any
    int32_t lastSendCount_ = 0;
    LineBuffer buffer_;
    bool connected_ = false;
    bool receiveEnabled_ = true;
    bool receiving_ = false;  // the read-mode loop runs: re-entry guard
    bool linger_ = true;
    bool keepAlive_ = false;
    bool closePending_ = false;
    bool socketNotOwned_ = false;

private:
    void HandleSocketEvent(int event, platform::LParam lParam);
    // Delivers complete lines, then (when `rest`) the remaining bytes as a piece, while
    // receiving is enabled and the socket stays the same.
    void DeliverBuffered(bool rest);
    // After a read pass: a close requested from inside it happens now.
    void FinishDeferredClose();
    // The peer closed (a close notification, or the end of the stream in a read pass): what
    // is left is read and delivered, then the connection closes with `code`. Held while a pass
    // runs or receiving is paused; ReadPass finishes it.
    void PeerClosed(platform::LParam code);
    // Close; `drain` false when the caller has just read the socket to its end.
    int CloseSocket(platform::LParam code, bool drain);
    // Send with the Winsock send flags `flags`.
    int Transmit(const char* data, int32_t length, int flags);
    int ApplyLingerOption(bool on);
    int ApplyIntOption(int option, int32_t value, int32_t* stored);
    void Report(int code, bool connect);

    bool keepSystemBuffers_ = false;
    // Changes whenever a socket is taken or given up, so that a loop started for one socket
    // stops when a hook closed it and opened the next one.
    uint32_t generation_ = 0;
    // A failing receive is reported once per connection; the close notification follows.
    bool recvErrorReported_ = false;
    platform::LParam closePendingCode_ = 0;
    bool closeOnConnectionError_ = false;
    // The peer's close is held until everything received is delivered.
    bool peerClosed_ = false;
    platform::LParam peerCloseCode_ = 0;
    char remoteHostText_[16] = {};  // "255.255.255.255" and a NUL
};

}  // namespace tessaro
