// An HTTP instance with a callback recorder, as the suites use it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(HTTP);

class HttpClient : public ComponentClient<HTTPExports> {
public:
    HttpClient()
        : ComponentClient({{TESSARO_HTTP_CONNECT_DONE, "is"},
                           {TESSARO_HTTP_CONNECTION_CLOSED, "is"},
                           {TESSARO_HTTP_END_TRANSFER, "i"},
                           {TESSARO_HTTP_ERROR, "is"},
                           {TESSARO_HTTP_HEADER, "ss"},
                           {TESSARO_HTTP_START_TRANSFER, "i"},
                           {TESSARO_HTTP_TRANSFER, "iib"}}) {}
    // Events go to `callback` (none when it is null).
    HttpClient(intptr_t cookie, EventCallback callback) : ComponentClient(cookie, callback) {}

    intptr_t Action(int action) { return Set(TESSARO_HTTP_ACTION, action); }
    intptr_t Fetch(const std::string& url) {
        SetText(TESSARO_HTTP_URL, url);
        return Action(TESSARO_HTTP_ACTION_GET);
    }

    // The response body as the Transfer events delivered it.
    std::string Body() const {
        std::string out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_HTTP_TRANSFER && e.values[0] == 1) out += e.bytes[2];
        return out;
    }
    std::vector<std::pair<std::string, std::string>> Headers() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_HTTP_HEADER) out.emplace_back(e.bytes[0], e.bytes[1]);
        return out;
    }
    std::string Header(const std::string& field) const {
        for (const auto& [f, v] : Headers())
            if (f == field) return v;
        return "<none>";
    }
    // The events with a Direction parameter, as "Name(direction)" in order.
    std::vector<std::string> Directions() const {
        std::vector<std::string> out;
        for (const auto& e : rec.events) {
            if (e.number == TESSARO_HTTP_START_TRANSFER)
                out.push_back("Start(" + std::to_string(e.values[0]) + ")");
            else if (e.number == TESSARO_HTTP_END_TRANSFER)
                out.push_back("End(" + std::to_string(e.values[0]) + ")");
        }
        return out;
    }
    // The byte counts of Transfer(0), the upload's progress.
    std::vector<intptr_t> Uploaded() const {
        std::vector<intptr_t> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_HTTP_TRANSFER && e.values[0] == 0) out.push_back(e.values[1]);
        return out;
    }
};

}  // namespace tessaro::test
