/*
 * Sends SNMP messages built from the control's properties and turns arriving datagrams into
 * events. Setting the Action property runs PutAction, which either resets the fields or has
 * SendMessage open the socket if needed, build the message and send it. In the other direction
 * DataIn parses a datagram and Report raises the event for its kind. Both directions share one
 * object table, so an arriving message replaces the objects prepared for sending, and a host
 * should read them while it handles the event. The property and event tables at the end connect
 * all this to the host.
 */
#include "components/directory/snmp.h"

#include <cstring>

#include "frame/exports.h"
#include "net/datagram_rows.h"
#include "net/winsock_library.h"
#include "tessaro/tessaro.h"

namespace tessaro {
namespace {

constexpr const char* kBroadcastText = "255.255.255.255";
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

// Handed to BuildSnmpMessage as its converter from address text to a number. inet_addr answers in
// network byte order and gives 0xFFFFFFFF for text it cannot read.
uint32_t ParseAddress(const char* text) {
    return Winsock().inet_addr(text);
}

// Four decimal numbers of 0 to 255 joined by dots, and nothing else.
bool IsDottedQuad(const char* text) {
    // Stricter than inet_addr, which also takes short forms such as "10.1". Here that text fails
    // at the third part, where the terminator stands in place of a dot.
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != '.') return false;
        int value = 0, digits = 0;
        // Stopping after four digits keeps value at 9999 or less, so it cannot overflow; the
        // fourth digit is there to make the check below refuse the number.
        for (; *text >= '0' && *text <= '9' && digits < 4; ++text, ++digits)
            value = value * 10 + (*text - '0');
        if (digits == 0 || digits > 3 || value > 255) return false;
    }
    return *text == 0;
}

// Events report these fields as unsigned 16-bit numbers: -1 becomes 65535 and 65537 becomes 1.
int32_t Low16(int32_t v) {
    return v & 0xFFFF;
}

}  // namespace

// --- lifecycle and hooks ---------------------------------------------------------------------

bool SNMP::Initialize() {
    if (!DatagramSocket::Initialize()) return false;
    // A response can be as large as a datagram: none is cut off by a smaller buffer.
    if (SetMaxPacketSize(kMaxMaxPacketSize) != 0) return false;
    // Needs the base class set up first, and gives the fields the same start values as the Reset
    // action.
    Reset();
    return true;
}

void SNMP::Destroy() {
    community_.Free();
    enterprise_.Free();
    receivedCommunity_.Free();
    objects_.Free();
    DatagramSocket::Destroy();
}

void SNMP::OnError(int code, const char* description) {
    Raise(TESSARO_SNMP_ERROR, {EventParam::Int(code), EventParam::Str(description)});
}

void SNMP::OnSendReady() {
    Raise(TESSARO_SNMP_SEND_READY);
}

// --- actions ---------------------------------------------------------------------------------

int SNMP::PutAction(int32_t action) {
    ClearLastError();
    if (action < TESSARO_SNMP_ACTION_RESET || action > TESSARO_SNMP_ACTION_TRAP)
        return Fail(kSnmpInvalidAction, kSnmpInvalidActionText);
    // Handled before action_ is set, since nothing is sent and no action counts as running.
    if (action == TESSARO_SNMP_ACTION_RESET) {
        Reset();
        return 0;
    }
    // Nonzero only while the message is built and sent, which is what ActionRunning and the Action
    // property report. It returns to 0 on failure too, as SendMessage hands its code back instead
    // of leaving early.
    action_ = action;
    const int code = SendMessage(action);
    action_ = 0;
    return code;
}

// Community, RequestId and the socket settings are left alone, so the numbering of requests goes
// on after a reset.
void SNMP::Reset() {
    objects_.Resize(0);
    errorStatus_ = 0;
    errorIndex_ = 0;
    genericTrap_ = 0;
    specificTrap_ = 0;
    timeStamp_ = 0;
    agentAddress_ = 0;
    enterprise_.Clear();
}

