/*
 * Turns the action a host writes into one BER-encoded LDAP request on a TCP connection, and turns
 * the bytes that come back into events. PutAction hands the action to the base, which runs it
 * through Perform; that builds the operation in op_, binds first if there is no connection, and
 * lets SendMessage add the identifier and send. On the way in, DataIn collects bytes,
 * DecodeReceived takes whole messages off the stream and MessageIn raises the matching event. Both
 * directions share the attribute table and the connection: requests are built from the rows, and a
 * received search entry is stored in them.
 */
#include "components/directory/ldap.h"

#include <cstdio>

#include "components/directory/ldap_filter.h"
#include "frame/exports.h"
#include "net/connection_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

// The first two values are the same bounds that PutAction tests, so a new action code has to fit
// both places.
constexpr ActionRules kActionRules = {
    TESSARO_LDAP_ACTION_INTERRUPT, TESSARO_LDAP_ACTION_ABANDON, kLdapBusy, kLdapBusyText, -1, {}};

// protocolOp tags of the requests.
constexpr uint8_t kBindRequest = 0x60;
// Without the constructed bit 0x20, because its content is raw bytes rather than nested elements:
// 0x42 is 0x40 (application class) plus 2, while the bind's 0x60 is 0x40 plus 0x20 plus 0. Delete
// and abandon are primitive in the same way.
constexpr uint8_t kUnbindRequest = 0x42;
constexpr uint8_t kSearchRequest = 0x63;
constexpr uint8_t kModifyRequest = 0x66;
constexpr uint8_t kAddRequest = 0x68;
constexpr uint8_t kDeleteRequest = 0x4A;
constexpr uint8_t kModifyRdnRequest = 0x6C;
constexpr uint8_t kCompareRequest = 0x6E;
constexpr uint8_t kAbandonRequest = 0x50;
constexpr uint8_t kSimpleAuthentication = 0x80;
constexpr uint8_t kTrue = 0xFF;
constexpr uint8_t kFalse = 0x00;
// The fixed text takes 24 characters and an int at most 11, so with the terminator 36 bytes are
// the most that can be needed.
constexpr size_t kUnknownResponseTextSize = 48;

// The tag parameter lets the same bytes go out under another type, as the bind does for the
// password.
int AppendText(BerWriter& w, const TextValue& text, uint8_t tag = kBerOctetString) {
    return w.AppendOctetString(text.c_str(), text.size(), tag);
}

int AppendBoolean(BerWriter& w, bool value) {
    const uint8_t content = value ? kTrue : kFalse;
    return w.AppendOctetString(&content, 1, kBerBoolean);
}

