// Socket handle -> ConnectionId, for routing the notifications of the server's accepted
// connections. A fixed table with open addressing and double hashing, so routing never
// allocates.
#pragma once

#include <array>
#include <cstdint>

#include "platform/winsock_api.h"

namespace tessaro {

class SocketMap {
public:
    static constexpr int kSize = 997;  // prime: the probe sequence reaches every entry
    static constexpr int kStepModulus = 991;

    // Results of Insert, Find and Remove.
    static constexpr int kMapped = 0;
    static constexpr int kFull = 1;
    static constexpr int kAlreadyMapped = 2;
    static constexpr int kNotMapped = 3;

    SocketMap() { Clear(); }

    void Clear();
    int Insert(ws::Socket s, uint16_t id);
    // The id through *id when s is mapped; the result keeps "not found" apart from any id.
    int Find(ws::Socket s, uint16_t* id) const;
    int Remove(ws::Socket s);

    // Where the probe sequence of s starts and how it continues (exposed for tests).
    static int FirstProbe(ws::Socket s) { return static_cast<int>(Key(s) % kSize); }
    static int NextProbe(ws::Socket s, int previous) {
        return static_cast<int>((Key(s) % kStepModulus + previous + 1) % kSize);
    }

private:
    // Handles are taken as unsigned 32-bit values, the width of a Winsock 1.1 socket.
    static uint32_t Key(ws::Socket s) { return static_cast<uint32_t>(s); }
    // Index of the entry holding s, or -1.
    int Locate(ws::Socket s) const;

    static constexpr ws::Socket kEmpty = ~ws::Socket{0};
    static constexpr ws::Socket kDeleted = ~ws::Socket{0} - 1;

    struct Entry {
        ws::Socket socket;
        uint16_t id;
    };
    std::array<Entry, kSize> entries_;
};

}  // namespace tessaro