int SNMP::SendMessage(int action) {
    if (!IsActive()) {
        // The socket is opened on first use and stays open after the send, so that answers can
        // arrive. A failure that left no text of its own gets the general one.
        if (const int code = SetActive(true)) {
            if (!HasLastError()) SetLastError(kSnmpBuildErrorText);
            return code;
        }
    }
    // Indexed by the action number, so the order must follow the TESSARO_SNMP_ACTION constants.
    // Entry 0 belongs to the reset, which PutAction never passes on.
    static constexpr uint8_t kPdus[] = {
        0, kSnmpGetRequest, kSnmpGetNextRequest, kSnmpSetRequest, kSnmpGetResponse, kSnmpTrap};
    SnmpOutgoing m;
    m.pdu = kPdus[action];
    m.community = community_.c_str();
    m.communityLength = community_.size();
    // A get request asks for values, so each object goes out with the null type. This is written
    // to the table itself: types the host had set are gone afterwards.
    if (action == TESSARO_SNMP_ACTION_GET)
        for (int32_t i = 0; i < objects_.Count(); ++i) objects_.Slot(i).type = kSnmpNull;
    // A version 1 trap has its own header fields in place of the request identifier, error status
    // and error index.
    if (action == TESSARO_SNMP_ACTION_TRAP) {
        m.enterprise = enterprise_.c_str();
        m.agentAddress = agentAddress_;
        m.genericTrap = genericTrap_;
        m.specificTrap = specificTrap_;
        m.timeStamp = timeStamp_;
    } else {
        m.requestId = requestId_;
        m.errorStatus = errorStatus_;
        m.errorIndex = errorIndex_;
    }
    if (const int code = BuildSnmpMessage(m, objects_, message_, &ParseAddress))
        return Fail(code, kSnmpBuildErrorText);
    // Runs after the build, so a message sent with identifier 7 leaves RequestId at 8, while a
    // failed build uses up no number. The sum is done unsigned so that 2147483647 wraps to
    // -2147483648 instead of overflowing a signed value.
    if (action != TESSARO_SNMP_ACTION_TRAP)
        requestId_ = static_cast<int32_t>(static_cast<uint32_t>(requestId_) + 1);
    // A RemotePort of 0 means the standard port for the action. It is filled in for this one send
    // and put back below, so a get followed by a trap still uses 161 and then 162.
    const uint16_t port = remotePort_;
    if (port == 0)
        remotePort_ = action == TESSARO_SNMP_ACTION_TRAP ? kSnmpTrapPort : kSnmpAgentPort;
    const int code = Send(reinterpret_cast<const char*>(message_.Data()),
                          static_cast<int32_t>(message_.Length()));
    remotePort_ = port;
    return code;
}

// --- received messages -----------------------------------------------------------------------

int SNMP::DataIn(char* data, int32_t length, const char* sourceAddress, uint16_t sourcePort) {
    // The identifier and error fields read here travel only in the event and do not change the
    // properties. To answer a request, the host must set RequestId from the event itself.
    SnmpIncoming m;
    const BerBytes datagram(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(length));
    if (const int code = ReadSnmpMessage(datagram, &m, objects_)) {
        OnError(code, kSnmpReceiveErrorText);
        return 0;
    }
    // The community arrives as counted bytes, while the event needs terminated text. It is kept
    // apart from community_, so a received name never becomes the one used for sending.
    if (!receivedCommunity_.Assign(reinterpret_cast<const char*>(m.community.data()),
                                   m.community.size())) {
        OnError(kOutOfMemory, kSnmpReceiveErrorText);
        return 0;
    }
    Report(m, sourceAddress, sourcePort);
    return 0;
}

void SNMP::Report(const SnmpIncoming& m, const char* sourceAddress, uint16_t sourcePort) {
    const EventParam community = EventParam::Str(receivedCommunity_.c_str());
    const EventParam source = EventParam::Str(sourceAddress);
    const EventParam port = EventParam::Int(sourcePort);
    const EventParam id = EventParam::Int(m.requestId);
    switch (m.pdu) {
        case kSnmpGetRequest:
            Raise(TESSARO_SNMP_GET_REQUEST, {id, community, source, port});
            break;
        case kSnmpGetNextRequest:
            Raise(TESSARO_SNMP_GET_NEXT_REQUEST, {id, community, source, port});
            break;
        case kSnmpSetRequest:
            Raise(TESSARO_SNMP_SET_REQUEST, {id, community, source, port});
            break;
        case kSnmpGetResponse:
            Raise(TESSARO_SNMP_GET_RESPONSE, {id, community, EventParam::Int(Low16(m.errorStatus)),
                                              EventParam::Int(Low16(m.errorIndex)), source, port});
            break;
        case kSnmpTrap: {
            ws::InAddr address{};
            // The four bytes are already in network order, so they are copied as they stand.
            std::memcpy(&address.s_addr, m.agentAddress, sizeof address.s_addr);
            // inet_ntoa returns a buffer that later Winsock calls reuse, so its text is copied
            // before the event runs. Sixteen bytes hold the longest address, 15 characters, and
            // the terminator. A local array is used so that the text handed out by GetAgentAddress
            // stays unchanged.
            char agent[sizeof agentAddressText_] = {};
            if (const char* dotted = Winsock().inet_ntoa(address))
                std::strncpy(agent, dotted, sizeof agent - 1);
            Raise(TESSARO_SNMP_TRAP,
                  {community, EventParam::Str(m.enterprise), EventParam::Str(agent),
                   EventParam::Int(Low16(m.genericTrap)), EventParam::Int(Low16(m.specificTrap)),
                   EventParam::Int(m.timeStamp), source, port});
            break;
        }
        default:
            break;
    }
}

