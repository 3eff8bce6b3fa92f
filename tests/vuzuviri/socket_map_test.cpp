// The server's routing table: double hashing over 997 entries, deleted entries, a full table.
#include <gtest/gtest.h>

#include <set>

#include "components/sockets/socket_map.h"

namespace tessaro {
namespace {

// Covers one handle from insert to removal. The refused second insert must leave the first id in
// place, which the lookup giving 3 shows; the invalid socket is refused as kFull even though the
// table is empty.
TEST(SocketMap, InsertFindRemove) {
    SocketMap map;
    uint16_t id = 77;
    EXPECT_EQ(map.Find(5, &id), SocketMap::kNotMapped);
    EXPECT_EQ(id, 77) << "a miss leaves the id alone";
    ASSERT_EQ(map.Insert(5, 3), SocketMap::kMapped);
    EXPECT_EQ(map.Insert(5, 4), SocketMap::kAlreadyMapped);
    ASSERT_EQ(map.Find(5, &id), SocketMap::kMapped);
    EXPECT_EQ(id, 3) << "id 3 is an id, not the not-found code";
    EXPECT_EQ(map.Remove(5), SocketMap::kMapped);
    EXPECT_EQ(map.Remove(5), SocketMap::kNotMapped);
    EXPECT_EQ(map.Find(5, &id), SocketMap::kNotMapped);
    EXPECT_EQ(map.Insert(ws::kInvalidSocket, 1), SocketMap::kFull);
    EXPECT_EQ(map.Find(ws::kInvalidSocket, &id), SocketMap::kNotMapped);
}

// 997 is prime, so stepping by any amount from 1 to 996 reaches all entries before repeating. For
// 1000 the start is 1000 % 997 = 3 and the step 1000 % 991 + 1 = 10, which leads to entry 13.
TEST(SocketMap, ProbeSequenceVisitsEveryEntry) {
    for (ws::Socket s : {ws::Socket{0}, ws::Socket{996}, ws::Socket{991}, ws::Socket{123456}}) {
        std::set<int> seen;
        int index = SocketMap::FirstProbe(s);
        for (int i = 0; i < SocketMap::kSize; ++i) {
            seen.insert(index);
            index = SocketMap::NextProbe(s, index);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(SocketMap::kSize)) << "socket " << s;
    }
    EXPECT_EQ(SocketMap::FirstProbe(1000), 3);
    EXPECT_EQ(SocketMap::NextProbe(1000, 3), (1000 % 991 + 3 + 1) % 997);
}

TEST(SocketMap, CollidingHandlesSurviveDeletion) {
    // Handles a multiple of 997 apart start on the same entry.
    SocketMap map;
    // 10, 1007 and 2004 all leave 10 when divided by 997, but their steps are 11, 17 and 23, so b
    // moves on to entry 27 and c to entry 33.
    const ws::Socket a = 10, b = 10 + 997, c = 10 + 2 * 997;
    ASSERT_EQ(map.Insert(a, 1), SocketMap::kMapped);
    ASSERT_EQ(map.Insert(b, 2), SocketMap::kMapped);
    ASSERT_EQ(map.Insert(c, 3), SocketMap::kMapped);
    uint16_t id = 0;
    ASSERT_EQ(map.Find(b, &id), SocketMap::kMapped);
    EXPECT_EQ(id, 2);
    ASSERT_EQ(map.Remove(a), SocketMap::kMapped);
    ASSERT_EQ(map.Find(c, &id), SocketMap::kMapped) << "a deleted entry must not end the search";
    EXPECT_EQ(id, 3);
    EXPECT_EQ(map.Insert(c, 9), SocketMap::kAlreadyMapped)
        << "reusing the deleted entry must not map c a second time";
    ASSERT_EQ(map.Insert(a, 4), SocketMap::kMapped);
    ASSERT_EQ(map.Find(a, &id), SocketMap::kMapped);
    EXPECT_EQ(id, 4);
}

// The handles run from 3 to 6975 in steps of 7 and fill all 997 entries; 5000 is not among them,
// since 4997 is no multiple of 7.
TEST(SocketMap, FullTable) {
    SocketMap map;
    for (int i = 0; i < SocketMap::kSize; ++i)
        ASSERT_EQ(map.Insert(ws::Socket(i * 7 + 3), uint16_t(i + 1)), SocketMap::kMapped) << i;
    EXPECT_EQ(map.Insert(5000, 1), SocketMap::kFull);
    uint16_t id = 0;
    EXPECT_EQ(map.Find(5000, &id), SocketMap::kNotMapped) << "the search ends after 997 probes";
    for (int i = 0; i < SocketMap::kSize; ++i) {
        ASSERT_EQ(map.Find(ws::Socket(i * 7 + 3), &id), SocketMap::kMapped) << i;
        ASSERT_EQ(id, i + 1);
    }
    // Handle 3503 carried id 501. Its entry becomes the only reusable one, and 5000 must land
    // there.
    ASSERT_EQ(map.Remove(3 + 7 * 500), SocketMap::kMapped);
    EXPECT_EQ(map.Find(5000, &id), SocketMap::kNotMapped);
    EXPECT_EQ(map.Insert(5000, 42), SocketMap::kMapped);
    ASSERT_EQ(map.Find(5000, &id), SocketMap::kMapped);
    EXPECT_EQ(id, 42);
}

}  // namespace
}  // namespace tessaro
