// Moveables: the shape and the clamped surface keys, health and pushing, the impact effect's
// speed rules and damage scale, activation, the initial path's knot times, the save record, and
// a crate that drops onto a floor and rests.
#include "baselib/geometry/TraceModel.h"
#include "baselib/map/MapFile.h"
#include "framework/files/File.h"
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/mapents/Barrel.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/mapents/Trigger.h"
#include "matchmod/mapents/GravityArea.h"
#include "matchmod/physics/Clip.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/script/Event.h"
#include "tests/collision/CollisionFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/ClientFixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<const char*, const char*>>;

// Shared ground for the moveable tests. Crate spawns an object from key pairs through the game's
// spawn arguments, ShapeOf reads back its collision shape, and Event looks up script events by
// name. Tests delete most crates themselves; TearDown deletes those that are left, including ones
// abandoned when an ASSERT leaves a test early.
class MoveableTest : public ClientFixture {
protected:
    // The loop takes the first spawned entity again and again, so it ends only because deleting an
    // entity also takes it off the list. It must run before the base TearDown, while the game the
    // entities belong to is still up.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        // A test may have switched this on, and the common object outlives the test, so it is put
        // back for the next one.
        TestCommon().editorActive = false;
        ClientFixture::TearDown();
    }
    // Spawns in the order the game needs: the shared spawn arguments are filled first, then the
    // object is created and CallSpawn reads them. Clearing first keeps the keys of an earlier
    // crate out of this one. The pointer belongs to the test, which may delete it or leave it to
    // TearDown.
    hxMoveable* Crate(const Pairs& pairs) {
        gameLocal.spawnArgs.Clear();
        for (const auto& [key, value] : pairs) gameLocal.spawnArgs.Set(key, value);
        hxClass* object = hxMoveable::TypeRecord()->create();
        object->CallSpawn();
        return static_cast<hxMoveable*>(object);
    }
    // An unknown name is reported by EXPECT and null is still returned, since an ASSERT cannot be
    // used in a function that returns a value.
    static const hxEventDef* Event(const char* name) {
        const hxEventDef* event = hxEventDef::FindEvent(name);
        EXPECT_NE(event, nullptr) << name;
        return event;
    }
    // From the corners: shrinking moves them.
    static hxBounds ShapeOf(const hxMoveable* crate) {
        // Reads the trace model of the body's clip model 0, the shape that actually collides, and
        // not the bounds the keys asked for.
        const hxTraceModel* trm = crate->body.ClipModelAt(0)->GetTraceModel();
        hxBounds bounds;
        bounds.Clear();
        for (int i = 0; i < trm->numVerts; i++) bounds.AddPoint(trm->verts[i]);
        return bounds;
    }
};

