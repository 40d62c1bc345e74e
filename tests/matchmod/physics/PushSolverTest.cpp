// The push solver: lifts carrying riders, ceilings that block or crush, what blockers of each
// kind do, the impulse of a translation push, riders' view turning, the pushability rules and
// the full table of moved entities.
#include "baselib/math/Angles.h"
#include "baselib/math/Rotation.h"
#include "matchmod/af/AFEntity.h"
#include "matchmod/actor/Actor.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/script/Event.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/player/Player.h"
#include "matchmod/weapon/Projectile.h"
#include "matchmod/physics/Physics_Actor.h"
#include "matchmod/physics/Physics_Parametric.h"
#include "matchmod/physics/Physics_Spline.h"
#include "matchmod/physics/Physics_Static.h"
#include "matchmod/physics/PushSolver.h"
#include "tests/matchmod/physics/ClipFixture.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Actor physics that keeps the impulses it is given.
class ImpulseActor : public hxPhysics_Actor {
public:
    void ApplyImpulseAt(int, const hxVec3&, const hxVec3& impulse) override { impulses.push_back(impulse); }
    std::vector<hxVec3> impulses;
};

// An entity kind that keeps the damage it receives instead of reading a definition.
template <typename Base>
class Damageable : public Base {
public:
    void ReceiveDamage(hxEntity* inflictor, hxEntity*, const hxVec3&, const char* damageDefName, float,
                       int location) override {
        damage = damageDefName;
        damageInflictor = inflictor;
        damageLocation = location;
    }
    std::string damage;
    hxEntity* damageInflictor = nullptr;
    int damageLocation = 0;
};

// A gibbable figure that keeps the gib it was asked for instead of bursting.
class GibRecorder : public Damageable<hxAFEntity_Gibbable> {
public:
    void GibEffects(const hxVec3&, const char* damageDefName) override {
        gibbed = true;
        gibDamageDef = damageDefName;
    }
    std::string gibDamageDef;
};

const hxBounds LIFT_BOUNDS(hxVec3(-64, -64, -8), hxVec3(64, 64, 0));
const hxBounds RIDER_BOUNDS(hxVec3(-16, -16, 0), hxVec3(16, 16, 72));
constexpr float LIFT_TOP = 100.0f;
// Over x 200..2000 a ceiling hangs 2 units above the head of a rider on a lift at its top.
constexpr float CEILING = LIFT_TOP + 72.0f + 2.0f;

class PushSolverTest : public ClipFixture {
public:
    void SetUp() override {
        ClipFixture::SetUp();
        LoadWorld({{hxVec3(-2048, -512, -16), hxVec3(2048, 512, 0)},
                   {hxVec3(200, -512, CEILING), hxVec3(2000, 512, CEILING + 16)}});
        gameLocal.push.ClearSavedPositions();
    }
    void TearDown() override {
        gameLocal.push.ClearSavedPositions();
        // The physics go before their owners.
        bodies.clear();
        ClipFixture::TearDown();
    }

    template <typename P>
    P* Install(hxEntity* entity) {
        auto owned = std::make_unique<P>();
        P* physics = owned.get();
        bodies.push_back(std::move(owned));
        entity->AssignClipWorld(0);
        physics->SetOwnerEntity(entity);
        entity->InstallPhysics(physics);
        return physics;
    }
    // A solid lift whose top is at its origin.
    hxEntity* Lift(const hxVec3& origin) {
        hxEntity* lift = Spawn<hxEntity>();
        Install<hxPhysics_Parametric>(lift);
        PlaceBox(lift, LIFT_BOUNDS, CONTENTS_SOLID, origin);
        return lift;
    }
    // A body of kind T with actor physics at the origin; a rider notes what it stands on.
    template <typename T>
    T* Body(const hxVec3& origin, bool rider, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        T* entity = Spawn<T>(keys);
        ImpulseActor* physics = Install<ImpulseActor>(entity);
        physics->AssignGravity(hxVec3(0, 0, -800));
        physics->AssignClipMask(CONTENTS_SOLID | CONTENTS_BODY);
        PlaceBox(entity, RIDER_BOUNDS, CONTENTS_BODY, origin);
        if (rider) physics->RefreshContacts();
        return entity;
    }
    static ImpulseActor* Physics(hxEntity* entity) { return static_cast<ImpulseActor*>(entity->physics); }

