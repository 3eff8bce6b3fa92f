/*
 * Runs one web request per action and turns the reply into events, a kept status line and, if
 * wanted, a local file. An action enters at PutAction, and Perform maps it to Request, which
 * builds the head, connects, sends, waits for the reply and closes. Received data goes the other
 * way: DataIn feeds the reader, whose callbacks store the status line and raise events. Both paths
 * share state: awaitingClose_ tells whether a close belongs to the response, and StatusCheck reads
 * the status line during the upload and after the reply. SetUrl and the credential setters fill
 * fields that the next head is built from.
 */
#include "components/web/http.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "codec/codec_engine.h"
#include "codec/memory_codec_stream.h"
#include "components/clients/other_headers.h"
#include "frame/exports.h"
#include "net/command_text.h"
#include "net/connection_rows.h"
#include "platform/files.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// The first two entries are the same limits that PutAction tests before it clears the status line,
// so a new action outside them needs a change in both places.
constexpr ActionRules kActionRules = {TESSARO_HTTP_ACTION_INTERRUPT,
                                      TESSARO_HTTP_ACTION_PUT,
                                      kHttpBusy,
                                      kHttpBusyText,
                                      -1,  // no raw command
                                      {kHttpLineBreak, nullptr}};

// What PollWait ends the response wait with; they never leave the component.
constexpr int kResponseEnded = -3;
// Request replaces this with the reader's own failure code and text, and kResponseEnded with
// NotificationCode().
constexpr int kResponseFailed = -4;

// Shared by the two port properties and by SetUrl, so that a port is held to the same limit
// whichever way it is set.
constexpr uint32_t kMaxPort = 65535;
// Enough for a colon, a 16-bit port and the NUL (7 bytes), and for the 20 digits of the largest
// 64-bit length.
constexpr size_t kNumberTextSize = 24;
constexpr const char* kBasicPrefix = "Basic ";
constexpr const char* kCloseHeader = "Connection: close\r\n";
// Must stay in lower case: NamesConnection folds only the host's text before it compares.
constexpr const char* kConnectionField = "connection:";

constexpr Refusal LineBreak(const char* text) {
    return {kHttpLineBreak, text};
}
constexpr const char* kAcceptLineBreakText = "Accept must not contain CR, LF or NUL.";
constexpr const char* kAuthorizationLineBreakText = "Authorization must not contain CR, LF or NUL.";
constexpr const char* kContentTypeLineBreakText = "ContentType must not contain CR, LF or NUL.";
constexpr const char* kFromLineBreakText = "From must not contain CR, LF or NUL.";
constexpr const char* kVersionLineBreakText = "HTTPVersion must not contain CR, LF or NUL.";
constexpr const char* kIfModifiedSinceLineBreakText =
    "IfModifiedSince must not contain CR, LF or NUL.";
constexpr const char* kOtherHeadersText =
    "OtherHeaders must hold header lines only: no empty line, no CR without its LF.";
constexpr const char* kPasswordLineBreakText = "Password must not contain CR, LF or NUL.";
constexpr const char* kPragmaLineBreakText = "Pragma must not contain CR, LF or NUL.";
constexpr const char* kProxyServerLineBreakText = "ProxyServer must not contain CR, LF or NUL.";
constexpr const char* kRefererLineBreakText = "Referer must not contain CR, LF or NUL.";
constexpr const char* kUrlLineBreakText = "URL must not contain CR, LF or NUL.";
constexpr const char* kUrlPathLineBreakText = "URLPath must not contain CR, LF or NUL.";
constexpr const char* kUrlSchemeLineBreakText = "URLScheme must not contain CR, LF or NUL.";
constexpr const char* kUrlServerLineBreakText = "URLServer must not contain CR, LF or NUL.";
constexpr const char* kUserLineBreakText = "User must not contain CR, LF or NUL.";
constexpr const char* kUserAgentLineBreakText = "UserAgent must not contain CR, LF or NUL.";
constexpr const char* kUrlPortRangeText = "URLPort must be between 0 and 65535.";
constexpr const char* kProxyPortRangeText = "ProxyPort must be between 0 and 65535.";

// The views cut out of a URL are not NUL-terminated, so the length has to go with the pointer.
bool Assign(TextValue& to, std::string_view text) {
    return to.Assign(text.data(), text.size());
}

