/*
 * Implements a small component whose properties, actions and events exercise the frame from a
 * test. Property rows bind numbers to getters and setters, and writing the Action property runs
 * DoAction, which raises events, waits, fails or uses the datagram socket. The other properties
 * double as arguments: Int gives the step count or the failure code, Text the datagram to send.
 * The socket must be opened before a send, since opening it fills in the port that the send uses.
 * Arriving datagrams come back through HandleMessage as an event.
 */
#include "test_component.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "frame/exports.h"
#include "frame/property_table.h"
#include "net/messages.h"
#include "net/socket_window.h"
#include "net/winsock_library.h"

namespace tessaro::test {
namespace {

constexpr const char* kTestFailureText = "Test failure.";

class TestComp final : public WithProperties<TestComp, SocketWindow> {
public:
    static std::span<const PropertyRow> Properties();
    static const EventTable* Events();

    void Destroy() override {
        // Resetting the handle after closing lets Destroy run again without closing twice, and
        // makes HandleMessage stop matching notifications for the old socket.
        if (socket_ != ws::kInvalidSocket) Winsock().closesocket(socket_);
        socket_ = ws::kInvalidSocket;
        SocketWindow::Destroy();
    }

    platform::LResult HandleMessage(uint32_t message, platform::WParam wParam,
                                    platform::LParam lParam) override {
        if (message == kMsgDatagramSocket && wParam == socket_) {
            char buffer[512];
            // The bytes are thrown away, but the read matters: Winsock posts no further read
            // notification for the socket until a receive call is made.
            Winsock().recv(socket_, buffer, sizeof buffer, 0);
            Raise(kTeDatagram, {EventParam::Int(ws::SelectEvent(lParam)),
                                EventParam::Int(ws::SelectError(lParam))});
            return 0;
        }
        return SocketWindow::HandleMessage(message, wParam, lParam);
    }

    intptr_t GetInt(int32_t, int32_t*) { return int_; }
    int SetInt(int32_t, intptr_t v, int32_t) {
        ClearLastError();
        int_ = v;
        return 0;
    }
    intptr_t GetFlag(int32_t, int32_t*) { return flag_ ? 1 : 0; }
    int SetFlag(int32_t, intptr_t v, int32_t) {
        ClearLastError();
        flag_ = v != 0;
        return 0;
    }
    // The pointer leads into text_ itself, so the next SetText may invalidate it.
    intptr_t GetText(int32_t, int32_t*) { return reinterpret_cast<intptr_t>(text_.c_str()); }
    int SetText(int32_t, intptr_t v, int32_t) {
        ClearLastError();
        const char* s = reinterpret_cast<const char*>(v);
        text_ = s ? s : "";
        return 0;
    }
    // The length goes back separately because the data may contain NUL bytes and has no
    // terminator.
    intptr_t GetData(int32_t, int32_t* length) {
        *length = static_cast<int32_t>(data_.size());
        return reinterpret_cast<intptr_t>(data_.data());
    }
    int SetData(int32_t, intptr_t v, int32_t length) {
        ClearLastError();
        const char* p = reinterpret_cast<const char*>(v);
        // A null pointer clears the data whatever length says, since the range becomes p to p + 0.
        data_.assign(p, p + (p ? length : 0));
        return 0;
    }
    intptr_t GetReadOnly(int32_t, int32_t*) { return 42; }
    intptr_t GetItem(int32_t index, int32_t*) {
        static constexpr std::array<const char*, 3> kItems = {"zero", "one", "two"};
        ClearLastError();
        // A return of 0 alone does not tell the caller why, so the last error carries the reason:
        // index 2 gives "two", while 3 or -1 sets "Invalid index".
        if (index < 0 || index >= static_cast<int32_t>(kItems.size())) {
            SetLastError("Invalid index");
            return 0;
        }
        return reinterpret_cast<intptr_t>(kItems[index]);
    }
    intptr_t GetLocalHostText(int32_t, int32_t*) {
        return reinterpret_cast<intptr_t>(GetLocalHost());
    }
    int PutLocalHost(int32_t, intptr_t v, int32_t) {
        return SetLocalHost(reinterpret_cast<const char*>(v));
    }
    intptr_t GetPort(int32_t, int32_t*) { return port_; }
    intptr_t GetWindow(int32_t, int32_t*) { return reinterpret_cast<intptr_t>(window_); }