    // Raises the lift by dz; the trace, mass and where the lift would go.
    struct Raised {
        hxTrace trace;
        float mass;
        hxVec3 newOrigin;
    };
    Raised Raise(hxEntity* lift, const hxVec3& move, int flags = 0) {
        Raised r{};
        const hxVec3 oldOrigin = lift->physics->OriginOf(0);
        r.newOrigin = oldOrigin + move;
        hxMat3 newAxis = hxMat3::IDENTITY;
        r.mass = gameLocal.push.Push(r.trace, lift, flags, oldOrigin, hxMat3::IDENTITY, r.newOrigin, newAxis);
        return r;
    }

    std::vector<std::unique_ptr<hxPhysics>> bodies;
};

TEST_F(PushSolverTest, ARisingLiftCarriesItsRiders) {
    hxEntity* lift = Lift(hxVec3(0, 0, LIFT_TOP));
    const hxVec3 standing(-32, 0, LIFT_TOP);
    const hxVec3 hovering(32, 0, LIFT_TOP + 0.125f);   // within contact reach, not touched from below
    hxActor* rider = Body<hxActor>(standing, true);
    hxActor* hoverer = Body<hxActor>(hovering, true);
    ASSERT_TRUE(rider->physics->StandsOnEntity(lift->entityNumber));
    ASSERT_TRUE(hoverer->physics->StandsOnEntity(lift->entityNumber));

    const Raised r = Raise(lift, hxVec3(0, 0, 8));
    EXPECT_EQ(r.trace.fraction, 1.0f);
    EXPECT_EQ(r.mass, 200.0f);
    EXPECT_EQ(r.newOrigin, hxVec3(0, 0, LIFT_TOP + 8));
    // Both go the whole way.
    EXPECT_EQ(rider->physics->OriginOf(0), standing + hxVec3(0, 0, 8));
    EXPECT_EQ(hoverer->physics->OriginOf(0), hovering + hxVec3(0, 0, 8));
    ASSERT_EQ(gameLocal.push.SavedCount(), 2);
    EXPECT_EQ(gameLocal.push.SavedEntityAt(0), rider);
    EXPECT_EQ(gameLocal.push.SavedEntityAt(1), hoverer);

    // A second push in the same step keeps one entry each and the state from before the first.
    lift->physics->PlaceOrigin(r.newOrigin, -1);
    Physics(rider)->RefreshContacts();
    Raise(lift, hxVec3(0, 0, 8));
    EXPECT_EQ(rider->physics->OriginOf(0), standing + hxVec3(0, 0, 16));
    EXPECT_EQ(gameLocal.push.SavedCount(), 2);

    // A block later in the team's step puts them back.
    gameLocal.push.RestoreSavedPositions();
    EXPECT_EQ(rider->physics->OriginOf(0), standing);
    EXPECT_EQ(hoverer->physics->OriginOf(0), hovering);
}

TEST_F(PushSolverTest, APoseThatDoesNotChangePushesNothing) {
    hxEntity* lift = Lift(hxVec3(0, 0, LIFT_TOP));
    Body<hxActor>(hxVec3(0, 0, LIFT_TOP), true);
    const Raised r = Raise(lift, hxVec3(0, 0, 0));
    EXPECT_EQ(r.trace.fraction, 1.0f);
    EXPECT_EQ(r.mass, 0.0f);
    EXPECT_EQ(gameLocal.push.SavedCount(), 0);
}

TEST_F(PushSolverTest, ALiftWithoutAClipModelPushesNothing) {
    hxEntity* lift = Spawn<hxEntity>();
    Install<hxPhysics_Parametric>(lift)->PlaceOrigin(hxVec3(0, 0, LIFT_TOP), -1);
    hxActor* rider = Body<hxActor>(hxVec3(0, 0, LIFT_TOP), false);
    const Raised r = Raise(lift, hxVec3(0, 0, 8));
    EXPECT_EQ(r.trace.fraction, 1.0f);
    EXPECT_EQ(r.mass, 0.0f);
    EXPECT_EQ(r.newOrigin, hxVec3(0, 0, LIFT_TOP + 8));
    EXPECT_EQ(rider->physics->OriginOf(0), hxVec3(0, 0, LIFT_TOP));
}

