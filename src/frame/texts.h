// Texts and sizes shared by every component.
#pragma once

#include <cstddef>

namespace tessaro {

inline constexpr int kOk = 0;
inline constexpr int kUnknownProperty = -1;
inline constexpr int kOutOfMemory = 200;
inline constexpr int kInterrupted = 301;
inline constexpr int kFileOpenFailed = 302;

inline constexpr const char* kOutOfMemoryText = "Out of memory.";
inline constexpr const char* kInterruptedText = "Interrupted.";
// What a wait step leaves when an interrupt request ended it; the operation's result then
// replaces it with kInterruptedText.
inline constexpr const char* kInterruptedStepText = "Interrupted";

inline constexpr size_t kErrorTextBufferSize = 80;
// Texts up to this length live inside the object; longer ones are allocated.
inline constexpr size_t kInlineTextLength = 100;

}  // namespace tessaro
