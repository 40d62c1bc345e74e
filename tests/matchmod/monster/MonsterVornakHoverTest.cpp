// The Vornak hover: its shot counts and weapon states, the bomb run's fly offset, the chase
// marker's place and the end of a chase, the spiral and crash of its death with the crash
// sound's rate, the headlight by machine spec, and its save.
#include "matchmod/monster/MonsterVornakHover.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/mapents/Target.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/monster/MonsterFixture.h"
#include "tests/support/EngineRecorders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// A hover that writes down each attack it launches (name and joint) instead of launching it.
class RecordingHover : public wzMonsterVornakHover {
public:
    // Returning true makes the hover treat the attack as launched, so its timing and shot count go
    // on as usual.
    bool LoadAttackDef(const char* attackName, int joint, hxEntity*, const hxVec3&) override {
        fired.emplace_back(attackName, joint);
        return true;
    }
    std::vector<std::pair<std::string, int>> fired;
};

class MonsterVornakHoverTest : public MonsterFixture {
protected:
    void SetUp() override {
        MonsterFixture::SetUp();
        // The hover spawns an entity of this definition as its pursuit marker, so the definition
        // must exist before any hover is spawned.
        decls.DefineEntity("target_null", {{"spawnclass", "hxTarget"}});
        // Far more than the 100 health used in the damage test, so one hit that counts is enough
        // to kill.
        decls.DefineEntity("damage_hover_test", {{"damage", "1000"}});
    }
    // Runs a weapon state frame by frame until it ends; the frames it took.
    template <typename F>
    static int RunState(F&& state, int most = 5000) {
        // Each call is one frame, after which the clock moves on by the frame time. The result is
        // the number of frames used, -1 for an error, or the limit itself when the state never
        // ends.
        int stage = 0;
        for (int frame = 0; frame < most; frame++) {
            const int result = state(Stage(stage));
            if (result == SRESULT_DONE) return frame;
            if (result == SRESULT_ERROR) return -1;
            if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
            gameLocal.gameTime += gameLocal.frameMsec;
        }
        return most;
    }
    // The name is put into the shared spawn arguments before the spawn, which reads them. All
    // targets made here are called "enemy", so a test that needs a second one deletes the first.
    hxEntity* Enemy(const hxVec3& at) {
        gameLocal.spawnArgs.Set("name", "enemy");
        hxEntity* target = Spawn<hxTarget>();
        if (target != nullptr) target->physics->PlaceOrigin(at);
        return target;
    }
};

TEST_F(MonsterVornakHoverTest, ShotCountsRunFromTheMinimumUpToButNotIncludingTheMaximum) {
    struct Case {
        // Equal ends give that number, as the range between them is empty. With the ends reversed
        // the draw runs downward from the minimum and still leaves out the maximum: 10 and 4 give
        // 10 down to 5.
        int32_t min, max, low, high;
    } cases[] = {{20, 40, 20, 39}, {7, 7, 7, 7}, {0, 1, 0, 0}, {10, 4, 5, 10}};
    for (const Case& c : cases) {
        int32_t low = INT32_MAX, high = INT32_MIN;
        // The widest case has 20 possible results. With an even draw, 2000 tries make it
        // practically certain that both ends are seen, so the exact comparison below is not a
        // matter of luck.
        for (int i = 0; i < 2000; i++) {
            const int32_t n = wzMonsterVornakHover::DrawShots(c.min, c.max);
            low = std::min(low, n);
            high = std::max(high, n);
        }
        EXPECT_EQ(low, c.low) << c.min << " " << c.max;
        EXPECT_EQ(high, c.high) << c.min << " " << c.max;
    }
}