TEST_F(PushSolverTest, APusherIsAskedForItsModelNotForItsCount) {
    // The spline physics answers its one model while it counts none: it carries its rider.
    hxEntity* train = Spawn<hxEntity>();
    wzPhysics_Spline* spline = Install<wzPhysics_Spline>(train);
    PlaceBox(train, LIFT_BOUNDS, CONTENTS_SOLID, hxVec3(0, 0, LIFT_TOP));
    ASSERT_EQ(spline->ClipModelCount(), 0);
    ASSERT_NE(spline->ClipModelAt(0), nullptr);
    const hxVec3 standing(-32, 0, LIFT_TOP);
    hxActor* rider = Body<hxActor>(standing, true);
    ASSERT_TRUE(rider->physics->StandsOnEntity(train->entityNumber));
    const Raised carried = Raise(train, hxVec3(64, 0, 0));
    EXPECT_EQ(carried.trace.fraction, 1.0f);
    EXPECT_EQ(rider->physics->OriginOf(0), standing + hxVec3(64, 0, 0));

    // A static body without a model answers the shared scratch box, and pushes nothing.
    hxEntity* post = Spawn<hxEntity>();
    Install<hxPhysics_Static>(post)->PlaceOrigin(hxVec3(-400, 0, LIFT_TOP), -1);
    hxActor* other = Body<hxActor>(hxVec3(-400, 0, LIFT_TOP), false);
    const Raised none = Raise(post, hxVec3(0, 0, 8));
    EXPECT_EQ(none.trace.fraction, 1.0f);
    EXPECT_EQ(none.mass, 0.0f);
    EXPECT_EQ(other->physics->OriginOf(0), hxVec3(-400, 0, LIFT_TOP));
}

TEST_F(PushSolverTest, WhatMeetsTheCeilingBlocksIsCrushedExplodesOrGibs) {
    struct Case {
        const char* name;
        int flags;
        std::function<hxEntity*(PushSolverTest&, const hxVec3&)> make;
        bool blocked;
        const char* damage;   // expected damage definition, "" for none
        bool exploded;
        bool gibbed;
    };
    using T = PushSolverTest;
    const Case cases[] = {
        {"rider", 0, [](T& t, const hxVec3& at) { return t.Body<Damageable<hxActor>>(at, true); }, true, "", false,
         false},
        {"crushed rider", PUSH_CRUSH,
         [](T& t, const hxVec3& at) { return t.Body<Damageable<hxActor>>(at, true); }, false, "damage_crush", false,
         false},
        {"projectile", 0, [](T& t, const hxVec3& at) { return t.Body<hxProjectile>(at, false); }, false, "", true,
         false},
        {"figure", 0,
         [](T& t, const hxVec3& at) {
             auto* figure = t.Body<GibRecorder>(at, false, {{"gib", "1"}});
             figure->SetActiveAF(true);
             return figure;
         },
         true, "", false, true},
        {"crushed figure", PUSH_CRUSH,
         [](T& t, const hxVec3& at) {
             auto* figure = t.Body<GibRecorder>(at, false, {{"gib", "1"}});
             figure->SetActiveAF(true);
             return figure;
         },
         false, "damage_crush", false, false},
        {"inactive figure", 0,
         [](T& t, const hxVec3& at) { return t.Body<GibRecorder>(at, false, {{"gib", "1"}}); },
         true, "", false, false},
        {"moveable item", 0,
         [](T& t, const hxVec3& at) { return t.Body<hxMoveableItem>(at, false, {{"gib", "1"}}); }, true, "", false,
         true},
        {"moveable item without gib", 0, [](T& t, const hxVec3& at) { return t.Body<hxMoveableItem>(at, false); },
         true, "", false, false},
    };
    float x = 300.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hxVec3 at(x, 0, LIFT_TOP);
        x += 200.0f;
        hxEntity* lift = Lift(at);
        hxEntity* blocker = c.make(*this, at);
        gameLocal.push.ClearSavedPositions();

        const Raised r = Raise(lift, hxVec3(0, 0, 8), c.flags);
        if (c.blocked) {
            EXPECT_EQ(r.trace.fraction, 0.0f);
            EXPECT_EQ(r.trace.contact.entityNumber, blocker->entityNumber);
            EXPECT_EQ(r.trace.contact.clipId, 0);
            EXPECT_EQ(r.trace.endPosition, at);
            EXPECT_EQ(r.newOrigin, at);   // set back
            // The contact faces the lift, which it stops.
            EXPECT_LT(r.trace.contact.normal.z, 0.0f);
        } else {
            EXPECT_EQ(r.trace.fraction, 1.0f);
            EXPECT_EQ(r.newOrigin, at + hxVec3(0, 0, 8));
        }
        EXPECT_EQ(r.mass, 0.0f);
        EXPECT_EQ(gameLocal.push.SavedCount(), 0);
        EXPECT_EQ(blocker->physics->OriginOf(0), at);   // no room, so not moved
        if (auto* d = dynamic_cast<Damageable<hxActor>*>(blocker)) {
            EXPECT_EQ(d->damage, c.damage);
            if (*c.damage != '\0') {
                EXPECT_EQ(d->damageInflictor, lift);
                EXPECT_EQ(d->damageLocation, -1);
            }
        }
        if (auto* figure = dynamic_cast<GibRecorder*>(blocker)) {
            EXPECT_EQ(figure->damage, c.damage);
            EXPECT_EQ(figure->gibbed, c.gibbed);
            if (c.gibbed) {
                EXPECT_EQ(figure->gibDamageDef, "damage_Gib");
            }
        }
        if (auto* item = dynamic_cast<hxMoveableItem*>(blocker)) {
            // A gibbed moveable item goes.
            EXPECT_EQ(hxEvent::EventIsPosted(item, &EV_Remove), c.gibbed);
        }
        if (auto* projectile = dynamic_cast<hxProjectile*>(blocker)) {
            EXPECT_EQ(projectile->flightState == hxProjectile::Exploded, c.exploded);
        }
    }
}