void ExpectNear(const hxVec3& a, const hxVec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Expected boxes are worked out by hand. "size" 32 32 64 is centred in x and y but starts at z =
// 0, giving -16..16 and 0..64. "clipshrink" 2 moves each side in by 2 * 0.25 = 0.5, so x runs from
// -15.5 to 15.5 and z from 0.5 to 63.5.
TEST_F(MoveableTest, TheShapeComesFromBoundsOrSizeAndIsShrunkByAQuarterUnitPerStep) {
    EXPECT_STREQ(hxMoveable::Type.superclassName, "hxDamagable");
    EXPECT_STREQ(hxBarrel::Type.superclassName, "hxMoveable");
    const struct {
        const char* name;
        Pairs pairs;
        hxBounds shape;
    } cases[] = {
        {"size stands on the origin", {{"size", "32 32 64"}}, hxBounds(hxVec3(-16, -16, 0), hxVec3(16, 16, 64))},
        {"mins and maxs as given", {{"mins", "-4 -8 -2"}, {"maxs", "4 8 2"}}, hxBounds(hxVec3(-4, -8, -2), hxVec3(4, 8, 2))},
        {"bounds win over size", {{"mins", "-1 -1 -1"}, {"maxs", "1 1 1"}, {"size", "32 32 32"}},
         hxBounds(hxVec3(-1, -1, -1), hxVec3(1, 1, 1))},
        {"clipshrink 2 takes half a unit", {{"size", "32 32 64"}, {"clipshrink", "2"}},
         hxBounds(hxVec3(-15.5f, -15.5f, 0.5f), hxVec3(15.5f, 15.5f, 63.5f))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxMoveable* crate = Crate(c.pairs);
        // The physics pointer must lead to the crate's own embedded body, since ShapeOf looks at
        // that member directly.
        ASSERT_EQ(crate->physics, &crate->body);
        const hxBounds shape = ShapeOf(crate);
        ExpectNear(shape[0], c.shape[0], 1e-3f);
        ExpectNear(shape[1], c.shape[1], 1e-3f);
        delete crate;
    }
}

TEST_F(MoveableTest, BadShapesAreGameErrorsAndABadBoxIsBuiltAnyway) {
    // Errors return as warnings here, so what follows them is seen.
    TestCommon().editorActive = true;
    // The two kinds of failure differ in bodyInstalled. After a bad box the spawn goes on and the
    // body becomes the crate's physics; after a collision model that cannot be loaded it stops
    // before that. The third message also shows the backslash of the key turned into a forward
    // slash.
    const struct {
        Pairs pairs;
        const char* error;
        bool bodyInstalled;
    } cases[] = {
        {{{"name", "c"}, {"mins", "1 0 0"}, {"maxs", "0 1 1"}},
         "Invalid bounds '1.00 0.00 0.00'-'0.00 1.00 1.00' on moveable 'c'", true},
        {{{"name", "c"}, {"size", "-1 2 3"}}, "Invalid size '-1.00 2.00 3.00' on moveable 'c'", true},
        {{{"name", "c"}, {"model", "nothing\\here"}}, "hxMoveable 'c': cannot load collision model nothing/here", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Emptied for each case, so only messages from this spawn can satisfy the search below.
        TestCommon().warnings.clear();
        hxMoveable* crate = Crate(c.pairs);
        bool warned = false;
        // Any one of the warnings may match, so other messages logged during the spawn do no harm,
        // but the matching text has to be equal to the last character.
        for (const std::string& text : TestCommon().warnings) warned = warned || text == c.error;
        EXPECT_TRUE(warned);
        EXPECT_EQ(crate->physics == &crate->body, c.bodyInstalled);
        delete crate;
    }
}

TEST_F(MoveableTest, SurfaceKeysAreClampedAndHealthDecidesVulnerability) {
    // A 10-unit cube has a volume of 1000, so the masses reveal the density in use: 500 is the
    // default 0.5, 1 is the lower limit 0.001 that "density" 0 is raised to, and 1000000 is the
    // upper limit 1000 that 5000 is cut to. Friction 2 is cut to 1, and bounciness is kept between
    // 0 and 1.
    const struct {
        const char* name;
        Pairs pairs;
        float mass;   // of a 10-unit cube
        float contactFriction;
        float bounciness;
        bool takesDamage;
        bool canDamage;
        bool obstacle;
    } cases[] = {
        {"defaults", {}, 500.0f, 0.05f, 0.6f, false, true, false},
        {"out of range", {{"density", "0"}, {"friction", "2"}, {"bouncyness", "-1"}}, 1.0f, 1.0f, 0.0f, false, true,
         false},
        {"dense and bouncy", {{"density", "5000"}, {"bouncyness", "3"}}, 1000000.0f, 0.05f, 1.0f, false, true, false},
        {"health 5, hurts only once told", {{"health", "5"}, {"damageWhenActive", "1"}}, 500.0f, 0.05f, 0.6f, true,
         false, false},
        {"notPushable is an obstacle", {{"notPushable", "1"}}, 500.0f, 0.05f, 0.6f, false, true, true},
        {"noimpact is an obstacle", {{"noimpact", "1"}}, 500.0f, 0.05f, 0.6f, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs pairs = c.pairs;
        // The size is added here, so that the table lists only the keys under test.
        pairs.push_back({"size", "10 10 10"});
        hxMoveable* crate = Crate(pairs);
        // The tolerance is relative, a thousandth of the mass, because the masses run from 1 to a
        // million.
        EXPECT_NEAR(crate->body.MassOf(), c.mass, c.mass * 1e-3f);
        EXPECT_FLOAT_EQ(crate->body.ContactFriction(), c.contactFriction);
        // The same in every case, also where "friction" is 2: that key reaches the contact
        // friction only.
        EXPECT_FLOAT_EQ(crate->body.LinearFriction(), 0.6f);
        EXPECT_FLOAT_EQ(crate->body.Bounciness(), c.bounciness);
        EXPECT_EQ(crate->HasFlag(EF_TAKEDAMAGE), c.takesDamage);
        EXPECT_EQ(crate->canDamage, c.canDamage);
        EXPECT_EQ(crate->body.CanBePushed(), !c.obstacle);
        // An object that cannot be pushed is also flagged as an obstacle for AI, so this check and
        // the one before it use the same column with opposite signs.
        EXPECT_EQ(crate->HasFlag(EF_IS_AI_OBSTACLE), c.obstacle);
        EXPECT_EQ(crate->body.ContentsOf(0), CONTENTS_SOLID);
        // Holds for each case because none of them sets "nodrop"; the crate after the loop does.
        EXPECT_TRUE(crate->body.DropToFloorRequested());
        delete crate;
    }
    // "nonsolid" and "nodrop".
    hxMoveable* ghost = Crate({{"size", "8 8 8"}, {"nonsolid", "1"}, {"nodrop", "1"}});
    EXPECT_EQ(ghost->body.ContentsOf(0), hxMoveable::NONSOLID_CONTENTS);
    // With "nodrop" the body starts at rest, held where it was spawned until something such as an
    // activation lets it go.
    EXPECT_TRUE(ghost->body.IsResting());
    // Revealing keeps a non-solid one so; concealing empties a solid one.
    ghost->Reveal();
    EXPECT_EQ(ghost->body.ContentsOf(0), hxMoveable::NONSOLID_CONTENTS);
    hxMoveable* solid = Crate({{"size", "8 8 8"}});
    solid->Conceal();
    EXPECT_EQ(solid->body.ContentsOf(0), 0);
    solid->Reveal();
    EXPECT_EQ(solid->body.ContentsOf(0), CONTENTS_SOLID);
}

TEST_F(MoveableTest, ImpactsPlayTheBounceAbove80WithSpeedScaledVolumeAndAPauseBetween) {
    // The volume rises in a straight line from speed 80 to 400: (240 - 80) / 320 = 0.5, and 80.5
    // gives 0.5 / 320, written here as 0.5 * 0.003125. Speeds past 400 stay at 1. Exactly 80 plays
    // nothing, as the speed has to be above the minimum.
    const struct {
        float speed;
        int starts;
        float volume;
    } cases[] = {
        {80.0f, 0, 0.0f},
        {80.5f, 1, 0.5f * 0.003125f},
        {240.0f, 1, 0.5f},
        {400.0f, 1, 1.0f},
        {2000.0f, 1, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        hxMoveable* crate = Crate({{"size", "8 8 8"}, {"snd_bounce", "clank"}});
        // Starting from zero makes the silent case meaningful: at speed 80 the volume has to be
        // left as it was.
        crate->refSound.parms.volume = 0.0f;
        gameLocal.gameTime = 1000;
        EXPECT_FALSE(crate->HandleImpact(hxTrace{}, hxVec3(0, 0, -c.speed)));
        // With no sound started there may be no emitter at all, so a null one counts as zero
        // starts.
        const hxRecordingSoundEmitter* emitter = sound.Emitter(1, crate->refSound.emitterHandle);
        EXPECT_EQ(emitter != nullptr ? emitter->starts : 0, c.starts);
        EXPECT_NEAR(crate->refSound.parms.volume, c.volume, 1e-3f);
        if (c.starts != 0) {
            // The impact was at 1000, so the pause before the next effect is at least 500 ms and
            // less than 1200 ms. Only the range is checked, not one exact time.
            EXPECT_GE(crate->nextImpactEffectTime, 1500);
            EXPECT_LT(crate->nextImpactEffectTime, 2200);
        }
        delete crate;
    }
    // Two impacts 400 ms apart: the second falls in the pause.
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"snd_bounce", "clank"}});
    gameLocal.gameTime = 1000;
    crate->HandleImpact(hxTrace{}, hxVec3(300, 0, 0));
    // 1400 lies before 1500, the earliest end the pause can have, so the second impact is silent
    // whatever length the pause was given.
    gameLocal.gameTime = 1400;
    crate->HandleImpact(hxTrace{}, hxVec3(300, 0, 0));
    EXPECT_EQ(sound.Emitter(1, crate->refSound.emitterHandle)->starts, 1);
}

TEST_F(MoveableTest, ImpactDamageGrowsWithTheRootOfTheSpeedAboveTheMinimum) {
    hxMoveable* crate = Crate({{"size", "8 8 8"}});
    // The scale is the root of (speed - 100) / 100, held between 0 and 1: 150 gives sqrt(0.5),
    // about 0.707, 200 gives 1, and 250 stays at 1. The 99 case makes sure that a speed below the
    // minimum gives 0 and not the root of a negative number.
    const struct {
        float speed;
        float scale;
    } cases[] = {{100.0f, 0.0f}, {99.0f, 0.0f}, {150.0f, std::sqrt(0.5f)}, {200.0f, 1.0f}, {250.0f, 1.0f}};
    for (const auto& c : cases) EXPECT_NEAR(crate->ImpactDamageScale(c.speed), c.scale, 1e-5f) << c.speed;
}

TEST_F(MoveableTest, ScriptEventsSetHealthAndDamageAndReportRest) {
    // "damageWhenActive" starts the crate with canDamage off, so the event below has something to
    // change.
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"damageWhenActive", "1"}});
    EXPECT_FALSE(crate->canDamage);
    crate->ProcessEvent(Event("canDamage"), 1.0f);
    EXPECT_TRUE(crate->canDamage);
    // The event carries a float while health is an integer: the fraction is dropped, not rounded,
    // and 12.9 becomes 12.
    crate->ProcessEvent(Event("setHealth"), 12.9f);
    EXPECT_EQ(crate->health, 12);
    // "takedamage" stays as spawned.
    EXPECT_FALSE(crate->HasFlag(EF_TAKEDAMAGE));
    // A float this large does not fit an int, and converting it directly is undefined in C++. The
    // health has to end up near the top of the int range, not negative or arbitrary.
    crate->ProcessEvent(Event("setHealth"), 1e30f);
    EXPECT_GT(crate->health, 2000000000);

    // A delayed change arrives through the posted event.
    gameLocal.gameTime = 1000;
    crate->AssignCanDamage(false, 0.5f);
    EXPECT_FALSE(crate->canDamage);
    gameLocal.gameTime = 1600;
    hxEvent::ServiceEvents();
    EXPECT_FALSE(crate->canDamage);
    // With no delay the flag changes inside the call, before any events are serviced.
    crate->AssignCanDamage(true, 0.0f);
    EXPECT_TRUE(crate->canDamage);
}

