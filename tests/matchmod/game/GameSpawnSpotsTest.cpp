// Spawn spots and locations: the general and team lists, the farther-half choice away from the
// killer, occupied spots, spectators, the empty-list errors, and locations spread over the
// render world's areas through its portals.
#include "baselib/math/Math.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "matchmod/physics/Clip.h"
#include "tests/matchmod/SmallMapFixture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using smallmap::Pairs;

Pairs Spot(const std::string& name, const std::string& origin, const char* classname = "info_player_deathmatch",
           const char* team = nullptr) {
    Pairs pairs{{"classname", classname}, {"name", name}, {"origin", origin}};
    if (team != nullptr) pairs.emplace_back("team", team);
    return pairs;
}

class GameSpawnSpotsTest : public SmallMapFixture {
protected:
    // A player of the team at the origin, its box in no clip world.
    hxPlayer* NewPlayer(int number, int team, const char* origin) {
        gameLocal.spawnArgs.Set("spawn_entnum", std::to_string(number).c_str());
        hxPlayer* player = Spawn<hxPlayer>({{"origin", origin}});
        // A match's player starts among the spectators; this one is in play.
        player->spectating = false;
        player->team = team;
        hxVec3 at;
        player->spawnArgs.GetVector("origin", "0 0 0", at);
        PlaceBox(player, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 72)), CONTENTS_BODY, at);
        player->physics->UnlinkClipModels();
        return player;
    }
    // The names of the spots chosen over many draws of both generators.
    std::set<std::string> Chosen(hxPlayer* player, int draws = 200) {
        std::set<std::string> names;
        for (int i = 0; i < draws; i++) {
            RandomSetSeed(static_cast<uint32_t>(i * 7919 + 1));
            gameLocal.random.SetSeed(i * 104729 + 3);
            hxPlayerStart* spot = gameLocal.SelectSpawnPoint(player);
            names.insert(spot != nullptr ? spot->NameText() : "<null>");
        }
        return names;
    }
};

TEST_F(GameSpawnSpotsTest, SpotsSortIntoGeneralAndTeamLists) {
    PutMap("spots", {{{"classname", "worldspawn"}},
                     Spot("d1", "0 0 0"), Spot("m1", "0 0 0", "info_player_team", "marine"),
                     Spot("d2", "0 0 0"), Spot("v1", "0 0 0", "info_player_team", "Vornak"),
                     Spot("m2", "0 0 0", "info_player_team", "MARINE"), Spot("d3", "0 0 0"),
                     Spot("v2", "0 0 0", "info_player_team", "vornak"), Spot("d4", "0 0 0"),
                     Spot("o1", "0 0 0", "info_player_team", "other")});
    ASSERT_EQ(Load("maps/spots"), "");
    EXPECT_TRUE(Printed("9 general spawns\n4 team spawns (2 vornak/2 marine)\n------------ Processing events"));
    std::vector<std::string> general;
    for (int i = 0; i < gameLocal.spawnSpots.Num(); i++) general.push_back(gameLocal.spawnSpots[i]->NameText());
    // The team spots first, then the deathmatch ones, each in spawn order.
    EXPECT_EQ(general, (std::vector<std::string>{"m1", "v1", "m2", "v2", "o1", "d1", "d2", "d3", "d4"}));
    ASSERT_EQ(gameLocal.teamSpawnSpots[0].Num(), 2);
    EXPECT_STREQ(gameLocal.teamSpawnSpots[0][1]->NameText(), "m2");
    ASSERT_EQ(gameLocal.teamSpawnSpots[1].Num(), 2);
    EXPECT_STREQ(gameLocal.teamSpawnSpots[1][0]->NameText(), "v1");

    // Capture the flag needs spots of both teams.
    gameLocal.gameType = 4;
    delete gameLocal.FindEntity("v1");
    delete gameLocal.FindEntity("v2");
    EXPECT_EQ(gameLocal.teamSpawnSpots[1].Num(), 0);   // deleted spots leave the lists
    EXPECT_EQ(ErrorOf([] { gameLocal.InitializeSpawns(); }),
              "InitializeSpawns() - Map must have at least one Marine and one Vornak spawn for CTF gametype.");
}

TEST_F(GameSpawnSpotsTest, MapWithoutSpotsEndsAtLoad) {
    PutMap("nospots", {{{"classname", "worldspawn"}}, {{"classname", "light"}, {"name", "l"}}});
    EXPECT_EQ(Load("maps/nospots"), "InitializeSpawns() - Map must have a spawn spot.");
}

