#include "net/data_listener.h"

#include <cstdio>

#include "net/messages.h"
#include "net/socket_address.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

// Closed with a reset: the stranger gets no orderly end and no data.
void Reset(ws::Socket s) {
    const WinsockTable& w = Winsock();
    const ws::Linger abortive{1, 0};
    w.setsockopt(s, ws::kSolSocket, ws::kSoLinger, reinterpret_cast<const char*>(&abortive),
                 sizeof abortive);
    w.closesocket(s);
}

}  // namespace

bool DataListener::Initialize() {
    listenSocket_ = ws::kInvalidSocket;
    expectedPeer_ = 0;
    sharedWindow_ = false;
    return TcpConnection::Initialize();
}

bool DataListener::InitializeOn(platform::Hwnd window) {
    window_ = window;
    sharedWindow_ = true;
    ComponentObject::Initialize();
    listenSocket_ = ws::kInvalidSocket;
    expectedPeer_ = 0;
    return ResetConnectionState();
}

void DataListener::Destroy() {
    StopListening();
    // The owner's window is the owner's to destroy; the sockets of this object are closed
    // below all the same.
    if (sharedWindow_) window_ = nullptr;
    TcpConnection::Destroy();
}

platform::LResult DataListener::HandleMessage(uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    if (message == kMsgStreamSocket && Listening() && wParam == listenSocket_) {
        if (ws::SelectEvent(lParam) == ws::kFdAccept) AcceptPending();
        return 0;
    }
    return TcpConnection::HandleMessage(message, wParam, lParam);
}

void DataListener::OnPeerRefused(uint32_t, uint16_t) {}

int DataListener::Listen(uint16_t port, uint32_t localAddress) {
    ClearLastError();
    StopListening();
    const WinsockTable& w = Winsock();
    const ws::Socket s = w.socket(ws::kAfInet, ws::kSockStream, ws::kIpprotoTcp);
    if (s == ws::kInvalidSocket) return w.WSAGetLastError();
    const ws::SockaddrIn local = MakeAddress(localAddress, port);
    if (w.bind(s, reinterpret_cast<const ws::Sockaddr*>(&local), sizeof local) != 0 ||
        w.listen(s, kDataListenBacklog) != 0 ||
        w.WSAAsyncSelect(s, window_, kMsgStreamSocket, ws::kFdAccept) != 0) {
        const int error = w.WSAGetLastError();
        w.closesocket(s);
        return error;
    }
    listenSocket_ = s;
    return 0;
}

int DataListener::StopListening() {
    if (!Listening()) return 0;
    const WinsockTable& w = Winsock();
    w.WSAAsyncSelect(listenSocket_, window_, 0, 0);
    w.closesocket(listenSocket_);
    listenSocket_ = ws::kInvalidSocket;
    return 0;
}

uint16_t DataListener::ListenPort() {
    if (!Listening()) return 0;
    const WinsockTable& w = Winsock();
    ws::SockaddrIn sa{};
    int length = sizeof sa;
    if (w.getsockname(listenSocket_, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0) return 0;
    return w.ntohs(sa.sin_port);
}

int DataListener::PortArgument(char (&text)[kPortArgumentSize], ws::Socket controlSocket) {
    text[0] = 0;
    const WinsockTable& w = Winsock();
    const uint16_t port = ListenPort();
    if (port == 0) {
        // Not listening leaves no Winsock error to report: it is still a failure.
        const int error = w.WSAGetLastError();
        return error != 0 ? error : ws::kWsaEinval;
    }
    ws::SockaddrIn sa{};
    int length = sizeof sa;
    if (w.getsockname(controlSocket, reinterpret_cast<ws::Sockaddr*>(&sa), &length) != 0)
        return w.WSAGetLastError();
    const auto* b = reinterpret_cast<const unsigned char*>(&sa.sin_addr.s_addr);
    std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u", b[0], b[1], b[2], b[3], port >> 8,
                  port & 0xFF);
    return 0;
}

void DataListener::AcceptPending() {
    const WinsockTable& w = Winsock();
    ws::SockaddrIn peer{};
    int length = sizeof peer;
    const ws::Socket s = w.accept(listenSocket_, reinterpret_cast<ws::Sockaddr*>(&peer), &length);
    if (s == ws::kInvalidSocket) {
        // The connection that was announced went away before it was taken: keep waiting.
        if (w.WSAGetLastError() == ws::kWsaEwouldblock) return;
        StopListening();
        OnError(kAcceptFailed, kAcceptFailedText);
        return;
    }
    if (expectedPeer_ != 0 && peer.sin_addr.s_addr != expectedPeer_) {
        Reset(s);
        OnPeerRefused(peer.sin_addr.s_addr, w.ntohs(peer.sin_port));
        return;
    }
    // One connection per Listen: an earlier one is dropped without a report.
    if (SocketOpen()) {
        w.WSAAsyncSelect(socket_, window_, 0, 0);
        SetSocketOwned(true);
        CleanUp();
    }
    StopListening();
    // The accepted socket keeps the system's defaults: no options are applied to it.
    if (Attach(s) != 0) OnError(kAcceptSelectFailed, kAcceptSelectFailedText);
    OnConnect(0, kOkText);
}

}  // namespace tessaro
