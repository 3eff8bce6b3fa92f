#include "components/sockets/vuzuviri.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "frame/exports.h"
#include "net/error_text.h"
#include "net/messages.h"
#include "net/winsock_library.h"

namespace tessaro {
namespace {

inline constexpr int32_t kDefaultDaemonBufferSize = kDefaultSocketBufferSize;
inline constexpr int32_t kDefaultDaemonMaxLineSize = kDefaultMaxLineSize;

// A routing pass that names no connection: only the postponed releases run.
inline constexpr ws::Socket kReleasePassSocket = ws::kInvalidSocket;

void CopyText(char* to, size_t size, const char* from) {
    size_t n = from ? strnlen(from, size - 1) : 0;
    std::memcpy(to, from ? from : "", n);
    to[n] = 0;
}

}  // namespace

bool VUZuviri::Initialize() {
    listenSocket_ = ws::kInvalidSocket;
    localPort_ = 0;
    receiveBufferSize_ = kDefaultDaemonBufferSize;
    sendBufferSize_ = kDefaultDaemonBufferSize;
    maxLineSize_ = kDefaultDaemonMaxLineSize;
    highestId_ = 0;
    socketMap_.Clear();
    linger_ = true;
    keepAlive_ = false;
    pendingReleases_ = 0;
    return CreateSocketWindow(true);
}

platform::LResult VUZuviri::HandleMessage(uint32_t message, platform::WParam wParam,
                                          platform::LParam lParam) {
    if (message == kMsgStreamSocket) {
        const auto socket = static_cast<ws::Socket>(wParam);
        if (socket == kReleasePassSocket) releasePassPosted_ = false;
        // Mapped connections are never waiting for release, so the pass cannot free the
        // connection this message is for.
        if (pendingReleases_ > 0) RunReleasePass();
        uint16_t id = 0;
        if (socketMap_.Find(socket, &id) != SocketMap::kMapped || id == 0 || id > highestId_)
            return 0;
        if (DaemonConnection* c = slots_[id - 1].get()) c->HandleMessage(message, wParam, lParam);
        return 0;
    }
    if (message == kMsgListenSocket) {
        if (IsListening() && static_cast<ws::Socket>(wParam) == listenSocket_ &&
            ws::SelectEvent(lParam) == ws::kFdAccept)
            AcceptWaiting();
        return 0;
    }
    return SocketWindow::HandleMessage(message, wParam, lParam);
}

void VUZuviri::Destroy() {
    const WinsockTable& w = Winsock();
    if (w.WSAIsBlocking()) w.WSACancelBlockingCall();
    StopListening();
    // Connections still open are reset; nothing is reported (the object is inert).
    for (auto& slot : slots_) {
        if (!slot) continue;
        slot->Release();
        slot.reset();
    }
    socketMap_.Clear();
    highestId_ = 0;
    pendingReleases_ = 0;
    for (auto& texts : texts_) texts.reset();
    SocketWindow::Destroy();
}

int VUZuviri::SetLocalHost(const char* name) {
    if (IsListening()) return Fail(kDaemonLocalHostBusy, kDaemonLocalHostBusyText);
    return SocketWindow::SetLocalHost(name);
}

// --- listening ---------------------------------------------------------------------------------

int VUZuviri::Listen() {
    const WinsockTable& w = Winsock();
    acceptWaiting_ = false;
    listenSocket_ = w.socket(ws::kAfInet, ws::kSockStream, ws::kIpprotoTcp);
    if (listenSocket_ == ws::kInvalidSocket) return w.WSAGetLastError();
    ws::SockaddrIn local{};
    local.sin_family = ws::kAfInet;
    local.sin_port = w.htons(localPort_);
    local.sin_addr.s_addr = localAddress_;
    listenerReceiveBufferSize_ = listenerSendBufferSize_ = 0;
    ApplyListenerBufferSizes();
    if (w.bind(listenSocket_, reinterpret_cast<const ws::Sockaddr*>(&local), sizeof local) != 0 ||
        w.listen(listenSocket_, kDaemonListenBacklog) != 0 ||
        w.WSAAsyncSelect(listenSocket_, window_, kMsgListenSocket, ws::kFdAccept) != 0) {
        const int error = w.WSAGetLastError();
        StopListening();
        return error;
    }
    return 0;
}

void VUZuviri::ApplyListenerBufferSizes() {
    // Failures are not fatal: connections then start with what the system allows.
    const WinsockTable& w = Winsock();
    if (receiveBufferSize_ != listenerReceiveBufferSize_) {
        w.setsockopt(listenSocket_, ws::kSolSocket, ws::kSoRcvBuf,
                     reinterpret_cast<const char*>(&receiveBufferSize_), sizeof receiveBufferSize_);
        listenerReceiveBufferSize_ = receiveBufferSize_;
    }
    if (sendBufferSize_ != listenerSendBufferSize_) {
        w.setsockopt(listenSocket_, ws::kSolSocket, ws::kSoSndBuf,
                     reinterpret_cast<const char*>(&sendBufferSize_), sizeof sendBufferSize_);
        listenerSendBufferSize_ = sendBufferSize_;
    }
}

void VUZuviri::StopListening() {
    acceptWaiting_ = false;
    if (!IsListening()) return;
    Winsock().closesocket(listenSocket_);
    listenSocket_ = ws::kInvalidSocket;
}

bool VUZuviri::ConnectionWaiting() const {
    ws::FdSet readable{};
    readable.fd_count = 1;
    readable.fd_array[0] = listenSocket_;
    const ws::Timeval now{0, 0};
    // When the question cannot be answered, trying the accept is the safe side.
    return Winsock().select(0, &readable, nullptr, nullptr, &now) != 0;
}

// With every slot taken the waiting connection stays in the listen queue, and Winsock posts no
// further accept notification until an accept call is made. So when a slot becomes free and
// a connection is still waiting, the notification is posted here, and the accept path runs
// from the message loop as for any other connection (the host is asked through
// ConnectionRequest as usual).
void VUZuviri::ResumeAccepting() {
    if (!acceptWaiting_) return;
    acceptWaiting_ = false;
    if (IsListening() && ConnectionWaiting())
        platform::PostMessage(window_, kMsgListenSocket, listenSocket_,
                              ws::MakeSelectLParam(ws::kFdAccept, 0));
}

int VUZuviri::FreeSlot() const {
    for (int slot = 0; slot < kMaxDaemonConnections; ++slot)
        if (!slots_[slot]) return slot;
    return -1;
}

void VUZuviri::AcceptWaiting() {
    // One connection per notification let a burst overflow the listen queue. Asked first, so
    // that no ConnectionRequest is raised for a connection that is not there.
    for (int n = 0; n < kAcceptsPerNotification && IsListening() && ConnectionWaiting(); ++n)
        if (!AcceptConnection()) break;
}

bool VUZuviri::AcceptConnection() {
    const WinsockTable& w = Winsock();
    EventParam request[] = {EventParam::Bool(true)};
    Raise(TESSARO_VUZUVIRI_CONNECTION_REQUEST, request);
    if (!IsListening()) return false;  // the host stopped listening from inside the callback

    ws::SockaddrIn peer{};
    int peerLength = sizeof peer;
    if (request[0].value == 0) {
        const ws::Socket refused =
            w.accept(listenSocket_, reinterpret_cast<ws::Sockaddr*>(&peer), &peerLength);
        if (refused == ws::kInvalidSocket) return false;
        w.closesocket(refused);
        return true;
    }

    const int slot = FreeSlot();
    if (slot < 0) {
        acceptWaiting_ = true;
        RaiseError(kOutOfMemory, kOutOfSlotsText);
        return false;
    }
    const auto id = static_cast<uint16_t>(slot + 1);
    auto* created = new (std::nothrow) DaemonConnection(*this, id);
    if (!created) {
        RaiseError(kOutOfMemory, kCantAllocateConnectionText);
        return false;
    }
    slots_[slot].reset(created);
    if (id > highestId_) highestId_ = id;
    DaemonConnection& c = *created;
    if (!c.Initialize()) {
        FreeSlotNow(id);
        RaiseError(kOutOfMemory, kCantInitializeConnectionText);
        return false;
    }

    const ws::Socket s =
        w.accept(listenSocket_, reinterpret_cast<ws::Sockaddr*>(&peer), &peerLength);
    if (s == ws::kInvalidSocket) {
        const int error = w.WSAGetLastError();
        FreeSlotNow(id);
        char text[kErrorTextBufferSize + 16];
        char formatted[kErrorTextBufferSize];
        ErrorText(error, formatted);
        CopyText(text, sizeof text, kAcceptErrorPrefix);
        std::strncat(text, formatted, sizeof text - std::strlen(text) - 1);
        RaiseError(error, text);
        return false;
    }
    int code = socketMap_.Insert(s, id);
    if (code != SocketMap::kMapped) {
        // The connection can never be routed; closing it lets the peer know at once.
        w.closesocket(s);
        FreeSlotNow(id);
        RaiseError(code, kCantMapSocketText);
        return false;
    }
    c.SetMappedSocket(s);
    // Sizes the host wrote since: for the connections that arrive from now on.
    ApplyListenerBufferSizes();

    // The Error events below may run host code; the connection stays while it is set up.
    ConnectionOperation setup(c);
    if ((code = c.SetMaxLineSize(maxLineSize_)) != 0) RaiseError(code, kCantAllocateLineBufferText);
    if ((code = c.Attach(s)) != 0) RaiseError(code, kCantAttachConnectionText);
    c.SetReceiveBufferSize(receiveBufferSize_);
    c.SetSendBufferSize(sendBufferSize_);
    if ((code = c.SetLinger(linger_)) != 0) RaiseError(code, kCantSetLingerText);
    if ((code = c.SetKeepAlive(keepAlive_)) != 0) RaiseError(code, kCantSetKeepAliveText);
    c.SetOobInline();
    Raise(TESSARO_VUZUVIRI_CONNECTION_OPENED,
          {EventParam::Int(id), EventParam::Int(0), EventParam::Str(kOkText)});
    return true;
}

// --- releasing slots ---------------------------------------------------------------------------

void VUZuviri::ReleaseSlot(uint16_t id) {
    if (id == 0 || id > highestId_ || !slots_[id - 1]) return;
    DaemonConnection& c = *slots_[id - 1];
    if (!c.Busy()) {
        FreeSlotNow(id);
        return;
    }
    // Asked for once by the host's disconnect and again by the close it causes: counted once.
    if (c.ReleasePending()) return;
    Unmap(c, true);
    c.SetReleasePending(true);
    ++pendingReleases_;
}

void VUZuviri::Unmap(DaemonConnection& c, bool report) {
    const ws::Socket mapped = c.MappedSocket();
    if (mapped == ws::kInvalidSocket) return;
    c.SetMappedSocket(ws::kInvalidSocket);
    const int code = socketMap_.Remove(mapped);
    if (code != SocketMap::kMapped && report) RaiseError(code, kCantUnmapSocketText);
}

void VUZuviri::FreeSlotNow(uint16_t id) {
    std::unique_ptr<DaemonConnection> c = std::move(slots_[id - 1]);
    if (c->ReleasePending()) --pendingReleases_;
    Unmap(*c, false);
    while (highestId_ > 0 && !slots_[highestId_ - 1]) --highestId_;
    c->Release();
    c.reset();
    ResumeAccepting();
}

void VUZuviri::RunReleasePass() {
    for (uint16_t id = 1; id <= highestId_ && pendingReleases_ > 0; ++id) {
        DaemonConnection* c = slots_[id - 1].get();
        if (c && c->ReleasePending() && !c->Busy() && !c->Connected()) FreeSlotNow(id);
    }
}

// The pass normally rides on the next notification of any connection; posting one makes sure
// a slot is given back (and a waiting connection accepted) even when all others are quiet.
void VUZuviri::RequestReleasePass() {
    if (releasePassPosted_ || !window_) return;
    releasePassPosted_ = platform::PostMessage(window_, kMsgStreamSocket, kReleasePassSocket, 0);
}

// --- events ------------------------------------------------------------------------------------

int VUZuviri::ConnectionDataIn(uint16_t id, char* data, uint16_t length, bool lineComplete) {
    return static_cast<int>(Raise(
        TESSARO_VUZUVIRI_DATA_IN,
        {EventParam::Int(id), EventParam::BinNul(data, length), EventParam::Bool(lineComplete)}));
}

void VUZuviri::ConnectionClosed(uint16_t id, int code, const char* description) {
    Raise(TESSARO_VUZUVIRI_CONNECTION_CLOSED,
          {EventParam::Int(id), EventParam::Int(code), EventParam::Str(description)});
}

void VUZuviri::ConnectionError(int code, const char* description) {
    RaiseError(code, description);
}

void VUZuviri::ConnectionSendReady(uint16_t id) {
    Raise(TESSARO_VUZUVIRI_SEND_READY, {EventParam::Int(id)});
}

void VUZuviri::RaiseError(int code, const char* description) {
    Raise(TESSARO_VUZUVIRI_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

// --- per-connection properties -----------------------------------------------------------------

DaemonConnection* VUZuviri::ConnectionAt(int32_t index) {
    if (index >= 1 && index <= highestId_ && slots_[index - 1]) return slots_[index - 1].get();
    SetLastError(kInvalidConnectionIdText);
    return nullptr;
}

int VUZuviri::TakeResult(DaemonConnection& c, int code) {
    const char* text = c.LastError();
    if (text && text == c.ErrorBuffer()) {
        CopyText(errorBuffer_, sizeof errorBuffer_, text);
        lastError_ = errorBuffer_;
    } else {
        lastError_ = text;
    }
    return code;
}

bool VUZuviri::PeerAddress(DaemonConnection& c, ws::SockaddrIn* peer) {
    if (!c.SocketOpen()) return false;
    int length = sizeof *peer;
    return Winsock().getpeername(c.SocketHandle(), reinterpret_cast<ws::Sockaddr*>(peer),
                                 &length) == 0;
}

intptr_t VUZuviri::GetReceiveEnabled(int32_t index, int32_t*) {
    DaemonConnection* c = ConnectionAt(index);
    return c && c->ReceiveEnabled() ? 1 : 0;
}

int VUZuviri::PutReceiveEnabled(int32_t index, intptr_t value, int32_t) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    if (!c) return kInvalidConnectionId;
    return TakeResult(*c, c->SetReceiveEnabled(value != 0));
}

intptr_t VUZuviri::GetLastSendCount(int32_t index, int32_t*) {
    DaemonConnection* c = ConnectionAt(index);
    return c ? c->LastSendCount() : 0;
}

intptr_t VUZuviri::GetConnectionSocket(int32_t index, int32_t*) {
    DaemonConnection* c = ConnectionAt(index);
    return c ? static_cast<intptr_t>(c->SocketHandle()) : 0;
}

intptr_t VUZuviri::GetIsConnected(int32_t index, int32_t*) {
    DaemonConnection* c = ConnectionAt(index);
    return c && c->Connected() ? 1 : 0;
}

int VUZuviri::PutIsConnected(int32_t index, intptr_t value, int32_t) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    if (!c) return kInvalidConnectionId;
    // Busy for the whole write: the close below reports through the connection's hooks, and
    // the slot is given back only after it returns.
    ConnectionOperation operation(*c);
    if (value) return TakeResult(*c, c->SetConnected(true));
    if (!c->Connected()) {
        // Already closed and reported (by the peer): only the slot is left to give back. A
        // second close would report the connection closed twice.
        ReleaseSlot(c->Id());
        return 0;
    }
    ReleaseSlot(c->Id());
    c->SetSocketOwned(true);
    return TakeResult(*c, c->Close(0));
}

int VUZuviri::PutSendData(int32_t index, intptr_t value, int32_t length) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    if (!c) return kInvalidConnectionId;
    const char* data = reinterpret_cast<const char*>(value);
    return TakeResult(*c, c->Send(data, data ? length : 0));
}

