// The host and service look-up component: writing HostName or HostAddress starts an
// asynchronous host look-up, writing ServiceName or ServicePort a service look-up, each
// through Winsock's WSAAsyncGet* functions; Set returns at once. Up to 96 look-ups are
// outstanding at a time, each known by the handle Winsock gave it; a completion copies its
// record into the result properties (shared by all requests: the last completion shows) and
// raises RequestComplete.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "frame/event.h"
#include "frame/property_table.h"
#include "net/socket_window.h"
#include "platform/winsock_api.h"

namespace tessaro {

inline constexpr size_t kMaxLookups = 96;
inline constexpr int kLookupBufferSize = ws::kMaxGetHostStruct;  // 1024
inline constexpr size_t kHostNameLength = 96;
inline constexpr size_t kAddressListLength = 2016;  // Aliases and OtherAddresses
inline constexpr size_t kServiceNameLength = 24;
inline constexpr size_t kServiceAliasesLength = 96;
inline constexpr size_t kServiceProtocolLength = 24;

class ZOReru final : public WithProperties<ZOReru, SocketWindow> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    // Cancels every outstanding look-up, then SocketWindow's.
    void Destroy() override;

    // The component's slots: a look-up ended (builds its description), a failure no Set can
    // return, and the completion event.
    virtual void RequestDone(uintptr_t handle, int error);
    virtual void OnError(int code, const char* description);
    virtual void OnRequestComplete(uintptr_t handle, int error, const char* description);

    const char* GetHostAddress();
    int SetHostAddress(const char* text);
    const char* HostName() const { return hostName_; }
    int SetHostName(const char* name);
    const char* Aliases() const { return aliases_; }
    const char* OtherAddresses() const { return otherAddresses_; }
    int32_t PendingRequests() const { return static_cast<int32_t>(queue_.size()); }
    // Cancels the look-ups from position `keep` of the queue on.
    int SetPendingRequests(int32_t keep);
    const char* ServiceName() const { return serviceName_; }
    int SetServiceName(const char* name);
    uint16_t ServicePort() const { return servicePort_; }
    int SetServicePort(uint16_t port);
    const char* ServiceAliases() const { return serviceAliases_; }

private:
    struct Request {
        uintptr_t handle;
        size_t buffer;  // index into buffers_
    };
    enum class Kind { Host, Service };

    // Steps shared by the four writes: the queue's room and the results of the kind cleared.
    int Prepare(Kind kind);
    // A free result buffer, or kMaxLookups when none can be had.
    size_t TakeBuffer();
    int Queue(ws::Handle handle, size_t buffer);
    const char* Protocol() const { return serviceProtocol_[0] ? serviceProtocol_ : nullptr; }
    void ReadHost(const char* record);
    void ReadService(const char* record);
    void Cancel(size_t from);

    uint32_t hostAddress_ = 0;  // network byte order
    char hostName_[kHostNameLength + 1] = {};
    char aliases_[kAddressListLength + 1] = {};
    char otherAddresses_[kAddressListLength + 1] = {};
    char serviceName_[kServiceNameLength + 1] = {};
    uint16_t servicePort_ = 0;
    char serviceAliases_[kServiceAliasesLength + 1] = {};
    char serviceProtocol_[kServiceProtocolLength + 1] = {};
    uint32_t lastRequest_ = 0;
    char hostAddressText_[16] = {};

    std::vector<Request> queue_;  // in the order the look-ups were started
    // Winsock fills these: allocated when first needed, kept until Destroy.
    std::array<std::unique_ptr<char[]>, kMaxLookups> buffers_;
    std::array<bool, kMaxLookups> bufferUsed_ = {};
};

}  // namespace tessaro