TEST_F(MoveableTest, ActivationFreesOnlyANoImpactObjectAndAppliesDelayedVelocityLater) {
    // Both keys make the crate unpushable at spawn, but activation lifts only "noimpact". With
    // both set, "notPushable" wins and the crate stays fixed.
    const struct {
        Pairs pairs;
        bool pushableAfter;
    } cases[] = {
        {{{"noimpact", "1"}}, true},
        {{{"notPushable", "1"}}, false},
        {{{"noimpact", "1"}, {"notPushable", "1"}}, false},
    };
    for (const auto& c : cases) {
        Pairs pairs = c.pairs;
        pairs.push_back({"size", "8 8 8"});
        hxMoveable* crate = Crate(pairs);
        EXPECT_FALSE(crate->body.CanBePushed());
        // The cast gives the null activator the entity pointer type that the event's argument has.
        crate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        EXPECT_EQ(crate->body.CanBePushed(), c.pushableAfter);
        delete crate;
    }

    gameLocal.gameTime = 1000;
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"init_velocity", "0 0 300"}, {"init_velocityDelay", "0.5"},
                               {"init_avelocity", "1 2 3"}});
    crate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    // Applied at once: the body turns about the given axis.
    const hxVec3 spin = crate->body.AngularVelocityOf(0);
    EXPECT_GT(spin.Length(), 0.0f);
    // A zero cross product means the spin is parallel to 1 2 3. Only the axis is checked, neither
    // the rate nor which way round it turns.
    EXPECT_NEAR(spin.Cross(hxVec3(1, 2, 3)).Length(), 0.0f, 1e-4f);
    EXPECT_EQ(crate->body.LinearVelocityOf(0).z, 0.0f);
    gameLocal.gameTime = 1400;
    hxEvent::ServiceEvents();
    EXPECT_EQ(crate->body.LinearVelocityOf(0).z, 0.0f);
    // The delay of 0.5 s from the activation at 1000 makes the velocity due at 1500. Nothing may
    // have happened at 1400, and an event due exactly now is already served.
    gameLocal.gameTime = 1500;
    hxEvent::ServiceEvents();
    EXPECT_FLOAT_EQ(crate->body.LinearVelocityOf(0).z, 300.0f);
}

