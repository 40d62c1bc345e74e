// Map restart and the map cycle through the game's commands: a restart in place after a change
// of a server-info key that needs no new map, "nextMap" for the engine after one that does,
// the game-type check, and the instance argument of "serverMapRestart".
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "sound/SoundSystem.h"
#include "tests/matchmod/LoadedMapFixture.h"

#include <string>
#include <vector>

namespace {

class GameMapRestartTest : public LoadedMapFixture {
protected:
    void SetUp() override {
        LoadedMapFixture::SetUp();
        gameLocal.InitConsoleCommands();
        savedGameType = si_gameType.StringValue();
        savedMap = si_map.StringValue();
        si_gameType.SetString("DM");
        si_map.SetString("small");
    }
    void TearDown() override {
        gameLocal.ShutdownConsoleCommands();
        si_gameType.SetString(savedGameType.c_str());
        si_map.SetString(savedMap.c_str());
        si_mapCycle.SetString("");
        LoadedMapFixture::TearDown();
    }
    // The server info as the engine last handed it over: every server-info variable.
    void TakeServerInfo() { game->SetServerInfoDict(cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO)); }
    void Run(const char* command) {
        TestCommon().Clear();
        net.Clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, command);
    }
    bool Restarted() const { return Printed("----------- Game Map Restart ("); }

    std::string savedGameType;
    std::string savedMap;
};

TEST_F(GameMapRestartTest, OnlyMapKeysTurnARestartIntoANextMap) {
    const struct {
        const char* key;
        const char* value;
        bool inPlace;
    } cases[] = {
        {"si_name", "renamed", true}, {"si_fps", "30", false}, {"si_pure", "0", false}, {"si_map", "other", false},
    };
    for (const auto& c : cases) {
        // The engine hands the server info over before it loads the map.
        TakeServerInfo();
        ASSERT_EQ(LoadSmallMap(), "");
        TakeServerInfo();
        const std::string saved = cvarSystem->GetCVarString(c.key);
        cvarSystem->SetCVarString(c.key, c.value);
        Run("serverMapRestart");
        EXPECT_EQ(Restarted(), c.inPlace) << c.key;
        const hxGameReturn ret = game->RunFrame(nullptr, 0, true, gameLocal.frameNum);
        EXPECT_STREQ(ret.sessionCommand, c.inPlace ? "" : "nextMap") << c.key;
        if (c.inPlace) {
            // The clients check their settings too: game message 7 to all, then at most the
            // match's state, which the restart returned to warmup.
            ASSERT_GE(net.sent.size(), 1u);
            EXPECT_EQ(net.sent[0].target, -1);
            EXPECT_EQ(net.sent[0].bytes, std::vector<uint8_t>{7});
            for (size_t i = 1; i < net.sent.size(); i++) {
                EXPECT_TRUE(!net.sent[i].bytes.empty() && net.sent[i].bytes[0] == GAMEMSG_MATCH_STATE) << i;
            }
            EXPECT_LE(net.sent.size(), 2u);
            EXPECT_EQ(gameLocal.gameState, GAMESTATE_ACTIVE);
            EXPECT_NE(gameLocal.FindEntity("a"), nullptr);
        } else {
            // Only the match's own state goes out.
            for (const auto& sent : net.sent) {
                EXPECT_TRUE(!sent.bytes.empty() && sent.bytes[0] == GAMEMSG_MATCH_STATE) << c.key;
            }
        }
        cvarSystem->SetCVarString(c.key, saved.c_str());
        gameLocal.ShutdownMap();
    }
}

TEST_F(GameMapRestartTest, IncompatibleGameTypeAbortsAndFiftyInARowForceDM) {
    TakeServerInfo();
    ASSERT_EQ(LoadSmallMap(), "");
    TakeServerInfo();
    si_gameType.SetString("CTF");
    TestCommon().Clear();
    EXPECT_FALSE(game->IsMapCompatibleWithGameType("small", "CTF"));
    EXPECT_TRUE(Printed("map 'small' and gametype 'CTF' are not compatible\n"));
    for (int i = 1; i <= 50; i++) {
        Run("serverMapRestart");
        EXPECT_FALSE(Restarted());
        EXPECT_EQ(WarningsWith("map small and gametype CTF are incompatible, aborting map change"), 1);
        EXPECT_EQ(WarningsWith("too many incompatible maps for gametype CTF; setting gametype to DM."), i == 50 ? 1 : 0);
    }
    EXPECT_STREQ(si_gameType.StringValue(), "DM");
    EXPECT_TRUE(game->IsMapCompatibleWithGameType("small", "DM"));
    // A compatible check starts the count again.
    Run("serverMapRestart");
    EXPECT_TRUE(Restarted());
    EXPECT_EQ(gameLocal.incompatibleMapCount, 0);
}

