// The game-local queries: AI alerts and how long they count, the buying and weapon-stay rules,
// which clients play, the skill clamp, relay viewer names made unique, navigation sets, the
// players' PVS, requirements, frame commands, portal states, the parsed map and the entity
// statistics.
#include "baselib/containers/CmdArgs.h"
#include "baselib/map/MapFile.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/player/Player.h"
#include "matchmod/ai/AAS.h"
#include "matchmod/ai/AI.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorld.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/PortalWorld.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Adds nothing to the shared fixture but a name for these tests. They work on the one global game
// object, so a test that hands it a pointer to a local, or fills one of its lists, undoes that
// before it ends.
class GameQueriesTest : public GameFixture {};

// Actors and other entities are kept in separate slots, so the second alert does not replace the
// first. With frames of 16 ms, an alert given at 1000 still counts at 1016 and has run out at
// 1017.
TEST_F(GameQueriesTest, AlertsCountThroughTheirFrameAndTheNext) {
    hxActor* actor = Spawn<hxActor>();
    hxEntity* noise = Spawn<hxEntity>();
    gameLocal.gameTime = 1000;
    gameLocal.frameMsec = 16;
    gameLocal.AlertAI(actor);
    gameLocal.AlertAI(noise);
    for (const int time : {1000, 1016}) {
        gameLocal.gameTime = time;
        EXPECT_EQ(gameLocal.GetAlertActor(), actor) << time;
        EXPECT_EQ(gameLocal.GetAlertEntity(), noise) << time;
    }
    gameLocal.gameTime = 1017;
    EXPECT_EQ(gameLocal.GetAlertActor(), nullptr);
    EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);

    gameLocal.gameTime = 1000;
    gameLocal.AlertAI(actor);
    // The alert is still fresh at this time, so a null answer shows that the slot lets go of a
    // deleted actor instead of returning a dangling pointer.
    delete actor;
    EXPECT_EQ(gameLocal.GetAlertActor(), nullptr);
    gameLocal.AlertAI(noise);
    // A null alert takes back the one just given and also resets its time to 0.
    gameLocal.AlertAI(nullptr);
    EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
    EXPECT_EQ(gameLocal.lastAIAlertEntityTime, 0);
}

// A player goes into the actor slot alone and leaves the entity slot empty, though it is an entity
// too.
TEST_F(GameQueriesTest, PlayersAlertAsActors) {
    hxPlayer* player = Spawn<hxPlayer>();
    gameLocal.AlertAI(player);
    EXPECT_EQ(gameLocal.GetAlertActor(), player);
    EXPECT_EQ(gameLocal.GetAlertEntity(), nullptr);
}

// Both the server setting and the game type must agree. Types 3, 4 and 8 buy when the setting is
// "1", types 1 and 6 do not even then, and an empty setting counts as off.
TEST_F(GameQueriesTest, BuyingOnlyInTeamGamesThatBuy) {
    struct Case {
        const char* enabled;
        int gameType;
        bool buying;
    } cases[] = {{"1", 3, true}, {"1", 4, true}, {"1", 8, true}, {"1", 6, false},
                 {"1", 1, false}, {"0", 4, false}, {"", 4, false}};
    for (const Case& c : cases) {
        gameLocal.serverInfo.Set("si_isBuyingEnabled", c.enabled);
        gameLocal.gameType = c.gameType;
        EXPECT_EQ(gameLocal.IsBuyingEnabled(), c.buying) << c.enabled << " " << c.gameType;
    }
}

