// The network guardian: the autopilot's flight and ground times, the battle stages (a bad one
// warns once and starts no ground attack), no attack while taking off or landing, the forced
// landing on the ground and its save.
#include "matchmod/monster/MonsterNetworkGuardian.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

namespace {

// The states are stepped by hand here: RunToEnd plays one through when only its outcome matters,
// and single calls check the separate stages.
class MonsterNetworkGuardianTest : public MonsterFixture {
protected:
    wzMonsterNetworkGuardian* Guardian(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        wzMonsterNetworkGuardian* guardian = Monster<wzMonsterNetworkGuardian>(pairs);
        // With the ground flag set, the descent can go from stage 1 straight to stage 3, as the
        // forced landing test expects.
        if (guardian != nullptr) guardian->move.fl.onGround = true;
        return guardian;
    }
    // Runs a torso state's stages until it ends, the clock moving 100 ms a step.
    template <typename F>
    static int RunToEnd(F&& state) {
        int stage = 0;
        // At most 200 steps, or 20 seconds of game time, are played. A state that never ends gives
        // SRESULT_WAIT, which fails the caller's check instead of hanging.
        for (int step = 0; step < 200; step++) {
            const int result = state(Stage(stage, 4));
            // Returns before the clock moves, so a time the state sets as it ends can be measured
            // from that same moment.
            if (result == SRESULT_DONE || result == SRESULT_ERROR) return result;
            // A result that names a stage is turned back into its number by taking off the code of
            // stage 0; a wait keeps the current stage.
            if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
            gameLocal.gameTime += 100;
        }
        return SRESULT_WAIT;
    }
};

TEST_F(MonsterNetworkGuardianTest, TheAutopilotLiftsOffAtOnceFliesFiveToFifteenSecondsAndStaysDownTenToTwentyFive) {
    wzMonsterNetworkGuardian* guardian = Guardian();
    ASSERT_NE(guardian, nullptr);
    guardian->Event_AllowAutopilot(1.0f);
    // No flight time has been set yet, so the first check after the autopilot is allowed already
    // starts the take-off.
    EXPECT_TRUE(guardian->CheckCombatActions());
    EXPECT_EQ(guardian->flightState, wzMonsterNetworkGuardian::FLIGHT_CHANGING);
    EXPECT_EQ(FirstState(guardian->animChannels.torso.thread), "Torso_LiftOff");
    EXPECT_TRUE(guardian->actionGuardianMeleeAttack.fl.disabled);
    // Taking off, nothing starts.
    EXPECT_FALSE(guardian->CheckCombatActions());
    EXPECT_EQ(RunToEnd([&](const hxStateParms& p) { return guardian->State_Torso_LiftOff(p); }), SRESULT_DONE);
    EXPECT_EQ(guardian->flightState, wzMonsterNetworkGuardian::FLIGHT_FLYING);
    EXPECT_EQ(guardian->move.moveType, MOVETYPE_FLY);
    EXPECT_EQ(guardian->animPrefix, "fly");
    const int flight = guardian->flightChangeTime - gameLocal.gameTime;
    EXPECT_GE(flight, 5000);
    EXPECT_LE(flight, 15000);
    // One millisecond past the planned change, where the autopilot must act.
    gameLocal.gameTime = guardian->flightChangeTime + 1;
    EXPECT_TRUE(guardian->CheckCombatActions());
    // The move type changes back as soon as the check decides to land, before State_Torso_Fall has
    // run a single stage.
    EXPECT_EQ(guardian->move.moveType, MOVETYPE_ANIM);
    EXPECT_EQ(FirstState(guardian->animChannels.torso.thread), "Torso_Fall");
    EXPECT_EQ(RunToEnd([&](const hxStateParms& p) { return guardian->State_Torso_Fall(p); }), SRESULT_DONE);
    EXPECT_EQ(guardian->flightState, wzMonsterNetworkGuardian::FLIGHT_GROUNDED);
    const int ground = guardian->flightChangeTime - gameLocal.gameTime;
    EXPECT_GE(ground, 10000);
    EXPECT_LE(ground, 25000);
}

TEST_F(MonsterNetworkGuardianTest, BattleStagesTruncateAndABadStageWarnsOnceAndStartsNoGroundAttack) {
    wzMonsterNetworkGuardian* guardian = Guardian();
    ASSERT_NE(guardian, nullptr);
    guardian->Event_SetBattleStage(2.9f);
    EXPECT_EQ(guardian->battleStage, 2);
    // The value is far beyond an int, and converting it with a plain cast would be undefined in
    // C++. The event stores the largest int instead.
    guardian->Event_SetBattleStage(1e30f);
    EXPECT_EQ(guardian->battleStage, INT32_MAX);
    guardian->Event_SetBattleStage(3.0f);
    EXPECT_EQ(guardian->battleStage, 3);
    // The blaster is enabled so that its unchanged status shows it was not tried, rather than that
    // it was switched off.
    guardian->actionBlasterAttack.fl.disabled = false;
    const int status = guardian->actionBlasterAttack.status;
    EXPECT_FALSE(guardian->CheckCombatActions());
    // The bad stage is remembered here, which lets later checks tell that it has been reported.
    EXPECT_EQ(guardian->reportedBattleStage, 3);
    EXPECT_FALSE(guardian->CheckCombatActions()) << "the check goes on, no map-ending error";
    EXPECT_EQ(guardian->actionBlasterAttack.status, status) << "no ground attack was tried";
}

TEST_F(MonsterNetworkGuardianTest, ForcedLandingOnTheGroundStillPlaysTheDescent) {
    wzMonsterNetworkGuardian* guardian = Guardian();
    ASSERT_NE(guardian, nullptr);
    guardian->Event_ForceLanding();
    EXPECT_EQ(guardian->flightState, wzMonsterNetworkGuardian::FLIGHT_CHANGING);
    EXPECT_EQ(FirstState(guardian->animChannels.torso.thread), "Torso_Fall");
    EXPECT_FALSE(guardian->CheckCombatActions());
    EXPECT_EQ(guardian->State_Torso_Fall(Stage(0, 4)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(guardian, ANIMCHANNEL_TORSO), Anim(guardian, "fly_descend_start"));
    // Stage 2 is skipped because the guardian is on the ground already; the end of the descent
    // plays straight away.
    EXPECT_EQ(guardian->State_Torso_Fall(Stage(1)), SRESULT_STAGE(3));
    EXPECT_EQ(Playing(guardian, ANIMCHANNEL_TORSO), Anim(guardian, "fly_descend_end"));
    // Lets the closing animation run out; the time to stay down is set only when the state ends.
    gameLocal.gameTime += 2000;
    EXPECT_EQ(guardian->State_Torso_Fall(Stage(3)), SRESULT_DONE);
    EXPECT_GE(guardian->flightChangeTime, gameLocal.gameTime + 10000);
    EXPECT_EQ(guardian->State_Torso_Fall(Stage(9)), SRESULT_ERROR);
    guardian->Event_ForceTakeoff();
    EXPECT_TRUE(guardian->move.fl.allowDirectional);
    // Forcing the walk undoes the take-off at once: the guardian counts as grounded with no
    // landing state run, and its melee attack is enabled again.
    guardian->Event_ForceWalkMode();
    EXPECT_EQ(guardian->flightState, wzMonsterNetworkGuardian::FLIGHT_GROUNDED);
    EXPECT_FALSE(guardian->move.fl.allowDirectional);
    EXPECT_FALSE(guardian->actionGuardianMeleeAttack.fl.disabled);
}

TEST_F(MonsterNetworkGuardianTest, TheLiftOffIsCarriedByTheAnimsVerticalMotionUntilItWalksAgain) {
    wzMonsterNetworkGuardian* guardian = Guardian();
    ASSERT_NE(guardian, nullptr);
    // The flag must start out false, or finding it set after stage 0 would not show that the
    // lift-off set it.
    ASSERT_FALSE(guardian->move.fl.animateZ);
    EXPECT_EQ(guardian->State_Torso_LiftOff(Stage(0, 4)), SRESULT_STAGE(1));
    EXPECT_TRUE(guardian->move.fl.animateZ);
    // Both ways back to the ground clear it: the forced walk and the autopilot's landing.
    guardian->Event_ForceWalkMode();
    EXPECT_FALSE(guardian->move.fl.animateZ);
    ASSERT_EQ(RunToEnd([&](const hxStateParms& p) { return guardian->State_Torso_LiftOff(p); }), SRESULT_DONE);
    // The autopilot is allowed only now, after the lift-off was played by hand, so the next check
    // past flightChangeTime is the one that lands.
    guardian->Event_AllowAutopilot(1.0f);
    gameLocal.gameTime = guardian->flightChangeTime + 1;
    EXPECT_TRUE(guardian->CheckCombatActions());
    EXPECT_EQ(guardian->move.moveType, MOVETYPE_ANIM);
    EXPECT_FALSE(guardian->move.fl.animateZ);
}

TEST_F(MonsterNetworkGuardianTest, TheBlasterStopsEarlyOnlyForAVisibleEnemyOutsideTheView) {
    wzMonsterNetworkGuardian* guardian = Guardian();
    ASSERT_NE(guardian, nullptr);
    // Stage 4 leaves the firing loop and stage 2 fires again. An enemy that is out of view and
    // also not visible does not stop the burst.
    const struct {
        bool visible, inFov;
        int next;
    } cases[] = {{true, false, SRESULT_STAGE(4)}, {false, false, SRESULT_STAGE(2)}, {true, true, SRESULT_STAGE(2)}};
    hxEntity* target = Monster<wzMonsterNetworkGuardian>({{"name", "target"}});
    ASSERT_NE(target, nullptr);
    guardian->enemy.ent.Set(target);
    for (const auto& c : cases) {
        // Refilled for each case, so that running out of shots cannot be what ends the burst.
        guardian->shots = 5;
        guardian->enemy.fl.visible = c.visible;
        guardian->enemy.fl.inFov = c.inFov;
        EXPECT_EQ(guardian->State_Torso_Blaster_Attack(Stage(2)), SRESULT_STAGE(3));
        gameLocal.gameTime += 5000;
        EXPECT_EQ(guardian->State_Torso_Blaster_Attack(Stage(3)), c.next) << c.visible << c.inFov;
    }
    EXPECT_EQ(guardian->State_Torso_Blaster_Attack(Stage(0)), SRESULT_STAGE(1));
    // Stage 0 draws a new count of 8 to 19 shots, replacing what the loop above left over.
    EXPECT_GE(guardian->shots, 8);
    EXPECT_LE(guardian->shots, 19);
}

TEST_F(MonsterNetworkGuardianTest, SaveAndRestoreKeepTheFlightAndStage) {
    // Only the saved guardian gets this speed, so finding 321 in the copy shows that it is
    // restored and not read from the copy's own spawn arguments.
    wzMonsterNetworkGuardian* guardian = Guardian({{"strafeSpeed", "321"}});
    ASSERT_NE(guardian, nullptr);
    guardian->flightState = wzMonsterNetworkGuardian::FLIGHT_FLYING;
    guardian->flightChangeTime = 4242;
    guardian->battleStage = 2;
    guardian->allowAutopilot = true;
    // A status set by hand shows that the state of the actions is saved along with the plain
    // fields.
    guardian->actionMIRVAttack.status = AIACTIONSTATUS_FAILED_CONDITION;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { guardian->Save(&save); });
    wzMonsterNetworkGuardian* copy = Guardian({{"name", "copy"}});
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->flightState, wzMonsterNetworkGuardian::FLIGHT_FLYING);
    EXPECT_EQ(copy->flightChangeTime, 4242);
    EXPECT_EQ(copy->battleStage, 2);
    EXPECT_TRUE(copy->allowAutopilot);
    EXPECT_EQ(copy->strafeSpeed, 321.0f);
    EXPECT_EQ(copy->actionMIRVAttack.status, AIACTIONSTATUS_FAILED_CONDITION);
}

}  // namespace
