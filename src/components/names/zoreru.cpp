/*
 * Runs host and service look-ups through Winsock's asynchronous calls and reports their ends as
 * window messages. Each of the four property writes goes through Prepare, TakeBuffer and Queue, in
 * that order, and leaves a Request that joins a Winsock handle to the buffer its record is written
 * to. HandleMessage finds the request by that handle, copies the record into the result fields,
 * releases the buffer and then raises the completion event. The queue_ and bufferUsed_ members
 * must change together: a buffer is marked used exactly while a queued request points to it.
 */
#include "components/names/zoreru.h"

#include <cstring>
#include <new>

#include "frame/exports.h"
#include "net/error_text.h"
#include "net/messages.h"
#include "net/winsock_library.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr const char* kQueueFullText = "Request queue is full.";
constexpr const char* kUnknownRequestText = "Message for unknown request.";
constexpr const char* kOkText = "OK";
constexpr const char* kServicePortRangeText = "ServicePort must be between 0 and 65535.";
constexpr uint16_t kAddressLength = 4;

// Null gives an empty text. A longer text is cut to N - 1 characters, so the 25-byte serviceName_
// holds at most 24, and the result is always terminated.
template <size_t N>
void CopyCut(char (&to)[N], const char* from) {
    const size_t n = from ? strnlen(from, N - 1) : 0;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// Appends a word to a space-separated list, cut at the list's limit.
template <size_t N>
void AppendWord(char (&list)[N], const char* word) {
    // With a 97-byte list that already holds 95 characters, the space takes index 95, no room is
    // left for the word, and the terminator goes to index 96. A full list stays as it is.
    size_t length = std::strlen(list);
    if (length > 0 && length < N - 1) list[length++] = ' ';
    const size_t n = strnlen(word, N - 1 - length);
    std::memcpy(list + length, word, n);
    list[length + n] = 0;
}

}  // namespace

// The window comes first because completions are delivered to it; without it no look-up could be
// reported.
bool ZOReru::Initialize() {
    if (!CreateSocketWindow(true)) return false;
    queue_.clear();
    hostAddress_ = 0;
    hostName_[0] = aliases_[0] = otherAddresses_[0] = 0;
    serviceName_[0] = serviceAliases_[0] = serviceProtocol_[0] = 0;
    servicePort_ = 0;
    lastRequest_ = 0;
    return true;
}

// Winsock may write into a buffer until its look-up is cancelled, so the look-ups are cancelled
// before the buffers are freed, and the window goes last.
void ZOReru::Destroy() {
    Cancel(0);
    for (auto& buffer : buffers_) buffer.reset();
    SocketWindow::Destroy();
}

// --- starting look-ups -----------------------------------------------------------------------

int ZOReru::Prepare(Kind kind) {
    // A full queue is refused before anything is cleared, so the earlier results survive a refused
    // write. ServiceProtocol is left alone because it is an input to the service look-ups, not a
    // result.
    ClearLastError();
    if (queue_.size() >= kMaxLookups) return Fail(TESSARO_ZORERU_QUEUE_FULL, kQueueFullText);
    if (kind == Kind::Host) {
        hostAddress_ = 0;
        hostName_[0] = 0;
        aliases_[0] = 0;
        otherAddresses_[0] = 0;
    } else {
        serviceName_[0] = 0;
        servicePort_ = 0;
        serviceAliases_[0] = 0;
    }
    return 0;
}

// Finds a buffer but does not mark it; Queue does that once Winsock has accepted the look-up. A
// failed start therefore needs no clean-up, and the allocated buffer waits for the next call.
size_t ZOReru::TakeBuffer() {
    for (size_t i = 0; i < kMaxLookups; ++i) {
        if (bufferUsed_[i]) continue;
        // The nothrow form turns a failed allocation into null, which the callers report as
        // kOutOfMemory.
        if (!buffers_[i]) buffers_[i].reset(new (std::nothrow) char[kLookupBufferSize]);
        if (!buffers_[i]) return kMaxLookups;
        return i;
    }
    return kMaxLookups;
}

// Takes the handle straight from the WSAAsyncGet* call. A null handle means the look-up did not
// start, and its reason must be read before another Winsock call replaces it.
int ZOReru::Queue(ws::Handle handle, size_t buffer) {
    if (!handle) return Winsock().WSAGetLastError();
    const uintptr_t h = reinterpret_cast<uintptr_t>(handle);
    // Kept so that the caller can read RequestId after the write and recognise the handle in
    // RequestComplete.
    lastRequest_ = static_cast<uint32_t>(h);
    bufferUsed_[buffer] = true;
    queue_.push_back({h, buffer});
    return 0;
}

// An empty address only clears the host results and starts nothing.
int ZOReru::SetHostAddress(const char* text) {
    if (const int code = Prepare(Kind::Host)) return code;
    if (!text || !*text) return 0;
    // A text that is no dotted address becomes the all-ones address, as inet_addr gives it.
    hostAddress_ = Winsock().inet_addr(text);
    const size_t buffer = TakeBuffer();
    if (buffer == kMaxLookups) return kOutOfMemory;
    return Queue(Winsock().WSAAsyncGetHostByAddr(
                     window_, kMsgHostLookup, reinterpret_cast<const char*>(&hostAddress_),
                     kAddressLength, ws::kAfInet, buffers_[buffer].get(), kLookupBufferSize),
                 buffer);
}