VUZuviri::ConnectionTexts* VUZuviri::TextsOf(uint16_t id) {
    std::unique_ptr<ConnectionTexts>& texts = texts_[id - 1];
    if (!texts) texts.reset(new (std::nothrow) ConnectionTexts);
    return texts.get();
}

intptr_t VUZuviri::GetLineTerminator(int32_t index, int32_t* length) {
    DaemonConnection* c = ConnectionAt(index);
    ConnectionTexts* texts = c ? TextsOf(c->Id()) : nullptr;
    if (!texts) {
        *length = 0;
        return 0;
    }
    // Copied, like the texts: the connection may be released while the host holds the pointer.
    // The copy is replaced only when the terminator changed.
    const char* terminator = c->LineTerminator();
    const uint16_t n = c->LineTerminatorLength();
    std::vector<char>& copy = texts->terminator;
    if (copy.size() != n + 1u || !std::equal(terminator, terminator + n, copy.begin())) {
        copy.assign(terminator, terminator + n);
        copy.push_back(0);
    }
    *length = n;
    return reinterpret_cast<intptr_t>(copy.data());
}

int VUZuviri::PutLineTerminator(int32_t index, intptr_t value, int32_t length) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    if (!c) return kInvalidConnectionId;
    const char* bytes = reinterpret_cast<const char*>(value);
    return TakeResult(*c, c->SetLineTerminator(bytes, bytes ? length : 0));
}

