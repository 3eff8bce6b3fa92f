// The TCP server through its exports: properties, identifiers, the host's answer to a request,
// disconnecting, routing and the slot limit, against plain loopback clients.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../voziru/loopback_peer.h"
#include "peer.h"
#include "server_fixture.h"

namespace tessaro::test {
namespace {

constexpr int32_t kOpened = TESSARO_VUZUVIRI_CONNECTION_OPENED;
constexpr int32_t kRequest = TESSARO_VUZUVIRI_CONNECTION_REQUEST;
constexpr int32_t kDataIn = TESSARO_VUZUVIRI_DATA_IN;
constexpr int32_t kClosed = TESSARO_VUZUVIRI_CONNECTION_CLOSED;
constexpr int32_t kError = TESSARO_VUZUVIRI_ERROR;

// Reads a fresh instance before anything is set; -1 is the handle and 0 the port while no
// listening socket exists.
TEST(VUZuviriProperties, Defaults) {
    Server s;
    ASSERT_NE(s.handle, nullptr);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE), 2048);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_SEND_BUFFER_SIZE), 2048);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_MAX_LINE_SIZE), 2048);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_KEEP_ALIVE), 0);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LINGER), 1);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LISTENING), 0);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LOCAL_PORT), 0);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_SOCKET_HANDLE), -1);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED), 1);
    EXPECT_EQ(s.Error(), "") << "Init leaves no error behind";
    // The arguments are property, value, index: the send count of connection 1 can be read but not
    // written, and the refusal is the same as for a number that names no writable property.
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LAST_SEND_COUNT, 5, 1), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(s.Set(25, 0), TESSARO_UNKNOWN_PROPERTY);
    // Server-wide values are only stored.
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE, 4096), 0);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE), 4096);
}

// Tries each per-connection property with four bad indexes, 4 * (8 + 4) = 48 refused calls, while
// connection 1 stays open to show that none of them touches it.
TEST(VUZuviriProperties, PerConnectionPropertiesRefuseBadIndex) {
    Server s;
    LoopbackClient client;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    ASSERT_EQ(s.Accept(client, port), 1);
    const int32_t readable[] = {
        TESSARO_VUZUVIRI_RECEIVE_ENABLED,   TESSARO_VUZUVIRI_LAST_SEND_COUNT,
        TESSARO_VUZUVIRI_CONNECTION_SOCKET, TESSARO_VUZUVIRI_IS_CONNECTED,
        TESSARO_VUZUVIRI_LINE_TERMINATOR,   TESSARO_VUZUVIRI_LOCAL_ADDRESS,
        TESSARO_VUZUVIRI_REMOTE_HOST,       TESSARO_VUZUVIRI_REMOTE_PORT};
    const int32_t writable[] = {TESSARO_VUZUVIRI_RECEIVE_ENABLED, TESSARO_VUZUVIRI_IS_CONNECTED,
                                TESSARO_VUZUVIRI_SEND_DATA, TESSARO_VUZUVIRI_LINE_TERMINATOR};
    // 0 and 2 name no connection (only 1 is open), 996 is beyond every slot.
    for (int32_t index : {0, 2, 996, -1}) {
        for (int32_t id : readable) {
            // A successful write resets the error text, so the message checked below must come
            // from this read and not from the round before.
            ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_KEEP_ALIVE, 0), 0);  // clears the text
            // 99 is a marker: a length of 0 afterwards proves that the refused read wrote it.
            int32_t length = 99;
            EXPECT_EQ(s.Get(id, index, &length), 0) << "property " << id << " index " << index;
            EXPECT_EQ(s.Error(), "Invalid ConnectionId") << "property " << id;
            if (id == TESSARO_VUZUVIRI_LINE_TERMINATOR) {
                EXPECT_EQ(length, 0);
            }
        }
        for (int32_t id : writable) {
            // The text "x" suits only some of these properties, but the index is refused before
            // the value matters.
            EXPECT_EQ(s.SetBytes(id, index, "x"), TESSARO_VUZUVIRI_INVALID_CONNECTION_ID)
                << "property " << id << " index " << index;
            EXPECT_EQ(s.Error(), "Invalid ConnectionId");
        }
    }
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_IS_CONNECTED, 1), 1) << "the open connection still works";
}

