/*
 * Splits a MIME message into parts and builds one from parts, as a component driven through
 * properties. PutAction runs one action at a time: Decode fills the part table from Message or
 * from the file it names, and Encode writes the table out to either. Decoding records where each
 * part lies; its contents are converted by DecodePart when PartFile or PartData is first read, so
 * source_ and sourceName_ must still tell where the message came from. Setters of part fields keep
 * the part's header block in step through RebuildHeaders. Convert does the transfer coding for
 * both directions.
 */
#include "components/web/mime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "codec/codec_engine.h"
#include "codec/codec_error.h"
#include "codec/file_codec_stream.h"
#include "codec/memory_codec_stream.h"
#include "components/web/mime_decoder.h"
#include "frame/exports.h"
#include "net/header_line.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace tessaro {
namespace {

using namespace codec;

constexpr const char* kBoundaryFormat = "Boundary.generator.Tessaro.v4.MIME.%04d%02d%d%d%d%d%d.%ld";
constexpr size_t kBoundaryTextSize = 96;
constexpr int kFullPercent = 100;
// A memory block larger than this cannot be a binary value of the interface.
constexpr uint64_t kMaxMemoryBlock = 0x7FFFFFFF;

// What a fresh part gets from its file's extension; others get base64 and octet-stream.
struct ExtensionType {
    const char* extension;
    int32_t encoding;
    const char* contentType;
};
constexpr ExtensionType kExtensionTypes[] = {
    {"htm", kMimeQuotedPrintable, "text/plain"}, {"txt", kMimeQuotedPrintable, "text/plain"},
    {"jpg", kMimeBase64, "image/jpg"},           {"gif", kMimeBase64, "image/gif"},
    {"bmp", kMimeBase64, "image/bmp"},           {"exe", kMimeBase64, "application/octet-stream"},
};
constexpr const char* kOctetStream = "application/octet-stream";
constexpr const char* kTextPlain = "text/plain";
constexpr const char* kAttachment = "attachment";

enum Action : int {
    kDecode = TESSARO_MIME_ACTION_DECODE,
    kDecodeFile = TESSARO_MIME_ACTION_DECODE_FILE,
    kDecodeMemory = TESSARO_MIME_ACTION_DECODE_MEMORY,
    kEncodeFile = TESSARO_MIME_ACTION_ENCODE_FILE,
    kEncodeMemory = TESSARO_MIME_ACTION_ENCODE_MEMORY,
    kReset = TESSARO_MIME_ACTION_RESET,
};

// Accepts tab, line feed, carriage return and the codes 32 to 127; a single other byte makes the
// data binary. Empty data counts as text.
bool IsText(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (c != '\t' && c != '\n' && c != '\r' && (c < 32 || c > 127)) return false;
    }
    return true;
}

// A part's header block, from its fields.
bool RebuildHeaders(MimePart& p) {
    TextValue& h = p.headers;
    h.Clear();
    bool ok = true;
    // After a failed append the remaining ones are skipped, and the block is left incomplete; the
    // caller learns of it by the false result.
    auto add = [&](const char* text) { ok = ok && h.Append(text); };
    auto name = [&] {
        if (!p.name.empty()) add(";\r\n\tname="), add(p.name.c_str());
    };
    // Ends the header field in either case: extra attributes go on a folded line that begins with
    // a tab, and the line end follows with or without them.
    auto attributes = [&](const TextValue& attr) {
        if (!attr.empty()) add(";\r\n\t"), add(attr.c_str());
        add("\r\n");
    };
    if (!p.contentType.empty()) {
        add("Content-Type: ");
        add(p.contentType.c_str());
        name();
        attributes(p.contentTypeAttr);
    }
    if (!p.disposition.empty()) {
        add("Content-Disposition: ");
        add(p.disposition.c_str());
        name();
        if (!p.filename.empty()) add(";\r\n\tfilename=\""), add(p.filename.c_str()), add("\"");
        attributes(p.dispositionAttr);
    }
    add("Content-Transfer-Encoding: ");
    // The encoding is an index into the name table, so it must be within the range that the
    // PartEncoding property admits.
    add(kMimeEncodingNames[p.encoding]);
    add("\r\n");
    return ok;
}

