// The data phase of a message, collected into large writes. A line protocol waits for each
// reply, so without this the header, the body pieces and the final dot would go out as small
// writes in a row, and each one after the first would wait for the peer's delayed
// acknowledgement (tens of milliseconds a message).
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/dovare.h"

namespace tessaro {

inline constexpr size_t kMessageWriteBlock = 64 * 1024;

class MessageWriter {
public:
    explicit MessageWriter(DOVAre& engine);
    ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;

    // Queues the bytes, sending whole blocks as they fill (0 or the engine's send code).
    int Write(const char* data, size_t length);
    // What is queued and not sent yet; Clear forgets it (the caller sent it along).
    const char* Pending() const { return block_; }
    int32_t PendingLength() const { return static_cast<int32_t>(used_); }
    void Clear() { used_ = 0; }

private:
    int Flush();

    DOVAre& engine_;
    char* block_;  // null: every write goes straight out
    size_t used_ = 0;
};

}  // namespace tessaro
