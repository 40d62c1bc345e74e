// Impact, explosion and damage: bounce counts and bouncy surfaces (by hand and in flight), what
// it does to its owner, actors and damageable things, doors in a match, noclip players, the
// removal delays of splash and residual damage, touches, death and the impact entities.
#include "matchmod/Mover.h"
#include "matchmod/ai/AI.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"

#include <cmath>
#include <vector>

namespace {

// Gives projectiles contacts, touches and deaths and checks whether the flight ends, which state
// is left and what happens to the thing struck. Contact builds a trace by hand and Impact passes
// it to HandleImpactEx, so a surface or a target can be tried without flying to it; one test flies
// between the walls instead. DamageRecorder targets keep the damage calls and pushes they get.
// Delayed damage and removal are events, so a test moves the clock with ServiceAt to reach them
// and often puts it back for the next case. A service can free an ended projectile, so its end is
// read through a handle.
class ProjectileImpactTest : public ProjectileFixture {
protected:
    void SetUp() override {
        ProjectileFixture::SetUp();
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
    // A projectile in flight along +x from the origin at height 64.
    hxProjectile* Flying(std::vector<std::pair<std::string, std::string>> pairs, hxEntity* owner = nullptr) {
        // A fuse keeps the launch from taking a step, so the projectile is still at its start when
        // the test takes over, and 10 s is longer than these tests run. The list is a copy, so the
        // caller's pairs stay as they were.
        pairs.emplace_back("fuse", "10");
        return Fire(pairs, hxVec3(0, 0, 64), hxVec3(1, 0, 0), owner);
    }
    bool Impact(hxProjectile* p, const hxTrace& trace, const hxVec3& velocity = hxVec3(400, 0, 0)) {
        // Starts as true, so the check below passes only if the handler has written false itself.
        bool touched = true;
        const bool stopped = p->HandleImpactEx(trace, velocity, touched);
        EXPECT_FALSE(touched);
        return stopped;
    }
    // The centre of the 4-unit cube when its side touches the plain wall at 300.
    const hxVec3 wallPoint{WALL_X - 2.0f, 0.0f, 64.0f};
};

TEST_F(ProjectileImpactTest, BounceCountsOnPlainAndBouncySurfaces) {
    // On a plain surface a count of 2 goes to 1, then 0, and the third contact finds none left and
    // explodes. On the bouncy surface a count of 3 goes to 2, 1 and 0, and the fourth contact
    // turns it to -1, which means no limit. An explosion leaves the count alone, so the unlimited
    // row that detonates on the world still ends with -1.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        const char* material;
        std::vector<bool> stops;   // the answer to each contact in turn
        int bouncesLeft;           // after them
    } cases[] = {
        {"two bounces, then the third contact explodes", {{"bounce_count", "2"}}, nullptr, {false, false, true}, 0},
        {"unlimited", {{"bounce_count", "-1"}}, nullptr, std::vector<bool>(25, false), -1},
        {"unlimited, but the world detonates", {{"bounce_count", "-1"}, {"detonate_on_world", "1"}}, nullptr, {true},
         -1},
        {"none left on a bouncy surface bounces on without limit", {{"bounce_count", "0"}}, BOUNCY,
         std::vector<bool>(10, false), -1},
        {"a bouncy surface counts down", {{"bounce_count", "3"}}, BOUNCY, {false, false, false, false}, -1},
        {"detonate on bounce keeps a bouncy surface from saving it",
         {{"bounce_count", "0"}, {"detonate_on_bounce", "1"}}, BOUNCY, {true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* p = Flying(c.pairs);
        // The same contact is given again and again. Only the count and the state decide the
        // answer, so the projectile does not have to travel between contacts.
        const hxTrace contact = Contact(wallPoint, WORLD_ENTITY_NUM, c.material);
        for (size_t i = 0; i < c.stops.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Impact(p, contact), c.stops[i]);
        }
        EXPECT_EQ(p->bouncesLeft, c.bouncesLeft);
        // In these rows only the last contact can end the flight, so the last answer also tells
        // the final state.
        EXPECT_EQ(p->flightState, c.stops.back() ? hxProjectile::Exploded : hxProjectile::Launched);
        if (c.stops.back()) {
            EXPECT_TRUE(p->IsConcealed());
            // Once ended it takes every further contact as the end.
            EXPECT_TRUE(Impact(p, contact));
        }
        delete p;
    }
}

TEST_F(ProjectileImpactTest, InFlightItBouncesBetweenTheWallsUntilItsCountRunsOut) {
    // Off the plain wall (2 to 1), the bouncy one (1 to 0), and the plain wall ends it.
    hxProjectile* p = Fire({{"speed", "1000"}, {"bounce", "1"}, {"bounce_count", "2"}, {"fuse", "10"},
                            {"snd_ricochet", "ricochet"}},
                           hxVec3(0, 0, 64), hxVec3(1, 0, 0));
    const hxEntityHandle handle(p);
    std::vector<int> counts;
    // The path is about 298 + 596 + 596 units, or some 93 frames at 1000 units a second. The limit
    // of 200 frames stops a projectile that does not end, long before its fuse of 10 s.
    for (int frame = 0; frame < 200 && p->flightState == hxProjectile::Launched; frame++) {
        ASSERT_TRUE(Step(handle));
        // Keeps only the changes of the count, so the list does not depend on how many frames lie
        // between two walls.
        if (counts.empty() || counts.back() != p->bouncesLeft) counts.push_back(p->bouncesLeft);
    }
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(p->flightState, hxProjectile::Exploded);
    // It exploded on the plain wall, 8 units off it along the normal.
    EXPECT_NEAR(p->flightPhysics.OriginOf(0).x, WALL_X - 2.0f - 8.0f, 1.0f);
    // One sound for each of the two bounces and none for the contact that explodes it.
    EXPECT_EQ(SoundsNamed("ricochet"), 2);
    // A plain explosion on the server is removed at once.
    ServiceAt(gameLocal.gameTime);
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(ProjectileImpactTest, WhatItStrikesDecidesBetweenStoppingFlyingOnAndExploding) {
    using Recorder = DamageRecorder<hxActor>;
    Recorder* owner = BodyAt<Recorder>(hxVec3(-200, 0, 64));
    owner->SetFlag(EF_TAKEDAMAGE, true);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        bool strikesOwner;
        bool actor;
        bool takesDamage;
        bool stops;
        int hits;
        int state;
    } cases[] = {
        {"its owner", {{"def_damage", "damage_direct"}}, true, true, true, true, 0, hxProjectile::Launched},
        {"an actor, without detonating on actors", {{"def_damage", "damage_direct"}}, false, true, true, false, 0,
         hxProjectile::Launched},
        {"an actor it detonates on", {{"def_damage", "damage_direct"}, {"detonate_on_actor", "1"}}, false, true, true,
         true, 1, hxProjectile::Exploded},
        {"a damageable thing", {{"def_damage", "damage_direct"}}, false, false, true, true, 1,
         hxProjectile::Exploded},
        {"a thing that takes no damage bounces", {{"def_damage", "damage_direct"}}, false, false, false, false, 0,
         hxProjectile::Launched},
    };
    // The targets stay in the world until the test ends, so each row puts its own 100 units
    // further along.
    float y = 100.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxEntity* struck;
        if (c.strikesOwner) {
            struck = owner;
        } else if (c.actor) {
            struck = BodyAt<Recorder>(hxVec3(200, y, 64));
        } else {
            struck = BodyAt<DamageRecorder<hxEntity>>(hxVec3(200, y, 64));
        }
        y += 100.0f;
        struck->SetFlag(EF_TAKEDAMAGE, c.takesDamage);
        // The owner is shared by the rows, so its hits are compared with the number before the
        // impact; the other targets are new in their row and start from none.
        const size_t ownerHits = owner->hits.size();
        hxProjectile* p = Flying(c.pairs, owner);
        // The contact point is on the wall, away from the target. What was struck is taken from
        // the entity number in the trace.
        EXPECT_EQ(Impact(p, Contact(wallPoint, struck->entityNumber)), c.stops);
        EXPECT_EQ(p->flightState, c.state);
        // The two recorders are separate classes without a common recorder base, so both casts are
        // tried and one of them gives the hits.
        const auto* asActor = dynamic_cast<Recorder*>(struck);
        const auto* asThing = dynamic_cast<DamageRecorder<hxEntity>*>(struck);
        const auto& hits = asActor != nullptr ? asActor->hits : asThing->hits;
        // Striking the owner answers that the flight stops, yet the projectile stays launched and
        // the owner gets neither damage nor a push.
        if (c.strikesOwner) {
            EXPECT_EQ(owner->hits.size(), ownerHits);
            EXPECT_EQ(owner->pushes, 0);
        } else {
            ASSERT_EQ(int(hits.size()), c.hits);
            if (c.hits > 0) {
                EXPECT_EQ(hits[0].def, "damage_direct");
                EXPECT_EQ(hits[0].inflictor, p);
                EXPECT_EQ(hits[0].attacker, owner);
                EXPECT_EQ(hits[0].location, -1);
            }
            // The push comes before the decision, whatever it is.
            EXPECT_EQ(asActor != nullptr ? asActor->pushes : asThing->pushes, 1);
        }
        delete p;
    }
}

TEST_F(ProjectileImpactTest, ANoDamageSurfaceKeepsATargetFromBeingHurt) {
    materials.Define("textures/nodamage_body", "{ solid nodamage }");
    auto* thing = BodyAt<DamageRecorder<hxEntity>>(hxVec3(200, 0, 64));
    thing->SetFlag(EF_TAKEDAMAGE, true);
    hxProjectile* p = Flying({{"def_damage", "damage_direct"}});
    // The target could be hurt and there is a damage definition, but the surface rules it out, so
    // the contact is handled as a bounce.
    EXPECT_FALSE(Impact(p, Contact(wallPoint, thing->entityNumber, "textures/nodamage_body")));
    EXPECT_TRUE(thing->hits.empty());
    EXPECT_EQ(p->flightState, hxProjectile::Launched);
    delete p;
}

TEST_F(ProjectileImpactTest, ANoImpactSurfaceRemovesItAndANoclipPlayerLetsItPass) {
    hxProjectile* p = Flying({});
    const hxEntityHandle handle(p);
    // The answer is to stop, but the state stays launched: the projectile is taken away without an
    // explosion or a fizzle. The removal is an event, so it is gone only after the next service.
    EXPECT_TRUE(Impact(p, Contact(wallPoint, WORLD_ENTITY_NUM, "textures/noimpact")));
    EXPECT_EQ(p->flightState, hxProjectile::Launched);
    ServiceAt(gameLocal.gameTime);
    EXPECT_EQ(handle.GetEntity(), nullptr);

    hxPlayer* player = SpawnPlayer(hxVec3(200, 0, 0));
    ASSERT_NE(player, nullptr);
    player->noclip = true;
    hxProjectile* q = Flying({{"def_damage", "damage_direct"}});
    const hxEntityHandle qHandle(q);
    // The message looked for below is printed with developer on. The cvar is turned off again at
    // once, so later checks are not affected.
    developer.SetInteger(1);
    EXPECT_TRUE(Impact(q, Contact(wallPoint, player->entityNumber)));
    developer.SetInteger(0);
    EXPECT_NE(TestCommon().printed.find("Projectile collision no impact"), std::string::npos);
    EXPECT_EQ(q->flightState, hxProjectile::Launched);
    ServiceAt(gameLocal.gameTime);
    EXPECT_EQ(qHandle.GetEntity(), nullptr);
}

TEST_F(ProjectileImpactTest, InAMatchItOpensTheClosedDoorsItStrikes) {
    struct Case {
        const char* what;
        bool multiplayer;
        const char* noTouch;
        int state;   // the door's before
        bool activated;
    } cases[] = {
        {"closed", true, "0", BINARY_AT_FIRST, true},
        {"outside a match", false, "0", BINARY_AT_FIRST, false},
        {"no touch", true, "1", BINARY_AT_FIRST, false},
        {"already open", true, "0", BINARY_AT_SECOND, false},
    };
    float y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        hxDoor* door = BodyAt<hxDoor>(hxVec3(200, y, 64), {{"no_touch", c.noTouch}});
        y += 100.0f;
        // Set by hand after the spawn, so a door can be tried as open without running its
        // movement.
        door->moverState = c.state;
        hxProjectile* p = Flying({});
        // The projectile bounces off the door in all four rows, whether or not it opens it.
        EXPECT_FALSE(Impact(p, Contact(wallPoint, door->entityNumber)));
        // Activated: the door takes the projectile as its activator and schedules its opening.
        EXPECT_EQ(door->activatedBy.GetEntity() == p, c.activated);
        EXPECT_EQ(door->openPending, c.activated);
        // The opening is only scheduled at this point. No event has been run, so the door has not
        // begun to move.
        EXPECT_EQ(door->moverState, c.state);
        delete p;
    }
    gameLocal.isMultiplayer = false;
}