// Converts by a part's transfer encoding; `cut` is set for base64 cut inside a group.
int Convert(bool encode, int32_t encoding, CodecStream& source, CodecStream& sink, bool* cut) {
    // An unknown encoding writes nothing and still succeeds; the encodings without a case of their
    // own are copied byte for byte. EncodedBound has to follow the same division.
    switch (encoding) {
        case kMimeQuotedPrintable:
            return encode ? QpEncode(source, sink, 0) : QpDecode(source, sink);
        case kMimeBase64:
            return encode ? Base64Encode(source, sink, 0) : Base64Decode(source, sink, cut);
        case kMimeUnknownEncoding:
            return 0;
        default:
            return CopyStream(source, sink);
    }
}

// Bytes the encoded contents can never exceed: the estimators of the table, or for
// quoted-printable (which may escape every byte, and breaks lines every 73 characters) its
// own worst case.
uint64_t EncodedBound(int32_t encoding, uint64_t n) {
    switch (encoding) {
        case kMimeQuotedPrintable:
            // For 800 bytes the second figure is 2400 + 100 + 16 = 2516; the larger of the two is
            // taken.
            return std::max<uint64_t>(QpEncodedSize(n), 3 * n + n / 8 + 16);
        case kMimeBase64:
            return Base64EncodedSize(n);
        case kMimeUnknownEncoding:
            return 0;
        default:
            return n + 2;
    }
}

}  // namespace

// --- lifecycle -------------------------------------------------------------------------------

void MIME::Destroy() {
    parts_.Resize(0);  // their temporary files go with them
    for (TextValue* text :
         {&boundary_, &contentType_, &contentTypeAttr_, &message_, &headers_, &sourceName_})
        text->Free();
}

void MIME::OnProgress(void* cookie, int percent) {
    auto* self = static_cast<MIME*>(cookie);
    const int n = self->parts_.Count();
    // Turns the progress of one part into that of the whole message: with four parts, half of the
    // third gives 50 / 4 + 2 * 100 / 4 = 12 + 50 = 62. The division needs at least one part, which
    // Encode makes sure of before any stream is opened.
    self->Raise(TESSARO_MIME_PROGRESS,
                {EventParam::Int(percent / n + self->encodingPart_ * kFullPercent / n)});
}

// --- actions ---------------------------------------------------------------------------------

int MIME::PutAction(int action) {
    // Whatever runs already (a host writing from inside Progress) holds the table and streams.
    if (action_ != 0) return Fail(kMimeBusy, nullptr);
    // A number outside the known actions is ignored without an error.
    if (action < kDecode || action > kReset) return 0;
    // Both decode actions take the same path, so the plain one is recorded as decoding from
    // memory. From here until the reset below, action_ refuses a nested action and keeps PartFile
    // and PartData from starting a decode.
    action_ = action == kDecode ? kDecodeMemory : action;
    int code = 0;
    switch (action) {
        case kDecode:
        case kDecodeMemory:
            code = Decode(false);
            break;
        case kDecodeFile:
            code = Decode(true);
            break;
        case kEncodeFile:
            code = Encode(true);
            break;
        case kEncodeMemory:
            code = Encode(false);
            break;
        case kReset:
            Reset();
            break;
        default:
            break;
    }
    action_ = 0;
    // An error text set deeper down says more than the code and is kept; a bare code from a stream
    // gets the codec's text here.
    if (code == 0 || code == kOutOfMemory || HasLastError()) return code;
    return Fail(code, CodecErrorText(code));
}

void MIME::Reset() {
    for (TextValue* text : {&boundary_, &contentType_, &contentTypeAttr_, &message_, &headers_})
        text->Clear();
    parts_.Resize(0);
    // With no source, PartFile and PartData don't try to decode, so the name left in sourceName_
    // isn't used.
    source_ = Source::None;
}

// Message may hold any bytes, so the name ends at the first NUL or at the limit. The caller's
// buffer needs kMaxFileName + 2 bytes: the one character too many and the terminator.
void MIME::MessageName(char* name) const {
    // One character past the limit, so that a name too long is refused rather than cut.
    const size_t n =
        strnlen(message_.c_str(), std::min(message_.size(), platform::kMaxFileName + 1));
    std::memcpy(name, message_.c_str(), n);
    name[n] = '\0';
}

