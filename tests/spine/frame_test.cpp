// The exported functions, property access, event raising and the error convention, driven
// through the test-only component.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recorder.h"
#include "spine_util.h"
#include "test_component.h"

namespace tessaro::test {
namespace {

TEST(Frame, DefaultsPassThroughTheSetters) {
    Instance a;
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(a.Get(kTcInt), 7);
    EXPECT_EQ(a.Get(kTcFlag), 1);
    EXPECT_EQ(a.Str(kTcText), "abc");
    // Creating the instance has already bound Winsock; nothing here asks for it.
    EXPECT_EQ(a.Get(kTcWinsockFirst + TESSARO_WINSOCK_LOADED), 1);
}

TEST(Frame, NullCallbackDropsEvents) {
    Instance a;
    EXPECT_EQ(a.Set(kTcAction, kTcRaiseAll), 0);
}

// The cookie is itself under test, so it cannot lead the callback to a recorder. A global takes
// the value instead.
intptr_t g_lastCookie = 0;
intptr_t TESSARO_CALL RememberCookie(intptr_t cookie, int32_t, int32_t, intptr_t*, int32_t*) {
    g_lastCookie = cookie;
    return 0;
}

TEST(Frame, CookieArrivesUnchanged) {
    // On a 64-bit build the low half of INTPTR_MIN is zero, so a cookie cut to 32 bits would
    // arrive as 0 and fail.
    for (intptr_t cookie : {intptr_t{0}, intptr_t{-1}, intptr_t{0x7fffffff}, INTPTR_MIN}) {
        // None of the cookies has this value, so a callback that never runs is noticed even for
        // cookie 0.
        g_lastCookie = 12345;
        Instance a(cookie, &RememberCookie);
        a.Set(kTcAction, kTcRaiseAll);
        EXPECT_EQ(g_lastCookie, cookie);
    }
}

TEST(Frame, EventParametersAreEncoded) {
    Recorder rec;
    // The letters give the parameter types in order: i for an integer, s for a string, b for a
    // binary.
    rec.Expect(kTeMixed, "iisb");
    rec.Expect(kTeEmptyBinary, "b");
    rec.Expect(kTeDataNul, "b");
    std::string nulSeen;
    rec.answer = [&](const RecordedEvent& e, intptr_t* values) -> intptr_t {
        // Read as a C string, the binary ends after "abc" only if a zero byte follows it while the
        // callback runs. The read has to happen here because that byte is put back afterwards,
        // which the result of the action confirms.
        if (e.number == kTeDataNul) nulSeen = reinterpret_cast<const char*>(values[0]);
        return 0;
    };
    Instance a(rec.Cookie(), &Recorder::Callback);
    ASSERT_EQ(a.Set(kTcAction, kTcRaiseAll), 0) << "byte after binary data not restored";
    ASSERT_EQ(rec.events.size(), 4u);

    const RecordedEvent& empty = rec.events[0];
    EXPECT_EQ(empty.number, kTeEmpty);
    EXPECT_EQ(empty.count, 0);
    // The arrays have one slot more than the count, and it holds zeros. An event without
    // parameters therefore still has one value.
    ASSERT_EQ(empty.values.size(), 1u);
    EXPECT_EQ(empty.values[0], 0);
    EXPECT_EQ(empty.lengths[0], 0);

    const RecordedEvent& mixed = rec.events[1];
    EXPECT_EQ(mixed.count, 4);
    EXPECT_EQ(mixed.values[0], -5);
    EXPECT_EQ(mixed.values[1], 1);
    EXPECT_EQ(mixed.bytes[2], "hello");
    EXPECT_EQ(mixed.bytes[3], std::string("x\0y", 3));
    // Only the binary reports a length. The string "hello" has 0, as its terminator marks the end,
    // and the fifth entry is the closing slot.
    EXPECT_EQ((std::vector<int32_t>(mixed.lengths.begin(), mixed.lengths.end())),
              (std::vector<int32_t>{0, 0, 0, 3, 0}));
    EXPECT_EQ(mixed.values[4], 0);

    const RecordedEvent& bin0 = rec.events[2];
    EXPECT_EQ(bin0.lengths[0], 0);
    EXPECT_NE(bin0.values[0], 0) << "a binary of length 0 still has a valid pointer";

    EXPECT_EQ(nulSeen, "abc");
}

TEST(Frame, GetWritesTheLengthOnlyForBinaries) {
    Instance a;
    // The zero in the second byte shows that the passed length, not a terminator, decides how much
    // is stored.
    const char bytes[] = {1, 0, 2, 3};
    ASSERT_EQ(a.Set(kTcData, reinterpret_cast<intptr_t>(bytes), 4), 0);
    int32_t length = -1;
    auto* p = reinterpret_cast<const char*>(a.Get(kTcData, 0, &length));
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::memcmp(p, bytes, 4), 0);
    EXPECT_NE(a.Get(kTcData, 0, nullptr), 0);  // a null length pointer is fine

