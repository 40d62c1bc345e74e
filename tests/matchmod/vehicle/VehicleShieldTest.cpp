// A vehicle's damage rules: the shield in front of health, god-mode and non-lethal hits,
// undying, death, recharge and regeneration, the hazard and locked-exit warnings and the
// incoming-missile list.
#include "matchmod/game/GameCvars.h"
#include "collision/CollisionModel.h"
#include "matchmod/mapents/Moveable.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehicleRigid.h"
#include "tests/matchmod/actor/ActorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Drives a vehicle's damage, shield, recharge, warning and crash rules with fixed numbers and a
// clock set by hand. Tests spawn a vehicle with 100 health, put a plain actor in seat 0 where a
// rule depends on someone being aboard, apply a hit, crash or update, and compare the fields
// afterwards. Whether the seat is filled decides if the shield counts, so the rider has to be
// seated before the hit. Time moves only when a test assigns gameLocal.gameTime, and the expected
// stamps and durations are worked out from the starting value of 10000.
class VehicleShieldTest : public ActorFixture {
protected:
    // Each damage definition differs from the plain 30 by one key or by its amount, so a changed
    // result points to that key. The clock starts at 10000, which keeps a stamp taken now distinct
    // from 0.
    void SetUp() override {
        ActorFixture::SetUp();
        decls.DefineEntity("vehicle_ai_null_position", {});
        decls.DefineEntity("seat_plain", {});
        decls.DefineEntity("damage_30", {{"damage", "30"}});
        decls.DefineEntity("damage_15_soft", {{"damage", "15"}, {"nonLethal", "1"}});
        decls.DefineEntity("damage_30_through", {{"damage", "30"}, {"noShields", "1"}});
        decls.DefineEntity("damage_30_nogod", {{"damage", "30"}, {"noGod", "1"}});
        decls.DefineEntity("damage_ignored", {{"damage", "30"}, {"ignore_vehicles", "1"}});
        decls.DefineEntity("damage_huge", {{"damage", "5000"}});
        gameLocal.gameTime = 10000;
    }
    // The console variable is global and would otherwise carry over into the next test.
    void TearDown() override {
        g_forceUndying.SetInteger(0);
        ActorFixture::TearDown();
    }
    // Keeps a destroyed vehicle in the world, since the tests read its health and flags after
    // lethal hits.
    wzVehicle* Vehicle(std::initializer_list<std::pair<const char*, const char*>> more = {}) {
        gameLocal.spawnArgs.Set("def_position", "seat_plain");
        gameLocal.spawnArgs.Set("name", "buggy");
        gameLocal.spawnArgs.Set("health", "100");
        gameLocal.spawnArgs.Set("remove_on_death", "0");
        return Spawn<wzVehicle>(more);
    }
    // Creates a plain hxActor, not a player, so rules that ask for a player aboard do not apply to
    // it. Its health of 50 lets a test see whether it died with the vehicle.
    hxActor* Rider(const char* name) {
        gameLocal.spawnArgs.Set("name", name);
        hxActor* a = Spawn<hxActor>();
        a->health = 50;
        return a;
    }
    // Hits without inflictor or attacker, so the result depends on the definition, the scale and
    // the vehicle's own state.
    static void Hit(wzVehicle* v, const char* def, float scale = 1.0f) {
        v->ReceiveDamage(nullptr, nullptr, hxVec3(1.0f, 0.0f, 0.0f), def, scale, 0);
    }
};

// The first hit of 30 fits into the shield: 50 - 30 = 20. The second uses up the remaining 20 and
// passes 10 on to health: 100 - 10 = 90.
TEST_F(VehicleShieldTest, TheShieldTakesHitsFirstWhileSomeoneIsAboard) {
    wzVehicle* v = Vehicle({{"shieldHealth", "50"}});
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->AddDriver(0, Rider("a")), 0);
    Hit(v, "damage_30");
    EXPECT_EQ(v->CurrentShield(), 20);
    EXPECT_EQ(v->health, 100);
    Hit(v, "damage_30");
    EXPECT_EQ(v->CurrentShield(), 0);
    EXPECT_EQ(v->health, 90);
    EXPECT_EQ(v->lastDamageTime, 10000);
}