int MIME::Decode(bool fromFile) {
    char name[platform::kMaxFileName + 2] = {};
    FileCodecStream file(nullptr, false, 0);
    // Only one of the two streams is read. With a file, Message holds its name and not the
    // contents, so the memory stream is given no bytes.
    MemoryCodecStream memory(static_cast<const void*>(message_.c_str()),
                             fromFile ? 0 : static_cast<uint32_t>(message_.size()));
    if (fromFile) {
        MessageName(name);
        // Returning here leaves the earlier parts and their source as they were, because neither
        // has been touched yet.
        if (const int code = file.Open(name, Access::Read, true, 0)) return code;
        // Parts are read from the file later, when Message may already hold something else, so the
        // name is kept separately.
        if (!sourceName_.Assign(name)) return kOutOfMemory;
    }
    source_ = Source::None;
    MimeMessage message = Message();
    const MimeResult r =
        DecodeMimeMessage(fromFile ? static_cast<CodecStream&>(file) : memory, message);
    // The parts found stay readable, also those before a failure.
    source_ = fromFile ? Source::File : Source::Memory;
    if (r.code == 0) return 0;
    return Fail(r.code, r.text && *r.text ? r.text : CodecErrorText(r.code));
}

// A single part goes out as bare encoded contents, its headers being in headers_ alone. Several
// parts are each preceded by a delimiter line, their headers and an empty line, and a closing
// delimiter ends the message. Needs at least one part, because the progress step divides by their
// count.
int MIME::EncodeParts(CodecStream& sink) {
    const int32_t n = parts_.Count();
    const bool multipart = n > 1;
    const uint16_t step = static_cast<uint16_t>(kFullPercent / n);
    for (int32_t i = 0; i < n; ++i) {
        MimePart& p = *parts_.At(i);
        // OnProgress reads this to add the share of the parts already done.
        encodingPart_ = i;
        if (multipart) {
            // The line end before a delimiter belongs to the delimiter, not to the contents of the
            // part before; the first part has nothing to end.
            if (i > 0 && sink.Write("\r\n", 2)) break;
            if (sink.Write("--", 2) || sink.Write(boundary_.c_str(), 0) || sink.Write("\r\n", 2) ||
                (!p.headers.empty() &&
                 sink.Write(p.headers.c_str(), static_cast<uint32_t>(p.headers.size()))) ||
                sink.Write("\r\n", 2))
                break;
        }
        // Quoted-printable reads its source as text, so its line ends go out as CR LF.
        const bool binary = p.encoding != kMimeQuotedPrintable;
        bool cut = false;
        int code = 0;
        // A part with a file name is encoded from that file; its data in memory serves only when
        // there is none.
        if (!p.file.empty()) {
            FileCodecStream source(nullptr, false, 0, &OnProgress, this, step);
            code = source.Open(p.file.c_str(), Access::Read, binary, 0);
            if (code == 0) code = Convert(true, p.encoding, source, sink, &cut);
        } else {
            MemoryCodecStream source(static_cast<const void*>(p.data.c_str()),
                                     static_cast<uint32_t>(p.data.size()), &OnProgress, this, step);
            source.SetBinary(binary);
            code = Convert(true, p.encoding, source, sink, &cut);
        }
        // A conversion error ends the message at once, without a closing delimiter. A failed
        // delimiter write leaves the loop instead and is reported by TakeError at the end.
        if (code) return code;
    }
    if (multipart && !sink.Error()) {
        sink.Write("\r\n--", 4);
        sink.Write(boundary_.c_str(), 0);
        sink.Write("--\r\n", 4);
    }
    sink.Flush();
    return sink.TakeError();
}