// The steps build on one another: weapon stay is switched on first, then buying, then multiplayer
// with a game type that buys. The last step changes nothing but the game type, so that alone
// brings the staying weapons back.
TEST_F(GameQueriesTest, WeaponsStayUnlessTheMatchBuys) {
    EXPECT_FALSE(gameLocal.IsWeaponsStayOn());
    gameLocal.serverInfo.Set("si_weaponStay", "1");
    EXPECT_TRUE(gameLocal.IsWeaponsStayOn());
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    EXPECT_TRUE(gameLocal.IsWeaponsStayOn());   // buying rules only in multiplayer
    gameLocal.isMultiplayer = true;
    gameLocal.gameType = 3;
    EXPECT_FALSE(gameLocal.IsWeaponsStayOn());
    // The match's rule decides: a tourney never buys, so weapons stay there.
    gameLocal.gameType = hxMultiplayerGame::GAME_TOURNEY;
    EXPECT_TRUE(gameLocal.IsWeaponsStayOn());
}

TEST_F(GameQueriesTest, PlayingClientsAreAliveAndNotSpectating) {
    // Asks for entity number 3, so that the player can be queried as client 3.
    gameLocal.spawnArgs.Set("spawn_entnum", "3");
    hxPlayer* player = Spawn<hxPlayer>();
    EXPECT_TRUE(gameLocal.IsClientPlaying(3));
    EXPECT_FALSE(gameLocal.IsClientPlaying(2));
    // Numbers that belong to no client, negative ones included, are answered with false like the
    // empty slot 2.
    EXPECT_FALSE(gameLocal.IsClientPlaying(32));
    EXPECT_FALSE(gameLocal.IsClientPlaying(-1));
    player->spectating = true;
    EXPECT_FALSE(gameLocal.IsClientPlaying(3));
    // Spectating is undone before the health is set to 0, so that the last check fails for the
    // health alone.
    player->spectating = false;
    player->health = 0;
    EXPECT_FALSE(gameLocal.IsClientPlaying(3));
}

// Values below 0 become 0 and values above 3 become 3; what lies between is stored as it is.
TEST_F(GameQueriesTest, SkillIsClamped) {
    for (const auto& [value, expected] : {std::pair{-4, 0}, {2, 2}, {9, 3}}) {
        gameLocal.SetSkill(value);
        EXPECT_EQ(g_skill.IntegerValue(), expected) << value;
    }
}

TEST_F(GameQueriesTest, ViewerNamesAreMadeUnique) {
    // Four viewers give the slots 0 to 3, which makes 4 the first number past the end.
    cvarSystem->SetCVarInteger("ri_maxViewers", 4);
    // A null result means that the name can stand. Otherwise the result is a whole dictionary, and
    // the clan shows that the other keys survive the correction.
    const auto setName = [](int viewer, const char* name) -> std::string {
        hxDict info;
        info.Set("ui_name", name);
        info.Set("ui_clan", "keep");
        const hxDict* corrected = gameLocal.SetViewerUserInfo(viewer, &info);
        if (corrected == nullptr) return "<unchanged>";
        EXPECT_STREQ(corrected->GetString("ui_clan"), "keep");
        return corrected->GetString("ui_name");
    };
    EXPECT_EQ(setName(0, "Watcher"), "<unchanged>");
    EXPECT_EQ(setName(1, "watcher"), "watcher_");
    // Names are compared without regard to case. "WATCHER" collides with viewer 0, and "WATCHER_"
    // then collides with the "watcher_" of viewer 1, so a second underscore is added.
    EXPECT_EQ(setName(2, "WATCHER"), "WATCHER__");
    // No other viewer has this name; a bare number is changed all the same.
    EXPECT_EQ(setName(3, "42"), "42_");
    // Control characters go, as from a player's name: the name is in every viewer's chat lines.
    EXPECT_EQ(setName(3, "Sp\x1b[2J\ny\x07"), "Sp[2Jy");
    // A viewer keeps its own name when it sends it again.
    EXPECT_EQ(setName(0, "Watcher"), "<unchanged>");
    // Past the viewer count nothing is recorded.
    EXPECT_EQ(setName(4, "Watcher"), "<unchanged>");
}

