/*
 * Sends mail as a sequence of commands and replies on top of the line client in DOVAre. Perform
 * connects when an action needs the server; SendMessage then checks the message, names sender and
 * recipients, and streams header, body text and attached file through one MessageWriter. Exchange
 * judges the replies for all commands, following multi-line and preliminary ones to their last
 * line. Handlers called during a transfer may set properties, so text in use across an exchange is
 * held in a Snapshot. Address properties are kept twice: folded for the header, plain for the
 * commands.
 */
#include "components/clients/smtp.h"

#include <cstdio>
#include <cstring>

#include "components/clients/address_list.h"
#include "components/clients/body_file.h"
#include "components/clients/dot_stuffing.h"
#include "components/clients/header_folding.h"
#include "components/clients/other_headers.h"
#include "frame/exports.h"
#include "net/connection_rows.h"
#include "net/winsock_library.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr ActionRules kActionRules = {TESSARO_SMTP_ACTION_INTERRUPT,
                                      TESSARO_SMTP_ACTION_RAW_COMMAND,
                                      kSmtpBusy,
                                      kSmtpBusyText,
                                      TESSARO_SMTP_ACTION_RAW_COMMAND,
                                      {kSmtpLineBreak, kSmtpCommandLineBreakText}};
constexpr ClientReports kClientReports = {TESSARO_SMTP_PROTOCOL_TRACE, TESSARO_SMTP_ERROR,
                                          kSmtpConnectionError,        kSmtpConnectedNote,
                                          kSmtpDisconnectedNote,       kSmtpConnectFailedFormat,
                                          kSmtpDisconnectedFormat};
// The first characters of a reply line: the code and the separator.
constexpr size_t kReplyPrefix = 4;

// "250-SIZE" announces a further line, while "250 OK" or a bare "250" is the last one.
bool IsContinuation(const char* line, size_t n) {
    return n >= kReplyPrefix && line[3] == '-';
}

// A copy that stays valid while the host rewrites the property from inside an event.
struct Snapshot {
    TextValue text;
    // Must stay declared after text: members are initialised in the order of their declaration,
    // and ok comes from a call on text.
    bool ok;
    explicit Snapshot(const TextValue& from) : ok(text.Assign(from.c_str(), from.size())) {}
};

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool SMTP::Initialize() {
    if (!DOVAre::Initialize()) return false;
    return SetUpLineClient(kActionRules, kClientReports, kSmtpPort);
}

void SMTP::Destroy() {
    // Each TextValue member of the class must be listed here; one that belongs to the message must
    // be in ClearMessage as well.
    for (TextValue* text :
         {&attachedFile_, &bcc_, &cc_, &date_, &from_, &helloDomain_, &bodyText_, &otherHeaders_,
          &replyTo_, &subject_, &to_, &errorText_, &fromPlain_, &toPlain_, &ccPlain_, &bccPlain_})
        text->Free();
    DOVAre::Destroy();
}

int SMTP::OnSendProgress(int32_t bytesSent) {
    // sendingBody_ is set only while SendBodyText or SendAttachedFile runs, so progress reported
    // during plain commands raises no Transfer.
    if (sendingBody_ && bytesSent != 0) Raise(TESSARO_SMTP_TRANSFER, {EventParam::Int(bytesSent)});
    return 0;
}

// --- actions ---------------------------------------------------------------------------------

