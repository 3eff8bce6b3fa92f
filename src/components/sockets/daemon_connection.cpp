#include "components/sockets/daemon_connection.h"

#include "components/sockets/vuzuviri.h"

namespace tessaro {

bool DaemonConnection::Initialize() {
    window_ = daemon_.Window();
    ComponentObject::Initialize();
    if (!ResetConnectionState()) return false;
    SetSocketOwned(false);
    return true;
}

platform::LResult DaemonConnection::HandleMessage(uint32_t message, platform::WParam wParam,
                                                  platform::LParam lParam) {
    ConnectionOperation operation(*this);
    return TcpConnection::HandleMessage(message, wParam, lParam);
}

void DaemonConnection::EndOperation() {
    if (--busy_ == 0 && releasePending_) daemon_.RequestReleasePass();
}

bool DaemonConnection::Reporting() const {
    return !Inert() && !daemon_.Inert();
}

void DaemonConnection::OnConnect(int, const char*) {}

int DaemonConnection::DataIn(char* data, uint16_t length, bool lineComplete) {
    if (!Reporting()) return 0;
    return daemon_.ConnectionDataIn(id_, data, length, lineComplete);
}

void DaemonConnection::OnDisconnect(int code, const char* description) {
    if (!Reporting()) return;
    daemon_.ConnectionClosed(id_, code, description);
    daemon_.ReleaseSlot(id_);
}

void DaemonConnection::OnError(int code, const char* description) {
    if (Reporting()) daemon_.ConnectionError(code, description);
}

void DaemonConnection::OnSendReady() {
    if (Reporting()) daemon_.ConnectionSendReady(id_);
}

void DaemonConnection::Release() {
    MakeInert();
    if (SocketOpen() && !Connected()) {
        // The connection was closed and reported; its handle was only kept for the server.
        // Closing it with the connection's linger setting lets data still being sent arrive.
        SetSocketOwned(true);
        CleanUp();
    }
    window_ = nullptr;  // the window is the server's
    Destroy();
}

}  // namespace tessaro