// The first hit enters stage 1 at time 1000, and its "end_time" of 1 second puts the end at 2000.
// The stage has to last through that moment, so 2000 still shows stage 1 and the next frame, 2016,
// shows stage 2.
TEST_F(MoveableTest, ATimedStageEndsOnItsTimeWithNoFurtherDamage) {
    decls.DefineEntity("damage_one", {{"damage", "1"}});
    decls.DefineEntity("stage_smoulder", {{"end_time", "1"}});
    decls.DefineEntity("stage_wreck", {});
    gameLocal.gameTime = 1000;
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"nodrop", "1"}, {"health", "5"}, {"def_stage1", "stage_smoulder"},
                               {"def_stage2", "stage_wreck"}});
    // One point of damage takes health from 5 to 4, which is enough to leave stage 0. Inflictor
    // and attacker may both be null.
    crate->ReceiveDamage(nullptr, nullptr, hxVec3(0, 0, 0), "damage_one", 1.0f, -1);
    ASSERT_EQ(crate->stage, 1);
    for (const int time : {1500, 2000}) {
        gameLocal.gameTime = time;
        crate->FrameUpdate();
        EXPECT_EQ(crate->stage, 1) << time;
    }
    gameLocal.gameTime = 2016;
    crate->FrameUpdate();
    EXPECT_EQ(crate->stage, 2);
    // Health still at 4 proves that time alone brought the second change.
    EXPECT_EQ(crate->health, 4) << "no damage ended it";
}

