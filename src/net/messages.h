// Private window messages of the socket engine.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tessaro {

inline constexpr uint32_t kMsgInterrupt = platform::kWmUser + 0x033;
inline constexpr uint32_t kMsgStreamSocket = platform::kWmUser + 0x065;
inline constexpr uint32_t kMsgDatagramSocket = platform::kWmUser + 0x066;
inline constexpr uint32_t kMsgIcmpSocket = platform::kWmUser + 0x067;
inline constexpr uint32_t kMsgListenSocket = platform::kWmUser + 0x068;
inline constexpr uint32_t kMsgHostLookup = platform::kWmUser + 0x06B;
inline constexpr uint32_t kMsgServiceLookup = platform::kWmUser + 0x06C;

inline constexpr const char* kSocketWindowClass = "__tessaro_socket_wnd__";
// Per-window data: the first pointer-sized slot holds the owning object.
inline constexpr int kSocketWindowExtraBytes = 12;

}  // namespace tessaro
