// The heavy hover tank: the mode change before an attack of the other mode, the blaster burst
// on one barrel and the next on the other, the collision knock, the dust's fade and its save.
#include "matchmod/monster/MonsterHeavyHoverTank.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Moveable.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <string>
#include <vector>

namespace {

// The tests run the tank on a made-up skeleton whose anims differ by name, so what it does can be
// read from the anim on its torso channel. States are stepped by hand with a stage number, and
// gameLocal.gameTime is moved on to end each anim. An attack compares weaponState with the mode it
// needs; if they differ it only sets desiredWeaponState and queues the change state, which plays
// the change and then brings mode and anim prefix in line. Tank() must come after SetUp() has
// registered the model it names.
class MonsterHeavyHoverTankTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        std::string statements = "channel torso ( spine head )\nchannel legs ( leg )\n";
        // Each clip gets the same content, since the tests compare only names. The statements text
        // collects one line for each clip and must be complete before skeleton->Add takes it.
        for (const char* clip : {"idle", "range_attack", "blaster_to_rocket", "rocket_to_blaster", "blaster_1_preshoot",
                                 "blaster_1_fire", "blaster_1_postshoot", "blaster_2_preshoot", "blaster_2_fire",
                                 "blaster_2_postshoot", "evade_left", "evade_right"}) {
            TestFileSystem().Put(std::string("anim/") + clip + ".md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
            statements += std::string("anim ") + clip + " anim/" + clip + ".md5anim\n";
        }
        // Forward 48 units over a second, for a strafe a wall can block.
        TestFileSystem().Put("anim/walk_ahead.md5anim", SkeletonClip(25, 2.0f, 0.0f, 0.0f).Text());
        statements += "anim walk_ahead anim/walk_ahead.md5anim\n";
        skeleton->Add("testtank", AnimatorJoints(), statements);
    }
    // The caller's pairs are passed to the spawn in addition to the model. Gives null if the tank
    // cannot be made.
    wzMonsterHeavyHoverTank* Tank(std::initializer_list<std::pair<const char*, const char*>> extra = {}) {
        gameLocal.spawnArgs.Set("model", "testtank");
        wzMonsterHeavyHoverTank* tank = Spawn<wzMonsterHeavyHoverTank>(extra);
        if (tank != nullptr) {
            // The box reaches 16 units forward of the origin, a number the strafe test counts on
            // when it places its wall.
            tank->physics->AssignClipBox(hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64)), 1.0f);
            tank->SetFlag(EF_NEVER_DORMANT, true);
            tank->animChannels.torso.disabled = false;
        }
        return tank;
    }
    // Gives the full name of the anim in the torso channel's first slot, or an empty text if there
    // is no such slot.
    std::string TorsoAnim(wzMonsterHeavyHoverTank* tank) {
        const hxAnimBlend* blend = tank->AnimatorOf()->Slot(ANIMCHANNEL_TORSO, 0);
        return blend != nullptr ? tank->AnimatorOf()->AnimFullName(blend->AnimIndex()) : "";
    }
    // The anims one blaster burst plays, time passing after each.
    std::vector<std::string> Burst(wzMonsterHeavyHoverTank* tank) {
        std::vector<std::string> played;
        int stage = 0;
        // The bound ends the loop if the state should keep waiting; a burst that long would then
        // fail the name checks.
        for (int step = 0; step < 100; step++) {
            const int result = tank->State_Torso_BlasterAttack(Stage(stage));
            if (stage == 0 || stage == 2 || (stage == 3 && result == SRESULT_STAGE(4))) {
                played.push_back(TorsoAnim(tank));
                gameLocal.gameTime += 2000;
            }
            if (result == SRESULT_DONE || result == SRESULT_ERROR) break;
            // A wait keeps the stage. Any other result left here is a stage code, and subtracting
            // the code of stage 0 gives back the plain number.
            if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
        }
        return played;
    }
};

