// The two servers under comparison: VUZuviri through its exports, echoing from its DataIn
// event, and a plain non-blocking poll() loop doing the same.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessaro/tessaro.h"

namespace bench {

class TessaroEcho {
public:
    // Socket buffer sizes and MaxLineSize given to each connection (0: the defaults).
    TessaroEcho(int32_t bufferSize, int32_t maxLineSize);
    ~TessaroEcho();
    uint16_t Start();  // the port, 0 on failure
    void Step() { VUZuviri_DoEvents(handle_); }
    uint64_t Accepted() const { return accepted_; }
    const char* Error() const { return VUZuviri_GetLastError(handle_); }

private:
    static intptr_t TESSARO_CALL Callback(intptr_t cookie, int32_t event, int32_t count,
                                          intptr_t* values, int32_t* lengths);
    void Echo(int32_t id, const char* data, int32_t length);
    void Flush(int32_t id);

    TessaroInstance* handle_;
    uint64_t accepted_ = 0;
    // Bytes the socket did not take yet, per connection; sent on SendReady.
    std::unordered_map<int32_t, std::string> pending_;
};

class PollEcho {
public:
    PollEcho() = default;
    ~PollEcho();
    uint16_t Start();
    void Step();
    uint64_t Accepted() const { return accepted_; }

private:
    void Serve(size_t index);
    void Drop(size_t index);

    int listen_ = -1;
    std::vector<pollfd> fds_;  // [0] is the listening socket
    std::unordered_map<int, std::string> pending_;
    uint64_t accepted_ = 0;
    char buffer_[65536];
};

}  // namespace bench