    // The written value selects the action, and the return value is the property write's result,
    // with 0 for success. The last error is cleared first, so an action that sets no text leaves
    // none from an earlier call.
    int DoAction(int32_t, intptr_t action, int32_t) {
        ClearLastError();
        switch (action) {
            case kTcRaiseAll: {
                Raise(kTeEmpty);
                // The NUL in the middle shows whether all three bytes arrive; treating the
                // parameter as a string would stop after 'x'.
                char bin[] = {'x', 0, 'y'};
                Raise(kTeMixed, {EventParam::Int(-5), EventParam::Bool(true),
                                 EventParam::Str("hello"), EventParam::Bin(bin, 3)});
                Raise(kTeEmptyBinary, {EventParam::Bin(bin, 0)});
                char text[] = "abcdef";
                // The event covers "abc" with a NUL after it, which takes the place of the 'd' at
                // text[3] during the call. The buffer therefore needs a writable byte beyond the
                // data.
                Raise(kTeDataNul, {EventParam::BinNul(text, 3)});
                // The byte after the data is restored after the call.
                return text[3] == 'd' ? 0 : 999;
            }
            case kTcWait:
                // With Int at 3 the steps are 1, 2 and 3. If the second wait is interrupted, only
                // step 1 has been raised. Zero or a negative Int succeeds at once, and since int_
                // is read on each pass, a handler that changes it moves the end of the loop.
                for (intptr_t step = 1; step <= int_; ++step) {
                    if (!WaitStep(*this)) return kInterrupted;
                    Raise(kTeStep, {EventParam::Int(step)});
                }
                return 0;
            case kTcInterruptSelf:
                PostInterrupt(*this);
                return 0;
            case kTcFailCode:
                return static_cast<int>(int_);
            case kTcFailText:
                return Fail(160, kTestFailureText);
            case kTcSucceed:
                return 0;
            case kTcOpenDatagram:
                return OpenDatagram();
            case kTcSendDatagram: {
                ws::SockaddrIn to{};
                to.sin_family = ws::kAfInet;
                // port_ is kept in host order, as the Port property reports it, so it is converted
                // here and back in OpenDatagram.
                to.sin_port = Winsock().htons(static_cast<uint16_t>(port_));
                to.sin_addr.s_addr = Winsock().inet_addr("127.0.0.1");
                int n = Winsock().sendto(socket_, text_.data(), static_cast<int>(text_.size()), 0,
                                         reinterpret_cast<ws::Sockaddr*>(&to), sizeof to);
                return n < 0 ? SetErrorCode(Winsock().WSAGetLastError()) : 0;
            }
            default:
                return kUnknownProperty;
        }
    }

private:
    // Binds to port 0 so that the system picks a free port, then asks getsockname which one it
    // was. A failure returns the Winsock code without setting a text; a socket that was already
    // created stays in socket_ until Destroy closes it.
    int OpenDatagram() {
        const WinsockTable& w = Winsock();
        socket_ = w.socket(ws::kAfInet, ws::kSockDgram, 0);
        if (socket_ == ws::kInvalidSocket) return w.WSAGetLastError();
        ws::SockaddrIn local{};
        local.sin_family = ws::kAfInet;
        local.sin_addr.s_addr = w.inet_addr("127.0.0.1");
        int length = sizeof local;
        if (w.bind(socket_, reinterpret_cast<ws::Sockaddr*>(&local), sizeof local) != 0 ||
            w.getsockname(socket_, reinterpret_cast<ws::Sockaddr*>(&local), &length) != 0 ||
            w.WSAAsyncSelect(socket_, window_, kMsgDatagramSocket, ws::kFdRead) != 0)
            return w.WSAGetLastError();
        port_ = w.ntohs(local.sin_port);
        return 0;
    }

    intptr_t int_ = 0;
    bool flag_ = false;
    std::string text_;
    std::vector<char> data_;
    ws::Socket socket_ = ws::kInvalidSocket;
    int port_ = 0;
};

// An event's number is its position counted from 1, so the order must follow TestCompEvent: "Step"
// is the fourth row and kTeStep is 4.
const EventDef kEvents[] = {
    {"Empty", {}},
    {"Mixed", {ParamType::Integer, ParamType::Boolean, ParamType::String, ParamType::Binary}},
    {"EmptyBinary", {ParamType::Binary}},
    {"Step", {ParamType::Integer}},
    {"DataNul", {ParamType::Binary}},
    {"Datagram", {ParamType::Integer, ParamType::Integer}},
};
constexpr EventTable kEventTable = MakeEventTable(kEvents);

std::span<const PropertyRow> TestComp::Properties() {
    using R = Rows<TestComp>;
    using T = TestComp;
    // A row with one accessor is read only, and nullptr in the getter's place makes Action write
    // only. The Winsock rows are numbered from 10, and Window resumes at 16. The array is static
    // because the returned span only refers to it.
    static constexpr PropertyRow kRows[] = {
        R::Bound<&T::GetInt, &T::SetInt>(kTcInt, "Int", ParamType::Integer, DefaultValue(7)),
        R::Bound<&T::GetFlag, &T::SetFlag>(kTcFlag, "Flag", ParamType::Boolean, DefaultValue(1)),
        R::Bound<&T::GetText, &T::SetText>(kTcText, "Text", ParamType::String, DefaultText("abc")),
        R::Bound<&T::GetData, &T::SetData>(kTcData, "Data", ParamType::Binary),
        R::Bound<&T::GetReadOnly>(kTcReadOnly, "ReadOnly", ParamType::Integer),
        R::Bound<&T::GetItem>(kTcItem, "Item", ParamType::String),
        R::Bound<nullptr, &T::DoAction>(kTcAction, "Action", ParamType::Integer),
        R::Bound<&T::GetLocalHostText, &T::PutLocalHost>(kTcLocalHost, "LocalHost",
                                                         ParamType::String),
        R::Bound<&T::GetPort>(kTcPort, "Port", ParamType::Integer),
        TESSARO_WINSOCK_PROPERTIES(TestComp, kTcWinsockFirst),
        R::Bound<&T::GetWindow>(kTcWindow, "Window", ParamType::Integer),
    };
    return kRows;
}
const EventTable* TestComp::Events() {
    return &kEventTable;
}

// The library's own attach runs at load time; linked into a test it runs here, once.
class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ModuleAttach(nullptr); }
    void TearDown() override { ModuleDetach(); }
};
// Registered during static initialization, before the tests start. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
const auto* const kCoreEnvironment = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

}  // namespace
}  // namespace tessaro::test

using tessaro::test::TestComp;
TESSARO_DEFINE_EXPORTS(TestComp, TestComp)