// Checks that the address is fixed while listening and free again afterwards.
TEST(VUZuviriProperties, ListeningGuardsTheAddress) {
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LISTENING), 1);
    EXPECT_NE(s.Get(TESSARO_VUZUVIRI_SOCKET_HANDLE), -1);
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LISTENING, 1), TESSARO_VUZUVIRI_ALREADY_LISTENING);
    EXPECT_EQ(s.Error(), "VUZuviri is already listening.");
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LOCAL_PORT, 24999), TESSARO_VUZUVIRI_LOCAL_PORT_BUSY);
    EXPECT_EQ(s.Error(), "Cannot change LocalPort when VUZuviri is Listening.");
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LOCAL_HOST, reinterpret_cast<intptr_t>("")),
              TESSARO_VUZUVIRI_LOCAL_HOST_BUSY);
    EXPECT_EQ(s.Error(), "Cannot change LocalHost when VUZuviri is Listening.");
    // The refused writes must not have replaced the port in use.
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LOCAL_PORT), port);

    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LISTENING, 0), 0);
    EXPECT_EQ(s.Error(), "");
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_SOCKET_HANDLE), -1);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LOCAL_PORT), 0) << "no stored port and no listening socket";
    // Once listening has stopped the port can be written, and it then reads back without a socket.
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LOCAL_PORT, port), 0);
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LOCAL_PORT), port);
}

// Opens 1, 2 and 3, closes the middle one and expects the next client to get 2 rather than 4.
TEST(VUZuviri, IdentifiersAreTheLowestFree) {
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient c1, c2, c3, c4;
    ASSERT_EQ(s.Accept(c1, port), 1);
    ASSERT_EQ(s.Accept(c2, port), 2);
    ASSERT_EQ(s.Accept(c3, port), 3);

    // Every accepted connection was asked for first, with Accept arriving as true.
    ASSERT_EQ(s.Count(kRequest), 3u);
    // Value 0 of the request event is the Accept flag; a host that leaves it alone accepts.
    EXPECT_EQ(s.rec.Last(kRequest)->values[0], 1);
    const RecordedEvent* opened = s.rec.Last(kOpened);
    // ConnectionOpened carries the id, a status code and its description, in that order.
    EXPECT_EQ(opened->values[1], 0);
    EXPECT_EQ(opened->bytes[2], "OK");

    EXPECT_EQ(s.Str(TESSARO_VUZUVIRI_REMOTE_HOST, 2), "127.0.0.1");
    // The server's remote port has to be the client's own local port, which ties id 2 to c2 and
    // not to a neighbour.
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_REMOTE_PORT, 2), c2.LocalPort());
    EXPECT_EQ(s.Str(TESSARO_VUZUVIRI_LOCAL_ADDRESS, 2), "127.0.0.1");
    EXPECT_NE(s.Get(TESSARO_VUZUVIRI_CONNECTION_SOCKET, 1),
              s.Get(TESSARO_VUZUVIRI_CONNECTION_SOCKET, 2));

    c2.Close();
    // The server notices the close only while it is pumped, and the identifier is not free before
    // that.
    ASSERT_TRUE(s.PumpUntil([&] { return s.ClosedCount(2) == 1; }));
    const RecordedEvent* closed = s.rec.Last(kClosed);
    EXPECT_EQ(closed->values[1], 0);
    EXPECT_EQ(closed->bytes[2], "OK");
    EXPECT_EQ(s.Accept(c4, port), 2) << "the freed identifier is handed out again";
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_IS_CONNECTED, 3), 1);
}