// Events carry only the low 16 bits of identifiers and result codes, so 65537 arrives as 1. The
// MessageId and ResultCode properties keep the whole value, and a host that pairs them with events
// must compare the low halves.
int32_t Low16(int32_t v) {
    return v & 0xFFFF;
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool LDAP::Initialize() {
    // The base comes first, since the settings below are made on its state; any failure leaves the
    // component uninitialized for the caller.
    if (!DOVAre::Initialize()) return false;
    SetActionRules(kActionRules);
    // No buffer-size properties, so the system's own sizes (and their tuning) apply.
    KeepSystemBufferSizes(true);
    // 0xFFFF is also the largest length that DataIn's 16-bit parameter can carry, so the block
    // cannot grow without changing that signature.
    if (SetMaxLineSize(kLdapReceiveBlock) != 0) return false;
    remotePort_ = kLdapPort;
    return true;
}

// Own texts go before the base is destroyed. message_ is wiped rather than just cleared, as it
// holds the last request sent.
void LDAP::Destroy() {
    dn_.Free();
    password_.Free();
    newRdn_.Free();
    searchFilter_.Free();
    attributes_.Free();
    resultDescription_.Free();
    resultDn_.Free();
    message_.Wipe();
    DOVAre::Destroy();
}

void LDAP::CloseDone(int code) {
    // The rest of a message that will never be completed.
    received_.Clear();
    // DecodeReceived compares this counter after each message. Without the step, a close from
    // inside an event would go unnoticed and the loop would read on in a stream that was emptied
    // under it.
    ++receivedEpoch_;
    DOVAre::CloseDone(code);
}

void LDAP::OnError(int code, const char* description) {
    RaiseError(code, description);
}

void LDAP::RaiseError(int code, const char* text) {
    Raise(TESSARO_LDAP_ERROR, {EventParam::Int(code), EventParam::Str(text)});
}

// --- actions ---------------------------------------------------------------------------------

int LDAP::PutAction(int32_t action) {
    // An error left by an earlier action must not be taken for this one's.
    ClearLastError();
    if (action < TESSARO_LDAP_ACTION_INTERRUPT || action > TESSARO_LDAP_ACTION_ABANDON)
        return Fail(kLdapInvalidAction, kLdapInvalidActionText);
    // Everything but the interrupt goes through the base's action handling. The interrupt bypasses
    // it because it has to work while another action is still running.
    if (action != TESSARO_LDAP_ACTION_INTERRUPT) return StartAction(action);
    // The request to stop is made before the close, and only if something is running or waiting;
    // an idle object with an open socket is simply closed.
    if (CurrentAction() != 0 || Waiting()) RequestInterrupt();
    if (SocketOpen()) Close(0);
    return 0;
}

void LDAP::ClearResult() {
    resultCode_ = 0;
    resultDescription_.Clear();
    resultDn_.Clear();
}

// Returns 0 once the request is sent. Whether the server accepted it is known only when its
// response raises an event.
int LDAP::Perform(int action) {
    if (action == TESSARO_LDAP_ACTION_BIND) return Bind();
    if (action == TESSARO_LDAP_ACTION_UNBIND) {
        // Unbinding without a connection succeeds and leaves the previous result in place.
        if (!Connected()) return 0;
        ClearResult();
        op_.Clear();
        // The request has no content, so op_ stays empty. The connection is closed even when the
        // send fails, and the send's code is still the one returned.
        const int code = SendMessage(kUnbindRequest, op_, false);
        Close(0);
        return code;
    }
    // Built before the bind that may come first, so that a request that cannot be built sends
    // nothing at all.
    uint8_t tag = 0;
    // op_ keeps the finished request while Bind runs, which is why Bind encodes into a writer of
    // its own. Encoding the bind into op_ would destroy the waiting operation.
    if (const int code = BuildOperation(action, &tag)) return code;
    if (!Connected()) {
        // The operation follows the bind without waiting for its response. On a new object a
        // search without a connection sends the bind as message 1 and the search as message 2, and
        // MessageId then reads 3.
        if (const int code = Bind()) return code;
    }
    ClearResult();
    return SendMessage(tag, op_, false);
}

// On an open connection this sends another bind over the same socket; otherwise it connects first.
// Only the opening is waited for, and the server's verdict comes later as a Result event.
int LDAP::Bind() {
    ClearResult();
    if (!Connected()) {
        // Bytes of an earlier connection must not be read as the start of the new one's first
        // message. The counter moves with the clearing, as in CloseDone.
        received_.Clear();
        ++receivedEpoch_;
        if (const int code = ConnectAndWait()) return code;
    }
    BerWriter bind;
    int code = bind.AppendInteger(kLdapVersion);
    if (code == 0) code = AppendText(bind, dn_);
    if (code == 0) code = AppendText(bind, password_, kSimpleAuthentication);
    if (code == 0) code = SendMessage(kBindRequest, bind, true);
    // Reached on the failure paths too, since the steps above carry the code along instead of
    // returning early: this writer holds the password in the clear.
    bind.Wipe();
    return code;
}

// Puts the identifier and the operation, under its tag, into one sequence. An encoding error at
// any step means nothing is sent.
int LDAP::SendMessage(uint8_t tag, BerWriter& op, bool secret) {
    message_.Clear();
    int code = message_.AppendInteger(messageId_);
    if (code == 0) code = message_.AppendElement(op, tag);
    if (code == 0) code = message_.WrapSequence();
    if (code == 0) {
        // Advanced before the send, so a failed send still uses up its identifier while a failed
        // encoding does not. The unsigned addition makes the largest int32 value wrap instead of
        // overflowing, which matters because the host can set MessageId.
        messageId_ = static_cast<int32_t>(static_cast<uint32_t>(messageId_) + 1);
        code = SendAll(reinterpret_cast<const char*>(message_.Data()),
                       static_cast<int32_t>(message_.Length()));
    }
    // Outside the success branch, so that a partly built or unsent bind is wiped as well.
    if (secret) message_.Wipe();
    return code;
}

// Fills op_ with the content only; SendMessage adds the tag and length. Each step runs only while
// code is 0, so the first error is the one returned, and part_ is scratch space for a nested
// element.
int LDAP::BuildOperation(int action, uint8_t* tag) {
    op_.Clear();
    int code = 0;
    switch (action) {
        case TESSARO_LDAP_ACTION_SEARCH:
            *tag = kSearchRequest;
            code = AppendText(op_, dn_);
            if (code == 0) code = op_.AppendInteger(searchScope_, kBerEnumerated);
            if (code == 0) code = op_.AppendInteger(searchDerefAliases_, kBerEnumerated);
            if (code == 0) code = op_.AppendInteger(searchSizeLimit_);
            if (code == 0) code = op_.AppendInteger(searchTimeLimit_);
            // The request asks for types only, which is the opposite of the property, hence the
            // negation.
            if (code == 0) code = AppendBoolean(op_, !searchReturnValues_);
            if (code == 0)
                code = AppendLdapFilter(searchFilter_.c_str(), searchFilter_.size(), op_);
            // Only the types of the rows are sent, as the list of attributes wanted; their values
            // and modOp play no part in a search. An empty table gives an empty sequence, which is
            // still appended because the element has a fixed place.
            if (code == 0) {
                part_.Clear();
                for (int32_t i = 0; code == 0 && i < attributes_.Count(); ++i)
                    code = AppendText(part_, attributes_.Row(i).type);
            }
            if (code == 0) code = op_.AppendElement(part_, kBerSequence);
            return code;
        case TESSARO_LDAP_ACTION_MODIFY:
            *tag = kModifyRequest;
            return BuildAttributes(true);
        case TESSARO_LDAP_ACTION_ADD:
            *tag = kAddRequest;
            return BuildAttributes(false);
        case TESSARO_LDAP_ACTION_MODIFY_RDN:
            *tag = kModifyRdnRequest;
            code = AppendText(op_, dn_);
            if (code == 0) code = AppendText(op_, newRdn_);
            if (code == 0) code = AppendBoolean(op_, deleteOldRdn_);
            return code;
        case TESSARO_LDAP_ACTION_DELETE:
            *tag = kDeleteRequest;
            // The name itself is the content, with no octet string header inside: for "cn=a" the
            // operation becomes 4A 04 followed by the four characters.
            return op_.AppendBytes(dn_.c_str(), dn_.size()) ? 0 : kOutOfMemory;
        case TESSARO_LDAP_ACTION_COMPARE: {
            *tag = kCompareRequest;
            // A comparison tests one type against one value, so only the first row is used and
            // later rows are ignored.
            const LdapAttributeRow& row = attributes_.Row(0);
            part_.Clear();
            code = AppendText(op_, dn_);
            if (code == 0) code = AppendText(part_, row.type);
            if (code == 0) code = AppendText(part_, row.value);
            if (code == 0) code = op_.AppendElement(part_, kBerSequence);
            return code;
        }
        case TESSARO_LDAP_ACTION_ABANDON: {
            // A primitive INTEGER under its own tag: the content of a plain one.
            *tag = kAbandonRequest;
            uint8_t integerTag = 0;
            part_.Clear();
            code = part_.AppendInteger(abandonMessageId_);
            // Strips the INTEGER header to leave the bare content. For identifier 5, part_ holds
            // 02 01 05, Unwrap leaves 05, and SendMessage sends it as 50 01 05.
            if (code == 0) code = part_.Unwrap(&integerTag);
            if (code == 0 && !op_.AppendBytes(part_.Data(), part_.Length())) code = kOutOfMemory;
            return code;
        }
        // Bind and unbind never get here, because Perform handles them before building.
        default:
            return kLdapInvalidAction;
    }
}

// Rows (mail, a), (no type, b), (cn, c) give mail with the values a and b, and cn with c. For a
// modify, each attribute is also wrapped with the modOp of the row that opened it; modOp on
// untyped rows is ignored.
int LDAP::BuildAttributes(bool modify) {
    // Rows with a type open an attribute; every row's value joins the one being gathered, so
    // untyped rows before the first typed one join the first attribute.
    BerWriter list, values, attribute, change;
    const LdapAttributeRow* open = nullptr;
    auto closeOpen = [&]() -> int {
        // Returns before values is cleared, which is what keeps the values of leading untyped rows
        // for the first attribute. If no row has a type, the list stays empty.
        if (!open) return 0;
        attribute.Clear();
        int code = AppendText(attribute, open->type);
        if (code == 0) code = attribute.AppendElement(values, kBerSet);
        if (code == 0 && modify) {
            change.Clear();
            code = change.AppendInteger(open->modOp, kBerEnumerated);
            if (code == 0) code = change.AppendElement(attribute, kBerSequence);
            if (code == 0) code = list.AppendElement(change, kBerSequence);
        } else if (code == 0) {
            code = list.AppendElement(attribute, kBerSequence);
        }
        // The next attribute must start without the values just written.
        values.Clear();
        return code;
    };
    for (int32_t i = 0; i < attributes_.Count(); ++i) {
        const LdapAttributeRow& row = attributes_.Row(i);
        if (!row.type.empty()) {
            if (const int code = closeOpen()) return code;
            // Points into the table, so the rows must not be resized before the last closeOpen has
            // read the type and modOp.
            open = &row;
        }
        if (const int code = AppendText(values, row.value)) return code;
    }
    // The loop closes an attribute only when the next one begins, so the last is still open here.
    // The name goes into op_ afterwards but stands before the list, as the request needs.
    int code = closeOpen();
    if (code == 0) code = AppendText(op_, dn_);
    if (code == 0) code = op_.AppendElement(list, kBerSequence);
    return code;
}

// --- received messages -----------------------------------------------------------------------

int LDAP::DataIn(char* data, uint16_t length, bool) {
    if (!received_.Append(data, length)) {
        RaiseError(kOutOfMemory, kLdapReceiveOutOfMemoryText);
        return 0;
    }
    // A host that pumps messages from inside an event must not start a second pass.
    if (decoding_) return 0;
    // The pass already running asks the stream again after each message, so on the same connection
    // it also finds bytes appended meanwhile.
    decoding_ = true;
    DecodeReceived();
    decoding_ = false;
    return 0;
}

void LDAP::DecodeReceived() {
    // Remembered once for the whole pass: a changed counter means the stream no longer belongs to
    // the connection this pass began with.
    const uint32_t epoch = receivedEpoch_;
    for (;;) {
        BerBytes message;
        switch (received_.Front(&message)) {
            case LdapStream::Next::More:
                // Compacting waits until no message is in hand, because MessageIn works on a view
                // of bytes inside the stream and moving them would break it.
                received_.Compact();
                return;
            case LdapStream::Next::Broken:
                StreamBroken();
                return;
            case LdapStream::Next::Message:
                // Taken off first; its bytes stay where they are while its events run.
                received_.Pop(message.size());
                MessageIn(message);
                // A hook emptied the stream (the connection closed): nothing is left to read.
                if (epoch != receivedEpoch_) return;
                break;
        }
    }
}

// Once a message's length cannot be made out, the start of the next one cannot be found either, so
// the connection is given up. A whole message with bad content is milder: MessageIn reports it and
// the loop goes on.
void LDAP::StreamBroken() {
    RaiseError(kBerMalformed, kLdapDecodeErrorText);
    received_.Clear();
    ++receivedEpoch_;
    Close(0);
}

void LDAP::StoreResult(const LdapResponse& r) {
    resultCode_ = r.resultCode;
    const char* matched = reinterpret_cast<const char*>(r.matchedDn.data());
    const char* message = reinterpret_cast<const char*>(r.errorMessage.data());
    // The later assignments stand before "&& ok", so the description is stored even if the name
    // failed. A server that sends no text gets the standard text for its code.
    bool ok = resultDn_.Assign(matched, r.matchedDn.size());
    if (r.errorMessage.empty())
        ok = resultDescription_.Assign(LdapResultText(r.resultCode)) && ok;
    else
        ok = resultDescription_.Assign(message, r.errorMessage.size()) && ok;
    if (!ok) RaiseError(kOutOfMemory, kLdapDecodeErrorText);
}

void LDAP::MessageIn(BerBytes message) {
    LdapResponse r;
    if (const int code = DecodeLdapResponse(message, &r)) {
        RaiseError(code, kLdapDecodeErrorText);
        return;
    }
    // The end of a search is a result too and is stored the same way; only the event differs.
    if (IsLdapResult(r.op)) {
        StoreResult(r);
        Raise(r.op == kLdapSearchDone ? TESSARO_LDAP_SEARCH_COMPLETE : TESSARO_LDAP_RESULT,
              {EventParam::Int(Low16(r.messageId)), EventParam::Str(resultDn_.c_str()),
               EventParam::Int(Low16(resultCode_)), EventParam::Str(resultDescription_.c_str())});
        return;
    }
    if (r.op == kLdapSearchEntry) {
        // An entry overwrites ResultDN but leaves the result code and description alone.
        if (!resultDn_.Assign(reinterpret_cast<const char*>(r.objectName.data()),
                              r.objectName.size())) {
            RaiseError(kOutOfMemory, kLdapDecodeErrorText);
            return;
        }
        // The entry lands in the same table that requests are built from, so a host has to set its
        // rows again before the next request that uses them.
        if (const int code = attributes_.Fill(r.attributes)) {
            RaiseError(code, kLdapDecodeErrorText);
            return;
        }
        Raise(TESSARO_LDAP_SEARCH_RESULT,
              {EventParam::Int(Low16(r.messageId)), EventParam::Str(resultDn_.c_str())});
        return;
    }
    char text[kUnknownResponseTextSize];
    std::snprintf(text, sizeof text, kLdapUnknownResponseFormat, r.op);
    resultCode_ = kLdapUnknownResponse;
    // With no memory for the text, an empty one is reported rather than that of an earlier result.
    if (!resultDescription_.Assign(text)) resultDescription_.Clear();
    RaiseError(kLdapUnknownResponse, resultDescription_.c_str());
}

// --- the attribute table ---------------------------------------------------------------------

bool LDAP::ValidRow(int32_t index) {
    if (index >= 0 && index < attributes_.Count()) return true;
    Fail(kLdapInvalidIndex, kLdapInvalidIndexText);
    return false;
}

int LDAP::SetAttrCount(int32_t count) {
    // The limits of 0 and kLdapMaxAttributes are declared with the AttrCount row in Properties.
    attributes_.Resize(count);
    return 0;
}

int32_t LDAP::GetAttrModOp(int32_t index) {
    return ValidRow(index) ? attributes_.Row(index).modOp : 0;
}

int LDAP::SetAttrModOp(int32_t index, int32_t op) {
    if (!ValidRow(index)) return kLdapInvalidIndex;
    attributes_.Row(index).modOp = op;
    return 0;
}

const char* LDAP::GetAttrType(int32_t index) {
    return ValidRow(index) ? attributes_.Row(index).type.c_str() : nullptr;
}

int LDAP::SetAttrType(int32_t index, const char* text) {
    if (!ValidRow(index)) return kLdapInvalidIndex;
    return attributes_.Row(index).type.Assign(text) ? 0 : kOutOfMemory;
}

const char* LDAP::GetAttrValue(int32_t index) {
    return ValidRow(index) ? attributes_.Row(index).value.c_str() : nullptr;
}

int LDAP::SetAttrValue(int32_t index, const char* text) {
    if (!ValidRow(index)) return kLdapInvalidIndex;
    return attributes_.Row(index).value.Assign(text) ? 0 : kOutOfMemory;
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> LDAP::Properties() {
    using R = Rows<LDAP>;
    using N = ConnectionRows<LDAP>;
    using T = TcpConnection;
    // Rows bound to a getter alone, such as ResultCode, cannot be written. The defaults given here
    // repeat the member initializers in the header (MessageId 1, SearchScope 2), so the two have
    // to be changed together.
    static constexpr PropertyRow kRows[] = {
        R::Int<&LDAP::abandonMessageId_>(TESSARO_LDAP_ABANDON_MESSAGE_ID, "AbandonMessageId"),
        R::Bound<&T::ReceiveEnabled, &T::SetReceiveEnabled>(TESSARO_LDAP_RECEIVE_ENABLED,
                                                            "ReceiveEnabled", ParamType::Boolean),
        R::Bound<&DOVAre::CurrentAction, &LDAP::PutAction>(TESSARO_LDAP_ACTION, "Action",
                                                           ParamType::Integer),
        R::Bound<&LDAP::AttrCount, &LDAP::SetAttrCount>(
            TESSARO_LDAP_ATTR_COUNT, "AttrCount", ParamType::Integer, DefaultValue(0),
            Range(0, kLdapMaxAttributes, {kLdapTooManyAttributes, kLdapTooManyAttributesText})),
        R::Bound<&LDAP::GetAttrModOp, &LDAP::SetAttrModOp>(TESSARO_LDAP_ATTR_MOD_OP, "AttrModOp",
                                                           ParamType::Integer),
        R::Bound<&LDAP::GetAttrType, &LDAP::SetAttrType>(TESSARO_LDAP_ATTR_TYPE, "AttrType",
                                                         ParamType::String),
        R::Bound<&LDAP::GetAttrValue, &LDAP::SetAttrValue>(TESSARO_LDAP_ATTR_VALUE, "AttrValue",
                                                           ParamType::String),
        R::Text<&LDAP::dn_>(TESSARO_LDAP_DN, "DN"),
        R::Bool<&LDAP::deleteOldRdn_>(TESSARO_LDAP_DELETE_OLD_RDN, "DeleteOldRdn"),
        R::Int<&LDAP::messageId_>(TESSARO_LDAP_MESSAGE_ID, "MessageId", DefaultValue(1)),
        R::Text<&LDAP::newRdn_>(TESSARO_LDAP_NEW_RDN, "NewRdn"),
        R::Text<&LDAP::password_>(TESSARO_LDAP_PASSWORD, "Password"),
        R::Bound<&LDAP::ResultCode>(TESSARO_LDAP_RESULT_CODE, "ResultCode", ParamType::Integer),
        R::Bound<&LDAP::ResultDescription>(TESSARO_LDAP_RESULT_DESCRIPTION, "ResultDescription",
                                           ParamType::String),
        R::Bound<&LDAP::ResultDn>(TESSARO_LDAP_RESULT_DN, "ResultDN", ParamType::String),
        R::Int<&LDAP::searchDerefAliases_>(TESSARO_LDAP_SEARCH_DEREF_ALIASES, "SearchDerefAliases"),
        R::Text<&LDAP::searchFilter_>(TESSARO_LDAP_SEARCH_FILTER, "SearchFilter"),
        R::Bool<&LDAP::searchReturnValues_>(TESSARO_LDAP_SEARCH_RETURN_VALUES, "SearchReturnValues",
                                            DefaultValue(1)),
        R::Int<&LDAP::searchScope_>(TESSARO_LDAP_SEARCH_SCOPE, "SearchScope", DefaultValue(2)),
        R::Int<&LDAP::searchSizeLimit_>(TESSARO_LDAP_SEARCH_SIZE_LIMIT, "SearchSizeLimit"),
        R::Int<&LDAP::searchTimeLimit_>(TESSARO_LDAP_SEARCH_TIME_LIMIT, "SearchTimeLimit"),
        N::RemoteHost(TESSARO_LDAP_REMOTE_HOST),
        N::RemotePort(TESSARO_LDAP_REMOTE_PORT, kLdapPort),
        N::LocalHost(TESSARO_LDAP_LOCAL_HOST),
        N::SocketHandle(TESSARO_LDAP_SOCKET_HANDLE),
        TESSARO_WINSOCK_PROPERTIES(LDAP, TESSARO_LDAP_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

// The parameter types must agree in number and order with what the Raise calls above pass, for
// example identifier, name, code and description for Result.
const EventDef kEvents[] = {
    {"Error", {ParamType::Integer, ParamType::String}},
    {"Result", {ParamType::Integer, ParamType::String, ParamType::Integer, ParamType::String}},
    {"SearchComplete",
     {ParamType::Integer, ParamType::String, ParamType::Integer, ParamType::String}},
    {"SearchResult", {ParamType::Integer, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* LDAP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(LDAP, tessaro::LDAP)
