// Map load, spawning from definitions and map shutdown through the game interface, over small
// map texts in the test file system.
#include "baselib/Exception.h"
#include "baselib/map/MapFile.h"
#include "framework/aas/AASFileLocal.h"
#include "matchmod/ai/AI.h"
#include "matchmod/edit/DebugHud.h"
#include "matchmod/edit/EntitySelector.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Light.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/mapents/Sound.h"
#include "matchmod/mapents/Worldspawn.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/matchmod/game/GameFixture.h"
#include "matchmod/mp/GameState.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/SmallMapFixture.h"
#include "tests/matchmod/TestMaps.h"
#include "tests/support/AASMaps.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/MediaRecorders.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using smallmap::MapText;
using smallmap::Pairs;

// Takes small maps from the test file system through load, restart and shutdown, and checks which
// entities exist, under which numbers, and what state is left for the next map. Load returns the
// error text, empty on success, so a test can go on after a map that failed. Entities of a map are
// numbered from 32 up in file order, while the world and the physics proxy have fixed slots;
// NameAt(32) and its neighbours rely on this. Tests that swap a global system for a local recorder
// put the old pointer back before the recorder goes out of scope.
class GameMapTest : public SmallMapFixture {
protected:
    // Counts along the linked list of spawned entities and not over the slot array, so an entity
    // that lost its slot but stayed linked would still be counted after a shutdown.
    int SpawnedCount() const {
        int count = 0;
        for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) count++;
        return count;
    }
};

// A map has to have somewhere for players to enter.
const Pairs kSpot = {{"classname", "info_player_deathmatch"}};

TEST_F(GameMapTest, BoxRoomLoadsWithFixedNumbersAndShutsDownClean) {
    PutMap("mp/room", {{{"classname", "worldspawn"}},
                       {{"classname", "info_player_deathmatch"}, {"name", "spawn_1"}},
                       {{"classname", "info_player_deathmatch"}, {"name", "spawn_2"}},
                       {{"classname", "light"}, {"name", "light_1"}}});
    // The second pass expects the same numbers and the same text as the first, so anything the
    // first map left behind, such as a slot still in use, would show here.
    for (int pass = 0; pass < 2; pass++) {
        TestCommon().Clear();
        ASSERT_EQ(Load("maps/mp/room"), "");
        // The clip world is laid over a world of no extent (this map has no collision model), then
        // the PVS is built from the one area of a map without render geometry.
        EXPECT_TRUE(Printed("-------------- Game Map Init ----------------\n"
                            "map bounds are (0.0, 0.0, 0.0)\nmax clip sector is (0.0, 0.0, 0.0)\n"
                            "    0 bytes passage memory used to build PVS\n"));
        EXPECT_TRUE(Printed("    1 areas\n    0 portals\n    0 areas visible on average\n    4 bytes PVS data\n"
                            "Spawning entities\n"));
        // The four are the world, two spots and the light. The physics proxy checked further down
        // is spawned too but is not part of this count.
        EXPECT_TRUE(Printed("...4 entities spawned, 0 inhibited\n\n2 general spawns\n0 team spawns (0 vornak/0 marine)\n"
                            "------------ Processing events --------------\n"
                            // The match is reset for the map once its entities are in; its
                            // recount of the private slots asks the engine (no such command here).
                            "Unknown command 'rescanSI'\n" +
                            std::string(45, '-') + "\n")) << TestCommon().printed;
        EXPECT_EQ(gameLocal.gameState, GAMESTATE_ACTIVE);
        ASSERT_NE(gameLocal.entities[WORLD_ENTITY_NUM], nullptr);
        EXPECT_TRUE(gameLocal.entities[WORLD_ENTITY_NUM]->IsType(hxWorldspawn::Type));
        ASSERT_NE(gameLocal.entities[RESERVED_ENTITY_NUM], nullptr);
        EXPECT_TRUE(gameLocal.entities[RESERVED_ENTITY_NUM]->IsType(wzClientPhysics::Type));
        EXPECT_EQ(NameAt(32), "spawn_1");
        EXPECT_EQ(NameAt(33), "spawn_2");
        EXPECT_EQ(NameAt(34), "light_1");
        EXPECT_EQ(gameLocal.mapSpawnedFlags[34], 1);
        EXPECT_EQ(gameLocal.mapFileName, "maps/mp/room");
        // The base name is the last part of the path, without the folder "mp".
        EXPECT_EQ(gameLocal.mapBaseName, "room");

        TestCommon().Clear();
        gameLocal.ShutdownMap();
        // Compared whole, not searched for a part: a warning or any other line printed during the
        // shutdown would fail the test.
        EXPECT_EQ(TestCommon().printed,
                  "------------ Game Map Shutdown --------------\n" + std::string(45, '-') + "\n");
        EXPECT_EQ(SpawnedCount(), 0);
        EXPECT_EQ(gameLocal.entities[WORLD_ENTITY_NUM], nullptr);
        EXPECT_EQ(gameLocal.gameState, GAMESTATE_NOMAP);
        EXPECT_EQ(gameLocal.mapFileName, "");
    }
}

TEST_F(GameMapTest, ShutdownResetsTheListenerAndTheRenderersEffectsOnce) {
    PutMap("mp/room", {{{"classname", "worldspawn"}}, kSpot});
    ASSERT_EQ(Load("maps/mp/room"), "");
    // The recorders go in after the load, so their counters hold the calls of the shutdown alone.
    hxRecordingSoundSystem sounds;
    hxRecordingRenderSystem renders;
    hxSoundSystem* const savedSound = soundSystem;
    hxRenderSystem* const savedRender = renderSystem;
    soundSystem = &sounds;
    renderSystem = &renders;
    gameLocal.ShutdownMap();
    // Put back before the checks, because both recorders are locals and the globals must not point
    // at them once the test ends.
    soundSystem = savedSound;
    renderSystem = savedRender;
    EXPECT_EQ(sounds.listenerResets, 1);
    EXPECT_EQ(renders.postProcessClears, 1);
}