// Covers two states: no navigation sets at all, and sets that were created but never given a file.
// Callers get null, -1 or false in both, so they have to check the result and not just NumAAS.
TEST_F(GameQueriesTest, NavigationSetsWithoutTheirFileAreNullAndTakeNoObstacles) {
    EXPECT_EQ(gameLocal.AddAASObstacle(hxBounds(hxVec3(0, 0, 0), hxVec3(8, 8, 8))), -1);
    EXPECT_FALSE(gameLocal.SetAASAreaState(hxBounds(hxVec3(0, 0, 0), hxVec3(8, 8, 8)), 1, true));
    for (const char* name : {"aas48", "aas96"}) {
        // The two lists run in parallel, one name for each set, so both are appended to together.
        gameLocal.aasList.Append(hxAAS::Create());
        gameLocal.aasNames.Append(hxStr(name));
    }
    EXPECT_EQ(gameLocal.NumAAS(), 2);
    // The indices just outside the list are asked for as well, and they give the same null as the
    // sets that were not loaded.
    for (const int index : {-1, 0, 1, 2}) EXPECT_EQ(gameLocal.GetAAS(index), nullptr) << index;
    EXPECT_EQ(gameLocal.FindAASByName("aas48"), nullptr);
    EXPECT_EQ(gameLocal.FindAASByName("AAS48"), nullptr);

    const hxBounds box(hxVec3(0, 0, 0), hxVec3(8, 8, 8));
    EXPECT_EQ(gameLocal.AddAASObstacle(box), -1);
    // With nothing loaded, these two calls must simply return.
    gameLocal.RemoveAASObstacle(0);
    gameLocal.ClearAASObstacles();
    EXPECT_FALSE(gameLocal.SetAASAreaState(box, 1, true));
    // The list holds pointers, so its sets are deleted here, while the names are values and are
    // only cleared.
    gameLocal.aasList.DeleteAll();
    gameLocal.aasNames.Clear();
}

// The player PVS is put together by hand from two client handles and their merger, with a fourth
// handle for the connected areas. FreePlayerPVS must give all of them back.
TEST_F(GameQueriesTest, ThePlayersPVSHoldsEntitiesUntilItIsFreed) {
    gameLocal.gamePVS.Init(nullptr);
    hxEntity* entity = Spawn<hxEntity>();
    // Before a PVS has been set the answer is false, not an error.
    EXPECT_FALSE(gameLocal.InPlayerPVS(entity));
    EXPECT_FALSE(gameLocal.InPlayerConnectedArea(entity));

    const int area = 0;
    gameLocal.clientPVS[0] = gameLocal.gamePVS.AllocCurrentPVS(&area, 1, PVS_DEFAULT);
    gameLocal.clientPVS[1] = gameLocal.gamePVS.AllocCurrentPVS(&area, 1, PVS_DEFAULT);
    gameLocal.playerPVS = gameLocal.gamePVS.MergeCurrentPVS(gameLocal.clientPVS[0], gameLocal.clientPVS[1]);
    // Marks the merged PVS as a handle of its own, which has to be freed in addition to those of
    // the clients.
    gameLocal.freePlayerPVS = true;
    gameLocal.playerConnectedAreas = gameLocal.gamePVS.AllocCurrentPVS(&area, 1, PVS_DEFAULT);
    EXPECT_TRUE(gameLocal.InPlayerPVS(entity));
    EXPECT_TRUE(gameLocal.InPlayerConnectedArea(entity));
    EXPECT_FALSE(gameLocal.InPlayerPVS(nullptr));

    gameLocal.FreePlayerPVS();
    EXPECT_FALSE(gameLocal.InPlayerPVS(entity));
    EXPECT_FALSE(gameLocal.InPlayerConnectedArea(entity));
    EXPECT_EQ(gameLocal.clientPVS[0].index, -1);
    // Every handle went back: the whole PVS can be allocated again.
    for (int i = 0; i < hxPVS::MAX_CURRENT_PVS; i++) {
        // Allocates as many handles as there can be at one time. A single one kept back by
        // FreePlayerPVS would make the last allocation fail.
        EXPECT_GE(gameLocal.gamePVS.AllocCurrentPVS(&area, 1, PVS_DEFAULT).index, 0) << i;
    }
    gameLocal.gamePVS.Release();
}