int SMTP::Perform(int action) {
    switch (action) {
        case TESSARO_SMTP_ACTION_CONNECT:
            return Connect();
        case TESSARO_SMTP_ACTION_DISCONNECT:
            return Disconnect();
        case TESSARO_SMTP_ACTION_RESET:
            // Works on the stored properties alone: nothing is sent, and no connection is needed.
            // The server's own transaction is reset by the RSET in SendMessage.
            ClearMessage();
            return 0;
        default:
            break;
    }
    // The actions below talk to the server, so they connect on demand, hello included. Connect,
    // Disconnect and Reset have returned by now.
    if (!Connected())
        if (const int code = Connect()) return code;
    switch (action) {
        case TESSARO_SMTP_ACTION_SEND:
            // The four sending actions differ only in the verb that opens the transaction; the
            // checks, the recipients and the data are the same.
            return SendMessage("MAIL");
        case TESSARO_SMTP_ACTION_SEND_AND_MAIL:
            return SendMessage("SAML");
        case TESSARO_SMTP_ACTION_SEND_OR_MAIL:
            return SendMessage("SOML");
        case TESSARO_SMTP_ACTION_SEND_TO_TERMINAL:
            return SendMessage("SEND");
        case TESSARO_SMTP_ACTION_EXPAND: {
            Snapshot to(toPlain_);
            if (!to.ok) return kOutOfMemory;
            // The flag spans just this exchange, so continuation lines of other commands, such as
            // the EHLO answer, raise no Expansion.
            expanding_ = true;
            const int code = Exchange("EXPN", to.text.c_str());
            expanding_ = false;
            return code;
        }
        case TESSARO_SMTP_ACTION_VERIFY: {
            Snapshot to(toPlain_);
            if (!to.ok) return kOutOfMemory;
            if (const int code = Exchange("VRFY", to.text.c_str())) return code;
            const size_t n = ReplyLength();
            // Skips the code and its separator: "250 box" leaves "box". A reply of four characters
            // or fewer leaves an empty text.
            const char* rest = n > kReplyPrefix ? ReplyText() + kReplyPrefix : "";
            // Both copies are replaced, because to_ goes into the header and toPlain_ into the
            // recipient commands; they have to name the same recipients.
            return to_.Assign(rest) && toPlain_.Assign(rest) ? 0 : kOutOfMemory;
        }
        case TESSARO_SMTP_ACTION_RAW_COMMAND: {
            Snapshot command(RawCommand());
            if (!command.ok) return kOutOfMemory;
            return Exchange(command.text.c_str());
        }
        default:
            return 0;
    }
}

int SMTP::Exchange(const char* verb, const char* argument, const char* lead, int32_t leadLength) {
    // lead is data that goes out ahead of the command; only the end of a message uses it.
    int code = Command(verb, argument, nullptr, lead, leadLength);
    for (;;) {
        if (code != 0) return code;
        const char* line = ReplyText();
        const size_t n = ReplyLength();
        // A continuation line never decides the outcome, whatever its code; the first line without
        // the dash does.
        if (IsContinuation(line, n)) {
            if (expanding_) Raise(TESSARO_SMTP_EXPANSION, {EventParam::Str(line + kReplyPrefix)});
            code = NextReply();
            continue;
        }
        switch (line[0]) {
            // A 1xx reply is preliminary, so the loop waits for the one that settles the command.
            case '1':
                code = NextReply();
                continue;
            case '2':
            // 3xx counts as success because DATA is answered with 354, the go-ahead for the
            // message.
            case '3':
                return 0;
            default:
                return Refused();
        }
    }
}

int SMTP::Refused() {
    // SendRecipients reads errorText_ again after the exchange has returned, so the text is kept
    // in a member.
    if (!errorText_.Assign(ReplyText(), ReplyLength())) return kOutOfMemory;
    return Fail(kSmtpRefused, errorText_.c_str());
}

int SMTP::Connect() {
    if (!Connected()) {
        Note(kSmtpConnectingNote);
        if (const int code = ConnectAndWait()) return code;
        // Without a verb nothing is sent; this reads and judges the greeting with which the server
        // opens the session.
        if (const int code = Exchange(nullptr)) return code;
    }
    // A name found here is stored in the property, so later connects use it again, and Reset does
    // not clear it. If the lookup fails, the hello goes out with an empty name.
    if (helloDomain_.empty()) {
        char name[kLocalHostTextLength + 1] = {};
        if (Winsock().gethostname(name, sizeof name) == 0) {
            // gethostname may fill the buffer without ending it when the name is too long, so the
            // last byte is set by hand.
            name[kLocalHostTextLength] = 0;
            if (!helloDomain_.Assign(name)) return kOutOfMemory;
        }
    }
    if (useExtendedHello_ != 0) {
        const int code = Exchange("EHLO", helloDomain_.c_str());
        // Any refusal falls back to HELO; an interrupt still ends the action.
        if (code == 0 || code == kInterrupted) return code;
        // Removes the error that the failed EHLO left, so that a successful HELO does not end with
        // it still set.
        ClearLastError();
    }
    return Exchange("HELO", helloDomain_.c_str());
}

