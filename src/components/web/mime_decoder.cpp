/*
 * Turns a message into a table of parts by noting where each body lies in the source, without
 * keeping any body text. Run gets the header block first, from the source or as the caller
 * supplied it, and parses it; the boundary found there decides whether the rest is walked line by
 * line or taken as one part. Offsets come from the source's running count, so the reads have to
 * happen in exactly this order. The line buffer and the total of header bytes are shared by the
 * message header and the part headers.
 */
#include "components/web/mime_decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "codec/codec_engine.h"
#include "components/web/mime_headers.h"
#include "frame/texts.h"
#include "net/header_line.h"

namespace tessaro {
namespace {

// The reads of the message header and of the multipart body, in characters per read.
constexpr uint32_t kHeaderRead = 254;
constexpr uint32_t kBodyRead = 255;
constexpr const char* kMimeVersion = "1.0";

// The view borrows the text's storage, so it must not be used after that text changes.
std::string_view View(const TextValue& text) {
    return {text.c_str(), text.size()};
}

bool Assign(TextValue& to, std::string_view text) {
    return to.Assign(text.data(), text.size());
}

class Decoder {
public:
    Decoder(codec::CodecStream& source, MimeMessage& message) : source_(source), m_(message) {}

    MimeResult Run() {
        // Dropping the old parts also removes their temporary files. The boundary is cleared
        // because a leftover one would send Run into ReadParts below.
        if (!m_.parts.Resize(0)) return OutOfMemory();
        m_.boundary.Clear();
        if (m_.headers.empty())
            if (const MimeResult r = ReadHeaderBlock(); r.code) return r;
        // With a header block supplied by the caller nothing has been read yet, so this is simply
        // where the source stood on entry.
        const uint64_t bodyStart = source_.Count();
        if (const MimeResult r = ParseMessageHeader(); r.code) return r;
        if (!m_.boundary.empty()) return ReadParts();
        // Without a boundary, a part exists only if ParseMessageHeader met a
        // Content-Transfer-Encoding header; a message with neither ends here.
        if (m_.parts.Count() != 1) return {kMimeNoBoundary, kMimeNoBoundaryText};
        MimePart& part = *m_.parts.At(0);
        part.start = bodyStart;
        // The comparison keeps the unsigned subtraction from wrapping: size 500 with the body at
        // 120 gives 380, a size below 120 gives 0.
        part.length = source_.Size() > bodyStart ? source_.Size() - bodyStart : 0;
        part.inMessage = true;
        return {};
    }

private:
    // Preamble text is passed over, Header collects lines up to the empty one, and Body only
    // counts bytes until the next boundary line.
    enum class State { Preamble, Header, Body };

    static MimeResult OutOfMemory() { return {kOutOfMemory, kOutOfMemoryText}; }

    // Adds a piece to the header line being collected; a failure when it grows too long.
    MimeResult Collect(const char* data, uint32_t n) {
        // Checked before appending, so line_ never grows past the limit, however many reads one
        // line takes.
        if (line_.size() + n > kMaxMimeHeaderLine)
            return {kMimeHeaderTooLong, kMimeHeaderLineTooLongText};
        return line_.Append(data, n) ? MimeResult{} : OutOfMemory();
    }

    // The collected line without its line end, appended to `block` with CR LF. Sets *empty
    // for an empty line, which is not appended.
    MimeResult EndHeaderLine(TextValue& block, bool* empty) {
        size_t n = line_.size();
        const char* p = line_.c_str();
        if (n && p[n - 1] == '\n') --n;
        if (n && p[n - 1] == '\r') --n;
        *empty = n == 0;
        if (!*empty) {
            // Counts the line as stored, with CR LF: "a:b" and a bare line feed add 5. The sum
            // runs over the message header and all part headers, so many small blocks are bounded
            // too.
            headerBytes_ += n + 2;
            if (headerBytes_ > kMaxMimeHeaderBytes)
                return {kMimeHeaderTooLong, kMimeHeadersTooLongText};
            if (!block.Append(p, n) || !block.Append("\r\n", 2)) return OutOfMemory();
        }
        line_.Clear();
        return {};
    }

    MimeResult ReadHeaderBlock() {
        line_.Clear();
        bool empty = false;
        for (;;) {
            const uint32_t n = source_.ReadLine(buffer_, kHeaderRead);
            if (n == 0 && source_.Error()) return {source_.Error(), ""};
            // The end of the data also ends the header block; a last line without a line end is
            // still kept.
            if (n == 0) return line_.empty() ? MimeResult{} : EndHeaderLine(m_.headers, &empty);
            if (const MimeResult r = Collect(buffer_, n); r.code) return r;
            // A line longer than one read arrives in pieces, and only the piece with the line feed
            // completes it.
            if (buffer_[n - 1] != '\n') continue;
            if (const MimeResult r = EndHeaderLine(m_.headers, &empty); r.code || empty) return r;
        }
    }

