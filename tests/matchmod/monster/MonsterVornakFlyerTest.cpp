// The Vornak flyer: its guns taking turns across attacks, the burst timing, the playback's
// buttons and impulses, a missing attack definition, and its save.
#include "framework/decl/DeclPlayback.h"
#include "matchmod/monster/MonsterVornakFlyer.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// A flyer that writes down each attack it launches (name and joint) instead of launching it.
class RecordingFlyer : public wzMonsterVornakFlyer {
public:
    // Returning true tells the caller that the attack was launched, so the firing code carries on
    // as in the game while the test reads the list. The target and the offset are not kept.
    bool LoadAttackDef(const char* attackName, int joint, hxEntity*, const hxVec3&) override {
        shots.emplace_back(attackName, joint);
        return true;
    }
    std::vector<std::pair<std::string, int>> shots;
};

class MonsterVornakFlyerTest : public MonsterFixture {
protected:
    // The guns sit on two different joints of the test skeleton, so the joint noted with a shot
    // tells which gun fired it.
    RecordingFlyer* Flyer() {
        return Monster<RecordingFlyer>({{"joint_gun_left", "head"}, {"joint_gun_right", "leg"}});
    }
    int Left(hxAI* ai) { return ai->AnimatorOf()->FindJoint("head"); }
    int Right(hxAI* ai) { return ai->AnimatorOf()->FindJoint("leg"); }
    // Runs a burst state frame by frame until it ends; the frames it took.
    template <typename F>
    static int RunBurst(F&& state) {
        // One call of the state is one frame, and a change of stage uses up a frame as well. An
        // error gives -1 and a burst that never ends gives 1000, so a check for more than zero
        // catches an error and a burst that ends on its first call.
        int stage = 0;
        for (int frame = 0; frame < 1000; frame++) {
            const int result = state(Stage(stage));
            if (result == SRESULT_DONE) return frame;
            if (result == SRESULT_ERROR) return -1;
            if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
            gameLocal.gameTime += gameLocal.frameMsec;
        }
        return 1000;
    }
};

TEST_F(MonsterVornakFlyerTest, TheDefaultBurstFiresAtMostFourShotsFromTheGunsInTurnAcrossAttacks) {
    RecordingFlyer* flyer = Flyer();
    ASSERT_NE(flyer, nullptr);
    EXPECT_EQ(flyer->blasterAttackDuration, 1000);
    EXPECT_EQ(flyer->blasterAttackRate, 250);
    // The burst checks this flag while it runs and ends early without it.
    flyer->enemy.fl.inFov = true;
    EXPECT_GT(RunBurst([&](const hxStateParms& p) { return flyer->State_Torso_BlasterAttack(p); }), 0);
    // Shots fall due at 0, 250, 500 and 750 ms, and a fifth would be due only when the 1000 ms are
    // over. This is an assertion because the checks below index four entries.
    ASSERT_EQ(flyer->shots.size(), 4u) << "one at the start, then one each 250 ms within 1 s";
    const int left = Left(flyer), right = Right(flyer);
    // A joint that is not found is -1. Without these two checks a pair of missing joints would
    // compare equal and the turns would prove nothing.
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_EQ(flyer->shots[0], std::make_pair(std::string("blaster"), left)) << "the first shot is the left gun's";
    EXPECT_EQ(flyer->shots[1].second, right);
    EXPECT_EQ(flyer->shots[2].second, left);
    EXPECT_EQ(flyer->shots[3].second, right);
    // The count is not reset: a burst of bombs after three blaster shots starts on the right.
    flyer->shots.clear();
    // An even count picks the left gun and an odd one the right, so 3 makes the next shot the
    // right gun's, whichever weapon fires it.
    flyer->shotCount = 3;
    RunBurst([&](const hxStateParms& p) { return flyer->State_Torso_BombAttack(p); });
    ASSERT_FALSE(flyer->shots.empty());
    EXPECT_EQ(flyer->shots[0], std::make_pair(std::string("bomb"), right));
}

