#include "components/sockets/socket_map.h"

namespace tessaro {

void SocketMap::Clear() {
    entries_.fill(Entry{kEmpty, 0});
}

int SocketMap::Locate(ws::Socket s) const {
    if (s == kEmpty || s == kDeleted) return -1;
    int index = FirstProbe(s);
    for (int probe = 0; probe < kSize; ++probe) {
        const Entry& e = entries_[index];
        if (e.socket == kEmpty) return -1;
        if (e.socket == s) return index;
        index = NextProbe(s, index);
    }
    return -1;
}

int SocketMap::Insert(ws::Socket s, uint16_t id) {
    // The whole chain is searched before a deleted entry is reused, so a handle can never be
    // mapped twice (once before and once after a deleted entry).
    if (s == kEmpty || s == kDeleted) return kFull;  // the two markers can hold no socket
    int freeIndex = -1;
    int index = FirstProbe(s);
    for (int probe = 0; probe < kSize; ++probe) {
        const Entry& e = entries_[index];
        if (e.socket == s) return kAlreadyMapped;
        if (e.socket == kEmpty || e.socket == kDeleted) {
            if (freeIndex < 0) freeIndex = index;
            if (e.socket == kEmpty) break;
        }
        index = NextProbe(s, index);
    }
    if (freeIndex < 0) return kFull;
    entries_[freeIndex] = Entry{s, id};
    return kMapped;
}

int SocketMap::Find(ws::Socket s, uint16_t* id) const {
    int index = Locate(s);
    if (index < 0) return kNotMapped;
    if (id) *id = entries_[index].id;
    return kMapped;
}

int SocketMap::Remove(ws::Socket s) {
    int index = Locate(s);
    if (index < 0) return kNotMapped;
    entries_[index] = Entry{kDeleted, 0};
    return kMapped;
}

}  // namespace tessaro