const char* ZOReru::GetHostAddress() {
    // inet_ntoa returns a buffer that Winsock reuses, so the text is copied into the component. If
    // no text comes back, the zero address is shown instead.
    CopyCut(hostAddressText_, Winsock().inet_ntoa(ws::InAddr{hostAddress_}));
    if (!hostAddressText_[0]) CopyCut(hostAddressText_, "0.0.0.0");
    return hostAddressText_;
}

// Unlike SetHostAddress, a null or empty name is not treated as a mere clearing: a look-up is
// started with an empty text.
int ZOReru::SetHostName(const char* name) {
    if (const int code = Prepare(Kind::Host)) return code;
    CopyCut(hostName_, name);
    const size_t buffer = TakeBuffer();
    if (buffer == kMaxLookups) return kOutOfMemory;
    return Queue(Winsock().WSAAsyncGetHostByName(window_, kMsgHostLookup, hostName_,
                                                 buffers_[buffer].get(), kLookupBufferSize),
                 buffer);
}

int ZOReru::SetServiceName(const char* name) {
    if (const int code = Prepare(Kind::Service)) return code;
    CopyCut(serviceName_, name);
    const size_t buffer = TakeBuffer();
    if (buffer == kMaxLookups) return kOutOfMemory;
    // Protocol gives null while ServiceProtocol is empty, and Winsock then matches the service by
    // name alone, whatever its protocol.
    return Queue(
        Winsock().WSAAsyncGetServByName(window_, kMsgServiceLookup, serviceName_, Protocol(),
                                        buffers_[buffer].get(), kLookupBufferSize),
        buffer);
}

int ZOReru::SetServicePort(uint16_t port) {
    if (const int code = Prepare(Kind::Service)) return code;
    servicePort_ = port;
    // Port 0 leaves the service results cleared and starts no look-up.
    if (port == 0) return 0;
    const size_t buffer = TakeBuffer();
    if (buffer == kMaxLookups) return kOutOfMemory;
    const WinsockTable& w = Winsock();
    // Winsock expects the port in network order: 80 is 0x0050 and becomes 0x5000 on a
    // little-endian machine.
    return Queue(w.WSAAsyncGetServByPort(window_, kMsgServiceLookup, w.htons(port), Protocol(),
                                         buffers_[buffer].get(), kLookupBufferSize),
                 buffer);
}

// --- cancelling ------------------------------------------------------------------------------

void ZOReru::Cancel(size_t from) {
    // Works from the newest request back, so the older ones keep their positions. With five queued
    // and `from` at 2, positions 4, 3 and 2 go and two requests stay; 0 empties the queue.
    const WinsockTable& w = Winsock();
    while (queue_.size() > from) {
        const Request r = queue_.back();
        queue_.pop_back();
        w.WSACancelAsyncRequest(reinterpret_cast<ws::Handle>(r.handle));
        bufferUsed_[r.buffer] = false;
    }
}

int ZOReru::SetPendingRequests(int32_t keep) {
    ClearLastError();
    // A negative count, or one not below the present number, changes nothing: this property can
    // only shorten the queue.
    if (keep >= 0 && static_cast<size_t>(keep) < queue_.size()) Cancel(static_cast<size_t>(keep));
    return 0;
}

// --- completions -----------------------------------------------------------------------------

platform::LResult ZOReru::HandleMessage(uint32_t message, platform::WParam wParam,
                                        platform::LParam lParam) {
    if (message != kMsgHostLookup && message != kMsgServiceLookup)
        return SocketWindow::HandleMessage(message, wParam, lParam);
    // For these messages wParam holds the look-up's handle and the high word of lParam its error
    // code, 0 on success.
    const uintptr_t handle = static_cast<uintptr_t>(wParam);
    const int error = ws::SelectError(lParam);
    size_t position = 0;
    while (position < queue_.size() && queue_[position].handle != handle) ++position;
    // A completion whose request was already taken off the queue, for example one posted just
    // before a cancel, ends up here and touches no result.
    if (position == queue_.size()) {
        OnError(TESSARO_ZORERU_UNKNOWN_REQUEST, kUnknownRequestText);
        return 0;
    }
    // A copy, because the entry is erased below while its buffer index is still needed.
    const Request r = queue_[position];
    // The buffer holds a record only on success; after an error the result fields are left as they
    // are.
    if (error == 0) {
        if (message == kMsgHostLookup)
            ReadHost(buffers_[r.buffer].get());
        else
            ReadService(buffers_[r.buffer].get());
    }
    // The record has been copied out by now, so the buffer can be given up. Doing this before the
    // event lets a handler start a new look-up in the freed place and see PendingRequests without
    // this one.
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(position));
    bufferUsed_[r.buffer] = false;
    RequestDone(handle, error);
    return 0;
}

