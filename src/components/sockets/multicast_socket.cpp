/*
 * Keeps the multicast settings as members and carries them to the socket at two moments.
 * OpenSocket applies the stored values to each newly opened socket, while the setters for group,
 * send interface, time-to-live and loopback also reach a socket that is already active. The
 * receive interface is only stored, and is read by the next join or leave. Addresses are held as
 * inet_addr returns them, with 0 standing for none.
 */
#include "components/sockets/multicast_socket.h"

#include "net/winsock_library.h"

namespace tessaro {
namespace {

constexpr int32_t kLoopbackOn = 1;

// IP_ADD_MEMBERSHIP and IP_DROP_MEMBERSHIP take the group and then the interface.
struct MembershipRequest {
    // Both addresses stay in network byte order, as inet_addr yields them, so they are passed on
    // without conversion.
    uint32_t group;
    uint32_t interfaceAddress;
};
static_assert(sizeof(MembershipRequest) == 8);

constexpr DatagramTexts kMulticastTexts = {
    {kDatagramAlreadyActive, "ZIduz is already Active."},
    {kDatagramNotActive, "ZIduz must be Active for this operation."},
    {},
    {},
    {},
};
constexpr const char* kNotActiveForGroupText =
    "The control must be Active before any join/leave operations may be performed.";

// A dotted address, 0 for an empty or invalid text.
uint32_t DottedAddress(const char* text) {
    if (!text || !*text) return 0;
    const uint32_t address = Winsock().inet_addr(text);
    return address == ws::kInaddrNone ? 0 : address;
}

}  // namespace

MulticastSocket::MulticastSocket() {
    texts_ = &kMulticastTexts;
}

bool MulticastSocket::Initialize() {
    // The base is initialized first, so the values set below are the ones that stand.
    if (!DatagramSocket::Initialize()) return false;
    timeToLive_ = kDefaultMulticastTtl;
    sendInterface_ = 0;
    receiveInterface_ = 0;
    group_ = 0;
    loopback_ = true;
    reuseAddress_ = true;
    return true;
}

int MulticastSocket::OpenSocket(ws::Socket* out) {
    if (const int error = DatagramSocket::OpenSocket(out)) return error;
    // Failures here leave the socket as the system has it: activation goes on.
    const WinsockTable& w = Winsock();
    const ws::Socket s = *out;
    if (sendInterface_ != 0)
        w.setsockopt(s, ws::kIpprotoIp, ws::kIpMulticastIf,
                     reinterpret_cast<const char*>(&sendInterface_), sizeof sendInterface_);
    if (group_ != 0) {
        // The remembered group is joined anew for each socket, because a membership ends when its
        // socket closes.
        const MembershipRequest request{group_, receiveInterface_};
        w.setsockopt(s, ws::kIpprotoIp, ws::kIpAddMembership,
                     reinterpret_cast<const char*>(&request), sizeof request);
    }
    // Widened from 16 bits because the option is passed as a 4-byte integer; the address and size
    // must describe the same variable.
    const int32_t ttl = timeToLive_;
    w.setsockopt(s, ws::kIpprotoIp, ws::kIpMulticastTtl, reinterpret_cast<const char*>(&ttl),
                 sizeof ttl);
    const int32_t loop = loopback_ ? kLoopbackOn : 0;
    w.setsockopt(s, ws::kIpprotoIp, ws::kIpMulticastLoop, reinterpret_cast<const char*>(&loop),
                 sizeof loop);
    return 0;
}

int MulticastSocket::Membership(int option, uint32_t group) {
    const MembershipRequest request{group, receiveInterface_};
    return ApplyOption(ws::kIpprotoIp, option, &request, sizeof request);
}

int MulticastSocket::SetMulticastGroup(const char* text) {
    ClearLastError();
    if (!text || !*text) {
        // Forgotten, not left: a group joined stays joined until the socket closes.
        group_ = 0;
        return 0;
    }
    const bool join = *text == '+', leave = *text == '-';
    // Refused before anything is changed, so a remembered group survives a signed text given while
    // inactive.
    if ((join || leave) && !IsActive()) return Fail(kDatagramNotActive, kNotActiveForGroupText);
    const uint32_t group = DottedAddress(join || leave ? text + 1 : text);
    int error = 0;
    // An invalid address gives group 0 and makes no system call; the result is then 0 and the
    // remembered group is cleared.
    if (group != 0 && IsActive())
        error = Membership(leave ? ws::kIpDropMembership : ws::kIpAddMembership, group);
    group_ = join || leave ? 0 : group;
    return error;
}

const char* MulticastSocket::GetMulticastGroup() {
    return Dotted(group_, groupText_);
}

int MulticastSocket::SetReceiveInterface(const char* text) {
    ClearLastError();
    // Memberships already made are not moved to the new interface.
    receiveInterface_ = DottedAddress(text);
    return 0;
}

const char* MulticastSocket::GetReceiveInterface() {
    return Dotted(receiveInterface_, receiveInterfaceText_);
}

int MulticastSocket::SetSendInterface(const char* text) {
    ClearLastError();
    sendInterface_ = DottedAddress(text);
    // Storing 0 leaves an open socket's interface as it is; the next OpenSocket then skips the
    // option.
    return sendInterface_ != 0 ? ApplyOption(ws::kIpprotoIp, ws::kIpMulticastIf, &sendInterface_,
                                             sizeof sendInterface_)
                               : 0;
}

const char* MulticastSocket::GetSendInterface() {
    return Dotted(sendInterface_, sendInterfaceText_);
}

int MulticastSocket::SetTimeToLive(uint16_t ttl) {
    ClearLastError();
    timeToLive_ = ttl;
    return ApplyOption(ws::kIpprotoIp, ws::kIpMulticastTtl, ttl);
}

int MulticastSocket::SetLoopback(bool on) {
    ClearLastError();
    loopback_ = on;
    // The requested value is stored first and corrected only on failure. If the read-back fails
    // too, the requested value remains.
    const int error = ApplyOption(ws::kIpprotoIp, ws::kIpMulticastLoop, on ? kLoopbackOn : 0);
    if (error != 0) {
        const WinsockTable& w = Winsock();
        int32_t actual = 0;
        int length = sizeof actual;
        if (w.getsockopt(socket_, ws::kIpprotoIp, ws::kIpMulticastLoop,
                         reinterpret_cast<char*>(&actual), &length) == 0)
            loopback_ = actual != 0;
    }
    return error;
}

}  // namespace tessaro