// Sets the message's own headers first, then encodes the parts to the file named by Message or
// into a block that replaces Message. With no parts it changes nothing and succeeds.
int MIME::Encode(bool toFile) {
    const int32_t n = parts_.Count();
    if (n == 0) return 0;
    // A boundary set by the host is used as it is; a generated one stays in boundary_ and so
    // serves later calls too.
    if (boundary_.empty()) {
        const platform::SystemTime t = platform::CurrentSystemTime();
        char text[kBoundaryTextSize];
        std::snprintf(text, sizeof text, kBoundaryFormat, t.year, t.month, t.dayOfWeek, t.day,
                      t.hour, t.minute, t.second, static_cast<long>(platform::TickCount()));
        if (!boundary_.Assign(text)) return kOutOfMemory;
    }
    // Replaces the headers of an earlier run, so that encoding twice doesn't add them twice.
    bool ok = headers_.Assign(kMimeVersionHeader);
    if (n == 1) {
        MimePart& only = *parts_.At(0);
        // The only part's type describes the whole message, and since EncodeParts writes no part
        // headers in this case, they are appended to the message headers here.
        ok = ok && contentType_.Assign(only.contentType.c_str()) &&
             contentTypeAttr_.Assign(only.contentTypeAttr.c_str()) &&
             headers_.Append(only.headers.c_str());
    } else {
        // The block ends with its line end, as the one of a single part does.
        ok = ok && (!contentType_.empty() || contentType_.Assign(kMimeMultipartType)) &&
             contentTypeAttr_.Assign("boundary=\"") && contentTypeAttr_.Append(boundary_.c_str()) &&
             contentTypeAttr_.Append("\"") && headers_.Append("Content-Type: ") &&
             headers_.Append(contentType_.c_str()) && headers_.Append(";\r\n\t") &&
             headers_.Append(contentTypeAttr_.c_str()) && headers_.Append("\r\n");
    }
    if (!ok) return kOutOfMemory;

    if (toFile) {
        char name[platform::kMaxFileName + 2];
        MessageName(name);
        FileCodecStream sink(nullptr, true, 0);
        // The name is read from Message, which keeps it: encoding to a file doesn't change that
        // property.
        if (const int code = sink.Open(name, Access::Write, true, kMaxFileBuffer)) return code;
        return EncodeParts(sink);
    }
    uint64_t estimate = boundary_.size() + 16;
    for (int32_t i = 0; i < n; ++i) {
        const MimePart& p = *parts_.At(i);
        // Besides the headers and the boundary, each part needs 8 bytes for "\r\n--" and two line
        // ends, which the 9 covers. The closing delimiter adds 8 to its boundary, covered by the
        // 16 above.
        estimate += 2 * p.headers.size() + boundary_.size() + 9 + EncodedBound(p.encoding, p.size);
    }
    // Tested before the allocation, and before the estimate is narrowed to 32 bits for the sink.
    if (estimate > kMaxMemoryBlock) return kOutOfMemory;
    char* block = new (std::nothrow) char[estimate];
    if (!block) return kOutOfMemory;
    MemoryCodecStream sink(block, static_cast<uint32_t>(estimate));
    const int code = EncodeParts(sink);
    // Message takes what was written even if encoding failed; the failure is still what the caller
    // gets.
    ok = message_.Assign(block, static_cast<size_t>(sink.Count()));
    delete[] block;
    return code ? code : ok ? 0 : kOutOfMemory;
}

// --- decoding a part on demand ---------------------------------------------------------------