// Counted by its PVS areas, not by its body: a camera's areas are those of its view point.
TEST_F(GameQueriesTest, ThePlayersPVSHoldsAnEntityByItsPVSAreas) {
    hxPortalWorld world(2);
    // Boxes beyond x = 500 lie in area 1, the others in area 0.
    world.areasOfBox = [](const hxBounds& box) { return std::vector<int>{box[0].x > 500.0f ? 1 : 0}; };
    gameLocal.gamePVS.Init(&world);
    hxEntity* camera = Spawn<hxEntity>();
    hxEntity* body = Spawn<hxEntity>();
    // Gives the camera the areas of a point at x = 1000, which is area 1, while its physics stay
    // where they were.
    camera->PvsAreasAtPoint(hxVec3(1000.0f, 0.0f, 0.0f));
    int bodyArea = -1;
    // Makes sure of the premise: the bounds of the camera's body lie in area 0. If they lay in
    // area 1, the test could not tell the two ways of counting apart.
    ASSERT_EQ(gameLocal.gamePVS.AreasOfBounds(camera->PhysicsWorldBounds(), &bodyArea, 1), 1);
    ASSERT_EQ(bodyArea, 0);

    // The players see area 1 only, so the camera is found and the plain entity in area 0 is not.
    const int seen = 1;
    gameLocal.playerPVS = gameLocal.gamePVS.AllocCurrentPVS(&seen, 1, PVS_DEFAULT);
    gameLocal.freePlayerPVS = true;
    gameLocal.playerConnectedAreas = gameLocal.gamePVS.AllocCurrentPVS(&seen, 1, PVS_DEFAULT);
    EXPECT_TRUE(gameLocal.InPlayerPVS(camera));
    EXPECT_TRUE(gameLocal.InPlayerConnectedArea(camera));
    EXPECT_FALSE(gameLocal.InPlayerPVS(body));
    EXPECT_FALSE(gameLocal.InPlayerConnectedArea(body));

    gameLocal.FreePlayerPVS();
    // The world is a local of this test, so the PVS is set up without one before the test ends.
    gameLocal.gamePVS.Init(nullptr);
    gameLocal.gamePVS.Release();
}

// The cases share one inventory and depend on their order. The key is found under a name in other
// letter case without being taken, the next case removes it, and the last one then fails for want
// of it.
TEST_F(GameQueriesTest, RequirementsAskPlayersForTheItem) {
    hxPlayer* player = Spawn<hxPlayer>();
    hxEntity* door = Spawn<hxEntity>();
    hxDict key;
    key.Set("inv_name", "Red Key");
    player->GiveInventoryItem(&key);
    // An activator that is not a player meets the requirement, and asking for removal then leaves
    // the player's key alone. An empty item name is met by anyone, a null activator included.
    struct Case {
        hxEntity* activator;
        const char* item;
        bool remove;
        bool met;
        int itemsAfter;
    } cases[] = {
        {nullptr, "", false, true, 1},        {player, "", true, true, 1},
        {door, "Red Key", true, true, 1},     {player, "Blue Key", false, false, 1},
        {player, "red key", false, true, 1},  {player, "Red Key", true, true, 0},
        {player, "Red Key", false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gameLocal.RequirementMet(c.activator, c.item, c.remove), c.met) << c.item << c.remove;
        EXPECT_EQ(player->inventory.items.Num(), c.itemsAfter) << c.item << c.remove;
    }
}