TEST_F(MonsterVornakHoverTest, JointCountsAreClampedAndShotsFromAMissingJointAreSkipped) {
    struct Case {
        const char* count;
        // The counts are held between 0 and the 4 slots of the joint arrays, so a key of "9"
        // cannot make a loop run past their end.
        int expected;
    } cases[] = {{"-3", 0}, {"2", 2}, {"9", 4}};
    for (const Case& c : cases) {
        RecordingHover* hover = Monster<RecordingHover>(
            {{"num_missile_joints", c.count}, {"num_hover_joints", c.count}, {"joint_missile1", "head"}});
        ASSERT_NE(hover, nullptr);
        EXPECT_EQ(hover->numMissileJoints, c.expected);
        EXPECT_EQ(hover->numHoverJoints, c.expected);
        // Slots at or beyond the count stay at -1, which the firing code takes as no joint. With a
        // count of "-3" that is all four, even though a joint name was given for the first.
        for (int i = c.expected; i < wzMonsterVornakHover::MAX_JOINTS; i++) EXPECT_EQ(hover->jointMissile[i], -1);
        delete hover;
    }
    RecordingHover* hover = Monster<RecordingHover>({{"mgun_minShots", "3"}, {"mgun_maxShots", "3"}});
    ASSERT_NE(hover, nullptr);
    ASSERT_EQ(hover->jointMGun, -1);
    EXPECT_GT(RunState([&](const hxStateParms& p) { return hover->State_Torso_MGunAttack(p); }), 0);
    EXPECT_TRUE(hover->fired.empty()) << "no joint, no shot";
    // The drawn 3 shots are counted down to 0 although none could be launched. If a missing joint
    // stopped the count, the attack would never end.
    EXPECT_EQ(hover->shots, 0) << "the timing and the count ran on";
}

TEST_F(MonsterVornakHoverTest, AnAttackFiresItsDrawnShotsAtItsRate) {
    // Equal minimum and maximum take the chance out of the draw, so the burst has exactly 5 shots.
    RecordingHover* hover =
        Monster<RecordingHover>({{"joint_mgun", "head"}, {"mgun_minShots", "5"}, {"mgun_maxShots", "5"}, {"mgun_fire_rate", "0.1"}});
    ASSERT_NE(hover, nullptr);
    const int start = gameLocal.gameTime;
    RunState([&](const hxStateParms& p) { return hover->State_Torso_MGunAttack(p); });
    EXPECT_EQ(hover->fired.size(), 5u);
    // Only a lower bound is checked, because shots fall on whole frames and each pause can run a
    // little over its 100 ms.
    EXPECT_GE(gameLocal.gameTime - start, 400) << "four pauses of 100 ms between five shots";
    EXPECT_EQ(hover->fired[0], std::make_pair(std::string("mgun"), hover->AnimatorOf()->FindJoint("head")));
}

TEST_F(MonsterVornakHoverTest, AMissileAttackEndsBelowThreeQuartersOfItsMinimumRange) {
    RecordingHover* hover = Monster<RecordingHover>({{"joint_missile1", "head"}, {"missile_minShots", "10"},
                                                      {"missile_maxShots", "10"}, {"action_missileAttack_minRange", "400"}});
    ASSERT_NE(hover, nullptr);
    // The limit under test is three quarters of this value, 300, so the key must have been read
    // before the ranges below mean anything.
    ASSERT_FLOAT_EQ(hover->actionMissileAttack.minRange, 400.0f);
    hover->enemy.range = 1000.0f;
    int stage = 0;
    // The loop is written out here because the range has to change in the middle of the attack,
    // right after the third shot and before the next call of the state.
    for (int frame = 0; frame < 2000; frame++) {
        if (hover->fired.size() == 3) hover->enemy.range = 299.0f;
        const int result = hover->State_Torso_MissileAttack(Stage(stage));
        if (result == SRESULT_DONE) break;
        if (result != SRESULT_WAIT) stage = result - SRESULT_STAGE(0);
        gameLocal.gameTime += gameLocal.frameMsec;
    }
    // At 299 the attack ends before the fourth missile. The comparison is strict: at exactly 300
    // the second run fires all ten.
    EXPECT_EQ(hover->fired.size(), 3u);
    hover->fired.clear();
    hover->enemy.range = 300.0f;
    RunState([&](const hxStateParms& p) { return hover->State_Torso_MissileAttack(p); });
    EXPECT_EQ(hover->fired.size(), 10u) << "exactly three quarters goes on";
}