// A stage naming splash damage posts it as it is entered; a stage without posts nothing.
TEST_F(MoveableTest, AStageWithSplashDamagePostsItOnEntry) {
    decls.DefineEntity("damage_one", {{"damage", "1"}});
    decls.DefineEntity("stage_burst", {{"def_splash_damage", "damage_one"}});
    decls.DefineEntity("stage_wreck", {});
    const struct {
        const char* stage;
        bool posted;
    } cases[] = {{"stage_burst", true}, {"stage_wreck", false}};
    for (const auto& c : cases) {
        hxMoveable* crate = Crate({{"size", "8 8 8"}, {"nodrop", "1"}, {"health", "5"}, {"def_stage1", c.stage}});
        // A real entity is needed here, since the crate remembers its inflictor and the test reads
        // it back. It is deleted after the crate.
        hxEntity* hitter = Spawn<hxEntity>();
        crate->ReceiveDamage(hitter, hitter, hxVec3(0, 0, 0), "damage_one", 1.0f, -1);
        ASSERT_EQ(crate->stage, 1) << c.stage;
        EXPECT_EQ(crate->lastInflictor.GetEntity(), hitter);
        // Events are not serviced in this test, so a posted splash is still pending and can be
        // looked for.
        EXPECT_EQ(crate->EventIsPosted(&EV_RadiusDamage), c.posted) << c.stage;
        delete crate;
        delete hitter;
    }
}

TEST_F(MoveableTest, ActivationRunsTheStageCheck) {
    decls.DefineEntity("stage_wreck", {});
    // Health 0 lies below the end health the defaults gave the first stage.
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"nodrop", "1"}, {"def_stage1", "stage_wreck"}});
    // Spawning alone leaves the crate at stage 0 although its health is already low enough; the
    // check waits for the activation.
    EXPECT_EQ(crate->stage, 0);
    crate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
    EXPECT_EQ(crate->stage, 1);
}

TEST_F(MoveableTest, TheDamageEffectIsTheCurrentStagesImpactEffectAlongTheNormal) {
    decls.DefineEntity("damage_one", {{"damage", "1"}});
    decls.DefineEntity("stage_sparks", {{"fx_impact", "sparks"}});
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"nodrop", "1"}, {"health", "5"}, {"def_stage1", "stage_sparks"}});
    // The contact normal points along +x while the hit direction passed below is -x, so an effect
    // turned along the wrong one of the two would show in axis[0].
    hxTrace hit{};
    hit.contact.point = hxVec3(4, 0, 4);
    hit.contact.normal = hxVec3(1, 0, 0);
    // The list of played effects is static and shared by all tests, so it is emptied before use
    // and again at the end.
    wzClientEffect::Played().Clear();
    crate->ShowDamageEffect(hit, hxVec3(-1, 0, 0), "damage_one", nullptr);
    EXPECT_EQ(wzClientEffect::Played().Num(), 0) << "no stage yet: nothing";
    // Enters stage 1, whose "fx_impact" the second call then has to play.
    crate->ReceiveDamage(nullptr, nullptr, hxVec3(0, 0, 0), "damage_one", 1.0f, -1);
    ASSERT_EQ(crate->stage, 1);
    wzClientEffect::Played().Clear();   // what entering the stage played
    crate->ShowDamageEffect(hit, hxVec3(-1, 0, 0), "damage_one", nullptr);
    const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
    ASSERT_EQ(played.Num(), 1);
    EXPECT_STREQ(played[0].name.Text(), "sparks");
    EXPECT_TRUE(played[0].loop);
    // The effect is bound to the crate by entity number, so it belongs to the object that was hit
    // and does not stand alone in the world.
    EXPECT_EQ(played[0].boundTo, crate->entityNumber);
    ExpectNear(played[0].origin, hxVec3(4, 0, 4), 1e-4f);
    ExpectNear(played[0].axis[0], hxVec3(1, 0, 0), 1e-4f);
    wzClientEffect::Played().Clear();
}

