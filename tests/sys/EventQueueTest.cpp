// The system event queue (256 events, mouse events purged on overflow) and the key-transition
// ring (250 pending).
#include "sys/Platform.h"

#include "baselib/heap/Heap.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Posts events with Sys_QueEvent and checks what Sys_GetEvent returns, in which order, and what is
// lost when the queue is full. The queue and the print capture of the test's common object are
// shared by the whole program, so the fixture clears both before a test; overflow messages can
// then be compared exactly. A payload belongs to the queue until its event is taken, and to the
// receiver afterwards. The tests at the end go without the fixture: they use the key ring and the
// mouse event builders of the hxSys object.
class EventQueueTest : public testing::Test {
protected:
    void SetUp() override {
        Sys_ClearEvents();
        TestCommon().Clear();
    }
    void TearDown() override { Sys_ClearEvents(); }
};

// Makes a heap copy because whoever ends up with the event releases the payload with MemoryFree; a
// string literal could not be passed. The length given to Sys_QueEvent counts the terminator,
// hence 5 for "quit".
char* Payload(const char* text) {
    char* copy = static_cast<char*>(MemoryAlloc(std::strlen(text) + 1, 0));
    std::strcpy(copy, text);
    return copy;
}

}  // namespace

TEST_F(EventQueueTest, EmptyQueueGivesTheZeroEvent) {
    hxSysEvent event = Sys_GetEvent();
    EXPECT_EQ(event.type, SE_NONE);
    EXPECT_EQ(event.value, 0);
    EXPECT_EQ(event.payload, nullptr);
}

TEST_F(EventQueueTest, EventsComeOutInOrderWithTheirPayloads) {
    Sys_QueEvent(SE_KEY, 13, 1, 0, nullptr);
    Sys_QueEvent(SE_CONSOLE, 0, 0, 5, Payload("quit"));
    hxSysEvent key = Sys_GetEvent();
    EXPECT_EQ(key.type, SE_KEY);
    EXPECT_EQ(key.value, 13);
    EXPECT_EQ(key.value2, 1);
    hxSysEvent line = Sys_GetEvent();
    EXPECT_EQ(line.type, SE_CONSOLE);
    EXPECT_EQ(line.payloadLength, 5);
    EXPECT_STREQ(static_cast<char*>(line.payload), "quit");
    MemoryFree(line.payload);
    EXPECT_EQ(Sys_GetEvent().type, SE_NONE);
}

TEST_F(EventQueueTest, The257thEventDropsTheOldest) {
    // The oldest carries a payload, which the overflow frees (the sanitizer build sees a leak).
    Sys_QueEvent(SE_CONSOLE, 0, 0, 6, Payload("first"));
    // With the payload event in front, 255 more fill the queue to exactly 256 without an overflow.
    for (int i = 1; i < 256; i++) Sys_QueEvent(SE_CHAR, i, 0, 0, nullptr);
    EXPECT_EQ(Sys_QueuedEvents(), 256);
    Sys_QueEvent(SE_CHAR, 256, 0, 0, nullptr);
    // Overflow looks for mouse events first. It finds none here, so the payload event alone makes
    // room and values 1 to 256 remain.
    EXPECT_EQ(TestCommon().printed, "Sys_QueEvent: overflow\nSys_PurgeMouseEvents: 0 events purged\n");
    EXPECT_EQ(Sys_QueuedEvents(), 256);
    for (int i = 1; i <= 256; i++) {
        hxSysEvent event = Sys_GetEvent();
        ASSERT_EQ(event.type, SE_CHAR);
        ASSERT_EQ(event.value, i);
    }
    EXPECT_EQ(Sys_GetEvent().type, SE_NONE);
}

