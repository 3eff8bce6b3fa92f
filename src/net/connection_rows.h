// The property rows every stream component states alike: the remote end, the local end, the
// socket and its options, and the command/response engine's reply and local file. A component
// names them in its own table with its own numbers.
#pragma once

#include <cstdint>

#include "frame/property_table.h"
#include "net/dovare.h"
#include "net/tcp_connection.h"

namespace tessaro {

template <class C>
struct ConnectionRows {
    using R = Rows<C>;
    using T = TcpConnection;

    static constexpr PropertyRow RemoteHost(int32_t id) {
        return R::template Bound<&T::GetRemoteHost, &T::SetRemoteHost>(
            id, "RemoteHost", ParamType::String, DefaultText(""));
    }
    static constexpr PropertyRow RemotePort(int32_t id, uint16_t port) {
        FieldRules rules;
        rules.refusal = {kPortOutOfRange, kRemotePortOutOfRangeText};
        return R::template Bound<&T::RemotePort, &T::SetRemotePort>(
            id, "RemotePort", ParamType::Integer, DefaultValue(port), rules);
    }
    static constexpr PropertyRow LocalPort(int32_t id) {
        FieldRules rules;
        rules.refusal = {kPortOutOfRange, kLocalPortOutOfRangeText};
        return R::template Bound<&T::GetLocalPort, &T::SetLocalPort>(
            id, "LocalPort", ParamType::Integer, DefaultValue(0), rules);
    }
    static constexpr PropertyRow LocalHost(int32_t id) {
        return R::template Bound<&SocketWindow::GetLocalHost>(id, "LocalHost", ParamType::String);
    }
    static constexpr PropertyRow MaxLineSize(int32_t id, uint16_t size) {
        FieldRules rules;
        rules.refusal = {kMaxLineSizeInvalid, kMaxLineSizeInvalidText};
        return R::template Bound<&T::MaxLineSize, &T::SetMaxLineSize>(
            id, "MaxLineSize", ParamType::Integer, DefaultValue(size), rules);
    }
    static constexpr PropertyRow SocketHandle(int32_t id) {
        return R::template Bound<&T::SocketHandle>(id, "SocketHandle", ParamType::Integer);
    }
    // The application clients' Action (reads the running action) and Command (write only).
    static constexpr PropertyRow Action(int32_t id) {
        return R::template Bound<&DOVAre::CurrentAction, &DOVAre::StartAction>(id, "Action",
                                                                               ParamType::Integer);
    }
    static constexpr PropertyRow Command(int32_t id) {
        return R::template Bound<nullptr, &DOVAre::StartCommand>(id, "Command", ParamType::String);
    }
    static constexpr PropertyRow ServerReply(int32_t id) {
        return R::template Bound<&DOVAre::ReplyText>(id, "ServerReply", ParamType::String);
    }
    static constexpr PropertyRow LocalFile(int32_t id) {
        return R::template Bound<&DOVAre::LocalFile, &DOVAre::SetLocalFile>(
            id, "LocalFile", ParamType::String, DefaultText(""));
    }
};

}  // namespace tessaro
