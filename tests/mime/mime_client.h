// A MIME instance with a callback recorder, as the suites use it; part properties take the
// part number as their index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

// Wraps the MIME component's indexed calls for the suites. Text goes in as a NUL-terminated
// pointer with length 0, while part data goes in and out with an explicit length, so NUL bytes
// survive. Parts sets the part count before it fills the parts by index, and Progress reads back
// what the callback recorder collected.
TESSARO_TEST_EXPORTS(MIME);

class MimeClient : public ComponentClient<MIMEExports> {
public:
    MimeClient() : ComponentClient({{TESSARO_MIME_PROGRESS, "i"}}) {}

    intptr_t Action(int action) { return Set(TESSARO_MIME_ACTION, action); }
    intptr_t SetAt(int32_t id, int32_t index, const std::string& text) {
        return MIME_Set(handle, id, index, reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
    intptr_t SetIntAt(int32_t id, int32_t index, intptr_t value) {
        return MIME_Set(handle, id, index, value, 0);
    }
    intptr_t SetDataAt(int32_t index, const std::string& bytes) {
        return MIME_Set(handle, TESSARO_MIME_PART_DATA, index,
                        reinterpret_cast<intptr_t>(bytes.data()),
                        static_cast<int32_t>(bytes.size()));
    }
    std::string DataAt(int32_t index) {
        // -1 marks a length that was not filled in. A null pointer or a negative length gives the
        // marker text, so that case differs from an empty part.
        int32_t length = -1;
        const char* p =
            reinterpret_cast<const char*>(MIME_Get(handle, TESSARO_MIME_PART_DATA, index, &length));
        return p && length >= 0 ? std::string(p, length) : "<null>";
    }
    // Parts made of data, each with the encoding given (the data decides the rest).
    void Parts(const std::vector<std::string>& data, const std::vector<int>& encodings) {
        Set(TESSARO_MIME_PART_COUNT, static_cast<intptr_t>(data.size()));
        for (size_t i = 0; i < data.size(); ++i) {
            const auto index = static_cast<int32_t>(i);
            // The list of encodings may be shorter than the data; parts past its end get neither
            // type nor encoding.
            if (i < encodings.size()) {
                SetAt(TESSARO_MIME_PART_CONTENT_TYPE, index, "application/x-test");
                SetIntAt(TESSARO_MIME_PART_ENCODING, index, encodings[i]);
            }
            SetDataAt(index, data[i]);
        }
    }
    std::vector<intptr_t> Progress() const {
        std::vector<intptr_t> out;
        // The first value is the event's single integer, declared as "i" in the constructor.
        for (const auto& e : rec.events)
            if (e.number == TESSARO_MIME_PROGRESS) out.push_back(e.values[0]);
        return out;
    }
};

}  // namespace tessaro::test