TEST_F(MonsterVornakHoverTest, ABombRunFliesAt800AndThenAtTheKeysOffset) {
    struct Case {
        const char* key;
        // The height after a run comes from the key read as a whole number: a missing key gives
        // 250, "175.9" is cut to 175, and text that is no number gives 0.
        int after;
    } cases[] = {{nullptr, 250}, {"175.9", 175}, {"high", 0}};
    for (const Case& c : cases) {
        RecordingHover* hover = c.key != nullptr
                                    ? Monster<RecordingHover>({{"fly_offset", c.key}, {"bomb_minShots", "2"}, {"bomb_maxShots", "2"}})
                                    : Monster<RecordingHover>({{"bomb_minShots", "2"}, {"bomb_maxShots", "2"}});
        ASSERT_NE(hover, nullptr);
        if (c.key == nullptr) {
            EXPECT_EQ(hover->move.fly_offset, 100) << "the AI's own default before the first run";
        }
        EXPECT_EQ(hover->State_Torso_BombAttack(Stage(0)), SRESULT_STAGE(1));
        EXPECT_EQ(hover->move.fly_offset, wzMonsterVornakHover::BOMB_RUN_FLY_OFFSET);
        EXPECT_FLOAT_EQ(hover->physicsObj.LinearVelocityOf(0).z, 20.0f) << "it keeps rising during the run";
        // Stage 0 has already run above, and the helper starts from stage 0. Its first call is
        // turned into stage 1, so the run is not started a second time.
        RunState([&](const hxStateParms& p) { return hover->State_Torso_BombAttack(p.stage == 0 ? Stage(1) : p); });
        EXPECT_EQ(hover->move.fly_offset, c.after);
        delete hover;
    }
}

TEST_F(MonsterVornakHoverTest, ThePursuitMarkerLiesBesideAndAboveTheEnemy) {
    RecordingHover* hover = Monster<RecordingHover>();
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(hover->Marker(), nullptr) << "a target_null is spawned for it";
    hxEntity* target = Enemy(hxVec3(100, 200, 0));
    ASSERT_NE(target, nullptr);
    hover->enemy.ent.Set(target);
    float nearest = 1e9f, farthest = 0.0f, lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < 400; i++) {
        // Clearing the check time lets each round place the marker afresh; otherwise the loop
        // could measure the same spot again and again.
        hover->markerCheckTime = 0;
        hover->StartPursuit();
        const hxVec3 offset = hover->Marker()->physics->OriginOf(0) - target->physics->OriginOf(0);
        // The offset kept in the hover must match where the marker really is relative to the
        // enemy, since following the enemy relies on it later.
        EXPECT_LT((offset - hover->markerOffset).Length(), 0.01f);
        const float across = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        nearest = std::min(nearest, across);
        farthest = std::max(farthest, across);
        // The hover's own flying height is taken off first, so what remains is the random part, 20
        // to 80 units.
        lowest = std::min(lowest, offset.z - hover->move.fly_offset);
        highest = std::max(highest, offset.z - hover->move.fly_offset);
    }
    EXPECT_GE(nearest, 149.9f);
    // The farthest point is the corner of a square reaching 500 units each way: 500 times the
    // square root of 2 is about 707.1. Going beyond 500 at least once shows that it is a square
    // and not a circle of that radius.
    EXPECT_LE(farthest, 707.2f);
    EXPECT_GT(farthest, 500.0f);
    EXPECT_GE(lowest, 20.0f);
    EXPECT_LE(highest, 80.0f);
    EXPECT_FALSE(hover->inPursuit) << "no navigation here, so the marker is never reachable";
    // The debug value reads zeros while not pursuing.
    std::string marker;
    // The callback is passed without captures, so the string to fill travels through the untyped
    // data pointer, which must point to a std::string.
    hover->EnumDebugValues(
        [](const char*, const char* key, const char* value, void* data) {
            if (std::string(key) == "marker") *static_cast<std::string*>(data) = value;
        },
        &marker);
    EXPECT_EQ(marker, "0 0 0");
}

TEST_F(MonsterVornakHoverTest, ItsMarkerGoesWithIt) {
    RecordingHover* hover = Monster<RecordingHover>();
    ASSERT_NE(hover, nullptr);
    // The handle is copied out before the hover is deleted, because the hover's own member goes
    // with it. A handle to a removed entity gives null.
    const hxEntityHandle marker = hover->marker;
    ASSERT_NE(marker.GetEntity(), nullptr);
    delete hover;
    // Queued events are run before the check, so a removal that was posted rather than done on the
    // spot has taken effect.
    hxEvent::ServiceEvents();
    EXPECT_EQ(marker.GetEntity(), nullptr);
}