// The editor's selector and the debug HUD's map state last one map: a select time of the last
// map's clock, or values it published, would otherwise carry into the next, whose clock restarts.
TEST_F(GameMapTest, TheEntitySelectorAndTheDebugHudsMapStateLastOneMap) {
    PutMap("mp/room", {{{"classname", "worldspawn"}}, kSpot});
    ASSERT_EQ(Load("maps/mp/room"), "");
    ASSERT_NE(ExistingEntitySelector(), nullptr);
    g_editEntityMode.SetInteger(6);
    // A start far below the map, looking further down, so that a selection that really searches
    // finds nothing and returns false.
    const hxVec3 below(0.0f, 0.0f, -50000.0f), down(0.0f, 0.0f, -1.0f);
    ASSERT_TRUE(EntitySelector().ChooseClasses(6));
    // A late time on the first map's clock. The search made now sets the next permitted one to
    // 100300.
    gameLocal.gameTime = 100000;
    EXPECT_FALSE(EntitySelector().SelectEntity(below, down, nullptr));   // nothing there
    // The clock goes back as it would on a new map. As 0 is before 100300, the selector holds back
    // and returns true without searching, which is the effect a kept selector would have on the
    // next map.
    gameLocal.gameTime = 0;
    EXPECT_TRUE(EntitySelector().SelectEntity(below, down, nullptr));    // held back until 100300
    debugHud.SetScratchInt("map_value", 7);
    gameLocal.ShutdownMap();
    // The selector object itself is gone, not just emptied, and with it the stored time.
    EXPECT_EQ(ExistingEntitySelector(), nullptr);
    EXPECT_EQ(debugHud.GetInt("map_value"), 0);

    // Written between two maps, so the check after the load shows that the load clears the values
    // too and does not lean on the shutdown having done it.
    debugHud.SetScratchInt("map_value", 9);
    ASSERT_EQ(Load("maps/mp/room"), "");
    EXPECT_EQ(debugHud.GetInt("map_value"), 0);
    ASSERT_NE(ExistingEntitySelector(), nullptr);
    gameLocal.gameTime = 0;
    ASSERT_TRUE(EntitySelector().ChooseClasses(6));
    // At time 0 a selector kept from the first map would return true here, as it did above. The
    // new one searches, finds nothing and returns false.
    EXPECT_FALSE(EntitySelector().SelectEntity(below, down, nullptr));   // looked for at once
    g_editEntityMode.SetInteger(0);
}

TEST_F(GameMapTest, MapLoadPrecachesTheMatchGuis) {
    PutMap("mp/room", {{{"classname", "worldspawn"}}, kSpot});
    hxRecordingUiManager guis;
    hxUserInterfaceManager* const savedGuis = uiManager;
    uiManager = &guis;
    // The result is kept and checked later, so that a failing ASSERT cannot leave the test while
    // uiManager still points at the local recorder.
    const std::string error = Load("maps/mp/room");
    uiManager = savedGuis;
    ASSERT_EQ(error, "");
    for (const char* gui : {"guis/hud.gui", "guis/mpmain.gui", "guis/mpmsgmode.gui", "guis/netmenu.gui", "guis/mphud.gui"}) {
        // Looks for the name anywhere in the recorded list: neither the order of the guis nor
        // further entries matter.
        EXPECT_NE(std::find(guis.guis.begin(), guis.guis.end(), gui), guis.guis.end()) << gui;
    }
}