TEST_F(GameMapRestartTest, InstanceArgumentOutsideTheInstancesWarnsAndRestartsNothing) {
    ASSERT_EQ(LoadSmallMap(), "");
    TakeServerInfo();
    gameLocal.AddInstance(1);
    ASSERT_EQ(gameLocal.NumInstances(), 2);
    for (const char* bad : {"5", "-1", "2"}) {
        Run((std::string("serverMapRestart ") + bad).c_str());
        EXPECT_FALSE(Restarted()) << bad;
        EXPECT_EQ(WarningsWith(std::string("hxGameLocal::MapRestart_f() - Invalid instance '") + bad + "' specified"), 1)
            << bad;
    }
    // A named instance restarts without the settings check, and only its own entities.
    hxEntity* instanceZero = gameLocal.FindEntity("a");
    ASSERT_NE(instanceZero, nullptr);
    ASSERT_NE(gameLocal.FindEntity("a_instance1"), nullptr);
    const int zeroNumber = instanceZero->entityNumber;
    const int32_t zeroSpawnId = gameLocal.GetSpawnId(instanceZero);
    cvarSystem->SetCVarString("si_fps", "30");
    Run("serverMapRestart 1");
    EXPECT_TRUE(Printed("----------- Game Map Restart (instance 1) ------------\n"));
    EXPECT_EQ(gameLocal.sessionCommand, "");
    EXPECT_EQ(gameLocal.entities[zeroNumber], instanceZero);
    EXPECT_EQ(gameLocal.GetSpawnId(instanceZero), zeroSpawnId);
    EXPECT_NE(gameLocal.FindEntity("a_instance1"), nullptr);
    cvarSystem->SetCVarString("si_fps", "60");
}

// A restarted instance clears the flags of the numbers it spawned its map into, also where the
// entity there no longer belongs to it; the other instance's numbers keep theirs.
TEST_F(GameMapRestartTest, AnInstanceRestartClearsTheFlagsOfItsRecordedMapNumbers) {
    ASSERT_EQ(LoadSmallMap(), "");
    gameLocal.AddInstance(1);
    hxEntity* moved = gameLocal.FindEntity("a_instance1");
    hxEntity* zero = gameLocal.FindEntity("a");
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(zero, nullptr);
    const int movedNumber = moved->entityNumber;
    ASSERT_EQ(gameLocal.mapSpawnedFlags[movedNumber], 1);
    moved->SetInstance(0);
    moved->SetName("moved");
    gameLocal.MapRestart(1);
    ASSERT_EQ(gameLocal.entities[movedNumber], moved);
    EXPECT_EQ(gameLocal.mapSpawnedFlags[movedNumber], 0);
    EXPECT_EQ(gameLocal.mapSpawnedFlags[zero->entityNumber], 1);
    hxEntity* respawned = gameLocal.FindEntity("a_instance1");
    ASSERT_NE(respawned, nullptr);
    EXPECT_NE(respawned, moved);
    EXPECT_EQ(gameLocal.mapSpawnedFlags[respawned->entityNumber], 1);
}

TEST_F(GameMapRestartTest, CommandsNeedARunningServer) {
    ASSERT_EQ(LoadSmallMap(false), "");
    Run("serverMapRestart");
    EXPECT_TRUE(Printed("server is not running - use spawnServer\n"));
    EXPECT_FALSE(Restarted());
    // The engine's command follows in the buffer.
    cmdSystem->RunBuffer();
    EXPECT_TRUE(Printed("Unknown command 'spawnServer'"));
    Run("serverNextMap");
    EXPECT_TRUE(Printed("server is not running\n"));
}

