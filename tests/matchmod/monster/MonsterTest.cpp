// The monster framework: every class made by name with its type record's names, clamped key
// reading, the combat-chatter chance and the move lock after a block.
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mapents/Spawner.h"
#include "matchmod/monster/Monster.h"
#include "matchmod/monster/MonsterBerserker.h"
#include "matchmod/monster/MonsterConvoyGround.h"
#include "matchmod/monster/MonsterGladiator.h"
#include "matchmod/monster/MonsterGrunt.h"
#include "matchmod/monster/MonsterNetworkGuardian.h"
#include "matchmod/monster/MonsterGunner.h"
#include "matchmod/monster/MonsterVornakMarine.h"
#include "matchmod/monster/MonsterHarvester.h"
#include "matchmod/monster/MonsterHarvesterDispersal.h"
#include "matchmod/monster/MonsterStreamProtector.h"
#include "matchmod/monster/MonsterIronMaiden.h"
#include "matchmod/monster/MonsterFatty.h"
#include "matchmod/monster/MonsterTeleportDropper.h"
#include "matchmod/monster/MonsterLightTank.h"
#include "matchmod/monster/MonsterBossBuddy.h"
#include "matchmod/monster/MonsterBossDrexan.h"
#include "matchmod/monster/MonsterVornakHover.h"
#include "matchmod/monster/MonsterVornakFlyer.h"
#include "matchmod/monster/MonsterConvoyHover.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"
#include "tests/support/EngineRecorders.h"

#include <memory>

