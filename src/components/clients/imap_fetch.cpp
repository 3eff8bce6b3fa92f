/*
 * Breaks an untagged FETCH reply into the caller's fields and part reports. FetchItems checks the
 * reply's shape and hands out its item group; ReadFetchSummary walks that group as name and value
 * pairs and passes envelopes and body structures on to their own readers. Tokens point into the
 * reply text, so that text has to stay in place until reading is done. Input that ends early
 * leaves fields unfilled, while a failed append stops the reading with kOutOfMemory.
 */
#include "components/clients/imap_fetch.h"

#include <cstdio>

#include "frame/texts.h"

namespace tessaro {
namespace {

constexpr const char* kMessageType = "message/rfc822";
// Room for a section number of kImapMaxBodyDepth levels ("1.2.3...").
constexpr size_t kPartIdSize = kImapMaxBodyDepth * 12;

// A part's type, subtype, parameters, id, description, encoding and size, as read.
struct PartFields {
    TextValue type;  // "type/subtype", lower case
    ImapToken parameters;
    TextValue encoding;
    int32_t size = 0;
};

// Takes seven tokens by position: ("TEXT" "PLAIN" NIL NIL NIL "7BIT" 12) gives type "text/plain",
// encoding "7bit" and size 12. Missing tokens are tolerated; false means that an append failed.
// The tokenizer is left just after the size, where Part reads on for a message's envelope and
// body.
bool ReadPartFields(ImapTokenizer& t, PartFields& f) {
    ImapToken type, subtype, id, description, encoding, size;
    f.type.Clear();
    f.encoding.Clear();
    if (t.Next(&type) && !AppendLowerUnquoted(type, f.type)) return false;
    if (!f.type.Append("/", 1)) return false;
    if (t.Next(&subtype) && !AppendLowerUnquoted(subtype, f.type)) return false;
    t.Next(&f.parameters);
    t.Next(&id);
    t.Next(&description);
    if (t.Next(&encoding) && !AppendLowerUnquoted(encoding, f.encoding)) return false;
    if (t.Next(&size)) f.size = TokenNumber(size, true);
    return true;
}

// An exact comparison is enough because ReadPartFields has already lowered the type.
bool IsMessageType(const TextValue& type) {
    const size_t n = sizeof "message/rfc822" - 1;
    if (type.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (type.c_str()[i] != kMessageType[i]) return false;
    return true;
}

// The value of a parameter list's NAME entry, unquoted; empty when it has none.
bool NameParameter(ImapToken parameters, TextValue& out) {
    if (!IsGroup(parameters)) return true;
    ImapTokenizer t(parameters);
    ImapToken name, value;
    // Names and values alternate, so ("CHARSET" "UTF-8" "NAME" "a.txt") matches on its second
    // pair; the first NAME ends the search.
    while (t.Next(&name) && t.Next(&value)) {
        TextValue plain;
        if (!AppendUnquoted(name, plain)) return false;
        if (EqualsNoCase({plain.c_str(), plain.size()}, "NAME")) return AppendUnquoted(value, out);
    }
    return true;
}

// Walks a nested body by mutual recursion: Multipart numbers the parts and calls Part one level
// deeper, and Part goes back to Multipart on the same level for a nested group. The report
// function is held by reference and must outlive the reader.
class BodyReader {
public:
    explicit BodyReader(const ImapPartReport& report) : report_(report) {}

    // A multipart group: each part numbered under `prefix` ("" at the top).
    int Multipart(ImapToken body, const char* prefix, int depth) {
        if (depth > kImapMaxBodyDepth) return 0;
        ImapToken subtype{};
        {
            // The subtype stands after the parts but is needed while they are reported, hence a
            // first pass with its own tokenizer.
            ImapTokenizer t(body);
            ImapToken token;
            while (t.Next(&token))
                if (!IsGroup(token)) {
                    subtype = token;
                    break;
                }
        }
        TextValue mode;
        if (subtype.data && !AppendLowerUnquoted(subtype, mode)) return kOutOfMemory;
        ImapTokenizer t(body);
        ImapToken part;
        // Stops at the first token that is no group, so a parameter list after the subtype is not
        // counted as a part.
        for (int k = 1; t.Next(&part) && IsGroup(part); ++k) {
            // Part turns a level down only after its id is written, so up to 17 numbers land here:
            // at ten digits each, with 16 dots and the NUL, 187 of 192 bytes.
            char id[kPartIdSize];
            if (*prefix)
                std::snprintf(id, sizeof id, "%s.%d", prefix, k);
            else
                std::snprintf(id, sizeof id, "%d", k);
            if (const int code = Part(part, id, mode.c_str(), depth + 1)) return code;
        }
        return 0;
    }

private:
    int Part(ImapToken part, const char* id, const char* enclosingMode, int depth) {
        if (depth > kImapMaxBodyDepth) return 0;
        ImapTokenizer t(part);
        {
            // The probe reads ahead on its own, so that t still stands at the type for
            // ReadPartFields.
            ImapTokenizer probe(part);
            ImapToken first;
            // A multipart directly inside a multipart: its own parts, numbered under it.
            if (probe.Next(&first) && IsGroup(first)) return Multipart(part, id, depth);
        }
        PartFields f;
        if (!ReadPartFields(t, f)) return kOutOfMemory;
        TextValue parameters;
        // Copied because a token has a length but no terminating NUL, and Report passes C strings.
        if (!parameters.Assign(f.parameters.data, f.parameters.length)) return kOutOfMemory;
        if (!IsMessageType(f.type)) {
            TextValue fileName;
            if (!NameParameter(f.parameters, fileName)) return kOutOfMemory;
            Report(id, f.size, f.type.c_str(), fileName.c_str(), f.encoding.c_str(),
                   parameters.c_str(), "");
            return 0;
        }
        // A message is reported before its content and carries the subtype of the multipart around
        // it; other parts report an empty mode.
        Report(id, f.size, f.type.c_str(), "", f.encoding.c_str(), parameters.c_str(),
               enclosingMode);
        ImapToken envelope, body;
        if (!t.Next(&envelope) || !t.Next(&body) || !IsGroup(body)) return 0;
        ImapTokenizer inner(body);
        ImapToken first;
        // A multipart inside message "2" adds no level of its own: its parts are "2.1", "2.2", and
        // a single body, handled below, is "2.1".
        if (inner.Next(&first) && IsGroup(first)) return Multipart(body, id, depth);
        ImapTokenizer single(body);
        PartFields g;
        if (!ReadPartFields(single, g)) return kOutOfMemory;
        char innerId[kPartIdSize + 4];
        std::snprintf(innerId, sizeof innerId, "%s.1", id);
        Report(innerId, g.size, g.type.c_str(), "", g.encoding.c_str(), "", enclosingMode);
        return 0;
    }

    void Report(const char* id, int32_t size, const char* type, const char* fileName,
                const char* encoding, const char* parameters, const char* mode) {
        // The pointers lead to buffers of the calling method, so a receiver must copy whatever it
        // keeps.
        report_({id, size, type, fileName, encoding, parameters, mode});
    }

    const ImapPartReport& report_;
};

// One address list: each address as name (as received) and "<mailbox@host>", joined by
// `separator` (one byte, or ", ").
bool ReadAddresses(ImapToken list, TextValue& out, const char* separator, size_t separatorLength) {
    if (!IsGroup(list)) return true;  // NIL adds nothing
    ImapTokenizer t(list);
    ImapToken address;
    bool first = true;
    while (t.Next(&address)) {
        if (!IsGroup(address)) continue;
        ImapTokenizer fields(address);
        // Empty at first, so a field missing from a short address is recognised by its null data.
        ImapToken name{}, route{}, mailbox{}, host{};
        fields.Next(&name);
        fields.Next(&route);
        fields.Next(&mailbox);
        fields.Next(&host);
        // A group's start or end (no host) is no address.
        if (!host.data || IsNil(host)) continue;
        // Tied to addresses actually written, so skipped entries leave no stray separator.
        if (!first && !out.Append(separator, separatorLength)) return false;
        first = false;
        if (name.data && !IsNil(name)) {
            // A quoted name keeps its quotes, as in "Sales" <sales@host>; a literal has to lose
            // its "{n}" line first.
            const bool literal = name.length > 0 && name.data[0] == '{';
            if (!(literal ? AppendUnquoted(name, out) : out.Append(name.data, name.length)) ||
                !out.Append(" ", 1))
                return false;
        }
        if (!out.Append("<", 1) || !AppendUnquoted(mailbox, out) || !out.Append("@", 1) ||
            !AppendUnquoted(host, out) || !out.Append(">", 1))
            return false;
    }
    return true;
}

}  // namespace

// Accepts "* 12 FETCH (FLAGS ())" and turns down "* 3 EXISTS" at the verb. The number may already
// be set when the result is false.
bool FetchItems(const char* reply, size_t length, ImapToken* number, ImapToken* items) {
    ImapTokenizer t(reply, length);
    ImapToken star, verb;
    if (!t.Next(&star) || !EqualsNoCase(star, "*") || !t.Next(number) || number->length == 0)
        return false;
    for (size_t i = 0; i < number->length; ++i)
        if (number->data[i] < '0' || number->data[i] > '9') return false;
    return t.Next(&verb) && EqualsNoCase(verb, "FETCH") && t.Next(items) && IsGroup(*items);
}

// Envelope fields have no names, only positions, so the order of these loops and of their arrays
// is the order on the wire.
int ReadEnvelope(ImapToken envelope, const ImapEnvelope& to) {
    ImapTokenizer t(envelope);
    ImapToken field;
    TextValue* const strings[] = {to.date, to.subject};
    for (TextValue* s : strings)
        if (t.Next(&field) && !AppendUnquoted(field, *s)) return kOutOfMemory;
    TextValue* const joined[] = {to.from, to.sender, to.replyTo};
    for (TextValue* s : joined)
        if (t.Next(&field) && !ReadAddresses(field, *s, ", ", 2)) return kOutOfMemory;
    TextValue* const separated[] = {to.to, to.cc, to.bcc};
    // Length 1 of an empty string is its terminating NUL, which becomes the separator byte.
    for (TextValue* s : separated)
        if (t.Next(&field) && !ReadAddresses(field, *s, "", 1)) return kOutOfMemory;
    TextValue* const ids[] = {to.inReplyTo, to.messageId};
    for (TextValue* s : ids)
        if (t.Next(&field) && !AppendUnquoted(field, *s)) return kOutOfMemory;
    return 0;
}

int ReadBodyStructure(ImapToken body, TextValue* contentType, TextValue* contentEncoding,
                      int32_t* size, const ImapPartReport& parts) {
    if (!IsGroup(body)) return 0;
    ImapTokenizer probe(body);
    ImapToken first;
    if (!probe.Next(&first)) return 0;
    // A multipart leaves type, encoding and size untouched; its details go out through the reports
    // alone.
    if (IsGroup(first)) return BodyReader(parts).Multipart(body, "", 0);
    ImapTokenizer t(body);
    PartFields f;
    if (!ReadPartFields(t, f)) return kOutOfMemory;
    // The size set after this shares its target with RFC822.SIZE in ReadFetchSummary, so the later
    // of the two items wins.
    if (!contentType->Assign(f.type.c_str(), f.type.size()) ||
        !contentEncoding->Assign(f.encoding.c_str(), f.encoding.size()))
        return kOutOfMemory;
    *size = f.size;
    return 0;
}

int ReadFetchSummary(ImapToken number, ImapToken items, bool uidMode, const ImapSummary& to,
                     const ImapPartReport* parts) {
    if (!to.number->Assign(number.data, number.length)) return kOutOfMemory;
    ImapTokenizer t(items);
    ImapToken name, value;
    // An unknown name is passed over together with its value, which keeps the pairs in step.
    while (t.Next(&name) && t.Next(&value)) {
        bool ok = true;
        if (EqualsNoCase(name, "UID")) {
            if (uidMode) ok = to.number->Assign(value.data, value.length);
        } else if (EqualsNoCase(name, "FLAGS")) {
            ok = to.flags->Assign(value.data, value.length);
        } else if (EqualsNoCase(name, "INTERNALDATE")) {
            to.internalDate->Clear();
            ok = AppendUnquoted(value, *to.internalDate);
        } else if (EqualsNoCase(name, "RFC822.SIZE")) {
            *to.size = TokenNumber(value, true);
        } else if (EqualsNoCase(name, "ENVELOPE")) {
            // Envelope fields are appended to, unlike the date above, so the caller has to supply
            // them empty.
            if (const int code = ReadEnvelope(value, to.envelope)) return code;
        } else if (parts && (EqualsNoCase(name, "BODY") || EqualsNoCase(name, "BODYSTRUCTURE"))) {
            if (const int code =
                    ReadBodyStructure(value, to.contentType, to.contentEncoding, to.size, *parts))
                return code;
        }
        if (!ok) return kOutOfMemory;
    }
    return 0;
}

}  // namespace tessaro