TEST_F(ProjectileImpactTest, SplashAndResidualDamageKeepTheExplodedProjectile) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        int removeMs;
        // A splash delay of 0.5 s gives a hit at 500 ms, and the projectile goes 100 ms later. The
        // residual damage starts after 1 s and comes again at 2 s; at 3 s the projectile is
        // removed and there is no third hit.
        std::vector<int> hitTimes;   // the radius damage reaching the target, ms after the explosion
    } cases[] = {
        {"splash at once", {{"def_splash_damage", "damage_splash"}, {"detonate_on_world", "1"}}, 0, {0}},
        {"delayed splash",
         {{"def_splash_damage", "damage_splash"}, {"delay_splash", "0.5"}, {"detonate_on_world", "1"}},
         600,
         {500}},
        {"residual",
         {{"def_residual_damage", "damage_residual"}, {"delay_residual", "1"}, {"residual_time", "3"},
          {"detonate_on_world", "1"}},
         3000,
         {1000, 2000}},
    };
    float y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* near = BodyAt<DamageRecorder<hxEntity>>(hxVec3(WALL_X - 50, y, 64));
        near->SetFlag(EF_TAKEDAMAGE, true);
        hxProjectile* p = Flying(c.pairs);
        // The damage spreads from the projectile and not from the contact, so it is moved next to
        // the wall first. That puts it 40 units from the target, well inside the radius of 200.
        p->flightPhysics.PlaceOrigin(hxVec3(WALL_X - 10, y, 64));
        // 1000 units between the rows keep the earlier targets outside the radius of the next
        // explosion.
        y += 1000.0f;
        const hxEntityHandle handle(p);
        const int exploded = gameLocal.gameTime;
        // The row's position was already moved on above, so the 1000 is taken off again.
        EXPECT_TRUE(Impact(p, Contact(hxVec3(WALL_X - 2, y - 1000.0f, 64))));
        std::vector<int> times;
        for (int t = 0; t < c.removeMs + 16 && handle.GetEntity() != nullptr; t += 4) {
            const size_t before = near->hits.size();
            if (t > 0) ServiceAt(exploded + t);
            // Damage dealt by the impact itself is there before the loop starts, so at 0 any hit
            // counts; later only an increase does.
            if (near->hits.size() != before || (t == 0 && before > 0)) times.push_back(t);
            // The last step before the removal, where the projectile still has to exist. With a
            // delay of 0 no step matches and the check is skipped.
            if (t == c.removeMs - 4) {
                EXPECT_NE(handle.GetEntity(), nullptr);
            }
        }
        EXPECT_EQ(handle.GetEntity(), nullptr);
        // Removed on the first service at or after the delay.
        ServiceAt(exploded + c.removeMs);
        EXPECT_EQ(times, c.hitTimes);
        for (const auto& hit : near->hits) EXPECT_EQ(hit.inflictor, p);
        // The clock goes back to the moment of the explosion for the next row.
        gameLocal.gameTime = exploded;
    }
}

