// The message summary of an untagged FETCH reply: its flags, dates and size, the envelope with
// its address lists, and the body structure, whose parts of a multipart body are reported one
// by one with their section numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "components/clients/imap_tokens.h"
#include "frame/text_value.h"

namespace tessaro {

// Body structures nested deeper than this are not broken down further.
inline constexpr int kImapMaxBodyDepth = 16;

// Where the fields of an envelope go. From, Sender and Reply-To join their addresses with
// ", "; To, Cc and Bcc separate them with NUL bytes.
struct ImapEnvelope {
    TextValue* date;
    TextValue* subject;
    TextValue* from;
    TextValue* sender;
    TextValue* replyTo;
    TextValue* to;
    TextValue* cc;
    TextValue* bcc;
    TextValue* inReplyTo;
    TextValue* messageId;
};

// One part of a multipart body as the MessagePart event reports it.
struct ImapBodyPart {
    const char* partId;
    int32_t size;
    const char* contentType;
    const char* fileName;
    const char* encoding;
    const char* parameters;
    const char* multipartMode;
};
using ImapPartReport = std::function<void(const ImapBodyPart&)>;

// Where the items of a FETCH reply go. The fields are filled, never cleared, here.
struct ImapSummary {
    TextValue* number;
    TextValue* flags;
    TextValue* internalDate;
    int32_t* size;
    ImapEnvelope envelope;
    TextValue* contentType;      // of a single-part body
    TextValue* contentEncoding;  // of a single-part body
};

// Whether the reply is "* n FETCH (...)"; the items' group when it is.
bool FetchItems(const char* reply, size_t length, ImapToken* number, ImapToken* items);

// Reads the items of a FETCH reply. UID replaces the number when `uidMode`; BODY is read only
// when `parts` is set (a multipart body's parts go to it). 0, or kOutOfMemory.
int ReadFetchSummary(ImapToken number, ImapToken items, bool uidMode, const ImapSummary& to,
                     const ImapPartReport* parts);

// The envelope group into its fields (appended). 0 or kOutOfMemory.
int ReadEnvelope(ImapToken envelope, const ImapEnvelope& to);

// A BODY value: a single part sets the type, encoding and size; a multipart body reports each
// part. 0 or kOutOfMemory.
int ReadBodyStructure(ImapToken body, TextValue* contentType, TextValue* contentEncoding,
                      int32_t* size, const ImapPartReport& parts);

}  // namespace tessaro