TEST_F(PushSolverTest, ATranslationPushGivesAnImpulseOfTheMassAlongTheLiftedDirection) {
    struct Case {
        hxVec3 move;
        int flags;
        hxVec3 impulse;
    };
    const Case cases[] = {
        {hxVec3(0, 0, 8), PUSH_IMPULSE, hxVec3(0, 0, 2000)},
        {hxVec3(3, 4, 0), PUSH_IMPULSE, hxVec3(600, 800, 1000)},
        {hxVec3(3, 4, 0), 0, hxVec3(0, 0, 0)},
    };
    float x = -1800.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x << " " << c.move.z << " flags " << c.flags);
        const hxVec3 at(x, 0, LIFT_TOP);
        x += 300.0f;
        hxEntity* lift = Lift(at);
        hxActor* rider = Body<hxActor>(at, true);
        // A dead actor takes no impulse: this one lives.
        rider->health = 100;
        gameLocal.push.ClearSavedPositions();
        const Raised r = Raise(lift, c.move, c.flags);
        EXPECT_EQ(r.trace.fraction, 1.0f);
        EXPECT_EQ(rider->physics->OriginOf(0), at + c.move);
        ASSERT_EQ(Physics(rider)->impulses.size(), 1u);
        const hxVec3& impulse = Physics(rider)->impulses[0];
        for (int i = 0; i < 3; i++) EXPECT_NEAR(impulse[i], c.impulse[i], 1e-2f);
    }
}

TEST_F(PushSolverTest, ANoClipPlayerIsNeverPushed) {
    for (const bool noclip : {false, true}) {
        SCOPED_TRACE(noclip ? "noclip" : "solid");
        const hxVec3 at(noclip ? -600.0f : -900.0f, 0, LIFT_TOP);
        hxEntity* lift = Lift(at);
        hxPlayer* player = Body<hxPlayer>(at, true);
        player->noclip = noclip;
        gameLocal.push.ClearSavedPositions();
        Raise(lift, hxVec3(0, 0, 8));
        EXPECT_EQ(player->physics->OriginOf(0), noclip ? at : at + hxVec3(0, 0, 8));
        EXPECT_EQ(gameLocal.push.SavedCount(), noclip ? 0 : 1);
    }
}