    for (int32_t id : {kTcInt, kTcFlag, kTcText, kTcReadOnly}) {
        // The -1 must survive the read: a property that is not a binary leaves the caller's length
        // alone.
        length = -1;
        a.Get(id, 0, &length);
        EXPECT_EQ(length, -1) << "property " << id;
    }
}

TEST(Frame, UnknownAndReadOnlyPropertiesLeaveTheErrorText) {
    Instance a;
    a.Set(kTcInt, 1234);
    // kTcFailCode makes the action fail with the number held in kTcInt. This puts a known text in
    // place for the rejected calls below, which must not replace it.
    ASSERT_EQ(a.Set(kTcAction, kTcFailCode), 1234);
    const std::string before = a.Error();
    EXPECT_EQ(before, "[1234] (no description available)");
    EXPECT_EQ(a.Set(9999, 1), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(a.Set(kTcReadOnly, 1), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(a.Error(), before);
    EXPECT_EQ(a.Get(9999), 0);
    EXPECT_EQ(a.Get(kTcAction), 0);  // write-only reads as 0
    EXPECT_EQ(TestComp_CheckIndex(a.handle, 9999, -3), 0);
    EXPECT_EQ(TestComp_CheckIndex(nullptr, 0, 0), 0);
}

TEST(Frame, ErrorConvention) {
    struct Case {
        intptr_t code;
        const char* text;
    };
    // A code with a known text is shown with its number in front, 301 and 200 have texts without a
    // number, and a code without a text gets the fallback.
    const Case cases[] = {
        {10061, "[10061] Connection refused"},
        {301, "Interrupted."},
        {200, "Out of memory."},
        {104, "[104] (no description available)"},
        {11004, "[11004] Valid name, no data record (check DNS setup)"},
    };
    Instance a;
    // One instance serves all cases, so each failure must also replace the text of the one before.
    for (const Case& c : cases) {
        a.Set(kTcInt, c.code);
        EXPECT_EQ(a.Set(kTcAction, kTcFailCode), c.code);
        EXPECT_EQ(a.Error(), c.text);
    }
    // A text the operation set itself stays.
    EXPECT_EQ(a.Set(kTcAction, kTcFailText), 160);
    EXPECT_EQ(a.Error(), "Test failure.");
    // A successful setter clears the old message.
    EXPECT_EQ(a.Set(kTcAction, kTcSucceed), 0);
    EXPECT_EQ(a.Error(), "");
}

TEST(Frame, ArrayIndexOutOfRangeFailsTheRead) {
    Instance a;
    EXPECT_EQ(a.Str(kTcItem, 1), "one");
    EXPECT_EQ(a.Get(kTcItem, 3), 0);
    EXPECT_EQ(a.Error(), "Invalid index");
    // Index 3 failed with a result of 0, which a valid item could also give, so the error text
    // marks the failure. The next good read clears it.
    EXPECT_EQ(a.Str(kTcItem, 0), "zero");
    EXPECT_EQ(a.Error(), "");
}

TEST(Frame, StringsAreCopiedAndNeverNull) {
    Instance a;
    char text[] = "changing";
    a.Set(kTcText, reinterpret_cast<intptr_t>(text));
    text[0] = 'X';
    EXPECT_EQ(a.Str(kTcText), "changing");
    // A null pointer stores an empty string, so a reader never gets null back.
    a.Set(kTcText, 0);
    EXPECT_EQ(a.Str(kTcText), "");
}

TEST(Frame, CloseAcceptsNullAndRaisesNothing) {
    EXPECT_EQ(TestComp_Close(nullptr), 0);
    Recorder rec;
    // The raw functions are used instead of Instance because the result of Close is checked here.
    // The open datagram socket gives Close something to release, and even that must not reach the
    // callback.
    TessaroInstance* h = TestComp_Init(rec.Cookie(), &Recorder::Callback);
    ASSERT_EQ(TestComp_Set(h, kTcAction, 0, kTcOpenDatagram, 0), 0);
    EXPECT_EQ(TestComp_Close(h), 0);
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(TestComp_GetLastError(nullptr), nullptr);
    // A null handle gives 0, whereas a live instance with an empty queue gives 1.
    EXPECT_EQ(TestComp_DoEvents(nullptr), 0);
}

}  // namespace
}  // namespace tessaro::test
