// The session frame against a clock the test moves: how many game tics each frame owes and
// runs, the command log, the game's session commands, and command-demo records.
#include "framework/session/SessionLocal.h"

#include "baselib/Exception.h"
#include "baselib/Lib.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/Console.h"
#include "framework/GameBinding.h"
#include "framework/files/DemoFile.h"
#include "framework/files/File.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullConsole.h"
#include "tests/support/NullSys.h"
#include "tests/support/NullDecl.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Runs whole session frames against a recording game and a clock that the test controls. The
// recorder counts the tics it was asked to run, hands back session commands and keeps the last
// user command, so the tests compare numbers rather than depend on real time.
class SessionFrameTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();   // the variables the map change made go with the suite
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        saved = game;
        savedDecls = declManager;
        declManager = &decls;
        savedGuis = uiManager;
        uiManager = &guis;
        game = &recorder;
        TestCommon().Clear();
        // A map loads only with its geometry file.
        for (const char* name : {"maps/mp/next.proc", "maps/mp/dev.proc"}) TestFileSystem().Put(name, "PROC \"4\" 0 nodes { 0 }");
        local = std::make_unique<hxSessionLocal>();
        local->mapSpawned = true;
        // Both tic counters start at the clock's present tic, so the first frame owes only the
        // tics the test adds. Tests that reuse the session repeat this line between their cases.
        local->ticLatch = local->lastRunTic = clock.Tic();
    }
    void TearDown() override {
        // The session is destroyed after TearDown, when the original game is back in place. It
        // must not still count a map as spawned by then.
        local->mapSpawned = false;
        game = saved;
        declManager = savedDecls;
        uiManager = savedGuis;
    }
    // Frames the next Frame runs after the clock moved on by that many tics.
    int FrameAfter(int tics) {
        clock.AdvanceTics(tics);
        const int before = recorder.frames;
        local->Frame();
        return recorder.frames - before;
    }

    hxSessionClock clock;
    hxFrameGame recorder;
    hxGame* saved = nullptr;
    hxNullDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    hxStateGuiManager guis;
    hxUserInterfaceManager* savedGuis = nullptr;
    // Last in the list so that it is destroyed first, while the clock, the recorder and the
    // managers it used still exist.
    std::unique_ptr<hxSessionLocal> local;
};

}  // namespace

// A frame runs at most 10 owed tics and drops the others: 25 behind gives 10. A stall is first
// turned into tics of 16 whole milliseconds and taken off, so 500 ms removes 31: 40 - 31 = 9 run,
// while 45 - 31 = 14 is cut to 10. A fixed count ignores the clock, and sync mode runs a single
// tic.
TEST_F(SessionFrameTest, TicsOwedPerFrame) {
    struct Case {
        const char* name;
        const char* cvar;
        const char* value;
        int hitchMs;
        int behind;
        int expected;
    };
    const Case cases[] = {
        {"one tic behind", nullptr, nullptr, 0, 1, 1},
        {"25 behind runs 10 and drops 15", nullptr, nullptr, 0, 25, 10},
        {"a 500 ms stall skips 31 of 40", nullptr, nullptr, 500, 40, 9},
        {"a 500 ms stall skips 31 of 45, runs 10", nullptr, nullptr, 500, 45, 10},
        {"fixed tics run 3 however far behind", "com_fixedTic", "3", 0, 25, 3},
        {"fixed tics run 3 without waiting", "com_fixedTic", "3", 0, 0, 3},
        {"one per frame in sync mode", "com_syncGameFrame", "1", 0, 25, 1},
        {"minimum tics wait for 3", "com_minTics", "3", 0, 0, 3},
    };
    for (const Case& c : cases) {
        // Drops the variable of the case before, which would otherwise still govern this one.
        hxRealCVars::Restart();
        if (c.cvar != nullptr) hxRealCVars::Set(c.cvar, c.value);
        local->ticLatch = local->lastRunTic = clock.Tic();
        if (c.hitchMs != 0) local->AddTimeOffset(c.hitchMs);
        EXPECT_EQ(FrameAfter(c.behind), c.expected) << c.name;
        // The next frame owes only what passed since: nothing dropped comes back.
        if (c.cvar == nullptr) {
            EXPECT_EQ(FrameAfter(1), 1) << c.name;
        }
    }
}