void ZOReru::ReadHost(const char* record) {
    // The record's pointers lead into the same buffer, so whatever is to outlast the request has
    // to be copied here.
    const auto* host = reinterpret_cast<const ws::Hostent*>(record);
    CopyCut(hostName_, host->h_name);
    aliases_[0] = 0;
    for (char** a = host->h_aliases; a && *a; ++a) AppendWord(aliases_, *a);
    otherAddresses_[0] = 0;
    // Only four-byte addresses fit hostAddress_. For other records the name and aliases are still
    // taken, but the address keeps its value.
    if (host->h_length != kAddressLength || !host->h_addr_list || !host->h_addr_list[0]) return;
    std::memcpy(&hostAddress_, host->h_addr_list[0], kAddressLength);
    const WinsockTable& w = Winsock();
    for (char** a = host->h_addr_list + 1; *a; ++a) {
        uint32_t address;
        std::memcpy(&address, *a, kAddressLength);
        if (address != hostAddress_) AppendWord(otherAddresses_, w.inet_ntoa(ws::InAddr{address}));
    }
}

void ZOReru::ReadService(const char* record) {
    const auto* service = reinterpret_cast<const ws::Servent*>(record);
    // s_port arrives in network order, while ServicePort is kept in host order, as SetServicePort
    // stores it.
    servicePort_ = Winsock().ntohs(static_cast<uint16_t>(service->s_port));
    CopyCut(serviceName_, service->s_name);
    serviceAliases_[0] = 0;
    for (char** a = service->s_aliases; a && *a; ++a) AppendWord(serviceAliases_, *a);
}

// The text buffer is filled only for an error and lives only during the call, so a handler that
// wants to keep the description must copy it.
void ZOReru::RequestDone(uintptr_t handle, int error) {
    char text[kErrorTextBufferSize];
    if (error) ErrorText(error, text);
    OnRequestComplete(handle, error, error ? text : kOkText);
}

void ZOReru::OnError(int code, const char* description) {
    Raise(TESSARO_ZORERU_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void ZOReru::OnRequestComplete(uintptr_t handle, int error, const char* description) {
    // The values follow the order declared in kEvents; the error is passed as its low 16 bits.
    Raise(TESSARO_ZORERU_REQUEST_COMPLETE,
          {EventParam::Int(static_cast<intptr_t>(handle)), EventParam::Int(error & 0xFFFF),
           EventParam::Str(description)});
}

// --- tables ----------------------------------------------------------------------------------

std::span<const PropertyRow> ZOReru::Properties() {
    using R = Rows<ZOReru>;
    using Z = ZOReru;
    // Table order is also the order in which Init applies the defaults (none starts a look-up).
    static constexpr PropertyRow kRows[] = {
        R::Bound<&Z::GetHostAddress, &Z::SetHostAddress>(TESSARO_ZORERU_HOST_ADDRESS, "HostAddress",
                                                         ParamType::String),
        R::Bound<&Z::Aliases>(TESSARO_ZORERU_ALIASES, "Aliases", ParamType::String),
        R::Bound<&Z::HostName, &Z::SetHostName>(TESSARO_ZORERU_HOST_NAME, "HostName",
                                                ParamType::String),
        R::Bound<&Z::GetLocalHost>(TESSARO_ZORERU_LOCAL_HOST, "LocalHost", ParamType::String),
        R::Bound<&Z::OtherAddresses>(TESSARO_ZORERU_OTHER_ADDRESSES, "OtherAddresses",
                                     ParamType::String),
        R::Bound<&Z::PendingRequests, &Z::SetPendingRequests>(
            TESSARO_ZORERU_PENDING_REQUESTS, "PendingRequests", ParamType::Integer),
        R::Bound<&Z::lastRequest_>(TESSARO_ZORERU_REQUEST_ID, "RequestId", ParamType::Integer),
        R::Bound<&Z::ServiceAliases>(TESSARO_ZORERU_SERVICE_ALIASES, "ServiceAliases",
                                     ParamType::String),
        R::Bound<&Z::ServiceName, &Z::SetServiceName>(TESSARO_ZORERU_SERVICE_NAME, "ServiceName",
                                                      ParamType::String),
        R::Bound<&Z::ServicePort, &Z::SetServicePort>(
            TESSARO_ZORERU_SERVICE_PORT, "ServicePort", ParamType::Integer, kNoDefault,
            Range(0, 0xFFFF, {TESSARO_PORT_OUT_OF_RANGE, kServicePortRangeText})),
        R::Text<&Z::serviceProtocol_>(TESSARO_ZORERU_SERVICE_PROTOCOL, "ServiceProtocol",
                                      DefaultText("")),
        TESSARO_WINSOCK_PROPERTIES(ZOReru, TESSARO_ZORERU_WINSOCK_FIRST),
    };
    // Static rows, so the span outlives the call.
    return kRows;
}

namespace {

// The parameter types must match the Raise calls in OnError and OnRequestComplete, value for
// value.
const EventDef kEvents[] = {
    {"Error", {ParamType::Integer, ParamType::String}},
    {"RequestComplete", {ParamType::Integer, ParamType::Integer, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* ZOReru::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(ZOReru, tessaro::ZOReru)
