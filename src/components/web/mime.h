// The MIME component: composes a message from a table of parts (files or data, each with its
// content type, disposition and transfer encoding) into a header block and a body, one part
// alone or several as multipart/mixed; and takes a message apart into that table, each part
// decoded only when its data or file is read. Actions run to completion inside Set; encoding
// reports its progress as Progress events.
//
// A part's decoded file is a temporary file the library creates under a name of its own
// (exclusively, readable by the process's user only); names from the message never choose
// where anything is written. The file belongs to the part: it is removed when the part goes
// (PartCount lowered, Reset, the next decode, Close), so a host that wants to keep it copies
// it first.
#pragma once

#include <cstdint>
#include <span>

#include "codec/codec_stream.h"
#include "components/web/mime_part.h"
#include "frame/component_object.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"

namespace tessaro {

inline constexpr int kMimeInvalidPartIndex = 280;
inline constexpr const char* kMimeInvalidPartIndexText = "Invalid PartIdx";
inline constexpr int kMimeNoFile = 283;
inline constexpr const char* kMimeNoFileText = "No file given";
inline constexpr int kMimeBusy = 284;  // no text of its own
inline constexpr int kMimeNoTemporaryFile = 285;
inline constexpr const char* kMimeNoTemporaryFileText =
    "Could not create a temporary file to decode the data";
inline constexpr int kMimeMessageUnreadable = 286;
inline constexpr const char* kMimeMessageUnreadableText = "Can't read from Message file";
inline constexpr int kMimeCutBase64 = 290;
inline constexpr const char* kMimeCutBase64Text =
    "The part's base64 data ends inside a group of four characters.";

inline constexpr const char* kMimeTemporaryPrefix = "mim";
inline constexpr const char* kMimeVersionHeader =
    "MIME-Version: 1.0 (produced by Tessaro http://www.tessaro.example/)\r\n";
inline constexpr const char* kMimeMultipartType = "multipart/mixed";

class MIME final : public WithProperties<MIME, ComponentObject> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    void Destroy() override;
    bool ActionRunning() const override { return action_ != 0; }

private:
    enum class Source : uint8_t { None, File, Memory };

    // --- actions -----------------------------------------------------------------------------
    int InProgress() const { return action_; }
    int PutAction(int action);
    int Decode(bool fromFile);
    int Encode(bool toFile);
    int EncodeParts(codec::CodecStream& sink);
    void Reset();
    // Decodes a part of the last decoded message into a temporary file or into its data.
    int DecodePart(MimePart& part, bool toFile);
    static void OnProgress(void* cookie, int percent);
    MimeMessage Message() { return {boundary_, contentType_, contentTypeAttr_, headers_, parts_}; }
    // The Message value as a file name (to its first NUL; `name` holds kMaxFileName + 2).
    void MessageName(char* name) const;

    // --- the part table ----------------------------------------------------------------------
    // The part, or null with "Invalid PartIdx" as the last error.
    MimePart* PartAt(int32_t index);
    template <TextValue MimePart::*F>
    const char* PartText(int32_t index);
    // Stores the text; every field but the header block itself rebuilds the header block.
    template <TextValue MimePart::*F>
    int SetPartText(int32_t index, const char* text);
    intptr_t PartEncoding(int32_t index);
    int SetPartEncoding(int32_t index, int32_t encoding);
    const char* PartFile(int32_t index);
    int SetPartFile(int32_t index, const char* name);
    intptr_t PartData(int32_t index, int32_t* length);
    int SetPartData(int32_t index, intptr_t value, int32_t length);
    intptr_t PartSize(int32_t index);
    int32_t PartCount() const { return parts_.Count(); }
    int SetPartCount(int32_t count);

    TextValue boundary_;
    TextValue contentType_;
    TextValue contentTypeAttr_;
    TextValue message_;
    TextValue headers_;
    MimePartTable parts_;
    Source source_ = Source::None;
    TextValue sourceName_;
    int action_ = 0;
    int32_t encodingPart_ = 0;
};

}  // namespace tessaro