// An open level or GUI editor takes the frame over; the console or any editor takes the mouse;
// the game's frame hears which tools are open.
TEST_F(SessionFrameTest, EditorsAndTheConsoleTakeTheFrameOrTheMouse) {
    hxToolsRecorder tools;
    hxMouseCaptureSys sys;
    hxSys* const savedSys = hxLib::systemService;
    hxLib::systemService = &sys;
    hxNullConsole openConsole;
    hxConsole* const savedConsole = console;
    console = &openConsole;
    struct Case {
        const char* name;
        // What the common object reports and which tools are open are set separately, because the
        // frame depends on both. The last case has the level editor open but not reported, and
        // there the frame runs and takes the mouse as if nothing were open.
        bool editorActive;
        int open;
        bool consoleOpen;
        int tics;
        // One entry for each capture call of the frame, true when the mouse was taken. An empty
        // list means the frame ended before it reached the mouse at all.
        std::vector<bool> captures;
    };
    const Case cases[] = {
        {"nothing open", false, 0, false, 1, {true}},
        {"the console", false, 0, true, 1, {false}},
        {"the level editor", true, TOOL_LEVEL_EDITOR, false, 0, {}},
        {"the GUI editor", true, TOOL_GUI_EDITOR, false, 0, {}},
        {"the script debugger", true, TOOL_SCRIPT_DEBUGGER, false, 1, {false}},
        {"a level editor the common object does not report", false, TOOL_LEVEL_EDITOR, false, 1, {true}},
    };
    for (const Case& c : cases) {
        TestCommon().editorActive = c.editorActive;
        tools.open = c.open;
        openConsole.active = c.consoleOpen;
        sys.captures.clear();
        // The level and GUI editor cases leave their tic unrun. Without a fresh start it would
        // still be owed and would add to the next case.
        local->ticLatch = local->lastRunTic = clock.Tic();
        EXPECT_EQ(FrameAfter(1), c.tics) << c.name;
        EXPECT_EQ(sys.captures, c.captures) << c.name;
        // When no tic ran, the recorder still holds the tool flags of an earlier case, so there is
        // nothing to compare.
        if (c.tics > 0) {
            EXPECT_EQ(recorder.lastToolsInput, c.open) << c.name;
        }
    }
    // The owed tics wait for the editor to close.
    TestCommon().editorActive = true;
    tools.open = TOOL_LEVEL_EDITOR;
    local->ticLatch = local->lastRunTic = clock.Tic();
    EXPECT_EQ(FrameAfter(3), 0);
    TestCommon().editorActive = false;
    // The clock does not move here; the three tics are those that passed while the editor was
    // open.
    EXPECT_EQ(FrameAfter(0), 3);
    ASSERT_FALSE(tools.queries.empty());
    EXPECT_EQ(tools.queries.back(), -1);   // the game asks about every tool
    console = savedConsole;
    hxLib::systemService = savedSys;
}

// A network game's frame: the common object runs the multiplayer step in place of the session
// frame, and the console or an editor still takes the mouse there.
TEST_F(SessionFrameTest, InANetworkGameTheConsoleStillTakesTheMouse) {
    hxMouseCaptureSys sys;
    hxSys* const savedSys = hxLib::systemService;
    hxLib::systemService = &sys;
    hxNullConsole openConsole;
    hxConsole* const savedConsole = console;
    console = &openConsole;
    const struct {
        bool consoleOpen, editorActive, captured;
    } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        openConsole.active = c.consoleOpen;
        TestCommon().editorActive = c.editorActive;
        sys.captures.clear();
        local->ApplyMultiplayerSettings();
        EXPECT_EQ(sys.captures, std::vector<bool>{c.captured}) << c.consoleOpen << c.editorActive;
    }
    TestCommon().editorActive = false;
    // Both globals point at locals of this test, so they have to be put back before those go out
    // of scope.
    console = savedConsole;
    hxLib::systemService = savedSys;
}