TEST_F(GameMapRestartTest, NextMapOfTheCycleAsksTheEngineForIt) {
    ASSERT_EQ(LoadSmallMap(), "");
    si_mapCycle.SetString("a;b;small");
    TestFileSystem().Put("maps/a.map", "");
    TakeServerInfo();
    Run("serverNextMap");
    EXPECT_STREQ(si_map.StringValue(), "a");
    EXPECT_EQ(gameLocal.sessionCommand, "nextMap");
    EXPECT_FALSE(Restarted());
}

}  // namespace

namespace {

TEST_F(GameMapRestartTest, ObjectsThatNoRegistryHoldsGoWithTheMap) {
    // A physics object spawned on its own is held by nothing; a thread by the thread list.
    PutMap("objects", {{{"classname", "worldspawn"}},
                       {{"classname", "light"}, {"spawnclass", "hxPhysics_Static"}},
                       {{"classname", "light"}, {"spawnclass", "hxThread"}}});
    const int threads = hxThread::NumThreads();
    ASSERT_EQ(Load("maps/objects"), "");
    EXPECT_EQ(gameLocal.spawnedObjects.Num(), 1);
    EXPECT_EQ(hxThread::NumThreads(), threads + 1);
    gameLocal.MapRestart(-1);
    EXPECT_EQ(gameLocal.spawnedObjects.Num(), 1);
    game->ShutdownMap();
    EXPECT_EQ(gameLocal.spawnedObjects.Num(), 0);
    // The script program's restart takes the threads.
    hxThread::Restart();
    EXPECT_EQ(hxThread::NumThreads(), 0);
}

}  // namespace

namespace {

TEST_F(GameMapRestartTest, InstanceWhoseSpawningEndsTheMapIsStillShutDown) {
    // A fixed number spawns once: the second instance finds it taken.
    PutMap("fixed", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"spawn_entnum", "40"}}});
    ASSERT_EQ(Load("maps/fixed"), "");
    EXPECT_THROW(gameLocal.AddInstance(-1), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("spawn_entnum 40 is already taken"), std::string::npos);
    EXPECT_EQ(gameLocal.NumInstances(), 2);
    game->ShutdownMap();
    EXPECT_EQ(gameLocal.NumInstances(), 0);
    EXPECT_EQ(gameLocal.spawnedEntities.First(), nullptr);
}

}  // namespace

namespace {

TEST_F(GameMapRestartTest, AMapsOwnScriptCompilesWithTheWorldAndItsMainRunsAtTheNextEventPass) {
    TestFileSystem().Put("scripts/defs.script", "scriptEvent void println(string text);\n");
    gameLocal.program.Startup("");
    const int threads = hxThread::NumThreads();
    TestFileSystem().Put("maps/scripted.script",
                         "float ran;\nvoid main() { ran = ran + 1; sys.println(\"map main ran\"); }\n");
    PutMap("scripted", {{{"classname", "worldspawn"}}});
    ASSERT_EQ(Load("maps/scripted"), "");
    ASSERT_NE(gameLocal.program.FindFunction("main"), nullptr);
    // Started, not yet run: the thread waits for the event pass.
    EXPECT_EQ(hxThread::NumThreads(), threads + 1);
    EXPECT_FALSE(Printed("map main ran"));
    for (int i = 0; i < 3; i++) {
        gameLocal.gameTime += gameLocal.frameMsec;
        hxEvent::ServiceEvents();
    }
    const std::string& printed = TestCommon().printed;
    EXPECT_EQ(printed.find("map main ran\n"), printed.rfind("map main ran\n"));
    EXPECT_NE(printed.find("map main ran\n"), std::string::npos) << printed;
    EXPECT_EQ(hxThread::NumThreads(), threads);

    // The map's definitions go with the map; a map without a script compiles nothing.
    game->ShutdownMap();
    EXPECT_EQ(gameLocal.program.FindFunction("main"), nullptr);
    TestCommon().Clear();
    PutMap("plain", {{{"classname", "worldspawn"}}});
    ASSERT_EQ(Load("maps/plain"), "");
    EXPECT_EQ(gameLocal.program.FindFunction("main"), nullptr);
    EXPECT_EQ(hxThread::NumThreads(), threads);
    game->ShutdownMap();

    // A map script that does not compile ends the map.
    TestFileSystem().Put("maps/broken.script", "void main() { undefinedThing(); }\n");
    PutMap("broken", {{{"classname", "worldspawn"}}});
    EXPECT_NE(Load("maps/broken"), "");
    EXPECT_EQ(gameLocal.program.FindFunction("main"), nullptr);
    gameLocal.program.Clear();
}

}  // namespace