TEST_F(MonsterHeavyHoverTankTest, AWantedModeChangeComesFirstAtTheNextActionCheck) {
    wzMonsterHeavyHoverTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // Only the wish is changed; weaponState still says blaster. This difference alone must make
    // the action check queue the change.
    tank->desiredWeaponState = wzMonsterHeavyHoverTank::WEAPON_ROCKET;
    EXPECT_TRUE(tank->CheckCombatActions()) << "without any rocket attack possible";
    EXPECT_EQ(FirstState(tank->animChannels.torso.thread), "Torso_ChangeWeaponState");
    EXPECT_EQ(tank->State_Torso_ChangeWeaponState(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(TorsoAnim(tank), "blaster_to_rocket");
    gameLocal.gameTime += 2000;
    EXPECT_EQ(tank->State_Torso_ChangeWeaponState(Stage(1)), SRESULT_DONE);
    EXPECT_EQ(tank->weaponState, wzMonsterHeavyHoverTank::WEAPON_ROCKET);
    EXPECT_STREQ(tank->animPrefix.Text(), "rocket");
    // Both modes are equal by now, so stage 0 ends at once instead of playing a change anim to the
    // mode it already has.
    EXPECT_EQ(tank->State_Torso_ChangeWeaponState(Stage(0)), SRESULT_DONE) << "no change, no anim";
}

TEST_F(MonsterHeavyHoverTankTest, ABlasterAttackInRocketModeChangesFirst) {
    wzMonsterHeavyHoverTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // Current and wanted mode are set together, with the prefix to match, so no change is pending
    // before the attack asks for one.
    tank->weaponState = tank->desiredWeaponState = wzMonsterHeavyHoverTank::WEAPON_ROCKET;
    tank->animPrefix = "rocket";
    // The attack gives up at stage 0 without a shot; it leaves behind the wanted mode and the
    // queued change, which the checks below follow.
    EXPECT_EQ(tank->State_Torso_BlasterAttack(Stage(0)), SRESULT_DONE);
    EXPECT_EQ(tank->desiredWeaponState, wzMonsterHeavyHoverTank::WEAPON_BLASTER);
    EXPECT_EQ(FirstState(tank->animChannels.torso.thread), "Torso_ChangeWeaponState");
    EXPECT_EQ(tank->State_Torso_ChangeWeaponState(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(TorsoAnim(tank), "rocket_to_blaster");
}

// The barrel switches between bursts and never within one, so every name in a list has the same
// number. A burst is four shots plus the lowest three bits of a random value, so 4 to 11.
TEST_F(MonsterHeavyHoverTankTest, ABurstFiresOnOneBarrelAndTheNextOnTheOther) {
    wzMonsterHeavyHoverTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // A seed whose next value has its lowest three bits clear: a burst of four.
    gameLocal.random.SetSeed(3);
    EXPECT_EQ(Burst(tank), (std::vector<std::string>{"blaster_2_preshoot", "blaster_2_fire", "blaster_2_fire",
                                                     "blaster_2_fire", "blaster_2_fire", "blaster_2_postshoot"}));
    const std::vector<std::string> next = Burst(tank);
    // Four shots with preshoot and postshoot make the least, six names; eleven shots make the
    // most, thirteen. This burst's length is not fixed, so only the ends and limits are checked.
    ASSERT_GE(next.size(), 6u);
    EXPECT_EQ(next.front(), "blaster_1_preshoot");
    EXPECT_EQ(next.back(), "blaster_1_postshoot");
    EXPECT_LE(next.size(), 13u) << "at most eleven fires";
}

TEST_F(MonsterHeavyHoverTankTest, VehicleCollisionsKnockItWithinLimits) {
    // 0.1 is lifted to the lower limit of 250, 2.0 is held at the upper one of 500, and 0.3 falls
    // between them with 300.
    struct Case {
        float scale;
        float push;
    } cases[] = {{0.1f, 250.0f}, {0.3f, 300.0f}, {2.0f, 500.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(wzMonsterHeavyHoverTank::CollisionPush(c.scale), c.push) << c.scale;
    decls.DefineEntity("damage_car", {{"damage", "1"}, {"vehicle_collision", "1"}});
    decls.DefineEntity("damage_shot", {{"damage", "1"}});
    wzMonsterHeavyHoverTank* tank = Tank({{"health", "1000"}});
    ASSERT_NE(tank, nullptr);
    // The same direction and scale as the vehicle hit below, so the vehicle_collision key makes
    // the difference. It goes first because a knock would leave a velocity behind and spoil the
    // check for zero.
    tank->ReceiveDamage(nullptr, nullptr, hxVec3(0, 1, 0), "damage_shot", 2.0f, -1);
    EXPECT_FLOAT_EQ(tank->physicsObj.LinearVelocityOf(0).y, 0.0f) << "only vehicles knock it";
    tank->ReceiveDamage(nullptr, nullptr, hxVec3(0, 1, 0), "damage_car", 2.0f, -1);
    EXPECT_FLOAT_EQ(tank->physicsObj.LinearVelocityOf(0).y, 500.0f);
}

// The dust is full on the ground and reaches zero at a height of 127. At 64 that leaves 1 -
// 64/127, about 0.496, hence the tolerance. At 128 it must stay at zero and not go negative.
TEST_F(MonsterHeavyHoverTankTest, TheDustFadesWithHeightAndNeedsAHoverJoint) {
    EXPECT_FLOAT_EQ(wzMonsterHeavyHoverTank::DustIntensity(0.0f), 1.0f);
    EXPECT_NEAR(wzMonsterHeavyHoverTank::DustIntensity(64.0f), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ(wzMonsterHeavyHoverTank::DustIntensity(127.0f), 0.0f);
    EXPECT_FLOAT_EQ(wzMonsterHeavyHoverTank::DustIntensity(128.0f), 0.0f);
    wzMonsterHeavyHoverTank* plain = Tank({{"fx_hover", "fx_none"}, {"fx_dust", "fx_none"}});
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->hoverJoint, -1);
    // Both effects have keys here, but without a hover joint there is no place to put them, so
    // neither may be started.
    plain->UpdateDust();
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(plain->dustEffect), nullptr);
    EXPECT_EQ(gameLocal.ClientEntityFromHandle(plain->hoverEffect), nullptr);
    wzMonsterHeavyHoverTank* hovering = Tank({{"name", "hovering"}, {"joint_hover", "leg"}});
    ASSERT_NE(hovering, nullptr);
    EXPECT_GE(hovering->hoverJoint, 0);
}

// The tank is restored onto itself, so every checked field is first overwritten with a wrong
// value; a field that Restore skipped would keep it and fail. The two modes are saved with
// different values to catch a swap.
TEST_F(MonsterHeavyHoverTankTest, SaveAndRestoreKeepTheModesAndHandles) {
    wzMonsterHeavyHoverTank* tank = Tank({{"strafeSpeed", "123"}, {"joint_hover", "leg"}});
    ASSERT_NE(tank, nullptr);
    tank->blasterBarrel = 1;
    tank->blasterShots = 6;
    tank->weaponState = 1;
    tank->desiredWeaponState = 0;
    // A bare id is enough, as the test compares the handle's number and never looks up an entity.
    tank->dustEffect.SetSpawnId(0x3005);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { tank->Save(&save); });
    tank->blasterBarrel = tank->blasterShots = tank->weaponState = tank->desiredWeaponState = 7;
    tank->strafeSpeed = 0.0f;
    tank->hoverJoint = -1;
    tank->dustEffect = hxEntityHandle();
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    tank->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(tank->blasterBarrel, 1);
    EXPECT_EQ(tank->blasterShots, 6);
    EXPECT_EQ(tank->weaponState, 1);
    EXPECT_EQ(tank->desiredWeaponState, 0);
    EXPECT_EQ(tank->dustEffect.GetSpawnId(), 0x3005);
    EXPECT_FLOAT_EQ(tank->strafeSpeed, 123.0f);
    EXPECT_GE(tank->hoverJoint, 0);
}

}  // namespace

// The strafe needs the enemy in sight, the move done and room for its anim's move. Only a
// standing tank fighting at range whose strafe is blocked asks the tactical update to choose
// again; a tank still on its move keeps its choice.
TEST_F(MonsterHeavyHoverTankTest, ABlockedStrafeOfAStandingRangedTankClearsTheTacticalHold) {
    wzMonsterHeavyHoverTank* tank = Tank();
    ASSERT_NE(tank, nullptr);
    // Facing along x, so that the anim's forward move leads straight to the wall placed below.
    tank->move.yaw_current = 0.0f;
    const int walk = tank->AnimatorOf()->FindAnim("walk_ahead");
    // Must be above 0, because the rows below pass 0 to mean a strafe without an anim.
    ASSERT_GT(walk, 0);
    ASSERT_TRUE(tank->AnimMoveIsClear(walk));
    // The tank's front is at 16 and the wall starts at 30, so a forward move of 48 cannot fit into
    // the 14 units between. The two asserts around it show that the way was clear before and that
    // this wall is what blocks it.
    hxEntity* wall = Spawn<hxMoveable>({{"name", "wall"}, {"mins", "30 -64 0"}, {"maxs", "40 64 128"}, {"nodrop", "1"}});
    ASSERT_NE(wall, nullptr);
    ASSERT_FALSE(tank->AnimMoveIsClear(walk));

    // The hold is cleared in one row only, where the enemy is visible, the move is done, the
    // strafe is blocked and the tactic is ranged. Each later row breaks one or more of these
    // conditions and must leave the hold as it was.
    const struct {
        const char* what;
        bool visible;
        bool done;
        bool blocked;
        int tactical;
        bool result;
        bool cleared;
    } cases[] = {
        {"standing, room to strafe", true, true, false, AITACTICAL_RANGED, true, false},
        {"standing, blocked, ranged", true, true, true, AITACTICAL_RANGED, false, true},
        {"standing, blocked, melee", true, true, true, AITACTICAL_MELEE, false, false},
        {"moving, room to strafe, ranged", true, false, false, AITACTICAL_RANGED, false, false},
        {"moving, blocked, ranged", true, false, true, AITACTICAL_RANGED, false, false},
        {"enemy unseen, blocked, ranged", false, true, true, AITACTICAL_RANGED, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tank->enemy.fl.visible = c.visible;
        tank->enemy.fl.inFov = true;
        tank->move.fl.done = c.done;
        tank->combat.tacticalCurrent = c.tactical;
        // A marker that is not zero, set again for each row, so that a cleared hold can be told
        // from an untouched one.
        tank->combat.tacticalUpdateTime = 5000;
        // The wall stays in place for all rows; whether a row is blocked is chosen by the anim.
        // The walk runs into the wall, while 0 has no move to check.
        EXPECT_EQ(tank->CheckStrafeAction(tank->actionStrafe, c.blocked ? walk : 0), c.result);
        EXPECT_EQ(tank->combat.tacticalUpdateTime, c.cleared ? 0 : 5000);
    }
}