TEST_F(GameQueriesTest, FrameCommandsRunAtOnceOnOneKeptThread) {
    // Put in place before BeginCompile so that the script definitions can be found when the
    // compiling starts.
    TestFileSystem().Put("scripts/defs.script", "scriptEvent void print(string text);\n");
    gameLocal.program.BeginCompile();
    hxThread::Restart();
    ASSERT_TRUE(gameLocal.program.CompileText("frames", "float ran;\nvoid bump() { ran = ran + 1; }\n", false))
        << TestCommon().printed;
    hxEntity* self = Spawn<hxEntity>();
    gameLocal.CallFrameCommand(self, "bump");
    hxThread* kept = gameLocal.frameCommandThread;
    ASSERT_NE(kept, nullptr);
    // The second call passes the function itself instead of its name, and must use the same thread
    // again.
    gameLocal.CallFrameCommand(self, gameLocal.program.FindFunction("bump"));
    EXPECT_EQ(gameLocal.frameCommandThread, kept);
    // The value is 2 right after the two calls, with no frame run in between, so both commands ran
    // to their end inside the call.
    EXPECT_EQ(gameLocal.program.LookupDef(nullptr, "ran", &defNamespace)->ReadFloat(), 2.0f);

    gameLocal.CallFrameCommand(self, "missing");
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("Script function 'missing' not found."), std::string::npos);

    // The kept thread goes before the program whose functions it ran, and the pointer is cleared
    // so that nothing uses the deleted thread.
    delete gameLocal.frameCommandThread;
    gameLocal.frameCommandThread = nullptr;
    hxThread::Restart();
    hxEvent::ClearEventList();
    gameLocal.program.Clear();
}

// Keeps the portal states it is given.
class PortalWorld : public hxRenderWorld {
public:
    void SetPortalState(int portal, int bits) override { states.emplace_back(portal, bits); }
    std::vector<std::pair<int, int>> states;
};

// On the server one call does two things: it sends a message and it changes the server's own
// world. The client makes only the second change, so the message count stays at 1 while the world
// has recorded both states.
TEST_F(GameQueriesTest, PortalStatesGoToEveryClientAndTheOwnWorld) {
    hxRecordingNetworkSystem net;
    // The engine's network system is kept here and put back at the end, because the recording one
    // is a local.
    hxNetworkSystem* const engineNetwork = networkSystem;
    networkSystem = &net;
    PortalWorld world;
    gameLocal.renderWorld = &world;
    gameLocal.isServer = true;
    gameLocal.SetPortalState(5, 3);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].target, -1);
    hxBitMsg msg;
    msg.Init(net.sent[0].bytes.data(), static_cast<int>(net.sent[0].bytes.size()));
    // The size is set by hand so that the reader takes all the bytes as written. The fields must
    // be read in the order and widths they were sent with: 8 bits of type, 32 of portal and 4 of
    // state.
    msg.curSize = static_cast<int>(net.sent[0].bytes.size());
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(8), GAMEMSG_PORTAL);
    EXPECT_EQ(msg.ReadBits(32), 5);
    EXPECT_EQ(msg.ReadBits(4), 3);

    // A client changes only its own world.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    gameLocal.SetPortalState(6, 1);
    EXPECT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(world.states, (std::vector<std::pair<int, int>>{{5, 3}, {6, 1}}));
    gameLocal.renderWorld = nullptr;
    networkSystem = engineNetwork;
}

// The parsed map is kept and handed out again until it is resolved. The next request then reads
// the file once more, so a pointer from an earlier call must not be used after that.
TEST_F(GameQueriesTest, TheLevelMapIsParsedAgainOnceResolved) {
    EXPECT_EQ(gameLocal.GetLevelMap(), nullptr);
    TestFileSystem().Put("maps/tiny.map", "Version 3\n{\n\"classname\" \"worldspawn\"\n}\n");
    gameLocal.mapFileName = "maps/tiny.map";
    hxMapFile* parsed = gameLocal.GetLevelMap();
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(parsed->GetNumEntities(), 1);
    EXPECT_EQ(gameLocal.GetLevelMap(), parsed);
    parsed->Resolve();
    hxMapFile* again = gameLocal.GetLevelMap();
    ASSERT_NE(again, nullptr);
    // Checked by its state and not by its address, since a new map could be allocated where the
    // old one was.
    EXPECT_FALSE(again->IsResolved());
    gameLocal.mapFileName = "maps/gone.map";
    // Resolving forces another parse, this time of a file that does not exist. The result is null
    // and the old map is not kept in its place.
    again->Resolve();
    EXPECT_EQ(gameLocal.GetLevelMap(), nullptr);
    EXPECT_EQ(gameLocal.mapFile, nullptr);
    gameLocal.mapFileName.SetEmpty();
}

