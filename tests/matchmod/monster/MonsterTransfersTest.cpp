// The transfers and the scientist: which deaths split the failed transfer and where its torso
// goes, the slimy transfer's vomit timing between its frame commands, and the scientist's save.
#include "matchmod/monster/MonsterScientist.h"
#include "matchmod/monster/MonsterTransfers.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"

#include <string>

namespace {

class MonsterTransfersTest : public MonsterFixture {
protected:
    void SetUp() override {
        // The base set-up goes first, as the lines below use the skeleton and decls members that
        // come with the base fixture.
        MonsterFixture::SetUp();
        TestFileSystem().Put("anim/vomit_attack.md5anim", SkeletonClip(25, 0.0f, 0.01f, 0.0f).Text());
        // Splits the joints into two channels, spine and head for the torso and leg for the legs,
        // so the torso states can play the attack on their own channel.
        skeleton->Add("testslimy", AnimatorJoints(),
                      "channel torso ( spine head )\nchannel legs ( leg )\nanim idle anim/idle.md5anim\n"
                      "anim vomit_attack anim/vomit_attack.md5anim\n");
        // The fixed name lets the tests find the spawned piece with FindEntity("torso").
        decls.DefineEntity("monster_failed_transfer_torso", {{"spawnclass", "hxStaticEntity"}, {"name", "torso"}});
    }
    // Gives the body a legs zone on the leg joint and a chest zone on the spine joint. The head
    // joint is put in neither. Callers check the result for null.
    wzMonsterFailedTransfer* Failed(const char* name) {
        return Monster<wzMonsterFailedTransfer>({{"name", name}, {"health", "40"}, {"damage_zone legs", "leg"},
                                                 {"damage_zone chest", "spine"}});
    }
    static int Joint(hxAI* ai, const char* name) { return ai->AnimatorOf()->FindJoint(name); }
};

// Counts the vomit attacks instead of launching them.
class CountingSlimy : public wzMonsterSlimyTransfer {
public:
    // A vomit counts only when it comes from vomitJoint, so the total also shows that the attack
    // uses the muzzle joint from the spawn key.
    bool LoadAttackDef(const char* attackName, int joint, hxEntity*, const hxVec3&) override {
        if (std::string(attackName) == "vomit" && joint == vomitJoint) attacks++;
        return false;
    }
    int attacks = 0;
};

// Two things decide the split: the joint must lie in the legs zone and the damage must be below
// 999. So 998 to the leg splits, while 999 to the leg or 50 to the spine does not.
TEST_F(MonsterTransfersTest, OnlyAModerateKillingBlowToTheLegsSplits) {
    struct Case {
        const char* zoneJoint;
        int damage;
        bool split;
    } cases[] = {{"leg", 50, true}, {"leg", 998, true}, {"leg", 999, false}, {"spine", 50, false}, {"head", 50, false}};
    int n = 0;
    for (const Case& c : cases) {
        wzMonsterFailedTransfer* body = Failed(FormatTemp("body%d", n++));
        ASSERT_NE(body, nullptr);
        // OnKilled is called directly with no damage applied first, so the dead health is set by
        // hand. It is the same in every row, leaving the damage argument to decide.
        body->health = -10;
        body->OnKilled(nullptr, nullptr, c.damage, hxVec3(1, 0, 0), Joint(body, c.zoneJoint));
        EXPECT_EQ(body->spawnTorso, c.split) << c.zoneJoint << " " << c.damage;
        EXPECT_EQ(gameLocal.FindEntity("torso") != nullptr, c.split) << c.zoneJoint << " " << c.damage;
        // Every torso gets the same name, so one left alive would be found by the next row and
        // spoil a case that expects none.
        if (hxEntity* torso = gameLocal.FindEntity("torso")) {
            EXPECT_FALSE(torso->HasFlag(EF_TAKEDAMAGE)) << "the torso starts undamageable";
            delete torso;
        }
        delete body;
    }
}

// The torso is placed 50 units from the body's origin, opposite to gravity. With gravity along -z,
// z goes from 30 to 80; with gravity along -x, x goes from 10 to 60. The strength of 800 does not
// scale the distance.
TEST_F(MonsterTransfersTest, TheTorsoGoesFiftyAgainstGravityTurnedTheBodysWay) {
    wzMonsterFailedTransfer* body = Failed("body");
    ASSERT_NE(body, nullptr);
    body->physicsObj.PlaceOrigin(hxVec3(10, 20, 30));
    struct Case {
        hxVec3 gravity;
        // The angle is cut to a whole number toward zero: 37.8 gives 37, -37.8 gives -37 and 0.5
        // gives 0.
        float yaw;
        const char* origin;
        const char* angle;
    } cases[] = {
        {hxVec3(0, 0, -800), 37.8f, "10 20 80", "37"},
        {hxVec3(0, 0, 800), -37.8f, "10 20 -20", "-37"},
        {hxVec3(-800, 0, 0), 0.5f, "60 20 30", "0"},
    };
    for (const Case& c : cases) {
        body->physicsObj.AssignGravity(c.gravity);
        body->move.yaw_current = c.yaw;
        // A new dictionary for each row, so no key can be left over from the row before.
        hxDict args;
        body->TorsoSpawnArgs(args);
        EXPECT_STREQ(args.GetString("origin"), c.origin);
        EXPECT_STREQ(args.GetString("angle"), c.angle);
        EXPECT_STREQ(args.GetString("spawnclass"), "hxStaticEntity") << "the torso's definition";
    }
}

TEST_F(MonsterTransfersTest, ATorsoThatDoesNotSpawnLeavesTheLegs) {
    // Defines the torso again under the same name, now with nospawn set, so the split is decided
    // but no entity results.
    decls.DefineEntity("monster_failed_transfer_torso", {{"spawnclass", "hxStaticEntity"}, {"name", "torso"}, {"nospawn", "1"}});
    wzMonsterFailedTransfer* body = Failed("body");
    ASSERT_NE(body, nullptr);
    body->health = -10;
    // ErrorOf gives back the text of a raised error, so an empty result means that the death ran
    // through without one.
    const std::string error =
        ErrorOf([&] { body->OnKilled(nullptr, nullptr, 50, hxVec3(1, 0, 0), Joint(body, "leg")); });
    EXPECT_EQ(error, "");
    // The flag records the decision to split, not its success, so it stays true without a torso.
    // The body still has to end up dead.
    EXPECT_TRUE(body->spawnTorso);
    EXPECT_TRUE(body->aifl.dead);
    EXPECT_EQ(gameLocal.FindEntity("torso"), nullptr);
}

// With a rate of 0.5 s, or 500 ms, and the start command at 100, vomits fall at 100 and 100 + 500
// = 600. The next would be due at 1100, but the stop command comes at 700.
TEST_F(MonsterTransfersTest, VomitEveryRateBetweenTheFrameCommandsAndNoneWithoutThem) {
    for (bool started : {true, false}) {
        CountingSlimy* slimy = Monster<CountingSlimy>(
            {{"model", "testslimy"}, {"attack_vomit_rate", "0.5"}, {"joint_vomitMuzzle", "head"}});
        ASSERT_NE(slimy, nullptr);
        EXPECT_EQ(slimy->vomitRate, 500);
        // Stage 0 begins the attack and passes on to stage 1, which is then run again and again
        // until the animation ends.
        EXPECT_EQ(slimy->State_Torso_VomitAttack(Stage(0)), SRESULT_STAGE(1));
        const int start = gameLocal.gameTime;
        for (int t = 0; t <= 900; t += 50) {
            gameLocal.gameTime = start + t;
            // The frame command runs before the torso state in the same step, so the first vomit
            // comes at 100 itself and not one step later.
            if (t == 100 && started) slimy->State_Frame_StartVomit(Stage(0));
            if (t == 700) slimy->State_Frame_StopVomit(Stage(0));
            EXPECT_EQ(slimy->State_Torso_VomitAttack(Stage(1)), SRESULT_WAIT) << t;
        }
        EXPECT_EQ(slimy->attacks, started ? 2 : 0) << "at 100 and 600 only";
        // Zero means that no vomit is due. The stop command has to bring it back there, and
        // without a start command it never leaves it.
        EXPECT_EQ(slimy->nextVomitTime, 0);
        gameLocal.gameTime = start + 2000;
        // By 2000 ms the animation has run out, so the stage that kept waiting now reports that it
        // is done.
        EXPECT_EQ(slimy->State_Torso_VomitAttack(Stage(1)), SRESULT_DONE);
        delete slimy;
    }
}

TEST_F(MonsterTransfersTest, AMissingVomitDefinitionWarnsWhenTheFirstVomitIsDue) {
    wzMonsterSlimyTransfer* slimy = Monster<wzMonsterSlimyTransfer>({{"model", "testslimy"}, {"joint_vomitMuzzle", "head"}});
    ASSERT_NE(slimy, nullptr);
    // With no attack_vomit_rate key the rate falls back to 150 ms.
    EXPECT_EQ(slimy->vomitRate, 150);
    // Forgets warnings from the spawn, so that those found below come from the attack states.
    TestCommon().warnings.clear();
    slimy->State_Torso_VomitAttack(Stage(0));
    slimy->State_Torso_VomitAttack(Stage(1));
    EXPECT_FALSE(Warned("could not find attack entityDef")) << "not before the stream opens";
    slimy->State_Frame_StartVomit(Stage(0));
    // The start command only makes a vomit due. It is this next run of the torso state that looks
    // for the definition and warns.
    slimy->State_Torso_VomitAttack(Stage(1));
    EXPECT_TRUE(Warned("could not find attack entityDef 'def_attack_vomit ()'"));
}

TEST_F(MonsterTransfersTest, SavesOfTheTransfersAndTheScientist) {
    wzMonsterSlimyTransfer* slimy = Monster<wzMonsterSlimyTransfer>({{"model", "testslimy"}, {"attack_vomit_rate", "0.25"}});
    wzMonsterFailedTransfer* body = Failed("body");
    ASSERT_NE(slimy, nullptr);
    ASSERT_NE(body, nullptr);
    slimy->nextVomitTime = 4321;
    body->spawnTorso = true;
    // Both objects write into one stream with nothing to tell them apart, so the restore below
    // must read them in the same order.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) {
        slimy->Save(&save);
        body->Save(&save);
    });
    // The fields are changed from their saved values first, so the later checks can pass only if
    // the restore really wrote them.
    slimy->nextVomitTime = 0;
    slimy->vomitRate = 0;
    body->spawnTorso = false;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    slimy->Restore(&restore);
    body->Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(slimy->nextVomitTime, 4321);
    // The saved rate is the converted one: "0.25" seconds became 250 ms at spawn.
    EXPECT_EQ(slimy->vomitRate, 250);
    EXPECT_TRUE(body->spawnTorso);
    // The scientist has no save level of its own: the walk writes only the base AI's data.
    EXPECT_TRUE(wzMonsterScientist::Type.save == hxAI::Type.save);
    EXPECT_TRUE(wzMonsterScientist::Type.restore == hxAI::Type.restore);
}

TEST_F(MonsterTransfersTest, AScientistWithoutItsEffectLivesAndDiesPlainly) {
    wzMonsterScientist* scientist = Monster<wzMonsterScientist>({{"health", "10"}});
    ASSERT_NE(scientist, nullptr);
    // The damage is looked up by this name, so the definition has to exist before the hit. Its 50
    // points are well above the scientist's 10 health, so one hit kills.
    decls.DefineEntity("damage_big", {{"damage", "50"}});
    scientist->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_big", 1.0f, -1);
    EXPECT_TRUE(scientist->aifl.dead);
}

}  // namespace
