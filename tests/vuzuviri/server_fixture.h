// A VUZuviri instance driven through its exports, with its events recorded, and the loops that
// pump it until something has happened.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "peer.h"
#include "recorder.h"
#include "tessaro/tessaro.h"

namespace tessaro::test {

// Message-loop rounds a test waits for one outcome; a round sleeps at most 10 ms when idle.
inline constexpr int kPumpRounds = 3000;

class Server {
public:
    Server() {
        rec.Expect(TESSARO_VUZUVIRI_CONNECTION_OPENED, "iis");
        rec.Expect(TESSARO_VUZUVIRI_CONNECTION_REQUEST, "i");
        rec.Expect(TESSARO_VUZUVIRI_DATA_IN, "ibi");
        rec.Expect(TESSARO_VUZUVIRI_CONNECTION_CLOSED, "iis");
        rec.Expect(TESSARO_VUZUVIRI_ERROR, "is");
        rec.Expect(TESSARO_VUZUVIRI_SEND_READY, "i");
        handle = VUZuviri_Init(rec.Cookie(), &Recorder::Callback);
    }
    ~Server() { VUZuviri_Close(handle); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    intptr_t Set(int32_t id, intptr_t value, int32_t index = 0) {
        return VUZuviri_Set(handle, id, index, value, 0);
    }
    intptr_t SetBytes(int32_t id, int32_t index, const std::string& bytes) {
        return VUZuviri_Set(handle, id, index, reinterpret_cast<intptr_t>(bytes.data()),
                            static_cast<int32_t>(bytes.size()));
    }
    intptr_t Get(int32_t id, int32_t index = 0, int32_t* length = nullptr) {
        return VUZuviri_Get(handle, id, index, length);
    }
    std::string Str(int32_t id, int32_t index = 0) {
        const char* p = reinterpret_cast<const char*>(Get(id, index));
        return p ? p : "<null>";
    }
    std::string Error() {
        const char* p = VUZuviri_GetLastError(handle);
        return p ? p : "";
    }

    // Listens on a port the system chooses; returns it (0 on failure).
    uint16_t Listen() {
        if (Set(TESSARO_VUZUVIRI_LOCAL_HOST, reinterpret_cast<intptr_t>("127.0.0.1")) != 0 ||
            Set(TESSARO_VUZUVIRI_LISTENING, 1) != 0)
            return 0;
        return static_cast<uint16_t>(Get(TESSARO_VUZUVIRI_LOCAL_PORT));
    }

    template <class Done>
    bool PumpUntil(Done done, int rounds = kPumpRounds) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            VUZuviri_DoEvents(handle);
        }
        return done();
    }
    void PumpRounds(int rounds) {
        for (int i = 0; i < rounds; ++i) VUZuviri_DoEvents(handle);
    }

    size_t Count(int32_t event) const { return rec.Count(event); }
    // The ConnectionId of the last ConnectionOpened, or -1.
    intptr_t LastOpened() const {
        const RecordedEvent* e = rec.Last(TESSARO_VUZUVIRI_CONNECTION_OPENED);
        return e ? e->values[0] : -1;
    }

    // Connects `client` and waits for the server to open the connection; its id, or -1.
    intptr_t Accept(LoopbackClient& client, uint16_t port) {
        const size_t before = Count(TESSARO_VUZUVIRI_CONNECTION_OPENED);
        if (!client.Connect(port)) return -1;
        if (!PumpUntil([&] { return Count(TESSARO_VUZUVIRI_CONNECTION_OPENED) > before; }))
            return -1;
        return LastOpened();
    }

    // Everything the connection's DataIn events carried, lines joined by '|'.
    std::string DataOf(intptr_t id) const {
        std::string all;
        for (const auto& e : rec.events) {
            if (e.number != TESSARO_VUZUVIRI_DATA_IN || e.values[0] != id) continue;
            if (!all.empty()) all += '|';
            all += e.bytes[1];
            if (!e.values[2]) all += "(partial)";
        }
        return all;
    }
    size_t ClosedCount(intptr_t id) const {
        size_t n = 0;
        for (const auto& e : rec.events)
            n += e.number == TESSARO_VUZUVIRI_CONNECTION_CLOSED && e.values[0] == id;
        return n;
    }

    Recorder rec;
    TessaroInstance* handle = nullptr;
};

}  // namespace tessaro::test
