// A Telnet instance with a callback recorder, its events as a readable stream.
#pragma once

#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(Telnet);

// Hands the recorder a signature for each event it decodes. Data and subnegotiation events need
// "b": they may contain NUL bytes, and without the signature bytes[0] would be empty in Stream and
// Data.
class TelnetClient : public ComponentClient<TelnetExports> {
public:
    TelnetClient()
        : ComponentClient({{TESSARO_TELNET_COMMAND, "i"},
                           {TESSARO_TELNET_CONNECT_DONE, "is"},
                           {TESSARO_TELNET_DATA_IN, "b"},
                           {TESSARO_TELNET_CONNECTION_CLOSED, "is"},
                           {TESSARO_TELNET_DO, "i"},
                           {TESSARO_TELNET_DONT, "i"},
                           {TESSARO_TELNET_ERROR, "is"},
                           {TESSARO_TELNET_SUB_OPTION_EVENT, "b"},
                           {TESSARO_TELNET_WILL, "i"},
                           {TESSARO_TELNET_WONT, "i"}}) {}

    bool Connected() { return Get(TESSARO_TELNET_IS_CONNECTED) != 0; }

    // The parser's events in order as text ("D:bytes", "C:241", "DO:24", "SB:bytes",
    // "E:191"), adjacent data joined, so that streams read in different chunks compare.
    std::vector<std::string> Stream() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events) {
            std::string item;
            switch (e.number) {
                case TESSARO_TELNET_DATA_IN:
                    // Tests for the prefix "D:", which "DO:" and "DONT:" do not share. Data read
                    // as "ab" and then "c" becomes the single item "D:abc"; the continue skips the
                    // push below, since the item is already in the list.
                    if (!out.empty() && out.back().rfind("D:", 0) == 0) {
                        out.back() += e.bytes[0];
                        continue;
                    }
                    item = "D:" + e.bytes[0];
                    break;
                case TESSARO_TELNET_COMMAND:
                    item = "C:" + std::to_string(e.values[0]);
                    break;
                case TESSARO_TELNET_WILL:
                    item = "WILL:" + std::to_string(e.values[0]);
                    break;
                case TESSARO_TELNET_WONT:
                    item = "WONT:" + std::to_string(e.values[0]);
                    break;
                case TESSARO_TELNET_DO:
                    item = "DO:" + std::to_string(e.values[0]);
                    break;
                case TESSARO_TELNET_DONT:
                    item = "DONT:" + std::to_string(e.values[0]);
                    break;
                case TESSARO_TELNET_SUB_OPTION_EVENT:
                    item = "SB:" + e.bytes[0];
                    break;
                case TESSARO_TELNET_ERROR:
                    // Only the code is kept; the error's text stays available in bytes[1].
                    item = "E:" + std::to_string(e.values[0]);
                    break;
                // Connection events are left out and do not split a run: data on either side of
                // one is still joined.
                default:
                    continue;
            }
            out.push_back(item);
        }
        return out;
    }
    // The plain data received so far.
    std::string Data() const {
        // Commands and options between the pieces are ignored, unlike in Stream: "ab", a command
        // and "c" give "abc".
        std::string out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_TELNET_DATA_IN) out += e.bytes[0];
        return out;
    }
    // The options of the requests of one kind so far (TESSARO_TELNET_DO, ...).
    std::vector<int> Options(int32_t event) const {
        // Repeated requests are kept, in order of arrival. The values are those received, even if
        // an answerer overwrote them afterwards.
        std::vector<int> out;
        for (const auto& e : rec.events)
            if (e.number == event) out.push_back(static_cast<int>(e.values[0]));
        return out;
    }
};

}  // namespace tessaro::test
