// The event loop: console lines run in the loop that takes them, keys reach the key table, pushed
// events come first; and the journal: records as written, a recording replayed, and truncated or
// missing journals.
#include "baselib/Exception.h"
#include "baselib/heap/Heap.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/EventLoop.h"
#include "framework/console/KeyInput.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

namespace {

// Drives the engine's event loop from a scripted source and checks the resulting key table,
// console variables and journal bytes. Tests fill one shared queue through QueueKey and QueueLine;
// FakeSource hands its events out in order and answers an empty queue with a blank event, which
// ends a pass of the loop. Each test sets com_journal first and then calls Init, which picks
// recording, replay or neither. Record builds the expected or damaged journal bytes by hand, so
// the file format is checked independently of the loop's own writer.
std::deque<hxSysEvent>& Queue() {
    static std::deque<hxSysEvent> queue;
    return queue;
}
// Counts requests, empty answers included, so a replay can be shown not to touch the live source
// at all.
int sourceCalls = 0;

hxSysEvent FakeSource() {
    sourceCalls++;
    if (Queue().empty()) return hxSysEvent{};
    hxSysEvent ev = Queue().front();
    Queue().pop_front();
    return ev;
}

void QueueKey(int key, bool down) { Queue().push_back(hxSysEvent{SE_KEY, key, down ? 1 : 0, 0, nullptr}); }

// The length counts the terminating zero: "set evt_replayed 9" has 18 characters and travels as 19
// bytes. The copy comes from MemoryAlloc because a queued payload is released with MemoryFree, as
// TearDown does for events no loop took.
void QueueLine(const char* text) {
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryAlloc(length, 0));
    memcpy(copy, text, length);
    Queue().push_back(hxSysEvent{SE_CONSOLE, 0, 0, static_cast<int32_t>(length), copy});
}

// A record is five 32-bit fields, low byte first, the fifth zero here, followed by the payload: 20
// bytes in all without one. Key 300 becomes 2c 01 00 00. The unsigned cast gives a negative length
// plain bit shifts, so -4 becomes fc ff ff ff.
std::string Record(int32_t type, int32_t value, int32_t value2, int32_t length, const std::string& payload = "") {
    std::string bytes;
    for (int32_t field : {type, value, value2, length, 0}) {
        for (int i = 0; i < 4; i++) bytes += static_cast<char>((static_cast<uint32_t>(field) >> (8 * i)) & 0xff);
    }
    return bytes + payload;
}

class EventLoopTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Taken before anything replaces the service, and put back last in TearDownTestSuite.
        savedFiles = hxLib::fileService;
        hxRealCVars::Start();
        hxKeyInput::InitKeys();
    }
    static void TearDownTestSuite() {
        hxKeyInput::ShutdownKeys();
        hxRealCVars::ShutDown();
        hxLib::fileService = savedFiles;
    }
    void SetUp() override {
        hxLib::cvarService = cvarSystem;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
        TestCommon().Clear();
        // The variable outlives a test, so a level left by an earlier one would otherwise make the
        // next Init record or replay.
        cvarSystem->SetCVarString("com_journal", "0", 0);
        Queue().clear();
        sourceCalls = 0;
        eventLoop.SetEventSource(FakeSource);
    }
    void TearDown() override {
        // Shutdown comes before the open-file check below, which therefore also catches a journal
        // left open.
        eventLoop.Shutdown();
        eventLoop.SetEventSource(nullptr);
        for (hxSysEvent& ev : Queue()) MemoryFree(ev.payload);
        Queue().clear();
        EXPECT_EQ(TestFileSystem().openFiles, 0);
    }

    static hxFileSystem* savedFiles;
};

hxFileSystem* EventLoopTest::savedFiles = nullptr;

TEST_F(EventLoopTest, WithoutAJournalNothingIsOpenedOrPrinted) {
    eventLoop.Init();
    EXPECT_EQ(TestFileSystem().opened, 0);
    EXPECT_EQ(TestCommon().printed, "");
    EXPECT_EQ(eventLoop.JournalLevel(), 0);
}

// The file system was just cleared, so level 2 finds nothing to replay. The level falls back to 0,
// and the loop takes events from the live source again.
TEST_F(EventLoopTest, AMissingJournalSwitchesReplayOff) {
    cvarSystem->SetCVarString("com_journal", "2", 0);
    eventLoop.Init();
    EXPECT_EQ(TestCommon().printed, "Replaying journaled events\nCouldn't open journal files\n");
    EXPECT_EQ(eventLoop.JournalLevel(), 0);
    // Live input goes on.
    QueueLine("set evt_live 4");
    eventLoop.RunEventLoop(true);
    EXPECT_EQ(cvarSystem->GetCVarInteger("evt_live"), 4);
}