TEST_F(ProjectileImpactTest, TouchesFromAnythingButTheOwnerExplodeIt) {
    struct Case {
        const char* what;
        bool predicted;
        bool fromOwner;
        int state;
    } cases[] = {
        {"owner", false, true, hxProjectile::Launched},
        {"other", false, false, hxProjectile::Exploded},
        {"other, predicted", true, false, hxProjectile::ExplodedPredicted},
    };
    cvarSystem->SetCVarInteger("net_serverSnapshotDelay", 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Prediction changes the state a touch leaves: a predicted projectile goes to
        // ExplodedPredicted, another one to Exploded.
        g_predictedProjectiles.SetInteger(c.predicted ? 1 : 0);
        hxEntity* owner = BodyAt<hxEntity>(hxVec3(-200, 0, 64));
        hxEntity* other = BodyAt<hxEntity>(hxVec3(-200, 100, 64));
        hxProjectile* p = Flying({}, owner);
        hxTrace unused{};
        p->ProcessEvent(&EV_Touch, c.fromOwner ? owner : other, static_cast<const hxTrace*>(&unused));
        EXPECT_EQ(p->flightState, c.state);
        // A touch by the owner has to leave no trace at all, so the impact effect must not have
        // been shown either.
        EXPECT_EQ(p->impactEffectShown, !c.fromOwner);
        delete p;
    }
    // A hidden projectile is touched by nothing.
    g_predictedProjectiles.SetInteger(0);
    hxProjectile* hidden = Flying({});
    hidden->Conceal();
    hxTrace unused{};
    hidden->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(nullptr), static_cast<const hxTrace*>(&unused));
    EXPECT_EQ(hidden->flightState, hxProjectile::Launched);
    // A vanished owner is a missing toucher: still nothing.
    hxEntity* gone = BodyAt<hxEntity>(hxVec3(-200, 0, 64));
    hxProjectile* orphan = Flying({}, gone);
    // The owner is deleted after the launch, so the projectile had an owner that no longer
    // resolves. That is not the same as being launched without one.
    delete gone;
    orphan->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(nullptr), static_cast<const hxTrace*>(&unused));
    EXPECT_EQ(orphan->flightState, hxProjectile::Launched);
    delete hidden;
    delete orphan;
}

