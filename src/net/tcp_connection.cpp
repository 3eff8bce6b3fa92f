#include "net/tcp_connection.h"

#include <cstring>

#include "net/error_text.h"
#include "net/host_address.h"
#include "net/messages.h"
#include "net/socket_address.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

constexpr int kOobInlineOn = 1;
constexpr int kKeepAliveOn = 1;

void CopyText(char* to, size_t size, const char* from) {
    size_t n = from ? strnlen(from, size - 1) : 0;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

// --- lifecycle -------------------------------------------------------------------------------

bool TcpConnection::Initialize() {
    if (!CreateSocketWindow(true)) return false;
    return ResetConnectionState();
}

bool TcpConnection::ResetConnectionState() {
    receiveBufferSize_ = kDefaultSocketBufferSize;
    sendBufferSize_ = kDefaultSocketBufferSize;
    socket_ = ws::kInvalidSocket;
    remoteAddress_ = 0;
    remotePort_ = 0;
    localPort_ = 0;
    lastSendCount_ = 0;
    connected_ = false;
    receiveEnabled_ = true;
    receiving_ = false;
    linger_ = true;
    keepAlive_ = false;
    closePending_ = false;
    socketNotOwned_ = false;
    return buffer_.Allocate(kDefaultMaxLineSize);
}

void TcpConnection::Destroy() {
    socketNotOwned_ = false;
    ClearLastError();
    if (SocketOpen()) {
        const WinsockTable& w = Winsock();
        // An open connection is reset, not closed gracefully.
        ApplyLingerOption(false);
        if (w.WSAIsBlocking()) w.WSACancelBlockingCall();
        w.WSAAsyncSelect(socket_, window_, 0, 0);
    }
    CleanUp();
    buffer_.Free();
    SocketWindow::Destroy();
}

void TcpConnection::CleanUp() {
    if (SocketOpen() && SocketOwned()) {
        Winsock().closesocket(socket_);
        socket_ = ws::kInvalidSocket;
        ++generation_;
    }
    connected_ = false;
    lastSendCount_ = 0;
    receiveEnabled_ = true;
    receiving_ = false;
    closePending_ = false;
    peerClosed_ = false;
}

// --- notifications ---------------------------------------------------------------------------

platform::LResult TcpConnection::HandleMessage(uint32_t message, platform::WParam wParam,
                                               platform::LParam lParam) {
    if (message != kMsgStreamSocket || !SocketOpen() || wParam != socket_)
        return SocketWindow::HandleMessage(message, wParam, lParam);
    HandleSocketEvent(ws::SelectEvent(lParam), lParam);
    return 0;
}

void TcpConnection::HandleSocketEvent(int event, platform::LParam lParam) {
    // A socket left open for its owner after a close has nothing more to report.
    if (!SocketOwned() && !connected_) return;
    switch (event) {
        case ws::kFdConnect: {
            const int error = ws::SelectError(lParam);
            if (error != 0) {
                // Idle before the report (a failed attempt never counts as connected), so that
                // the hook may try again at once.
                CleanUp();
                ConnectDone(error);
                break;
            }
            connected_ = true;
            SetOobInline();
            ConnectDone(0);
            break;
        }
        case ws::kFdRead:
            // Until its connect is reported a socket has nothing else to report: a notification
            // that arrives before is a stale one of an earlier socket with the same handle,
            // queued before that socket was closed, and would tear the new connection down.
            if (connected_) ReadPass();
            break;
        case ws::kFdWrite:
            if (connected_) OnSendReady();
            break;
        case ws::kFdClose:
            if (connected_) PeerClosed(lParam);
            break;
        default:
            break;
    }
}

void TcpConnection::ReadPass() {
    if (!receiveEnabled_ || receiving_) return;
    if (!peerClosed_) {
        receiving_ = true;
        ReceiveLoop(ReceiveMode::Read);
        receiving_ = false;
        FinishDeferredClose();
    }
    if (peerClosed_ && SocketOpen()) PeerClosed(peerCloseCode_);
}

void TcpConnection::PeerClosed(platform::LParam code) {
    // The close notification's code is the one reported, not the plain end of the stream.
    if (!peerClosed_ || ws::SelectError(peerCloseCode_) == 0) peerCloseCode_ = code;
    peerClosed_ = true;
    // Every byte received is delivered before the close: held while a pass runs further up
    // (a hook pumped messages) or while receiving is paused, and finished by the next pass.
    if (receiving_ || !receiveEnabled_) return;
    const uint32_t generation = generation_;
    receiving_ = true;
    ReceiveLoop(ReceiveMode::Final);
    receiving_ = false;
    if (generation != generation_ || !SocketOpen() || !receiveEnabled_) return;
    CloseSocket(peerCloseCode_, false);
}

void TcpConnection::FinishDeferredClose() {
    if (!closePending_) return;
    closePending_ = false;
    if (SocketOpen()) CloseSocket(closePendingCode_, true);
}

// --- the receive loop ------------------------------------------------------------------------

void TcpConnection::DeliverBuffered(bool rest) {
    const uint32_t generation = generation_;
    LineBuffer::Piece piece;
    while (receiveEnabled_ && generation == generation_ && buffer_.NextLine(&piece))
        DataIn(piece.data, piece.length, true);
    if (rest && receiveEnabled_ && generation == generation_ && !buffer_.Empty()) {
        piece = buffer_.TakeAll();
        DataIn(piece.data, piece.length, false);
    }
}

int TcpConnection::ReceiveLoop(ReceiveMode mode) {
    const WinsockTable& w = Winsock();
    const uint32_t generation = generation_;
    auto open = [&] { return SocketOpen() && generation == generation_; };
    int32_t taken = 0;
    while (open()) {
        if (!receiveEnabled_) return 0;
        LineBuffer::Piece piece;
        while (buffer_.NextLine(&piece)) {
            DataIn(piece.data, piece.length, true);
            if (!receiveEnabled_ || !open()) return 0;
        }
        uint16_t room = 0;
        char* space = buffer_.FreeSpace(&room);
        if (room == 0) {
            // Full and without a complete line: the line is longer than the buffer.
            piece = buffer_.TakeAll();
            const int answer = DataIn(piece.data, piece.length, false);
            // Only a read pass can stop early: its rest comes with the next read notification,
            // while a pass at the close is the last chance to read.
            if (answer != 0 && mode == ReceiveMode::Read) return answer;
            continue;
        }
        if (mode == ReceiveMode::Read && closePending_) {
            closePending_ = false;
            receiving_ = false;
            CloseSocket(closePendingCode_, true);
            return 0;
        }
        // One read notification does a bounded share of the work, so that a fast connection
        // does not starve the others: Winsock posts the next one while data remains.
        if (mode == ReceiveMode::Read && taken >= kReadPassByteLimit) return 0;
        const int n = w.recv(socket_, space, room, 0);
        if (n > 0) {
            taken += n;
            buffer_.Added(static_cast<uint16_t>(n));
            // A drain takes one read; read and final passes go on until the socket is empty.
            if (mode != ReceiveMode::Drain) continue;
            DeliverBuffered(true);
            return 0;
        }
        if (n < 0) {
            const int error = w.WSAGetLastError();
            const bool quiet = error == ws::kWsaEwouldblock || error == ws::kWsaEnotsock;
            if (!quiet && !recvErrorReported_) {
                recvErrorReported_ = true;
                OnError(error, kRecvErrorText);
            }
            // What was received before the end of a drain or final pass is still delivered.
            if (mode != ReceiveMode::Read && open()) DeliverBuffered(true);
            // The read pass's caller closes, once everything buffered is delivered.
            if (mode == ReceiveMode::Read && open() && closeOnConnectionError_ &&
                IsConnectionError(error) && !peerClosed_) {
                peerClosed_ = true;
                peerCloseCode_ = ws::MakeSelectLParam(ws::kFdClose, error);
            }
            return 0;
        }
        // n == 0: the peer closed. A read pass leaves the close to its caller, which delivers
        // everything buffered first (or holds the close while receiving is paused).
        if (mode == ReceiveMode::Read) {
            if (!peerClosed_) peerCloseCode_ = 0;
            peerClosed_ = true;
            return 0;
        }
        DeliverBuffered(true);
        return 0;
    }
    return 0;
}

// --- hooks -----------------------------------------------------------------------------------

void TcpConnection::Report(int code, bool connect) {
    char text[kErrorTextBufferSize];
    if ((code & 0xFFFF) == 0)
        CopyText(text, sizeof text, kOkText);
    else
        ErrorText(code, text);
    if (connect)
        OnConnect(code, text);
    else
        OnDisconnect(code, text);
}

void TcpConnection::ConnectDone(int code) {
    Report(code, true);
}
void TcpConnection::CloseDone(int code) {
    Report(code, false);
}
void TcpConnection::OnConnect(int, const char*) {}
int TcpConnection::DataIn(char*, uint16_t, bool) {
    return 0;
}
void TcpConnection::OnDisconnect(int, const char*) {}
void TcpConnection::OnError(int, const char*) {}
void TcpConnection::OnSendReady() {}

// --- connect, send, close --------------------------------------------------------------------

int TcpConnection::SetConnected(bool connect) {
    ClearLastError();
    return connect ? Connect() : Close(0);
}

int TcpConnection::Connect() {
    if (SocketOpen()) return Fail(kAlreadyConnected, kAlreadyConnectedText);
    closePending_ = false;
    peerClosed_ = false;
    buffer_.Clear();
    if (remoteAddress_ == 0) return Fail(kRemoteHostInvalid, kRemoteHostInvalidText);
    if (remotePort_ == 0) return Fail(kRemotePortZero, kRemotePortZeroText);
    connected_ = false;

    const WinsockTable& w = Winsock();
    const ws::Socket s = w.socket(ws::kAfInet, ws::kSockStream, 0);
    if (s == ws::kInvalidSocket) return w.WSAGetLastError();
    auto fail = [&] {
        const int error = w.WSAGetLastError();
        w.closesocket(s);
        return error;
    };
    const ws::SockaddrIn local = MakeAddress(ws::kInaddrAny, localPort_);
    if (w.bind(s, reinterpret_cast<const ws::Sockaddr*>(&local), sizeof local) != 0) return fail();

    socket_ = s;
    ++generation_;
    recvErrorReported_ = false;
    // Option failures are not fatal: the connection runs with what the system allows.
    const int keepAlive = keepAlive_ ? kKeepAliveOn : 0;
    w.setsockopt(s, ws::kSolSocket, ws::kSoKeepAlive, reinterpret_cast<const char*>(&keepAlive),
                 sizeof keepAlive);
    ApplyLingerOption(linger_);
    if (!keepSystemBuffers_) {
        w.setsockopt(s, ws::kSolSocket, ws::kSoRcvBuf,
                     reinterpret_cast<const char*>(&receiveBufferSize_), sizeof receiveBufferSize_);
        w.setsockopt(s, ws::kSolSocket, ws::kSoSndBuf,
                     reinterpret_cast<const char*>(&sendBufferSize_), sizeof sendBufferSize_);
    }
    SetOobInline();

    if (w.WSAAsyncSelect(s, window_, kMsgStreamSocket, kConnectEvents) != 0) {
        const int error = fail();
        socket_ = ws::kInvalidSocket;
        ++generation_;
        return error;
    }
    const ws::SockaddrIn remote = MakeAddress(remoteAddress_, remotePort_);
    if (w.connect(s, reinterpret_cast<const ws::Sockaddr*>(&remote), sizeof remote) != 0) {
        const int error = w.WSAGetLastError();
        if (error != ws::kWsaEwouldblock) {
            w.closesocket(s);
            socket_ = ws::kInvalidSocket;
            ++generation_;
            return error;
        }
    }
    return 0;
}

int TcpConnection::Attach(ws::Socket socket) {
    socket_ = socket;
    ++generation_;
    recvErrorReported_ = false;
    connected_ = true;
    closePending_ = false;
    peerClosed_ = false;
    receiving_ = false;
    buffer_.Clear();
    const WinsockTable& w = Winsock();
    if (w.WSAAsyncSelect(socket, window_, kMsgStreamSocket, kConnectedEvents) != 0)
        return w.WSAGetLastError();
    return 0;
}

int TcpConnection::Send(const char* data, int32_t length) {
    return Transmit(data, length, 0);
}

int TcpConnection::SendUrgent(const char* data, int32_t length) {
    SetOobInline();
    return Transmit(data, length, ws::kMsgOob);
}

int TcpConnection::Transmit(const char* data, int32_t length, int flags) {
    ClearLastError();
    const WinsockTable& w = Winsock();
    if (!connected_) {
        w.WSASetLastError(ws::kWsaEnotconn);
        return ws::kWsaEnotconn;
    }
    if (length == 0) return 0;
    if (length < 0 || !data) return ws::kWsaEfault;
    int32_t n = w.send(socket_, data, length, flags);
    if (n < 0) {
        lastSendCount_ = 0;
        return w.WSAGetLastError();
    }
    // A socket that took a part is asked for the rest at once: it takes more, or it refuses
    // with "would block", and only that refusal makes Winsock report SendReady once space
    // frees. After a short send alone a host waiting for SendReady would wait for ever.
    while (n < length) {
        const int more = w.send(socket_, data + n, length - n, flags);
        if (more <= 0) break;  // a failure other than "would block" shows at the next send
        n += more;
    }
    lastSendCount_ = n;
    if (n < length) {
        w.WSASetLastError(ws::kWsaEwouldblock);
        return ws::kWsaEwouldblock;
    }
    return 0;
}

int TcpConnection::Close(platform::LParam code) {
    return CloseSocket(code, true);
}

int TcpConnection::CloseSocket(platform::LParam code, bool drain) {
    if (!SocketOpen()) {
        CleanUp();
        return 0;
    }
    const WinsockTable& w = Winsock();
    w.WSAAsyncSelect(socket_, window_, 0, 0);
    if (receiving_) {
        closePending_ = true;
        closePendingCode_ = code;
        return 0;
    }
    const uint32_t generation = generation_;
    if (drain && receiveEnabled_) {
        receiving_ = true;
        ReceiveLoop(ReceiveMode::Drain);
        receiving_ = false;
        // A hook closed it meanwhile (its own close reported it).
        if (generation != generation_ || !SocketOpen()) return 0;
    }
    int error = 0;
    bool report = connected_;
    if (SocketOwned()) {
        if (w.closesocket(socket_) != 0) error = w.WSAGetLastError();
        socket_ = ws::kInvalidSocket;
        ++generation_;
        report = true;
    }
    // Idle before the hook runs, so that the hook may connect again.
    CleanUp();
    if (report) CloseDone(ws::SelectError(code));
    return error;
}

// --- properties ------------------------------------------------------------------------------

int TcpConnection::SetRemoteHost(const char* text) {
    ClearLastError();
    if (SocketOpen()) return Fail(kRemoteHostBusy, kRemoteHostBusyText);
    return ResolveHostAddress(text, &remoteAddress_);
}

const char* TcpConnection::GetRemoteHost() {
    remoteHostText_[0] = 0;
    if (remoteAddress_ != 0)
        CopyText(remoteHostText_, sizeof remoteHostText_,
                 Winsock().inet_ntoa(ws::InAddr{remoteAddress_}));
    return remoteHostText_;
}

int TcpConnection::SetRemotePort(uint16_t port) {
    ClearLastError();
    if (SocketOpen()) return Fail(kRemotePortBusy, kRemotePortBusyText);
    remotePort_ = port;
    return 0;
}

int TcpConnection::SetLocalPort(uint16_t port) {
    ClearLastError();
    if (SocketOpen()) return Fail(kLocalPortBusy, kLocalPortBusyText);
    localPort_ = port;
    return 0;
}

uint16_t TcpConnection::GetLocalPort() {
    return SocketOpen() ? BoundPort(socket_) : localPort_;
}

const char* TcpConnection::GetLocalHost() {
    if (connected_ && SocketOpen())
        if (const char* bound = BoundAddressText(socket_)) return bound;
    return SocketWindow::GetLocalHost();
}

int TcpConnection::SetMaxLineSize(int32_t size) {
    ClearLastError();
    if (SocketOpen()) return Fail(kMaxLineSizeBusy, kMaxLineSizeBusyText);
    if (size < kMinMaxLineSize || size > kMaxMaxLineSize)
        return Fail(kMaxLineSizeInvalid, kMaxLineSizeInvalidText);
    return buffer_.Allocate(static_cast<uint16_t>(size)) ? 0 : kOutOfMemory;
}

int TcpConnection::SetLineTerminator(const char* bytes, int32_t length) {
    ClearLastError();
    if (length < 0 || length > kMaxMaxLineSize || (length > 0 && !bytes)) return ws::kWsaEinval;
    if (!buffer_.SetTerminator(bytes, static_cast<uint16_t>(length))) return kOutOfMemory;
    if (connected_)
        platform::PostMessage(window_, kMsgStreamSocket, socket_,
                              ws::MakeSelectLParam(ws::kFdRead, 0));
    return 0;
}

int TcpConnection::SetReceiveEnabled(bool enabled) {
    ClearLastError();
    const bool resumed = enabled && !receiveEnabled_;
    receiveEnabled_ = enabled;
    if (resumed && connected_)
        platform::PostMessage(window_, kMsgStreamSocket, socket_,
                              ws::MakeSelectLParam(ws::kFdRead, 0));
    return 0;
}

int TcpConnection::ApplyIntOption(int option, int32_t value, int32_t* stored) {
    *stored = value;
    if (!SocketOpen()) return 0;
    const WinsockTable& w = Winsock();
    if (w.setsockopt(socket_, ws::kSolSocket, option, reinterpret_cast<const char*>(&value),
                     sizeof value) == 0)
        return 0;
    const int error = w.WSAGetLastError();
    int32_t actual = 0;
    int length = sizeof actual;
    if (w.getsockopt(socket_, ws::kSolSocket, option, reinterpret_cast<char*>(&actual), &length) ==
        0)
        *stored = actual;
    return error;
}

int TcpConnection::SetKeepAlive(bool on) {
    ClearLastError();
    int32_t stored = 0;
    const int error = ApplyIntOption(ws::kSoKeepAlive, on ? kKeepAliveOn : 0, &stored);
    keepAlive_ = stored != 0;
    return error;
}

int TcpConnection::SetReceiveBufferSize(int32_t size) {
    ClearLastError();
    return ApplyIntOption(ws::kSoRcvBuf, size, &receiveBufferSize_);
}

int TcpConnection::SetSendBufferSize(int32_t size) {
    ClearLastError();
    return ApplyIntOption(ws::kSoSndBuf, size, &sendBufferSize_);
}

int TcpConnection::ApplyLingerOption(bool on) {
    // Linger true lets a close finish in the background (the option off); false resets the
    // connection at the close (the option on with a time-out of 0).
    ws::Linger option{static_cast<uint16_t>(on ? 0 : 1), 0};
    const WinsockTable& w = Winsock();
    if (w.setsockopt(socket_, ws::kSolSocket, ws::kSoLinger, reinterpret_cast<const char*>(&option),
                     sizeof option) != 0)
        return w.WSAGetLastError();
    return 0;
}

int TcpConnection::SetLinger(bool on) {
    ClearLastError();
    if (SocketOpen()) {
        const int error = ApplyLingerOption(on);
        if (error != 0) return error;
    }
    linger_ = on;
    return 0;
}

void TcpConnection::SetOobInline() {
    if (!SocketOpen()) return;
    Winsock().setsockopt(socket_, ws::kSolSocket, ws::kSoOobInline,
                         reinterpret_cast<const char*>(&kOobInlineOn), sizeof kOobInlineOn);
}

}  // namespace tessaro