TEST_F(EventLoopTest, LinesRunInTheSameLoopAndKeysReachTheTable) {
    eventLoop.Init();
    QueueKey('k', true);
    QueueLine("set evt_first 1");
    QueueLine("set evt_second 2");
    EXPECT_EQ(eventLoop.RunEventLoop(true), 0);
    EXPECT_EQ(cvarSystem->GetCVarInteger("evt_first"), 1);
    EXPECT_EQ(cvarSystem->GetCVarInteger("evt_second"), 2);
    EXPECT_TRUE(hxKeyInput::IsKeyDown('k'));
    QueueKey('k', false);
    eventLoop.RunEventLoop(true);
    EXPECT_FALSE(hxKeyInput::IsKeyDown('k'));

    // Without command execution the lines wait in the buffer.
    QueueLine("set evt_later 3");
    // With false the line is moved into the command buffer but not run; the variable reads 0 until
    // RunBuffer executes it.
    eventLoop.RunEventLoop(false);
    EXPECT_EQ(cvarSystem->GetCVarInteger("evt_later"), 0);
    cmdSystem->RunBuffer();
    EXPECT_EQ(cvarSystem->GetCVarInteger("evt_later"), 3);
}

TEST_F(EventLoopTest, PushedEventsComeFirstAndTheRingHoldsSixtyFour) {
    eventLoop.Init();
    QueueKey('a', true);
    // Fills the ring exactly; the next push is refused, and its key 'q' must not show up as down
    // afterwards.
    for (int i = 0; i < hxEventDispatcher::MAX_PUSHED_EVENTS; i++) {
        EXPECT_TRUE(eventLoop.PushEvent(hxSysEvent{SE_KEY, 'p', 1, 0, nullptr}));
    }
    EXPECT_FALSE(eventLoop.PushEvent(hxSysEvent{SE_KEY, 'q', 1, 0, nullptr}));
    eventLoop.RunEventLoop(false);
    EXPECT_TRUE(hxKeyInput::IsKeyDown('p'));
    EXPECT_TRUE(hxKeyInput::IsKeyDown('a'));
    EXPECT_FALSE(hxKeyInput::IsKeyDown('q'));
    // The key table is set up once for the suite and SetUp does not reset it, so keys left down
    // would leak into later tests.
    hxKeyInput::ClearKeyStates();
}

TEST_F(EventLoopTest, ARecordingReplaysTheSameEvents) {
    cvarSystem->SetCVarString("com_journal", "1", 0);
    eventLoop.Init();
    EXPECT_EQ(TestCommon().printed, "Journaling events\n");
    QueueKey(300, true);
    QueueLine("set evt_replayed 9");
    eventLoop.RunEventLoop(true);
    // Closes the recording before its bytes are compared and before the same files are opened for
    // replay.
    eventLoop.Shutdown();

    const std::string journal = TestFileSystem().Get("journal.dat");
    // The blank event that ended the loop is recorded too; on replay it is what stops the loop.
    // The explicit 19 keeps the line's terminating zero, which a plain literal would lose.
    const std::string expected = Record(SE_KEY, 300, 1, 0) +
                                 Record(SE_CONSOLE, 0, 0, 19, std::string("set evt_replayed 9\0", 19)) +
                                 Record(SE_NONE, 0, 0, 0);
    EXPECT_EQ(journal, expected);
    EXPECT_TRUE(TestFileSystem().Has("journaldata.dat"));

    // Both effects of the recording are undone here, so the 9 and the pressed key checked below
    // can come from the replay alone.
    cvarSystem->SetCVarString("evt_replayed", "0", 0);
    hxKeyInput::ClearKeyStates();
    cvarSystem->SetCVarString("com_journal", "2", 0);
    eventLoop.Init();
    sourceCalls = 0;
    eventLoop.RunEventLoop(true);
    EXPECT_EQ(sourceCalls, 0);   // replay reads the journal, not the live queue
    EXPECT_EQ(cvarSystem->GetCVarInteger("evt_replayed"), 9);
    EXPECT_TRUE(hxKeyInput::IsKeyDown(300));
    hxKeyInput::ClearKeyStates();
}

TEST_F(EventLoopTest, TruncatedJournalsAreFatal) {
    const std::string cases[] = {
        Record(SE_KEY, 1, 1, 0).substr(0, 10),                    // a short record
        Record(SE_CONSOLE, 0, 0, 100, "quit\n"),                   // a payload past the end
        Record(SE_CONSOLE, 0, 0, -4),                              // a negative length
        Record(SE_KEY, 1, 1, 0),                                   // no record after the first
    };
    // The cases fail at different reads: 10 of a record's 20 bytes, 5 payload bytes where 100 are
    // claimed, a length of -4, and a complete key record with no blank event after it to end the
    // loop.
    for (const std::string& journal : cases) {
        TestFileSystem().Put("journal.dat", journal);
        TestFileSystem().Put("journaldata.dat", "");
        cvarSystem->SetCVarString("com_journal", "2", 0);
        eventLoop.Init();
        // Drops what Init reported, so the error examined below was raised by the loop.
        TestCommon().Clear();
        EXPECT_THROW(eventLoop.RunEventLoop(false), hxTestFatalError);
        ASSERT_FALSE(TestCommon().errors.empty());
        EXPECT_EQ(TestCommon().errors.back(), "Error reading from journal file");
        eventLoop.Shutdown();
    }
    hxKeyInput::ClearKeyStates();
}

}  // namespace
