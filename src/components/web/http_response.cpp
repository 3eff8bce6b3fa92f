/*
 * Parses one HTTP response incrementally and passes its parts to a sink. Feed dispatches on
 * state_: in the head, Collect gathers pieces in line_ until a line is complete, then HeadLine
 * hands it to StatusLine or HeaderLine, and an empty line makes EndOfHead choose how the body is
 * framed. Body bytes go straight to the sink, except that chunked input passes through
 * FeedChunked, which reuses line_ for size and trailer lines. Failures go through Fail, which ends
 * the parsing until Start is called. Closed decides whether the end of the connection was an
 * acceptable end of the response.
 */
#include "components/web/http_response.h"

#include <cstring>

#include "frame/texts.h"
#include "net/header_line.h"

namespace tessaro {
namespace {

constexpr char kHttpPrefix[] = "HTTP/";
// Without the terminating NUL: five characters to compare.
constexpr size_t kHttpPrefixLength = sizeof kHttpPrefix - 1;
constexpr int kNoContent = 204;
constexpr int kNotModified = 304;
constexpr int kFirstInterim = 100;
constexpr int kSwitchingProtocols = 101;
constexpr int kFirstFinal = 200;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether the bytes so far can still begin a status line.
bool MayBeStatus(const char* p, size_t n) {
    // Fewer than five bytes are compared as far as they go: "HT" passes, "HX" fails, and an empty
    // input passes.
    const size_t k = n < kHttpPrefixLength ? n : kHttpPrefixLength;
    return std::memcmp(p, kHttpPrefix, k) == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// 1*DIGIT with blanks around it, at most kMaxBodyLength; false for anything else.
bool ParseLength(const char* p, uint64_t* out) {
    while (IsBlank(*p)) ++p;
    if (*p < '0' || *p > '9') return false;
    uint64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        // Tested at each digit, so n can't overflow 64 bits however many digits follow: 2147483647
        // passes, 2147483648 is refused at its last digit.
        if (n > kMaxBodyLength) return false;
    }
    while (IsBlank(*p)) ++p;
    if (*p) return false;
    *out = n;
    return true;
}

// Whether the last coding of a Transfer-Encoding list is "chunked".
bool EndsWithChunked(const char* value) {
    const char* end = value + std::strlen(value);
    while (end > value && IsBlank(end[-1])) --end;
    const char* start = end;
    while (start > value && start[-1] != ',' && !IsBlank(start[-1])) --start;
    // "gzip, chunked" leaves "chunked" and passes; "chunked, gzip" leaves "gzip" and fails, as
    // does a trailing comma, which leaves an empty word.
    return SameNoCase(std::string_view(start, static_cast<size_t>(end - start)), "chunked");
}

}  // namespace

void HttpResponseReader::Start(bool headRequest) {
    state_ = State::Status;
    chunk_ = Chunk::Size;
    head_ = headRequest;
    statusSeen_ = false;
    status_ = 0;
    lengthSeen_ = lengthBad_ = chunked_ = transferCoded_ = false;
    length_ = remaining_ = 0;
    line_.Clear();
    failure_ = 0;
    failureText_ = "";
}

void HttpResponseReader::Fail(int code, const char* text) {
    if (failure_) return;
    failure_ = code;
    failureText_ = text;
    // This also replaces a Done set just before, so BodyComplete is false once surplus data has
    // been seen.
    state_ = State::Failed;
    line_.Clear();
}

bool HttpResponseReader::Collect(const char* data, size_t length) {
    // The limit applies to the pieces of a line together and is tested before the new piece is
    // stored.
    if (line_.size() + length > kMaxResponseLine) {
        Fail(kLineTooLong, kHttpLineTooLongText);
        return false;
    }
    if (!line_.Append(data, length)) {
        Fail(kOutOfMemory, kOutOfMemoryText);
        return false;
    }
    // Garbage in place of a status line is told at its first bytes, not after 64 KiB.
    if (state_ == State::Status && !MayBeStatus(line_.c_str(), line_.size())) {
        Fail(kHttpNotHttp, kHttpNotHttpText);
        return false;
    }
    return true;
}

void HttpResponseReader::Feed(char* data, size_t length, bool lineComplete) {
    switch (state_) {
        case State::Status:
        case State::Headers:
            if (Collect(data, length) && lineComplete) HeadLine();
            return;
        case State::Raw:
            if (length) sink_.OnBody(data, length);
            return;
        case State::Length: {
            const size_t take = remaining_ < length ? static_cast<size_t>(remaining_) : length;
            if (take) sink_.OnBody(data, take);
            remaining_ -= take;
            if (remaining_ == 0) state_ = State::Done;
            // With 10 bytes remaining and 14 fed, the sink still gets its 10 before the other 4
            // cause the failure.
            if (take < length) Fail(kHttpTooMuch, kHttpTooMuchText);
            return;
        }
        case State::Chunked:
            FeedChunked(data, length);
            return;
        case State::Done:
            if (length) Fail(kHttpTooMuch, kHttpTooMuchText);
            return;
        case State::Failed:
            return;
    }
}

void HttpResponseReader::HeadLine() {
    char* line = line_.data();
    size_t n = line_.size();
    if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
    if (state_ == State::Status)
        StatusLine(line, n);
    else
        HeaderLine(line, n);
    // Cleared only after the sink was called, since the status line it receives lies in this
    // buffer. After a failure, Fail has cleared it already.
    if (state_ != State::Failed) line_.Clear();
}

void HttpResponseReader::StatusLine(char* line, size_t length) {
    // MayBeStatus accepts a mere beginning such as "HTT", so a complete line needs the length test
    // as well.
    if (length < kHttpPrefixLength || !MayBeStatus(line, length)) {
        Fail(kHttpNotHttp, kHttpNotHttpText);
        return;
    }
    statusSeen_ = true;
    status_ = 0;
    if (const char* space = static_cast<const char*>(std::memchr(line, ' ', length))) {
        const char* code = space + 1;
        // "HTTP/1.1 404 Not Found" gives 404. With no space, or no digit after it, status_ stays 0
        // and EndOfHead treats the response as a final one.
        for (int i = 0; i < 3 && code[i] >= '0' && code[i] <= '9'; ++i)
            status_ = status_ * 10 + (code[i] - '0');
    }
    // Framing fields of an interim response must not carry over to the response that follows it.
    lengthSeen_ = lengthBad_ = chunked_ = transferCoded_ = false;
    length_ = 0;
    state_ = State::Headers;
    sink_.OnStatusLine(line, length);
}

void HttpResponseReader::HeaderLine(char* line, size_t length) {
    if (length == 0) {
        EndOfHead();
        return;
    }
    const HeaderLineParts parts = SplitHeaderLine(line, length);
    if (SameNoCase(parts.field, "Content-Length")) {
        uint64_t n = 0;
        // Two lengths that differ leave no way to tell where the body ends.
        if (!ParseLength(parts.value, &n) || (lengthSeen_ && n != length_)) lengthBad_ = true;
        // Set for a bad value too. lengthBad_ stays set until the next status line, so a valid
        // length after a bad one doesn't repair the header.
        lengthSeen_ = true;
        length_ = n;
    } else if (SameNoCase(parts.field, "Transfer-Encoding")) {
        // A coding other than chunked last: the body runs to the close, whatever
        // Content-Length says.
        chunked_ = EndsWithChunked(parts.value);
        transferCoded_ = true;
    }
    sink_.OnHeader(parts.field, parts.value);
}

void HttpResponseReader::EndOfHead() {
    // An interim response (100 Continue) is followed by the real one.
    if (status_ >= kFirstInterim && status_ < kFirstFinal && status_ != kSwitchingProtocols) {
        state_ = State::Status;
        return;
    }
    // The order of these tests is the precedence: a response without a body comes first, then
    // Transfer-Encoding, then Content-Length. A bad length therefore fails only where the length
    // would have been used.
    if (head_ || status_ == kNoContent || status_ == kNotModified ||
        (status_ >= kFirstInterim && status_ < kFirstFinal)) {
        state_ = State::Done;
    } else if (chunked_) {
        state_ = State::Chunked;
        chunk_ = Chunk::Size;
    } else if (transferCoded_) {
        state_ = State::Raw;
    } else if (lengthBad_) {
        Fail(kHttpBadFraming, kHttpBadLengthText);
        return;
    } else if (lengthSeen_) {
        remaining_ = length_;
        state_ = remaining_ ? State::Length : State::Done;
    } else {
        state_ = State::Raw;
    }
    // Called once the new state is set, so a sink that asks the reader here already sees, for
    // example, BodyComplete for a Content-Length of 0. Interim responses and bad framing don't get
    // this far.
    sink_.OnHeadersEnd();
}

// "5\r\nhello\r\n0\r\n\r\n" runs through Size, Data (5 bytes to the sink), DataEnd (empty line),
// Size, Trailer and, at the last empty line, Done. The input may be split anywhere, since chunk_,
// remaining_ and line_ carry the position over to the next call.
void HttpResponseReader::FeedChunked(char* data, size_t length) {
    while (length > 0 && state_ == State::Chunked) {
        if (chunk_ == Chunk::Data) {
            const size_t take = remaining_ < length ? static_cast<size_t>(remaining_) : length;
            sink_.OnBody(data, take);
            remaining_ -= take;
            data += take;
            length -= take;
            if (remaining_ == 0) chunk_ = Chunk::DataEnd;
            continue;
        }
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', length));
        const size_t take = lf ? static_cast<size_t>(lf - data) + 1 : length;
        // The line feed is consumed but not stored; a line without one yet waits in line_ for more
        // input.
        if (!Collect(data, lf ? take - 1 : take)) return;
        data += take;
        length -= take;
        if (lf) ChunkLine();
    }
    if (length > 0 && state_ == State::Done) Fail(kHttpTooMuch, kHttpTooMuchText);
}

void HttpResponseReader::ChunkLine() {
    const char* line = line_.c_str();
    size_t n = line_.size();
    if (n > 0 && line[n - 1] == '\r') --n;
    switch (chunk_) {
        case Chunk::Size: {
            size_t i = 0;
            uint64_t size = 0;
            for (; i < n && HexValue(line[i]) >= 0; ++i) {
                size = size * 16 + static_cast<uint64_t>(HexValue(line[i]));
                // Tested at each digit, as in ParseLength, so the multiplication by 16 can't
                // overflow.
                if (size > kMaxBodyLength) return Fail(kHttpBadFraming, kHttpBadChunkText);
            }
            const bool digits = i > 0;
            while (i < n && IsBlank(line[i])) ++i;
            // "1A;name=x" is a size of 26, its extension ignored; an empty line or "1A x" is
            // malformed.
            if (!digits || (i < n && line[i] != ';'))
                return Fail(kHttpBadFraming, kHttpBadChunkText);
            remaining_ = size;
            // Data is entered only with remaining_ above zero, so each pass of FeedChunked's loop
            // consumes something.
            chunk_ = size ? Chunk::Data : Chunk::Trailer;
            break;
        }
        case Chunk::DataEnd:
            if (n != 0) return Fail(kHttpBadFraming, kHttpBadChunkText);
            chunk_ = Chunk::Size;
            break;
        case Chunk::Trailer:
            // Trailer fields are not reported; the empty line ends the body.
            if (n == 0) state_ = State::Done;
            break;
        case Chunk::Data:
            break;
    }
    line_.Clear();
}

void HttpResponseReader::Closed() {
    switch (state_) {
        case State::Status:
            // Nothing at all is an empty response; part of a line is judged as it stands.
            if (!line_.empty() && !MayBeStatus(line_.c_str(), line_.size()))
                Fail(kHttpNotHttp, kHttpNotHttpText);
            else if (!line_.empty() || statusSeen_)
                Fail(kHttpCutOff, kHttpHeadCutOffText);
            return;
        case State::Headers:
            Fail(kHttpCutOff, kHttpHeadCutOffText);
            return;
        case State::Length:
        case State::Chunked:
            // Both states are left as soon as the body is complete, so a close found here is
            // always too early.
            Fail(kHttpCutOff, kHttpBodyCutOffText);
            return;
        // In Raw the close is the regular end of the body; the state stays Raw, so BodyComplete
        // remains false.
        case State::Raw:
        case State::Done:
        case State::Failed:
            return;
    }
}

}  // namespace tessaro
