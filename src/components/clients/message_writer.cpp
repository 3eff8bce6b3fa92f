/*
 * Collects small writes into one block and sends it each time it fills; the remainder stays queued
 * for the caller to send along with its next command.
 */
#include "components/clients/message_writer.h"

#include <cstdlib>
#include <cstring>

namespace tessaro {

MessageWriter::MessageWriter(DOVAre& engine)
    : engine_(engine), block_(static_cast<char*>(std::malloc(kMessageWriteBlock))) {}

MessageWriter::~MessageWriter() {
    std::free(block_);
}

int MessageWriter::Flush() {
    const size_t n = used_;
    used_ = 0;
    return engine_.SendAll(block_, static_cast<int32_t>(n));
}

int MessageWriter::Write(const char* data, size_t length) {
    // Without a block used_ stays 0, so nothing is ever pending.
    if (!block_) return engine_.SendAll(data, static_cast<int32_t>(length));
    while (length > 0) {
        const size_t room = kMessageWriteBlock - used_;
        const size_t n = length < room ? length : room;
        std::memcpy(block_ + used_, data, n);
        used_ += n;
        data += n;
        length -= n;
        // A block filled exactly leaves at once, so less than one block stays pending.
        if (used_ == kMessageWriteBlock)
            if (const int code = Flush()) return code;
    }
    return 0;
}

}  // namespace tessaro