TEST_F(MonsterVornakHoverTest, ASecondArrivalWithinTheHoldEndsThePursuitALaterOneGoesOn) {
    // The hold is drawn from 3000 up to 5000 ms. A wait of 1000 falls inside it and one of 6000
    // falls after it whatever the draw, so neither case depends on chance.
    for (const int wait : {1000, 6000}) {
        RecordingHover* hover = Monster<RecordingHover>({{"name", wait == 1000 ? "soon" : "late"}});
        ASSERT_NE(hover, nullptr);
        hxEntity* target = Enemy(hxVec3(0, 0, 0));
        ASSERT_NE(target, nullptr);
        hover->enemy.ent.Set(target);
        hover->markerOffset = hxVec3(0, 0, 0);
        hover->inPursuit = true;
        hover->markerCheckTime = INT32_MAX;   // the marker counts as valid without testing
        // The finished-move flag is what counts as arriving at the marker. The first arrival
        // starts the hold, and the flag is set once more below to make the second.
        hover->move.fl.done = true;
        hover->FollowMarker();
        ASSERT_TRUE(hover->inPursuit);
        const int hold = hover->holdPosTime - gameLocal.gameTime;
        EXPECT_GE(hold, 3000);
        EXPECT_LT(hold, 5000);
        gameLocal.gameTime += wait;
        hover->move.fl.done = true;
        hover->FollowMarker();
        // The second arrival inside the hold ends the pursuit; after the hold it counts as a new
        // one and the pursuit goes on.
        EXPECT_EQ(hover->inPursuit, wait > hold) << wait;
        delete hover;
        // The target goes too, because the next round spawns one under the same name.
        delete target;
    }
}

TEST_F(MonsterVornakHoverTest, DamageFromItselfChangesNothing) {
    RecordingHover* hover = Monster<RecordingHover>({{"health", "100"}});
    ASSERT_NE(hover, nullptr);
    // The hover is both inflictor and attacker here. The same damage without an attacker kills it
    // below, so the difference lies in who dealt it and not in the amount.
    hover->ReceiveDamage(hover, hover, hxVec3(1, 0, 0), "damage_hover_test", 1.0f, -1);
    EXPECT_EQ(hover->health, 100);
    EXPECT_FALSE(hover->aifl.dead);
    hover->ReceiveDamage(nullptr, nullptr, hxVec3(1, 0, 0), "damage_hover_test", 1.0f, -1);
    EXPECT_TRUE(hover->aifl.dead);
    EXPECT_EQ(FirstState(hover->stateThread), "State_DeathSpiral");
}

TEST_F(MonsterVornakHoverTest, ItsDeadMoveLeavesTheGroundFlagToItselfWhereAWalkersFollowsItsPhysics) {
    RecordingHover* hover = Monster<RecordingHover>();
    hxAI* walker = Monster<hxAI>({{"name", "walker"}});
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(walker, nullptr);
    // The walker is moved 400 units aside, so the two do not touch while they move.
    walker->physics->PlaceOrigin(hxVec3(0, 400, 0));
    // The cast gives both entries the type hxAI*, without which the list's element type could not
    // be worked out.
    for (hxAI* ai : {static_cast<hxAI*>(hover), walker}) {
        ai->physicsObj.AssignGravity(hxVec3(0, 0, 0));
        ai->physicsObj.AssignUseVelocityMove(false);
        ai->physicsObj.AssignLinearVelocity(hxVec3(100, 0, 0));
        ai->move.moveType = MOVETYPE_DEAD;
        // The flag starts out true on both, so a move that updates it from the physics shows as a
        // change to false in the empty air.
        ai->move.fl.onGround = true;
    }
    const float hoverX = hover->physicsObj.OriginOf(0).x;
    hover->Move();
    walker->Move();
    // Both are in the air, with nothing under them.
    EXPECT_GT(hover->physicsObj.OriginOf(0).x, hoverX);
    EXPECT_TRUE(hover->move.fl.onGround) << "the hover leaves the ground flag alone";
    ASSERT_FALSE(walker->physicsObj.OnGround());
    EXPECT_FALSE(walker->move.fl.onGround) << "the walker's flag follows its physics";
}