    MimeResult ParseMessageHeader() {
        MimeHeaderReader reader(View(m_.headers));
        MimeHeader h;
        while (reader.Next(&h)) {
            if (SameNoCase(h.name, "MIME-Version")) {
                // The reader cuts the value at the first blank, so "1.0 (comment)" passes. A
                // message without this header is accepted.
                if (h.value != kMimeVersion) return {kMimeUnknownType, kMimeUnknownTypeText};
            } else if (SameNoCase(h.name, "Content-Type")) {
                if (!Assign(m_.contentType, h.value) || !Assign(m_.contentTypeAttr, h.params))
                    return OutOfMemory();
                // The part is already there when Content-Transfer-Encoding came first; in the
                // other order the branch below copies the type.
                if (MimePart* only = m_.parts.Count() == 1 ? m_.parts.At(0) : nullptr)
                    if (!Assign(only->contentType, h.value)) return OutOfMemory();
                const std::string_view boundary = MimeParam(h.params, "boundary=");
                // A later Content-Type without a boundary leaves the one found earlier in place.
                if (!boundary.empty() &&
                    !Assign(m_.boundary, boundary.substr(0, kMaxBoundaryLength)))
                    return OutOfMemory();
            } else if (SameNoCase(h.name, "Content-Transfer-Encoding")) {
                if (m_.parts.Count() == 0 && !m_.parts.Resize(1)) return OutOfMemory();
                MimePart& part = *m_.parts.At(0);
                part.encoding = MimeEncodingIndex(h.value);
                part.size = MimeDecodedSize(part.encoding, source_.Size());
                if (!Assign(part.contentType, View(m_.contentType)) ||
                    !Assign(part.contentTypeAttr, View(m_.contentTypeAttr)) ||
                    !Assign(part.name, MimeParam(View(m_.contentTypeAttr), "name=")))
                    return OutOfMemory();
            }
        }
        return {};
    }

    // "--" boundary, "--" when it closes the body, blanks, the line end (or the end of the
    // data). A line that merely begins with the boundary is body text.
    bool IsBoundaryLine(uint32_t n, bool complete, bool* closing) const {
        const std::string_view line(buffer_, n);
        const std::string_view boundary = View(m_.boundary);
        if (line.size() < 2 + boundary.size() || line.substr(0, 2) != "--" ||
            line.substr(2, boundary.size()) != boundary)
            return false;
        // With boundary "abc", "--abc--\r\n" has n = 9: p goes from 5 to 7 past the closing dashes
        // and to 8 past the CR, which is n - 1, so it matches. "--abcd\n" stops at 5 where 6 is
        // needed and stays body text.
        size_t p = 2 + boundary.size();
        *closing = line.substr(p, 2) == "--";
        if (*closing) p += 2;
        while (p < n && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p < n && line[p] == '\r') ++p;
        // Without a line feed the line is the last one only when the read came up short.
        return complete ? p == n - 1 : p == n && n + 1 < kBodyRead;
    }

    void ParsePartHeader(MimePart& part, bool* ok) {
        MimeHeaderReader reader(View(part.headers));
        MimeHeader h;
        while (*ok && reader.Next(&h)) {
            if (SameNoCase(h.name, "Content-Type")) {
                *ok = Assign(part.contentType, h.value) && Assign(part.contentTypeAttr, h.params) &&
                      Assign(part.name, MimeParam(h.params, "name="));
            } else if (SameNoCase(h.name, "Content-Transfer-Encoding")) {
                part.encoding = MimeEncodingIndex(h.value);
            } else if (SameNoCase(h.name, "Content-Disposition")) {
                *ok = Assign(part.disposition, h.value) && Assign(part.dispositionAttr, h.params) &&
                      Assign(part.filename, MimeParam(h.params, "filename="));
                // The last "name=" is taken, and only a non-empty one replaces the name that an
                // earlier Content-Type gave.
                const std::string_view name = MimeParam(h.params, "name=", true);
                if (*ok && !name.empty()) *ok = Assign(part.name, name);
            }
        }
        // Done after the loop, so the order of the two headers does not matter: "application/zip"
        // marked 7bit becomes binary.
        if (part.encoding == kMime7bit && MimeContains(View(part.contentType), "application"))
            part.encoding = kMimeBinary;
    }

