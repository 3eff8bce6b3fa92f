/*
 * Splits the bytes received from a directory server into whole messages, takes a response apart
 * and lays a search entry's attributes out in rows. Bytes enter through Append, Front shows the
 * message at the current offset, Pop steps past it and Compact later drops what was passed. What
 * Front shows goes to DecodeLdapResponse, whose attributes field is in turn the input of Fill. The
 * decoded fields are views into the message, so they must be used or copied before the stream is
 * compacted or cleared.
 */
#include "components/directory/ldap_message.h"

#include "frame/texts.h"

namespace tessaro {
namespace {

struct ResultText {
    int32_t code;
    const char* text;
};

constexpr ResultText kResultTexts[] = {
    {0, "[ok]"},
    {1, "[operations error]"},
    {2, "[protocol error]"},
    {3, "[time limit exceeded]"},
    {4, "[size limit exceeded]"},
    {5, "[false]"},
    {6, "[true]"},
    {7, "[auth method not supported]"},
    {8, "[strong auth required]"},
    {16, "[no such attribute]"},
    {17, "[undefined attribute type]"},
    {18, "[inappropriate matching]"},
    {19, "[constraint violation]"},
    {20, "[attribute or value exists]"},
    {21, "[invalid attribute syntax]"},
    {32, "[no such object]"},
    {33, "[alias problem]"},
    {34, "[invalid dn syntax]"},
    {35, "[is leaf]"},
    {36, "[alias dereferencing problem]"},
    {48, "[inappropriate authentication]"},
    {49, "[invalid credentials]"},
    {50, "[insufficient access rights]"},
    {51, "[busy]"},
    {52, "[unavailable]"},
    {53, "[unwilling to perform]"},
    {54, "[loop detect]"},
    {64, "[naming violation]"},
    {65, "[object class violation]"},
    {66, "[not allowed on non leaf]"},
    {67, "[not allowed on rdn]"},
    {68, "[entry already exists]"},
    {69, "[object class mods prohibited]"},
    {80, "[other]"},
};

// BER strings carry a length and no terminator, so the size goes along with the pointer.
bool Store(TextValue& field, BerBytes bytes) {
    return field.Assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

bool LdapStream::Append(const void* bytes, size_t length) {
    return buffer_.AppendBytes(bytes, length);
}

LdapStream::Next LdapStream::Front(BerBytes* message) {
    const BerBytes rest = buffer_.Bytes().subspan(offset_);
    if (rest.empty()) return Next::More;
    BerElement element;
    switch (BerWriter::Frame(rest, &element)) {
        case BerFrame::Complete:
            *message = rest.first(element.size);
            return Next::Message;
        case BerFrame::Incomplete:
            // The announced size is judged before the rest has arrived: a header that announces 20
            // MiB breaks the stream at once instead of letting the buffer grow towards it.
            return element.size > kLdapMaxMessageSize ? Next::Broken : Next::More;
        default:
            return Next::Broken;
    }
}

// offset_ counts from the start of the buffer, so it must return to 0 together with the removal.
// With 120 bytes held and two messages of 50 popped, the 20 left over start at 0.
void LdapStream::Compact() {
    buffer_.Consume(offset_);
    offset_ = 0;
}

void LdapStream::Clear() {
    buffer_.Clear();
    offset_ = 0;
}

void LdapAttributeTable::Resize(int32_t count) {
    // Runs to the end of the table whatever the old count was, because Fill can leave older texts
    // in rows beyond its own count.
    for (int32_t i = count; i < kLdapMaxAttributes; ++i) {
        rows_[i].type.Clear();
        rows_[i].value.Clear();
        rows_[i].modOp = 0;
    }
    count_ = count;
}

int LdapAttributeTable::Fill(BerBytes attributeList) {
    count_ = 0;
    BerCursor attributes(attributeList);
    BerElement attribute;
    int code;
    // count_ is 0 here, so Next runs at least once and code has a value before it is read below.
    while (count_ < kLdapMaxAttributes && (code = attributes.Next(&attribute)) == 0) {
        BerElement type, values;
        if ((code = BerWriter::ReadContent(attribute.content, 0, &type)) != 0 ||
            (code = BerWriter::ReadContent(attribute.content, 1, &values)) != 0)
            return code;
        BerCursor cursor(values.content);
        BerElement value;
        bool first = true;
        while (count_ < kLdapMaxAttributes && (code = cursor.Next(&value)) == 0) {
            LdapAttributeRow& row = rows_[count_];
            // An attribute "mail" with the values a and b gives the rows ("mail", a) and ("", b).
            // A row is counted only after both texts are stored.
            if (!(first ? Store(row.type, type.content) : row.type.Assign("")) ||
                !Store(row.value, value.content))
                return kOutOfMemory;
            ++count_;
            first = false;
        }
        // Next also returns nonzero at the plain end of a list, so only kBerMalformed counts as a
        // failure.
        if (code == kBerMalformed) return code;
    }
    return code == kBerMalformed ? code : 0;
}

void LdapAttributeTable::Free() {
    for (LdapAttributeRow& row : rows_) {
        row.type.Free();
        row.value.Free();
    }
}

int DecodeLdapResponse(BerBytes message, LdapResponse* response) {
    BerElement outer;
    // A message that cannot be framed leaves *response untouched; a failure further down leaves it
    // partly filled.
    if (BerWriter::Frame(message, &outer) != BerFrame::Complete) return kBerMalformed;
    *response = LdapResponse{};
    if (const int code = BerWriter::ReadInteger(outer.content, 0, &response->messageId))
        return code;
    BerElement op;
    if (const int code = BerWriter::ReadContent(outer.content, 1, &op)) return code;
    response->op = op.tag;
    BerElement part;
    if (IsLdapResult(op.tag)) {
        if (const int code = BerWriter::ReadInteger(op.content, 0, &response->resultCode))
            return code;
        if (const int code = BerWriter::ReadContent(op.content, 1, &part)) return code;
        response->matchedDn = part.content;
        if (const int code = BerWriter::ReadContent(op.content, 2, &part)) return code;
        response->errorMessage = part.content;
    } else if (op.tag == kLdapSearchEntry) {
        if (const int code = BerWriter::ReadContent(op.content, 0, &part)) return code;
        response->objectName = part.content;
        if (const int code = BerWriter::ReadContent(op.content, 1, &part)) return code;
        response->attributes = part.content;
    }
    return 0;
}

bool IsLdapResult(uint8_t op) {
    switch (op) {
        case kLdapBindResponse:
        case kLdapSearchDone:
        case kLdapModifyResponse:
        case kLdapAddResponse:
        case kLdapDeleteResponse:
        case kLdapModifyRdnResponse:
        case kLdapCompareResponse:
            return true;
        default:
            return false;
    }
}

const char* LdapResultText(int32_t code) {
    for (const ResultText& t : kResultTexts)
        if (t.code == code) return t.text;
    return "";
}

}  // namespace tessaro
