// The mail sending client: composes the header from its properties, sends the body from a
// text, a local file or both, verifies and expands addresses and passes raw commands. Every
// action runs synchronously inside the Set that starts it.
#pragma once

#include <cstdint>
#include <span>

#include "components/clients/message_writer.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "net/dovare.h"
#include "net/text_value.h"

namespace tessaro {

inline constexpr uint16_t kSmtpPort = 25;
inline constexpr uint16_t kDefaultMaxHeaderLength = 72;
// BodyText goes out in pieces of at most this many bytes, each reported by Transfer.
inline constexpr int32_t kBodyTextPieceSize = 8192;

inline constexpr int kSmtpRefused = 161;
inline constexpr int kSmtpConnectionError = 162;
inline constexpr int kSmtpNoSender = 164;
inline constexpr const char* kSmtpNoSenderText = "Please specify a sender (From).";
inline constexpr int kSmtpNoRecipient = 165;
inline constexpr const char* kSmtpNoRecipientText = "Please specify a recipient (To).";
inline constexpr int kSmtpBusy = 166;
inline constexpr const char* kSmtpBusyText = "Busy performing current action.";
inline constexpr int kSmtpLineBreak = 167;
inline constexpr const char* kSmtpHelloDomainLineBreakText =
    "HelloDomain must not contain CR, LF or NUL.";
inline constexpr const char* kSmtpCommandLineBreakText = "Command must not contain CR, LF or NUL.";
inline constexpr const char* kSmtpSenderLineBreakText =
    "The sender address must not contain CR, LF or NUL.";
inline constexpr const char* kSmtpRecipientLineBreakText =
    "A recipient address must not contain CR, LF or NUL.";
inline constexpr const char* kSmtpBodyFileOpenFailedText = "Can't open file for reading.";

inline constexpr const char* kSmtpConnectingNote = "Connecting to mail server.";
inline constexpr const char* kSmtpConnectedNote = "Connected.";
inline constexpr const char* kSmtpDisconnectedNote = "Disconnected.";
inline constexpr const char* kSmtpForcingNote = "Forcing disconnection from mail server.";
inline constexpr const char* kSmtpConnectFailedFormat = "Failed to connect: %s";
inline constexpr const char* kSmtpDisconnectedFormat = "Disconnected %s";

class SMTP final : public WithProperties<SMTP, DOVAre> {
public:
    static std::span<const PropertyDef<SMTP>> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    void OnConnect(int code, const char* description) override;
    void OnDisconnect(int code, const char* description) override;
    void OnError(int code, const char* description) override;
    int OnSendProgress(int32_t bytesSent) override;
    void OnTrace(int direction, const char* text) override;

    intptr_t GetAction(int32_t index, int32_t* length);
    int PutAction(int32_t index, intptr_t value, int32_t length);
    intptr_t GetUseExtendedHello(int32_t index, int32_t* length);
    int PutUseExtendedHello(int32_t index, intptr_t value, int32_t length);
    intptr_t GetAttachedFile(int32_t index, int32_t* length);
    int PutAttachedFile(int32_t index, intptr_t value, int32_t length);
    intptr_t GetBcc(int32_t index, int32_t* length);
    int PutBcc(int32_t index, intptr_t value, int32_t length);
    intptr_t GetCc(int32_t index, int32_t* length);
    int PutCc(int32_t index, intptr_t value, int32_t length);
    int PutCommand(int32_t index, intptr_t value, int32_t length);
    intptr_t GetDate(int32_t index, int32_t* length);
    int PutDate(int32_t index, intptr_t value, int32_t length);
    intptr_t GetFrom(int32_t index, int32_t* length);
    int PutFrom(int32_t index, intptr_t value, int32_t length);
    intptr_t GetHelloDomain(int32_t index, int32_t* length);
    int PutHelloDomain(int32_t index, intptr_t value, int32_t length);
    intptr_t GetServerReply(int32_t index, int32_t* length);
    intptr_t GetLocalHostText(int32_t index, int32_t* length);
    intptr_t GetRemotePort(int32_t index, int32_t* length);
    int PutRemotePort(int32_t index, intptr_t value, int32_t length);
    intptr_t GetRemoteHostText(int32_t index, int32_t* length);
    int PutRemoteHost(int32_t index, intptr_t value, int32_t length);
    intptr_t GetMaxHeaderLength(int32_t index, int32_t* length);
    int PutMaxHeaderLength(int32_t index, intptr_t value, int32_t length);
    intptr_t GetBodyText(int32_t index, int32_t* length);
    int PutBodyText(int32_t index, intptr_t value, int32_t length);
    intptr_t GetOtherHeaders(int32_t index, int32_t* length);
    int PutOtherHeaders(int32_t index, intptr_t value, int32_t length);
    intptr_t GetReplyTo(int32_t index, int32_t* length);
    int PutReplyTo(int32_t index, intptr_t value, int32_t length);
    intptr_t GetSocketHandle(int32_t index, int32_t* length);
    intptr_t GetSubject(int32_t index, int32_t* length);
    int PutSubject(int32_t index, intptr_t value, int32_t length);
    intptr_t GetTo(int32_t index, int32_t* length);
    int PutTo(int32_t index, intptr_t value, int32_t length);

private:
    int Perform(int action) override;
    // Action 1: connect and read the greeting when needed, then HELO/EHLO.
    int Connect();
    int Disconnect();
    // Actions 3, 7, 8, 9: the whole transaction with `verb` FROM:.
    int SendMessage(const char* verb);
    int SendRecipients(const char* list, bool tolerant);
    // Everything between DATA and the final dot but its last block, which stays in `out`.
    int SendData(MessageWriter& out);
    int SendHeader(MessageWriter& out);
    int SendBodyText(MessageWriter& out);
    int SendAttachedFile(MessageWriter& out, bool lineStart);
    void ClearMessage();
    // One command and its reply, judged: continuation lines are read on (raising Expansion
    // during EXPN), "1" lines too; "2" and "3" succeed, anything else fails with 161.
    // `lead` goes out in the same write just before the command line.
    int Exchange(const char* verb, const char* argument = nullptr, const char* lead = nullptr,
                 int32_t leadLength = 0);
    // Fails with 161 and the current reply line as the error text.
    int Refused();
    int StoreHeader(TextValue& to, intptr_t value);

    uint16_t useExtendedHello_ = 1;
    uint16_t maxHeaderLength_ = kDefaultMaxHeaderLength;
    bool expanding_ = false;
    bool sendingBody_ = false;
    TextValue attachedFile_;
    TextValue bcc_;
    TextValue cc_;
    TextValue command_;
    TextValue date_;
    TextValue from_;
    TextValue helloDomain_;
    TextValue bodyText_;
    TextValue otherHeaders_;
    TextValue replyTo_;
    TextValue subject_;
    TextValue to_;
    // The text of the last refusal: the reply line changes with the next line received.
    TextValue errorText_;
};

}  // namespace tessaro
