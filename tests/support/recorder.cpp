/*
 * Turns each callback into a RecordedEvent that owns its data, so a test can examine parameters
 * after the sender's pointers have gone stale. The signature stored for the event decides which
 * parameters are copied as bytes, and the searches then run over the stored list.
 */
#include "recorder.h"

#include <cstring>

namespace tessaro::test {

intptr_t TESSARO_CALL Recorder::Callback(intptr_t cookie, int32_t event, int32_t count,
                                         intptr_t* values, int32_t* lengths) {
    auto* self = reinterpret_cast<Recorder*>(cookie);
    RecordedEvent e;
    e.number = event;
    e.count = count;
    e.values.assign(values, values + count + 1);
    e.lengths.assign(lengths, lengths + count + 1);
    // Signatures may be missing or shorter than count; the parameters they leave out count as
    // integers and get an empty bytes entry, so bytes[i] still matches values[i].
    const std::string* sig = event < static_cast<int32_t>(self->signatures_.size())
                                 ? &self->signatures_[event]
                                 : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        char kind = sig && i < static_cast<int32_t>(sig->size()) ? (*sig)[i] : 'i';
        const char* p = reinterpret_cast<const char*>(values[i]);
        if (kind == 's')
            e.bytes.emplace_back(p ? p : "");
        else if (kind == 'b')
            e.bytes.emplace_back(p ? std::string(p, lengths[i]) : std::string());
        else
            e.bytes.emplace_back();
    }
    // The answerer runs before the event is stored: it finds only earlier events in the list, and
    // what it overwrites in values does not reach the recorded copy.
    intptr_t result = self->answer ? self->answer(e, values) : 0;
    self->events.push_back(std::move(e));
    return result;
}

size_t Recorder::Count(int32_t number) const {
    size_t n = 0;
    for (const auto& e : events) n += e.number == number;
    return n;
}

// The result points into events, so a later callback or Clear can invalidate it.
const RecordedEvent* Recorder::Last(int32_t number) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->number == number) return &*it;
    return nullptr;
}

}  // namespace tessaro::test