    MimeResult ReadParts() {
        if (m_.parts.Count() == 0 && !m_.parts.Resize(1)) return OutOfMemory();
        State state = State::Preamble;
        int32_t index = -1;
        uint64_t bodyCount = 0;
        uint64_t bodyOffset = 0;
        // The line end of the body's last line, which belongs to the boundary line after it.
        uint32_t lastLineEnd = 0;
        bool pieceEndedInCr = false;
        // Only a read that begins a line may be a boundary; a later piece of a long line that
        // happens to look like one is body text.
        bool lineStart = true;
        line_.Clear();
        for (;;) {
            const uint32_t n = source_.ReadLine(buffer_, kBodyRead);
            if (n == 0) break;
            const bool complete = buffer_[n - 1] == '\n';
            bool closing = false;
            if (lineStart && IsBoundaryLine(n, complete, &closing)) {
                // Even a part without headers needs its empty line before the body.
                if (state == State::Header) return {kMimeHeaderUnended, kMimeHeaderUnendedText};
                if (state == State::Body) {
                    MimePart& part = *m_.parts.At(index);
                    // A body read as "hi\r\n" has bodyCount 4 and lastLineEnd 2, giving length 2.
                    // A boundary straight after the header's empty line gives 0.
                    const uint64_t end = lastLineEnd < bodyCount ? lastLineEnd : bodyCount;
                    part.start = bodyOffset;
                    part.length = bodyCount - end;
                    part.size = MimeDecodedSize(part.encoding, bodyCount);
                    part.inMessage = true;
                }
                if (closing) return {};
                if (++index >= kMaxMimeParts) return {kMimeTooManyParts, kMimeTooManyPartsText};
                // The table holds at least one part by now, so index 0 is always renewed, which
                // discards what the message header put there; later indexes extend the table by
                // one.
                const bool fresh = index >= m_.parts.Count();
                if (fresh ? !m_.parts.Resize(index + 1) : !m_.parts.Renew(index))
                    return OutOfMemory();
                state = State::Header;
                line_.Clear();
                bodyCount = 0;
                lastLineEnd = 0;
                pieceEndedInCr = false;
                lineStart = complete;
                continue;
            }
            switch (state) {
                case State::Preamble:
                    break;
                case State::Header: {
                    if (const MimeResult r = Collect(buffer_, n); r.code) return r;
                    if (!complete) break;
                    MimePart& part = *m_.parts.At(index);
                    bool empty = false;
                    if (const MimeResult r = EndHeaderLine(part.headers, &empty); r.code) return r;
                    if (!empty) break;
                    // The empty line has just been consumed, so the count is the offset of the
                    // body's first byte.
                    bodyOffset = source_.Count();
                    state = State::Body;
                    bool ok = true;
                    ParsePartHeader(part, &ok);
                    if (!ok) return OutOfMemory();
                    break;
                }
                case State::Body:
                    bodyCount += n;
                    // A read can split CR from LF. The next read is then a lone "\n", and
                    // pieceEndedInCr makes the line end count as 2 bytes instead of 1.
                    if (complete)
                        lastLineEnd =
                            (n >= 2 && buffer_[n - 2] == '\r') || (n == 1 && pieceEndedInCr) ? 2
                                                                                             : 1;
                    pieceEndedInCr = !complete && buffer_[n - 1] == '\r';
                    break;
            }
            lineStart = complete;
        }
        // Getting here means no closing boundary was seen. A read error is reported ahead of the
        // structural failures, and a part still open keeps no start or length, since those are set
        // only at the boundary after it.
        if (source_.Error()) return {source_.Error(), ""};
        if (state == State::Preamble) return {kMimeNoBoundary, kMimeNoBoundaryText};
        return {kMimeUnclosed, kMimeUnclosedText};
    }

    codec::CodecStream& source_;
    MimeMessage& m_;
    TextValue line_;
    size_t headerBytes_ = 0;
    char buffer_[kBodyRead + 1];
};

}  // namespace

uint64_t MimeDecodedSize(int32_t encoding, uint64_t encodedLength) {
    switch (encoding) {
        case kMimeQuotedPrintable:
            return codec::QpDecodedSize(encodedLength);
        case kMimeBase64:
            return codec::Base64DecodedSize(encodedLength);
        default:
            return encodedLength;
    }
}

uint64_t MimeDecodedCapacity(const MimePart& part) {
    switch (part.encoding) {
        case kMimeBase64:
            // Four characters decode to three bytes, and the extra 3 covers an unfinished group:
            // length 10 gives 2 * 3 + 3 = 9.
            return std::max<uint64_t>(part.size, part.length / 4 * 3 + 3);
        case kMimeQuotedPrintable:
            // Quoted-printable shrinks as it decodes ("=3D" becomes one byte), so the encoded
            // length is enough.
            return std::max<uint64_t>(part.size, part.length + 1);
        case kMimeUnknownEncoding:
            return 0;
        default:
            return part.length;
    }
}

MimeResult DecodeMimeMessage(codec::CodecStream& source, MimeMessage& message) {
    Decoder decoder(source, message);
    return decoder.Run();
}

}  // namespace tessaro