// Sends once from the server, then has the client send two whole lines and an unfinished one.
TEST(VUZuviri, DataFlowsBothWays) {
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient c;
    ASSERT_EQ(s.Accept(c, port), 1);
    ASSERT_EQ(s.SetBytes(TESSARO_VUZUVIRI_LINE_TERMINATOR, 1, "\r\n"), 0);
    int32_t length = 0;
    // The text comes back as a pointer with a separate length, so the string is built from both.
    const char* terminator =
        reinterpret_cast<const char*>(s.Get(TESSARO_VUZUVIRI_LINE_TERMINATOR, 1, &length));
    ASSERT_EQ(length, 2);
    EXPECT_EQ(std::string(terminator, 2), "\r\n");

    ASSERT_EQ(s.SetBytes(TESSARO_VUZUVIRI_SEND_DATA, 1, "hello client"), 0) << s.Error();
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LAST_SEND_COUNT, 1), 12);
    std::string got;
    // The comma drops the result of Receive; only the number of collected bytes, 12 for "hello
    // client", ends the wait.
    ASSERT_TRUE(s.PumpUntil([&] { return c.Receive(&got), got.size() >= 12; }));
    EXPECT_EQ(got, "hello client");

    ASSERT_TRUE(c.Send("one\r\ntwo\r\nthr"));
    // "thr" has no terminator yet, so it must not show up until the close.
    ASSERT_TRUE(s.PumpUntil([&] { return s.DataOf(1) == "one|two"; })) << s.DataOf(1);
    c.Close();
    ASSERT_TRUE(s.PumpUntil([&] { return s.ClosedCount(1) == 1; }));
    EXPECT_EQ(s.DataOf(1), "one|two|thr(partial)") << "the partial line arrives before the close";
    const RecordedEvent* data = s.rec.Last(kDataIn);
    // The length counts the three bytes of "thr".
    EXPECT_EQ(data->lengths[1], 3);
}

// The callback overwrites the Accept flag with 0, and the server must then drop the connection
// without opening it.
TEST(VUZuviri, HostRefusesThroughConnectionRequest) {
    Server s;
    bool refuse = true;
    s.rec.answer = [&](const RecordedEvent& e, intptr_t* values) -> intptr_t {
        if (e.number == kRequest && refuse) values[0] = 0;
        return 0;
    };
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient refused;
    ASSERT_TRUE(refused.Connect(port));
    std::string got;
    ASSERT_TRUE(s.PumpUntil([&] { return !refused.Receive(&got); }))
        << "the refused connection is closed at once";
    // The extra rounds give a late ConnectionOpened or ConnectionClosed the chance to appear
    // before the events are counted.
    s.PumpRounds(5);
    ASSERT_EQ(s.rec.events.size(), 1u) << "nothing but the request is raised";
    EXPECT_EQ(s.rec.events[0].number, kRequest);

    // The callback captured the flag by reference, so this changes its next answer.
    refuse = false;
    LoopbackClient accepted;
    EXPECT_EQ(s.Accept(accepted, port), 1) << "a refused connection takes no identifier";
}

// Follows a slot from the host's disconnect, through the time when it is closed but still
// reserved, to its reuse.
TEST(VUZuviri, DisconnectingFreesTheSlotAfterTheNextMessage) {
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient c1, c2, c3;
    ASSERT_EQ(s.Accept(c1, port), 1);
    ASSERT_EQ(s.Accept(c2, port), 2);

    // The arguments are property, value, index: this asks connection 2 to connect.
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_IS_CONNECTED, 1, 2), 104) << "an accepted one cannot connect";
    EXPECT_EQ(s.Error(),
              "Already connected. If you want to reconnect, close the current connection first.");

    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_IS_CONNECTED, 0, 2), 0) << s.Error();
    EXPECT_EQ(s.ClosedCount(2), 1u) << "ConnectionClosed is raised by the write itself";
    // A closed slot and a free one both read as 0; only the error text checked next tells them
    // apart.
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_IS_CONNECTED, 2), 0);
    EXPECT_NE(s.Error(), "Invalid ConnectionId") << "the slot is kept until the next message";
    // 10057 is Winsock's code for a socket that is not connected. An index that names no slot
    // would have given the invalid identifier code instead.
    EXPECT_EQ(s.SetBytes(TESSARO_VUZUVIRI_SEND_DATA, 2, "late"), 10057);
    EXPECT_EQ(s.Error(), "[10057] Socket is not connected");
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_IS_CONNECTED, 0, 2), 0) << "a second disconnect is harmless";

    std::string got;
    ASSERT_TRUE(s.PumpUntil([&] { return !c2.Receive(&got); })) << "the peer sees the close";
    // The read inside the condition is there for the error text it leaves behind, since its result
    // is 0 both before and after the slot is freed.
    EXPECT_TRUE(s.PumpUntil([&] {
        s.Get(TESSARO_VUZUVIRI_IS_CONNECTED, 2);
        return s.Error() == "Invalid ConnectionId";
    })) << "the slot is given back without traffic on other connections";
    EXPECT_EQ(s.ClosedCount(2), 1u) << "closed exactly once";
    EXPECT_EQ(s.Accept(c3, port), 2);

    // Closing the instance resets what is open and raises nothing.
    const size_t before = s.rec.events.size();
    VUZuviri_Close(s.handle);
    // Clearing the handle keeps the fixture's destructor from closing the same instance a second
    // time.
    s.handle = nullptr;
    EXPECT_EQ(s.rec.events.size(), before);
    got.clear();
    bool open = true;
    // No server is left to pump, so the client is read directly until it sees the end, for a
    // bounded number of tries.
    for (int i = 0; i < kPumpRounds && open; ++i) open = c1.Receive(&got);
    EXPECT_FALSE(open);
}

