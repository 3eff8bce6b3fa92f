/*
 * Packs a host, service or protocol answer into one caller's buffer as a Winsock record whose
 * pointers lead into that same buffer. Each Pack function works in two passes: it reserves an
 * offset for every part through Layout, then, if Fits agrees, writes the parts at those offsets
 * and copies the finished record in last. The result is the size needed whether or not anything
 * was written, so the caller compares it with the length it passed. Both passes must see the same
 * texts, since the offsets come from their lengths.
 */
#include "platform/posix/wsock/records.h"

#include <cstring>
#include <vector>

#include "platform/winsock_api.h"

namespace tessaro::wsock {
namespace {

// Offsets of the parts of a record inside the buffer, laid out before anything is written.
class Layout {
public:
    size_t Take(size_t size, size_t align) {
        // Rounds up to the next multiple of align: 13 with align 8 becomes 20 / 8 * 8 = 16.
        // Offsets are aligned relative to the start of the buffer.
        size_ = (size_ + align - 1) / align * align;
        size_t offset = size_;
        size_ += size;
        return offset;
    }
    int Size() const { return static_cast<int>(size_); }

private:
    size_t size_ = 0;
};

size_t CountList(char* const* list) {
    size_t n = 0;
    while (list && list[n]) ++n;
    return n;
}

// Used for measuring and for copying alike, so a null text takes one byte and is written as an
// empty string.
const char* Text(const char* text) {
    return text ? text : "";
}

// A list of texts: the pointer array, then each text.
struct TextList {
    size_t array = 0;
    std::vector<size_t> texts;
};

TextList TakeTextList(Layout& layout, char* const* list) {
    TextList out;
    size_t n = CountList(list);
    // One pointer more than there are texts, for the closing null that PutTextList writes. A null
    // list still gets that one entry.
    out.array = layout.Take((n + 1) * sizeof(char*), alignof(char*));
    for (size_t i = 0; i < n; ++i) out.texts.push_back(layout.Take(std::strlen(list[i]) + 1, 1));
    return out;
}

void PutPointer(char* buffer, size_t offset, const void* pointer) {
    // memcpy, because the caller's buffer need not start at an address aligned for pointers.
    std::memcpy(buffer + offset, &pointer, sizeof pointer);
}

char* PutText(char* buffer, size_t offset, const char* text) {
    std::strcpy(buffer + offset, Text(text));
    return buffer + offset;
}

char** PutTextList(char* buffer, const TextList& layout, char* const* list) {
    for (size_t i = 0; i < layout.texts.size(); ++i)
        PutPointer(buffer, layout.array + i * sizeof(char*),
                   PutText(buffer, layout.texts[i], list[i]));
    PutPointer(buffer, layout.array + layout.texts.size() * sizeof(char*), nullptr);
    return reinterpret_cast<char**>(buffer + layout.array);
}

// An exact fit is enough. A null buffer does not fit whatever the length says.
bool Fits(const char* buffer, int length, const Layout& layout) {
    return buffer && layout.Size() <= length;
}

}  // namespace

int PackHost(const HostAnswer& answer, char* buffer, int length) {
    // A hostent view of the answer, its lists null-terminated.
    std::vector<char*> aliasList;
    // These pointers borrow the strings of answer, and the const_cast only satisfies hostent's
    // field types; the texts are read, not changed.
    for (const auto& alias : answer.aliases) aliasList.push_back(const_cast<char*>(alias.c_str()));
    aliasList.push_back(nullptr);
    std::vector<uint32_t> addressCopies = answer.addresses;
    std::vector<char*> addressPointers;
    // The loop takes references, so each pointer leads to an element of addressCopies, which must
    // not grow from here on.
    for (auto& address : addressCopies)
        addressPointers.push_back(reinterpret_cast<char*>(&address));
    addressPointers.push_back(nullptr);
    hostent host{};
    host.h_name = const_cast<char*>(answer.name.c_str());
    host.h_aliases = aliasList.data();
    host.h_addrtype = AF_INET;
    host.h_length = sizeof(uint32_t);
    host.h_addr_list = addressPointers.data();

    Layout layout;
    size_t record = layout.Take(sizeof(ws::Hostent), alignof(ws::Hostent));
    size_t addressCount = CountList(host.h_addr_list);
    size_t addressLength = host.h_length > 0 ? static_cast<size_t>(host.h_length) : 0;
    size_t addressList = layout.Take((addressCount + 1) * sizeof(char*), alignof(char*));
    // With 8-byte pointers, two addresses take 3 * 8 = 24 bytes of list above and 2 * 4 = 8 bytes
    // here.
    size_t addresses = layout.Take(addressCount * addressLength, alignof(uint32_t));
    size_t name = layout.Take(std::strlen(Text(host.h_name)) + 1, 1);
    TextList aliases = TakeTextList(layout, host.h_aliases);
    if (!Fits(buffer, length, layout)) return layout.Size();

    ws::Hostent out{};
    out.h_name = PutText(buffer, name, host.h_name);
    out.h_aliases = PutTextList(buffer, aliases, host.h_aliases);
    out.h_addrtype = static_cast<int16_t>(host.h_addrtype);
    out.h_length = static_cast<int16_t>(addressLength);
    for (size_t i = 0; i < addressCount; ++i) {
        char* address = buffer + addresses + i * addressLength;
        std::memcpy(address, host.h_addr_list[i], addressLength);
        // The list entry is the address's place in the caller's buffer, not in addressCopies,
        // which ends with this call.
        PutPointer(buffer, addressList + i * sizeof(char*), address);
    }
    PutPointer(buffer, addressList + addressCount * sizeof(char*), nullptr);
    out.h_addr_list = reinterpret_cast<char**>(buffer + addressList);
    std::memcpy(buffer + record, &out, sizeof out);
    return layout.Size();
}

int PackService(const servent& service, char* buffer, int length) {
    Layout layout;
    size_t record = layout.Take(sizeof(ws::Servent), alignof(ws::Servent));
    size_t name = layout.Take(std::strlen(Text(service.s_name)) + 1, 1);
    // Texts need no alignment and follow each other directly; Take adds any padding before the
    // alias pointers.
    size_t proto = layout.Take(std::strlen(Text(service.s_proto)) + 1, 1);
    TextList aliases = TakeTextList(layout, service.s_aliases);
    if (!Fits(buffer, length, layout)) return layout.Size();

    ws::Servent out{};
    out.s_name = PutText(buffer, name, service.s_name);
    out.s_aliases = PutTextList(buffer, aliases, service.s_aliases);
    out.s_port = static_cast<int16_t>(service.s_port);  // network order in the low 16 bits
    out.s_proto = PutText(buffer, proto, service.s_proto);
    std::memcpy(buffer + record, &out, sizeof out);
    return layout.Size();
}

int PackProtocol(const protoent& protocol, char* buffer, int length) {
    Layout layout;
    size_t record = layout.Take(sizeof(ws::Protoent), alignof(ws::Protoent));
    size_t name = layout.Take(std::strlen(Text(protocol.p_name)) + 1, 1);
    TextList aliases = TakeTextList(layout, protocol.p_aliases);
    // Too small a buffer is left untouched, and the size returned tells how much room is needed.
    if (!Fits(buffer, length, layout)) return layout.Size();

    ws::Protoent out{};
    out.p_name = PutText(buffer, name, protocol.p_name);
    out.p_aliases = PutTextList(buffer, aliases, protocol.p_aliases);
    out.p_proto = static_cast<int16_t>(protocol.p_proto);
    std::memcpy(buffer + record, &out, sizeof out);
    return layout.Size();
}

}  // namespace tessaro::wsock
