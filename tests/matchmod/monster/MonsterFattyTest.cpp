// The Fatty: the whip anim by bearing, hooks thrown and pulled in by the frame calls, chains
// aimed above an unseen enemy, nothing left behind after the attack or the Fatty, and its save.
#include "matchmod/monster/MonsterFatty.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <cmath>

namespace {

// Fatty spawns the monster under test with both chains wired to joints of the test character, and
// EnemyAt gives it something to aim at. The chains are then driven by calling the frame functions,
// LaunchChain or the torso state directly. Since no frames run by themselves, a test decides when
// each step happens.
class MonsterFattyTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        decls.DefineEntity("fatty_hook", {{"classname", "fatty_hook"},
                                          {"spawnclass", "hxProjectile"},
                                          {"mins", "-2 -2 -2"},
                                          {"maxs", "2 2 2"}});
        // Spawns an entity of a class other than hxProjectile, for the case where the hook key
        // names the wrong kind of definition.
        decls.DefineEntity("fatty_not_a_projectile", {{"spawnclass", "hxStaticEntity"}});
    }
    wzMonsterFatty* Fatty(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        // The four keys name four different joints, so a mix-up of left and right or of chain and
        // attack joint shows. Pairs from the caller replace them.
        gameLocal.spawnArgs.Set("joint_leftChain", "spine");
        gameLocal.spawnArgs.Set("joint_leftChainAttack", "head");
        gameLocal.spawnArgs.Set("joint_rightChain", "hips");
        gameLocal.spawnArgs.Set("joint_rightChainAttack", "leg");
        gameLocal.spawnArgs.Set("def_attack_hook", "fatty_hook");
        return Monster<wzMonsterFatty>(pairs);
    }
    // An actor standing at the point, taken as the Fatty's enemy.
    hxAI* EnemyAt(wzMonsterFatty* fatty, const hxVec3& at) {
        // The enemy must be an AI with an eye point, and a second Fatty serves for that. Its own
        // name keeps it apart from the first.
        hxAI* target = Monster<wzMonsterFatty>({{"name", "target"}});
        if (target == nullptr) return nullptr;
        target->physics->PlaceOrigin(at);
        fatty->enemy.ent.Set(target);
        // Both the entity and the last known position are set because they are used apart: the aim
        // is taken at the entity's eyes, while the test for an enemy behind goes by the remembered
        // position.
        fatty->enemy.lastKnownPosition = at;
        return target;
    }
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
    // Aims pass through several float transforms, so vectors are compared by distance and not
    // exactly.
    static bool Near(const hxVec3& a, const hxVec3& b) { return (a - b).Length() < 0.001f; }
};

// Each limit belongs to the range above it: -45 is already attack3b while -45.01 is still
// attack4b, and 5 is attack5l while 4.99 is attack5. Straight behind, the sign decides, with -180
// giving attack4b and 180 attack1b.
TEST_F(MonsterFattyTest, TheWhipAnimFollowsTheEnemysBearing) {
    const struct {
        float yaw;
        const char* anim;
    } cases[] = {{-180.0f, "attack4b"}, {-45.01f, "attack4b"}, {-45.0f, "attack3b"}, {-20.01f, "attack3b"},
                 {-20.0f, "attack5r"},  {-5.01f, "attack5r"},  {-5.0f, "attack5"},   {0.0f, "attack5"},
                 {4.99f, "attack5"},    {5.0f, "attack5l"},    {19.99f, "attack5l"}, {20.0f, "attack2b"},
                 {44.99f, "attack2b"},  {45.0f, "attack1b"},   {180.0f, "attack1b"}};
    for (const auto& c : cases) EXPECT_STREQ(wzMonsterFatty::WhipAnimForYaw(c.yaw), c.anim) << c.yaw;

    wzMonsterFatty* fatty = Fatty();
    ASSERT_NE(fatty, nullptr);
    // Points around it, the bearing measured in its view axis (positive to its left).
    const struct {
        // The bearings follow from the points: (100, 5) is about 2.9 degrees, (100, 100) is 45 and
        // (100, -99) about -44.7. The two points behind lie at about 174.3 and -174.3 degrees, on
        // either side of the jump in sign.
        hxVec3 point;
        const char* anim;
    } points[] = {{hxVec3(100, 0, 0), "attack5"},   {hxVec3(100, 5, 0), "attack5"},  {hxVec3(100, 100, 0), "attack1b"},
                  {hxVec3(100, -99, 0), "attack3b"}, {hxVec3(-100, 10, 0), "attack1b"},
                  {hxVec3(-100, -10, 0), "attack4b"}};
    for (const auto& p : points) EXPECT_STREQ(fatty->WhipAnimForPoint(p.point), p.anim) << p.point.ToString();
    // Turned a quarter left, straight ahead is now to its right.
    fatty->viewAxis = hxAngles(0.0f, 90.0f, 0.0f).ToMat3();
    // With the view turned to 90 degrees, a point along x has a bearing of -90, which falls in the
    // attack4b range.
    EXPECT_STREQ(fatty->WhipAnimForPoint(hxVec3(100, 0, 0)), "attack4b");
    EXPECT_STREQ(fatty->WhipAnimForPoint(hxVec3(0, 100, 0)), "attack5");
}

