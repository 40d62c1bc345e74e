// Two tactical AIs of each team fight over the arena's navigation areas with cover features on
// both sides of the door: they take the cover, fire from it, reload, and one side is wiped out;
// a seeded fight goes the same way twice.
#include "baselib/map/MapFile.h"
#include "framework/files/File.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/ai/ArenaFightFixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using ArenaFightTest = ArenaFightFixture;

TEST_F(ArenaFightTest, TwoAgainstTwoTakeTheCoverFireReloadAndFall) {
    Restart();
    const std::vector<hxEntityHandle> squads = Squads();
    for (const hxEntityHandle& handle : squads) ASSERT_NE(At(handle), nullptr);
    const int start = gameLocal.gameTime;
    const Fight f = Run(squads, 120000);
    int reloaded = 0, atCover = 0, fallen[2] = {0, 0}, hurt[2] = {0, 0};
    for (size_t i = 0; i < squads.size(); i++) {
        reloaded += f.reloaded[i];
        atCover += f.atCover[i];
        fallen[i / 2] += f.fallen[i];
        hurt[i / 2] += f.health[i] < std::atoi(SOLDIER_HEALTH);
    }
    // The fight goes to its end: one side is wiped out within the time, and the survivors were
    // hit too, so both sides shot and struck.
    ASSERT_NE(f.fellAt, 0) << "no side was wiped out";
    EXPECT_LE(f.fellAt - start, 120000);
    ASSERT_TRUE(f.fallenTeam == 0 || f.fallenTeam == 1);
    EXPECT_EQ(fallen[f.fallenTeam], 2);
    EXPECT_GE(hurt[1 - f.fallenTeam], 1) << "the winners took no hit";
    EXPECT_TRUE(f.fired[0] || f.fired[1]);
    EXPECT_TRUE(f.fired[2] || f.fired[3]);
    // The clip of three ran out and was filled again at least once.
    EXPECT_GE(reloaded, 1);
    EXPECT_GE(atCover, 2) << "the AIs took the features by the door in a cover posture";
    // Every body stayed inside the world and moved: the covers lie hundreds of units off.
    EXPECT_EQ(f.outsideWorld, 0);
    for (size_t i = 0; i < squads.size(); i++) EXPECT_GT(f.farthest[i], 64.0f) << i << " never moved";
}

// The same seed gives the same fight: the same AIs fall, the others stand where they stood.
TEST_F(ArenaFightTest, ASeededFightGoesTheSameWayTwice) {
    std::vector<Fight> runs;
    for (int run = 0; run < 2; run++) {
        Restart();
        runs.push_back(Run(Squads(), 60000));
    }
    EXPECT_EQ(runs[0].fellAt, runs[1].fellAt);
    EXPECT_EQ(runs[0].fallenTeam, runs[1].fallenTeam);
    EXPECT_EQ(runs[0].fallen, runs[1].fallen);
    EXPECT_EQ(runs[0].fired, runs[1].fired);
    for (size_t i = 0; i < runs[0].positions.size(); i++) {
        EXPECT_LT((runs[0].positions[i] - runs[1].positions[i]).Length(), 1.0f) << i;
    }
}

}  // namespace