int SMTP::Disconnect() {
    if (!Connected()) return 0;
    const int code = Exchange("QUIT");
    if (code != 0) Note(kSmtpForcingNote);
    // The connection is closed even when QUIT failed; the code of QUIT is still returned.
    CloseAndWait();
    return code;
}

void SMTP::ClearMessage() {
    // HelloDomain and the extended hello setting describe the client and not the message, so they
    // stay.
    for (TextValue* text :
         {&from_, &to_, &cc_, &bcc_, &date_, &subject_, &replyTo_, &otherHeaders_, &bodyText_,
          &attachedFile_, &fromPlain_, &toPlain_, &ccPlain_, &bccPlain_})
        text->Clear();
}

int SMTP::SendMessage(const char* verb) {
    if (from_.empty()) return Fail(kSmtpNoSender, kSmtpNoSenderText);
    if (to_.empty()) return Fail(kSmtpNoRecipient, kSmtpNoRecipientText);
    // Addresses come from the unfolded values, so none holds a line break; each is checked
    // for its length before any traffic.
    Snapshot from(fromPlain_), to(toPlain_), cc(ccPlain_), bcc(bccPlain_);
    if (!from.ok || !to.ok || !cc.ok || !bcc.ok) return kOutOfMemory;
    const AddressText sender = SenderAddress(from.text.c_str());
    if (sender.length > kMaxAddressLength)
        return Fail(kSmtpAddressTooLong, kSmtpAddressTooLongText);
    for (const Snapshot* list : {&to, &cc, &bcc}) {
        const int bad = ForEachAddress(list->text.c_str(), [](const char*, size_t n) {
            // A value other than 0 ends the walk over the list, so the first address that is too
            // long is enough.
            return n > kMaxAddressLength ? kSmtpAddressTooLong : 0;
        });
        if (bad) return Fail(kSmtpAddressTooLong, kSmtpAddressTooLongText);
    }

    // A body file that cannot be read is found out before the transaction starts.
    if (!attachedFile_.empty() && !BodyFileReadable(attachedFile_.c_str()))
        return Fail(kFileOpenFailed, kSmtpBodyFileOpenFailedText);

    // Drops whatever an earlier send left open on this connection, for instance a sender whose
    // recipient was then refused.
    if (const int code = Exchange("RSET")) return code;
    TextValue mail;
    bool ok = mail.Append(verb) && mail.Append(" FROM:");
    // A raw sender is sent as it stands; any other is put in angle brackets, as in "MAIL
    // FROM:<box>".
    if (sender.raw)
        ok = ok && mail.Append(sender.data, sender.length);
    else
        ok = ok && mail.Append("<") && mail.Append(sender.data, sender.length) && mail.Append(">");
    if (!ok) return kOutOfMemory;
    if (const int code = Exchange(mail.c_str())) return code;

    // A refused To or Cc recipient ends the send before DATA, so no part of the message has gone
    // out yet. Only the Bcc list is tolerant.
    if (const int code = SendRecipients(to.text.c_str(), false)) return code;
    if (const int code = SendRecipients(cc.text.c_str(), false)) return code;
    if (const int code = SendRecipients(bcc.text.c_str(), true)) return code;
    if (const int code = Exchange("DATA")) return code;

    MessageWriter out(*this);
    if (const int code = SendData(out)) {
        // The server is inside the message and would take whatever follows as part of it:
        // the connection goes, and the unfinished message with it.
        CloseAndWait();
        return code;
    }
    // The data's last block and the final dot leave in one write.
    return Exchange(".", nullptr, out.Pending(), out.PendingLength());
}