TEST_F(MonsterVornakHoverTest, TheDeathSpiralSaturatesItsPitchAndTheCrashSoundsRateStaysInTheMixersBounds) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sound;
    RecordingHover* hover = Monster<RecordingHover>();
    ASSERT_NE(hover, nullptr);
    // The emitter is allocated in world 1 and its handle given to the hover, so the pitch changes
    // made by the spiral land in a list the test can read.
    hover->refSound.emitterHandle = sound.emitters.Alloc(1);
    hover->physicsObj.AssignGravity(hxVec3(0, 0, -1000));
    EXPECT_EQ(hover->State_DeathSpiral(Stage(0)), SRESULT_STAGE(1));
    EXPECT_GE(hover->deathSpeed, 500.0f);
    EXPECT_LT(hover->deathSpeed, 800.0f);
    // This is a divisor: gravity in the spiral is the normal one divided by 6 to 12, so the wreck
    // sinks more slowly than a free fall.
    EXPECT_GE(hover->deathGrav, 6.0f);
    EXPECT_LT(hover->deathGrav, 12.0f);
    hxRecordingSoundEmitter* emitter = sound.Emitter(1, hover->refSound.emitterHandle);
    ASSERT_NE(emitter, nullptr);
    for (int frame = 1; frame <= 2000; frame++) EXPECT_EQ(hover->State_DeathSpiral(Stage(1)), SRESULT_WAIT);
    const std::vector<float>& shifts = emitter->frequencyShifts;
    ASSERT_EQ(shifts.size(), 2000u);
    // The values fit a factor that grows by 0.025 a frame and is held between 0.25 and 4. Frame 10
    // reaches the lower bound, frame 11 is the first above it, frame 40 gives 1, and from frame
    // 160 on it stays at 4.
    for (int frame = 1; frame <= 10; frame++) EXPECT_FLOAT_EQ(shifts[frame - 1], 0.25f) << frame;
    EXPECT_GT(shifts[10], 0.25f);
    EXPECT_NEAR(shifts[39], 1.0f, 1e-4f);
    for (int frame = 160; frame <= 2000; frame++) ASSERT_NEAR(shifts[frame - 1], 4.0f, 1e-4f) << frame;
    // Without a limit the factor would have climbed to about 50 after 2000 frames. It stops along
    // with the value handed to the mixer.
    EXPECT_LE(hover->refSound.parms.frequencyShift, 4.0f) << "the factor itself stops growing";
    // The spiral can pitch either way, so only the size of the angle is checked.
    EXPECT_FLOAT_EQ(std::fabs(hover->deathPitch), 90.0f);
    // Under power and a fraction of gravity: never faster than both together.
    const hxVec3 v = hover->physicsObj.LinearVelocityOf(0);
    EXPECT_LT(v.z, 0.0f);
    // With a death speed of 500 and a divisor of 10 the limit is 500 + 1000 / 10 + 1 = 601. The
    // last unit leaves room for rounding.
    EXPECT_LE(v.Length(), hover->deathSpeed + 1000.0f / hover->deathGrav + 1.0f);
    // Every ordered comparison with NaN is false, so a bounds check written carelessly would let
    // it through; here it must come out as the upper bound.
    EXPECT_FLOAT_EQ(wzMonsterVornakHover::MixerShift(NAN), 4.0f);
    // It goes while its emitter's table is still there.
    delete hover;
    soundSystem = saved;
}

TEST_F(MonsterVornakHoverTest, TheFirstImpactAfterDeathRemovesItImpactsBeforeAreTheAIs) {
    RecordingHover* hover = Monster<RecordingHover>();
    ASSERT_NE(hover, nullptr);
    hxTrace trace{};
    trace.fraction = 0.5f;
    EXPECT_FALSE(hover->HandleImpact(trace, hxVec3(0, 0, -100)));
    EXPECT_NE(FirstState(hover->stateThread), "State_Remove");
    // Only this flag changes between the two impacts. The return value is false both times, so the
    // difference shows in the state thread alone.
    hover->aifl.dead = true;
    EXPECT_FALSE(hover->HandleImpact(trace, hxVec3(0, 0, -100)));
    EXPECT_EQ(FirstState(hover->stateThread), "State_Remove");
}

