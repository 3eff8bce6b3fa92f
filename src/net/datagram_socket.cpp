/*
 * Runs a non-blocking datagram socket from window messages. Activation creates, binds and
 * optionally connects the socket, then asks Winsock to post read and write notifications to the
 * object's window. A read notification starts a loop that receives until nothing is waiting and
 * passes each datagram through Deliver to DataIn. Those hooks may call back into the object, so
 * receiving_ blocks re-entry, closePending_ postpones a close until the loop has unwound, and
 * generation_ stops a loop whose socket has been replaced.
 */
#include "net/datagram_socket.h"

#include <cstring>
#include <new>

#include "net/error_text.h"
#include "net/host_address.h"
#include "net/socket_address.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

constexpr int32_t kOptionOn = 1;
constexpr const char* kBroadcastText = "255.255.255.255";
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;
constexpr const char* kDatagramRecvErrorText = "Winsock error in recv()";

// Copies at most size - 1 characters and always terminates; a null source gives "". The size must
// be at least 1.
void CopyText(char* to, size_t size, const char* from) {
    size_t n = from ? strnlen(from, size - 1) : 0;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

// --- lifecycle -------------------------------------------------------------------------------

bool DatagramSocket::Initialize() {
    if (!CreateSocketWindow(true)) return false;
    receiveBufferSize_ = kDefaultDatagramBufferSize;
    sendBufferSize_ = kDefaultDatagramBufferSize;
    socket_ = ws::kInvalidSocket;
    remoteAddress_ = 0;
    remotePort_ = 0;
    localPort_ = 0;
    receiveEnabled_ = true;
    receiving_ = false;
    closePending_ = false;
    return AllocatePacketBuffer(kDefaultMaxPacketSize);
}

void DatagramSocket::Destroy() {
    ClearLastError();
    const WinsockTable& w = Winsock();
    // A blocking Winsock call may still be running on this thread; it is cancelled before its
    // socket is closed.
    if (IsActive() && w.WSAIsBlocking()) w.WSACancelBlockingCall();
    CleanUp();
    FreePacketBuffer();
    SocketWindow::Destroy();
}

// The new buffer is obtained before the old one is freed, so a failed allocation leaves the old
// buffer and both sizes as they were. With size 2048 and headroom 0, 2049 bytes are allocated and
// the NUL sits at index 2048, beyond what a receive may fill.
bool DatagramSocket::AllocatePacketBuffer(int32_t size) {
    const int32_t capacity = size + headroom_;
    char* fresh = new (std::nothrow) char[static_cast<size_t>(capacity) + 1];
    if (!fresh) return false;
    FreePacketBuffer();
    packet_ = fresh;
    packet_[capacity] = 0;
    packetCapacity_ = capacity;
    maxPacketSize_ = size;
    return true;
}

void DatagramSocket::FreePacketBuffer() {
    delete[] packet_;
    packet_ = nullptr;
    packetCapacity_ = 0;
}

void DatagramSocket::CloseSocket() {
    if (!IsActive()) return;
    Winsock().closesocket(socket_);
    socket_ = ws::kInvalidSocket;
    ++generation_;
}

// Also turns receiving back on, so a pause set through SetReceiveEnabled does not outlast the
// socket it was set for.
void DatagramSocket::CleanUp() {
    CloseSocket();
    receiveEnabled_ = true;
    receiving_ = false;
}

// --- activation ------------------------------------------------------------------------------

int DatagramSocket::SetActive(bool active) {
    ClearLastError();
    return active ? Activate() : Deactivate();
}

// Writes *out only on success; on failure the socket is already closed and the caller has nothing
// to release.
int DatagramSocket::CreateBound(int type, int protocol, ws::Socket* out) {
    const WinsockTable& w = Winsock();
    const ws::Socket s = w.socket(ws::kAfInet, type, protocol);
    if (s == ws::kInvalidSocket) return w.WSAGetLastError();
    // Has to come before bind, which is where the option takes effect.
    if (reuseAddress_)
        w.setsockopt(s, ws::kSolSocket, ws::kSoReuseAddr, reinterpret_cast<const char*>(&kOptionOn),
                     sizeof kOptionOn);
    const ws::SockaddrIn local = MakeAddress(localAddress_, localPort_);
    if (w.bind(s, reinterpret_cast<const ws::Sockaddr*>(&local), sizeof local) != 0) {
        // Read before closesocket, which could replace the error code.
        const int error = w.WSAGetLastError();
        w.closesocket(s);
        return error;
    }
    *out = s;
    return 0;
}

void DatagramSocket::ApplyBufferOptions(ws::Socket s) {
    const WinsockTable& w = Winsock();
    // Failures are not fatal: the socket runs with what the system allows.
    w.setsockopt(s, ws::kSolSocket, ws::kSoRcvBuf,
                 reinterpret_cast<const char*>(&receiveBufferSize_), sizeof receiveBufferSize_);
    w.setsockopt(s, ws::kSolSocket, ws::kSoSndBuf, reinterpret_cast<const char*>(&sendBufferSize_),
                 sizeof sendBufferSize_);
    // The option is read as an integer, so the bool is widened first.
    const int32_t dontRoute = dontRoute_ ? kOptionOn : 0;
    w.setsockopt(s, ws::kSolSocket, ws::kSoDontRoute, reinterpret_cast<const char*>(&dontRoute),
                 sizeof dontRoute);
    // Without this option Winsock refuses to send to a broadcast address.
    w.setsockopt(s, ws::kSolSocket, ws::kSoBroadcast, reinterpret_cast<const char*>(&kOptionOn),
                 sizeof kOptionOn);
}

int DatagramSocket::OpenSocket(ws::Socket* out) {
    if (const int error = CreateBound(ws::kSockDgram, 0, out)) return error;
    ApplyBufferOptions(*out);
    return 0;
}

int DatagramSocket::Activate() {
    if (IsActive()) return Fail(texts_->alreadyActive.code, texts_->alreadyActive.text);
    closePending_ = false;
    // Refused before a socket exists, so there is nothing to undo. A subclass without ports clears
    // connectNeedsPort_ to skip the check.
    if (useConnection_ && connectNeedsPort_ && remotePort_ == 0)
        return Fail(texts_->remotePortZero.code, texts_->remotePortZero.text);

    ws::Socket s = ws::kInvalidSocket;
    if (const int error = OpenSocket(&s)) return error;
    const WinsockTable& w = Winsock();
    // Until socket_ is assigned below, the handle belongs to this function alone. Each later
    // failure closes it here and leaves the object inactive.
    auto fail = [&](int error) {
        w.closesocket(s);
        return error;
    };
    if (useConnection_) {
        // Connecting a datagram socket exchanges no packets; it fixes the peer for send and limits
        // what is received to that peer.
        const ws::SockaddrIn remote = MakeAddress(remoteAddress_, remotePort_);
        if (w.connect(s, reinterpret_cast<const ws::Sockaddr*>(&remote), sizeof remote) != 0) {
            const int error = w.WSAGetLastError();
            if (error != ws::kWsaEwouldblock) return fail(error);
        }
    }
    // This call also makes the socket non-blocking. ReceiveLoop depends on that: it ends when a
    // receive reports WSAEWOULDBLOCK instead of waiting.
    if (w.WSAAsyncSelect(s, window_, notifyMessage_, kDatagramEvents) != 0)
        return fail(w.WSAGetLastError());
    socket_ = s;
    ++generation_;
    receiving_ = false;
    return 0;
}

int DatagramSocket::Deactivate() {
    if (!IsActive()) {
        CleanUp();
        return 0;
    }
    // Called from a hook inside the receive loop, whose socket and buffer are still in use. The
    // request is only recorded, and 0 means accepted, not closed.
    if (receiving_) {
        closePending_ = true;
        return 0;
    }
    // Datagrams that already arrived are delivered before the close. Setting receiving_ makes a
    // nested Deactivate from a hook return early instead of starting a second drain.
    if (receiveEnabled_) {
        const uint32_t generation = generation_;
        receiving_ = true;
        ReceiveLoop(ReceiveMode::Drain);
        receiving_ = false;
        // A hook closed it meanwhile.
        if (generation != generation_ || !IsActive()) return 0;
    }
    const WinsockTable& w = Winsock();
    // Closed directly rather than through CloseSocket to obtain the result. The handle is dropped
    // even on an error, so the CleanUp below only resets the flags.
    const int error = w.closesocket(socket_) != 0 ? w.WSAGetLastError() : 0;
    socket_ = ws::kInvalidSocket;
    ++generation_;
    CleanUp();
    return error;
}

void DatagramSocket::FinishDeferredClose() {
    if (!closePending_) return;
    closePending_ = false;
    // The host asked for the close from inside a report: nothing more is delivered.
    CleanUp();
}

// --- notifications and the receive loop ------------------------------------------------------

platform::LResult DatagramSocket::HandleMessage(uint32_t message, platform::WParam wParam,
                                                platform::LParam lParam) {
    // wParam carries the socket handle, so a notification still queued for an earlier handle is
    // not taken for the current socket.
    if (message != notifyMessage_ || !IsActive() || wParam != socket_)
        return SocketWindow::HandleMessage(message, wParam, lParam);
    switch (ws::SelectEvent(lParam)) {
        case ws::kFdRead:
            // A hook that pumps messages can bring a second read notification here while the loop
            // runs; the outer loop picks up that data. One ignored because receiving is off is
            // made up for by SetReceiveEnabled(true).
            if (!receiveEnabled_ || receiving_) break;
            receiving_ = true;
            ReceiveLoop(ReceiveMode::Read);
            receiving_ = false;
            FinishDeferredClose();
            break;
        case ws::kFdWrite:
            OnSendReady();
            break;
        default:
            break;
    }
    return 0;
}

// Receives until nothing is waiting, an error occurs, a hook returns non-zero, or the socket is
// closed or replaced. The conditions are tested again before each receive because any hook may
// have changed them.
int DatagramSocket::ReceiveLoop(ReceiveMode mode) {
    const WinsockTable& w = Winsock();
    const uint32_t generation = generation_;
    while (IsActive() && generation == generation_) {
        if (!receiveEnabled_) return 0;
        // Only Read stops for a pending close; Drain is itself part of closing and carries on.
        if (mode == ReceiveMode::Read && closePending_) return 0;
        ws::SockaddrIn from{};
        int fromLength = sizeof from;
        const int n = useConnection_
                          ? w.recv(socket_, packet_, packetCapacity_, 0)
                          : w.recvfrom(socket_, packet_, packetCapacity_, 0,
                                       reinterpret_cast<ws::Sockaddr*>(&from), &fromLength);
        if (n < 0) {
            const int error = w.WSAGetLastError();
            // A datagram above the packet size is reported here and lost.
            if (error != ws::kWsaEwouldblock && error != ws::kWsaEnotsock)
                OnError(error, kDatagramRecvErrorText);
            return 0;
        }
        uint32_t source = from.sin_addr.s_addr;
        uint16_t port = w.ntohs(from.sin_port);
        // recv does not report a sender, so the configured remote address and port stand in. They
        // are the real peer, since their setters refuse changes while connected.
        if (useConnection_) {
            source = remoteAddress_;
            port = remotePort_;
        }
        const int answer = Deliver(packet_, n, source, port);
        if (answer != 0) return answer;
    }
    return 0;
}

int DatagramSocket::Deliver(char* data, int32_t length, uint32_t sourceAddress,
                            uint16_t sourcePort) {
    char dotted[kDottedLength];
    // The text lives in this stack frame, so DataIn must copy the address if it is to keep it.
    return DataIn(data, length, Dotted(sourceAddress, dotted), sourcePort);
}

int DatagramSocket::DataIn(char*, int32_t, const char*, uint16_t) {
    return 0;
}
void DatagramSocket::OnError(int, const char*) {}
void DatagramSocket::OnSendReady() {}

// --- sending ---------------------------------------------------------------------------------

int DatagramSocket::Send(const char* data, int32_t length) {
    ClearLastError();
    if (!IsActive()) return Fail(texts_->notActive.code, texts_->notActive.text);
    // Tested before the pointer, so a null pointer with length 0 succeeds.
    if (length == 0) return 0;
    if (length < 0 || !data) return ws::kWsaEfault;
    const WinsockTable& w = Winsock();
    int n;
    if (useConnection_) {
        n = w.send(socket_, data, length, 0);
    } else {
        const ws::SockaddrIn to = MakeAddress(remoteAddress_, remotePort_);
        n = w.sendto(socket_, data, length, 0, reinterpret_cast<const ws::Sockaddr*>(&to),
                     sizeof to);
    }
    return n < 0 ? w.WSAGetLastError() : 0;
}

// --- properties ------------------------------------------------------------------------------

int DatagramSocket::SetRemoteHost(const char* text) {
    ClearLastError();
    // An unconnected socket may change its target between sends, because Send builds the address
    // anew each time.
    if (useConnection_ && IsActive())
        return Fail(texts_->remoteHostBusy.code, texts_->remoteHostBusy.text);
    // The limited broadcast address is no valid result of inet_addr: it is taken as written.
    if (text && std::strcmp(text, kBroadcastText) == 0) {
        remoteAddress_ = kBroadcastAddress;
        return 0;
    }
    return ResolveHostAddress(text, &remoteAddress_);
}

const char* DatagramSocket::Dotted(uint32_t address, char (&text)[kDottedLength]) {
    text[0] = 0;
    // inet_ntoa returns a buffer that Winsock reuses on later calls, hence the copy.
    if (address != 0) CopyText(text, sizeof text, Winsock().inet_ntoa(ws::InAddr{address}));
    return text;
}

const char* DatagramSocket::GetRemoteHost() {
    return Dotted(remoteAddress_, remoteHostText_);
}

int DatagramSocket::SetRemotePort(uint16_t port) {
    ClearLastError();
    if (useConnection_ && IsActive())
        return Fail(texts_->remotePortBusy.code, texts_->remotePortBusy.text);
    remotePort_ = port;
    return 0;
}

uint16_t DatagramSocket::GetLocalPort() {
    // With localPort_ 0, this gives 0 while inactive and the system's chosen port once bound.
    return IsActive() ? BoundPort(socket_) : localPort_;
}

const char* DatagramSocket::GetLocalHost() {
    if (IsActive())
        if (const char* bound = BoundAddressText(socket_)) return bound;
    return SocketWindow::GetLocalHost();
}

// Does not check for an open socket itself; it must not run while a hook still uses the packet
// buffer.
int DatagramSocket::SetMaxPacketSize(int32_t size) {
    ClearLastError();
    return AllocatePacketBuffer(size) ? 0 : kOutOfMemory;
}

int DatagramSocket::ApplyOption(int level, int option, const void* value, int length) {
    // Not a failure: the setters have stored their value already, and the next activation applies
    // it.
    if (!IsActive()) return 0;
    const WinsockTable& w = Winsock();
    if (w.setsockopt(socket_, level, option, static_cast<const char*>(value), length) == 0)
        return 0;
    return w.WSAGetLastError();
}

int DatagramSocket::ApplyOption(int level, int option, int32_t value) {
    return ApplyOption(level, option, &value, sizeof value);
}

int DatagramSocket::SetReceiveBufferSize(int32_t size) {
    ClearLastError();
    // Stored before it is applied, so the reader returns the requested size even when the system
    // refuses it.
    receiveBufferSize_ = size;
    return ApplyOption(ws::kSolSocket, ws::kSoRcvBuf, size);
}

int DatagramSocket::SetSendBufferSize(int32_t size) {
    ClearLastError();
    sendBufferSize_ = size;
    return ApplyOption(ws::kSolSocket, ws::kSoSndBuf, size);
}

int DatagramSocket::SetDontRoute(bool on) {
    ClearLastError();
    dontRoute_ = on;
    return ApplyOption(ws::kSolSocket, ws::kSoDontRoute, on ? kOptionOn : 0);
}

int DatagramSocket::SetReceiveEnabled(bool enabled) {
    ClearLastError();
    receiveEnabled_ = enabled;
    // Winsock does not repeat a read notification until a receive is attempted, so one ignored
    // during a pause would leave datagrams waiting. Posting an imitation restarts the loop from
    // the message queue, and no hook runs inside this setter.
    if (enabled && IsActive())
        platform::PostMessage(window_, notifyMessage_, socket_,
                              ws::MakeSelectLParam(ws::kFdRead, 0));
    return 0;
}

}  // namespace tessaro
