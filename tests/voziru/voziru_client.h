// A VOZiru instance with a callback recorder, and the loop that drives it in tests.
#pragma once

#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(VOZiru);

struct Received {
    std::string text;
    bool complete;
    bool operator==(const Received&) const = default;
};

class Client : public ComponentClient<VOZiruExports> {
public:
    Client()
        : ComponentClient({{TESSARO_VOZIRU_CONNECT_DONE, "is"},
                           {TESSARO_VOZIRU_DATA_IN, "bi"},
                           {TESSARO_VOZIRU_CONNECTION_CLOSED, "is"},
                           {TESSARO_VOZIRU_ERROR, "is"}}) {}

    bool Connected() { return Get(TESSARO_VOZIRU_IS_CONNECTED) != 0; }

    // The DataIn events so far, in order.
    std::vector<Received> Data() const {
        std::vector<Received> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_VOZIRU_DATA_IN) out.push_back({e.bytes[0], e.values[1] != 0});
        return out;
    }
};

}  // namespace tessaro::test