// Runs one hit per row on a new vehicle and compares health, shield and the total held back by god
// mode. At most one of the three changes in any row.
TEST_F(VehicleShieldTest, WhatPassesTheShieldAndWhatReachesHealth) {
    struct Case {
        const char* def;
        bool aboard;
        bool godAboard;
        int health;
        int shield;
        int godTotal;
    };
    // For a god-mode rider, the hit that skips the shield adds its 30 to the god total and costs
    // nothing. The "noGod" hit adds nothing to that total but is still taken by the shield: 50 -
    // 30 = 20.
    const Case cases[] = {
        {"damage_30", false, false, 70, 50, 0},          // nobody aboard: no shield at all
        {"damage_30_through", true, false, 70, 50, 0},   // "noShields"
        {"damage_30_through", true, true, 100, 50, 30},  // a god-mode player aboard
        {"damage_30_nogod", true, true, 100, 20, 0},     // "noGod", but the shield still holds
        {"damage_ignored", true, false, 100, 50, 0},
        {"no_such_damage", true, false, 100, 50, 0},
    };
    for (const Case& c : cases) {
        wzVehicle* v = Vehicle({{"shieldHealth", "50"}});
        ASSERT_NE(v, nullptr);
        hxActor* a = Rider("a");
        if (c.aboard) {
            ASSERT_EQ(v->AddDriver(0, a), 0);
        }
        // The rider is no player, so the flag is set on the vehicle directly to stand for one in
        // god mode.
        if (c.godAboard) v->stateFlags |= wzVehicle::VS_GOD_MODE_ABOARD;
        Hit(v, c.def);
        EXPECT_EQ(v->health, c.health) << c.def;
        EXPECT_EQ(v->CurrentShield(), c.shield) << c.def;
        EXPECT_EQ(v->godDamageTotal, c.godTotal) << c.def;
        delete a;
        delete v;
    }
    // An unknown definition changes no value but does leave a warning. It is checked once, after
    // the loop, because a single row asks for that name.
    EXPECT_TRUE(Warned("Unknown damageDef 'no_such_damage'"));
}

// First checks the floor for non-lethal damage, then a death with the undying setting on and an AI
// in the seat.
TEST_F(VehicleShieldTest, NonLethalLeavesOneAndLethalKills) {
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    v->health = 10;
    Hit(v, "damage_15_soft");
    // 10 - 15 would be -5, but a non-lethal hit stops at 1 and does not start the dying state.
    EXPECT_EQ(v->health, 1);
    EXPECT_EQ(v->controlFlags & wzVehicle::VC_DYING, 0);

    // Undying protects only a vehicle with a player aboard: an AI rider dies with it.
    g_forceUndying.SetInteger(1);
    hxActor* a = Rider("a");
    ASSERT_TRUE(a->vehicleSeat.SeatIn(v, a));
    // Locked on purpose: after the death RefusesExit must be false and the seat empty, so dying
    // has to override the lock.
    v->Lock();
    Hit(v, "damage_huge");
    // The plain result would be 1 - 5000 = -4999. Health is held at a lower limit of -999.
    EXPECT_EQ(v->health, -999);
    EXPECT_NE(v->controlFlags & wzVehicle::VC_DYING, 0);
    EXPECT_FALSE(v->RefusesExit());
    EXPECT_EQ(a->health, 0);
    EXPECT_EQ(v->Position(0).Driver(), nullptr);
}

// Checks both refills by their computed length and by values read along the way. The health run
// starts at 23000, when the shield run has just ended.
TEST_F(VehicleShieldTest, RechargeAndRegenerationRunTheirLength) {
    wzVehicle* v = Vehicle({{"shieldHealth", "100"}, {"shieldRegenTime", "4"}, {"healthRegenRate", "20"}});
    ASSERT_NE(v, nullptr);
    v->SetShield(25);
    // Puts the last hit 20 seconds back, so recent damage can't hold up the recharge.
    v->lastDamageTime = 0;
    gameLocal.gameTime = 20000;
    v->RechargeShield();
    // shieldRegenTime is the time in seconds for a full shield. With 75 of 100 missing, the run
    // takes three quarters of 4 seconds, or 3000 ms.
    EXPECT_FLOAT_EQ(v->shield.duration, 3000.0f);
    gameLocal.gameTime = 23000;
    EXPECT_EQ(v->CurrentShield(), 100);

    v->health = 40;
    v->RegenerateHealth();
    // healthRegenRate is points per second: the missing 60 at 20 per second take 3000 ms.
    EXPECT_FLOAT_EQ(v->healthRegen.duration, 3000.0f);
    gameLocal.gameTime = 24500;
    v->RegenerateHealth();
    // 24500 is 1500 ms into the 3000 ms run, so half of the missing 60 is back: 40 + 30 = 70.
    EXPECT_EQ(v->health, 70);
    // The last frame of the run is all but full; the first frame after it ends it at full.
    gameLocal.gameTime = 25984;
    v->RegenerateHealth();
    // 2984 of 3000 ms give about 99.7, which may be cut to 99 as a whole number, hence the lower
    // bound instead of an exact value.
    EXPECT_GE(v->health, 99);
    gameLocal.gameTime = 26000;
    v->RegenerateHealth();
    EXPECT_EQ(v->health, 100);
}