intptr_t VUZuviri::GetLocalAddress(int32_t index, int32_t*) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    ConnectionTexts* texts = c ? TextsOf(c->Id()) : nullptr;
    if (!texts) return 0;
    // Copied: the connection (and its text) may be gone before the host reads the pointer.
    CopyText(texts->localAddress, sizeof texts->localAddress, c->GetLocalHost());
    return reinterpret_cast<intptr_t>(texts->localAddress);
}

intptr_t VUZuviri::GetRemoteHost(int32_t index, int32_t*) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    ConnectionTexts* texts = c ? TextsOf(c->Id()) : nullptr;
    if (!texts) return 0;
    ws::SockaddrIn peer{};
    const char* dotted = PeerAddress(*c, &peer) ? Winsock().inet_ntoa(peer.sin_addr) : nullptr;
    CopyText(texts->remoteHost, sizeof texts->remoteHost, dotted);
    return reinterpret_cast<intptr_t>(texts->remoteHost);
}

intptr_t VUZuviri::GetRemotePort(int32_t index, int32_t*) {
    ClearLastError();
    DaemonConnection* c = ConnectionAt(index);
    if (!c) return 0;
    ws::SockaddrIn peer{};
    return PeerAddress(*c, &peer) ? Winsock().ntohs(peer.sin_port) : 0;
}