int SMTP::SendData(MessageWriter& out) {
    if (const int code = SendHeader(out)) return code;
    // Worked out before SendBodyText, whose events may set BodyText anew. An empty text counts as
    // ending a line, because the header before it ends with an empty one. After "abc" the file
    // goes on in the middle of a line, which SendAttachedFile has to know.
    const bool textEndsLine = bodyText_.empty() || bodyText_.c_str()[bodyText_.size() - 1] == '\n';
    if (!bodyText_.empty())
        if (const int code = SendBodyText(out)) return code;
    if (!attachedFile_.empty())
        if (const int code = SendAttachedFile(out, textEndsLine)) return code;
    // Needed even if the body does not end its last line: "abc" followed directly by the dot would
    // read as "abc." and the message would never end.
    return out.Write(kCrLf, 2);
}

int SMTP::SendRecipients(const char* list, bool tolerant) {
    return ForEachAddress(list, [&](const char* address, size_t n) {
        TextValue rcpt;
        if (!rcpt.Append("RCPT TO:<") || !rcpt.Append(address, n) || !rcpt.Append(">"))
            return kOutOfMemory;
        const int code = Exchange(rcpt.c_str());
        // Only a refusal by the server is passed over. Lost connections, interrupts and lack of
        // memory still stop the list.
        if (code == kSmtpRefused && tolerant) {
            // A blind copy the server refuses does not stop the message.
            OnError(kSmtpRefused, errorText_.c_str());
            return 0;
        }
        return code;
    });
}

int SMTP::SendHeader(MessageWriter& out) {
    TextValue header;
    bool ok = header.Append("To: ") && header.Append(to_.c_str()) && header.Append("\r\nFrom: ") &&
              header.Append(from_.c_str());
    // Each entry brings the CR LF that ends the line before it, so an empty property leaves no
    // gap; the CR LF after the loop ends the last line.
    const struct {
        const char* name;
        const TextValue* value;
    } optional[] = {{"\r\nSubject: ", &subject_},
                    {"\r\nReply-To: ", &replyTo_},
                    {"\r\nDate: ", &date_},
                    {"\r\nCc: ", &cc_}};
    for (const auto& line : optional)
        if (ok && !line.value->empty())
            ok = header.Append(line.name) && header.Append(line.value->c_str());
    ok = ok && header.Append(kCrLf);
    if (ok && !otherHeaders_.empty())
        ok = NormaliseOtherHeaders(otherHeaders_) && header.Append(otherHeaders_.c_str());
    ok = ok && header.Append(kCrLf);
    if (!ok) return kOutOfMemory;
    // The host's further header lines go out verbatim except for a leading dot, which would
    // otherwise be taken for stuffing or, alone, for the end of the data.
    TextValue stuffed;
    if (!StoreDotStuffed(stuffed, header.c_str())) return kOutOfMemory;
    return out.Write(stuffed.c_str(), stuffed.size());
}

int SMTP::SendBodyText(MessageWriter& out) {
    // The loop below walks through this copy while its events let the host change BodyText.
    Snapshot body(bodyText_);
    if (!body.ok) return kOutOfMemory;
    Raise(TESSARO_SMTP_START_TRANSFER);
    sendingBody_ = true;
    // BodyText went through StoreStuffed when it was set, so its pieces are written without
    // further stuffing.
    const char* p = body.text.c_str();
    int32_t left = static_cast<int32_t>(body.text.size());
    int code = 0;
    while (left > 0 && code == 0) {
        const int32_t piece = left < kBodyTextPieceSize ? left : kBodyTextPieceSize;
        code = out.Write(p, static_cast<size_t>(piece));
        // Carries the size of this piece, not a running total.
        if (code == 0) Raise(TESSARO_SMTP_TRANSFER, {EventParam::Int(piece)});
        p += piece;
        left -= piece;
    }
    // Reached after a failed write too, so the flag cannot stay set for later commands.
    // EndTransfer is raised only on success.
    sendingBody_ = false;
    if (code == 0) Raise(TESSARO_SMTP_END_TRANSFER);
    return code;
}