int MIME::DecodePart(MimePart& part, bool toFile) {
    // Converts one part from its recorded range of the message, into a temporary file or into its
    // data. The result is attached to the part only after a complete conversion; on failure the
    // part keeps no partial contents, and a later read tries again.
    FileCodecStream range(nullptr, false, 0);
    uint64_t start = part.start;
    uint64_t length = part.length;
    if (source_ == Source::Memory) {
        // Message may have been rewritten since: the part is read only where it still lies.
        start = std::min<uint64_t>(start, message_.size());
        // A part at 500 of length 300 in a message now 600 bytes long is read as 100 bytes; if
        // only 400 bytes are left, it is read as empty.
        length = std::min<uint64_t>(length, message_.size() - start);
    } else if (range.OpenRange(sourceName_.c_str(), start, length, true) != 0) {
        return Fail(kMimeMessageUnreadable, kMimeMessageUnreadableText);
    }
    const bool inMemory = source_ == Source::Memory;
    MemoryCodecStream memory(static_cast<const void*>(message_.c_str() + (inMemory ? start : 0)),
                             inMemory ? static_cast<uint32_t>(length) : 0);
    // Read as bytes: a quoted-printable line keeps the line end it has in the message, so
    // that text the encoder wrote with CR LF comes back with CR LF.
    CodecStream& source = inMemory ? static_cast<CodecStream&>(memory) : range;
    bool cut = false;
    int code = 0;
    if (toFile) {
        char name[platform::kMaxFileName + 1];
        const platform::FileHandle file =
            platform::FileCreateTemporary(kMimeTemporaryPrefix, name, sizeof name);
        if (file == platform::kInvalidFile)
            return Fail(kMimeNoTemporaryFile, kMimeNoTemporaryFileText);
        {
            // The inner block ends the sink's life before the file may be deleted below.
            FileCodecStream sink(nullptr, false, 0);
            code = sink.OpenHandle(file, true,
                                   static_cast<uint32_t>(std::min<uint64_t>(
                                       MimeDecodedCapacity(part), kMaxFileBuffer)));
            // A stream that couldn't be opened on the handle hasn't taken it over, so it is closed
            // here.
            if (code != 0) platform::FileClose(file);
            if (code == 0) code = Convert(false, part.encoding, source, sink, &cut);
        }
        if (code == 0 && !cut) {
            if (!part.file.Assign(name)) code = kOutOfMemory;
            // Marks the file as the part's own, to be deleted when SetPartFile replaces it.
            part.temporaryFile = code == 0;
        }
        // Reached without the mark when the conversion failed, the base64 was cut or the name
        // couldn't be stored; the file then belongs to no part.
        if (!part.temporaryFile) platform::FileDelete(name);
    } else {
        const uint64_t capacity = MimeDecodedCapacity(part);
        if (capacity > kMaxMemoryBlock) return kOutOfMemory;
        char* block = new (std::nothrow) char[capacity + 1];
        if (!block) return kOutOfMemory;
        MemoryCodecStream sink(block, static_cast<uint32_t>(capacity));
        code = Convert(false, part.encoding, source, sink, &cut);
        // Cut base64 isn't stored, although its complete groups may have been decoded.
        if (code == 0 && !cut && !part.data.Assign(block, static_cast<size_t>(sink.Count())))
            code = kOutOfMemory;
        delete[] block;
    }
    // Stream errors are renamed by their side of the conversion: a read error concerns the
    // message, a write error the temporary file.
    if (code == kCannotRead) return Fail(kMimeMessageUnreadable, kMimeMessageUnreadableText);
    if (code == kCannotWrite) return Fail(kMimeNoTemporaryFile, kMimeNoTemporaryFileText);
    if (code == kOutOfMemory) return Fail(kOutOfMemory, kOutOfMemoryText);
    if (code) return Fail(code, CodecErrorText(code));
    if (cut) return Fail(kMimeCutBase64, kMimeCutBase64Text);
    return 0;
}

// --- the part table ----------------------------------------------------------------------------

MimePart* MIME::PartAt(int32_t index) {
    MimePart* part = parts_.At(index);
    // Getters answer a bad index with an empty or zero value, so this text is their only sign of
    // it; setters return the code as well.
    if (!part) SetLastError(kMimeInvalidPartIndexText);
    return part;
}

template <TextValue MimePart::*F>
const char* MIME::PartText(int32_t index) {
    const MimePart* part = PartAt(index);
    return part ? (part->*F).c_str() : "";
}

template <TextValue MimePart::*F>
int MIME::SetPartText(int32_t index, const char* text) {
    MimePart* part = PartAt(index);
    if (!part) return kMimeInvalidPartIndex;
    if (!(part->*F).Assign(text)) return kOutOfMemory;
    // Headers set directly by the host stay as written, but only until another field of the part
    // is set, which rebuilds the whole block.
    if constexpr (F != &MimePart::headers)
        if (!RebuildHeaders(*part)) return kOutOfMemory;
    return 0;
}

intptr_t MIME::PartEncoding(int32_t index) {
    const MimePart* part = PartAt(index);
    return part ? part->encoding : 0;
}

int MIME::SetPartEncoding(int32_t index, int32_t encoding) {
    MimePart* part = PartAt(index);
    if (!part) return kMimeInvalidPartIndex;
    part->encoding = encoding;
    return RebuildHeaders(*part) ? 0 : kOutOfMemory;
}

const char* MIME::PartFile(int32_t index) {
    MimePart* part = PartAt(index);
    if (!part) return "";
    // Decodes at the first read only: once a name is stored, later reads return it. While an
    // action runs, the field is returned as it is, because the action is using the table.
    if (part->file.empty() && part->inMessage && source_ != Source::None && action_ == 0) {
        // A getter can't return a code, so an error found after the read has to come from this
        // decode and not from an earlier call.
        ClearLastError();
        DecodePart(*part, true);
    }
    return part->file.c_str();
}