// --- the server's own properties ---------------------------------------------------------------

int VUZuviri::PutListening(bool listen) {
    if (!listen) {
        StopListening();  // the connections stay
        return 0;
    }
    if (IsListening()) return Fail(kDaemonAlreadyListening, kDaemonAlreadyListeningText);
    return Listen();
}

uint16_t VUZuviri::BoundLocalPort() {
    if (localPort_ != 0) return localPort_;
    if (!IsListening()) return 0;
    ClearLastError();
    const WinsockTable& w = Winsock();
    ws::SockaddrIn local{};
    int length = sizeof local;
    if (w.getsockname(listenSocket_, reinterpret_cast<ws::Sockaddr*>(&local), &length) != 0)
        return 0;
    return w.ntohs(local.sin_port);
}

// --- tables ------------------------------------------------------------------------------------

std::span<const PropertyRow> VUZuviri::Properties() {
    using R = Rows<VUZuviri>;
    using V = VUZuviri;
    // Per-connection properties have no default here: each connection starts with its own
    // (receive enabled, no terminator), and index 0 names no connection. MaxLineSize is stored
    // as written: a size the connection refuses shows as an Error event when a connection is
    // accepted (it then keeps the default buffer).
    static constexpr PropertyRow kRows[] = {
        R::Bound<&V::GetReceiveEnabled, &V::PutReceiveEnabled>(
            TESSARO_VUZUVIRI_RECEIVE_ENABLED, "ReceiveEnabled", ParamType::Boolean),
        R::Bound<&V::GetLastSendCount>(TESSARO_VUZUVIRI_LAST_SEND_COUNT, "LastSendCount",
                                       ParamType::Integer),
        R::Bound<&V::GetConnectionSocket>(TESSARO_VUZUVIRI_CONNECTION_SOCKET, "ConnectionSocket",
                                          ParamType::Integer),
        R::Bound<&V::GetIsConnected, &V::PutIsConnected>(TESSARO_VUZUVIRI_IS_CONNECTED,
                                                         "IsConnected", ParamType::Boolean),
        R::Bound<nullptr, &V::PutSendData>(TESSARO_VUZUVIRI_SEND_DATA, "SendData",
                                           ParamType::Binary),
        R::Bound<&V::GetLineTerminator, &V::PutLineTerminator>(TESSARO_VUZUVIRI_LINE_TERMINATOR,
                                                               "LineTerminator", ParamType::Binary),
        R::Int<&V::receiveBufferSize_>(TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE, "ReceiveBufferSize",
                                       DefaultValue(kDefaultDaemonBufferSize)),
        R::Bool<&V::keepAlive_>(TESSARO_VUZUVIRI_KEEP_ALIVE, "KeepAlive", DefaultValue(0)),
        R::Bool<&V::linger_>(TESSARO_VUZUVIRI_LINGER, "Linger", DefaultValue(1)),
        R::Bound<&V::IsListening, &V::PutListening>(TESSARO_VUZUVIRI_LISTENING, "Listening",
                                                    ParamType::Boolean, DefaultValue(0)),
        R::Bound<&V::GetLocalAddress>(TESSARO_VUZUVIRI_LOCAL_ADDRESS, "LocalAddress",
                                      ParamType::String),
        R::Bound<&SocketWindow::GetLocalHost, &V::SetLocalHost>(
            TESSARO_VUZUVIRI_LOCAL_HOST, "LocalHost", ParamType::String, DefaultText("")),
        R::Int<&V::localPort_, &V::BoundLocalPort>(
            TESSARO_VUZUVIRI_LOCAL_PORT, "LocalPort", DefaultValue(0),
            LockedWhileOpen({kDaemonLocalPortBusy, kDaemonLocalPortBusyText},
                            Range(0, 0xFFFF, {kPortOutOfRange, kLocalPortOutOfRangeText}))),
        R::Int<&V::maxLineSize_>(TESSARO_VUZUVIRI_MAX_LINE_SIZE, "MaxLineSize",
                                 DefaultValue(kDefaultDaemonMaxLineSize)),
        R::Int<&V::sendBufferSize_>(TESSARO_VUZUVIRI_SEND_BUFFER_SIZE, "SendBufferSize",
                                    DefaultValue(kDefaultDaemonBufferSize)),
        R::Bound<&V::GetRemoteHost>(TESSARO_VUZUVIRI_REMOTE_HOST, "RemoteHost", ParamType::String),
        R::Bound<&V::GetRemotePort>(TESSARO_VUZUVIRI_REMOTE_PORT, "RemotePort", ParamType::Integer),
        R::Bound<&V::listenSocket_>(TESSARO_VUZUVIRI_SOCKET_HANDLE, "SocketHandle",
                                    ParamType::Integer),
        TESSARO_WINSOCK_PROPERTIES(VUZuviri, TESSARO_VUZUVIRI_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

const EventDef kEvents[] = {
    {"ConnectionOpened", {ParamType::Integer, ParamType::Integer, ParamType::String}},
    {"ConnectionRequest", {ParamType::Boolean}},
    {"DataIn", {ParamType::Integer, ParamType::Binary, ParamType::Boolean}},
    {"ConnectionClosed", {ParamType::Integer, ParamType::Integer, ParamType::String}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"SendReady", {ParamType::Integer}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* VUZuviri::Events() {
    return &kEventTable;
}

}  // namespace tessaro

using tessaro::VUZuviri;
TESSARO_DEFINE_EXPORTS(VUZuviri, VUZuviri)