// Tests both warnings exactly on their 5000 ms limit and 1 ms past it. The limit itself still
// counts as inside.
TEST_F(VehicleShieldTest, HazardAndLockedWarningsKeepTheirPace) {
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    v->WarnHazard();
    EXPECT_TRUE(v->RefusesExit());
    gameLocal.gameTime = 13000;
    v->WarnHazard();
    // A repeated hazard warning moves the stamp forward, so the 5000 ms count from the latest one:
    // 13000 + 5000 = 18000 still holds, and 18001 clears it.
    EXPECT_EQ(v->hazardTime, 13000);
    gameLocal.gameTime = 18000;
    v->ClearHazard();
    EXPECT_EQ(v->hazardTime, 13000);
    gameLocal.gameTime = 18001;
    v->ClearHazard();
    EXPECT_EQ(v->hazardTime, 0);
    EXPECT_FALSE(v->RefusesExit());

    v->lockedWarningTime = 0;
    gameLocal.gameTime = 20000;
    v->WarnLocked();
    EXPECT_EQ(v->lockedWarningTime, 20000);
    gameLocal.gameTime = 25000;
    v->WarnLocked();
    // Unlike the hazard stamp, this one stays put while the warning is too recent. If it moved
    // with each call, steady attempts to leave would put off the next warning without end.
    EXPECT_EQ(v->lockedWarningTime, 20000);
    gameLocal.gameTime = 25001;
    v->WarnLocked();
    EXPECT_EQ(v->lockedWarningTime, 25001);
}

// Any entity serves as a threat here, so two riders stand in for missiles. The warning flag has to
// stay up until the last of them is gone.
TEST_F(VehicleShieldTest, TheMissileWarningLastsWhileAThreatLives) {
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    hxActor* first = Rider("first");
    hxActor* second = Rider("second");
    // A null threat is ignored: three calls leave two entries.
    v->NoteGuidedThreat(nullptr);
    v->NoteGuidedThreat(first);
    v->NoteGuidedThreat(second);
    ASSERT_EQ(v->guidedThreats.size(), 2u);
    EXPECT_EQ(v->guidedThreats[0].GetEntity(), second);   // newest first
    v->UpdateGuidedThreats();
    EXPECT_NE(v->controlFlags & wzVehicle::VC_MISSILE_THREAT, 0);
    delete first;
    // The list holds entity handles, so deleting an actor does not leave a dangling pointer. Its
    // entry is dropped by the next update, which also decides the flag anew.
    v->UpdateGuidedThreats();
    EXPECT_EQ(v->guidedThreats.size(), 1u);
    EXPECT_NE(v->controlFlags & wzVehicle::VC_MISSILE_THREAT, 0);
    delete second;
    v->UpdateGuidedThreats();
    EXPECT_TRUE(v->guidedThreats.empty());
    EXPECT_EQ(v->controlFlags & wzVehicle::VC_MISSILE_THREAT, 0);
}

