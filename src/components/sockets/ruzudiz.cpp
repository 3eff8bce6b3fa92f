/*
 * Describes the UDP component to the host: its property table, a check of its event numbers and
 * its exports. The rows come from DatagramRows, bound to this class and given the public property
 * numbers, and some also carry the code and text for a change refused while active. Sending,
 * receiving and raising events are left to the base classes.
 */
#include "components/sockets/ruzudiz.h"

#include "frame/exports.h"
#include "net/datagram_rows.h"
#include "tessaro/tessaro.h"

namespace tessaro {

// --- properties ------------------------------------------------------------------------------

std::span<const PropertyRow> RUZUdiz::Properties() {
    using N = DatagramRows<RUZUdiz>;
    // Table order is also the order in which Init applies the defaults.
    static constexpr PropertyRow kRows[] = {
        N::ReceiveEnabled(TESSARO_RUZUDIZ_RECEIVE_ENABLED),
        N::Active(TESSARO_RUZUDIZ_ACTIVE),
        N::SendData(TESSARO_RUZUDIZ_SEND_DATA),
        N::DontRoute(TESSARO_RUZUDIZ_DONT_ROUTE),
        N::ReceiveBufferSize(TESSARO_RUZUDIZ_RECEIVE_BUFFER_SIZE),
        N::LocalHost(
            TESSARO_RUZUDIZ_LOCAL_HOST,
            {kDatagramLocalHostBusy, "Cannot change LocalHost while the control is Active."}),
        N::LocalPort(TESSARO_RUZUDIZ_LOCAL_PORT,
                     {kDatagramLocalPortBusy,
                      "You cannot change the LocalPort while the control is Active."}),
        N::MaxPacketSize(TESSARO_RUZUDIZ_MAX_PACKET_SIZE,
                         {kDatagramMaxPacketSizeBusy,
                          "Cannot change MaxPacketSize while the control is Active."}),
        N::SendBufferSize(TESSARO_RUZUDIZ_SEND_BUFFER_SIZE),
        N::RemoteHost(TESSARO_RUZUDIZ_REMOTE_HOST),
        N::RemotePort(TESSARO_RUZUDIZ_REMOTE_PORT),
        N::ReuseAddress(TESSARO_RUZUDIZ_REUSE_ADDRESS),
        N::SocketHandle(TESSARO_RUZUDIZ_SOCKET_HANDLE),
        N::UseConnection(TESSARO_RUZUDIZ_USE_CONNECTION,
                         {kDatagramUseConnectionBusy,
                          "Cannot change UseConnection option while the control is Active."}),
        TESSARO_WINSOCK_PROPERTIES(RUZUdiz, TESSARO_RUZUDIZ_WINSOCK_FIRST),
    };
    // The span only refers to the rows, so the table must be static to outlive this call.
    return kRows;
}

// DatagramComponent raises events by its own numbers 1, 2 and 3. If the public constants differed,
// a host would take one event for another, so a mismatch stops the build.
static_assert(TESSARO_RUZUDIZ_DATA_IN == kDatagramDataInEvent &&
              TESSARO_RUZUDIZ_ERROR == kDatagramErrorEvent &&
              TESSARO_RUZUDIZ_SEND_READY == kDatagramSendReadyEvent);

}  // namespace tessaro

TESSARO_DEFINE_EXPORTS(RUZUdiz, tessaro::RUZUdiz)