TEST_F(PushSolverTest, ATurningLiftTurnsItsRiderAndItsView) {
    const hxVec3 at(-300, 0, LIFT_TOP);
    hxEntity* lift = Lift(at);
    hxActor* rider = Body<hxActor>(at + hxVec3(32, 0, 0), true);
    rider->SetViewAngleDelta(hxAngles(0, 10, 0));
    hxEntity* bystander = Body<hxActor>(at + hxVec3(200, 0, 0), false);   // far beside it

    hxTrace trace;
    hxVec3 newOrigin = at;
    hxMat3 newAxis = hxAngles(0, 90, 0).ToMat3();
    gameLocal.push.Push(trace, lift, 0, at, hxMat3::IDENTITY, newOrigin, newAxis);
    EXPECT_EQ(trace.fraction, 1.0f);
    EXPECT_EQ(newOrigin, at);
    const hxMat3 quarter(0, 1, 0, -1, 0, 0, 0, 0, 1);
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) EXPECT_NEAR(newAxis[row][col], quarter[row][col], 1e-6f);
    }

    const hxVec3 turned = rider->physics->OriginOf(0);
    EXPECT_NEAR(turned.x, at.x, 1e-3f);
    EXPECT_NEAR(turned.y, 32.0f, 1e-3f);
    EXPECT_NEAR(turned.z, LIFT_TOP, 1e-3f);
    // Its clip model stands upright again; its view took the lift's yaw.
    EXPECT_EQ(rider->physics->AxisOf(0), hxMat3::IDENTITY);
    EXPECT_NEAR(rider->ViewAngleDelta().yaw, 100.0f, 1e-3f);
    EXPECT_EQ(bystander->physics->OriginOf(0), at + hxVec3(200, 0, 0));
    ASSERT_EQ(gameLocal.push.SavedCount(), 1);

    gameLocal.push.RestoreSavedPositions();
    EXPECT_EQ(rider->ViewAngleDelta().yaw, 10.0f);
    EXPECT_EQ(rider->physics->OriginOf(0), at + hxVec3(32, 0, 0));
}

TEST_F(PushSolverTest, AWallThatNeverReachesAnEntityLeavesIt) {
    const hxVec3 at(-300, 300, LIFT_TOP);
    hxEntity* wall = Lift(at);
    // Its side is 0.5 beyond where the wall's side ends after the move.
    const hxVec3 side = at + hxVec3(0, 0, -40);   // level with the wall
    hxActor* crate = Body<hxActor>(side + hxVec3(64 + 8 + 16.5f, 0, 0), false);
    hxTrace trace;
    const hxPushResult result = gameLocal.push.TryTranslateEntity(
        trace, crate, wall->physics->ClipModelAt(0), 0, at + hxVec3(8, 0, 0), hxVec3(8, 0, 0));
    EXPECT_EQ(result, PUSH_RESULT_NONE);
    EXPECT_EQ(gameLocal.push.SavedCount(), 0);

    // A step nearer it is shoved the rest of the way.
    const hxVec3 nearer = side + hxVec3(64 + 4 + 16, 0, 0);
    Physics(crate)->PlaceOrigin(nearer, -1);
    EXPECT_EQ(gameLocal.push.TryTranslateEntity(trace, crate, wall->physics->ClipModelAt(0), 0,
                                                at + hxVec3(8, 0, 0), hxVec3(8, 0, 0)),
              PUSH_RESULT_MOVED);
    // It ends clear of the wall's new side, a collision epsilon off it.
    EXPECT_GE(crate->physics->OriginOf(0).x, nearer.x + 4.0f);
    EXPECT_NEAR(crate->physics->OriginOf(0).x, nearer.x + 4.0f, 0.5f);
    EXPECT_EQ(gameLocal.push.SavedCount(), 1);
}