int SMTP::SendAttachedFile(MessageWriter& out, bool lineStart) {
    Snapshot name(attachedFile_);
    if (!name.ok) return kOutOfMemory;
    Raise(TESSARO_SMTP_START_TRANSFER);
    sendingBody_ = true;
    const int code = SendBodyFile(out, name.text.c_str(), lineStart, [this](int32_t total) {
        if (total != 0) Raise(TESSARO_SMTP_TRANSFER, {EventParam::Int(total)});
    });
    sendingBody_ = false;
    // SendMessage has already tried the file, but it can disappear during the commands in between.
    // The failure then falls inside the message, and SendMessage closes the connection.
    if (code == kFileOpenFailed) return Fail(kFileOpenFailed, kSmtpBodyFileOpenFailedText);
    if (code == 0) Raise(TESSARO_SMTP_END_TRANSFER);
    return code;
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> SMTP::Properties() {
    using R = Rows<SMTP>;
    using N = ConnectionRows<SMTP>;
    using S = SMTP;
    // Used for header values that are only shown. From, To, Cc and Bcc use the variant that also
    // keeps the plain text, from which the addresses are taken.
    constexpr auto kFolded = &StoreFolded<SMTP>;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::Action(TESSARO_SMTP_ACTION),
        R::Bool<&S::useExtendedHello_>(TESSARO_SMTP_USE_EXTENDED_HELLO, "UseExtendedHello",
                                       DefaultValue(-1), Wrapping()),
        R::Text<&S::attachedFile_>(TESSARO_SMTP_ATTACHED_FILE, "AttachedFile"),
        R::Text<&S::bcc_, &StoreFoldedKeepingPlain<SMTP, &S::bccPlain_>>(TESSARO_SMTP_BCC, "Bcc"),
        R::Text<&S::cc_, &StoreFoldedKeepingPlain<SMTP, &S::ccPlain_>>(TESSARO_SMTP_CC, "Cc"),
        N::Command(TESSARO_SMTP_COMMAND),
        R::Text<&S::date_, kFolded>(TESSARO_SMTP_DATE, "Date"),
        R::Text<&S::from_, &StoreFoldedKeepingPlain<SMTP, &S::fromPlain_>>(TESSARO_SMTP_FROM,
                                                                           "From"),
        R::Text<&S::helloDomain_>(TESSARO_SMTP_HELLO_DOMAIN, "HelloDomain", DefaultText(""),
                                  OneLine({kSmtpLineBreak, kSmtpHelloDomainLineBreakText})),
        N::ServerReply(TESSARO_SMTP_SERVER_REPLY),
        N::LocalHost(TESSARO_SMTP_LOCAL_HOST),
        N::RemotePort(TESSARO_SMTP_REMOTE_PORT, kSmtpPort),
        N::RemoteHost(TESSARO_SMTP_REMOTE_HOST),
        R::Int<&S::maxHeaderLength_>(TESSARO_SMTP_MAX_HEADER_LENGTH, "MaxHeaderLength",
                                     DefaultValue(kDefaultMaxHeaderLength), Wrapping()),
        R::Text<&S::bodyText_, &StoreStuffed<SMTP>>(TESSARO_SMTP_BODY_TEXT, "BodyText"),
        R::Text<&S::otherHeaders_>(TESSARO_SMTP_OTHER_HEADERS, "OtherHeaders"),
        R::Text<&S::replyTo_, kFolded>(TESSARO_SMTP_REPLY_TO, "ReplyTo"),
        N::SocketHandle(TESSARO_SMTP_SOCKET_HANDLE),
        R::Text<&S::subject_, kFolded>(TESSARO_SMTP_SUBJECT, "Subject"),
        R::Text<&S::to_, &StoreFoldedKeepingPlain<SMTP, &S::toPlain_>>(TESSARO_SMTP_TO, "To"),
        TESSARO_WINSOCK_PROPERTIES(SMTP, TESSARO_SMTP_WINSOCK_FIRST),
    };
    // The rows are static, so the span outlives the call.
    return kRows;
}

namespace {

// The types must match the Raise calls: Transfer carries only a byte count here, and Expansion the
// text of one reply line.
const EventDef kEvents[] = {
    {"EndTransfer", {}},
    {"Error", {ParamType::Integer, ParamType::String}},
    {"Expansion", {ParamType::String}},
    {"ProtocolTrace", {ParamType::Integer, ParamType::String}},
    {"StartTransfer", {}},
    {"Transfer", {ParamType::Integer}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* SMTP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(SMTP, tessaro::SMTP)