// The right chain is left out on purpose when the anim ends, so the state itself has to pull it in
// and clear the joint modifiers.
TEST_F(MonsterFattyTest, TheWhipStatePlaysTheAnimAndEndsWithNoHookOrModifierLeft) {
    wzMonsterFatty* fatty = Fatty();
    ASSERT_NE(fatty, nullptr);
    EXPECT_EQ(fatty->State_Torso_WhipAttack(Stage(0)), SRESULT_DONE) << "no enemy";
    ASSERT_NE(EnemyAt(fatty, hxVec3(200, 0, 0)), nullptr);
    EXPECT_EQ(fatty->State_Torso_WhipAttack(Stage(0)), SRESULT_STAGE(1));
    EXPECT_EQ(Playing(fatty, ANIMCHANNEL_TORSO), Anim(fatty, "attack5"));
    // Both chains go out; only the left one comes back by its frame.
    fatty->Frame_LeftChainOut(Stage(0));
    fatty->Frame_RightChainOut(Stage(0));
    ASSERT_TRUE(fatty->chains[0].active && fatty->chains[1].active);
    hxEntity* left = fatty->chains[0].hook.GetEntity();
    hxEntity* right = fatty->chains[1].hook.GetEntity();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_TRUE(left->IsType(hxProjectile::Type));
    EXPECT_EQ(left->AttachMaster(), fatty);
    EXPECT_EQ(right->AttachMaster(), fatty);
    fatty->enemy.fl.visible = true;
    EXPECT_TRUE(fatty->DriveJointControllers());
    // One modifier for each chain that is out.
    EXPECT_EQ(fatty->AnimatorOf()->JointModifierCount(), 2);
    fatty->Frame_LeftChainIn(Stage(0));
    EXPECT_FALSE(fatty->chains[0].active);
    // A spawn id of 0 means the handle itself was cleared, which is more than the hook being gone.
    EXPECT_EQ(fatty->chains[0].hook.GetSpawnId(), 0);
    EXPECT_EQ(fatty->State_Torso_WhipAttack(Stage(1)), SRESULT_WAIT);
    EXPECT_NE(fatty->chains[1].hook.GetEntity(), nullptr);
    // 5000 ms carry the clock past the end of attack5. The same stage that waited before now
    // finishes and cleans up.
    gameLocal.gameTime += 5000;
    EXPECT_EQ(fatty->State_Torso_WhipAttack(Stage(1)), SRESULT_DONE);
    EXPECT_FALSE(fatty->chains[1].active);
    EXPECT_EQ(fatty->chains[1].hook.GetEntity(), nullptr);
    EXPECT_EQ(fatty->AnimatorOf()->JointModifierCount(), 0);
    EXPECT_EQ(fatty->State_Torso_WhipAttack(Stage(2)), SRESULT_ERROR);
}