// An electrical hit at the stalling amount must not stall a vehicle that has just an AI aboard.
// The restart event is then tested by itself.
TEST_F(VehicleShieldTest, AStallLastsUntilItsRestartWithAPlayerAboardOnly) {
    decls.DefineEntity("damage_shock", {{"damage", "20"}, {"filter", "electrical"}});
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->AddDriver(0, Rider("a")), 0);
    Hit(v, "damage_shock");
    EXPECT_EQ(v->statusFlags & wzVehicle::VT_STALLED, 0);   // an AI aboard: no warning, no stall
    // Set by hand because the hit above did not stall the vehicle, and the event needs a stall to
    // end.
    v->statusFlags |= wzVehicle::VT_STALLED;
    ASSERT_TRUE(v->ProcessEvent(hxEventDef::FindEvent("<StalledRestart>"), 0, 0));
    EXPECT_EQ(v->statusFlags & wzVehicle::VT_STALLED, 0);
}

}  // namespace

namespace {

// Walks the shield's clip model through its conditions: no model without shield keys, unlinked
// with an empty seat, linked with a rider, and unlinked again once the shield is at 0.
TEST_F(VehicleShieldTest, TheShieldShapeStandsInWhileItHoldsAndSomeoneIsAboard) {
    wzVehicle* bare = Vehicle();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->shieldModel, nullptr);
    wzVehicle* v = Vehicle({{"shieldHealth", "50"}, {"shieldMins", "-64 -64 0"}, {"shieldMaxs", "64 64 64"},
                            {"name", "shielded"}});
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->shieldModel, nullptr);
    EXPECT_EQ(v->shieldModel->contents, 1);
    EXPECT_EQ(v->shieldModel->owner, v);
    // The link state is settled by this call, so the test repeats it after each change before
    // looking at IsLinked.
    v->LinkCombatModel();
    EXPECT_FALSE(v->shieldModel->IsLinked());   // nobody aboard
    ASSERT_EQ(v->AddDriver(0, Rider("a")), 0);
    v->LinkCombatModel();
    EXPECT_TRUE(v->shieldModel->IsLinked());
    v->SetShield(0);
    v->LinkCombatModel();
    EXPECT_FALSE(v->shieldModel->IsLinked());
}

}  // namespace

