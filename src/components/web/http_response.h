// One HTTP response as the connection delivers it: the status line and the header lines as
// lines (or pieces of one), then the body as raw bytes. The body is framed by Content-Length,
// by chunked transfer coding or by the close; only its data reaches the sink, and whatever the
// server sends, the reader holds at most one line of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

// A status or header line, or a chunk-size or trailer line, may be as long as a line of any
// command/response client; a longer one fails with kLineTooLong.
inline constexpr size_t kMaxResponseLine = kMaxCollectedLineLength;
// Content-Length and chunk sizes must fit the 32-bit byte count of the Transfer event.
inline constexpr uint64_t kMaxBodyLength = 0x7FFFFFFF;

// What went wrong with a response (codes of HTTP's block).
inline constexpr int kHttpNotHttp = 156;
inline constexpr const char* kHttpNotHttpText =
    "The server's reply does not begin with an HTTP status line.";
inline constexpr int kHttpCutOff = 157;
inline constexpr const char* kHttpHeadCutOffText =
    "The connection closed before the response's header ended.";
inline constexpr const char* kHttpBodyCutOffText =
    "The connection closed before the whole body arrived.";
inline constexpr int kHttpTooMuch = 158;
inline constexpr const char* kHttpTooMuchText =
    "The server sent more than the response's length announced.";
inline constexpr int kHttpBadFraming = 159;
inline constexpr const char* kHttpBadLengthText = "The server's Content-Length is not valid.";
inline constexpr const char* kHttpBadChunkText = "The server's chunked body is malformed.";
inline constexpr const char* kHttpLineTooLongText =
    "A line of the server's response is longer than 65536 bytes.";

class HttpResponseSink {
public:
    virtual ~HttpResponseSink() = default;
    virtual void OnStatusLine(const char* line, size_t length) = 0;
    // Field and value as SplitHeaderLine gives them.
    virtual void OnHeader(const char* field, const char* value) = 0;
    // The empty line after the final header: from here on the connection delivers raw bytes.
    virtual void OnHeadersEnd() = 0;
    virtual void OnBody(char* data, size_t length) = 0;
};

class HttpResponseReader {
public:
    explicit HttpResponseReader(HttpResponseSink& sink) : sink_(sink) {}

    // A new response. The response to HEAD has no body, whatever its header announces.
    void Start(bool headRequest);
    // Received data: in the head, a line without its line feed or a piece of one
    // (lineComplete false); after OnHeadersEnd, raw bytes.
    void Feed(char* data, size_t length, bool lineComplete);
    // The connection closed after everything received was fed.
    void Closed();

    // 0, or one of the codes above; the first failure stays, and input after it is ignored.
    int Failure() const { return failure_; }
    const char* FailureText() const { return failureText_; }
    bool InHead() const { return state_ == State::Status || state_ == State::Headers; }
    bool StatusSeen() const { return statusSeen_; }
    // The body is complete as its framing counts (Content-Length reached, last chunk seen).
    bool BodyComplete() const { return state_ == State::Done; }

private:
    enum class State : uint8_t {
        Status,   // waiting for the status line
        Headers,  // header lines
        Raw,      // body until the close
        Length,   // body of a known length
        Chunked,  // chunked body
        Done,     // framed body complete: nothing more may come
        Failed,
    };
    enum class Chunk : uint8_t { Size, Data, DataEnd, Trailer };

    void Fail(int code, const char* text);
    bool Collect(const char* data, size_t length);
    void HeadLine();
    void StatusLine(char* line, size_t length);
    void HeaderLine(char* line, size_t length);
    void EndOfHead();
    void FeedChunked(char* data, size_t length);
    void ChunkLine();

    HttpResponseSink& sink_;
    State state_ = State::Status;
    Chunk chunk_ = Chunk::Size;
    bool head_ = false;
    bool statusSeen_ = false;
    int status_ = 0;
    // From the header: a valid Content-Length, a bad one, chunked as the last coding.
    bool lengthSeen_ = false;
    bool lengthBad_ = false;
    uint64_t length_ = 0;
    bool chunked_ = false;
    bool transferCoded_ = false;
    uint64_t remaining_ = 0;
    TextValue line_;
    int failure_ = 0;
    const char* failureText_ = "";
};

}  // namespace tessaro