// --- the object table ------------------------------------------------------------------------

bool SNMP::KeepsTextOf(int code) const {
    // The number alone cannot tell the two meanings apart, so the stored text decides. LastError
    // may be null and is tested before the comparison.
    return code == kSnmpInvalidIndex && LastError() &&
           std::strcmp(LastError(), kSnmpInvalidIndexText) == 0;
}

// Guards the indexed properties: callers subtract 1 only after this succeeds. With an ObjCount of
// 0 no index passes. The error is recorded here, which lets getters signal failure with just null
// or 0.
bool SNMP::ValidSlot(int32_t index) {
    if (index >= 1 && index <= objects_.Count()) return true;
    Fail(kSnmpInvalidIndex, kSnmpInvalidIndexText);
    return false;
}

// Does not check count itself; the limits 0 to kSnmpMaxObjects stand in the ObjCount row of the
// property table.
int SNMP::SetObjCount(int32_t count) {
    objects_.Resize(count);
    return 0;
}

const char* SNMP::GetObjId(int32_t index) {
    return ValidSlot(index) ? objects_.Slot(index - 1).id.c_str() : nullptr;
}

int SNMP::SetObjId(int32_t index, const char* text) {
    if (!ValidSlot(index)) return kSnmpInvalidIndex;
    return objects_.Slot(index - 1).id.Assign(text) ? 0 : kOutOfMemory;
}

int32_t SNMP::GetObjType(int32_t index) {
    return ValidSlot(index) ? objects_.Slot(index - 1).type : 0;
}

int SNMP::SetObjType(int32_t index, int32_t type) {
    if (!ValidSlot(index)) return kSnmpInvalidIndex;
    // Only the low 16 bits are kept, so 65541 is stored and read back as 5.
    objects_.Slot(index - 1).type = static_cast<uint16_t>(type);
    return 0;
}

// The length is set on both paths, because a binary value may hold zero bytes and cannot be
// measured by its terminator.
intptr_t SNMP::GetObjValue(int32_t index, int32_t* length) {
    if (!ValidSlot(index)) {
        *length = 0;
        return 0;
    }
    const TextValue& value = objects_.Slot(index - 1).value;
    *length = static_cast<int32_t>(value.size());
    return AsValue(value);
}

int SNMP::SetObjValue(int32_t index, intptr_t value, int32_t length) {
    ClearLastError();
    if (!ValidSlot(index)) return kSnmpInvalidIndex;
    // A null value or a length of 0 or less stores an empty value; a negative length must not
    // reach the unsigned conversion.
    const size_t n = value && length > 0 ? static_cast<size_t>(length) : 0;
    return objects_.Slot(index - 1).value.Assign(AsText(value), n) ? 0 : kOutOfMemory;
}

const char* SNMP::GetAgentAddress() {
    // Emptied first, so an unset address, or one that inet_ntoa cannot turn into text, reads as
    // "".
    agentAddressText_[0] = 0;
    if (agentAddress_ != 0)
        if (const char* dotted = Winsock().inet_ntoa(ws::InAddr{agentAddress_}))
            std::strncpy(agentAddressText_, dotted, sizeof agentAddressText_ - 1);
    return agentAddressText_;
}