namespace {

// A soldier that has reached the feature it took stands there: from the frame its cover move is
// done until it gives the feature up, its body stays within the 4 units of the cover's arrival
// test, through the posture change its arrival starts and while its walk blends out.
TEST_F(ArenaFightTest, ASoldierAtItsCoverStandsAtIt) {
    Restart();
    const std::vector<hxEntityHandle> squads = Squads();
    struct Held {
        const hxAASFeature* feature = nullptr;
        float worst = 0.0f, arrivedAt = 0.0f;
        int worstTime = 0;
    };
    std::vector<Held> held(squads.size());
    int arrivals = 0;
    Run(squads, 120000, [&](size_t i, const wzAITactical& ai) {
        const hxAASFeature* reserved = ai.aasSensor->ReservedFeature();
        const bool holding = reserved != nullptr && ai.move.fl.done && ai.move.command == MOVE_NONE &&
                             AI_IsCoverKind(ai.combat.tacticalCurrent) && ai.health > 0;
        if (!holding) {
            held[i].feature = nullptr;
            return;
        }
        const hxVec3 d = ai.physicsObj.OriginOf(0) - FeatureOrigin(*reserved);
        const float across = hxVec3(d.x, d.y, 0.0f).Length();
        if (held[i].feature != reserved) {
            held[i].feature = reserved;
            arrivals++;
            held[i].arrivedAt = std::max(held[i].arrivedAt, across);
        }
        if (across > held[i].worst) {
            held[i].worst = across;
            held[i].worstTime = gameLocal.gameTime;
        }
    });
    EXPECT_GE(arrivals, 2) << "no soldier reached a cover";
    for (size_t i = 0; i < held.size(); i++) {
        // The move ends within its range of 2, and the soldier stays inside the arrival test.
        EXPECT_LE(held[i].arrivedAt, 2.5f) << i << " arrived short of its cover";
        EXPECT_LE(held[i].worst, 4.0f) << i << " left its cover without a move at " << held[i].worstTime;
    }
}

// A cover move parked for a scripted jump and re-issued from where the AI landed searches again,
// reserves a placed feature by the door with range 2 and walks there.
TEST_F(ArenaFightTest, AReissuedCoverMoveReservesAPlacedFeatureAndReachesIt) {
    Restart();
    wzAITactical* ai = Soldier("red_1", 0, hxVec3(-420, 120, 0));
    ASSERT_NE(ai, nullptr);
    ai->savedMove.command = MOVE_TO_COVER;
    ai->physics->PlaceOrigin(hxVec3(-400, 90, 0));
    ai->ReissueSavedMove();
    ASSERT_EQ(ai->move.command, MOVE_TO_COVER);
    EXPECT_FLOAT_EQ(ai->move.range, 2.0f);
    const hxAASFeature* reserved = ai->aasSensor->ReservedFeature();
    ASSERT_NE(reserved, nullptr);
    EXPECT_EQ(reserved->x, -120) << "one of room A's features by the door";
    Walk(ai);
    for (int frame = 0; frame < 400 && !ai->move.fl.done; frame++) ArenaMoverFixture::Frame(ai);
    EXPECT_TRUE(ai->move.fl.done);
    EXPECT_LT((ai->physicsObj.OriginOf(0) - FeatureOrigin(*reserved)).Length(), 8.0f);
}

}  // namespace