TEST_F(SessionFrameTest, TheSyncModeSaysWhatItDoes) {
    const hxCVar* sync = cvarSystem->FindCVar("com_syncGameFrame");
    ASSERT_NE(sync, nullptr);
    EXPECT_STREQ(sync->GetDescription(), "run one game frame for every rendered frame");
}

// With a fixed count the session has nothing to wait for: each frame runs its 3 tics though the
// clock stands still, and the count of sleeps must not change.
TEST_F(SessionFrameTest, FixedTicsNeverSleep) {
    hxRealCVars::Set("com_fixedTic", "3");
    const int sleeps = clock.sleeps;
    for (int i = 0; i < 5; i++) EXPECT_EQ(FrameAfter(0), 3);
    EXPECT_EQ(clock.sleeps, sleeps);
}

// The test does not advance the clock itself, so the three tics can pass only through the
// session's own sleeping, which moves the clock double on.
TEST_F(SessionFrameTest, MinimumTicsSleepUntilTheyPassed) {
    hxRealCVars::Set("com_minTics", "3");
    const int start = clock.Tic();
    EXPECT_EQ(FrameAfter(0), 3);
    EXPECT_EQ(clock.Tic(), start + 3);
    EXPECT_GT(clock.sleeps, 0);
}

// While a GUI is active 20 tics pass and none is run. They are dropped, not saved up: after the
// GUI is gone one more tic passes and just that one runs. An open editor differs, as its tics stay
// owed.
TEST_F(SessionFrameTest, AClosedGuiOwesNoCatchUp) {
    hxStateGui menu;
    local->guiActive = &menu;
    EXPECT_EQ(FrameAfter(20), 0);
    local->guiActive = nullptr;
    EXPECT_EQ(FrameAfter(1), 1);
}

TEST_F(SessionFrameTest, NoMapRunsTheIdleFrame) {
    local->mapSpawned = false;
    EXPECT_EQ(FrameAfter(5), 0);
    EXPECT_EQ(recorder.idleFrames, 1);
}

TEST_F(SessionFrameTest, TheLogStopsAtItsSize) {
    // Leaves room for one more entry. Of the three tics run, the first takes it and the other two
    // go unlogged, with the index staying at the log's size.
    local->logIndex = COMMAND_LOG_ENTRIES - 1;
    EXPECT_EQ(FrameAfter(3), 3);
    EXPECT_EQ(local->logIndex, COMMAND_LOG_ENTRIES);
    // The recorder answers each tic with its frame number, so 0 belongs to the first of the three.
    // A later tic written over the last entry would leave 1 or 2.
    EXPECT_EQ(local->commandLog[COMMAND_LOG_ENTRIES - 1].consistencyHash, 0);
}

TEST_F(SessionFrameTest, ARecordedDemoNotOwedTwoTicsEndsTheMap) {
    local->writeDemo = new hxDemoFile;
    local->ticLatch = local->lastRunTic = clock.Tic();
    // At 16 ms a tic, 100 ms take off 6 tics, more than the 2 that pass below. Too few are left
    // for a frame that records a demo, and the session raises an error instead of running short.
    local->AddTimeOffset(100);
    clock.AdvanceTics(2);
    EXPECT_THROW(local->Frame(), hxException);
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "hxSessionLocal::Frame: numCmdsToRun < fixedTic");
    // Clears the session's demo pointer; the test does not delete the object itself.
    local->StopRecordingRenderDemo();
    EXPECT_EQ(local->writeDemo, nullptr);
}