// The headlight by machine spec, with a render world and materials that always exist.
class HoverHeadlightTest : public MonsterVornakHoverTest {
protected:
    void SetUp() override {
        MonsterVornakHoverTest::SetUp();
        // The world is put in place before any hover is spawned, as the headlight is created in
        // it.
        gameLocal.renderWorld = &world;
    }
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // The world is taken away only after all entities are deleted, since a hover gives its
        // light back to the world as it goes.
        gameLocal.renderWorld = nullptr;
        cvarSystem->SetCVarInteger("com_machineSpec", -1);
        MonsterVornakHoverTest::TearDown();
    }
    // Spawned on the test model, then lit again where every material exists.
    RecordingHover* Lit(const char* name) {
        // The headlight made at spawn is released before a new one is set up, so the hover never
        // holds two. The recording manager stands in only for these two calls, and the previous
        // one is put back before the hover is returned.
        RecordingHover* hover =
            Monster<RecordingHover>({{"name", name}, {"joint_light", "head"}, {"light_radius", "300"}, {"light_color", "1 0.5 0"}});
        if (hover == nullptr) return nullptr;
        hxDeclManager* saved = declManager;
        declManager = &recordingDecls;
        hover->ReleaseHeadlight();
        hover->SetupHeadlight();
        declManager = saved;
        return hover;
    }
    hxRecordingRenderWorld world;
    // It is built on the base fixture's declarations, which exist by then because base classes are
    // constructed before members.
    hxRecordingDeclManager recordingDecls{&decls};
};

TEST_F(HoverHeadlightTest, BelowSpecTwoThereIsNoLightAndAGameSavedWithOneRestoresWithoutIt) {
    cvarSystem->SetCVarInteger("com_machineSpec", 1);
    RecordingHover* dim = Lit("dim");
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->lightHandle, -1);
    EXPECT_TRUE(world.lights.empty());

    cvarSystem->SetCVarInteger("com_machineSpec", 2);
    RecordingHover* lit = Lit("lit");
    ASSERT_NE(lit, nullptr);
    ASSERT_NE(lit->lightHandle, -1);
    ASSERT_EQ(world.lights.size(), 1u);
    const hxRenderLightParms& made = world.lights.begin()->second;
    EXPECT_TRUE(made.pointLight);
    // The single number in the radius key is used for all three axes.
    EXPECT_EQ(made.lightRadius, hxVec3(300, 300, 300));
    // The colour key "1 0.5 0" fills the first three shader parameters, so index 1 is the green
    // part. The fourth is set to 1 although the key has no value for it.
    EXPECT_FLOAT_EQ(made.shaderParms[1], 0.5f);
    EXPECT_FLOAT_EQ(made.shaderParms[3], 1.0f);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { lit->wzMonsterVornakHover::Save(&save); });

    for (const int spec : {1, 2}) {
        cvarSystem->SetCVarInteger("com_machineSpec", spec);
        RecordingHover* copy = Lit(spec == 1 ? "copy1" : "copy2");
        ASSERT_NE(copy, nullptr);
        // The copy may already have a light of its own, depending on the spec, so the number is
        // taken just before the restore to show that a low spec adds none.
        const size_t before = world.lights.size();
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        copy->wzMonsterVornakHover::Restore(&restore);
        EXPECT_FALSE(restore.Failed());
        if (spec == 1) {
            EXPECT_EQ(copy->lightHandle, -1);
            EXPECT_EQ(world.lights.size(), before);
        } else {
            EXPECT_NE(copy->lightHandle, -1);
            // A handle other than -1 is not enough; it must be one that the render world really
            // holds.
            EXPECT_EQ(world.lights.count(copy->lightHandle), 1u);
        }
    }
}