namespace {

// Halfway through, the fight is saved through the game's save file and loaded back on a map
// with the arena's name: the soldiers come back able to run and fire, and the next ten seconds go
// as they went from the state that was saved, to the fight's end.
TEST_F(ArenaFightTest, AFightSavedHalfwayAndLoadedGoesOnTheSameWay) {
    // The load reads the fixture's own map: the same world as the fight had.
    Restart();
    const std::vector<hxEntityHandle> squads = Squads();
    // The seeded fight is over in about eight seconds: halfway is four.
    const Fight before = Run(squads, 4000);
    ASSERT_EQ(before.fellAt, 0) << "the fight ended before the save";
    ASSERT_TRUE(before.fired[0] || before.fired[1] || before.fired[2] || before.fired[3]) << "no shot before the save";
    hxFile_Memory out;
    try {
        gameLocal.WriteSaveGame(&out);
    } catch (const hxException&) {
        FAIL() << "the save ended the map: " << TestCommon().LastErrorText();
    }
    const std::vector<char> bytes(out.GetDataPtr(), out.GetDataPtr() + out.Length());
    const int savedTime = gameLocal.gameTime;
    std::vector<bool> couldRun;
    for (const hxEntityHandle& handle : squads) couldRun.push_back(At(handle)->postureInfo[AIPOSTURE_STAND].hasRun);
    const Fight went = Run(squads, 10000);

    while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
    aiRegistry.Clear();
    hxEvent::ClearEventList();
    // What the running map's shutdown frees before a load; the collision world stays.
    hxClipModel::ClearTraceModelCache();
    gameLocal.mapFileName.SetEmpty();
    hxFile_Memory in("save");
    in.SetData(bytes.data(), static_cast<int>(bytes.size()));
    bool loaded = false;
    // The collision models stay on through the load: the bodies' boxes get their shapes there.
    try {
        loaded = gameLocal.InitFromSaveGame("maps/mp/arenafight", gameLocal.renderWorld, &in);
    } catch (const hxException&) {
        ADD_FAILURE() << "the load ended the map: " << TestCommon().LastErrorText();
    }
    ASSERT_TRUE(loaded);
    ASSERT_EQ(gameLocal.gameTime, savedTime);
    for (size_t i = 0; i < squads.size(); i++) {
        wzAITactical* ai = At(squads[i]);
        ASSERT_NE(ai, nullptr);
        // A loaded soldier finds its anims as a spawned one does.
        EXPECT_EQ(ai->postureInfo[AIPOSTURE_STAND].hasRun, couldRun[i]) << i;
        // The navigation areas are the fixture's, not the map's: they go back as a map load
        // would give them.
        ai->aas = aas.get();
    }
    const Fight again = Run(squads, 10000);
    EXPECT_EQ(again.fellAt, went.fellAt);
    EXPECT_EQ(again.fallenTeam, went.fallenTeam);
    EXPECT_EQ(again.fallen, went.fallen);
    EXPECT_EQ(again.fired, went.fired);
    EXPECT_EQ(again.health, went.health);
    EXPECT_EQ(before.outsideWorld + went.outsideWorld + again.outsideWorld, 0);
    for (size_t i = 0; i < squads.size(); i++) {
        EXPECT_LT((again.positions[i] - went.positions[i]).Length(), 1.0f) << i;
    }
    // The loaded map goes as a map does, soldiers and all.
    gameLocal.ShutdownMap();
    delete gameLocal.mapFile;
    gameLocal.mapFile = nullptr;
}

}  // namespace

namespace {

// The arena of the default data with only the features its navigation compiler made: each side
// takes the cover beside its room's door, at a feature the compiler flagged for leaning out, and
// the fight goes to its end.
TEST_F(ArenaFightTest, TheArenaOwnFeaturesBesideTheDoorsGiveCover) {
    UseDefaultArena();
    Restart();
    // Room A spans x -784..-272, room B x 272..512 before its platform.
    const std::vector<hxEntityHandle> squads = Squads(-600.0f, 420.0f);
    for (const hxEntityHandle& handle : squads) ASSERT_NE(At(handle), nullptr);
    std::vector<bool> leanFeature(squads.size(), false);
    const Fight f = Run(squads, 120000, [&](size_t i, const wzAITactical& ai) {
        const hxAASFeature* reserved = ai.aasSensor->ReservedFeature();
        if (reserved != nullptr && (reserved->flags & (FEATURE_LEFT | FEATURE_RIGHT)) != 0 &&
            std::abs(std::abs(reserved->x) - 304) <= 1 && std::abs(std::abs(reserved->y) - 96) <= 1) {
            leanFeature[i] = true;
        }
    });
    int atCover[2] = {0, 0};
    for (size_t i = 0; i < squads.size(); i++) atCover[i / 2] += f.atCover[i] && leanFeature[i];
    EXPECT_GE(atCover[0], 1) << "team 0 took no cover beside room A's door";
    EXPECT_GE(atCover[1], 1) << "team 1 took no cover beside room B's door";
    EXPECT_NE(f.fellAt, 0) << "no side was wiped out";
    EXPECT_EQ(f.outsideWorld, 0);
}

}  // namespace
