// The property rows every datagram component states alike. A component names them in its own
// table with its own numbers and its own refusal texts.
#pragma once

#include <cstdint>

#include "frame/property_table.h"
#include "net/datagram_socket.h"
#include "net/tcp_connection.h"

namespace tessaro {

// Builds constexpr property rows that tie an id chosen by component C to the getters, setters or
// fields of its DatagramSocket base. Rows that take a Refusal are locked while the socket is open,
// because their values must match what activation did with them. The other settings either apply
// to the open socket at once, wait for the next activation, or are refused by their own setters.
template <class C>
struct DatagramRows {
    using R = Rows<C>;
    using D = DatagramSocket;

    // States no default: Initialize sets the flag to true, and so does closing the socket.
    static constexpr PropertyRow ReceiveEnabled(int32_t id) {
        return R::template Bound<&D::ReceiveEnabled, &D::SetReceiveEnabled>(id, "ReceiveEnabled",
                                                                            ParamType::Boolean);
    }
    static constexpr PropertyRow Active(int32_t id) {
        return R::template Bound<&D::IsActive, &D::SetActive>(id, "Active", ParamType::Boolean);
    }
    // Write only: there is no getter, and each write sends one datagram.
    static constexpr PropertyRow SendData(int32_t id) {
        return R::template Bound<nullptr, &D::Send>(id, "SendData", ParamType::Binary);
    }
    static constexpr PropertyRow DontRoute(int32_t id) {
        return R::template Bound<&D::DontRoute, &D::SetDontRoute>(id, "DontRoute",
                                                                  ParamType::Boolean);
    }
    // Needs no lock: the setter stores the size and also applies it to an open socket.
    static constexpr PropertyRow ReceiveBufferSize(int32_t id) {
        return R::template Bound<&D::ReceiveBufferSize, &D::SetReceiveBufferSize>(
            id, "ReceiveBufferSize", ParamType::Integer, DefaultValue(kDefaultDatagramBufferSize));
    }
    static constexpr PropertyRow SendBufferSize(int32_t id) {
        return R::template Bound<&D::SendBufferSize, &D::SetSendBufferSize>(
            id, "SendBufferSize", ParamType::Integer, DefaultValue(kDefaultDatagramBufferSize));
    }
    // The address to bind to; refused while active.
    static constexpr PropertyRow LocalHost(int32_t id, Refusal whileActive) {
        return R::template Bound<&D::GetLocalHost, &SocketWindow::SetLocalHost>(
            id, "LocalHost", ParamType::String, kNoDefault, LockedWhileOpen(whileActive));
    }
    static constexpr PropertyRow LocalPort(int32_t id, Refusal whileActive) {
        // Writes go straight to the field, reads through GetLocalPort. With 0 stored, a read while
        // active therefore gives the port the system chose.
        return R::template Int<&C::localPort_, &D::GetLocalPort>(
            id, "LocalPort", DefaultValue(0),
            LockedWhileOpen(whileActive,
                            Range(0, 0xFFFF, {kPortOutOfRange, kLocalPortOutOfRangeText})));
    }
    static constexpr PropertyRow MaxPacketSize(int32_t id, Refusal whileActive) {
        // Locked because the setter frees the buffer that a running receive loop hands to DataIn.
        return R::template Bound<&D::MaxPacketSize, &D::SetMaxPacketSize>(
            id, "MaxPacketSize", ParamType::Integer, DefaultValue(kDefaultMaxPacketSize),
            LockedWhileOpen(whileActive, Range(0, kMaxMaxPacketSize, {})));
    }
    static constexpr PropertyRow RemoteHost(int32_t id) {
        return R::template Bound<&D::GetRemoteHost, &D::SetRemoteHost>(
            id, "RemoteHost", ParamType::String, DefaultText(""));
    }
    // Needs no lock: SetRemotePort itself refuses, and only when UseConnection is set and the
    // socket is active.
    static constexpr PropertyRow RemotePort(int32_t id) {
        FieldRules rules;
        rules.refusal = {kPortOutOfRange, kRemotePortOutOfRangeText};
        return R::template Bound<&D::RemotePort, &D::SetRemotePort>(
            id, "RemotePort", ParamType::Integer, DefaultValue(0), rules);
    }
    static constexpr PropertyRow ReuseAddress(int32_t id, PropertyDefault initial = kNoDefault) {
        // Only the bind step reads this flag, so a change while active waits for the next
        // activation.
        return R::template Bool<&C::reuseAddress_>(id, "ReuseAddress", initial);
    }
    static constexpr PropertyRow SocketHandle(int32_t id) {
        return R::template Bound<&D::SocketHandle>(id, "SocketHandle", ParamType::Integer);
    }
    static constexpr PropertyRow UseConnection(int32_t id, Refusal whileActive) {
        // Locked because the flag picks send or sendto, and recv or recvfrom, which must agree
        // with whether Activate called connect.
        return R::template Bool<&C::useConnection_>(id, "UseConnection", DefaultValue(0),
                                                    LockedWhileOpen(whileActive));
    }
};

}  // namespace tessaro