// "map" copies the clients' persistent data out of the game and removes the devmap key, while
// "devmap" copies nothing and sets the key to "1". A path that climbs out of the maps folder, an
// empty text and an unknown word change neither, and load no map.
TEST_F(SessionFrameTest, SessionCommandsFromTheGame) {
    struct Case {
        const char* command;
        bool persistentCopied;
        const char* devmap;   // the key afterwards, null when removed
        const char* map;      // the map loaded, null when none
    };
    const Case cases[] = {
        {"map mp/next", true, nullptr, "maps/mp/next"},
        {"devmap mp/dev", false, "1", "maps/mp/dev"},
        {"map ../../etc/passwd", false, "0", nullptr},
        {"", false, "0", nullptr},
        {"unknownWord x", false, "0", nullptr},
        {"objectiveFailed", false, "0", nullptr},
    };
    for (const Case& c : cases) {
        local->mapSpawned = true;
        local->clientCount = 2;
        local->objectiveFailed = false;
        for (int i = 0; i < 2; i++) {
            // Emptied so that a score copied in an earlier case cannot pass for one copied now.
            local->spawnData.clientPersistentInfo[i].Clear();
            // The clients get different scores, 10 and 11. The check below reads the second, so
            // copying only the first client, or the first one's data to both, would fail.
            recorder.persistent[i].Set("score", std::to_string(10 + i).c_str());
        }
        // Neither command leaves a "0" behind, so finding it afterwards shows that the key was not
        // touched.
        local->spawnData.serverInfo.Set("devmap", "0");
        recorder.maps.clear();
        recorder.commands = {c.command};
        local->ticLatch = local->lastRunTic = clock.Tic();
        FrameAfter(1);
        EXPECT_EQ(local->spawnData.clientPersistentInfo[1].GetString("score") == std::string("11"), c.persistentCopied)
            << c.command;
        const hxKeyValue* devmap = local->spawnData.serverInfo.FindKey("devmap");
        if (c.devmap == nullptr) {
            EXPECT_EQ(devmap, nullptr) << c.command;
        } else {
            ASSERT_NE(devmap, nullptr) << c.command;
            EXPECT_STREQ(devmap->Value().Text(), c.devmap) << c.command;
        }
        if (c.map != nullptr) {
            ASSERT_EQ(recorder.maps.size(), 1u) << c.command;
            EXPECT_EQ(recorder.maps[0], c.map) << c.command;
        } else {
            EXPECT_TRUE(recorder.maps.empty()) << c.command;
        }
        local->ReleaseMap();
        // An active GUI keeps the game's tics from running, so one left over from a map load would
        // stop the next case's command from ever reaching the session.
        local->SetGUI(nullptr, nullptr);
        local->loadScreenWait = false;
    }
    // The loop ends with the map released. Without a spawned map the frame would run the idle
    // step, and the game could not return its command.
    local->mapSpawned = true;
    recorder.commands = {"objectiveFailed"};
    FrameAfter(1);
    EXPECT_TRUE(local->objectiveFailed);
}

// The length of a tic is cut to whole milliseconds: 1000 / 30 gives 33. A rate of 0 would make
// that division impossible, so it falls back to 60, as does a missing key.
TEST_F(SessionFrameTest, ThirtyTicsASecond) {
    hxDict info;
    info.Set("si_fps", "30");
    local->StoreServerInfo(&info);
    EXPECT_EQ(local->GameFrameRate(), 30);
    EXPECT_EQ(local->TicMsec(), 33);
    info.Set("si_fps", "0");
    local->StoreServerInfo(&info);
    EXPECT_EQ(local->GameFrameRate(), 60);
    info.Delete("si_fps");
    local->StoreServerInfo(&info);
    EXPECT_EQ(local->GameFrameRate(), 60);
}