// The host disconnects while the server is still delivering lines from the same connection, so the
// close runs nested inside the DataIn callback.
TEST(VUZuviri, DisconnectFromInsideDataIn) {
    Server s;
    // -1 cannot be mistaken for success, so the later check for 0 also proves that the callback
    // reached the disconnect.
    intptr_t result = -1;
    s.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == kDataIn && e.bytes[1] == "bye")
            result = VUZuviri_Set(s.handle, TESSARO_VUZUVIRI_IS_CONNECTED, e.values[0], 0, 0);
        return 0;
    };
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient c1, c2;
    ASSERT_EQ(s.Accept(c1, port), 1);
    ASSERT_EQ(s.SetBytes(TESSARO_VUZUVIRI_LINE_TERMINATOR, 1, "\n"), 0);
    // One send puts all three lines on the way together, so "never" may already be in the server's
    // hands when "bye" closes the connection.
    ASSERT_TRUE(c1.Send("first\nbye\nnever\n"));
    std::string got;
    ASSERT_TRUE(s.PumpUntil([&] { return !c1.Receive(&got); }));
    EXPECT_EQ(result, 0);
    // What had arrived is still delivered by the close; the close itself happens once.
    EXPECT_EQ(s.DataOf(1).rfind("first|bye", 0), 0u) << s.DataOf(1);
    EXPECT_EQ(s.ClosedCount(1), 1u);
    EXPECT_EQ(s.Accept(c2, port), 1);
}

// The property accepts 0, and the failure surfaces only when a connection is accepted and its line
// buffer is created. The error is raised as an event, yet the connection keeps its id and its data
// still arrives.
TEST(VUZuviri, RefusedLineSizeIsReportedAndTheConnectionStays) {
    Server s;
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_MAX_LINE_SIZE, 0), 0);
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient c;
    ASSERT_EQ(s.Accept(c, port), 1);
    const RecordedEvent* error = s.rec.Last(kError);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->values[0], 0);
    EXPECT_EQ(error->bytes[1], "Can't allocate LineBuffer.");
    ASSERT_TRUE(c.Send("still works"));
    EXPECT_TRUE(s.PumpUntil([&] { return s.DataOf(1) == "still works"; })) << s.DataOf(1);
}

// Two handles 997 apart start on the same entry of the routing table, so a lookup that stopped at
// the first entry would hand one connection's data to the other.
TEST(VUZuviri, SocketsWhoseHandlesDiffer997AreRoutedApart) {
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient first, second;
    ASSERT_EQ(s.Accept(first, port), 1);
    const intptr_t handle = s.Get(TESSARO_VUZUVIRI_CONNECTION_SOCKET, 1);
    // Handles that count up are placed by taking the ones before: the next accepted socket
    // then gets handle + 997.
    const WinsockTable& w = PeerWinsock();
    bool placed = false;
    // Each pass takes a handle and returns it at once. With a first handle of 100 the loop stops
    // after taking 1096, so the next one is 1097, and 1097 % 997 is 100 again.
    for (int i = 0; i < 4 * 997 && !placed; ++i) {
        const ws::Socket taken = w.socket(ws::kAfInet, ws::kSockStream, 0);
        if (taken == ws::kInvalidSocket) break;
        w.closesocket(taken);
        placed = static_cast<intptr_t>(taken) == handle + 996;
        // Past the target there is no way back to it by counting up.
        if (static_cast<intptr_t>(taken) > handle + 996) break;
    }
    if (!placed) GTEST_SKIP() << "this Winsock's handles cannot be placed";
    ASSERT_EQ(s.Accept(second, port), 2);
    // The placing is only an expectation, so the handle is checked and the test skipped if
    // something else took it.
    if (s.Get(TESSARO_VUZUVIRI_CONNECTION_SOCKET, 2) != handle + 997)
        GTEST_SKIP() << "the accepted socket did not get the placed handle";

    ASSERT_TRUE(first.Send("to one"));
    ASSERT_TRUE(second.Send("to two"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.DataOf(1) == "to one" && s.DataOf(2) == "to two"; }))
        << s.DataOf(1) << " / " << s.DataOf(2);
    // Removing the first connection leaves a deleted entry where the search for the second begins;
    // that search must carry on past it.
    first.Close();
    ASSERT_TRUE(s.PumpUntil([&] { return s.ClosedCount(1) == 1; }));
    ASSERT_TRUE(second.Send("again"));
    EXPECT_TRUE(s.PumpUntil([&] { return s.DataOf(2) == "to two|again"; })) << s.DataOf(2);
    EXPECT_EQ(s.ClosedCount(2), 0u);
}