namespace {

using MonsterTest = MonsterFixture;

// Each class is looked up by its string name, so a row fails when the class is not registered
// under that exact name or when its record names another superclass.
TEST_F(MonsterTest, EveryClassIsMadeByNameWithItsTypeRecordsNames) {
    struct Case {
        const char* name;
        // Compared with the superclassName held in the record. The rows expect hxAI except for the
        // spawner, which sits under hxEntity, and the convoy hover, which sits under
        // wzVehicleMonster.
        const char* superclass;
    } cases[] = {
        {"wzMonsterGrunt", "hxAI"},
        {"wzMonsterConvoyGround", "hxAI"},
        {"wzMonsterGunner", "hxAI"},
        {"wzMonsterBerserker", "hxAI"},
        {"wzMonsterVornakMarine", "hxAI"},
        {"wzSpawner", "hxEntity"},
        {"wzMonsterHarvester", "hxAI"},
        {"wzMonsterHarvesterDispersal", "hxAI"},
        {"wzMonsterStreamProtector", "hxAI"},
        {"wzMonsterIronMaiden", "hxAI"},
        {"wzMonsterFatty", "hxAI"},
        {"wzMonsterTeleportDropper", "hxAI"},
        {"wzMonsterLightTank", "hxAI"},
        {"wzMonsterBossBuddy", "hxAI"},
        {"wzMonsterBossDrexan", "hxAI"},
        {"wzMonsterVornakHover", "hxAI"},
        {"wzMonsterVornakFlyer", "hxAI"},
        {"wzMonsterConvoyHover", "wzVehicleMonster"},
    };
    for (const Case& c : cases) {
        const hxClassType* type = hxClass::GetClass(c.name);
        // A fatal check, because the lines below read through the pointer.
        ASSERT_NE(type, nullptr) << c.name;
        EXPECT_STREQ(type->className, c.name);
        EXPECT_STREQ(type->superclassName, c.superclass);
        // The record's own create function makes the object and no spawn is asked for here. The
        // unique_ptr owns it, so each row's object is gone before the next one is made.
        std::unique_ptr<hxClass> object(type->create());
        ASSERT_NE(object, nullptr);
        // Pointers are compared, not names: the object must report the very record it was made
        // from.
        EXPECT_EQ(object->GetClassType(), type);
    }
}

// One text is read in two ways, as a whole count and as seconds turned into milliseconds. Values
// too large for an int stick at its limits instead of wrapping, and text that is no number, like
// nan, reads as 0.
TEST_F(MonsterTest, KeysAreHeldInsideIntRange) {
    hxDict args;
    struct Case {
        const char* text;
        int32_t count;
        // The scaling by 1000 comes before the fraction is dropped: "2.5" gives a count of 2 but
        // 2500 ms, not 2000.
        int32_t ms;
    } cases[] = {
        {"3", 3, 3000},
        {"2.5", 2, 2500},
        {"-4", -4, -4000},
        {"abc", 0, 0},
        {"99999999999", INT32_MAX, INT32_MAX},
        {"-99999999999", INT32_MIN, INT32_MIN},
        {"1e40", INT32_MAX, INT32_MAX},
        {"nan", 0, 0},
    };
    for (const Case& c : cases) {
        // The same key is overwritten for each row, so the "0" passed as the default below does
        // not come into play.
        args.Set("k", c.text);
        EXPECT_EQ(Monster_IntKey(args, "k", "0"), c.count) << c.text;
        EXPECT_EQ(Monster_SecondsKeyMs(args, "k", "0"), c.ms) << c.text;
    }
    // A joint count has a ceiling as well as a floor: with a limit of 8, "40" comes back as 8 and
    // "-1" as 0.
    args.Set("joints", "40");
    EXPECT_EQ(Monster_JointCountKey(args, "joints", "0", 8), 8);
    args.Set("joints", "-1");
    EXPECT_EQ(Monster_JointCountKey(args, "joints", "0", 8), 0);
    // A key that is not in the dictionary is read from the default text, so "7" comes back as the
    // number 7.
    EXPECT_EQ(Monster_IntKey(args, "missing", "7"), 7);
}

TEST_F(MonsterTest, CombatChatterRollsOnlyForALiveQuietMonster) {
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>();
    ASSERT_NE(grunt, nullptr);
    // One roll could come out right by luck, so both ends are tried twenty times: a chance of 1
    // has to pass each time and a chance of 0 has to fail each time.
    for (int i = 0; i < 20; i++) {
        EXPECT_TRUE(grunt->RollChance(1.0f));
        EXPECT_FALSE(grunt->RollChance(0.0f));
    }
    // Each refusal leaves the generator where it was: no draw is made.
    struct Case {
        // Labels the row in failure messages and also names the monster spawned for it, so the
        // monsters do not share a name.
        const char* what;
        // Puts a monster into one state that forbids chatter. The lambdas capture nothing, which
        // is what lets them convert to a plain function pointer.
        void (*set)(hxAI&);
    } cases[] = {
        {"dead", [](hxAI& ai) { ai.aifl.dead = true; }},
        {"speaking", [](hxAI& ai) { ai.speakTime = gameLocal.gameTime + 100; }},
        {"noCombatChatter", [](hxAI& ai) { ai.combat.fl.noCombatChatter = true; }},
    };
    for (const Case& c : cases) {
        // A new monster for each row, so that only one reason to refuse is present at a time.
        wzMonsterGrunt* other = Monster<wzMonsterGrunt>({{"name", c.what}});
        c.set(*other);
        // Read after the spawn and the setter, so nothing but the roll itself lies between the two
        // readings of the seed.
        const int seed = gameLocal.random.GetSeed();
        // The chance is 1, which passes for a live and quiet monster, so a refusal can only come
        // from the state just set.
        EXPECT_FALSE(other->RollChance(1.0f)) << c.what;
        EXPECT_EQ(gameLocal.random.GetSeed(), seed) << c.what;
    }
}

TEST_F(MonsterTest, AnAnimsMoveIsClearUnlessAWallStandsInItsWay) {
    // Forward 48 units over a second; the idle stands still.
    TestFileSystem().Put("anim/walk_ahead.md5anim", SkeletonClip(25, 2.0f, 0.0f, 0.0f).Text());
    skeleton->Add("testwalker", AnimatorJoints(), "anim walk_ahead anim/walk_ahead.md5anim\nanim idle anim/idle.md5anim\n");
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"model", "testwalker"}});
    ASSERT_NE(grunt, nullptr);
    // Facing yaw 0 makes the clip's forward direction the world's +x, which is why the checks
    // below look at delta.x.
    grunt->move.yaw_current = 0.0f;
    const int walk = grunt->AnimatorOf()->FindAnim("walk_ahead");
    const int idle = grunt->AnimatorOf()->FindAnim("idle");
    // A found animation has a number above 0. Without this check the clear-move results could be
    // about no animation at all.
    ASSERT_GT(walk, 0);
    hxVec3 delta;
    EXPECT_TRUE(grunt->AnimMoveIsClear(walk, nullptr, &delta));
    // The clip's 25 frames have 24 steps between them, at 2 units each: 24 * 2 = 48. One unit
    // either way is allowed.
    EXPECT_NEAR(delta.x, 48.0f, 1.0f);
    EXPECT_TRUE(grunt->AnimMoveIsClear(idle));
    // A wall 30 units ahead, and the same wall turned away from.
    hxEntity* wall = Spawn<hxMoveable>({{"name", "wall"}, {"mins", "30 -64 0"}, {"maxs", "40 64 128"}, {"nodrop", "1"}});
    // The wall's near face is at x = 30 and the walk covers 48, so the path has to run into it. It
    // reaches 64 units to each side, too wide for the move to slip past.
    ASSERT_NE(wall, nullptr);
    EXPECT_FALSE(grunt->AnimMoveIsClear(walk));
    EXPECT_TRUE(grunt->AnimMoveIsClear(walk, wall)) << "an ignored wall blocks nothing";
    // Turning the monster round sends the same clip's movement along -x, so the unmoved wall is
    // now behind it and delta changes sign to -48.
    grunt->move.yaw_current = 180.0f;
    EXPECT_TRUE(grunt->AnimMoveIsClear(walk, nullptr, &delta));
    EXPECT_NEAR(delta.x, -48.0f, 1.0f);
}