// The left chain is aimed normally, while the right one has no joint to turn. A lookup that fails
// is stored as -1, and the aiming has to leave such a chain out even when it is active.
TEST_F(MonsterFattyTest, AChainAimsAboveAnUnseenEnemyAndAMissingJointIsNotAimed) {
    wzMonsterFatty* fatty = Fatty({{"joint_rightChain", "no_such_joint"}});
    ASSERT_NE(fatty, nullptr);
    EXPECT_EQ(fatty->chains[1].chainJoint, -1);
    hxAI* target = EnemyAt(fatty, hxVec3(300, 0, 0));
    ASSERT_NE(target, nullptr);
    hxVec3 aim;
    fatty->enemy.fl.visible = true;
    ASSERT_TRUE(fatty->ChainTarget(aim));
    EXPECT_TRUE(Near(aim, target->EyePoint()));
    fatty->enemy.fl.visible = false;
    ASSERT_TRUE(fatty->ChainTarget(aim));
    // With no missHeight key given, an unseen enemy is aimed at 72 units above its eyes.
    EXPECT_TRUE(Near(aim, target->EyePoint() + hxVec3(0, 0, 72))) << aim.ToString();

    // Marked active without launching any hooks, as the aim needs only the flag and the joints.
    fatty->chains[0].active = fatty->chains[1].active = true;
    // The joint's first row points at the raised target, in the joint's own frame.
    hxVec3 origin;
    hxMat3 axis;
    ASSERT_TRUE(fatty->JointWorldTransform(fatty->chains[0].chainJoint, gameLocal.gameTime, origin, axis));
    hxVec3 dir = target->EyePoint() + hxVec3(0, 0, 72) - origin;
    dir.Normalize();
    // The dot products with the joint's three axis rows turn the world direction into the joint's
    // own frame, which is what a JOINTMOD_LOCAL rotation is given in.
    const hxVec3 local(dir * axis[0], dir * axis[1], dir * axis[2]);
    EXPECT_TRUE(fatty->DriveJointControllers());
    ASSERT_EQ(fatty->AnimatorOf()->JointModifierCount(), 1) << "the right chain has no joint";
    const hxJointModifier* mod = fatty->AnimatorOf()->JointModifierAt(0);
    EXPECT_EQ(mod->joint, fatty->chains[0].chainJoint);
    EXPECT_EQ(mod->rotationMode, JOINTMOD_LOCAL);
    EXPECT_TRUE(Near(mod->rotation[0], local)) << mod->rotation[0].ToString() << " " << local.ToString();

    // An enemy last seen behind it is not reached for.
    fatty->AnimatorOf()->ClearAllJointMods();
    // Only the remembered position moves behind. The target still stands 300 units in front, so
    // the check goes by where the enemy was last seen.
    fatty->enemy.lastKnownPosition = hxVec3(-300, 0, 0);
    EXPECT_TRUE(fatty->DriveJointControllers());
    EXPECT_EQ(fatty->AnimatorOf()->JointModifierCount(), 0);
}

TEST_F(MonsterFattyTest, AChainOutWithoutAProjectileThrowsNothingAndTheMissingKeyWarnsAtSpawn) {
    // Warnings from earlier spawns are dropped, so the single one counted below belongs to this
    // Fatty. It has to name both the key and the entity.
    TestCommon().warnings.clear();
    wzMonsterFatty* fatty = Fatty({{"def_attack_hook", ""}});
    ASSERT_NE(fatty, nullptr);
    int seen = 0;
    for (const std::string& w : TestCommon().warnings) {
        if (w.find("def_attack_hook") != std::string::npos && w.find("monster") != std::string::npos) seen++;
    }
    EXPECT_EQ(seen, 1);
    const int before = gameLocal.spawnedEntities.Num();
    fatty->LaunchChain(wzMonsterFatty::LEFT_CHAIN);
    EXPECT_FALSE(fatty->chains[0].active);
    EXPECT_EQ(fatty->chains[0].hook.GetSpawnId(), 0);
    // A definition that spawns something other than a projectile: it is deleted again.
    wzMonsterFatty* other = Fatty({{"name", "other"}, {"def_attack_hook", "fatty_not_a_projectile"}});
    ASSERT_NE(other, nullptr);
    const int withOther = gameLocal.spawnedEntities.Num();
    // Just the second Fatty has been added: the failed launch before it left no entity behind.
    EXPECT_EQ(withOther, before + 1);
    other->LaunchChain(wzMonsterFatty::RIGHT_CHAIN);
    EXPECT_FALSE(other->chains[1].active);
    // No events are serviced between the launch and this count, so the wrong entity must be
    // deleted on the spot and not by a posted removal.
    EXPECT_EQ(gameLocal.spawnedEntities.Num(), withOther);
    // Out-of-range chain numbers do nothing.
    other->LaunchChain(2);
    other->RetractChain(-1);
}