// Keeps the pointers read for connection 1, reads the same properties of connection 2, and only
// then compares the first texts. A single buffer shared by both connections would by then hold the
// second one's text.
TEST(VUZuviri, TextsReadForOneConnectionOutliveReadsForAnother) {
    Server s;
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_LISTENING, 1), 0) << s.Error();  // on every address
    const auto port = static_cast<uint16_t>(s.Get(TESSARO_VUZUVIRI_LOCAL_PORT));
    LoopbackClient a, b;
    const size_t before = s.Count(kOpened);
    // The fixture's Accept uses default addresses, so the connects are made by hand; four
    // different loopback addresses make each local and remote text distinct.
    ASSERT_TRUE(a.Connect(port, "127.0.0.1", "127.0.0.2"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.Count(kOpened) > before; }));
    ASSERT_TRUE(b.Connect(port, "127.0.0.3", "127.0.0.4"));
    ASSERT_TRUE(s.PumpUntil([&] { return s.Count(kOpened) > before + 1; }));
    ASSERT_EQ(s.SetBytes(TESSARO_VUZUVIRI_LINE_TERMINATOR, 1, "\r\n"), 0);
    ASSERT_EQ(s.SetBytes(TESSARO_VUZUVIRI_LINE_TERMINATOR, 2, "#"), 0);

    int32_t length = 0;
    auto text = [&](int32_t id, int32_t index) {
        return reinterpret_cast<const char*>(s.Get(id, index, &length));
    };
    const char* remote1 = text(TESSARO_VUZUVIRI_REMOTE_HOST, 1);
    const char* local1 = text(TESSARO_VUZUVIRI_LOCAL_ADDRESS, 1);
    const char* terminator1 = text(TESSARO_VUZUVIRI_LINE_TERMINATOR, 1);
    EXPECT_STREQ(text(TESSARO_VUZUVIRI_REMOTE_HOST, 2), "127.0.0.4");
    EXPECT_STREQ(text(TESSARO_VUZUVIRI_LOCAL_ADDRESS, 2), "127.0.0.3");
    EXPECT_STREQ(text(TESSARO_VUZUVIRI_LINE_TERMINATOR, 2), "#");
    EXPECT_STREQ(remote1, "127.0.0.2");
    EXPECT_STREQ(local1, "127.0.0.1");
    EXPECT_STREQ(terminator1, "\r\n");
    // This compares the pointers themselves, not the characters they point to.
    EXPECT_EQ(text(TESSARO_VUZUVIRI_LINE_TERMINATOR, 1), terminator1)
        << "read again unchanged, the pointer stays";
}

