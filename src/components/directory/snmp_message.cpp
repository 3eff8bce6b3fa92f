/*
 * Turns SNMP version 1 messages into BER bytes and back, with the variable bindings kept mostly as
 * text in the slots of an SnmpObjectTable. To send, BuildSnmpMessage writes the fields that the
 * PDU type calls for, has AppendBindings convert the counted slots through AppendValue, and wraps
 * the parts from the inside out. To receive, ReadSnmpMessage checks frame and version, reads the
 * fields by position and hands the binding list to Fill, which stores values through StoreValue.
 * Results are 0 or an error code, and the first failure ends the work.
 */
#include "components/directory/snmp_message.h"

#include "frame/texts.h"

namespace tessaro {
namespace {

constexpr size_t kIpAddressLength = 4;
constexpr size_t kNumberTextSize = 24;
constexpr size_t kDottedQuadSize = 16;
constexpr uint16_t kLargestTag = 0xFF;

// Decimal digits from the start, up to the first other character, kept to 64 bits.
uint64_t Digits(const char* p, size_t n, size_t* used) {
    uint64_t v = 0;
    size_t i = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + static_cast<uint64_t>(p[i] - '0');
    *used = i;
    return v;
}

// An optional '-' and decimal digits, as 32 bits (no digits: 0).
uint32_t Decimal32(const TextValue& text) {
    const char* p = text.c_str();
    size_t n = text.size();
    const bool negative = n > 0 && *p == '-';
    if (negative) {
        ++p;
        --n;
    }
    size_t used;
    const uint32_t v = static_cast<uint32_t>(Digits(p, n, &used));
    // Negated as unsigned, which is defined for each value: "-5" gives 4294967291, and
    // AppendValue's cast for kSnmpInteger turns that back into -5.
    return negative ? 0u - v : v;
}

// Unsigned decimal text, written backwards into a buffer that is big enough.
char* UnsignedText(uint64_t v, char (&buffer)[kNumberTextSize]) {
    // The text ends at the buffer's end, so the returned pointer lies somewhere inside the
    // caller's buffer and lasts only as long as it. Twenty digits, the final 0 and the sign that
    // SignedText puts in front need 22 of the 24 bytes.
    char* p = buffer + kNumberTextSize - 1;
    *p = 0;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    return p;
}

char* SignedText(int32_t v, char (&buffer)[kNumberTextSize]) {
    // Widened before negating: -2147483648 has no positive counterpart in 32 bits.
    const int64_t wide = v;
    char* p = UnsignedText(static_cast<uint64_t>(wide < 0 ? -wide : wide), buffer);
    if (wide < 0) *--p = '-';
    return p;
}

void DottedQuad(const uint8_t* b, char (&text)[kDottedQuadSize]) {
    char* p = text;
    for (int i = 0; i < 4; ++i) {
        char digits[kNumberTextSize];
        for (const char* d = UnsignedText(b[i], digits); *d;) *p++ = *d++;
        if (i < 3) *p++ = '.';
    }
    *p = 0;
}

bool AssignBytes(TextValue& to, BerBytes bytes) {
    return to.Assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A received value as the table keeps it.
int StoreValue(const BerElement& value, SnmpObject& slot) {
    slot.type = value.tag;
    char number[kNumberTextSize];
    bool ok = true;
    switch (value.tag) {
        case kSnmpInteger: {
            int32_t v;
            if (const int code = BerWriter::DecodeInteger(value.content, &v)) return code;
            ok = slot.value.Assign(SignedText(v, number));
            break;
        }
        // Decoded apart from kSnmpInteger so that large values stay positive: 4294967295 is kept
        // as that text, not as -1.
        case kSnmpCounter:
        case kSnmpGauge:
        case kSnmpTimeTicks:
        case kSnmpUnsigned: {
            uint32_t v;
            if (const int code = BerWriter::DecodeUnsigned(value.content, &v)) return code;
            ok = slot.value.Assign(UnsignedText(v, number));
            break;
        }
        case kSnmpCounter64: {
            uint64_t v;
            if (const int code = BerWriter::DecodeUnsigned64(value.content, &v)) return code;
            ok = slot.value.Assign(UnsignedText(v, number));
            break;
        }
        case kSnmpIpAddress: {
            // Exactly four bytes: anything else is no address, not the start of one.
            if (value.content.size() != kIpAddressLength) return kBerMalformed;
            char text[kDottedQuadSize];
            DottedQuad(value.content.data(), text);
            ok = slot.value.Assign(text);
            break;
        }
        case kSnmpNull:
            slot.value.Clear();
            break;
        // Octet strings and tags not listed above keep their content bytes as received, so a value
        // with tag 0x06 stays encoded and does not become dotted text.
        default:
            ok = AssignBytes(slot.value, value.content);
            break;
    }
    return ok ? 0 : kOutOfMemory;
}

// A value to send, converted by its type.
int AppendValue(const SnmpObject& slot, BerWriter& out, uint32_t (*parseAddress)(const char*)) {
    // The type field has 16 bits and the tag 8: without this test a type of 0x102 would go out
    // under tag 0x02.
    if (slot.type > kLargestTag) return kBerCannotEncode;
    const auto tag = static_cast<uint8_t>(slot.type);
    switch (slot.type) {
        case kSnmpInteger:
            return out.AppendInteger(static_cast<int32_t>(Decimal32(slot.value)), tag);
        case kSnmpCounter:
        case kSnmpGauge:
        case kSnmpTimeTicks:
        case kSnmpUnsigned:
            return out.AppendUnsigned(Decimal32(slot.value), tag);
        case kSnmpCounter64: {
            size_t used;
            return out.AppendUnsigned64(Digits(slot.value.c_str(), slot.value.size(), &used), tag);
        }
        case kSnmpNull:
            return out.AppendNull(tag);
        case kSnmpIpAddress: {
            const uint32_t address = parseAddress(slot.value.c_str());
            // The four bytes go out as they lie in memory, so parseAddress has to return the
            // address in network byte order.
            return out.AppendOctetString(&address, kIpAddressLength, tag);
        }
        default:
            return out.AppendOctetString(slot.value.c_str(), slot.value.size(), tag);
    }
}

}  // namespace

void SnmpObjectTable::Resize(int32_t count) {
    // Only slots from the new count on are emptied. Growing from 2 to 5 therefore shows slots 2 to
    // 4 with whatever they last held.
    for (int32_t i = count; i < kSnmpMaxObjects; ++i) {
        slots_[i].id.Clear();
        slots_[i].type = kSnmpOctetString;
        slots_[i].value.Clear();
    }
    count_ = count;
}

void SnmpObjectTable::Free() {
    for (SnmpObject& slot : slots_) {
        slot.id.Free();
        slot.value.Free();
    }
}

int SnmpObjectTable::Fill(BerBytes bindings) {
    // Raised only after a binding is stored whole, so after a failure Count() covers the complete
    // ones and the half-written slot lies beyond it.
    count_ = 0;
    BerCursor cursor(bindings);
    BerElement binding;
    int code = 0;
    // The count is tested first, so a 65th binding is neither read nor checked, and code is still
    // 0 then.
    while (count_ < kSnmpMaxObjects && (code = cursor.Next(&binding)) == 0) {
        SnmpObject& slot = slots_[count_];
        char id[kOidTextSize];
        BerElement value;
        if ((code = BerWriter::ReadOidText(binding.content, 0, id, sizeof id)) != 0 ||
            (code = BerWriter::ReadContent(binding.content, 1, &value)) != 0)
            return code;
        if (!slot.id.Assign(id)) return kOutOfMemory;
        if ((code = StoreValue(value, slot)) != 0) return code;
        ++count_;
    }
    // Next also ends the loop with a non-zero code when the list is used up, so only kBerMalformed
    // is passed on as a failure.
    return code == kBerMalformed ? code : 0;
}

int SnmpObjectTable::AppendBindings(BerWriter& out, uint32_t (*parseAddress)(const char*)) const {
    BerWriter list, binding;
    for (int32_t i = 0; i < count_; ++i) {
        binding.Clear();
        int code = binding.AppendOidText(slots_[i].id.c_str());
        if (code == 0) code = AppendValue(slots_[i], binding, parseAddress);
        if (code == 0) code = binding.WrapSequence();
        if (code == 0 && !list.AppendBytes(binding.Data(), binding.Length())) code = kOutOfMemory;
        if (code != 0) return code;
    }
    if (const int code = list.WrapSequence()) return code;
    return out.AppendBytes(list.Data(), list.Length()) ? 0 : kOutOfMemory;
}

int BuildSnmpMessage(const SnmpOutgoing& m, const SnmpObjectTable& objects, BerWriter& out,
                     uint32_t (*parseAddress)(const char*)) {
    BerWriter pdu;
    int code;
    if (m.pdu == kSnmpTrap) {
        code = pdu.AppendOidText(m.enterprise);
        if (code == 0)
            code = pdu.AppendOctetString(&m.agentAddress, kIpAddressLength, kSnmpIpAddress);
        if (code == 0) code = pdu.AppendInteger(m.genericTrap);
        if (code == 0) code = pdu.AppendInteger(m.specificTrap);
        if (code == 0) code = pdu.AppendInteger(m.timeStamp, kSnmpTimeTicks);
    } else {
        code = pdu.AppendInteger(m.requestId);
        if (code == 0) code = pdu.AppendInteger(m.errorStatus);
        if (code == 0) code = pdu.AppendInteger(m.errorIndex);
    }
    if (code == 0) code = objects.AppendBindings(pdu, parseAddress);
    // Cleared whether or not the PDU succeeded, so a failure up to here leaves out empty and not
    // with an earlier message.
    out.Clear();
    if (code == 0) code = out.AppendInteger(kSnmpVersion1);
    if (code == 0) code = out.AppendOctetString(m.community, m.communityLength);
    if (code == 0) code = out.AppendElement(pdu, m.pdu);
    if (code == 0) code = out.WrapSequence();
    return code;
}

int ReadSnmpMessage(BerBytes datagram, SnmpIncoming* m, SnmpObjectTable& objects) {
    BerElement outer;
    // The element has to cover the datagram exactly: a 40-byte message followed by 2 more bytes
    // gives outer.size 40 against 42 and is refused.
    if (BerWriter::Frame(datagram, &outer) != BerFrame::Complete || outer.size != datagram.size())
        return kBerMalformed;
    const BerBytes message = outer.content;
    int32_t version;
    if (const int code = BerWriter::ReadInteger(message, 0, &version)) return code;
    if (version != kSnmpVersion1) return kSnmpBadVersion;
    BerElement part;
    if (const int code = BerWriter::ReadContent(message, 1, &part)) return code;
    m->community = part.content;
    BerElement pdu;
    if (const int code = BerWriter::ReadContent(message, 2, &pdu)) return code;
    // Stored before the tag is checked, so the caller can see which tag led to kSnmpBadPdu.
    m->pdu = pdu.tag;
    int bindings;
    int code;
    uint32_t stamp = 0;
    if (pdu.tag >= kSnmpGetRequest && pdu.tag <= kSnmpSetRequest) {
        if ((code = BerWriter::ReadInteger(pdu.content, 0, &m->requestId)) != 0 ||
            (code = BerWriter::ReadInteger(pdu.content, 1, &m->errorStatus)) != 0 ||
            (code = BerWriter::ReadInteger(pdu.content, 2, &m->errorIndex)) != 0)
            return code;
        bindings = 3;
    } else if (pdu.tag == kSnmpTrap) {
        if ((code = BerWriter::ReadOidText(pdu.content, 0, m->enterprise, sizeof m->enterprise)) !=
                0 ||
            (code = BerWriter::ReadContent(pdu.content, 1, &part)) != 0)
            return code;
        if (part.content.size() != kIpAddressLength) return kBerMalformed;
        for (size_t i = 0; i < kIpAddressLength; ++i) m->agentAddress[i] = part.content[i];
        if ((code = BerWriter::ReadInteger(pdu.content, 2, &m->genericTrap)) != 0 ||
            (code = BerWriter::ReadInteger(pdu.content, 3, &m->specificTrap)) != 0 ||
            (code = BerWriter::ReadUnsigned(pdu.content, 4, &stamp)) != 0)
            return code;
        // TimeTicks are unsigned: a stamp from 2^31 on comes with five bytes.
        m->timeStamp = static_cast<int32_t>(stamp);
        bindings = 5;
    } else {
        return kSnmpBadPdu;
    }
    // bindings is the list's position in the PDU: 3 after request id, error status and error
    // index, 5 after the trap's five fields.
    if ((code = BerWriter::ReadContent(pdu.content, bindings, &part)) != 0) return code;
    return objects.Fill(part.content);
}

}  // namespace tessaro