TEST_F(GameMapTest, DefaultBoxRoomSpawnsItsSpotsFrom32) {
    PutDefaultBoxRoom();
    // As data/zvbase/def/boxroom.def defines them.
    decls.DefineEntity("info_player_deathmatch", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("info_player_team", {{"spawnclass", "hxPlayerStart"}});
    decls.DefineEntity("info_location", {{"spawnclass", "hxLocationEntity"}});
    decls.DefineEntity("light", {{"spawnclass", "hxLight"}});
    decls.DefineEntity("func_static", {{"spawnclass", "hxStaticEntity"}});
    decls.DefineEntity("speaker", {{"spawnclass", "hxSound"}});

    ASSERT_EQ(Load("maps/mp/boxroom"), "");
    EXPECT_TRUE(gameLocal.entities[WORLD_ENTITY_NUM]->IsType(hxWorldspawn::Type));
    const char* const names[] = {"spawn_1", "spawn_2", "spawn_3", "spawn_4", "marine_1",
                                 "marine_2", "vornak_1", "vornak_2", "location_1"};
    // Numbers 32 to 40 follow the order of the map text. The first eight names are player starts
    // and the ninth, at 40, is the location, hence the test on i < 8.
    for (int i = 0; i < 9; i++) {
        ASSERT_NE(gameLocal.entities[32 + i], nullptr) << names[i];
        EXPECT_EQ(NameAt(32 + i), names[i]);
        EXPECT_EQ(gameLocal.entities[32 + i]->IsType(hxPlayerStart::Type), i < 8) << names[i];
    }
    // The counts overlap: the four team spots are among the eight general ones and are counted a
    // second time by team.
    EXPECT_TRUE(Printed("8 general spawns\n4 team spawns (2 vornak/2 marine)\n"));
    // The room is one area, named by its location.
    ASSERT_EQ(renderWorld.NumAreas(), 1);
    // A location answers for the whole area it stands in, and the room is one area, so any point
    // inside gives the same entity.
    const hxLocationEntity* location = gameLocal.LocationForPoint(hxVec3(64, 64, 64));
    ASSERT_NE(location, nullptr);
    EXPECT_STREQ(location->GetLocation(), "Box Room");
    // The light is a light entity of its own number.
    ASSERT_NE(gameLocal.entities[41], nullptr);
    EXPECT_TRUE(gameLocal.entities[41]->IsType(hxLight::Type));
    EXPECT_EQ(NameAt(41), "light_1");
    EXPECT_TRUE(TestCommon().warnings.empty());
    // The wall panels are a static entity after it.
    ASSERT_NE(gameLocal.entities[42], nullptr);
    EXPECT_EQ(NameAt(42), "panels_1");
    // They come last: the room plays no hum (the tone test room's speaker does).
    EXPECT_EQ(gameLocal.entities[43], nullptr);
    // Twelve is the world plus the eleven entities at 32 to 42.
    EXPECT_TRUE(Printed("...12 entities spawned, 0 inhibited\n"));
}

// Only "singleplayer" keeps the match out of deriving a game type: a server info that lacks the
// key asks for the game type '' and the load ends on it, as on any name it does not know.
TEST_F(GameMapTest, EverySiGameTypeButSingleplayerIsDerivedAtMapLoad) {
    PutMap("mp/room", {{{"classname", "worldspawn"}}, kSpot});
    struct Case {
        // Null and an empty string are different inputs: with null the key is left out of the
        // server info altogether.
        const char* gameType;   // null: no key
        int derived;
        const char* error;
    } cases[] = {
        {"Team DM", 3, ""},
        {"SinglePlayer", 0, ""},
        {nullptr, 0, "hxMultiplayerGame::SetGameType() - Unknown gametype ''\n"},
    };
    for (const Case& c : cases) {
        gameLocal.serverInfo.Clear();
        if (c.gameType != nullptr) gameLocal.serverInfo.Set("si_gameType", c.gameType);
        // A value that none of the rows expects, so a load that left the type alone would show up
        // as 7. The row that ends in an error has to replace it too.
        gameLocal.gameType = 7;
        std::string error;
        try {
            renderWorld.InitFromMap("maps/mp/room");
            gameLocal.InitMap("maps/mp/room", &renderWorld, true, false, 0);
        } catch (const hxException&) {
            error = TestCommon().LastErrorText();
        }
        EXPECT_EQ(error, c.error) << (c.gameType != nullptr ? c.gameType : "(none)");
        EXPECT_EQ(gameLocal.gameType, c.derived) << (c.gameType != nullptr ? c.gameType : "(none)");
        // A load that ended in an error may or may not have set the map name. Only a map that got
        // that far is shut down, so the next row starts without one.
        if (gameLocal.mapFileName.Length() > 0) gameLocal.ShutdownMap();
    }
}

// The match is reset for the map once its entities are in; the flags, which report to the match
// as they spawn, are still its flags afterwards, at base.
TEST_F(GameMapTest, TheMatchResetAfterTheMapSpawnsKeepsTheFlagsTheMapRegistered) {
    // The team number, 0 for marine and 1 for vornak, is the index used for GetFlagEntity and
    // flagStatus below.
    decls.DefineEntity("mp_ctf_marine_flag", {{"spawnclass", "wzItemCTFFlag"}, {"team", "0"}});
    decls.DefineEntity("mp_ctf_vornak_flag", {{"spawnclass", "wzItemCTFFlag"}, {"team", "1"}});
    PutMap("mp/ctf", {{{"classname", "worldspawn"}}, kSpot,
                      {{"classname", "info_player_team"}, {"team", "marine"}},
                      {{"classname", "info_player_team"}, {"team", "vornak"}},
                      {{"classname", "mp_ctf_marine_flag"}, {"name", "marine"}, {"origin", "64 0 0"}},
                      {{"classname", "mp_ctf_vornak_flag"}, {"name", "vornak"}, {"origin", "-64 0 0"}}});
    // Set before the load because the game type is derived while the map is being initialised.
    gameLocal.serverInfo.Set("si_gameType", "CTF");
    ASSERT_EQ(Load("maps/mp/ctf"), "");
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    // Without this check two null pointers would compare equal on the next line, and a map that
    // spawned no flag would pass.
    ASSERT_NE(gameLocal.FindEntity("marine"), nullptr);
    EXPECT_EQ(match.GetFlagEntity(0), gameLocal.FindEntity("marine"));
    EXPECT_EQ(match.GetFlagEntity(1), gameLocal.FindEntity("vornak"));
    ASSERT_NE(match.CTFState(), nullptr);
    EXPECT_EQ(match.CTFState()->flagStatus[0].state, wzCTFGameState::FLAGSTATE_AT_BASE);
    // The match data the map start clears is cleared: no vote survives it.
    EXPECT_EQ(match.voteKind, hxMultiplayerGame::VOTE_NONE);
}

// A carrier's light shown when the map ends goes with that map: its number is the next map's to
// hand out, and the match reset at that map's start must not free the light holding it.
TEST_F(GameMapTest, ACarrierLightLitAtTheMapsEndLeavesTheNextMapsLightsAlone) {
    PutMap("mp/dark", {{{"classname", "worldspawn"}}, kSpot});
    PutMap("mp/lit", {{{"classname", "worldspawn"}}, kSpot});
    gameLocal.serverInfo.Set("si_gameType", "DM");
    ASSERT_EQ(Load("maps/mp/dark"), "");
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    // The map brings no light of its own, so the one made next is the match's alone.
    ASSERT_EQ(renderWorld.NumLightDefs(), 0);
    // Lit by hand: the light is made from the match's own parameters and its handle stored where
    // the match keeps it, as if a carrier were being shown.
    const int carrier = renderWorld.CreateLightDef(match.powerupLights[0]);
    match.powerupLightHandles[0] = carrier;
    gameLocal.ShutdownMap();
    // Both halves are checked: the match has to forget the handle, and the renderer has to have
    // freed the light behind it.
    EXPECT_EQ(match.powerupLightHandles[0], -1);
    EXPECT_EQ(renderWorld.LightDef(carrier), nullptr);

    // The next map's world holds a light before the match is reset for it.
    renderWorld.InitFromMap("maps/mp/lit");
    // The lamp stands for a light of the new map. It is made after the render world is set up and
    // before InitMap resets the match, the span in which it can be given the number the carrier's
    // light had.
    hxRenderLightParms lamp;
    lamp.pointLight = true;
    lamp.lightRadius = hxVec3(200, 200, 200);
    const int handle = renderWorld.CreateLightDef(lamp);
    ASSERT_NE(handle, -1);
    gameLocal.InitMap("maps/mp/lit", &renderWorld, true, false, 0);
    // A handle left over from the old map would have made the match free this lamp during InitMap.
    EXPECT_NE(renderWorld.LightDef(handle), nullptr);
    EXPECT_EQ(renderWorld.NumLightDefs(), 1);
    EXPECT_TRUE(TestCommon().warnings.empty());
    // Without a render world a handle is forgotten all the same.
    match.powerupLightHandles[2] = handle;
    hxRenderWorld* world = gameLocal.renderWorld;
    gameLocal.renderWorld = nullptr;
    match.Clear();
    // Put back before the checks: the lamp still belongs to this world and is freed through it at
    // the end.
    gameLocal.renderWorld = world;
    EXPECT_EQ(match.powerupLightHandles[2], -1);
    EXPECT_NE(renderWorld.LightDef(handle), nullptr);
    renderWorld.FreeLightDef(handle);
}

TEST_F(GameMapTest, UnchangedMapIsParsedOnceAndAChangedOneAgain) {
    // The last argument is the file's time stamp, which together with the name decides whether a
    // kept parse is used again.
    PutMap("a", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "first"}}, kSpot}, 5);
    ASSERT_EQ(Load("maps/a"), "");
    gameLocal.ShutdownMap();
    // Same time stamp: the kept parse is used, whatever the bytes say now.
    PutMap("a", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "second"}}, kSpot}, 5);
    ASSERT_EQ(Load("maps/a"), "");
    EXPECT_EQ(NameAt(32), "first");
    gameLocal.ShutdownMap();
    // The bytes are those of the put before. The stamp alone moves from 5 to 6, and that is enough
    // to make the load read the file and find "second".
    PutMap("a", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "second"}}, kSpot}, 6);
    ASSERT_EQ(Load("maps/a"), "");
    EXPECT_EQ(NameAt(32), "second");
}

// The editing commands leave the map file parsed again as its file holds it; the next load of
// the same map keeps that parse and spawns from it resolved, as from a fresh one.
TEST_F(GameMapTest, AKeptParseOfTheFileIsResolvedBeforeTheMapSpawnsFromIt) {
    // The world asks for info_null entities to be removed. This happens when the parse is
    // resolved, so "mark" tells a resolved parse from a raw one: it appears if the map spawns from
    // the file as written.
    PutMap("g", {{{"classname", "worldspawn"}, {"removeEntities", "info_null"}},
                 {{"classname", "info_null"}, {"name", "mark"}}, {{"classname", "light"}, {"name", "lamp"}}, kSpot},
           5);
    ASSERT_EQ(Load("maps/g"), "");
    EXPECT_EQ(gameLocal.FindEntity("mark"), nullptr);
    // Hands back a parse that is not resolved and stays the game's map file, which is the state
    // the next load has to deal with.
    hxMapFile* edited = gameLocal.GetLevelMap();
    ASSERT_NE(edited, nullptr);
    ASSERT_FALSE(edited->IsResolved());
    gameLocal.ShutdownMap();
    ASSERT_EQ(Load("maps/g"), "");
    // The same pointer shows that the load kept the parse and did not read the file again, so the
    // resolving checked next was done on the kept one.
    EXPECT_EQ(gameLocal.mapFile, edited);
    EXPECT_TRUE(gameLocal.mapFile->IsResolved());
    EXPECT_EQ(gameLocal.FindEntity("mark"), nullptr);
    EXPECT_NE(gameLocal.FindEntity("lamp"), nullptr);
}