TEST_F(MonsterVornakFlyerTest, ABurstEndsAtTheNextCheckOnceTheEnemyLeavesTheFieldOfView) {
    RecordingFlyer* flyer = Flyer();
    ASSERT_NE(flyer, nullptr);
    flyer->enemy.fl.inFov = true;
    EXPECT_EQ(flyer->State_Torso_BlasterAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(flyer->State_Torso_BlasterAttack(Stage(1)), SRESULT_STAGE(2));
    // No time passes between these calls, so the next shot is not yet due and the stage waits. The
    // same call ends the burst once the flag is off, still with a single shot fired.
    EXPECT_EQ(flyer->State_Torso_BlasterAttack(Stage(2)), SRESULT_WAIT);
    flyer->enemy.fl.inFov = false;
    EXPECT_EQ(flyer->State_Torso_BlasterAttack(Stage(2)), SRESULT_DONE);
    // A stage the state does not have is an error, not a silent end.
    EXPECT_EQ(flyer->State_Torso_BlasterAttack(Stage(3)), SRESULT_ERROR);
    EXPECT_EQ(flyer->shots.size(), 1u);
}

TEST_F(MonsterVornakFlyerTest, AMissingGunSkipsItsShotsButTheCountRunsOn) {
    RecordingFlyer* flyer = Monster<RecordingFlyer>({{"joint_gun_right", "leg"}, {"joint_gun_left", "nosuchjoint"}});
    ASSERT_NE(flyer, nullptr);
    EXPECT_EQ(flyer->gunJointLeft, -1);
    // The counts at the three calls are 0, 1 and 2: left, right, left. The two left shots have no
    // joint and launch nothing. If the count stood still on a missing gun, every later shot would
    // pick that gun again and the right one would never fire.
    flyer->FireBlaster();
    flyer->FireBlaster();
    flyer->FireBlaster();
    EXPECT_EQ(flyer->shotCount, 3);
    ASSERT_EQ(flyer->shots.size(), 1u) << "only the odd shot has a gun";
    EXPECT_EQ(flyer->shots[0].second, Right(flyer));
}

TEST_F(MonsterVornakFlyerTest, PlaybackButtonsFireAndBombAndImpulsesToggleAttacks) {
    RecordingFlyer* flyer = Flyer();
    ASSERT_NE(flyer, nullptr);
    struct Case {
        // Bit 1 is the blaster and bit 4 the bomb, so 5 is both. A shot needs its bit in both the
        // buttons and the changes: 4 with a change of 1 means the blaster was released, and
        // nothing fires.
        int buttons;
        int changed;
        // '(' turns the attacks off and ')' turns them on again; the other values used here leave
        // the flag as it was.
        char impulse;
        std::vector<std::string> fired;
        // The flag carries over from one case to the next, so the order of the cases matters: the
        // second one expects true because the first set it.
        bool disabled;
    } cases[] = {
        {5, 5, '(', {"blaster", "bomb"}, true},  // both newly down: the blaster first
        {5, 0, 0, {}, true},                     // held down: nothing new
        {4, 1, ')', {}, false},                  // the blaster let go
        {1, 1, 'x', {"blaster"}, false},
        {4, 4, '*', {"bomb"}, false},
    };
    for (const Case& c : cases) {
        flyer->shots.clear();
        // As the playback move hands each recorded frame on.
        wzPlaybackFrame frame{};
        frame.velocity = hxVec3(1, 2, 3);
        frame.buttons = uint8_t(c.buttons);
        frame.changedButtons = uint8_t(c.changed);
        frame.impulse = uint8_t(c.impulse);
        flyer->OnPlaybackStep(frame);
        std::vector<std::string> fired;
        for (const auto& shot : flyer->shots) fired.push_back(shot.first);
        EXPECT_EQ(fired, c.fired) << c.buttons << "/" << c.changed;
        EXPECT_EQ(flyer->aifl.disableAttacks, c.disabled) << c.impulse;
        EXPECT_EQ(flyer->playbackVelocity, hxVec3(1, 2, 3));
    }
    // The two shots of one sample used two gun choices.
    EXPECT_EQ(flyer->shotCount, 4);
}

TEST_F(MonsterVornakFlyerTest, AShotWithoutItsAttackDefinitionWarnsAtMostOnceAndTheFightGoesOn) {
    // The plain flyer is used here, because the recording one replaces the very call that looks
    // for the attack definition.
    wzMonsterVornakFlyer* flyer = Monster<wzMonsterVornakFlyer>({{"joint_gun_left", "head"}, {"joint_gun_right", "leg"}});
    ASSERT_NE(flyer, nullptr);
    auto blasterWarnings = [] {
        int count = 0;
        for (const std::string& w : TestCommon().warnings) count += w.find("def_attack_blaster") != std::string::npos;
        return count;
    };
    // Warnings from the spawn are dropped, so the count covers the shots alone.
    TestCommon().warnings.clear();
    EXPECT_EQ(ErrorOf([&] { flyer->FireBlaster(); }), "");
    const int first = blasterWarnings();
    EXPECT_LE(first, 1);
    EXPECT_EQ(ErrorOf([&] {
                  flyer->FireBlaster();
                  flyer->DropBomb();
              }),
              "");
    // The number is compared with the one after the first shot, so the check holds whether that
    // shot warned or stayed silent.
    EXPECT_EQ(blasterWarnings(), first) << "the second shot does not warn again";
    EXPECT_EQ(flyer->shotCount, 3);
}

TEST_F(MonsterVornakFlyerTest, ThePlaybackStateFightsWhilePlayingAndClearsTheChannelsAfter) {
    RecordingFlyer* flyer = Flyer();
    ASSERT_NE(flyer, nullptr);
    // An empty declaration is enough, as the state is steered here by whether the pointer is set.
    // It lives on the stack, and the pointer is cleared again before the test ends.
    const wzDeclPlayback recorded;
    flyer->playbackAim.playback = &recorded;
    EXPECT_EQ(flyer->State_ScriptedPlaybackMove(Stage(0)), SRESULT_WAIT);
    flyer->playbackAim.playback = nullptr;
    EXPECT_EQ(flyer->State_ScriptedPlaybackMove(Stage(0)), SRESULT_DONE);
}

TEST_F(MonsterVornakFlyerTest, SaveAndRestoreKeepTheCountsAndReadTheKeysAgain) {
    RecordingFlyer* flyer = Monster<RecordingFlyer>(
        {{"joint_gun_left", "head"}, {"joint_gun_right", "leg"}, {"bombAttackRate", "0.5"}});
    ASSERT_NE(flyer, nullptr);
    flyer->playbackVelocity = hxVec3(4, 5, 6);
    flyer->shotCount = 7;
    flyer->lastShotTime = 123;
    flyer->attackStartTime = 45;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { flyer->wzMonsterVornakFlyer::Save(&save); });
    RecordingFlyer* copy = Monster<RecordingFlyer>(
        {{"name", "copy"}, {"joint_gun_left", "head"}, {"joint_gun_right", "leg"}, {"bombAttackRate", "0.5"}});
    ASSERT_NE(copy, nullptr);
    // These two come from the spawn keys. They are spoiled first to show that the restore reads
    // the keys again: the rate of "0.5" seconds must come back as 500 ms.
    copy->gunJointLeft = copy->bombAttackRate = 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->wzMonsterVornakFlyer::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->playbackVelocity, hxVec3(4, 5, 6));
    EXPECT_EQ(copy->shotCount, 7);
    EXPECT_EQ(copy->lastShotTime, 123);
    EXPECT_EQ(copy->attackStartTime, 45);
    EXPECT_EQ(copy->gunJointLeft, Left(copy));
    EXPECT_EQ(copy->bombAttackRate, 500);
}

}  // namespace