TEST_F(SessionFrameTest, ACommandDemoRunsItsRecordsAndEndsOnACutOne) {
    auto* file = new hxFile_Memory("demo.cmd");
    uint8_t record[COMMAND_DEMO_RECORD_SIZE];
    for (int i = 0; i < 2; i++) {
        hxUserCmd cmd{};
        // The records carry 7 and 8 as buttons, so the log shows which of them a tic used.
        cmd.buttons = uint16_t(7 + i);
        WriteCommandDemoRecord(cmd, i, record);   // the game answers with its frame number
        file->Write(record, COMMAND_DEMO_RECORD_SIZE);
    }
    file->Write(record, 10);   // a record cut short
    // The file was just written and stands at its end; replay has to begin at the first record.
    file->Rewind();
    // The session takes the file over from here: it drops the pointer by itself once the demo
    // ends.
    local->commandDemoFile = file;
    local->logIndex = 0;
    EXPECT_EQ(FrameAfter(1), 1);
    EXPECT_EQ(recorder.lastCmd.buttons, 7);
    EXPECT_EQ(local->logIndex, 1);
    EXPECT_EQ(local->commandLog[0].cmd.buttons, 7);
    // A replayed tic does not count as run, so the next frame owes two: the second record, then
    // the cut one ends the demo and the tic runs with a command of its own.
    EXPECT_EQ(FrameAfter(1), 2);
    EXPECT_EQ(local->commandLog[1].cmd.buttons, 8);
    EXPECT_EQ(local->commandDemoFile, nullptr);
    EXPECT_NE(TestCommon().printed.find("Command demo completed at logIndex 2\n"), std::string::npos);
    // Two replayed tics and the one that ran with its own command. The message above gives 2
    // because it is printed before that last tic is logged.
    EXPECT_EQ(local->logIndex, 3);
}

// ---- command-demo records ------------------------------------------------------------------

TEST(CommandDemoRecord, EveryByteOfOneRecord) {
    hxUserCmd cmd{};
    cmd.gameFrame = 0x01020304;
    cmd.gameTime = 0x05060708;
    cmd.realTime = 0x090A0B0C;
    cmd.duplicateCount = 0x0D0E0F10;
    cmd.buttons = 0x1112;
    cmd.forwardmove = 0x13;
    cmd.rightmove = 0x14;
    cmd.upmove = -1;
    cmd.angles[0] = 0x1718;
    cmd.angles[1] = 0x191A;
    cmd.angles[2] = -2;
    cmd.mx = 0x1D1E;
    cmd.my = 0x1F20;
    cmd.impulse = 0x21;
    cmd.flags = 0x22;
    cmd.sampleTic = 0x23242526;
    uint8_t record[COMMAND_DEMO_RECORD_SIZE];
    WriteCommandDemoRecord(cmd, int32_t(0xA1B2C3D4u), record);
    // Each value is stored lowest byte first: 0x01020304 becomes 04 03 02 01, and the angle -2
    // becomes FE FF. A zero byte follows upmove and two follow the flags, which puts the next
    // fields on even and four-byte positions. The consistency value takes the last four bytes.
    const uint8_t expected[COMMAND_DEMO_RECORD_SIZE] = {
        0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A, 0x09, 0x10, 0x0F, 0x0E,
        0x0D, 0x12, 0x11, 0x13, 0x14, 0xFF, 0x00, 0x18, 0x17, 0x1A, 0x19, 0xFE, 0xFF, 0x1E, 0x1D,
        0x20, 0x1F, 0x21, 0x22, 0x00, 0x00, 0x26, 0x25, 0x24, 0x23, 0xD4, 0xC3, 0xB2, 0xA1};
    for (int i = 0; i < COMMAND_DEMO_RECORD_SIZE; i++) EXPECT_EQ(record[i], expected[i]) << "byte " << i;

    hxUserCmd back{};
    int32_t consistency = 0;
    ReadCommandDemoRecord(record, back, consistency);
    // Sixteen bytes from gameFrame on cover the four 32-bit values set first. The comparison
    // relies on them lying side by side in the struct.
    EXPECT_EQ(std::memcmp(&back.gameFrame, &cmd.gameFrame, 16), 0);
    EXPECT_EQ(back.buttons, cmd.buttons);
    // The sign has to survive the reading: the stored byte FF must come back as -1 and not as 255.
    // The same goes for the 16-bit angle below.
    EXPECT_EQ(back.upmove, -1);
    EXPECT_EQ(back.angles[2], -2);
    EXPECT_EQ(back.sampleTic, cmd.sampleTic);
    // Compared as unsigned because the value has its top bit set and is negative as an int32_t.
    EXPECT_EQ(uint32_t(consistency), 0xA1B2C3D4u);
}