namespace {

// What the match keeps for the map: pending announcements, the team powerups bought, the pulses.
void FillMatchMapState() {
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    match.announcerQueue.Append(hxMultiplayerGame::AnnouncerSound{hxMultiplayerGame::AS_ONE,
                                                                  float(gameLocal.gameTime + 800), -1, false});
    match.announcerEndTime = float(gameLocal.gameTime + 700);
    match.AddTeamPowerup(2, 30000, 0);
    match.marinePulse = 1.0f;
}

TEST_F(GameMapRestartTest, ARestartAndAClientsInstanceChangeClearTheMatchsMapState) {
    const struct {
        const char* what;
        void (*clear)();
    } cases[] = {
        {"restart", [] { gameLocal.MapRestart(-1); }},
        {"instance change", [] { gameLocal.ClearMapForInstance(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TakeServerInfo();
        ASSERT_EQ(LoadSmallMap(), "");
        FillMatchMapState();
        c.clear();
        const hxMultiplayerGame& match = gameLocal.multiplayerGame;
        EXPECT_EQ(match.announcerQueue.Num(), 0);
        EXPECT_EQ(match.announcerEndTime, 0.0f);
        EXPECT_EQ(match.teamPowerups[0][0].powerup, 0);
        EXPECT_EQ(match.marinePulse, 0.0f);
        game->ShutdownMap();
    }
}

}  // namespace

// Which sound worlds had all their emitters stopped.
class StopRecordingSound : public hxSoundSystem {
public:
    void StopEmittersByIndex(int world) override { stopped.push_back(world); }
    std::vector<int> stopped;
};

TEST_F(GameMapRestartTest, AMapStartAndEachRestartRunTheScriptMainAndARestartSilencesTheGame) {
    TestFileSystem().Put("scripts/defs.script", "");
    gameLocal.program.BeginCompile();
    hxThread::Restart();
    ASSERT_TRUE(gameLocal.program.CompileText("main", "float starts;\nvoid vexa_main() { starts = starts + 1; }\n",
                                              false))
        << TestCommon().printed;
    gameLocal.program.FreezeStartupState();
    StopRecordingSound sounds;
    hxSoundSystem* savedSound = soundSystem;
    soundSystem = &sounds;

    TakeServerInfo();
    ASSERT_EQ(LoadSmallMap(), "");
    hxVarDef* starts = gameLocal.program.LookupDef(nullptr, "starts", &defNamespace);
    ASSERT_NE(starts, nullptr);
    EXPECT_EQ(starts->ReadFloat(), 1.0f);
    EXPECT_TRUE(sounds.stopped.empty());

    // A frame command of the old round keeps its thread; the restart ends it with the rest.
    hxEntity* world = gameLocal.entities[WORLD_ENTITY_NUM];
    ASSERT_NE(world, nullptr);
    gameLocal.CallFrameCommand(world, "vexa_main");
    ASSERT_NE(gameLocal.frameCommandThread, nullptr);
    EXPECT_EQ(hxThread::NumThreads(), 1);

    starts->WriteFloat(7.0f);
    TakeServerInfo();
    Run("serverMapRestart");
    ASSERT_TRUE(Restarted());
    starts = gameLocal.program.LookupDef(nullptr, "starts", &defNamespace);
    ASSERT_NE(starts, nullptr);
    // The global starts again from its start-up value, and the new round's main adds one.
    EXPECT_EQ(starts->ReadFloat(), 1.0f);
    EXPECT_EQ(gameLocal.frameCommandThread, nullptr);
    EXPECT_EQ(hxThread::NumThreads(), 0);
    EXPECT_EQ(sounds.stopped, std::vector<int>{1});
    world = gameLocal.entities[WORLD_ENTITY_NUM];
    ASSERT_NE(world, nullptr);
    gameLocal.CallFrameCommand(world, "vexa_main");
    EXPECT_EQ(starts->ReadFloat(), 2.0f);

    gameLocal.ShutdownMap();
    // The shutdown ended the frame command thread: the next map makes its own.
    EXPECT_EQ(gameLocal.frameCommandThread, nullptr);
    soundSystem = savedSound;
    hxThread::Restart();
    hxEvent::ClearEventList();
    gameLocal.program.Clear();
}
