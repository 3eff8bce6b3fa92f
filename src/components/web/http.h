// The web client: one GET, HEAD, POST or PUT request per action over a connection of its own,
// directly or through a proxy, with Basic authorisation. The status line is kept, every
// response header line is reported as a Header event and the body in Transfer events and into
// LocalFile. Every action runs synchronously inside the Set that starts it.
//
// Bodies are framed as the response says: Content-Length, chunked transfer coding (decoded, so
// that only the data reaches Transfer and LocalFile) or the close. A request sent with another
// version than HTTP/1.0 asks the server to close after the response ("Connection: close",
// unless OtherHeaders names a Connection header), so that the close still ends it. A body cut
// short, a body longer than announced, a bad length or chunk line, a reply that is not HTTP and
// a line over 64 KiB (the common TESSARO_LINE_TOO_LONG) each end the action with a code.
#pragma once

#include <cstdint>
#include <span>

#include "components/web/http_response.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

namespace tessaro {

inline constexpr uint16_t kHttpPort = 80;
inline constexpr const char* kHttpScheme = "http";
inline constexpr const char* kHttpDefaultVersion = "HTTP/1.0";
inline constexpr const char* kHttpDefaultUserAgent = "Corvane's HTTP Control";
inline constexpr const char* kHttpDefaultPath = "/";
// Pieces in which AttachedFile is sent, each reported by Transfer.
inline constexpr uint32_t kHttpFilePiece = 2048;
// The response arrives in chunks of at most this many bytes.
inline constexpr int32_t kHttpReceiveChunk = 65535;

inline constexpr int kHttpStatusNotOk = 151;
inline constexpr int kHttpNoServer = 152;
inline constexpr const char* kHttpNoServerText = "No server specified in URL";
inline constexpr int kHttpBadScheme = 153;
inline constexpr const char* kHttpBadSchemeText = "Specified URLScheme is invalid.";
inline constexpr int kHttpBusy = 154;
inline constexpr const char* kHttpBusyText = "Busy performing current action.";
// A value that reaches the request head holds CR, LF or NUL (or OtherHeaders an empty line).
inline constexpr int kHttpLineBreak = 155;
inline constexpr const char* kHttpAttachedFileOpenFailedText =
    "Can't open attached file for reading.";
inline constexpr const char* kHttpFileOpenFailedText = "Can't open file for reading.";
inline constexpr int kHttpFileReadFailed = 6;
inline constexpr const char* kHttpFileReadFailedText = "Can't read from file";
inline constexpr const char* kHttpUrlPortText = "The URL's port must be between 0 and 65535.";

class HTTP final : public WithProperties<HTTP, DOVAre>, private HttpResponseSink {
public:
    HTTP() : reader_(*this) {}

    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    void CloseDone(int code) override;
    void OnConnect(int code, const char* description) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    int DataIn(char* data, uint16_t length, bool lineComplete) override;
    int OnSendProgress(int32_t bytesSent) override;
    int PollWait() override;

private:
    // --- the response ------------------------------------------------------------------------
    void OnStatusLine(const char* line, size_t length) override;
    void OnHeader(const char* field, const char* value) override;
    void OnHeadersEnd() override;
    void OnBody(char* data, size_t length) override;

    // --- actions -----------------------------------------------------------------------------
    static int Idle(const HTTP&) { return 0; }
    int PutAction(int action);
    int Perform(int action) override;
    int Request(const char* method, bool withBody, bool head);
    int BuildHead(const char* method, TextValue& head);
    int SendFile(const char* name, uint64_t size);
    // 151 with the status text when a status line has come that does not begin with 2.
    int StatusCheck();
    void Reset();

    // --- properties --------------------------------------------------------------------------
    int SetUrl(const char* text);
    const char* Url() const { return url_.c_str(); }
    const char* StatusLine() const { return statusLine_.c_str(); }
    // User and Password: stored, then Authorization rebuilt.
    int StoreCredential(TextValue& field, const char* text);
    int StoreOtherHeaders(TextValue& field, const char* text);
    int RebuildAuthorization();

    HttpResponseReader reader_;
    TextValue accept_;
    TextValue attachedFile_;
    TextValue authorization_;
    TextValue contentType_;
    TextValue from_;
    TextValue httpVersion_;
    TextValue ifModifiedSince_;
    TextValue otherHeaders_;
    TextValue password_;
    TextValue postData_;
    TextValue pragma_;
    uint16_t proxyPort_ = kHttpPort;
    TextValue proxyServer_;
    TextValue referer_;
    TextValue statusLine_;
    TextValue url_;
    TextValue urlPath_;
    uint16_t urlPort_ = kHttpPort;
    TextValue urlScheme_;
    TextValue urlServer_;
    TextValue user_;
    TextValue userAgent_;
    TextValue statusText_;  // the error text of 151

    // --- the running request -----------------------------------------------------------------
    // The request is out (or going): a close ends the response.
    bool awaitingClose_ = false;
    bool sendingFile_ = false;
    int64_t bodyCount_ = 0;
    bool localFileTried_ = false;
    bool localFileOpenFailed_ = false;
    bool openingLocalFile_ = false;
};

}  // namespace tessaro