TEST_F(MonsterTest, AnAnimsMoveIsDrawnUnderTheMoveDebugEvenWhenItStandsStill) {
    TestFileSystem().Put("anim/walk_ahead.md5anim", SkeletonClip(25, 2.0f, 0.0f, 0.0f).Text());
    skeleton->Add("testwalker", AnimatorJoints(), "anim walk_ahead anim/walk_ahead.md5anim\nanim idle anim/idle.md5anim\n");
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"model", "testwalker"}});
    ASSERT_NE(grunt, nullptr);
    grunt->move.yaw_current = 0.0f;
    // Stands in for the render world and keeps each draw call as a line of text, which is what the
    // checks below match.
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    gameLocal.renderWorld = &world;
    ai_debugMove.SetBool(true);
    struct Case {
        const char* anim;
        // Whether a wall should stand in the way for this row. It also gives the expected answer,
        // since the move is clear exactly when there is no wall.
        bool wall;
        // The start of the expected bounds call. A clear move and a blocked one differ in the
        // second number, 1 against 0.
        const char* box;
    };
    // The wall row has to stay last: once spawned, the wall remains and would block the walk in
    // any later row that expects a clear path.
    const Case cases[] = {{"idle", false, "bounds 1 1 0 1"}, {"walk_ahead", false, "bounds 1 1 0 1"},
                          {"walk_ahead", true, "bounds 1 0 0 1"}};
    hxEntity* wall = nullptr;
    for (const Case& c : cases) {
        if (c.wall && wall == nullptr) {
            wall = Spawn<hxMoveable>({{"name", "wall"}, {"mins", "30 -64 0"}, {"maxs", "40 64 128"}, {"nodrop", "1"}});
            ASSERT_NE(wall, nullptr);
        }
        // Drops what earlier rows and the wall's spawn may have drawn, so that the last two calls
        // belong to this query.
        world.calls.clear();
        const int anim = grunt->AnimatorOf()->FindAnim(c.anim);
        ASSERT_GT(anim, 0) << c.anim;
        EXPECT_EQ(grunt->AnimMoveIsClear(anim), !c.wall) << c.anim;
        // Both calls must end with this text: the animation's own duration, so the drawing lasts
        // as long as the move it shows, followed by nodepth.
        const std::string lifetime = " | " + std::to_string(grunt->AnimatorOf()->AnimDuration(anim)) + " nodepth";
        // The prediction draws where a stopped move ended; the move itself comes last.
        ASSERT_GE(world.calls.size(), 2u) << c.anim;
        // Takes the final two calls, the line and then the box. The size check above keeps end() -
        // 2 inside the vector.
        const std::vector<std::string> last(world.calls.end() - 2, world.calls.end());
        // rfind with position 0 can only match at the very start, so a result of 0 means the call
        // begins with the given text.
        EXPECT_EQ(last[0].rfind("line 0 1 0 1 | ", 0), 0u) << last[0];
        EXPECT_EQ(last[1].rfind(c.box, 0), 0u) << last[1];
        for (const std::string& call : last) {
            // Without this check a call shorter than the expected ending would make the unsigned
            // subtraction below wrap, and substr would throw.
            ASSERT_GE(call.size(), lifetime.size());
            EXPECT_EQ(call.substr(call.size() - lifetime.size()), lifetime) << call;
        }
    }
    // The cvar is shared with the tests that run afterwards, so the drawing is switched off again.
    ai_debugMove.SetBool(false);
    // The recorder is a local of this test, so the global pointer must stop referring to it before
    // it is destroyed.
    gameLocal.renderWorld = savedWorld;
}