TEST_F(GameSpawnSpotsTest, FarSpotsFromTheKillerWin) {
    PutMap("line", {{{"classname", "worldspawn"}}, Spot("s100", "100 0 0"), Spot("s300", "300 0 0"),
                    Spot("s200", "200 0 0"), Spot("s400", "400 0 0")});
    ASSERT_EQ(Load("maps/line"), "");
    gameLocal.gameType = 1;
    hxPlayer* killer = NewPlayer(1, 1, "0 0 0");
    hxPlayer* player = NewPlayer(0, 0, "1000 0 0");
    player->lastKiller.Set(killer);
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"s300", "s400"}));

    // Three free spots: 3 / 2 is one, so only the farthest.
    delete gameLocal.FindEntity("s400");
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"s300"}));

    // A killer in another instance, or a spectating one, does not count: the player's own place does.
    killer->instance = 1;
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"s100"}));
    killer->instance = 0;
    killer->spectating = true;
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"s100"}));
    killer->spectating = false;
    delete killer;
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"s100"}));
}

TEST_F(GameSpawnSpotsTest, OccupiedSpotsAreChosenOnlyWhenAllAre) {
    PutMap("pair", {{{"classname", "worldspawn"}}, Spot("near", "100 0 0"), Spot("far", "400 0 0")});
    ASSERT_EQ(Load("maps/pair"), "");
    gameLocal.gameType = 3;
    hxPlayer* player = NewPlayer(0, 1, "0 0 0");
    hxPlayer* other = NewPlayer(1, 0, "0 0 0");
    other->physics->PlaceOrigin(hxVec3(400, 0, 0), -1);
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"near"}));
    // A spot of another instance is never a candidate.
    gameLocal.FindEntity("near")->instance = 1;
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"near", "far"}));
    gameLocal.FindEntity("near")->instance = 0;
    // All blocked: any spot of the list.
    hxPlayer* third = NewPlayer(2, 0, "0 0 0");
    third->physics->PlaceOrigin(hxVec3(100, 0, 0), -1);
    EXPECT_EQ(Chosen(player), (std::set<std::string>{"near", "far"}));
}

TEST_F(GameSpawnSpotsTest, SpectatorsAndOtherTeamsGetAnyGeneralSpot) {
    PutMap("mixed", {{{"classname", "worldspawn"}}, Spot("d1", "100 0 0"), Spot("d2", "200 0 0"),
                     Spot("m1", "300 0 0", "info_player_team", "marine")});
    ASSERT_EQ(Load("maps/mixed"), "");
    gameLocal.gameType = 1;
    hxPlayer* spectator = NewPlayer(0, 0, "0 0 0");
    spectator->spectating = true;
    const std::set<std::string> all{"d1", "d2", "m1"};
    EXPECT_EQ(Chosen(spectator), all);
    hxPlayer* third = NewPlayer(1, 2, "0 0 0");
    EXPECT_EQ(Chosen(third), all);

    // A team game whose team has no spots of its own uses the general ones.
    gameLocal.gameType = 8;
    hxPlayer* vornak = NewPlayer(2, 1, "0 0 0");
    EXPECT_EQ(Chosen(vornak, 50), (std::set<std::string>{"m1"}));   // the farthest of three
    gameLocal.currentTeamSpawnSpots[1].Append(static_cast<hxPlayerStart*>(gameLocal.FindEntity("d1")));
    EXPECT_EQ(Chosen(vornak, 50), (std::set<std::string>{"d1"}));
    gameLocal.ClearCurrentTeamSpawnSpots();

    // No general spot left: the map's error, not a division by zero.
    gameLocal.spawnSpots.Clear();
    gameLocal.teamSpawnSpots[0].Clear();
    EXPECT_EQ(ErrorOf([&] { gameLocal.SelectSpawnPoint(spectator); }),
              "InitializeSpawns() - Map must have a spawn spot.");
    EXPECT_EQ(ErrorOf([&] { gameLocal.SelectSpawnPoint(vornak); }),
              "InitializeSpawns() - Map must have a spawn spot.");
    gameLocal.gameType = 9;
    EXPECT_EQ(ErrorOf([&] { gameLocal.SelectSpawnPoint(vornak); }), "SelectSpawnPoint() - invalid spawn list.");
}

