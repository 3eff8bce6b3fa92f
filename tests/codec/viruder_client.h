// A VirUder instance driven through the exported functions, as a host drives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "component_client.h"

namespace tessaro::test {

TESSARO_TEST_EXPORTS(VirUder);

class VirUderClient : public ComponentClient<VirUderExports> {
public:
    intptr_t Run(intptr_t action) { return Set(TESSARO_VIRUDER_ACTION, action); }

    // Encodes or decodes memory in the given format; the result code in *code.
    std::string Memory(intptr_t action, int format, const std::string& in,
                       intptr_t* code = nullptr) {
        Set(TESSARO_VIRUDER_FORMAT, format);
        bool encode = action == TESSARO_VIRUDER_ENCODE_MEMORY;
        SetData(encode ? TESSARO_VIRUDER_DECODED_DATA : TESSARO_VIRUDER_ENCODED_DATA, in);
        intptr_t rc = Run(action);
        if (code) *code = rc;
        return Data(encode ? TESSARO_VIRUDER_ENCODED_DATA : TESSARO_VIRUDER_DECODED_DATA);
    }

    // The percentages of the Progress events so far.
    std::vector<int> Progress() const {
        std::vector<int> out;
        for (const auto& e : rec.events)
            if (e.number == TESSARO_VIRUDER_PROGRESS && e.count == 1)
                out.push_back(static_cast<int>(e.values[0]));
        return out;
    }
};

}  // namespace tessaro::test