TEST_F(MonsterTest, AMonsterCannotMoveFor500MsAfterABlock) {
    wzMonsterConvoyGround* convoy = Monster<wzMonsterConvoyGround>();
    ASSERT_NE(convoy, nullptr);
    EXPECT_TRUE(convoy->CanMoveNow());
    convoy->move.fl.blocked = true;
    // Holds the time at which the lock ends, not the time of the block itself.
    convoy->move.blockTime = gameLocal.gameTime + 500;
    EXPECT_FALSE(convoy->CanMoveNow());
    // With the flag cleared, the refusals that follow come from blockTime alone: the end of the
    // block does not end the wait.
    convoy->move.fl.blocked = false;
    // The limit itself is still locked. With blockTime at T + 500, the monster is refused at T +
    // 500 and may move at T + 501.
    for (int dt : {0, 250, 499, 500}) {
        const int saved = gameLocal.gameTime;
        gameLocal.gameTime += dt;
        EXPECT_FALSE(convoy->CanMoveNow()) << dt;
        // The clock goes back after each try so that every offset counts from the same start. Left
        // to add up, 0 + 250 + 499 would already be past the lock.
        gameLocal.gameTime = saved;
    }
    gameLocal.gameTime += 501;
    EXPECT_TRUE(convoy->CanMoveNow());
}

TEST_F(MonsterTest, ADisabledActionReportsDisabledAndAStateKeyOverridesTheClassDefault) {
    // The leap attack is switched on without a state key, so it shows the class default, while the
    // melee move attack brings its own state name.
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"action_leapAttack", "1"}, {"action_meleeMoveAttack", "1"},
                                                     {"action_meleeMoveAttack_state", "Torso_Custom"}});
    ASSERT_NE(grunt, nullptr);
    EXPECT_STREQ(grunt->actionLeapAttack.state.Text(), "Torso_LeapAttack") << "the class default";
    EXPECT_STREQ(grunt->actionMeleeMoveAttack.state.Text(), "Torso_Custom");
    // The keys above switch on two other attacks. This one was given no key and comes out of the
    // spawn disabled.
    EXPECT_TRUE(grunt->actionChaingunAttack.fl.disabled);
    // The status is a field apart from the disabled flag, so it is set by hand before the values
    // are listed.
    grunt->actionChaingunAttack.status = AIACTIONSTATUS_DISABLED;
    std::vector<std::string> seen;
    // The callback cannot capture, so the vector travels through the data pointer and is cast back
    // inside. Each value is stored as class|key|value.
    grunt->EnumDebugValues(
        [](const char* cls, const char* key, const char* value, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(std::string(cls) + "|" + key + "|" + value);
        },
        &seen);
    // The action is listed under hxAI although the object is a grunt, while rageThreshold is
    // listed under the grunt's own class. Searching the vector leaves the order of the listing
    // open.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "hxAI|action_chaingunAttack|Disabled"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "wzMonsterGrunt|rageThreshold|0"), seen.end());
}

