// The mail sending client: composes the header from its properties, sends the body from a
// text, a local file or both, verifies and expands addresses and passes raw commands. Every
// action runs synchronously inside the Set that starts it.
#pragma once

#include <cstdint>
#include <span>

#include "components/clients/message_writer.h"
#include "frame/event.h"
#include "frame/property_table.h"
#include "frame/text_value.h"
#include "net/dovare.h"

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
// An address cut to what MAIL and RCPT take would name another mailbox.
inline constexpr int kSmtpAddressTooLong = 168;
inline constexpr const char* kSmtpAddressTooLongText =
    "An address must not be longer than 255 characters.";
inline constexpr const char* kSmtpBodyFileOpenFailedText = "Can't open file for reading.";

inline constexpr const char* kSmtpConnectingNote = "Connecting to mail server.";
inline constexpr const char* kSmtpConnectedNote = "Connected.";
inline constexpr const char* kSmtpDisconnectedNote = "Disconnected.";
inline constexpr const char* kSmtpForcingNote = "Forcing disconnection from mail server.";
inline constexpr const char* kSmtpConnectFailedFormat = "Failed to connect: %s";
inline constexpr const char* kSmtpDisconnectedFormat = "Disconnected %s";

class SMTP final : public WithProperties<SMTP, DOVAre> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    bool Initialize() override;
    void Destroy() override;
    int OnSendProgress(int32_t bytesSent) override;

    // The fold width of header values stored from now on.
    uint16_t MaxHeaderLength() const { return maxHeaderLength_; }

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

    uint16_t useExtendedHello_ = 1;
    uint16_t maxHeaderLength_ = kDefaultMaxHeaderLength;
    bool expanding_ = false;
    bool sendingBody_ = false;
    TextValue attachedFile_;
    TextValue bcc_;
    TextValue cc_;
    TextValue date_;
    TextValue from_;
    TextValue helloDomain_;
    TextValue bodyText_;
    TextValue otherHeaders_;
    TextValue replyTo_;
    TextValue subject_;
    TextValue to_;
    // From, To, Cc and Bcc unfolded: the addresses and the VRFY/EXPN argument come from these.
    TextValue fromPlain_;
    TextValue toPlain_;
    TextValue ccPlain_;
    TextValue bccPlain_;
    // The text of the last refusal: the reply line changes with the next line received.
    TextValue errorText_;
};

}  // namespace tessaro
