/*
 * Builds the property table through which a host reads and sets the multicast socket, and exports
 * the component. Rows shared with other datagram components come from DatagramRows, while
 * loopback, group, interfaces and time to live bind straight to MulticastSocket's getters and
 * setters. Setters therefore run as soon as Init applies a default, so a new row's position
 * matters as well as its content.
 */
#include "components/sockets/ziduz.h"

#include "frame/exports.h"
#include "net/datagram_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> ZIduz::Properties() {
    using R = Rows<ZIduz>;
    using N = DatagramRows<ZIduz>;
    using M = MulticastSocket;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::ReceiveEnabled(TESSARO_ZIDUZ_RECEIVE_ENABLED),
        N::Active(TESSARO_ZIDUZ_ACTIVE),
        N::SendData(TESSARO_ZIDUZ_SEND_DATA),
        N::ReceiveBufferSize(TESSARO_ZIDUZ_RECEIVE_BUFFER_SIZE),
        N::LocalHost(
            TESSARO_ZIDUZ_LOCAL_HOST,
            {kDatagramLocalHostBusy, "Cannot change the LocalHost while ZIduz is Active."}),
        N::LocalPort(
            TESSARO_ZIDUZ_LOCAL_PORT,
            {kDatagramLocalPortBusy, "Cannot change the LocalPort while ZIduz is Active."}),
        R::Bound<&M::Loopback, &M::SetLoopback>(TESSARO_ZIDUZ_LOOPBACK, "Loopback",
                                                ParamType::Boolean),
        N::MaxPacketSize(
            TESSARO_ZIDUZ_MAX_PACKET_SIZE,
            {kDatagramMaxPacketSizeBusy, "Cannot change MaxPacketSize while ZIduz is Active."}),
        R::Bound<&M::GetMulticastGroup, &M::SetMulticastGroup>(
            TESSARO_ZIDUZ_MULTICAST_GROUP, "MulticastGroup", ParamType::String, DefaultText("")),
        N::SendBufferSize(TESSARO_ZIDUZ_SEND_BUFFER_SIZE),
        R::Bound<&M::GetReceiveInterface, &M::SetReceiveInterface>(
            TESSARO_ZIDUZ_RECEIVE_INTERFACE, "ReceiveInterface", ParamType::String),
        N::RemoteHost(TESSARO_ZIDUZ_REMOTE_HOST),
        N::RemotePort(TESSARO_ZIDUZ_REMOTE_PORT),
        R::Bound<&M::GetSendInterface, &M::SetSendInterface>(TESSARO_ZIDUZ_SEND_INTERFACE,
                                                             "SendInterface", ParamType::String),
        N::ReuseAddress(TESSARO_ZIDUZ_REUSE_ADDRESS),
        N::SocketHandle(TESSARO_ZIDUZ_SOCKET_HANDLE),
        R::Bound<&M::TimeToLive, &M::SetTimeToLive>(
            TESSARO_ZIDUZ_TIME_TO_LIVE, "TimeToLive", ParamType::Integer,
            DefaultValue(kDefaultMulticastTtl), Range(0, 0xFFFF, {})),
        TESSARO_WINSOCK_PROPERTIES(ZIduz, TESSARO_ZIDUZ_WINSOCK_FIRST),
    };
    // The table has static storage, so the returned span stays valid after the call.
    return kRows;
}

// The event numbers published for this component must equal the shared datagram ones, because the
// hooks it has in common with the UDP component raise those. A renumbering on either side stops
// the build here instead of delivering the wrong event.
static_assert(TESSARO_ZIDUZ_DATA_IN == kDatagramDataInEvent &&
              TESSARO_ZIDUZ_ERROR == kDatagramErrorEvent &&
              TESSARO_ZIDUZ_SEND_READY == kDatagramSendReadyEvent);

}  // namespace tessaro

// Stands outside the namespace, hence the qualified class name.
TESSARO_DEFINE_EXPORTS(ZIduz, tessaro::ZIduz)