// Three areas along x: -200..0 (area 0), 0..100 (area 1), beyond 100 (area 2), solid below -200;
// portal 1 joins areas 0 and 1, portal 2 areas 1 and 2.
const char kThreeAreas[] =
    "PROC \"4\"\n0\n"
    "interAreaPortals { 3 2\n"
    "4 0 1 ( 0 -8 0 ) ( 0 8 0 ) ( 0 8 8 ) ( 0 -8 8 )\n"
    "4 1 2 ( 100 -8 0 ) ( 100 8 0 ) ( 100 8 8 ) ( 100 -8 8 )\n}\n"
    "nodes { 3\n"
    "( 1 0 0 200 ) 1 0\n"
    "( 1 0 0 0 ) 2 -1\n"
    "( 1 0 0 -100 ) -3 -2\n}\n";

class GameLocationsTest : public SmallMapFixture {
protected:
    void LoadLocations(int closedPortal) {
        TestFileSystem().Put("maps/areas.proc", kThreeAreas);
        PutMap("areas", {{{"classname", "worldspawn"}}, Spot("s", "50 0 0"),
                         {{"classname", "info_location"}, {"name", "west"}, {"location", "West"}, {"origin", "-50 0 0"}},
                         {{"classname", "info_location"}, {"name", "east"}, {"location", "East"}, {"origin", "150 0 0"}},
                         {{"classname", "info_location"}, {"name", "void"}, {"origin", "-300 0 0"}}});
        ASSERT_TRUE(renderWorld.InitFromMap("maps/areas"));
        if (closedPortal > 0) renderWorld.SetPortalState(closedPortal, PS_BLOCK_LOCATION);
        TestCommon().Clear();
        GiveDefaultGameType();
        gameLocal.InitMap("maps/areas", &renderWorld, true, false, 0);
    }
    std::string At(float x) const {
        const hxLocationEntity* location = gameLocal.LocationForPoint(hxVec3(x, 0, 0));
        return location != nullptr ? location->GetLocation() : "<none>";
    }
};

TEST_F(GameLocationsTest, LocationsFillTheAreasTheirPortalsReach) {
    LoadLocations(0);
    // West reaches every area first; east overlaps it.
    EXPECT_EQ(At(-50), "West");
    EXPECT_EQ(At(50), "West");
    EXPECT_EQ(At(150), "West");
    EXPECT_EQ(At(-300), "<none>");
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("location entity 'east' overlaps 'west'"), std::string::npos);
    EXPECT_TRUE(Printed("SpreadLocations: location 'void' is not in a valid area\n"));
    gameLocal.ShutdownMap();

    // A portal that blocks locations keeps east to its own side.
    LoadLocations(2);
    EXPECT_EQ(At(50), "West");
    EXPECT_EQ(At(150), "East");
    EXPECT_TRUE(TestCommon().warnings.empty());

    // Deleted, a location leaves its areas.
    delete gameLocal.FindEntity("east");
    EXPECT_EQ(At(150), "<none>");
    // Added at run time into the free area, and refused where one is or where no area is.
    hxLocationEntity* added = gameLocal.AddLocation(hxVec3(150, 0, 0), "Dock");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(At(150), "Dock");
    TestCommon().Clear();
    EXPECT_EQ(gameLocal.AddLocation(hxVec3(10, 0, 0), "Again"), nullptr);
    EXPECT_EQ(gameLocal.AddLocation(hxVec3(-400, 0, 0), "Nowhere"), nullptr);
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_NE(TestCommon().warnings[0].find("hxGameLocal::AddLocation: location 'west' already exists at '10 0 0'"),
              std::string::npos);
    EXPECT_NE(TestCommon().warnings[1].find("hxGameLocal::AddLocation: cannot add location entity 'Nowhere' at "
                                            "'-400 0 0'"),
              std::string::npos);
}

TEST_F(GameLocationsTest, WithoutARenderWorldTheMapEnds) {
    PutMap("plain", {{{"classname", "worldspawn"}}, Spot("s", "0 0 0")});
    std::string error;
    try {
        GiveDefaultGameType();
        gameLocal.InitMap("maps/plain", nullptr, true, false, 0);
    } catch (const hxException&) {
        error = TestCommon().LastErrorText();
    }
    EXPECT_EQ(error, "GameRenderWorld is NULL!");
}

}  // namespace