// Every prefix of a class level's record, restored: a short file fails the restore, never reads
// past its end, and a list never takes more entries than the bytes left could hold.
TEST_F(MonsterTest, EveryPrefixOfAClassLevelRestoresCleanly) {
    wzMonsterGrunt* grunt = Monster<wzMonsterGrunt>({{"name", "g"}});
    wzMonsterConvoyGround* convoy = Monster<wzMonsterConvoyGround>({{"name", "c"}});
    // Spawn without an argument list works from gameLocal.spawnArgs, so the name has to be put
    // there first.
    gameLocal.spawnArgs.Set("name", "s");
    wzSpawner* spawner = Spawn<wzSpawner>();
    wzMonsterGladiator* gladiator = Monster<wzMonsterGladiator>({{"name", "gl"}});
    wzMonsterNetworkGuardian* guardian = Monster<wzMonsterNetworkGuardian>({{"name", "ng"}});
    wzMonsterBossBuddy* buddy = Monster<wzMonsterBossBuddy>({{"name", "bb"}});
    wzMonsterBossDrexan* drexan = Monster<wzMonsterBossDrexan>({{"name", "dx"}});
    ASSERT_TRUE(grunt && convoy && spawner && gladiator && guardian);
    wzMonsterHarvester* harvester = Monster<wzMonsterHarvester>({{"name", "hv"}});
    wzMonsterHarvesterDispersal* dispersal = Monster<wzMonsterHarvesterDispersal>({{"name", "hd"}});
    wzMonsterStreamProtector* protector = Monster<wzMonsterStreamProtector>({{"name", "sp"}});
    wzMonsterIronMaiden* maiden = Monster<wzMonsterIronMaiden>({{"name", "im"}});
    ASSERT_TRUE(harvester && dispersal && protector && maiden);
    wzMonsterFatty* fatty = Monster<wzMonsterFatty>({{"name", "fa"}});
    wzMonsterTeleportDropper* dropper = Monster<wzMonsterTeleportDropper>({{"name", "td"}});
    wzMonsterLightTank* lightTank = Monster<wzMonsterLightTank>({{"name", "lt"}});
    ASSERT_TRUE(fatty && dropper && lightTank);
    ASSERT_TRUE(buddy && drexan);
    decls.DefineEntity("target_null", {{"spawnclass", "hxTarget"}});
    wzMonsterVornakHover* hover = Monster<wzMonsterVornakHover>({{"name", "vh"}, {"num_hover_joints", "3"}});
    wzMonsterVornakFlyer* flyer = Monster<wzMonsterVornakFlyer>({{"name", "vf"}});
    // Spawned directly instead of through the Monster helper, so the name and the model are both
    // set by hand. The name replaces the one left over from the spawner.
    gameLocal.spawnArgs.Set("name", "ch");
    gameLocal.spawnArgs.Set("model", "testmonster");
    wzMonsterConvoyHover* convoyHover = Spawn<wzMonsterConvoyHover>();
    ASSERT_TRUE(hover && flyer && convoyHover);
    // One entry in each of the spawner's three lists, so that the record holds list contents for
    // the shorter prefixes to cut through.
    spawner->AddActiveEntity(grunt);
    spawner->AddSpawnPoint(convoy);
    spawner->AddCallback(grunt, &EV_Activate);
    struct Case {
        // The object and the two lambdas in a row must name the same class, because static_cast
        // from hxClass is not checked at run time.
        hxClass* object;
        // The lambdas call Save and Restore with the class name in front. This turns off virtual
        // dispatch, so exactly that level's function runs whatever the object's full type is.
        void (*save)(hxClass*, hxSaveGame&);
        void (*restore)(hxClass*, hxRestoreGame&);
    } cases[] = {
        {grunt, [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterGrunt*>(o)->wzMonsterGrunt::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterGrunt*>(o)->wzMonsterGrunt::Restore(&r); }},
        {convoy,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterConvoyGround*>(o)->wzMonsterConvoyGround::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterConvoyGround*>(o)->wzMonsterConvoyGround::Restore(&r); }},
        {spawner, [](hxClass* o, hxSaveGame& s) { static_cast<wzSpawner*>(o)->wzSpawner::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzSpawner*>(o)->wzSpawner::Restore(&r); }},
        {gladiator,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterGladiator*>(o)->wzMonsterGladiator::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterGladiator*>(o)->wzMonsterGladiator::Restore(&r); }},
        {guardian,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterNetworkGuardian*>(o)->wzMonsterNetworkGuardian::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) {
             static_cast<wzMonsterNetworkGuardian*>(o)->wzMonsterNetworkGuardian::Restore(&r);
         }},
        {harvester,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterHarvester*>(o)->wzMonsterHarvester::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterHarvester*>(o)->wzMonsterHarvester::Restore(&r); }},
        {dispersal,
         [](hxClass* o, hxSaveGame& s) {
             static_cast<wzMonsterHarvesterDispersal*>(o)->wzMonsterHarvesterDispersal::Save(&s);
         },
         [](hxClass* o, hxRestoreGame& r) {
             static_cast<wzMonsterHarvesterDispersal*>(o)->wzMonsterHarvesterDispersal::Restore(&r);
         }},
        {protector,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterStreamProtector*>(o)->wzMonsterStreamProtector::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) {
             static_cast<wzMonsterStreamProtector*>(o)->wzMonsterStreamProtector::Restore(&r);
         }},
        {maiden, [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterIronMaiden*>(o)->wzMonsterIronMaiden::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterIronMaiden*>(o)->wzMonsterIronMaiden::Restore(&r); }},
        {fatty, [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterFatty*>(o)->wzMonsterFatty::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterFatty*>(o)->wzMonsterFatty::Restore(&r); }},
        {dropper,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterTeleportDropper*>(o)->wzMonsterTeleportDropper::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) {
             static_cast<wzMonsterTeleportDropper*>(o)->wzMonsterTeleportDropper::Restore(&r);
         }},
        {lightTank,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterLightTank*>(o)->wzMonsterLightTank::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterLightTank*>(o)->wzMonsterLightTank::Restore(&r); }},
        {buddy,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterBossBuddy*>(o)->wzMonsterBossBuddy::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterBossBuddy*>(o)->wzMonsterBossBuddy::Restore(&r); }},
        {drexan,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterBossDrexan*>(o)->wzMonsterBossDrexan::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterBossDrexan*>(o)->wzMonsterBossDrexan::Restore(&r); }},
        {hover,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterVornakHover*>(o)->wzMonsterVornakHover::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterVornakHover*>(o)->wzMonsterVornakHover::Restore(&r); }},
        {flyer,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterVornakFlyer*>(o)->wzMonsterVornakFlyer::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterVornakFlyer*>(o)->wzMonsterVornakFlyer::Restore(&r); }},
        {convoyHover,
         [](hxClass* o, hxSaveGame& s) { static_cast<wzMonsterConvoyHover*>(o)->wzMonsterConvoyHover::Save(&s); },
         [](hxClass* o, hxRestoreGame& r) { static_cast<wzMonsterConvoyHover*>(o)->wzMonsterConvoyHover::Restore(&r); }},
    };
    for (const Case& c : cases) {
        // The level's own bytes, taken before the save's closing tail is written.
        std::vector<uint8_t> bytes;
        hxFile_Memory out;
        {
            // Lives only inside the inner braces. Its closing tail goes to out when it ends, so
            // out has to be declared outside them.
            hxSaveGame save(&out);
            c.save(c.object, save);
            const auto* data = reinterpret_cast<const uint8_t*>(out.GetDataPtr());
            // Copies the bytes while the save is still open, so the tail written afterwards does
            // not become part of the record being cut.
            bytes.assign(data, data + out.Length());
        }
        // Runs from an empty file up to and including the full length, so a record of n bytes is
        // restored n + 1 times.
        for (size_t length = 0; length <= bytes.size(); length++) {
            hxFile_Memory file("save");
            file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(length));
            hxRestoreGame restore(&file);
            try {
                // Each prefix is restored into the same live object that was saved. The full
                // record comes last, so the object ends with its saved values whatever the short
                // ones left behind.
                c.restore(c.object, restore);
            } catch (const hxException&) {
            }
            // An exception is swallowed above because a short file may end the restore either way.
            // The verdict is Failed(), which must be true for every shorter length and false for
            // the whole record.
            EXPECT_EQ(restore.Failed(), length < bytes.size()) << c.object->GetClassType()->className << " " << length;
        }
    }
    // After all those restores the list must still hold one entry, so a restore has to replace the
    // list and not add to it. The entry must also lead back to the same grunt.
    EXPECT_EQ(spawner->activeEntities.Num(), 1);
    EXPECT_EQ(spawner->activeEntities[0].GetEntity(), grunt);
}

}  // namespace