int SNMP::SetAgentAddress(const char* text) {
    if (!text || !*text) {
        agentAddress_ = 0;
        return 0;
    }
    // inet_addr returns this same number for broadcast and for failure, so broadcast is settled by
    // its text. All four bytes are equal, which makes byte order irrelevant.
    if (std::strcmp(text, kBroadcastText) == 0) {
        agentAddress_ = kBroadcastAddress;
        return 0;
    }
    if (!IsDottedQuad(text)) return Fail(kSnmpNotAnAddress, kSnmpNotAnAddressText);
    agentAddress_ = Winsock().inet_addr(text);
    return 0;
}

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> SNMP::Properties() {
    using R = Rows<SNMP>;
    using N = DatagramRows<SNMP>;
    // Static, because the returned span only points at the rows. A Bound row with a getter alone,
    // such as LocalHost, gives no way to set the property.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&SNMP::CurrentAction, &SNMP::PutAction>(TESSARO_SNMP_ACTION, "Action",
                                                         ParamType::Integer),
        N::Active(TESSARO_SNMP_ACTIVE),
        R::Text<&SNMP::community_>(TESSARO_SNMP_COMMUNITY, "Community",
                                   DefaultText(kSnmpDefaultCommunity)),
        R::Int<&SNMP::errorIndex_>(TESSARO_SNMP_ERROR_INDEX, "ErrorIndex"),
        R::Int<&SNMP::errorStatus_>(TESSARO_SNMP_ERROR_STATUS, "ErrorStatus"),
        N::ReceiveBufferSize(TESSARO_SNMP_RECEIVE_BUFFER_SIZE),
        N::LocalPort(TESSARO_SNMP_LOCAL_PORT, {kDatagramLocalPortBusy, kSnmpLocalPortBusyText}),
        R::Bound<&SNMP::ObjCount, &SNMP::SetObjCount>(
            TESSARO_SNMP_OBJ_COUNT, "ObjCount", ParamType::Integer, DefaultValue(0),
            Range(0, kSnmpMaxObjects, {kSnmpTooManyObjects, kSnmpTooManyObjectsText})),
        R::Bound<&SNMP::GetObjId, &SNMP::SetObjId>(TESSARO_SNMP_OBJ_ID, "ObjId", ParamType::String),
        R::Bound<&SNMP::GetObjType, &SNMP::SetObjType>(TESSARO_SNMP_OBJ_TYPE, "ObjType",
                                                       ParamType::Integer),
        R::Bound<&SNMP::GetObjValue, &SNMP::SetObjValue>(TESSARO_SNMP_OBJ_VALUE, "ObjValue",
                                                         ParamType::Binary),
        N::SendBufferSize(TESSARO_SNMP_SEND_BUFFER_SIZE),
        N::RemoteHost(TESSARO_SNMP_REMOTE_HOST),
        N::RemotePort(TESSARO_SNMP_REMOTE_PORT),
        R::Int<&SNMP::requestId_>(TESSARO_SNMP_REQUEST_ID, "RequestId"),
        N::ReuseAddress(TESSARO_SNMP_REUSE_ADDRESS, DefaultValue(0)),
        R::Bound<&SNMP::GetAgentAddress, &SNMP::SetAgentAddress>(
            TESSARO_SNMP_AGENT_ADDRESS, "AgentAddress", ParamType::String, DefaultText("")),
        R::Text<&SNMP::enterprise_>(TESSARO_SNMP_ENTERPRISE, "Enterprise"),
        R::Int<&SNMP::genericTrap_>(TESSARO_SNMP_GENERIC_TRAP, "GenericTrap"),
        R::Int<&SNMP::specificTrap_>(TESSARO_SNMP_SPECIFIC_TRAP, "SpecificTrap"),
        R::Int<&SNMP::timeStamp_>(TESSARO_SNMP_TIME_STAMP, "TimeStamp"),
        R::Bound<&DatagramSocket::GetLocalHost>(TESSARO_SNMP_LOCAL_HOST, "LocalHost",
                                                ParamType::String),
        N::SocketHandle(TESSARO_SNMP_SOCKET_HANDLE),
        TESSARO_WINSOCK_PROPERTIES(SNMP, TESSARO_SNMP_WINSOCK_FIRST),
    };
    return kRows;
}

namespace {

// Each parameter list must match, in order and type, the values passed to Raise in Report, OnError
// and OnSendReady. GetResponse, for example, carries identifier, community, status, index, source
// and port.
const EventDef kEvents[] = {
    {"GetNextRequest",
     {ParamType::Integer, ParamType::String, ParamType::String, ParamType::Integer}},
    {"GetRequest", {ParamType::Integer, ParamType::String, ParamType::String, ParamType::Integer}},
    {"GetResponse",
     {ParamType::Integer, ParamType::String, ParamType::Integer, ParamType::Integer,
      ParamType::String, ParamType::Integer}},
    {"SendReady", {}},
    {"SetRequest", {ParamType::Integer, ParamType::String, ParamType::String, ParamType::Integer}},
    {"Trap",
     {ParamType::String, ParamType::String, ParamType::String, ParamType::Integer,
      ParamType::Integer, ParamType::Integer, ParamType::String, ParamType::Integer}},
    {"Error", {ParamType::Integer, ParamType::String}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

}  // namespace

const EventTable* SNMP::Events() {
    return &kEventTable;
}

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(SNMP, tessaro::SNMP)