TEST_F(GameMapTest, RefusedOrMissingMapNamesAreCouldntLoadAndTheNextGoodMapLoads) {
    PutMap("good", {{{"classname", "worldspawn"}}, kSpot});
    // This map exists outside the maps folder, so names such as "../x" are refused for their form
    // and not merely because there is nothing to find.
    TestFileSystem().Put("x.map", MapText({{{"classname", "worldspawn"}}}));
    // The last name is well formed but has no file. It gives the same text as the refused ones, so
    // a caller cannot tell the two cases apart by the message.
    for (const char* bad : {"../x", "/x", "maps/../../x", "c:x", "maps/missing"}) {
        EXPECT_EQ(Load(bad), std::string("Couldn't load ") + bad) << bad;
        EXPECT_EQ(gameLocal.entities[WORLD_ENTITY_NUM], nullptr) << bad;
    }
    EXPECT_EQ(Load("maps/good"), "");
    EXPECT_NE(gameLocal.entities[WORLD_ENTITY_NUM], nullptr);
}

TEST_F(GameMapTest, UnknownMapClassnameEndsTheMapAndShutdownLeavesNothing) {
    // The light stands before the unknown classname, so the load can end with entities already
    // spawned. The shutdown has to work from such a half-built map.
    PutMap("bad", {{{"classname", "worldspawn"}}, {{"classname", "light"}}, {{"classname", "no_such_thing"}}});
    EXPECT_EQ(Load("maps/bad"), "hxGameLocal::SpawnMapEntities() - Unknown entity classname 'no_such_thing'\n");
    gameLocal.ShutdownMap();
    EXPECT_EQ(SpawnedCount(), 0);
    // A map whose world is not a world entity.
    PutMap("noworld", {{{"classname", "light"}}});
    // The first entity of a map has to be the world. A light in its place ends the load before any
    // question of spawn spots comes up.
    EXPECT_EQ(Load("maps/noworld"), "Problem spawning world entity");
    gameLocal.ShutdownMap();
    EXPECT_EQ(SpawnedCount(), 0);
}

// One row of the spawn rule table: the definitions it needs, the entity under test, the server
// settings, and what should come of it.
struct SpawnCase {
    const char* what;
    std::vector<Pairs> defs;         // name first, then the definition's pairs
    Pairs entity;                    // the one map entity after the world
    Pairs serverInfo;
    // Sets si_isBuyingEnabled to 1 on top of the row's server info. It is a request only: the
    // tourney row sets it and its ammo still spawns.
    bool buying;
    bool spawns;
    // Either 0 or 1, and independent of spawns: the nospawn row makes no entity and yet counts as
    // 0 inhibited.
    int inhibited;
};

