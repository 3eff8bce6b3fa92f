// The base of every socket-owning object: its hidden window, its Winsock reference, its local
// address and the six Winsock-information properties.
#pragma once

#include <cstdint>

#include "frame/component_object.h"
#include "frame/property_table.h"
#include "platform/platform.h"
#include "platform/winsock_api.h"

namespace tessaro {

inline constexpr size_t kLocalHostTextLength = 100;
inline constexpr uint32_t kWaitStepMilliseconds = 10;

class SocketWindow : public ComponentObject {
public:
    bool Initialize() override;
    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override;
    virtual bool CreateSocketWindow(bool loadWinsock);
    void Destroy() override;
    virtual const char* GetLocalHost();
    virtual int SetLocalHost(const char* name);
    intptr_t DoEvents() override;

    bool HoldsWinsock() const { return holdsWinsock_; }
    int SetWinsockLoaded(bool flag);
    uint32_t LocalAddress() const { return localAddress_; }

    // The Winsock-information properties, in their order.
    intptr_t GetWinsockInfo(int32_t index, int32_t* length);
    intptr_t GetWinsockLoaded(int32_t index, int32_t* length);
    int PutWinsockLoaded(int32_t index, intptr_t value, int32_t length);
    intptr_t GetWinsockMaxDatagramSize(int32_t index, int32_t* length);
    intptr_t GetWinsockMaxSockets(int32_t index, int32_t* length);
    intptr_t GetWinsockPath(int32_t index, int32_t* length);
    int PutWinsockPath(int32_t index, intptr_t value, int32_t length);
    intptr_t GetWinsockStatus(int32_t index, int32_t* length);

protected:
    // What socket `s` is bound to: its dotted address, in the local host text (null when the
    // socket cannot tell), and its port (0 then).
    const char* BoundAddressText(ws::Socket s);
    static uint16_t BoundPort(ws::Socket s);

    char localHostText_[kLocalHostTextLength + 1] = {};
    bool holdsWinsock_ = false;
    uint32_t localAddress_ = 0;  // network byte order; 0 = any
};

// One step of every wait; false when the wait must end (interrupt, quit, close, window gone).
bool WaitStep(ComponentObject& object);
// Ends the current wait of the object: its next wait step returns false.
void PostInterrupt(ComponentObject& object);

// Registers the hidden window class once per process.
bool EnsureSocketWindowClass();
void UnregisterSocketWindowClass();

}  // namespace tessaro

// The six Winsock-information rows of a property table, numbered from `first`.
#define TESSARO_WINSOCK_PROPERTIES(C, first)                                                  \
    ::tessaro::Rows<C>::Bound<&C::GetWinsockInfo>((first), "WinsockInfo",                     \
                                                  ::tessaro::ParamType::String),              \
        ::tessaro::Rows<C>::Bound<&C::GetWinsockLoaded, &C::PutWinsockLoaded>(                \
            (first) + 1, "WinsockLoaded", ::tessaro::ParamType::Boolean,                      \
            ::tessaro::DefaultValue(1)),                                                      \
        ::tessaro::Rows<C>::Bound<&C::GetWinsockMaxDatagramSize>(                             \
            (first) + 2, "WinsockMaxDatagramSize", ::tessaro::ParamType::Integer),            \
        ::tessaro::Rows<C>::Bound<&C::GetWinsockMaxSockets>((first) + 3, "WinsockMaxSockets", \
                                                            ::tessaro::ParamType::Integer),   \
        ::tessaro::Rows<C>::Bound<&C::GetWinsockPath, &C::PutWinsockPath>(                    \
            (first) + 4, "WinsockPath", ::tessaro::ParamType::String),                        \
        ::tessaro::Rows<C>::Bound<&C::GetWinsockStatus>((first) + 5, "WinsockStatus",         \
                                                        ::tessaro::ParamType::String)