TEST_F(ProjectileImpactTest, KillingItFizzlesOrExplodesAndAClientLeavesItToTheServer) {
    struct Case {
        const char* what;
        const char* onDeath;
        bool client;
        int state;
    } cases[] = {
        {"fizzles", "0", false, hxProjectile::Fizzled},
        {"explodes", "1", false, hxProjectile::Exploded},
        {"client does not fizzle it", "0", true, hxProjectile::Launched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hxProjectile* p = Flying({{"detonate_on_death", c.onDeath}, {"remove_time", "300"}});
        const hxEntityHandle handle(p);
        const int killed = gameLocal.gameTime;
        // Set only around the kill, because the launch before it has to run as on the server.
        gameLocal.isClient = c.client;
        p->OnKilled(nullptr, nullptr, 10, hxVec3(1, 0, 0), -1);
        gameLocal.isClient = false;
        EXPECT_EQ(p->flightState, c.state);
        if (c.state == hxProjectile::Fizzled) {
            // The fizzled projectile stops where it is and waits out its remove_time of 300 ms,
            // counted from the kill.
            EXPECT_TRUE(p->flightPhysics.IsResting());
            ServiceAt(killed + 299);
            EXPECT_NE(handle.GetEntity(), nullptr);
            ServiceAt(killed + 300);
            EXPECT_EQ(handle.GetEntity(), nullptr);
        } else {
            // No event has been run in these rows, so the projectile still exists and the test has
            // to delete it.
            delete p;
        }
        gameLocal.gameTime = killed;
    }
}

TEST_F(ProjectileImpactTest, ImpactEntitiesLeaveEvenlyRoundTheNormal) {
    decls.DefineEntity("projectile_shard",
                       {{"classname", "projectile_shard"}, {"spawnclass", "hxProjectile"}, {"mins", "-1 -1 -1"}, {"maxs", "1 1 1"}, {"speed", "100"},
                        {"fuse", "5"}});
    hxEntity* owner = BodyAt<hxEntity>(hxVec3(-200, 0, 64));
    // With ieSlicePercentage at 0 the three slices of 120 degrees get no random part, so one draw
    // for the first angle settles all the directions.
    hxProjectile* p = Flying({{"def_impactEntity", "projectile_shard"}, {"numImpactEntities", "3"},
                              {"ieSlicePercentage", "0"}, {"detonate_on_world", "1"}},
                             owner);
    // Seeded after the projectile is in flight, because its launch takes draws of its own.
    gameLocal.random.SetSeed(777);
    hxRandom draws(777);
    // Scales a draw from 0 to 32767 to whole degrees from 0 to 360: 16384 gives 180.
    const int base = static_cast<int>((int64_t(draws.RandomInt()) * 361) >> 15);

    // Striking at 45 degrees down: the frame is u = (0, 0, -1), r = (0, 1, 0) about n = (-1, 0, 0).
    EXPECT_TRUE(Impact(p, Contact(wallPoint), hxVec3(400, 0, -400)));

    std::vector<hxProjectile*> shards;
    for (hxEntity* e = gameLocal.spawnedEntities.First(); e != nullptr; e = e->spawnNode.NextOwner()) {
        // Collects every projectile but the one that struck. The list is taken in spawn order,
        // which the angle check below relies on to match shard i with slice i.
        if (e != p && e->IsType(hxProjectile::Type)) shards.push_back(static_cast<hxProjectile*>(e));
    }
    ASSERT_EQ(shards.size(), 3u);
    for (size_t i = 0; i < shards.size(); i++) {
        SCOPED_TRACE(i);
        hxProjectile* shard = shards[i];
        EXPECT_EQ(shard->flightState, hxProjectile::Launched);
        // The shards belong to the owner of the projectile that struck and not to that projectile.
        EXPECT_EQ(shard->OwnerEntity(), owner);
        // Wraps past the full circle: a base of 300 puts the second shard at 420, which is 60.
        const int yaw = (base + 120 * static_cast<int>(i)) % 360;
        const float yr = float(yaw) * hxMath::DEG_TO_RAD;
        // A yaw of 0 goes on down the wall, the way the shot was sliding, and a yaw of 90 goes
        // along +y.
        const hxVec3 expected = hxVec3(0, 0, -1) * std::cos(yr) + hxVec3(0, 1, 0) * std::sin(yr);
        const hxVec3 velocity = shard->flightPhysics.LinearVelocityOf(0);
        EXPECT_NEAR(velocity.y, 100.0f * expected.y + 0.01f * 0.0f, 1e-2f);
        EXPECT_NEAR(velocity.z, 100.0f * expected.z, 1e-2f);
        // The only motion off the wall is a hundredth of a unit a second along the normal, so the
        // shards leave almost flat to the surface.
        EXPECT_NEAR(velocity.x, -0.01f, 1e-4f);
        // From 10 units off the surface.
        EXPECT_NEAR(shard->launchOrigin.x, wallPoint.x - 10.0f, 1e-3f);
    }
    for (hxProjectile* shard : shards) delete shard;
    delete p;
}

TEST_F(ProjectileImpactTest, EmittedDamagePulsesInFlightPassingItselfUntilItExplodes) {
    // The target is 40 units from the projectile's start. The loop below runs only events, so the
    // projectile does not move and the distance stays the same.
    auto* near = BodyAt<DamageRecorder<hxEntity>>(hxVec3(100, 0, 64));
    near->SetFlag(EF_TAKEDAMAGE, true);
    const int launched = gameLocal.gameTime;
    hxProjectile* p = Fire({{"def_emit_damage", "damage_residual"}, {"delay_emit_damage", "0.2"},
                            {"wait_emit_damage", "0.1"}, {"fuse", "10"}, {"detonate_on_world", "1"}},
                           hxVec3(60, 0, 64), hxVec3(1, 0, 0));
    std::vector<int> times;
    for (int t = 4; t <= 800; t += 4) {
        const size_t before = near->hits.size();
        ServiceAt(launched + t);
        if (near->hits.size() != before) times.push_back(t);
        // Just after the third pulse. The loop goes on to 800 ms, so a pulse at 700 would be
        // caught if the explosion did not stop them.
        if (t == 520) {
            EXPECT_TRUE(Impact(p, Contact(wallPoint)));
        }
    }
    // The first pulse comes after the 0.1 s of wait_emit_damage, the following ones 0.2 s apart as
    // delay_emit_damage says.
    EXPECT_EQ(times, (std::vector<int>{100, 300, 500}));
    for (const auto& hit : near->hits) {
        EXPECT_EQ(hit.inflictor, p);
    }
}

TEST_F(ProjectileImpactTest, ATriggerContactOnTheServerTurnsItAndLiftsIt) {
    hxProjectile* p = Flying({{"detonate_on_world", "1"}});
    p->flightPhysics.AssignLinearVelocity(hxVec3(300, 40, -20));
    hxTrace trigger = Contact(hxVec3(100, 0, 64));
    trigger.contact.contents = CONTENTS_TRIGGER;
    // With the velocity (300, 40, -20) set above, n.v is -40, which gives 40 for x. The tangent t
    // is (-1, 0, 0), so t.v gives -300 for y, and z keeps its -20.
    trigger.contact.normal = hxVec3(0, -1, 0);
    const hxVec3 before = p->flightPhysics.OriginOf(0);
    // Moves the clock away from the launch, so that a launch time reset by the trigger can be told
    // from the original one.
    gameLocal.gameTime += 48;
    EXPECT_FALSE(Impact(p, trigger));
    // (-(n.v), t.v, v.z) with t = (n.y, -n.x, 0).
    EXPECT_EQ(p->flightPhysics.LinearVelocityOf(0), hxVec3(40, -300, -20));
    EXPECT_EQ(p->flightPhysics.OriginOf(0), before + hxVec3(0, 0, 32));
    EXPECT_EQ(p->launchTime, gameLocal.gameTime);
    // The new launch origin is taken after the lift of 32 units.
    EXPECT_EQ(p->launchOrigin, p->flightPhysics.OriginOf(0));
    EXPECT_NEAR(p->launchDir.Length(), 1.0f, 1e-6f);
    EXPECT_EQ(p->flightState, hxProjectile::Launched);
    // Solid with the trigger: it goes on to the impact.
    trigger.contact.contents = CONTENTS_TRIGGER | CONTENTS_SOLID;
    EXPECT_TRUE(Impact(p, trigger));
    EXPECT_EQ(p->flightState, hxProjectile::Exploded);
    delete p;
}

TEST_F(ProjectileImpactTest, APredictedExplosionWaitsForTheClientsAndBindsWhenAsked) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> pairs;
        bool predicted;
        int removeMs;
    } cases[] = {
        {"plain", {}, false, 0},
        {"predicted: a frame and a snapshot", {}, true, FRAME_MSEC + 50},
        {"predicted: its own time", {{"detonate_remove_time", "100"}}, true, 100},
        {"not predicted: its own time unused", {{"detonate_remove_time", "100"}}, false, 0},
    };
    // A predicted explosion without its own time stays for one frame plus this delay: 16 + 50 = 66
    // ms. Without prediction the delay plays no part.
    cvarSystem->SetCVarInteger("net_serverSnapshotDelay", 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_predictedProjectiles.SetInteger(c.predicted ? 1 : 0);
        auto pairs = c.pairs;
        pairs.emplace_back("detonate_on_world", "1");
        hxProjectile* p = Flying(pairs);
        const hxEntityHandle handle(p);
        const int exploded = gameLocal.gameTime;
        EXPECT_TRUE(Impact(p, Contact(wallPoint)));
        // On an impact a predicted projectile leaves the detonation to those predicting it.
        EXPECT_EQ(p->flightState, c.predicted ? hxProjectile::ExplodedPredicted : hxProjectile::Exploded);
        // A delay of 0 has no earlier millisecond at which the projectile should still exist.
        if (c.removeMs > 0) {
            ServiceAt(exploded + c.removeMs - 1);
            EXPECT_NE(handle.GetEntity(), nullptr);
        }
        ServiceAt(exploded + c.removeMs);
        EXPECT_EQ(handle.GetEntity(), nullptr);
        gameLocal.gameTime = exploded;
    }
    g_predictedProjectiles.SetInteger(0);

    hxEntity* crate = BodyAt<hxEntity>(hxVec3(WALL_X - 20, 0, 64));
    crate->SetFlag(EF_TAKEDAMAGE, true);
    // The crate takes damage, so the strike ends the flight, and the projectile is then attached
    // to the crate it struck.
    hxProjectile* sticky = Flying({{"bindOnImpact", "1"}});
    EXPECT_TRUE(Impact(sticky, Contact(wallPoint, crate->entityNumber)));
    EXPECT_EQ(sticky->AttachMaster(), crate);
    delete sticky;
}