TEST_F(PushSolverTest, OnlyWhatMayBePushedStaysACandidate) {
    hxEntity* lift = Lift(hxVec3(-300, -300, LIFT_TOP));
    hxActor* actor = Body<hxActor>(hxVec3(-1000, -300, 50), false);
    // Its own body spawns far off and non-solid: the test's physics takes over.
    hxMoveable* moveable = Body<hxMoveable>(hxVec3(-1100, -300, 50), false,
                                            {{"size", "8 8 8"}, {"nonsolid", "1"}, {"origin", "5000 5000 5000"}});
    hxPlayer* ghost = Body<hxPlayer>(hxVec3(-1200, -300, 50), false);
    ghost->noclip = true;
    hxActor* bound = Body<hxActor>(hxVec3(-1300, -300, 50), false);
    bound->physics->AttachToMaster(lift, false);
    hxActor* passing = Body<hxActor>(hxVec3(-1400, -300, 50), false);
    passing->physics->AssignClipMask(CONTENTS_BODY);   // nothing of the lift's solid
    const std::vector<hxEntity*> all = {actor, moveable, ghost, bound, passing};
    // A body pusher standing on the actor; its contents are a body's, which passing does clip.
    hxActor* walker = Body<hxActor>(hxVec3(-1000, -300, 50 + 72), true);
    ASSERT_TRUE(walker->physics->StandsOnEntity(actor->entityNumber));

    struct Case {
        hxEntity* pusher;
        int flags;
        std::vector<hxEntity*> kept;
    };
    const Case cases[] = {
        {lift, 0, {actor, moveable}},
        {lift, PUSH_MOVEABLES_ONLY, {moveable}},
        {walker, 0, {actor, moveable, passing}},
        {walker, PUSH_SKIP_GROUND, {moveable, passing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pusher == lift ? "lift" : "walker") << " flags " << c.flags);
        std::vector<hxEntity*> list = all;
        const int count =
            gameLocal.push.FilterPushable(list.data(), static_cast<int>(list.size()), c.flags, c.pusher);
        list.resize(count);
        EXPECT_EQ(list, c.kept);
    }
}

// With the clip-move flag the pusher first goes only as far as the world lets it.
TEST_F(PushSolverTest, AClippedMoveStopsAtTheCeiling) {
    const hxVec3 at(300, 0, LIFT_TOP);
    hxEntity* lift = Lift(at);
    lift->physics->AssignClipMask(CONTENTS_SOLID);
    struct Case {
        int flags;
        float fraction;   // about
    };
    const Case cases[] = {{0, 1.0f}, {PUSH_CLIP_MOVE, (CEILING - LIFT_TOP) / 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        hxTrace trace;
        gameLocal.push.PushTranslation(trace, lift, c.flags, at + hxVec3(0, 0, 100), hxVec3(0, 0, 100));
        EXPECT_NEAR(trace.fraction, c.fraction, 0.01f);
        if (c.flags != 0) {
            EXPECT_NEAR(trace.endPosition.z, CEILING, 0.5f);
        }
    }
}

TEST_F(PushSolverTest, AFullTableRefusesTheNextEntityWhichIsNotMoved) {
    TestCommon().editorActive = true;   // the game's error returns as a warning
    // Each slot reuse gives a new entity, so the table fills with entities that are gone.
    for (int i = 0; i < MAX_GENTITIES; i++) {
        hxEntity* passing = Spawn<hxEntity>();
        ASSERT_TRUE(gameLocal.push.SaveEntityPosition(passing));
        delete passing;
    }
    ASSERT_EQ(gameLocal.push.SavedCount(), MAX_GENTITIES);

    const hxVec3 at(0, 0, LIFT_TOP);
    hxEntity* lift = Lift(at);
    hxActor* rider = Body<hxActor>(at, true);
    const Raised r = Raise(lift, hxVec3(0, 0, 8));
    EXPECT_EQ(r.trace.fraction, 0.0f);
    EXPECT_EQ(r.newOrigin, at);
    EXPECT_EQ(rider->physics->OriginOf(0), at);
    EXPECT_EQ(gameLocal.push.SavedCount(), MAX_GENTITIES);
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_NE(TestCommon().warnings.back().find("more than MAX_GENTITIES pushed entities"), std::string::npos);
    TestCommon().editorActive = false;
}

}  // namespace