TEST_F(MoveableTest, TheInitialPathIsSpreadOverItsTimeFromTheStart) {
    // Knots are spaced evenly, at time / (knots - 1): 300 ms over four knots is 100 ms apart, from
    // 5000 to 5300. One knot has no interval, and dividing by knots - 1 would divide by zero, so
    // it simply sits at the start time.
    const struct {
        const char* name;
        const char* curve;
        const char* time;
        std::vector<float> knots;
    } cases[] = {
        {"four knots over 300 ms", "4 ( ( 0 0 0 ) ( 10 0 0 ) ( 20 0 0 ) ( 30 0 0 ) )", "300", {5000, 5100, 5200, 5300}},
        {"two knots over 1000 ms", "2 ( ( 0 0 0 ) ( 0 0 50 ) )", "1000", {5000, 6000}},
        {"one knot sits at the start", "1 ( ( 0 0 0 ) )", "300", {5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hxMoveable* crate = Crate({{"size", "8 8 8"}, {"curve_CatmullRomSpline", c.curve}, {"initialSplineTime", c.time}});
        EXPECT_EQ(crate->initialSpline, nullptr);
        // Cleared so that the TH_THINK found below can only have been set by PrepareInitialSpline,
        // without which the crate would not be updated along its path.
        crate->thinkFlags = 0;
        crate->PrepareInitialSpline(5000);
        ASSERT_NE(crate->initialSpline, nullptr);
        ASSERT_EQ(crate->initialSpline->keyTimes.Num(), static_cast<int>(c.knots.size()));
        for (size_t i = 0; i < c.knots.size(); i++) {
            EXPECT_FLOAT_EQ(crate->initialSpline->keyTimes[static_cast<int>(i)], c.knots[i]) << i;
        }
        EXPECT_NE(crate->thinkFlags & TH_THINK, 0u);
        delete crate;
    }
    // Along +x the start direction is +x in the body's frame; without a curve key nothing is made.
    hxMoveable* crate = Crate({{"size", "8 8 8"}, {"curve_CatmullRomSpline", "2 ( ( 0 0 0 ) ( 10 0 0 ) )"}});
    // The direction comes from the first stretch of the curve, (10 0 0) - (0 0 0), scaled to
    // length 1.
    crate->PrepareInitialSpline(0);
    ExpectNear(crate->initialSplineDir, hxVec3(1, 0, 0), 1e-4f);
    hxMoveable* plain = Crate({{"size", "8 8 8"}});
    plain->PrepareInitialSpline(0);
    EXPECT_EQ(plain->initialSpline, nullptr);
}

// The path is written only as its start time; the knots are built again on loading from the curve
// key. That is why the copy is spawned from the same pairs as the saved crate.
TEST_F(MoveableTest, TheSaveRecordKeepsThePathAsItsStartTimeAndTheInflictorAsItsHandle) {
    const struct {
        const char* name;
        bool withPath;
    } cases[] = {{"no path", false}, {"a path", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pairs pairs = {{"size", "8 8 8"}, {"broken", "crate_broken"}, {"def_damage", "damage_crate"}};
        if (c.withPath) pairs.push_back({"curve_CatmullRomSpline", "2 ( ( 0 0 0 ) ( 10 0 0 ) )"});
        hxMoveable* crate = Crate(pairs);
        if (c.withPath) crate->PrepareInitialSpline(2500);
        // These values differ from what spawning gives, so finding them in the copy shows they
        // came from the record.
        crate->nextImpactEffectTime = 4321;
        crate->impactDamageMinSpeed = 10.0f;
        // A bare handle with no entity behind it: it has to be kept as a number, without being
        // resolved while saving or loading.
        crate->lastInflictor.SetSpawnId(0x12345);
        crate->canDamage = false;
        // The qualified name calls this class's own Save without virtual dispatch, and the Restore
        // below is called the same way, so writer and reader cover the same fields.
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { crate->hxMoveable::Save(&save); });

        hxMoveable* copy = Crate(pairs);
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        {
            hxRestoreGame restore(&file);
            copy->hxMoveable::Restore(&restore);
            EXPECT_FALSE(restore.Failed());
        }
        EXPECT_EQ(copy->brokenModelName, "crate_broken");
        EXPECT_EQ(copy->impactDamageDef, "damage_crate");
        EXPECT_EQ(copy->nextImpactEffectTime, 4321);
        EXPECT_FLOAT_EQ(copy->impactDamageMinSpeed, 10.0f);
        EXPECT_EQ(copy->lastInflictor.GetSpawnId(), 0x12345);
        EXPECT_FALSE(copy->canDamage);
        // The copy has to point at its own body, never at the one of the saved crate.
        EXPECT_EQ(copy->physics, &copy->body);
        if (c.withPath) {
            ASSERT_NE(copy->initialSpline, nullptr);
            EXPECT_FLOAT_EQ(copy->initialSpline->keyTimes[0], 2500.0f);
            // No "initialSplineTime" is given, so the default of 300 ms applies: two knots at 2500
            // and 2800.
            EXPECT_FLOAT_EQ(copy->initialSpline->keyTimes[1], 2800.0f);
        } else {
            EXPECT_EQ(copy->initialSpline, nullptr);
        }
        delete copy;
        delete crate;
    }
}

// A crate over a real collision world: a drawn floor whose top is at z = 0.
class MoveableFallTest : public MoveableTest {
protected:
    // Builds the world in a fixed order: materials, map text, parsed map, collision models, then a
    // clip world over them. The fixture's own declarations replace the usual ones while the map is
    // loaded, because its floor names a material defined only there, and are swapped back
    // afterwards.
    void SetUp() override {
        MoveableTest::SetUp();
        cmtest::DefineMaterials(materials);
        materials.Define(FLOOR, "{ diffusemap textures/stone_d }");
        declManager = &materials;
        // Remembered before the ASSERT below can leave SetUp, since TearDown runs even then and
        // puts this pointer back.
        savedCollision = collisionModelManager;
        collisionModelManager = &CollisionModelManagerLocal();
        collisionModelManager->Init();
        cmtest::MapText text;
        text.BeginEntity();
        // The slab is 64 thick and reaches 1024 to each side, with its top at z = 0, so a height
        // above the floor is simply z.
        text.Box(hxVec3(-1024, -1024, -64), hxVec3(1024, 1024, 0), FLOOR);
        text.EndEntity();
        TestFileSystem().Put("maps/crates.map", text.Text());
        map = std::make_unique<hxMapFile>();
        ASSERT_TRUE(map->Parse("maps/crates"));
        // The proc file has to carry the checksum of the map's geometry, which is known only after
        // parsing. So it is stored after Parse and before LoadMap.
        TestFileSystem().Put("maps/crates.proc", cmtest::EmptyProc(map->GetGeometryCRC()));
        collisionModelManager->LoadMap(map.get(), false);
        gameLocal.mapFileName = map->GetName();
        // Clip worlds from the base fixture were not made over this map, so they go before a new
        // one is added.
        gameLocal.RemoveAllClipWorlds();
        gameLocal.AddClipWorld(0);
        declManager = &renderDecls;
        gameLocal.gravity.Set(0.0f, 0.0f, -800.0f);
        // Matches the 16 ms steps by which the tests move the game time.
        gameLocal.frameMsec = 16;
    }
    // Takes things down in the reverse order of their use: entities with their clip models first,
    // then the clip worlds, the cached trace models and the collision manager. Leaving the
    // entities to the base TearDown would delete them after the world they are linked into.
    void TearDown() override {
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        gameLocal.RemoveAllClipWorlds();
        hxClipModel::ReleaseScratchTraceModel();
        hxClipModel::ClearTraceModelCache();
        collisionModelManager->Shutdown();
        collisionModelManager = savedCollision;
        map.reset();
        MoveableTest::TearDown();
    }

    static constexpr const char* FLOOR = "textures/stone";
    hxTestDeclManager materials;
    std::unique_ptr<hxMapFile> map;
    hxCollisionModelManager* savedCollision = nullptr;
};

TEST_F(MoveableFallTest, ACrateDroppedAboveTheFloorFallsAndRestsOnIt) {
    gameLocal.gameTime = 1000;
    hxMoveable* crate = Crate({{"size", "32 32 32"}, {"origin", "0 0 96"}});
    int restedAfter = -1;
    for (int t = 16; t <= 3000 && restedAfter < 0; t += 16) {
        // Each step moves the previous time along before the current one, so the frame sees a span
        // of exactly 16 ms.
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += 16;
        crate->FrameUpdate();
        // Rest is looked at from t = 112, the first step past 100, so a state reported in the
        // opening frames does not count as having landed.
        if (t > 100 && crate->body.IsResting()) restedAfter = t;
    }
    ASSERT_GE(restedAfter, 0);
    // "size" puts the origin at the bottom of the box, so a crate standing upright on the floor
    // has its origin near z = 0.
    EXPECT_NEAR(crate->body.OriginOf(0).z, 0.0f, 1.0f);
}

// The surface-normal gravity area over the same floor: it pulls into the floor within 50 units
// under the point along the axis's up row, with the world's strength, and is the world's beyond.
TEST_F(MoveableFallTest, ASurfaceNormalAreaPullsIntoTheFloorOnlyWithinReach) {
    gameLocal.spawnArgs.Clear();
    gameLocal.spawnArgs.Set("origin", "0 0 32");
    hxClass* object = wzGravityArea_SurfaceNormal::Type.create();
    object->CallSpawn();
    auto* area = static_cast<wzGravityArea_SurfaceNormal*>(object);
    // World gravity along +x, so a pull into the floor cannot be mistaken for it.
    gameLocal.gravity.Set(300.0f, 0.0f, 0.0f);
    // The reach is measured against the up row, here towards +x, so the search runs parallel to
    // the floor and meets nothing although the floor is only 10 units away.
    const hxMat3 sideways(hxVec3(0, 0, 1), hxVec3(0, 1, 0), hxVec3(-1, 0, 0));   // up row points along -x
    const struct {
        const char* name;
        hxVec3 point;
        hxMat3 axis;
        hxVec3 gravity;
    } cases[] = {
        {"20 units above", hxVec3(0, 0, 20), hxMat3::IDENTITY, hxVec3(0, 0, -300)},
        {"49 units above", hxVec3(0, 0, 49), hxMat3::IDENTITY, hxVec3(0, 0, -300)},
        {"51 units above is beyond reach", hxVec3(0, 0, 51), hxMat3::IDENTITY, hxVec3(300, 0, 0)},
        {"looking sideways finds no surface", hxVec3(0, 0, 10), sideways, hxVec3(300, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectNear(area->GravityAtPoint(c.point, c.axis, CONTENTS_SOLID, nullptr), c.gravity, 1e-3f);
    }
}

}  // namespace

// A crate with "touchtriggers" let go above a trigger in mid-air (below the world's top margin)
// touches it on the way down, as articulated figures touch the triggers they pass; a trigger for
// another name stays unfired, and without the key the crate touches nothing.
TEST_F(MoveableFallTest, AFallingCrateWithTouchTriggersTouchesTheTriggersItPassesThrough) {
    for (const char* touches : {"1", "0"}) {
        SCOPED_TRACE(touches);
        gameLocal.gameTime = 1000;
        // Both triggers fill the same box, z = 48 to 72, and differ only in the entity name they
        // wait for. The crate starts with its bottom at 100, clear of both, and has to pass
        // through them to reach the floor.
        const auto trigger = [&](const char* name, const char* entityName) {
            gameLocal.spawnArgs.Clear();
            for (const auto& [key, value] : Pairs{{"name", name}, {"entityname", entityName}, {"origin", "0 0 60"},
                                                   {"mins", "-12 -12 -12"}, {"maxs", "12 12 12"}, {"wait", "-1"}}) {
                gameLocal.spawnArgs.Set(key, value);
            }
            hxClass* object = hxTrigger_EntityName::Type.create();
            object->CallSpawn();
            return static_cast<hxTrigger_EntityName*>(object);
        };
        hxTrigger_EntityName* mine = trigger("mine", "crate_2");
        hxTrigger_EntityName* other = trigger("other", "crate_9");
        hxMoveable* crate = Crate({{"name", "crate_2"}, {"size", "32 32 32"}, {"origin", "0 0 100"}, {"nodrop", "1"},
                                   {"bouncyness", "0"}, {"touchtriggers", touches}});
        // "nodrop" holds the crate in the air at spawn, and the activation releases it. Without
        // that it would never pass the triggers.
        crate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        for (int t = 16; t <= 3000 && !(t > 100 && crate->body.IsResting()); t += 16) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += 16;
            crate->FrameUpdate();
        }
        // Below the trigger, on the floor (on whichever side it landed).
        EXPECT_NEAR(crate->body.WorldBoundsOf(-1)[0].z, 0.0f, 1.0f);
        // Fired once ("wait" -1): its lock-out is set and its removal posted.
        if (touches[0] == '1') {
            // The loop does not service events, so the removal the trigger posted is still
            // pending, and it can be read here and deleted below.
            EXPECT_GT(mine->nextTriggerTime, 1000);
        } else {
            EXPECT_EQ(mine->nextTriggerTime, 0);
        }
        // Checked for both values of the key: the crate passes this trigger too, but its name does
        // not match.
        EXPECT_EQ(other->nextTriggerTime, 0);
        delete crate;
        delete mine;
        delete other;
    }
}

// Let go in the air (held at spawn, then activated) a bouncy crate really falls, bounces and
// comes to rest on the floor; dropped at spawn it is put there at once.
TEST_F(MoveableFallTest, ABouncyCrateStillComesToRestOnTheFloor) {
    // Two gravities, each with the crate dropped at spawn and with it held and then released.
    const struct {
        float gravity;
        bool held;
    } cases[] = {{800.0f, false}, {800.0f, true}, {1066.0f, false}, {1066.0f, true}};
    for (const auto& c : cases) {
        // The case before has moved the clock on by up to 6 seconds, so each one starts again from
        // the same time.
        gameLocal.gameTime = 1000;
        gameLocal.gravity.Set(0.0f, 0.0f, -c.gravity);
        hxMoveable* crate = Crate({{"size", "32 32 32"}, {"origin", "0 0 96"}, {"bouncyness", "0.6"},
                                   {"density", "0.5"}, {"friction", "0.05"}, {"nodrop", c.held ? "1" : "0"}});
        if (c.held) crate->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr));
        int restedAfter = -1;
        // Twice the limit of the plain drop, to leave time for the bounces. Falling 96 units alone
        // takes about 490 ms at gravity 800.
        for (int t = 16; t <= 6000 && restedAfter < 0; t += 16) {
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += 16;
            crate->FrameUpdate();
            if (t > 100 && crate->body.IsResting()) restedAfter = t;
        }
        EXPECT_GE(restedAfter, 0) << c.gravity << " " << c.held;
        // It may tumble and rest on a side: its lowest point is what lies on the floor.
        EXPECT_NEAR(crate->body.WorldBoundsOf(-1)[0].z, 0.0f, 1.0f) << c.gravity << " " << c.held;
        delete crate;
    }
}