TEST_F(MonsterFattyTest, TheHooksGoWithTheFatty) {
    wzMonsterFatty* fatty = Fatty();
    ASSERT_NE(fatty, nullptr);
    fatty->LaunchChain(wzMonsterFatty::LEFT_CHAIN);
    fatty->LaunchChain(wzMonsterFatty::RIGHT_CHAIN);
    // The handles are copied out because the chains that hold them go away with the Fatty.
    const hxEntityHandle left = fatty->chains[0].hook;
    const hxEntityHandle right = fatty->chains[1].hook;
    ASSERT_NE(left.GetEntity(), nullptr);
    ASSERT_NE(right.GetEntity(), nullptr);
    // A hook removed first leaves its handle dangling; the Fatty's removal skips it.
    delete right.GetEntity();
    delete fatty;
    EXPECT_EQ(left.GetEntity(), nullptr);
    EXPECT_EQ(right.GetEntity(), nullptr);
}

// Three attackers are tried in and out of multiplayer: another monster, the Fatty itself and none
// at all. The Fatty refuses each of them, and the plain monster is asked the same to show that the
// refusal is the Fatty's own.
TEST_F(MonsterFattyTest, ItRefusesEveryAttackersImpactEffectsWhereAnotherMonsterTakesThem) {
    wzMonsterFatty* fatty = Fatty();
    hxAI* other = Monster<hxAI>({{"name", "other"}});
    ASSERT_NE(fatty, nullptr);
    ASSERT_NE(other, nullptr);
    for (const bool multiplayer : {false, true}) {
        gameLocal.isMultiplayer = multiplayer;
        for (const hxEntity* attacker : {static_cast<const hxEntity*>(other), static_cast<const hxEntity*>(fatty),
                                         static_cast<const hxEntity*>(nullptr)}) {
            // Called through the base type, so the refusal must also hold for callers that know it
            // only as an entity.
            const hxEntity* asEntity = fatty;
            EXPECT_FALSE(asEntity->DamageAllowedBetween(attacker, fatty)) << multiplayer;
            // Another monster takes them, but outside a match not from an actor of its own team.
            EXPECT_EQ(static_cast<const hxEntity*>(other)->DamageAllowedBetween(attacker, other),
                      multiplayer || attacker == nullptr)
                << multiplayer;
        }
    }
    // The loop ends with multiplayer on. It is switched off so that the team decides again, and a
    // different team then lets the Fatty's effects through.
    gameLocal.isMultiplayer = false;
    other->team = fatty->team + 1;
    EXPECT_TRUE(static_cast<const hxEntity*>(other)->DamageAllowedBetween(fatty, other));
}

TEST_F(MonsterFattyTest, SaveAndRestoreKeepTheChainsAndRereadTheJointKeys) {
    wzMonsterFatty* fatty = Fatty({{"missHeight", "40"}});
    ASSERT_NE(fatty, nullptr);
    // Only the right chain is thrown, so a restore that swapped the two chains would be noticed.
    fatty->LaunchChain(wzMonsterFatty::RIGHT_CHAIN);
    ASSERT_TRUE(fatty->chains[1].active);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { fatty->Save(&save); });
    // The copy's left joint key differs from the saved Fatty's: leg against spine. Finding leg
    // after the restore proves that the joint came from the copy's keys and not from the save.
    wzMonsterFatty* copy = Fatty({{"name", "copy"}, {"missHeight", "40"}, {"joint_leftChain", "leg"}});
    ASSERT_NE(copy, nullptr);
    // Wiped together with the joint below, so that Restore has to bring both back.
    copy->missHeight = 0.0f;
    copy->chains[0].chainJoint = -1;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_FALSE(copy->chains[0].active);
    EXPECT_TRUE(copy->chains[1].active);
    EXPECT_EQ(copy->chains[1].hook.GetEntity(), fatty->chains[1].hook.GetEntity());
    EXPECT_EQ(copy->chains[0].chainJoint, Joint(copy, "leg")) << "from its own spawn keys";
    EXPECT_EQ(copy->missHeight, 40.0f);
    // The copy shares the hook now: only one of them may remove it.
    copy->chains[1].hook.SetSpawnId(0);
}

}  // namespace