// Checks the sizes on the sockets themselves and then streams enough data to show whether small
// buffers slow the transfer down.
TEST(VUZuviri, AcceptedConnectionsStartWithTheServersBufferSizesAndNeverStall) {
    Server s;
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE, 4096), 0);
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_SEND_BUFFER_SIZE, 8192), 0);
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    const WinsockTable& w = PeerWinsock();
    auto option = [&](intptr_t socket, int name) {
        // -1 remains if the call writes nothing, so a failed query cannot pass for a size.
        int32_t value = -1;
        int size = sizeof value;
        w.getsockopt(static_cast<ws::Socket>(socket), ws::kSolSocket, name,
                     reinterpret_cast<char*>(&value), &size);
        return value;
    };
    // Set before the listen, where the connections' handshakes take them from.
    EXPECT_EQ(option(s.Get(TESSARO_VUZUVIRI_SOCKET_HANDLE), ws::kSoRcvBuf), 4096);
    EXPECT_EQ(option(s.Get(TESSARO_VUZUVIRI_SOCKET_HANDLE), ws::kSoSndBuf), 8192);
    LoopbackClient c;
    ASSERT_EQ(s.Accept(c, port), 1);
    EXPECT_EQ(option(s.Get(TESSARO_VUZUVIRI_CONNECTION_SOCKET, 1), ws::kSoRcvBuf), 4096);

    size_t received = 0;
    s.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == kDataIn) received += static_cast<size_t>(e.lengths[1]);
        return 0;
    };
    // 4 << 20 is 4,194,304 bytes, 1024 times the receive buffer; at 4096 bytes a second that would
    // take 1024 seconds, far beyond the limit of 20.
    const std::string data(4 << 20, 'u');
    size_t sent = 0;
    // A stalled stream trickles in at a few kilobytes a second and misses the limit.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received < data.size() && std::chrono::steady_clock::now() < limit) {
        // The client does not block and may take only part of the rest or nothing, so sending and
        // pumping alternate on one thread.
        if (sent < data.size()) sent += c.SendSome(data.data() + sent, data.size() - sent);
        VUZuviri_DoEvents(s.handle);
    }
    EXPECT_EQ(received, data.size());
}

// Listening again must succeed while an old connection still occupies the port, yet a second live
// listener must be turned away.
TEST(VUZuviri, ListensAgainOnThePortItsConnectionsUsed) {
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient c;
    ASSERT_EQ(s.Accept(c, port), 1);
    // The server closes first, so the connection waits in TIME_WAIT on the server's port.
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_IS_CONNECTED, 0, 1), 0);
    std::string got;
    ASSERT_TRUE(s.PumpUntil([&] { return !c.Receive(&got); }));
    c.Close();
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_LISTENING, 0), 0);
    // The first port was chosen by the system and is not kept after listening stops, so it is
    // written explicitly.
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_LOCAL_PORT, port), 0);
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LISTENING, 1), 0) << s.Error();

    Server second;
    second.Set(TESSARO_VUZUVIRI_LOCAL_HOST, reinterpret_cast<intptr_t>("127.0.0.1"));
    ASSERT_EQ(second.Set(TESSARO_VUZUVIRI_LOCAL_PORT, port), 0);
    // 10048 is Winsock's code for an address already in use.
    EXPECT_EQ(second.Set(TESSARO_VUZUVIRI_LISTENING, 1), 10048) << "a second listener";
    LoopbackClient d;
    // The first server must still receive new clients after the second one's failed attempt; id 1
    // is free again by then.
    EXPECT_EQ(s.Accept(d, port), 1);
}

// Fills the fast connection before any pumping, then measures how much of it is read before a few
// bytes from the slow one get their turn.
TEST(VUZuviri, OneFastConnectionDoesNotStarveAnother) {
    Server s;
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_RECEIVE_BUFFER_SIZE, 1 << 20), 0);
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    LoopbackClient fast, slow;
    ASSERT_EQ(s.Accept(fast, port), 1);
    ASSERT_EQ(s.Accept(slow, port), 2);
    // As much as the buffers hold, before the server reads any of it.
    const std::string block(1 << 20, 'f');
    size_t queued = 0;
    // At most 16 MB are offered; a send that takes less than a whole block means the buffers are
    // full.
    for (int i = 0; i < 16; ++i) {
        const size_t n = fast.SendSome(block.data(), block.size());
        queued += n;
        if (n < block.size()) break;
    }
    // With less than one block queued, the comparison with half of it would say little about
    // fairness.
    ASSERT_GE(queued, block.size());
    // The other connection's ping goes out when the first data arrives.
    size_t fastBytes = 0;
    size_t fastBeforePing = 0;
    bool pinged = false;
    bool pingArrived = false;
    s.rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number != kDataIn) return 0;
        if (e.values[0] == 1) {
            fastBytes += static_cast<size_t>(e.lengths[1]);
            // A ping that could not be sent leaves the flag false, so the next piece of fast data
            // tries again.
            if (!pinged) pinged = slow.Send("ping");
        } else if (!pingArrived) {
            // Freezes the count at the first data from connection 2, so later fast data does not
            // change the measurement.
            pingArrived = true;
            fastBeforePing = fastBytes;
        }
        return 0;
    };
    ASSERT_TRUE(s.PumpUntil([&] { return pingArrived; }));
    // With 4 MB queued, for example, the ping must arrive before 2 MB of it have been read.
    EXPECT_LT(fastBeforePing, queued / 2)
        << "the ping waited until " << fastBeforePing << " of " << queued << " bytes were read";
}