TEST_F(MonsterVornakHoverTest, APassingShotIsDodgedAwayFromItsSideUntilADrawFailsAndNeverJustAfterABombRun) {
    RecordingHover* hover = Monster<RecordingHover>({{"evade_speed", "400"}});
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->evadeDebounceRate, 0) << "evade_rate 0: no pause between dodges";
    // With the identity axis the hover looks along x and its left is positive y, so a dodge to the
    // right shows as a negative y.
    hover->viewAxis = hxMat3::IDENTITY;
    // A zero time means no recent bomb run, which would otherwise stop the dodge.
    hover->nextBombFireTime = 0;
    hover->combat.shotAtTime = static_cast<float>(gameLocal.gameTime - 100);
    hover->combat.shotAtAngle = 30.0f;   // passed on the left: dodge right
    hover->evadeChance = 1.0f;           // every draw keeps dodging
    for (int frame = 0; frame < 3; frame++) {
        // The added velocity is cleared each frame, so every pass shows a dodge of its own. The
        // expected push is 400 * 0.925 = 370 units to the right.
        hover->move.addVelocity = hxVec3(0, 0, 0);
        hover->Evade();
        EXPECT_NEAR(hover->move.addVelocity.y, -400.0f * (1.0f - 0.075f), 0.01f) << frame;
    }
    // Just after a bomb run it does not dodge at all.
    hover->nextBombFireTime = gameLocal.gameTime - 1000;
    hover->move.addVelocity = hxVec3(0, 0, 0);
    hover->Evade();
    EXPECT_EQ(hover->move.addVelocity, hxVec3(0, 0, 0));
    // A failed draw forgets the shot.
    hover->nextBombFireTime = 0;
    // A negative chance makes the draw fail whatever number comes up.
    hover->evadeChance = -1.0f;
    hover->Evade();
    EXPECT_EQ(hover->combat.shotAtTime, 0.0f);
    EXPECT_EQ(hover->move.addVelocity, hxVec3(0, 0, 0));
}

TEST_F(MonsterVornakHoverTest, ACircleStrafeLastsEightSecondsAndEndsAtOnceOutsideTheFieldOfView) {
    RecordingHover* hover = Monster<RecordingHover>();
    ASSERT_NE(hover, nullptr);
    hxEntity* target = Enemy(hxVec3(300, 0, 0));
    ASSERT_NE(target, nullptr);
    hover->enemy.ent.Set(target);
    hover->enemy.fl.visible = hover->enemy.fl.inFov = true;
    EXPECT_EQ(hover->State_Torso_CircleStrafe(Stage(0)), SRESULT_DONE);
    EXPECT_TRUE(hover->circleStrafing);
    hover->CircleStrafeMove();
    // The first move after the start sets the end time, eight seconds ahead.
    EXPECT_EQ(hover->strafeTime, gameLocal.gameTime + 8000);
    EXPECT_NEAR(hover->physicsObj.LinearVelocityOf(0).Length(), hover->circleStrafeSpeed, 0.01f);
    EXPECT_EQ(hover->State_CircleStrafe(Stage(0)), SRESULT_WAIT);
    // All bits are set in the argument, so a result of 0 shows that every tactic is filtered out.
    EXPECT_EQ(hover->FilterTacticalFlags(-1), 0) << "no tactics while circling";
    gameLocal.gameTime += 4000;
    hover->CircleStrafeMove();
    EXPECT_TRUE(hover->circleStrafing);
    hover->enemy.fl.inFov = false;
    hover->CircleStrafeMove();
    EXPECT_FALSE(hover->circleStrafing);
    // The end time goes back to 0, so the next circle strafe sets a new one instead of taking over
    // what was left of this.
    EXPECT_EQ(hover->strafeTime, 0);
    EXPECT_EQ(hover->State_CircleStrafe(Stage(0)), SRESULT_DONE);
    // A fresh one ends once its eight seconds are over.
    hover->enemy.fl.inFov = true;
    hover->circleStrafing = true;
    hover->CircleStrafeMove();
    // One millisecond past the eight seconds, with the enemy still in the field of view, so the
    // time alone ends it.
    gameLocal.gameTime += 8001;
    hover->CircleStrafeMove();
    EXPECT_FALSE(hover->circleStrafing);
}

