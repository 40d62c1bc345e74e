// The ground convoy: the closed shield against all but vehicle collisions, the open mode's
// locks, its blaster bursts, the close when it must move, and the fall that lands.
#include "matchmod/monster/MonsterConvoyGround.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

using MonsterConvoyGroundTest = MonsterFixture;

// Every row spawns a convoy of its own at 100 health, so damage from one row can't carry into the
// next. Both leading entity arguments are null, which leaves the damage definition's
// vehicle_collision key as the only thing that tells a car from a shot.
TEST_F(MonsterConvoyGroundTest, ClosedOnlyVehicleCollisionsHurt) {
    decls.DefineEntity("damage_car", {{"damage", "10"}, {"vehicle_collision", "1"}});
    decls.DefineEntity("damage_shot", {{"damage", "10"}});
    struct Case {
        bool open;
        const char* def;
        bool hurts;
    } cases[] = {
        {false, "damage_shot", false},
        {true, "damage_shot", true},
        {false, "damage_car", true},
        {true, "damage_car", true},
    };
    for (const Case& c : cases) {
        wzMonsterConvoyGround* convoy = Monster<wzMonsterConvoyGround>({{"health", "100"}});
        ASSERT_NE(convoy, nullptr);
        convoy->isOpen = c.open;
        convoy->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), c.def, 1.0f, -1);
        // The flag follows the damage definition on every hit, even a shot that the closed shield
        // stops, so a collision seen earlier must not linger in it.
        EXPECT_EQ(convoy->vehicleCollision, std::string(c.def) == "damage_car") << c.def;
        EXPECT_EQ(convoy->health < 100, c.hurts) << c.open << " " << c.def;
        delete convoy;
    }
}