namespace {

// Feeds hand-made contacts to HandleImpact, varying the normal, the speed and the clock one at a
// time. The crash sound, the self damage and the effect stamp are followed separately.
TEST_F(VehicleShieldTest, OnlyHeadOnCrashesSoundAndHurtAndNoMoreThanTwiceASecond) {
    decls.DefineEntity("damage_zur_collision_self", {{"damage", "1"}});
    wzVehicle* v = Vehicle();
    ASSERT_NE(v, nullptr);
    hxTrace trace{};
    trace.fraction = 0.5f;
    // Names no entity as the thing hit, so only the vehicle's own side of the crash is tested.
    trace.contact.entityNumber = -1;
    // Glancing: nothing at any speed.
    trace.contact.normal.Set(0.0f, 0.0f, 1.0f);
    // The velocity runs along x and the normal along z, so their dot product is 0 and even a speed
    // of 300 is no head-on crash.
    EXPECT_FALSE(v->HandleImpact(trace, hxVec3(300.0f, 0.0f, 0.0f)));
    EXPECT_EQ(v->health, 100);
    EXPECT_EQ(v->nextCrashSoundTime, 0);
    // Head-on above the large speed: the large crash, 50 times the self damage.
    trace.contact.normal.Set(-1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(v->HandleImpact(trace, hxVec3(300.0f, 0.0f, 0.0f)));
    // The large crash multiplies the self damage of 1 by 50: 100 - 50 = 50. The next sound is
    // allowed 500 ms later, at 10500.
    EXPECT_EQ(v->health, 50);
    EXPECT_EQ(v->nextCrashSoundTime, 10500);
    EXPECT_EQ(v->crashEffectTime, 10000);
    // 400 ms later the sound gate is still shut: no sound, no self damage.
    gameLocal.gameTime = 10400;
    v->HandleImpact(trace, hxVec3(300.0f, 0.0f, 0.0f));
    EXPECT_EQ(v->health, 50);
    EXPECT_EQ(v->nextCrashSoundTime, 10500);
    // Below the small speed nothing is handled at all.
    gameLocal.gameTime = 11000;
    v->HandleImpact(trace, hxVec3(40.0f, 0.0f, 0.0f));
    // The value is from the crash at 10400, which still stamped the effect time although the sound
    // gate was shut. The slow contact at 11000 left it alone.
    EXPECT_EQ(v->crashEffectTime, 10400);
}

}  // namespace

namespace {

// What a crash does to a crate it hits: the crash damage, and a push from the driver scaled by
// the vehicle's speed between the medium and large crash velocities. A vehicle without a large
// crash speed counts every crash as a full one and pushes as hard as one with it.
TEST_F(VehicleShieldTest, ACrashHurtsAndPushesWhatItHitsByTheVehiclesSpeed) {
    // Each case crashes a new vehicle into a new crate, and the crates' resulting speeds are
    // compared with one another after the loop. The definition deals 100 damage and a push of 1.
    decls.DefineEntity("damage_crash", {{"damage", "100"}, {"push", "1"}});
    struct Case {
        const char* name;
        float vehicleSpeed;
        const char* crashSpeedLarge;
        const char* rider;
    };
    // The first two rows differ in speed, and the last two only in crashSpeedLarge, so each
    // comparison after the loop isolates one influence.
    const Case cases[] = {
        {"between medium and large", 250.0f, "200", "a"},
        {"above large", 350.0f, "200", "b"},
        {"no large crash speed", 350.0f, "0", "c"},
    };
    float pushed[3] = {};
    for (int i = 0; i < 3; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // A body of its own: the crash reads the vehicle's speed from it.
        gameLocal.spawnArgs.Set("def_position", "seat_plain");
        gameLocal.spawnArgs.Set("name", "rigid");
        gameLocal.spawnArgs.Set("health", "100");
        gameLocal.spawnArgs.Set("remove_on_death", "0");
        wzVehicle* v = Spawn<wzVehicleRigid>({{"def_crashDamage", "damage_crash"}, {"crashVelocitySmall", "100"},
                                              {"crashVelocityMedium", "200"}, {"crashVelocityLarge", "300"},
                                              {"crashSpeedLarge", c.crashSpeedLarge}});
        ASSERT_NE(v, nullptr);
        ASSERT_NE(v->physics, nullptr);
        ASSERT_EQ(v->AddDriver(0, Rider(c.rider)), 0);
        // Sets the speed on the body itself, apart from the velocity passed to HandleImpact below.
        // The push is scaled by this one.
        v->physics->AssignLinearVelocity(hxVec3(c.vehicleSpeed, 0.0f, 0.0f), 0);
        // The vehicle's keys must go, or the crate would be spawned with its seat, name and
        // health.
        gameLocal.spawnArgs.Clear();
        for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"name", "crate"}, {"size", "32 32 32"}, {"origin", "400 0 16"}, {"health", "200"}}) {
            gameLocal.spawnArgs.Set(key, value);
        }
        // Creates the crate through its type record and spawns it from gameLocal.spawnArgs, which
        // has to be filled before CallSpawn.
        hxClass* object = hxMoveable::TypeRecord()->create();
        object->CallSpawn();
        auto* crate = static_cast<hxMoveable*>(object);
        hxTrace trace{};
        trace.fraction = 0.5f;
        trace.contact.entityNumber = crate->entityNumber;
        trace.contact.normal.Set(-1.0f, 0.0f, 0.0f);
        trace.contact.point.Set(384.0f, 0.0f, 16.0f);
        // Across the normal: no crash sound and no self damage; the push follows the normal.
        ASSERT_EQ(gameLocal.entities[crate->entityNumber], crate);
        ASSERT_FLOAT_EQ(v->physics->LinearVelocityOf(0).x, c.vehicleSpeed);
        v->HandleImpact(trace, hxVec3(0.0f, 0.0f, -300.0f));
        // The crash damage of 100 is taken in full whatever the vehicle's speed: 200 - 100 = 100
        // in all three cases.
        EXPECT_EQ(crate->health, 100);
        pushed[i] = crate->physics->LinearVelocityOf(0).x;
        EXPECT_GT(crate->physics->LinearVelocityOf(0).z, 0.0f);
        // Both are removed so that the next round meets no leftover crate or vehicle at the same
        // place.
        delete crate;
        delete v;
    }
    EXPECT_GT(pushed[1], 0.0f);
    // At 250, halfway between the medium 200 and the large 300, the share is (250 - 200) / (300 -
    // 200) = 0.5. The push grows with its square root, about 0.71 of the full push.
    EXPECT_NEAR(pushed[0] / pushed[1], std::sqrt(0.5f), 0.01f);
    EXPECT_FLOAT_EQ(pushed[2], pushed[1]);
}

}  // namespace