// Definitions with "report_stats" are counted when they are spawned, and a spawner adds the ones
// its def_spawn_type keys name. The crate has no such mark and leaves no entry.
TEST_F(GameQueriesTest, EntityStatisticsCountPerMapAndOverallAndWriteACsv) {
    // A definition's dictionary names its class, as the declaration manager's do.
    decls.DefineEntity("monster_grunt", {{"classname", "monster_grunt"}, {"spawnclass", "hxStaticEntity"}, {"report_stats", "1"}});
    decls.DefineEntity("monster_imp", {{"classname", "monster_imp"}, {"spawnclass", "hxStaticEntity"}, {"report_stats", "1"}});
    decls.DefineEntity("crate", {{"spawnclass", "hxStaticEntity"}});
    decls.DefineEntity("func_spawner", {{"spawnclass", "hxStaticEntity"}});
    const auto spawn = [](const std::vector<std::pair<const char*, const char*>>& pairs) {
        hxDict args;
        for (const auto& [key, value] : pairs) args.Set(key, value);
        EXPECT_TRUE(gameLocal.SpawnEntityDef(args));
    };
    spawn({{"classname", "monster_grunt"}});   // not kept: statistics are off
    g_keepEntityStats.SetInteger(1);
    gameLocal.mapFileName = "maps/one.map";
    spawn({{"classname", "monster_grunt"}});
    spawn({{"classname", "crate"}});
    spawn({{"classname", "monster_imp"}});
    gameLocal.mapFileName = "maps/two.map";
    // The spawner adds two entries, for type1 and type3. The unknown "nothing" is passed over
    // without ending the search, and type5, which follows a gap at type4, is not counted.
    spawn({{"classname", "func_spawner"}, {"def_spawn_type1", "monster_imp"}, {"def_spawn_type2", "nothing"},
           {"def_spawn_type3", "monster_grunt"}, {"def_spawn_type5", "monster_grunt"}});
    g_keepEntityStats.SetInteger(0);
    // One grunt and one imp from the first map, and an imp and a grunt from the spawner.
    ASSERT_EQ(gameLocal.entityStats.Num(), 4);

    // Spawning may have printed or written something, and the output is compared as a whole, so
    // both records start out empty.
    TestCommon().Clear();
    TestFileSystem().Clear();
    hxCmdArgs args("listEntityStats", false);
    gameLocal.ListEntityStats(args);
    // Newest first: the spawner's grunt, its imp, then the first map's imp and grunt.
    EXPECT_EQ(TestCommon().printed,
              "================ maps/two.map ================\n1\tmonster_grunt\n1\tmonster_imp\n"
              "\n================ maps/one.map ================\n1\tmonster_imp\n1\tmonster_grunt\n"
              "\n================ OVERALL ================\n2\tmonster_grunt\n2\tmonster_imp\n");
    // The columns run from the newest map to the oldest, with the total last.
    EXPECT_EQ(TestFileSystem().Get("EntityStats.csv"),
              "\"Definition\",\"maps/two.map\",\"maps/one.map\",Total\n"
              "\"monster_grunt\",1,1,2\n\"monster_imp\",1,1,2\n");
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");

    // The argument is given in capitals, and it clears the list all the same.
    hxCmdArgs clear("listEntityStats CLEAR", false);
    gameLocal.ListEntityStats(clear);
    EXPECT_EQ(gameLocal.entityStats.Num(), 0);
    EXPECT_NE(TestCommon().printed.find("Entity stats cleared.\n"), std::string::npos);
    gameLocal.mapFileName.SetEmpty();
}

}  // namespace