int MIME::SetPartFile(int32_t index, const char* name) {
    MimePart* part = PartAt(index);
    if (!part) return kMimeInvalidPartIndex;
    const platform::FileHandle file =
        platform::FileOpenForRead(name, platform::kShareRead | platform::kShareWrite);
    uint64_t size = 0;
    const bool sized = file != platform::kInvalidFile && platform::FileSize(file, &size);
    platform::FileClose(file);
    // Nothing in the part has changed up to here, so a file that can't be opened or measured
    // leaves it intact.
    if (!sized) return Fail(kMimeNoFile, kMimeNoFileText);
    // A decoded temporary it held is its no more.
    if (part->temporaryFile) platform::FileDelete(part->file.c_str());
    part->temporaryFile = false;
    if (!part->file.Assign(name)) return kOutOfMemory;
    part->size = size;
    // Only a part without a content type and still at the initial encoding gets these values; a
    // choice made by the host stands.
    if (part->encoding == kMime7bit && part->contentType.empty()) {
        const char* base = FileBaseName(name);
        const char* dot = std::strrchr(base, '.');
        part->encoding = kMimeBase64;
        bool ok = part->contentType.Assign(kOctetStream);
        for (const ExtensionType& row : kExtensionTypes) {
            // "photo.JPG" gives image/jpg in base64. A name without a dot, or with an extension
            // not in the table, keeps the two defaults set above.
            if (dot && SameNoCase(dot + 1, row.extension)) {
                part->encoding = row.encoding;
                ok = part->contentType.Assign(row.contentType);
            }
        }
        ok = ok && part->name.Assign(base) && part->filename.Assign(base) &&
             part->disposition.Assign(kAttachment);
        if (!ok) return kOutOfMemory;
    }
    return RebuildHeaders(*part) ? 0 : kOutOfMemory;
}

intptr_t MIME::PartData(int32_t index, int32_t* length) {
    MimePart* part = PartAt(index);
    if (!part) return AsValue("");
    // As in PartFile, the first read decodes. A part whose contents decode to nothing still looks
    // unread and is decoded again at each read.
    if (part->data.empty() && part->inMessage && source_ != Source::None && action_ == 0) {
        ClearLastError();
        DecodePart(*part, false);
    }
    *length = static_cast<int32_t>(part->data.size());
    return AsValue(part->data);
}

int MIME::SetPartData(int32_t index, intptr_t value, int32_t length) {
    MimePart* part = PartAt(index);
    if (!part) return kMimeInvalidPartIndex;
    const char* data = AsText(value);
    // A null pointer or a length of zero or less empties the data.
    const size_t n = data && length > 0 ? static_cast<size_t>(length) : 0;
    if (!part->data.Assign(data, n)) return kOutOfMemory;
    part->size = n;
    if (part->encoding == kMime7bit && part->contentType.empty()) {
        const bool text = IsText(part->data.c_str(), n);
        // Short plain text such as "Hello" becomes quoted-printable text/plain; a single NUL or a
        // byte above 127 makes it base64 octet-stream.
        part->encoding = text ? kMimeQuotedPrintable : kMimeBase64;
        if (!part->contentType.Assign(text ? kTextPlain : kOctetStream)) return kOutOfMemory;
    }
    return RebuildHeaders(*part) ? 0 : kOutOfMemory;
}

intptr_t MIME::PartSize(int32_t index) {
    const MimePart* part = PartAt(index);
    // Capped rather than truncated: a 5 GiB part isn't reported by the low 32 bits of its size.
    return part ? static_cast<intptr_t>(std::min<uint64_t>(part->size, UINT32_MAX)) : 0;
}