TEST_F(EventQueueTest, OverflowPurgesMouseEventsAndStillDropsTheOldest) {
    int posted = 0;
    for (int i = 0; i < 256; i++) {
        // Picks 3, 28, 53 and so on up to 228, which is 10 mouse events; the bound keeps 253 out.
        // The other 246 are keys numbered 0 to 245 without gaps.
        if (i % 25 == 3 && i < 250) {
            Sys_QueEvent(SE_MOUSE, 1, 1, 0, nullptr);
        } else {
            Sys_QueEvent(SE_KEY, posted++, 1, 0, nullptr);
        }
    }
    ASSERT_EQ(posted, 246);
    Sys_QueEvent(SE_KEY, 1000, 1, 0, nullptr);
    EXPECT_NE(TestCommon().printed.find("Sys_PurgeMouseEvents: 10 events purged\n"), std::string::npos);
    // From 256, the purge takes 10, the oldest key goes as well, and the new one comes in: 246.
    // Key 0 is the one lost, so the loop starts at 1.
    EXPECT_EQ(Sys_QueuedEvents(), 246);
    for (int i = 1; i < 246; i++) {
        hxSysEvent event = Sys_GetEvent();
        ASSERT_EQ(event.type, SE_KEY);
        ASSERT_EQ(event.value, i);
    }
    EXPECT_EQ(Sys_GetEvent().value, 1000);
}

TEST_F(EventQueueTest, AQueueOfMouseEventsOnlyEmptiesWithoutUnderflow) {
    for (int i = 0; i < 256; i++) Sys_QueEvent(SE_MOUSE, i, 0, 0, nullptr);
    Sys_QueEvent(SE_KEY, 7, 1, 0, nullptr);
    // The purge leaves nothing, so there is no oldest event left to drop. Dropping one regardless
    // would take the count below zero before the new key is added.
    EXPECT_EQ(Sys_QueuedEvents(), 1);
    EXPECT_EQ(Sys_GetEvent().value, 7);
}

TEST_F(EventQueueTest, ClearDiscardsEverythingQueued) {
    // The test never frees this payload itself; releasing it is left to the clear.
    Sys_QueEvent(SE_CONSOLE, 0, 0, 3, Payload("ab"));
    Sys_QueEvent(SE_KEY, 1, 1, 0, nullptr);
    Sys_ClearEvents();
    EXPECT_EQ(Sys_QueuedEvents(), 0);
    EXPECT_EQ(Sys_GetEvent().type, SE_NONE);
}

TEST(KeyTransitionRing, Holds250AndPoppingMakesRoom) {
    hxSys* sys = hxSysInstance();
    int key;
    bool down;
    // The ring lives in the shared hxSys object and no fixture empties it, so leftovers are popped
    // before anything is counted.
    while (sys->PopInputEvent(key, down)) {
    }
    // Keys 0 to 250 are offered and the last finds the ring full. Here the newest is refused,
    // unlike the event queue, which gives up its oldest.
    for (int i = 0; i < 251; i++) sys->QueueInputEvent(i, (i & 1) != 0);
    EXPECT_EQ(sys->QueuedEventCount(), 250);
    ASSERT_TRUE(sys->PopInputEvent(key, down));
    EXPECT_EQ(key, 0);
    EXPECT_FALSE(down);
    sys->QueueInputEvent(-5, true);
    EXPECT_EQ(sys->QueuedEventCount(), 250);
    for (int i = 1; i < 250; i++) {
        ASSERT_TRUE(sys->PopInputEvent(key, down));
        ASSERT_EQ(key, i);
    }
    // The 251st was dropped; the one queued after popping came through, sign kept.
    ASSERT_TRUE(sys->PopInputEvent(key, down));
    EXPECT_EQ(key, -5);
    EXPECT_TRUE(down);
    EXPECT_FALSE(sys->PopInputEvent(key, down));
    EXPECT_EQ(sys->QueuedEventCount(), 0);
}

TEST(SystemEvents, MouseEventsAreBuiltAsKeysAndMotion) {
    // A button travels as SE_KEY and so outlasts the purge of SE_MOUSE events on overflow, while
    // motion does not. The motion deltas keep their signs.
    hxSysEvent button = hxSysInstance()->BuildMouseButtonEvent(1, true);
    EXPECT_EQ(button.type, SE_KEY);
    EXPECT_EQ(button.value, 319);
    EXPECT_EQ(button.value2, 1);
    hxSysEvent motion = hxSysInstance()->BuildMouseMoveEvent(-3, 4);
    EXPECT_EQ(motion.type, SE_MOUSE);
    EXPECT_EQ(motion.value, -3);
    EXPECT_EQ(motion.value2, 4);
}