TEST_F(MonsterVornakHoverTest, TacticsDropRangedAfterABombRunAndMeleeWhileTheEnemyIsInSight) {
    RecordingHover* hover = Monster<RecordingHover>();
    ASSERT_NE(hover, nullptr);
    const int melee = 1 << AITACTICAL_MELEE, ranged = 1 << AITACTICAL_RANGED;
    // What the base AI lets through is asked for first, and the expected values are built from it.
    // The test then checks just what the hover takes away, whatever the base filter does.
    const int base = hover->hxAI::FilterTacticalFlags(melee | ranged);
    hover->nextBombFireTime = gameLocal.gameTime + 100;
    EXPECT_EQ(hover->FilterTacticalFlags(melee | ranged), base & ~ranged);
    hover->nextBombFireTime = 0;
    hover->enemy.fl.visible = true;
    EXPECT_EQ(hover->FilterTacticalFlags(melee | ranged), base & ~melee);
    // A pursuit overrides the finer rules: nothing is left, whichever bits were asked for.
    hover->inPursuit = true;
    EXPECT_EQ(hover->FilterTacticalFlags(melee | ranged), 0);
}

TEST_F(MonsterVornakHoverTest, ABombRunIsForAnEnemyComingAtIt) {
    RecordingHover* hover = Monster<RecordingHover>();
    // The prey is a second hover and not a plain target, because the test has to give it a
    // velocity through its physics object.
    RecordingHover* target = Monster<RecordingHover>({{"name", "prey"}});
    ASSERT_NE(hover, nullptr);
    ASSERT_NE(target, nullptr);
    target->physics->PlaceOrigin(hxVec3(100, 0, 0));
    hover->enemy.ent.Set(target);
    hover->enemy.fl.visible = true;
    struct Case {
        // The prey stands at positive x, so a negative speed brings it closer. -2.5 is enough for
        // a bomb run, while the slower -2.4 and moving away at 3 are not.
        float vx;
        bool bomb;
    } cases[] = {{-2.5f, true}, {-2.4f, false}, {3.0f, false}};
    for (const Case& c : cases) {
        target->physicsObj.AssignLinearVelocity(hxVec3(c.vx, 0, 0));
        EXPECT_EQ(hover->CheckBombAction(hover->actionBombAttack, -1), c.bomb) << c.vx;
    }
    hover->enemy.fl.visible = false;
    EXPECT_FALSE(hover->CheckBombAction(hover->actionBombAttack, -1));
}

TEST_F(MonsterVornakHoverTest, SaveAndRestoreKeepTheFlightAndReadTheKeysAgain) {
    RecordingHover* hover = Monster<RecordingHover>({{"num_hover_joints", "2"}, {"mgun_minShots", "3"}});
    ASSERT_NE(hover, nullptr);
    hover->shots = 9;
    hover->strafeTime = 1234;
    hover->circleStrafing = true;
    hover->deathPitch = 45.0f;
    hover->deathGrav = 7.5f;
    hover->markerOffset = hxVec3(1, 2, 3);
    // An arbitrary id in the second slot shows that the effect handles are saved by slot, without
    // a real effect having to exist.
    hover->hoverEffects[1].SetSpawnId(0x5003);
    hover->inPursuit = true;
    hover->nextBombFireTime = 777;
    hover->evadeDebounce = 31;
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { hover->wzMonsterVornakHover::Save(&save); });
    RecordingHover* copy = Monster<RecordingHover>({{"name", "copy"}, {"num_hover_joints", "2"}, {"mgun_minShots", "3"}});
    ASSERT_NE(copy, nullptr);
    // This count is read from a key and is spoiled first, so getting 3 back shows that the restore
    // reads the keys again.
    copy->mGunMinShots = 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    copy->wzMonsterVornakHover::Restore(&restore);
    EXPECT_FALSE(restore.Failed());
    EXPECT_EQ(copy->shots, 9);
    EXPECT_EQ(copy->strafeTime, 1234);
    EXPECT_TRUE(copy->circleStrafing);
    EXPECT_FLOAT_EQ(copy->deathPitch, 45.0f);
    EXPECT_FLOAT_EQ(copy->deathGrav, 7.5f);
    EXPECT_EQ(copy->markerOffset, hxVec3(1, 2, 3));
    EXPECT_EQ(copy->hoverEffects[1].GetSpawnId(), 0x5003);
    // The restored marker is the one the saved hover had, not the one the copy spawned for itself.
    EXPECT_EQ(copy->marker.GetSpawnId(), hover->marker.GetSpawnId());
    EXPECT_TRUE(copy->inPursuit);
    EXPECT_EQ(copy->nextBombFireTime, 777);
    EXPECT_EQ(copy->evadeDebounce, 31);
    EXPECT_EQ(copy->mGunMinShots, 3);
}

}  // namespace