int MIME::SetPartCount(int32_t count) {
    return parts_.Resize(count) ? 0 : kOutOfMemory;
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> MIME::Properties() {
    using R = Rows<MIME>;
    using M = MIME;
    using P = MimePart;
    // Nothing the running action reads may change under it (a host writing from Progress).
    constexpr Refusal kBusy = {kMimeBusy, nullptr};
    // Applies to writing. The Action row goes without it because PutAction refuses a second action
    // itself.
    constexpr FieldRules kLocked = LockedWhileBusy(kBusy);
    // Used for PartEncoding, whose value later indexes the table of encoding names, and for
    // PartCount.
    constexpr Refusal kOutOfRange = {kValueOutOfRange, CodecErrorText(kValueOutOfRange)};
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&M::InProgress, &M::PutAction>(TESSARO_MIME_ACTION, "Action", ParamType::Integer),
        R::Text<&M::boundary_>(TESSARO_MIME_BOUNDARY, "Boundary", DefaultText(""),
                               CutTo(kMaxBoundaryLength, kLocked)),
        R::Text<&M::contentType_>(TESSARO_MIME_CONTENT_TYPE, "ContentType", DefaultText(""),
                                  kLocked),
        R::Text<&M::contentTypeAttr_>(TESSARO_MIME_CONTENT_TYPE_ATTR, "ContentTypeAttr",
                                      DefaultText(""), kLocked),
        R::Bytes<&M::message_>(TESSARO_MIME_MESSAGE, "Message", DefaultText(""), kLocked),
        R::Text<&M::headers_>(TESSARO_MIME_MESSAGE_HEADERS, "MessageHeaders", DefaultText(""),
                              kLocked),
        R::Bound<&M::PartText<&P::contentType>, &M::SetPartText<&P::contentType>>(
            TESSARO_MIME_PART_CONTENT_TYPE, "PartContentType", ParamType::String, kNoDefault,
            kLocked),
        R::Bound<&M::PartText<&P::contentTypeAttr>, &M::SetPartText<&P::contentTypeAttr>>(
            TESSARO_MIME_PART_CONTENT_TYPE_ATTR, "PartContentTypeAttr", ParamType::String,
            kNoDefault, kLocked),
        R::Bound<&M::PartText<&P::disposition>, &M::SetPartText<&P::disposition>>(
            TESSARO_MIME_PART_DISPOSITION, "PartDisposition", ParamType::String, kNoDefault,
            kLocked),
        R::Bound<&M::PartText<&P::dispositionAttr>, &M::SetPartText<&P::dispositionAttr>>(
            TESSARO_MIME_PART_DISPOSITION_ATTR, "PartDispositionAttr", ParamType::String,
            kNoDefault, kLocked),
        R::Bound<&M::PartEncoding, &M::SetPartEncoding>(
            TESSARO_MIME_PART_ENCODING, "PartEncoding", ParamType::Integer, kNoDefault,
            LockedWhileBusy(kBusy, Range(kMime7bit, kMimeUnknownEncoding, kOutOfRange))),
        R::Bound<&M::PartFile, &M::SetPartFile>(TESSARO_MIME_PART_FILE, "PartFile",
                                                ParamType::String, kNoDefault, kLocked),
        R::Bound<&M::PartData, &M::SetPartData>(TESSARO_MIME_PART_DATA, "PartData",
                                                ParamType::Binary, kNoDefault, kLocked),
        R::Bound<&M::PartText<&P::filename>, &M::SetPartText<&P::filename>>(
            TESSARO_MIME_PART_FILENAME, "PartFilename", ParamType::String, kNoDefault, kLocked),
        R::Bound<&M::PartText<&P::name>, &M::SetPartText<&P::name>>(
            TESSARO_MIME_PART_NAME, "PartName", ParamType::String, kNoDefault, kLocked),
        R::Bound<&M::PartText<&P::headers>, &M::SetPartText<&P::headers>>(
            TESSARO_MIME_PART_HEADERS, "PartHeaders", ParamType::String, kNoDefault, kLocked),
        R::Bound<&M::PartSize>(TESSARO_MIME_PART_SIZE, "PartSize", ParamType::Integer),
        R::Bound<&M::PartCount, &M::SetPartCount>(
            TESSARO_MIME_PART_COUNT, "PartCount", ParamType::Integer, DefaultValue(0),
            LockedWhileBusy(kBusy, Range(0, kMaxMimeParts, kOutOfRange))),
    };
    // The rows are static, so the span stays valid after the return.
    return kRows;
}

namespace {

// The parameter list has to agree with what OnProgress raises: one integer, the percentage.
const EventDef kEvents[] = {
    {"Progress", {ParamType::Integer}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* MIME::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(MIME, tessaro::MIME)