// Whether one of the host's header lines is a Connection header.
bool NamesConnection(const char* headers) {
    const size_t n = std::strlen(kConnectionField);
    // Each pass starts at the beginning of a line, so the name is not found inside a value. A null
    // or empty text has no lines and gives false.
    for (const char* line = headers; line && *line;) {
        size_t i = 0;
        while (i < n && line[i] && (line[i] | 0x20) == kConnectionField[i]) ++i;
        // The colon is part of the match, so "Connection-Id: 1" does not count. Setting bit 0x20
        // turns 'C' (0x43) into 'c' (0x63) and leaves ':' (0x3A) as it is.
        if (i == n) return true;
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    return false;
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool HTTP::Initialize() {
    // The base comes first, since the settings below are made on what it has set up.
    if (!DOVAre::Initialize()) return false;
    SetActionRules(kActionRules);
    // No buffer-size properties here, so the system's own sizes (and their tuning) apply.
    KeepSystemBufferSizes(true);
    // Head lines end at LF (a CR before it is the reader's to drop), so the body begins
    // exactly after the empty line, however the reads split it.
    if (SetLineTerminator("\n", 1) != 0) return false;
    // The body arrives as raw chunks as large as the line buffer.
    if (SetMaxLineSize(kHttpReceiveChunk) != 0) return false;
    // Only a starting value: Request sets the port of the server or the proxy before each
    // connection.
    remotePort_ = kHttpPort;
    return true;
}

// The list names every TextValue member of the class, so a new one has to be added here too. They
// are freed before the base is taken down.
void HTTP::Destroy() {
    for (TextValue* text :
         {&accept_,      &attachedFile_,    &authorization_, &contentType_, &from_,
          &httpVersion_, &ifModifiedSince_, &otherHeaders_,  &password_,    &postData_,
          &pragma_,      &proxyServer_,     &referer_,       &statusLine_,  &url_,
          &urlPath_,     &urlScheme_,       &urlServer_,     &user_,        &userAgent_,
          &statusText_})
        text->Free();
    DOVAre::Destroy();
}

void HTTP::OnConnect(int code, const char* description) {
    Raise(TESSARO_HTTP_CONNECT_DONE, {EventParam::Int(code), EventParam::Str(description)});
}

void HTTP::OnDisconnect(int code, const char* description) {
    Raise(TESSARO_HTTP_CONNECTION_CLOSED, {EventParam::Int(code), EventParam::Str(description)});
}

void HTTP::OnError(int code, const char* description) {
    // LocalFile that cannot be created is reported with code 0.
    if (openingLocalFile_ && code == kFileOpenFailed) code = 0;
    Raise(TESSARO_HTTP_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

// A close is passed to the reader only while a request is out; there it may be the regular end of
// the body or cut it short, which the reader decides. The reader hears of it before EndTransfer is
// raised, so its verdict already stands when the host's handler runs.
void HTTP::CloseDone(int code) {
    if (awaitingClose_) reader_.Closed();
    Raise(TESSARO_HTTP_END_TRANSFER, {EventParam::Int(1)});
    DOVAre::CloseDone(code);
}

// The reader answers by calling OnStatusLine, OnHeader, OnHeadersEnd and OnBody on this object, so
// events can be raised before Feed returns.
int HTTP::DataIn(char* data, uint16_t length, bool lineComplete) {
    reader_.Feed(data, length, lineComplete);
    // Nothing more is read once the response is known to be broken.
    if (reader_.Failure()) receiveEnabled_ = false;
    return 0;
}

// Reports progress for the attached file only; the head and PostData go out without Transfer
// events. The result is StatusCheck's, so a refusal that has already arrived is handed back to the
// sender.
int HTTP::OnSendProgress(int32_t bytesSent) {
    if (!sendingFile_) return 0;
    Raise(TESSARO_HTTP_TRANSFER,
          {EventParam::Int(0), EventParam::Int(bytesSent), EventParam::Bin("", 0)});
    return StatusCheck();
}

// Failure is tested before the connection, so a broken response whose connection has also closed
// still ends as a failure. Zero means keep waiting.
int HTTP::PollWait() {
    if (!awaitingClose_) return 0;
    if (reader_.Failure()) return kResponseFailed;
    return Connected() ? 0 : kResponseEnded;
}

// --- the response ----------------------------------------------------------------------------

void HTTP::OnStatusLine(const char* line, size_t length) {
    // The count belongs to one response, so it starts again with each status line.
    bodyCount_ = 0;
    // The callback returns nothing, so lack of memory can only be reported as an Error event.
    if (!statusLine_.Assign(line, length)) OnError(kOutOfMemory, kOutOfMemoryText);
}

void HTTP::OnHeader(const char* field, const char* value) {
    Raise(TESSARO_HTTP_HEADER, {EventParam::Str(field), EventParam::Str(value)});
}

// Request sets the LF terminator again before it connects, because this switch would otherwise
// last into the next response's head.
void HTTP::OnHeadersEnd() {
    // The rest arrives as raw data.
    SetLineTerminator(nullptr, 0);
    Raise(TESSARO_HTTP_START_TRANSFER, {EventParam::Int(1)});
}

// Writes to LocalFile before raising Transfer, so the host's handler sees a count that includes
// this chunk after the write was attempted. Write failures are not handled here; Request asks
// LocalFileFailed at the end.
void HTTP::OnBody(char* data, size_t length) {
    bodyCount_ += static_cast<int64_t>(length);
    // One attempt per response: a file created later would lack the body's start, and one
    // created again after a failed write would lose what was written.
    if (!localFileTried_ && *LocalFile()) {
        localFileTried_ = true;
        // Set around this one call only, so that OnError changes the code for LocalFile and leaves
        // other open failures alone.
        openingLocalFile_ = true;
        const int code = OpenLocalFile();
        openingLocalFile_ = false;
        if (code != 0) {
            // Kept until the next action starts from idle, so that PutAction can still put the
            // text in place after the request has succeeded.
            localFileOpenFailed_ = true;
            return;
        }
    }
    if (LocalFileOpen()) WriteLocalFile(data, static_cast<uint32_t>(length));
    // The count is the 32-bit one of the event: it wraps past 2 GiB of a body read to the close.
    Raise(TESSARO_HTTP_TRANSFER,
          {EventParam::Int(1), EventParam::Int(static_cast<int32_t>(bodyCount_)),
           EventParam::BinNul(data, static_cast<int32_t>(length))});
}

// --- actions ---------------------------------------------------------------------------------

int HTTP::PutAction(int action) {
    // An event handler may set Action while a request is running. The running request's flag and
    // status line must survive that, so they are reset only from idle.
    if (CurrentAction() == 0) {
        localFileOpenFailed_ = false;
        if (action >= TESSARO_HTTP_ACTION_INTERRUPT && action <= TESSARO_HTTP_ACTION_PUT)
            statusLine_.Clear();
    }
    const int code = StartAction(action);
    // The request went on without its file; the text says so even though it succeeded.
    if (code == 0 && localFileOpenFailed_) SetLastError(kLocalFileOpenFailedText);
    return code;
}

// The two flags passed to Request say whether a body is sent and whether the reply is one to HEAD,
// which carries no body whatever length it announces. Interrupt has nothing to do here and ends in
// the default branch.
int HTTP::Perform(int action) {
    switch (action) {
        case TESSARO_HTTP_ACTION_GET:
            return Request("GET", false, false);
        case TESSARO_HTTP_ACTION_POST:
            return Request("POST", true, false);
        case TESSARO_HTTP_ACTION_HEAD:
            return Request("HEAD", false, true);
        case TESSARO_HTTP_ACTION_PUT:
            return Request("PUT", true, false);
        case TESSARO_HTTP_ACTION_RESET:
            Reset();
            return 0;
        default:
            return 0;
    }
}

// Clears what describes a single request. Version, user agent and proxy settings stay. Scheme and
// path become empty rather than their defaults; the next SetUrl fills both.
void HTTP::Reset() {
    for (TextValue* text :
         {&url_, &urlScheme_, &urlServer_, &urlPath_, &postData_, &contentType_, &user_, &password_,
          &authorization_, &accept_, &from_, &ifModifiedSince_, &referer_, &pragma_, &otherHeaders_,
          &statusLine_, &attachedFile_})
        text->Clear();
    SetLocalFile("");
    urlPort_ = kHttpPort;
}

// Appends the request line and headers but not the empty line that ends the head, because Request
// may still add Content-Type and Content-Length. The ok chain stops appending at the first
// failure, which is reported once at the end.
int HTTP::BuildHead(const char* method, TextValue& head) {
    char number[kNumberTextSize];
    bool ok = head.Append(method) && head.Append(" ", 1);
    if (!proxyServer_.empty()) {
        ok = ok && head.Append(urlScheme_.c_str()) && head.Append("://") &&
             head.Append(urlServer_.c_str());
        if (urlPort_ != kHttpPort) {
            std::snprintf(number, sizeof number, ":%d", static_cast<int>(urlPort_));
            ok = ok && head.Append(number);
        }
    }
    ok = ok && head.Append(urlPath_.c_str()) && head.Append(" ", 1) &&
         head.Append(httpVersion_.c_str()) && head.Append(kCrLf) && head.Append("host: ") &&
         head.Append(urlServer_.c_str());
    // Each name starts with the CR LF that ends the line before it, since the host line is left
    // open above. The single CR LF after the loop closes whichever line came last, even if all
    // values are empty.
    const struct {
        const char* name;
        const TextValue* value;
    } optional[] = {{"\r\nAuthorization: ", &authorization_},
                    {"\r\nAccept: ", &accept_},
                    {"\r\nFrom: ", &from_},
                    {"\r\nUser-Agent: ", &userAgent_},
                    {"\r\nIfModifiedSince: ", &ifModifiedSince_},
                    {"\r\nReferer: ", &referer_},
                    {"\r\nPragma: ", &pragma_}};
    for (const auto& line : optional)
        if (ok && !line.value->empty())
            ok = head.Append(line.name) && head.Append(line.value->c_str());
    ok = ok && head.Append(kCrLf);
    // Has to come before OtherHeaders is searched and appended, as both work on the normalised
    // text.
    if (!ok || !NormaliseOtherHeaders(otherHeaders_)) return kOutOfMemory;
    // The response must still end with the close when the host asks for another version.
    if (std::strcmp(httpVersion_.c_str(), kHttpDefaultVersion) != 0 &&
        !NamesConnection(otherHeaders_.c_str()))
        ok = head.Append(kCloseHeader);
    ok = ok && head.Append(otherHeaders_.c_str());
    return ok ? 0 : kOutOfMemory;
}

// Checks and builds everything that can fail locally before it connects, so such a failure sends
// nothing. Once awaitingClose_ is set there is no return until it has been cleared again; an early
// exit added in between would leave later closes being judged as responses.
int HTTP::Request(const char* method, bool withBody, bool head) {
    // Clears the previous response's state and tells the reader whether to expect a body.
    reader_.Start(head);
    bodyCount_ = 0;
    localFileTried_ = false;
    if (urlServer_.empty()) return Fail(kHttpNoServer, kHttpNoServerText);
    // Only a direct request needs the http scheme. Through a proxy another scheme is allowed, as
    // it is merely written into the request line.
    const bool proxy = !proxyServer_.empty();
    if (!proxy && std::strcmp(urlScheme_.c_str(), kHttpScheme) != 0)
        return Fail(kHttpBadScheme, kHttpBadSchemeText);

    // The attached file must be readable before anything is sent; its size now is what the
    // request announces and exactly what it sends.
    TextValue file;
    // Stays 0 without an attached file or for a request without body, which also skips SendFile
    // below.
    uint64_t fileSize = 0;
    if (withBody && !attachedFile_.empty()) {
        // Works on a copy of the name, so a handler that sets AttachedFile during the events below
        // does not change which file is sent.
        if (!file.Assign(attachedFile_.c_str(), attachedFile_.size())) return kOutOfMemory;
        const platform::FileHandle f =
            platform::FileOpenForRead(file.c_str(), platform::kShareRead | platform::kShareWrite);
        if (f == platform::kInvalidFile)
            return Fail(kFileOpenFailed, kHttpAttachedFileOpenFailedText);
        const bool sized = platform::FileSize(f, &fileSize);
        platform::FileClose(f);
        if (!sized) return Fail(kFileOpenFailed, kHttpAttachedFileOpenFailedText);
    }

    TextValue request;
    if (const int code = BuildHead(method, request)) return code;
    // PostData and the file form one body in that order: 10 bytes of PostData and a file of 2000
    // announce 2010. An empty body is still announced, with length 0.
    const uint64_t bodyLength = postData_.size() + fileSize;
    if (withBody) {
        // The longest text is 16 characters of name, 20 digits and 4 line-end characters, 40 in
        // all plus the NUL, against 56 bytes.
        char length[kNumberTextSize + 32];
        std::snprintf(length, sizeof length, "Content-Length: %llu\r\n\r\n",
                      static_cast<unsigned long long>(bodyLength));
        bool ok = true;
        if (!contentType_.empty())
            ok = request.Append("Content-Type: ") && request.Append(contentType_.c_str()) &&
                 request.Append(kCrLf);
        // The head and PostData leave in one write.
        ok = ok && request.Append(length) && request.Append(postData_.c_str(), postData_.size());
        if (!ok) return kOutOfMemory;
    } else if (!request.Append(kCrLf)) {
        return kOutOfMemory;
    }

    if (const int code = SetRemoteHost(proxy ? proxyServer_.c_str() : urlServer_.c_str()))
        return code;
    if (const int code = SetRemotePort(proxy ? proxyPort_ : urlPort_)) return code;
    // The previous response may have left the connection in raw mode, in which the head would not
    // arrive as lines.
    if (const int code = SetLineTerminator("\n", 1)) return code;
    // A failure to connect returns before awaitingClose_ is set, so it is not taken for the end of
    // a response.
    int code = ConnectAndWait();
    if (code != 0) return code;

    // A GET's reply is held back until the request is out; a body's sender watches for an
    // early refusal while it sends.
    receiveEnabled_ = withBody;
    // From here on a close ends the response, and is judged, whenever it comes.
    awaitingClose_ = true;
    // Transfers in this direction carry 0 in their events and those of the response carry 1. A
    // body of length 0 raises none.
    if (withBody && bodyLength > 0) Raise(TESSARO_HTTP_START_TRANSFER, {EventParam::Int(0)});
    code = SendAll(request.c_str(), static_cast<int32_t>(request.size()));
    request.Free();
    if (code == 0 && fileSize > 0) {
        Raise(TESSARO_HTTP_START_TRANSFER, {EventParam::Int(0)});
        code = SendFile(file.c_str(), fileSize);
    }
    if (code == 0 && withBody && bodyLength > 0)
        Raise(TESSARO_HTTP_END_TRANSFER, {EventParam::Int(0)});
    // A server that refused and closed while the body was on its way: its status says why.
    if (code != 0 && code != kInterrupted && code != kHttpStatusNotOk)
        if (const int status = StatusCheck()) code = status;

    // Waits only if everything went out; after a send error the code found above stands.
    if (code == 0) code = WaitReply();
    // Cleared before Close, so that this side's own closing is not passed to the reader as the
    // server's.
    awaitingClose_ = false;
    if (SocketOpen()) Close(0);
    if (code == kResponseEnded) code = NotificationCode();
    // The second test catches a failure the wait did not return, such as one the reader found only
    // at the close.
    if (code == kResponseFailed || (code == 0 && reader_.Failure()))
        return Fail(reader_.Failure(), reader_.FailureText());
    if (code != 0) return code;
    // Judged after the whole reply has been delivered, so the host has received the body of a 404
    // through Transfer before the action fails.
    if ((code = StatusCheck())) return code;
    // Comes last, so a refused status takes precedence over a local write error. localFileTried_
    // limits the test to a file opened for this response.
    if (localFileTried_ && LocalFileFailed())
        return Fail(kLocalFileWriteFailed, kLocalFileWriteFailedText);
    return 0;
}

// Sends exactly the size that Request announced, even if the file has grown since. Once the file
// is open, errors leave the loop by break or by the code test, so that the flag is cleared and the
// handle closed on one path.
int HTTP::SendFile(const char* name, uint64_t size) {
    const platform::FileHandle f =
        platform::FileOpenForRead(name, platform::kShareRead | platform::kShareWrite);
    if (f == platform::kInvalidFile) return Fail(kFileOpenFailed, kHttpFileOpenFailedText);
    char piece[kHttpFilePiece];
    uint64_t sent = 0;
    int code = 0;
    sendingFile_ = true;
    while (sent < size && code == 0) {
        const uint64_t left = size - sent;
        // A size of 5000 goes out as 2048, 2048 and 904 bytes.
        const uint32_t want = left < kHttpFilePiece ? static_cast<uint32_t>(left) : kHttpFilePiece;
        uint32_t got = 0;
        // A file that shrank since its size was announced cannot fill the body.
        if (!platform::FileRead(f, piece, want, &got) || got == 0) {
            code = Fail(kHttpFileReadFailed, kHttpFileReadFailedText);
            break;
        }
        code = SendAll(piece, static_cast<int32_t>(got));
        if (code != 0) break;
        // Counts what was read and sent, not what was asked for, so a short read simply leads to
        // another round.
        sent += got;
        Raise(TESSARO_HTTP_TRANSFER,
              {EventParam::Int(0), EventParam::Int(static_cast<int32_t>(sent)),
               EventParam::Bin("", 0)});
        // What the server said meanwhile is read now, so that an early refusal stops the
        // upload even while every piece goes out without waiting. (After the last piece the
        // response is the wait's to read.)
        if (sent < size) ReadPass();
        // A refusal found here ends the loop through its condition, and its code is returned.
        code = StatusCheck();
    }
    sendingFile_ = false;
    platform::FileClose(f);
    return code;
}

// Returns 0 while no status line has come, so it can be called at any point of the upload. From
// "HTTP/1.0 404 Not Found" the error text is "404 Not Found". A line without a space gives an
// empty status, which counts as a refusal.
int HTTP::StatusCheck() {
    if (statusLine_.empty()) return 0;
    const char* space = std::strchr(statusLine_.c_str(), ' ');
    const char* status = space ? space + 1 : "";
    if (*status == '2') return 0;
    if (!statusText_.Assign(status)) return kOutOfMemory;
    return Fail(kHttpStatusNotOk, statusText_.c_str());
}

// --- properties ------------------------------------------------------------------------------

int HTTP::RebuildAuthorization() {
    // Cleared first, so that removing the user or the password also removes the header made from
    // them.
    authorization_.Clear();
    if (user_.empty() || password_.empty()) return 0;
    TextValue pair;
    // Joined as user, colon, password: "a" and "b" give "a:b", which encodes to "YTpi" and makes
    // the value "Basic YTpi".
    if (!pair.Append(user_.c_str()) || !pair.Append(":", 1) || !pair.Append(password_.c_str()))
        return kOutOfMemory;
    const uint32_t n = static_cast<uint32_t>(pair.size());
    const uint32_t capacity = codec::Base64EncodedSize(n);
    if (!authorization_.Append(kBasicPrefix)) return kOutOfMemory;
    char* block = new (std::nothrow) char[capacity];
    if (!block) return kOutOfMemory;
    codec::MemoryCodecStream source(static_cast<const void*>(pair.c_str()), n);
    codec::MemoryCodecStream sink(block, capacity);
    const int code = codec::Base64Encode(source, sink, 0);
    // One value: the encoder's line breaks go.
    bool ok = code == 0;
    // Takes only the bytes the encoder wrote, since the block is not a terminated string. A line
    // break left in would split the header.
    for (uint64_t i = 0; ok && i < sink.Count(); ++i)
        if (block[i] != '\r' && block[i] != '\n') ok = authorization_.Append(block + i, 1);
    delete[] block;
    if (!ok) {
        authorization_.Clear();
        return code ? code : kOutOfMemory;
    }
    return 0;
}

// The field is stored before the rebuild, which reads both members. Setting either one replaces an
// Authorization value the host set directly, or clears it while the other is still empty.
int HTTP::StoreCredential(TextValue& field, const char* text) {
    if (!field.Assign(text)) return kOutOfMemory;
    return RebuildAuthorization();
}

// These lines enter the head as they are, and an empty one would end it early. A refused text
// leaves the old value in place.
int HTTP::StoreOtherHeaders(TextValue& field, const char* text) {
    if (!OtherHeadersStayInHeader(text)) return Fail(kHttpLineBreak, kOtherHeadersText);
    return field.Assign(text) ? 0 : kOutOfMemory;
}

// Splits the text into views first and stores nothing until the line-break and port checks have
// passed, so a URL refused by them leaves the old one whole. A null text counts as empty.
int HTTP::SetUrl(const char* text) {
    if (!text) text = "";
    if (!FitsOnCommandLine(text)) return Fail(kHttpLineBreak, kUrlLineBreakText);
    std::string_view rest = text;
    std::string_view scheme = kHttpScheme;
    std::string_view path;
    std::string_view authority;
    uint32_t port = kHttpPort;
    // The text before the first colon is the scheme; without a colon, as in "//h/x", it is http.
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        scheme = rest.substr(0, colon);
        rest = rest.substr(colon + 1);
    }
    const bool hasAuthority = rest.substr(0, 2) == "//";
    // Without the two slashes the rest sets no server, and server and credentials stay as they
    // were.
    if (hasAuthority) {
        authority = rest.substr(2);
        if (const size_t slash = authority.find('/'); slash != std::string_view::npos) {
            path = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
        // A colon before an at sign belongs to the user information.
        size_t portColon = authority.find(':');
        // In "u:p@h:8080" the first colon has an at sign after it, so the search goes on to the
        // one before 8080. In "h:8080" the first colon is already the right one.
        if (portColon != std::string_view::npos &&
            authority.find('@', portColon + 1) != std::string_view::npos)
            portColon = authority.find(':', portColon + 1);
        if (portColon != std::string_view::npos) {
            port = 0;
            for (size_t i = portColon + 1; i < authority.size(); ++i) {
                const char c = authority[i];
                if (c < '0' || c > '9') break;
                port = port * 10 + static_cast<uint32_t>(c - '0');
                // Tested after each digit, so the 32-bit number cannot overflow: 65536 is refused
                // at its last digit, and a longer run never gets further.
                if (port > kMaxPort) return Fail(kPortOutOfRange, kHttpUrlPortText);
            }
            authority = authority.substr(0, portColon);
        }
    }

    if (!url_.Assign(text) || !Assign(urlScheme_, scheme) || !Assign(urlPath_, path))
        return kOutOfMemory;
    urlPort_ = static_cast<uint16_t>(port);
    if (hasAuthority) {
        // Credentials never follow the URL to another server.
        if (!urlServer_.empty() && authority != std::string_view(urlServer_.c_str())) {
            user_.Clear();
            password_.Clear();
            authorization_.Clear();
        }
        const size_t at = authority.find('@');
        if (at == std::string_view::npos) {
            if (!Assign(urlServer_, authority)) return kOutOfMemory;
        } else {
            const std::string_view info = authority.substr(0, at);
            if (!Assign(urlServer_, authority.substr(at + 1))) return kOutOfMemory;
            // Without a colon the whole of the information is the user, because substr with npos
            // runs to the end.
            const size_t colon = info.find(':');
            if (colon != std::string_view::npos && !Assign(password_, info.substr(colon + 1)))
                return kOutOfMemory;
            if (!Assign(user_, info.substr(0, colon))) return kOutOfMemory;
            // The two fields were assigned directly and not through StoreCredential, so the header
            // must be rebuilt here.
            if (const int code = RebuildAuthorization()) return code;
        }
    }
    if (urlPath_.empty() && !urlPath_.Assign(kHttpDefaultPath)) return kOutOfMemory;
    return 0;
}

// Action always reads as 0 through Idle, and setting it runs PutAction. StatusLine has no setter
// and can only be read. Password and User come after Authorization, and each rebuilds it when its
// default is applied.
std::span<const PropertyRow> HTTP::Properties() {
    using R = Rows<HTTP>;
    using N = ConnectionRows<HTTP>;
    using H = HTTP;
    // One setter serves both credential rows. It has to be a constant expression because it is
    // passed as a template argument.
    constexpr auto kCredential = &HTTP::StoreCredential;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        R::Text<&H::accept_>(TESSARO_HTTP_ACCEPT, "Accept", DefaultText(""),
                             OneLine(LineBreak(kAcceptLineBreakText))),
        R::Bound<&H::Idle, &H::PutAction>(TESSARO_HTTP_ACTION, "Action", ParamType::Integer),
        R::Text<&H::attachedFile_>(TESSARO_HTTP_ATTACHED_FILE, "AttachedFile"),
        R::Text<&H::authorization_>(TESSARO_HTTP_AUTHORIZATION, "Authorization", DefaultText(""),
                                    OneLine(LineBreak(kAuthorizationLineBreakText))),
        R::Text<&H::contentType_>(TESSARO_HTTP_CONTENT_TYPE, "ContentType", DefaultText(""),
                                  OneLine(LineBreak(kContentTypeLineBreakText))),
        R::Text<&H::from_>(TESSARO_HTTP_FROM, "From", DefaultText(""),
                           OneLine(LineBreak(kFromLineBreakText))),
        R::Text<&H::httpVersion_>(TESSARO_HTTP_HTTP_VERSION, "HTTPVersion",
                                  DefaultText(kHttpDefaultVersion),
                                  OneLine(LineBreak(kVersionLineBreakText))),
        R::Text<&H::ifModifiedSince_>(TESSARO_HTTP_IF_MODIFIED_SINCE, "IfModifiedSince",
                                      DefaultText(""),
                                      OneLine(LineBreak(kIfModifiedSinceLineBreakText))),
        N::LocalHost(TESSARO_HTTP_LOCAL_HOST),
        N::LocalFile(TESSARO_HTTP_LOCAL_FILE),
        R::Text<&H::otherHeaders_, &HTTP::StoreOtherHeaders>(TESSARO_HTTP_OTHER_HEADERS,
                                                             "OtherHeaders"),
        R::Text<&H::password_, kCredential>(TESSARO_HTTP_PASSWORD, "Password", DefaultText(""),
                                            OneLine(LineBreak(kPasswordLineBreakText))),
        R::Bytes<&H::postData_>(TESSARO_HTTP_POST_DATA, "PostData"),
        R::Text<&H::pragma_>(TESSARO_HTTP_PRAGMA, "Pragma", DefaultText(""),
                             OneLine(LineBreak(kPragmaLineBreakText))),
        R::Int<&H::proxyPort_>(TESSARO_HTTP_PROXY_PORT, "ProxyPort", DefaultValue(kHttpPort),
                               Range(0, kMaxPort, {kPortOutOfRange, kProxyPortRangeText})),
        R::Text<&H::proxyServer_>(TESSARO_HTTP_PROXY_SERVER, "ProxyServer", DefaultText(""),
                                  OneLine(LineBreak(kProxyServerLineBreakText))),
        R::Text<&H::referer_>(TESSARO_HTTP_REFERER, "Referer", DefaultText(""),
                              OneLine(LineBreak(kRefererLineBreakText))),
        N::SocketHandle(TESSARO_HTTP_SOCKET_HANDLE),
        R::Bound<&H::StatusLine>(TESSARO_HTTP_STATUS_LINE, "StatusLine", ParamType::String),
        R::Bound<&H::Url, &H::SetUrl>(TESSARO_HTTP_URL, "URL", ParamType::String),
        R::Text<&H::urlPath_>(TESSARO_HTTP_URL_PATH, "URLPath", DefaultText(kHttpDefaultPath),
                              OneLine(LineBreak(kUrlPathLineBreakText))),
        R::Int<&H::urlPort_>(TESSARO_HTTP_URL_PORT, "URLPort", DefaultValue(kHttpPort),
                             Range(0, kMaxPort, {kPortOutOfRange, kUrlPortRangeText})),
        R::Text<&H::urlScheme_>(TESSARO_HTTP_URL_SCHEME, "URLScheme", DefaultText(kHttpScheme),
                                OneLine(LineBreak(kUrlSchemeLineBreakText))),
        R::Text<&H::urlServer_>(TESSARO_HTTP_URL_SERVER, "URLServer", DefaultText(""),
                                OneLine(LineBreak(kUrlServerLineBreakText))),
        R::Text<&H::user_, kCredential>(TESSARO_HTTP_USER, "User", DefaultText(""),
                                        OneLine(LineBreak(kUserLineBreakText))),
        R::Text<&H::userAgent_>(TESSARO_HTTP_USER_AGENT, "UserAgent",
                                DefaultText(kHttpDefaultUserAgent),
                                OneLine(LineBreak(kUserAgentLineBreakText))),
        TESSARO_WINSOCK_PROPERTIES(HTTP, TESSARO_HTTP_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

// The types listed for an event are those that Raise is given, in the same order, in the methods
// above. A change to a signature has to be made in both places.
const EventDef kEvents[] = {
    {"ConnectDone", {ParamType::Integer, ParamType::String}},
    {"ConnectionClosed", {ParamType::Integer, ParamType::String}},
    {"EndTransfer", {ParamType::Integer}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"Header", {ParamType::String, ParamType::String}},
    {"StartTransfer", {ParamType::Integer}},
    {"Transfer", {ParamType::Integer, ParamType::Integer, ParamType::Binary}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* HTTP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

// Placed at global scope, after the namespace has closed, so the class is named in full.
TESSARO_DEFINE_EXPORTS(HTTP, tessaro::HTTP)