// The states are called by hand with a chosen stage, so one test can walk the convoy from closed
// to open and back. Each check relies on the steps before it.
TEST_F(MonsterConvoyGroundTest, OpenItNeitherMovesNorTurnsNorFeelsPain) {
    wzMonsterConvoyGround* convoy = Monster<wzMonsterConvoyGround>({{"turn_rate", "360"}});
    ASSERT_NE(convoy, nullptr);
    EXPECT_TRUE(convoy->aifl.noLook) << "closed at spawn";
    EXPECT_STREQ(convoy->IdleAnimName(), "idle");
    // Stage 0 with a blend of 4 frames does the opening itself and asks for stage 1. The isOpen
    // and noLook changes are already visible before the next stage runs.
    EXPECT_EQ(convoy->State_Torso_Open(Stage(0, 4)), SRESULT_STAGE(1));
    EXPECT_TRUE(convoy->isOpen);
    EXPECT_FALSE(convoy->aifl.noLook);
    EXPECT_FALSE(convoy->CanMoveNow());
    EXPECT_FALSE(convoy->CanTurnNow());
    EXPECT_FALSE(convoy->CheckPainAction());
    EXPECT_STREQ(convoy->IdleAnimName(), "idle_open");
    // A move closes it, and it stays open until the legs are in.
    convoy->move.fl.moving = true;
    // The combat check only queues Torso_Close on the torso thread. Nothing executes that thread
    // here, so the state is called directly below.
    EXPECT_TRUE(convoy->CheckCombatActions());
    EXPECT_EQ(FirstState(convoy->animChannels.torso.thread), "Torso_Close");
    EXPECT_EQ(convoy->State_Torso_Close(Stage(0, 4)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(convoy, ANIMCHANNEL_TORSO), Anim(convoy, "retract_legs"));
    EXPECT_EQ(convoy->State_Torso_Close(Stage(1)), SRESULT_WAIT);
    EXPECT_TRUE(convoy->isOpen);
    // Between the two stage 1 calls only the clock changes. Moving it by 2000 ms outlasts
    // retract_legs, so the wait turns into done, and only then is isOpen cleared.
    gameLocal.gameTime += 2000;
    EXPECT_EQ(convoy->State_Torso_Close(Stage(1)), SRESULT_DONE);
    EXPECT_FALSE(convoy->isOpen);
    EXPECT_TRUE(convoy->aifl.noLook);
}

// Minimum and maximum are equal in each row, which fixes the number of shots. The expected plays
// fit two shots to a play, rounded up and at least one: 4 shots give 2 plays, 5 give 3 and 0 gives
// 1.
TEST_F(MonsterConvoyGroundTest, ABurstOfNoShotsStillFiresOnce) {
    struct Case {
        const char* minShots;
        const char* maxShots;
        int plays;
    } cases[] = {{"0", "0", 1}, {"4", "4", 2}, {"5", "5", 3}};
    for (const Case& c : cases) {
        wzMonsterConvoyGround* convoy =
            Monster<wzMonsterConvoyGround>({{"minShots", c.minShots}, {"maxShots", c.maxShots}});
        ASSERT_NE(convoy, nullptr);
        int result = convoy->State_Torso_BlasterAttack(Stage(0));
        int plays = 0;
        // The guard ends the loop after 50 calls if the state never reports done, so a state that
        // circles fails the count instead of hanging the run.
        for (int guard = 0; guard < 50 && result != SRESULT_DONE; guard++) {
            // Subtracting the first stage result turns a request for stage n back into n. This
            // holds only for stage results, so the clock jumps 2000 ms before each stage 2 call to
            // let that stage go on without waiting.
            const int stage = result - SRESULT_STAGE_FIRST;
            if (stage == 1) plays++;
            if (stage == 2) gameLocal.gameTime += 2000;
            result = convoy->State_Torso_BlasterAttack(Stage(stage));
            ASSERT_NE(result, SRESULT_ERROR);
        }
        EXPECT_EQ(plays, c.plays) << c.minShots;
        delete convoy;
    }
}

// The fixture puts the convoy at height 0, so lastOrigin's z is the length of the drop. At 128 the
// state skips from stage 2 to 4; at 129 it goes to stage 3 and plays land.
TEST_F(MonsterConvoyGroundTest, OnlyAFallOfMoreThan128UnitsLands) {
    for (const auto& [height, lands] : {std::pair{128.0f, false}, std::pair{129.0f, true}}) {
        wzMonsterConvoyGround* convoy = Monster<wzMonsterConvoyGround>();
        ASSERT_NE(convoy, nullptr);
        // Cleared first, so that the true found after stage 4 must have been set by the state,
        // whether or not the land anim played.
        convoy->landed = false;
        convoy->lastOrigin = hxVec3(0, 0, height);
        EXPECT_EQ(convoy->State_Fall(Stage(2)), SRESULT_STAGE(lands ? 3 : 4)) << height;
        EXPECT_EQ(Playing(convoy, ANIMCHANNEL_TORSO) == Anim(convoy, "land"), lands);
        EXPECT_EQ(convoy->State_Fall(Stage(4)), SRESULT_DONE);
        EXPECT_TRUE(convoy->landed);
        EXPECT_EQ(convoy->State_Fall(Stage(9)), SRESULT_ERROR);
        delete convoy;
    }
}

// Two kinds of values are checked: those written to the save, and those worked out from the spawn
// keys, which the copy must read again from its own keys.
TEST_F(MonsterConvoyGroundTest, SaveAndRestoreReadTheRateKeysAgain) {
    wzMonsterConvoyGround* convoy =
        Monster<wzMonsterConvoyGround>({{"moveMinAnimRate", "2"}, {"moveMaxAnimRate", "6"}, {"minShots", "3"}});
    ASSERT_NE(convoy, nullptr);
    convoy->isOpen = true;
    convoy->shots = 4;
    convoy->moveAnimRate = 3.5f;
    convoy->lastOrigin = hxVec3(1, 2, 3);
    convoy->painDirection = hxVec3(0, 1, 0);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { convoy->Save(&save); });
    wzMonsterConvoyGround* copy =
        Monster<wzMonsterConvoyGround>({{"name", "copy"}, {"moveMinAnimRate", "2"}, {"moveMaxAnimRate", "6"}, {"minShots", "3"}});
    // Both are wiped after the spawn, so the right values at the end can only come from Restore.
    // The range is the maximum less the minimum rate, 6 - 2 = 4.
    copy->minShots = 0;
    copy->moveAnimRateRange = 0.0f;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_TRUE(copy->isOpen);
    EXPECT_EQ(copy->shots, 4);
    EXPECT_EQ(copy->moveAnimRate, 3.5f);
    EXPECT_EQ(copy->lastOrigin, hxVec3(1, 2, 3));
    EXPECT_EQ(copy->painDirection, hxVec3(0, 1, 0));
    EXPECT_EQ(copy->minShots, 3);
    EXPECT_EQ(copy->moveAnimRateRange, 4.0f);
}

}  // namespace