TEST(VUZuviriProperties, LocalPortBeyondSixteenBitsIsRefused) {
    Server s;
    ASSERT_EQ(s.Set(TESSARO_VUZUVIRI_LOCAL_PORT, 4000), 0);
    // Cut down to sixteen bits, 70000 would become 4464; the write is refused instead and the
    // earlier 4000 stays.
    EXPECT_EQ(s.Set(TESSARO_VUZUVIRI_LOCAL_PORT, 70000), TESSARO_PORT_OUT_OF_RANGE);
    EXPECT_EQ(s.Error(), "LocalPort must be between 0 and 65535.");
    EXPECT_EQ(s.Get(TESSARO_VUZUVIRI_LOCAL_PORT), 4000);
}

// Fills every slot, leaves one more client waiting in the listen queue, and frees a slot in the
// middle to see that client served.
TEST(VUZuviriCapacity, AllSlotsTakenThenTheWaitingConnectionIsAccepted) {
    constexpr int kSlots = TESSARO_VUZUVIRI_MAX_CONNECTIONS;
    std::string why;
    // Both ends of every connection live in this process.
    if (!EnsureDescriptorLimit(2 * kSlots + 200, &why)) GTEST_SKIP() << why;
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 1; i <= kSlots; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>());
        // Expecting exactly i also proves that no identifier is skipped on the way to the limit.
        ASSERT_EQ(s.Accept(*clients.back(), port), i);
    }
    EXPECT_EQ(s.Count(kError), 0u);

    LoopbackClient waiting;
    ASSERT_TRUE(waiting.Connect(port)) << "the listen queue takes it";
    // The kernel has completed the connect, but the server finds no slot for it and says so
    // through an event.
    ASSERT_TRUE(s.PumpUntil([&] { return s.Count(kError) == 1; }));
    const RecordedEvent* error = s.rec.Last(kError);
    EXPECT_EQ(error->values[0], TESSARO_OUT_OF_MEMORY);
    EXPECT_EQ(error->bytes[1], "Out of connection slots.");
    // Further rounds must neither open the waiting client nor repeat the error, whose count is
    // checked again at the end.
    s.PumpRounds(20);
    EXPECT_EQ(s.Count(kOpened), static_cast<size_t>(kSlots)) << "left waiting, not accepted";

    clients[499]->Close();  // connection 500
    ASSERT_TRUE(s.PumpUntil([&] { return s.Count(kOpened) == kSlots + 1u; }))
        << "the waiting connection is accepted once a slot is free";
    EXPECT_EQ(s.ClosedCount(500), 1u);
    EXPECT_EQ(s.LastOpened(), 500);
    ASSERT_TRUE(waiting.Send("late"));
    // DataOf also covers the earlier holder of 500, which sent nothing, so "late" is the complete
    // text.
    EXPECT_TRUE(s.PumpUntil([&] { return s.DataOf(500) == "late"; })) << s.DataOf(500);
    EXPECT_EQ(s.Count(kError), 1u);
}

// All 500 connects are started before the server is pumped at all, so the listen queue has to take
// the burst. The limit asked for is 2 * 500 + 200 = 1200 descriptors, since both ends live in this
// process.
TEST(VUZuviriCapacity, BurstOfFiveHundredConnectsIsServedAtOnce) {
    constexpr int kBurst = 500;
    std::string why;
    if (!EnsureDescriptorLimit(2 * kBurst + 200, &why)) GTEST_SKIP() << why;
    Server s;
    const uint16_t port = s.Listen();
    ASSERT_NE(port, 0) << s.Error();
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < kBurst; ++i) {
        clients.push_back(std::make_unique<LoopbackClient>());
        ASSERT_TRUE(clients.back()->StartConnect(port));
    }
    // Connects the listen queue dropped are tried again after a second, then three, ...
    EXPECT_TRUE(s.PumpUntil([&] { return s.Count(kOpened) == kBurst; }))
        << s.Count(kOpened) << " of " << kBurst << " served";
    // A connect that ran out of slots would have raised an error event.
    EXPECT_EQ(s.Count(kError), 0u);
}

}  // namespace
}  // namespace tessaro::test