TEST_F(ProjectileImpactTest, APlayersHitsOnActorsAreCountedForItsWeaponAndItsAccuracy) {
    hxPlayer* shooter = SpawnPlayer(hxVec3(-200, 0, 0));
    ASSERT_NE(shooter, nullptr);
    struct Case {
        const char* what;
        bool ai;
        int projectileHits;   // the shooter's count of projectiles that struck an AI
    } cases[] = {{"an AI", true, 1}, {"another actor", false, 0}};
    float y = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two recorder types are unrelated to each other, so both sides are cast to the actor
        // class they share.
        hxActor* target = c.ai ? static_cast<hxActor*>(BodyAt<DamageRecorder<hxAI>>(hxVec3(200, y, 64)))
                               : static_cast<hxActor*>(BodyAt<DamageRecorder<hxActor>>(hxVec3(200, y, 64)));
        y += 100.0f;
        target->SetFlag(EF_TAKEDAMAGE, true);
        // Both counters run on through the rows, so the test compares them with their values
        // before the impact.
        const int weaponHits = gameLocal.multiplayerGame.weaponHits;
        const int fromShooter = shooter->projectileHits;
        hxProjectile* p = Flying({{"def_damage", "damage_direct"}, {"detonate_on_actor", "1"}}, shooter);
        p->statWeaponIndex = 3;
        EXPECT_TRUE(Impact(p, Contact(wallPoint, target->entityNumber)));
        // The weapon hit is counted for any actor struck, while the shooter's own projectile count
        // goes up only for an AI.
        EXPECT_EQ(gameLocal.multiplayerGame.weaponHits, weaponHits + 1);
        EXPECT_EQ(p->actorHits, 1);
        EXPECT_EQ(shooter->projectileHits, fromShooter + c.projectileHits);
        delete p;
    }
}

}  // namespace