TEST_F(GameMapTest, SpawnRulesDecideWhatExists) {
    // Rows come in pairs around a rule, one on each side of it. With the filter "ctf", filter_ctf
    // passes, filter_dm alone is inhibited, and an entity without a filter key passes. The control
    // zone is inhibited in DM and spawns in "deadzone", written in lower case on purpose of the
    // row's input.
    const SpawnCase cases[] = {
        {"the _mp definition wins in multiplayer",
         {{{"ent", ""}, {"spawnclass", "hxWorldspawn"}}, {{"ent_mp", ""}, {"spawnclass", "hxStaticEntity"}}},
         {{"classname", "ent"}}, {}, false, true, 0},
        {"nospawn spawns nothing and counts nothing",
         {{{"ent", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ent"}, {"nospawn", "1"}}, {}, false, false, 0},
        {"not_multiplayer is inhibited",
         {{{"ent", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ent"}, {"not_multiplayer", "1"}}, {}, false,
         false, 1},
        {"filter key for the filter passes",
         {{{"ent", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ent"}, {"filter_ctf", "1"}},
         {{"si_entityFilter", "ctf"}}, false, true, 0},
        {"only other filter keys are inhibited",
         {{{"ent", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ent"}, {"filter_dm", "1"}},
         {{"si_entityFilter", "ctf"}}, false, false, 1},
        {"no filter key is not filtered",
         {{{"ent", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ent"}}, {{"si_entityFilter", "ctf"}}, false,
         true, 0},
        {"buying inhibits ammo_",
         {{{"ammo_x", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ammo_x"}}, {}, true, false, 1},
        {"buying inhibits weapon_",
         {{{"weapon_x", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "weapon_x"}}, {}, true, false, 1},
        {"buying keeps health",
         {{{"item_health", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "item_health"}}, {}, true, true, 0},
        {"a tourney never buys",
         {{{"ammo_x", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ammo_x"}},
         {{"si_gameType", "Tourney"}}, true, true, 0},
        {"buying inhibits disableSpawnInBuying",
         {{{"ent", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "ent"}, {"disableSpawnInBuying", "1"}}, {},
         true, false, 1},
        {"control zone outside DeadZone",
         {{{"trigger_controlzone", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "trigger_controlzone"}},
         {{"si_gameType", "DM"}}, false, false, 1},
        {"control zone in DeadZone",
         {{{"trigger_controlzone", ""}, {"spawnclass", "hxStaticEntity"}}}, {{"classname", "trigger_controlzone"}},
         {{"si_gameType", "deadzone"}}, false, true, 0},
    };
    for (const SpawnCase& c : cases) {
        for (const Pairs& def : c.defs) {
            // The first pair carries only the definition's name. For {"ent", ""} followed by a
            // spawnclass pair, the name is "ent" and the spawnclass alone is passed on.
            decls.DefineEntity(def[0].first, Pairs(def.begin() + 1, def.end()));
        }
        Pairs entity = c.entity;
        // A fixed name is added to the row's entity, so slot 32 can be checked by name whatever
        // the classname is.
        entity.emplace_back("name", "subject");
        // Every row rewrites the same file, so each needs a time stamp of its own: row index plus
        // one, giving 1 for the first and 4 for the fourth. With equal stamps the parse kept from
        // an earlier row would be used again.
        PutMap("rules", {{{"classname", "worldspawn"}}, entity, {{"classname", "light"}, {"name", "after"}}, kSpot},
               static_cast<uint32_t>(&c - cases) + 1);
        // Settings of the row before must not carry over: a filter of "ctf" left in place would
        // inhibit entities in rows that set no filter.
        gameLocal.serverInfo.Clear();
        for (const auto& [key, value] : c.serverInfo) gameLocal.serverInfo.Set(key.c_str(), value.c_str());
        if (c.buying) gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
        TestCommon().Clear();
        ASSERT_EQ(Load("maps/rules"), "") << c.what;
        EXPECT_EQ(NameAt(32) == "subject", c.spawns) << c.what;
        // An inhibited entity still uses up its number; one that does not spawn for another
        // reason does not.
        EXPECT_EQ(NameAt(c.inhibited == 1 || c.spawns ? 33 : 32), "after") << c.what;
        // World, light and spot make three. The printed count takes in whatever was not inhibited,
        // so the nospawn row expects 4 although nothing was made for it, while an inhibited row
        // expects 3 and 1.
        const int spawned = 3 + (c.spawns || (c.inhibited == 0) ? 1 : 0);
        EXPECT_TRUE(Printed("..." + std::to_string(spawned) + " entities spawned, " + std::to_string(c.inhibited) +
                            " inhibited\n"))
            << c.what << "\n" << TestCommon().printed;
        EXPECT_TRUE(TestCommon().warnings.empty()) << c.what;
        // Picks out the first row by its text. Its plain definition names the world class and its
        // _mp one a static entity, so the type in slot 32 tells which of the two was used.
        if (std::string(c.what).find("_mp") != std::string::npos) {
            EXPECT_FALSE(gameLocal.entities[32]->IsType(hxWorldspawn::Type));
        }
        gameLocal.ShutdownMap();
        // Definitions must not reach the next row: ent_mp from the first would win over the "ent"
        // of those that follow. Clearing also takes the fixture's own, so DefineSpots has to come
        // after it.
        decls.Clear();
        DefineSpots();
    }
}

// A new map drops its brushes and patches once loaded; the same map parsed again keeps them.
TEST_F(GameMapTest, ANewMapDropsItsPrimitivesAndTheSameMapParsedAgainKeepsThem) {
    // A world with one brush and a spawn spot. The brush is what the test watches; the spot is
    // there because a map needs somewhere for players to enter.
    const std::string withBrush =
        "Version 3\n{\n\"classname\" \"worldspawn\"\n"
        "{\n brushDef3\n {\n  ( 0 0 1 -64 ) ( ( 0.03125 0 0 ) ( 0 0.03125 0 ) ) \"textures/base/floor\"\n }\n}\n"
        "}\n{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"0 0 0\"\n}\n";
    TestFileSystem().Put("maps/brushy.map", withBrush, 1);
    TestFileSystem().Put("maps/other.map", withBrush, 1);
    const struct {
        const char* map;
        uint32_t time;
        bool kept;
    } cases[] = {{"maps/brushy", 1, false}, {"maps/brushy", 2, true}, {"maps/other", 1, false}};
    for (const auto& c : cases) {
        // A new stamp forces a new parse even though the bytes are the same. The second row is
        // thus the same map read again, while the third changes the name and counts as a new map.
        TestFileSystem().Put(std::string(c.map) + ".map", withBrush, c.time);
        ASSERT_EQ(Load(c.map), "") << c.map;
        ASSERT_NE(gameLocal.mapFile, nullptr);
        EXPECT_EQ(gameLocal.mapFile->HasPrimitiveData(), c.kept) << c.map << " " << c.time;
        // Entity 0 is the world, which owns the only brush. This looks at the list itself, so the
        // flag checked above cannot claim data that is not there, or hide data that is.
        EXPECT_EQ(gameLocal.mapFile->GetEntity(0)->GetNumPrimitives() > 0, c.kept) << c.map << " " << c.time;
        gameLocal.ShutdownMap();
    }
}

TEST_F(GameMapTest, SecondInstanceRenamesNamesAndLinks) {
    // D links to T, which is in the map, and to B, which is not, so the test can see whether
    // renaming a link depends on its target being found.
    PutMap("inst", {{{"classname", "worldspawn"}},
                    {{"classname", "light"}, {"name", "D"}, {"target", "T"}, {"bind", "B"}},
                    {{"classname", "light"}, {"name", "T"}},
                    {{"classname", "info_player_deathmatch"}, {"name", "S"}}});
    ASSERT_EQ(Load("maps/inst"), "");
    EXPECT_EQ(NameAt(32), "D");
    EXPECT_EQ(std::string(gameLocal.entities[32]->spawnArgs.GetString("target")), "T");
    // One place for each of the four map entities, in file order, with the world at index 0.
    uint16_t numbers[4] = {0, 0, 0, 0};
    int firstSpawnCount = 0;
    // Spawns the same map text again on top of the first instance, whose entities hold 32 to 34,
    // so the new ones go on from 35.
    gameLocal.SpawnMapEntities(2, numbers, &firstSpawnCount);
    EXPECT_GT(firstSpawnCount, 1);
    EXPECT_EQ(numbers[1], 35);
    EXPECT_EQ(numbers[2], 36);
    EXPECT_EQ(NameAt(35), "D_instance2");
    const hxDict& args = gameLocal.entities[35]->spawnArgs;
    EXPECT_EQ(std::string(args.GetString("target")), "T_instance2");
    // B names nothing in this map and still gets the suffix: links are renamed by their key,
    // without looking for the target.
    EXPECT_EQ(std::string(args.GetString("bind")), "B_instance2");
    // A link key the entity does not have stays missing. It must not come into being as a bare
    // suffix.
    EXPECT_EQ(std::string(args.GetString("triggerOnOpen", "<none>")), "<none>");
    EXPECT_EQ(args.GetInt("instance"), 2);
    EXPECT_EQ(NameAt(36), "T_instance2");
    EXPECT_EQ(gameLocal.entities[36]->CurrentInstance(), 2);
    // Three of the four map entities: the world is shared by the instances and is not spawned a
    // second time.
    EXPECT_TRUE(Printed("...3 entities spawned, 0 inhibited\n"));
}

TEST_F(GameMapTest, EachInventoryIconReachesTheLoadingScreenOnceWithItsName) {
    hxRecordingNetworkSystem net;
    hxNetworkSystem* saved = networkSystem;
    networkSystem = &net;
    TestCommon().languageStrings["#str_9001"] = "Shard";
    // The two shards differ in nothing, so the second must not be sent. An inv_item of 0 keeps the
    // icon out, while 2 lets it in just as 1 does. The shard's name is a language key and arrives
    // translated, and "Cell" arrives as it is.
    PutMap("icons", {{{"classname", "worldspawn"}},
                     {{"classname", "light"}, {"inv_item", "1"}, {"inv_icon", "gfx/shard"}, {"inv_name", "#str_9001"}},
                     {{"classname", "light"}, {"inv_item", "1"}, {"inv_icon", "gfx/shard"}, {"inv_name", "#str_9001"}},
                     {{"classname", "light"}, {"inv_item", "0"}, {"inv_icon", "gfx/none"}},
                     {{"classname", "light"}, {"inv_item", "2"}, {"inv_icon", "gfx/cell"}, {"inv_name", "Cell"}},
                     {{"classname", "info_player_deathmatch"}}});
    const std::string error = Load("maps/icons");
    // Put back before the ASSERT, which would otherwise leave the test with the global pointing at
    // the local recorder.
    networkSystem = saved;
    ASSERT_EQ(error, "");
    // The map's own name first, then the collision model's text (its key: this test has no language
    // table for it), then the icons.
    const std::vector<std::string> expected = {"maps/icons", "#str_107668", "icon:gfx/shard", "Shard", "icon:gfx/cell", "Cell"};
    EXPECT_EQ(net.loadingScreen, expected);
}

// A client spawns the map as the server did, so the handles of the map's entities name the same
// entities on both sides: the world and its physics proxy first, the map's entities after them.
TEST_F(GameMapTest, AClientNumbersTheMapsEntitiesAsTheServerDid) {
    PutMap("ids", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "first"}}, kSpot});
    const int numbers[] = {WORLD_ENTITY_NUM, RESERVED_ENTITY_NUM, 32, 33};
    // Reads the slots in a fixed order and writes -1 for an empty one, so a missing entity shows
    // as a difference and is not passed to GetSpawnId.
    auto spawnIds = [&] {
        std::vector<int> ids;
        for (int n : numbers) ids.push_back(gameLocal.entities[n] != nullptr ? gameLocal.GetSpawnId(gameLocal.entities[n]) : -1);
        return ids;
    };
    ASSERT_EQ(Load("maps/ids"), "");
    const std::vector<int> served = spawnIds();
    ASSERT_EQ(NameAt(32), "first");
    gameLocal.ShutdownMap();

    // The second argument makes this a client's load. The map is parsed and numbered here without
    // a server having sent anything.
    ASSERT_EQ(Load("maps/ids", true), "");
    // An identifier depends on more than the slot number, so equal slots are not enough: the
    // entities must also have been spawned in the same order on both sides.
    EXPECT_EQ(spawnIds(), served);
    // No two entities share an identifier.
    EXPECT_EQ(std::set<int>(served.begin(), served.end()).size(), served.size());
    gameLocal.ShutdownMap();
}

TEST_F(GameMapTest, SpawnEntityDefWarnsAndLeavesOutNull) {
    decls.DefineEntity("noclass", {});
    decls.DefineEntity("badclass", {{"spawnclass", "hxNoSuchClass"}});
    // The part " on 'n'" appears only where the arguments hold a name. With no classname at all
    // the spawn is refused without a warning.
    const struct {
        Pairs args;
        const char* warning;   // empty: none
    } cases[] = {
        {{{"classname", "nothere"}, {"name", "n"}}, "Unknown classname 'nothere' on 'n'."},
        {{{"classname", "nothere"}}, "Unknown classname 'nothere'."},
        {{{"name", "n"}}, ""},
        {{{"classname", "noclass"}}, "noclass doesn't include a spawnfunc or spawnclass."},
        {{{"classname", "badclass"}, {"name", "b"}}, "Could not spawn 'badclass'.  Class 'hxNoSuchClass' not found on 'b'."},
    };
    for (const auto& c : cases) {
        hxDict args;
        for (const auto& [key, value] : c.args) args.Set(key.c_str(), value.c_str());
        TestCommon().Clear();
        // Starts as an address that is not null and is not used as an entity, so the null found
        // afterwards must have been written by the call.
        hxEntity* out = reinterpret_cast<hxEntity*>(&args);
        EXPECT_FALSE(gameLocal.SpawnEntityDef(args, &out)) << c.warning;
        EXPECT_EQ(out, nullptr);
        if (c.warning[0] == '\0') {
            EXPECT_TRUE(TestCommon().warnings.empty());
        } else {
            ASSERT_EQ(TestCommon().warnings.size(), 1u) << c.warning;
            // Searched for as a part of the warning, so text around it does not matter. The count
            // checked before makes sure there is just the one.
            EXPECT_NE(TestCommon().warnings[0].find(c.warning), std::string::npos) << TestCommon().warnings[0];
        }
    }
    // The refused spawns must not leave an entity behind in the list, even where the definition
    // was found and the failure came later.
    EXPECT_EQ(SpawnedCount(), 0);
}

// A script-made entity: the named function runs on a thread of its own, after the spawn returns.
TEST_F(GameMapTest, ASpawnFunctionRunsOnAThreadOfItsOwn) {
    TestFileSystem().Put("scripts/defs.script", "");
    gameLocal.program.BeginCompile();
    // Ends threads left from earlier, so that the one the spawn makes is the only one to run in
    // the event pass below.
    hxThread::Restart();
    ASSERT_TRUE(gameLocal.program.CompileText("spawns", "float made;\nvoid make_it() { made = made + 1; }\n", false))
        << TestCommon().printed;
    decls.DefineEntity("scripted", {{"spawnfunc", "make_it"}});
    hxDict args;
    args.Set("classname", "scripted");
    hxEntity* out = reinterpret_cast<hxEntity*>(&args);
    // For a spawnfunc, true means the function was started. There is no entity to hand out, so out
    // becomes null here as well, and a caller cannot take null alone for a failure.
    EXPECT_TRUE(gameLocal.SpawnEntityDef(args, &out));
    EXPECT_EQ(out, nullptr);
    hxVarDef* made = gameLocal.program.LookupDef(nullptr, "made", &defNamespace);
    ASSERT_NE(made, nullptr);
    // Still 0: the call above set up the thread but did not run any of the script.
    EXPECT_EQ(made->ReadFloat(), 0.0f);
    // The clock has to move before the event pass for the thread's start to be due. After it the
    // count is exactly 1, so the function ran once.
    gameLocal.gameTime += 16;
    hxEvent::ServiceEvents();
    EXPECT_EQ(made->ReadFloat(), 1.0f);

    // Threads and waiting events are dropped before the program is cleared, because they would
    // otherwise refer to functions that are gone.
    hxThread::Restart();
    hxEvent::ClearEventList();
    gameLocal.program.Clear();
}

// A class whose instance cannot be made, as when memory runs out.
class NoInstanceProbe : public hxClass {
    HX_CLASS_PROTOTYPE(NoInstanceProbe)
};
// Registers the probe as a class under hxClass, so that a definition can name it as its
// spawnclass. The lookup then succeeds and the failure comes one step later, when the instance is
// made.
HX_CLASS_TYPE(hxClass, NoInstanceProbe, nullptr, hxClass::noStates)
hxClass* NoInstanceProbe::CreateInstance() { return nullptr; }

// The class-only spawn of client-side objects warns as the entity spawn does, and leaves out
// what its definition forbids.
TEST_F(GameMapTest, SpawnClassDefWarnsForEachMissingPiece) {
    decls.DefineEntity("noclass", {});
    decls.DefineEntity("badclass", {{"spawnclass", "hxNoSuchClass"}});
    decls.DefineEntity("abstract", {{"spawnclass", "NoInstanceProbe"}});
    decls.DefineEntity("hidden", {{"spawnclass", "hxStaticEntity"}, {"nospawn", "1"}});
    // The last three rows fail one step after another: no class named, a named class that is not
    // registered, and a registered class that yields no instance. The row with nospawn is refused
    // on purpose and so gives no warning.
    const struct {
        Pairs args;
        const char* warning;   // empty: none
    } cases[] = {
        {{{"classname", "nothere"}, {"name", "n"}}, "Unknown classname 'nothere' on 'n'."},
        {{{"name", "n"}}, ""},
        {{{"classname", "hidden"}, {"nospawn", "1"}}, ""},
        {{{"classname", "noclass"}, {"name", "c"}}, "noclass doesn't include a spawnfunc on 'c'."},
        {{{"classname", "badclass"}}, "Could not spawn 'badclass'.  Class 'hxNoSuchClass' not found."},
        {{{"classname", "abstract"}}, "Could not spawn 'abstract'. Instance could not be created."},
    };
    for (const auto& c : cases) {
        hxDict args;
        for (const auto& [key, value] : c.args) args.Set(key.c_str(), value.c_str());
        TestCommon().Clear();
        // The result is the object itself and not a flag, so null is the one sign of failure a
        // caller gets.
        EXPECT_EQ(gameLocal.SpawnClassDef(args), nullptr) << c.warning;
        if (c.warning[0] == '\0') {
            EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
        } else {
            ASSERT_EQ(TestCommon().warnings.size(), 1u) << c.warning;
            EXPECT_NE(TestCommon().warnings[0].find(c.warning), std::string::npos) << TestCommon().warnings[0];
        }
    }
    EXPECT_EQ(SpawnedCount(), 0);
}

}  // namespace

namespace {

TEST_F(GameMapTest, RestartRespawnsTheMapWithItsNumbersAndKeepsPlayers) {
    PutMap("r", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "a"}},
                 {{"classname", "light"}, {"name", "b"}}, kSpot});
    ASSERT_EQ(Load("maps/r"), "");
    // The slot is given through the game's own spawn arguments, which is why the Spawn that
    // follows is called with no pairs.
    gameLocal.spawnArgs.Set("spawn_entnum", "3");
    hxPlayer* player = Spawn<hxPlayer>({});
    ASSERT_NE(player, nullptr);
    TestCommon().Clear();
    gameLocal.MapRestart(-1);
    // A search with rfind from position 0 matches at the start only, so the restart's heading must
    // be the first thing printed.
    EXPECT_EQ(TestCommon().printed.rfind("----------- Game Map Restart (all instances) ------------\n", 0), 0u)
        << TestCommon().printed;
    EXPECT_TRUE(Printed("...4 entities spawned, 0 inhibited\n\n1 general spawns\n0 team spawns (0 vornak/0 marine)\n"
                        "------------ Processing events --------------\n--------------------------------------\n"));
    // The same pointer in the same slot: the player was carried over the restart and not made
    // again.
    EXPECT_EQ(gameLocal.entities[3], player);
    // The map's entities were made anew and got their old numbers back, which works only if the
    // clearing freed those slots before the respawn.
    EXPECT_EQ(NameAt(32), "a");
    EXPECT_EQ(NameAt(33), "b");
    EXPECT_NE(gameLocal.entities[WORLD_ENTITY_NUM], nullptr);
    EXPECT_EQ(gameLocal.gameState, GAMESTATE_ACTIVE);
    gameLocal.ShutdownMap();
    // The shutdown takes the player too, which the restart had left alone.
    EXPECT_EQ(SpawnedCount(), 0);
}

TEST_F(GameMapTest, MapCycleListChoosesTheNextName) {
    // The first two rows both choose "a": after the last name the list wraps round, and a current
    // map that is not listed starts it from the front. "B" matches "b" whatever the case and leads
    // to "c". Spaces around a name are cut off, and the empty entry in "a;;b" is passed over.
    const struct {
        const char* cycle;
        const char* current;
        const char* chosen;
    } cases[] = {
        {"a;b;c", "c", "a"}, {"a;b;c", "x", "a"}, {"a;b;c", "B", "c"}, {" a ; b ", "a", "b"}, {"a;;b", "b", "a"},
    };
    // The cycle skips names that have no map file, so empty files are enough to make the three
    // names count.
    for (const char* name : {"a", "b", "c"}) TestFileSystem().Put(std::string("maps/") + name + ".map", "");
    for (const auto& c : cases) {
        si_mapCycle.SetString(c.cycle);
        si_map.SetString(c.current);
        EXPECT_TRUE(gameLocal.NextMap()) << c.cycle << " " << c.current;
        EXPECT_STREQ(si_map.StringValue(), c.chosen) << c.cycle << " " << c.current;
    }
    // A list of separators holds no name, so there is nothing to change to and the call returns
    // false.
    si_mapCycle.SetString(";");
    EXPECT_FALSE(gameLocal.NextMap());
    si_mapCycle.SetString("");
}

TEST_F(GameMapTest, MapCycleSkipsNamesThatAreNoMap) {
    // Found as a map file or its compiled form; the rest are passed over, in the cycle's order.
    TestFileSystem().Put("maps/mp/one.map", "");
    TestFileSystem().Put("maps/mp/two.mapc", "");
    // In the second row the search passes mp/nosuch, comes round to the current map and takes it,
    // which still counts as a change. In the third "../mp/one" is passed over too, and
    // "mp/one.map" is accepted and stored with its extension.
    const struct {
        const char* cycle;
        const char* current;
        const char* chosen;   // null: none is a map, the current one stays
        const char* skipped;
    } cases[] = {
        {"mp/one;mp/nosuch;mp/two", "mp/one", "mp/two", "si_mapCycle: no map mp/nosuch, skipped\n"},
        {"mp/nosuch;mp/one", "mp/one", "mp/one", "si_mapCycle: no map mp/nosuch, skipped\n"},
        {"mp/two;../mp/one;mp/gone;mp/one.map", "mp/two", "mp/one.map", "si_mapCycle: no map mp/gone, skipped\n"},
        {"mp/gone;mp/nosuch", "mp/one", nullptr, "si_mapCycle names no map: mp/one stays\n"},
    };
    for (const auto& c : cases) {
        si_mapCycle.SetString(c.cycle);
        si_map.SetString(c.current);
        TestCommon().Clear();
        EXPECT_EQ(gameLocal.NextMap(), c.chosen != nullptr) << c.cycle;
        // Where no name is a map, si_map must be left as it was, since the server goes on with it.
        EXPECT_STREQ(si_map.StringValue(), c.chosen != nullptr ? c.chosen : c.current) << c.cycle;
        EXPECT_TRUE(Printed(c.skipped)) << c.cycle << ": " << TestCommon().printed;
    }
    si_mapCycle.SetString("");
}

TEST_F(GameMapTest, MapCycleScriptNameIsValidatedAndLookedUp) {
    // With the list empty the choice falls to the script named by g_mapCycle, which is what the
    // rest of the test is about.
    si_mapCycle.SetString("");
    g_mapCycle.SetString("../escape");
    EXPECT_FALSE(gameLocal.NextMap());
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    // A name that leaves the folder is refused with a warning. A well-formed name without a file,
    // tried next, gives a printed line instead.
    EXPECT_NE(TestCommon().warnings[0].find("Couldn't load ../escape"), std::string::npos);

    g_mapCycle.SetString("nothere");
    TestCommon().Clear();
    EXPECT_FALSE(gameLocal.NextMap());
    EXPECT_TRUE(Printed("map cycle script 'nothere': not found\n"));

    // The script compiles into the program when its function is missing.
    gameLocal.program.BeginCompile();
    TestFileSystem().Put("scripts/defs.script", "");
    // This script compiles but defines a different function, so the file is found and the failure
    // comes from the lookup of mapcycle::cycle.
    TestFileSystem().Put("other.scriptcfg", "namespace mapcycle { void other() {} }");
    g_mapCycle.SetString("other");
    TestCommon().Clear();
    EXPECT_FALSE(gameLocal.NextMap());
    EXPECT_TRUE(Printed("Couldn't find mapcycle::cycle\n"));

    TestFileSystem().Put("cycle.scriptcfg", "namespace mapcycle { void cycle() {} }");
    g_mapCycle.SetString("cycle");
    // The game's copy is made equal to the variables. The script's function changes nothing, so
    // the two still agree after it has run and NextMap reports no change.
    gameLocal.serverInfo = *cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
    TestCommon().Clear();
    EXPECT_FALSE(gameLocal.NextMap());
    // The extension is added to the name and the full name is written back to the variable.
    EXPECT_STREQ(g_mapCycle.StringValue(), "cycle.scriptcfg");
    EXPECT_TRUE(Printed("map cycle script: 'cycle.scriptcfg'\n"));
    EXPECT_FALSE(Printed("Couldn't find"));
    EXPECT_NE(gameLocal.program.FindFunction("mapcycle::cycle"), nullptr);
    // Server info the game holds that differs from the variables: the map changes.
    gameLocal.serverInfo.Set("si_map", "elsewhere");
    EXPECT_TRUE(gameLocal.NextMap());
    gameLocal.program.Clear();
    g_mapCycle.SetString("mapcycle");
}

}  // namespace

namespace {

TEST_F(GameMapTest, SpawnPlayerTakesTheClientsSlotOrEndsTheMap) {
    PutMap("p", {{{"classname", "worldspawn"}}, kSpot});
    ASSERT_EQ(Load("maps/p"), "");
    decls.DefineEntity("player_marine_mp", {{"spawnclass", "hxPlayer"}});
    gameLocal.SpawnPlayer(2);
    ASSERT_NE(gameLocal.entities[2], nullptr);
    EXPECT_TRUE(gameLocal.entities[2]->IsType(hxPlayer::Type));
    // Client numbers start at 0 and the names at 1, so client 2 is "player3".
    EXPECT_EQ(NameAt(2), "player3");
    // One past the highest client in use, not a count of players: there is a single player here,
    // in slot 2.
    EXPECT_EQ(gameLocal.numClients, 3);
    // A test player's definition stands in for the marine's.
    decls.DefineEntity("player_tester", {{"spawnclass", "hxPlayer"}});
    g_testPlayer.SetString("player_tester");
    gameLocal.SpawnPlayer(3);
    // Reset at once, because the failing cases below are about the default definition,
    // player_marine_mp.
    g_testPlayer.SetString("");
    ASSERT_NE(gameLocal.entities[3], nullptr);
    EXPECT_STREQ(gameLocal.entities[3]->DefNameOf(), "player_tester");

    // Errors end the map; what spawned wrongly is not left behind as a player.
    const struct {
        // With null there is no definition to spawn from. With hxStaticEntity the spawn itself
        // works and the result is then turned down for its type.
        const char* spawnclass;   // null: no definition
        const char* error;
    } cases[] = {
        {nullptr, "Failed to spawn player as 'player_marine_mp'"},
        {"hxStaticEntity",
         "'player_marine_mp' spawned the player as a 'hxStaticEntity'.  Player spawnclass must be a subclass of "
         "hxPlayer."},
    };
    for (const auto& c : cases) {
        // Takes away the player definition made earlier in the test, so the first row really has
        // none.
        decls.Clear();
        DefineSpots();
        if (c.spawnclass != nullptr) decls.DefineEntity("player_marine_mp", {{"spawnclass", c.spawnclass}});
        EXPECT_THROW(gameLocal.SpawnPlayer(5), hxException) << c.error;
        EXPECT_STREQ(TestCommon().LastErrorText(), c.error);
    }
    gameLocal.ShutdownMap();
    // Counts zero after the failed spawns as well: whatever they had made is gone along with the
    // two good players.
    EXPECT_EQ(SpawnedCount(), 0);
}

// The registry outlives maps: what one map left in it (avoid spheres, links its actors blocked)
// must not reach the next, whose navigation data replaces the one the links point into.
TEST_F(GameMapTest, AMapChangeClearsTheAIRegistryAndSwitchesBlockedLinksOnFirst) {
    hxAASFileManager* savedManager = AASFileManager;
    // The file manager service is needed because Init below reads the navigation file just
    // written. The earlier pointer is put back at the end.
    AASFileManager = AASFileManagerService();
    // The number given here is the one Init is given on the next lines, as the two have to agree
    // for the file to be accepted.
    TestFileSystem().Put("maps/arena.aas48", AASCompileText(AASArenaCells(), 4242));
    auto aas = std::make_unique<hxAASLocal>();
    ASSERT_TRUE(aas->Init("maps/arena.aas48", 4242));
    hxAASFile* file = aas->AreaFile();
    hxAASReachability* reach = nullptr;
    // Starts at area 1 and stops at the first area that has a link at all, as not every area need
    // have one.
    for (int area = 1; area < file->AreaCount() && reach == nullptr; area++)
        reach = const_cast<hxAASReachability*>(file->AreaAt(area).reach);
    ASSERT_NE(reach, nullptr);

    PutMap("first", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "blocker"}}, kSpot});
    PutMap("second", {{{"classname", "worldspawn"}}, kSpot});
    ASSERT_EQ(Load("maps/first"), "");
    aiRegistry.AddAvoid(hxVec3(0, 0, 0), 64.0f, -1);
    // The blocker is an entity of the first map, so the record ties a link to an entity that the
    // map change will delete.
    aiRegistry.MarkReachBlocked(aas.get(), reach, {gameLocal.FindEntity("blocker")});
    ASSERT_EQ(aiRegistry.blockedReaches.size(), 1u);
    ASSERT_EQ(aiRegistry.avoids.Num(), 1);
    // Confirms that the blocking has set the flag in the link itself. Without this the final check
    // would pass on a link that was not switched off in the first place.
    ASSERT_NE(reach->travelType & TFL_DISABLED, 0u);

    gameLocal.ShutdownMap();
    ASSERT_EQ(Load("maps/second"), "");
    EXPECT_TRUE(aiRegistry.blockedReaches.empty());
    EXPECT_EQ(aiRegistry.avoids.Num(), 0);
    // Emptying the list is not enough: the flag lives in the link, so it has to be cleared while
    // the registry still knows which links it set.
    EXPECT_EQ(reach->travelType & TFL_DISABLED, 0u);

    // Comes before the navigation data is freed, so that the registry cannot hold a pointer into
    // it afterwards.
    aiRegistry.Clear();
    aas.reset();
    AASFileManager = savedManager;
}

}  // namespace
