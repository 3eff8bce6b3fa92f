// The wait step: DoEvents, interrupts, quit and close messages, and other instances served
// while one instance waits.
#include <gtest/gtest.h>

#include "net/messages.h"
#include "net/winsock_library.h"
#include "platform/platform.h"
#include "recorder.h"
#include "spine_util.h"

namespace tessaro::test {
namespace {

// Empties the thread's message queue, so that a quit or interrupt left by an earlier test cannot
// end the next wait. The limit of 1000 stops the loop if messages keep coming.
void DrainQueue() {
    platform::Message msg;
    for (int i = 0; i < 1000 && platform::PeekMessage(&msg); ++i) {
    }
}

TEST(Wait, DoEventsOnAnEmptyQueue) {
    Instance a;
    DrainQueue();
    EXPECT_EQ(TestComp_DoEvents(a.handle), 1);
}

TEST(Wait, QuitEndsTheStepAndStaysQueued) {
    Instance a;
    DrainQueue();
    platform::PostQuitMessage(3);
    // DoEvents returns 0 for a quit message but leaves it queued with its exit code, so that the
    // application's own loop can still see it.
    EXPECT_EQ(TestComp_DoEvents(a.handle), 0);
    platform::Message msg;
    ASSERT_TRUE(platform::PeekMessage(&msg));
    EXPECT_EQ(msg.message, platform::kWmQuit);
    EXPECT_EQ(static_cast<int>(msg.wParam), 3);
}

TEST(Wait, CloseMessageEndsTheWait) {
    DrainQueue();
    Recorder rec;
    Instance b(rec.Cookie(), &Recorder::Callback);
    // kTcInt is the number of steps to wait, and kTeStep reports each one counting from 1. A wait
    // that ignored the close message would run all 100.
    b.Set(kTcInt, 100);
    rec.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == kTeStep && e.values[0] == 2) {
            // The close message of any window ends the step that takes it.
            platform::PostMessage(reinterpret_cast<platform::Hwnd>(b.Get(kTcWindow)),
                                  platform::kWmClose, 0, 0);
        }
        return 0;
    };
    EXPECT_EQ(b.Set(kTcAction, kTcWait), 301);
    // The message is posted from the callback of step 2 and ends the wait before step 3 is raised.
    EXPECT_EQ(rec.Count(kTeStep), 2u);
}

TEST(Wait, InterruptEndsOnlyItsOwnObjectsWait) {
    DrainQueue();
    Recorder recA;
    Instance a(recA.Cookie(), &Recorder::Callback);
    Instance b;
    a.Set(kTcInt, 6);
    b.Set(kTcInt, 3);
    recA.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        // Interrupts b from inside a's callback. The message enters the queue that a's wait is
        // serving, yet a must run all six steps.
        if (e.number == kTeStep && e.values[0] == 1) b.Set(kTcAction, kTcInterruptSelf);
        return 0;
    };
    EXPECT_EQ(a.Set(kTcAction, kTcWait), 0) << "b's interrupt must not end a's wait";
    EXPECT_EQ(recA.Count(kTeStep), 6u);
    // b was not waiting when its interrupt was dispatched, so the interrupt is spent and this wait
    // runs its full three steps.
    EXPECT_EQ(b.Set(kTcAction, kTcWait), 0) << "b's interrupt was taken during a's wait";

    recA.answer = [&](const RecordedEvent& e, intptr_t*) -> intptr_t {
        if (e.number == kTeStep && e.values[0] == 2) a.Set(kTcAction, kTcInterruptSelf);
        return 0;
    };
    // Without this the six steps of the first wait would still count and the total would be 8.
    recA.Clear();
    EXPECT_EQ(a.Set(kTcAction, kTcWait), 301);
    EXPECT_EQ(a.Error(), "Interrupted.");
    EXPECT_EQ(recA.Count(kTeStep), 2u);
}

TEST(Wait, InterruptPostedBeforeTheWaitEndsItAtOnce) {
    Instance a;
    DrainQueue();
    a.Set(kTcInt, 50);
    // No wait runs between this and the next action, so the interrupt is still queued when the
    // wait begins. The error text is set at once.
    a.Set(kTcAction, kTcInterruptSelf);
    EXPECT_EQ(a.Error(), "Interrupted.");
    EXPECT_EQ(a.Set(kTcAction, kTcWait), 301);
}

TEST(Wait, OtherInstancesAreServedDuringAWait) {
    DrainQueue();
    Recorder recB;
    Instance a;
    Instance b(recB.Cookie(), &Recorder::Callback);
    ASSERT_EQ(b.Set(kTcAction, kTcOpenDatagram), 0) << b.Error();
    b.SetText(kTcText, "ping");
    // The datagram is sent before a starts to wait and b itself never waits, so b's event can come
    // only from messages dispatched by a's wait.
    ASSERT_EQ(b.Set(kTcAction, kTcSendDatagram), 0) << b.Error();
    a.Set(kTcInt, 50);
    EXPECT_EQ(a.Set(kTcAction, kTcWait), 0);
    ASSERT_EQ(recB.Count(kTeDatagram), 1u);
    EXPECT_EQ(recB.Last(kTeDatagram)->values[0], 1);  // FD_READ
    EXPECT_EQ(recB.Last(kTeDatagram)->values[1], 0);
}

TEST(LocalHost, AnyAddressDottedAndUnknown) {
    Instance a;
    char name[256] = {};
    // This needs the real provider, which creating the instance above has bound.
    ASSERT_EQ(Winsock().gethostname(name, sizeof name), 0);
    // An empty text selects the any-address, which reads back as the machine's own host name.
    EXPECT_EQ(a.SetText(kTcLocalHost, ""), 0);
    EXPECT_EQ(a.Str(kTcLocalHost), name);
    EXPECT_EQ(a.SetText(kTcLocalHost, "127.0.0.1"), 0);
    EXPECT_EQ(a.Str(kTcLocalHost), "127.0.0.1");
    EXPECT_EQ(a.SetText(kTcLocalHost, kUnresolvableName), 11001);
    EXPECT_EQ(a.Str(kTcLocalHost), name) << "a failed look-up leaves the any-address";
    EXPECT_EQ(a.SetText(kTcLocalHost, "localhost"), 0);
    EXPECT_EQ(a.Str(kTcLocalHost), "127.0.0.1");
}

}  // namespace
}  // namespace tessaro::test
