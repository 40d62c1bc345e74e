// The vehicle weapon part: charges and reloads, the activation hold, launch joints in turn, the
// lock's life, and the seat's weapon list, impulses and HUD states.
#include "matchmod/entity/ClientEffect.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/vehicle/Vehicle.h"
#include "matchmod/vehicle/VehiclePosition.h"
#include "matchmod/vehicle/VehicleWeapon.h"
#include "renderer/Material.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/actor/ActorFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestDeclManager.h"

#include <gtest/gtest.h>

namespace {

// Each test builds its own weapon through Gun, which spawns a whole vehicle with a single seat,
// and then works on the weapon's fields directly. The member vehicle holds the one spawned last,
// so after a second Gun call Frame presses the button in the newer vehicle's seat.
class VehicleWeaponTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        gameLocal.gameTime = 10000;
        decls.DefineEntity("vehicle_ai_null_position", {});
        // Times in definitions are in seconds and become milliseconds on spawning: a chargetime of
        // 2 gives a chargeTime of 2000.
        decls.DefineEntity("gun_charged", {{"spawnclass", "wzVehicleWeapon"}, {"ammopercharge", "3"}, {"chargetime", "2"}});
        // With no ammopercharge key the weapon spawns with ammo at -1, which stands for unlimited.
        // The firedelay of 0.1 becomes 100 ms between shots.
        decls.DefineEntity("gun_free", {{"spawnclass", "wzVehicleWeapon"}, {"firedelay", "0.1"}});
        decls.DefineEntity("gun_joints", {{"spawnclass", "wzVehicleWeapon"}, {"count", "0"}, {"joint", "spine"},
                                          {"joint2", "head"}, {"joint3", "leg"}, {"joint5", "lid"}});
        decls.DefineEntity("gun_lock", {{"spawnclass", "wzVehicleWeapon"}});
        // The count of 2 makes each Fire draw two shot lines in the debug test, and lockrange is
        // there for the scan's arrows.
        decls.DefineEntity("gun_scan", {{"spawnclass", "wzVehicleWeapon"}, {"count", "2"}, {"lockrange", "500"}});
        decls.DefineEntity("brass_shell", {{"delay", "0.5"}, {"clipmodel", "simpletri"}, {"linear_velocity", "0 40 80"}});
        // The eject delay comes from the brass definition, not from the gun: its 0.5 becomes a
        // brassDelay of 500 ms.
        decls.DefineEntity("gun_brass", {{"spawnclass", "wzVehicleWeapon"}, {"def_ejectBrass", "brass_shell"},
                                         {"joint_view_eject", "head"}});
        decls.DefineEntity("gun_muzzle", {{"spawnclass", "wzVehicleWeapon"}, {"count", "0"}, {"joint", "spine"},
                                          {"joint2", "head"}, {"fx_muzzleflash", "muzzle_puff"}});
    }
    // Wraps the weapon definition in a seat of its own and spawns a vehicle with it. The keys go
    // into the shared gameLocal.spawnArgs and stay there for later spawns in the same test. A
    // second vehicle needs another name. The result is null if the spawn fails or the seat doesn't
    // hold exactly one weapon, so callers must check it before use.
    wzVehicleWeapon* Gun(const char* def, const char* name = "buggy") {
        const std::string seat = std::string("seat_") + def;
        decls.DefineEntity(seat.c_str(), {{"def_part", def}});
        gameLocal.spawnArgs.Set("def_position", seat.c_str());
        gameLocal.spawnArgs.Set("name", name);
        gameLocal.spawnArgs.Set("model", "testactor");
        vehicle = Spawn<wzVehicle>();
        if (vehicle == nullptr || vehicle->Position(0).NumWeapons() != 1) return nullptr;
        // A weapon named by def_part is listed among the seat's weapons and not counted as an
        // ordinary part.
        EXPECT_EQ(vehicle->Position(0).NumParts(), 0);
        EXPECT_EQ(vehicle->Position(0).currentWeapon, 0);
        return vehicle->Position(0).CurrentWeapon();
    }
    // One frame of the weapon with the attack button held.
    void Frame(wzVehicleWeapon* gun, int ms = 16) {
        // The clock moves before the weapon thinks, so a shot in this frame is timed at the new
        // gameTime.
        gameLocal.gameTime += ms;
        vehicle->Position(0).cmd.buttons = 1;
        gun->PostThink();
    }
    wzVehicle* vehicle = nullptr;
};

TEST_F(VehicleWeaponTest, AChargeOfThreeThenAReloadOfTwoSeconds) {
    wzVehicleWeapon* gun = Gun("gun_charged");
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(gun->IsType(wzVehicleWeapon::Type));
    EXPECT_EQ(gun->ammo, 3);
    EXPECT_EQ(gun->chargeTime, 2000);
    gun->Activate(true);
    Frame(gun, 500);   // the activation hold: not later than nextFireTime yet
    EXPECT_EQ(gun->ammo, 3);
    // The hold ran from 10000 to 10500, and these frames come at 10516, 10532 and 10548. This gun
    // has no firedelay key, so 16 ms between frames is enough for a shot in each.
    for (int shot = 0; shot < 3; shot++) Frame(gun);
    EXPECT_EQ(gun->ammo, 0);
    // Once the last round is gone, the charge meter times the reload. Its start is kept here so
    // that the end can be hit exactly below.
    const float reloadStart = gun->chargeMeter.startTime;
    EXPECT_FLOAT_EQ(gun->chargeMeter.duration, 2000.0f);
    Frame(gun, 1000);
    EXPECT_EQ(gun->ammo, 0);
    // Frame adds 16 ms before the weapon thinks, so it runs at exactly reloadStart + 2000. The
    // refill to 3 and the shot that follows leave 2.
    gameLocal.gameTime = static_cast<int>(reloadStart) + 2000 - 16;
    Frame(gun);   // the meter has just ended: refilled, and a shot goes at once
    EXPECT_EQ(gun->ammo, 2);
    // A disabled weapon does nothing at all.
    vehicle->controlFlags |= wzVehicle::VC_WEAPON_DISABLED;
    // The same 16 ms step was enough for a shot in the loop above, so only the flag can be keeping
    // the count at 2.
    Frame(gun);
    EXPECT_EQ(gun->ammo, 2);
}

TEST_F(VehicleWeaponTest, UnlimitedAmmunitionWaitsForTheFireDelay) {
    wzVehicleWeapon* gun = Gun("gun_free");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->ammo, -1);
    gun->Activate(true);
    // One millisecond past the 500 ms hold, since firing needs a time later than nextFireTime:
    // 10501 against 10500.
    Frame(gun, 501);
    // Ammunition stays at -1 and can't show a shot, so the test watches the charge meter, which
    // restarts with each one.
    EXPECT_FLOAT_EQ(gun->chargeMeter.startTime, static_cast<float>(gameLocal.gameTime));
    EXPECT_EQ(gun->nextFireTime, gameLocal.gameTime + 100);
    const int fired = gameLocal.gameTime;
    // The shot at 10501 set nextFireTime to 10601. At 10551 nothing may fire, and the next frame
    // at 10602 is the first one later than that.
    Frame(gun, 50);
    EXPECT_FLOAT_EQ(gun->chargeMeter.startTime, static_cast<float>(fired));
    Frame(gun, 51);
    EXPECT_FLOAT_EQ(gun->chargeMeter.startTime, static_cast<float>(gameLocal.gameTime));
    EXPECT_EQ(gun->ammo, -1);
    // Deactivating holds frame firing for 500 ms too.
    gun->Activate(false);
    EXPECT_EQ(gun->nextFireTime, gameLocal.gameTime + 500);
}

TEST_F(VehicleWeaponTest, LaunchesCycleThroughTheJointsUpToTheFirstGap) {
    wzVehicleWeapon* gun = Gun("gun_joints");
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->launchJoints.size(), 3u);   // "joint4" is missing: "joint5" is never read
    EXPECT_EQ(gun->launchJointIndex, 0);
    // The index read after each Fire is the joint for the next launch, so three joints starting
    // from 0 give 1, 2, then 0 again. It advances although a count of 0 launches no projectile.
    const int indexes[] = {1, 2, 0, 1};
    for (int expected : indexes) {
        EXPECT_TRUE(gun->Fire());
        EXPECT_EQ(gun->launchJointIndex, expected);
    }
}

TEST_F(VehicleWeaponTest, EachLaunchFlashesTheMuzzleEffectOnItsJointEvenWithoutShots) {
    gameLocal.newFrame = true;
    // The list of played effects is shared by all client effects, so it is emptied before the test
    // and again at its end.
    wzClientEffect::Played().Clear();
    wzVehicleWeapon* gun = Gun("gun_muzzle");
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->launchJoints.size(), 2u);
    EXPECT_TRUE(gun->Fire());
    EXPECT_TRUE(gun->Fire());
    // This is a reference to the live list, so the last check sees anything the plain gun might
    // have added.
    const hxList<wzClientEffect::Record>& played = wzClientEffect::Played();
    ASSERT_EQ(played.Num(), 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_STREQ(played[i].name.Text(), "muzzle_puff");
        EXPECT_FALSE(played[i].loop);
        // The effect is bound to the vehicle's entity rather than to the weapon part.
        EXPECT_EQ(played[i].boundTo, vehicle->entityNumber);
    }
    // Without the key nothing plays.
    wzVehicleWeapon* plain = Gun("gun_joints", "plain");
    ASSERT_NE(plain, nullptr);
    plain->Fire();
    EXPECT_EQ(played.Num(), 2);
    wzClientEffect::Played().Clear();
}

TEST_F(VehicleWeaponTest, TheDebugSettingsDrawEachShotAndTheLockScan) {
    wzVehicleWeapon* gun = Gun("gun_scan");
    ASSERT_NE(gun, nullptr);
    hxRecordingRenderWorld world;
    hxRenderWorld* savedWorld = gameLocal.renderWorld;
    // The recording world is a local object, so the old pointer must be put back before the test
    // returns. The loop uses only EXPECT checks, which carry on after a failure, so the restore
    // below is reached.
    gameLocal.renderWorld = &world;
    const auto count = [&](const std::string& prefix) { return world.CallsStartingWith(prefix); };
    using recorders::V4;
    struct Case {
        int debugWeapon;
        int debugVehicle;
        int lines;
        int arrows;
    };
    // A blue line a shot; the scan's green and white arrows only at "g_debugVehicle" 2.
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 2, 0}, {0, 2, 0, 2}, {0, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.debugWeapon << " " << c.debugVehicle);
        world.calls.clear();
        g_debugWeapon.SetInteger(c.debugWeapon);
        g_debugVehicle.SetInteger(c.debugVehicle);
        gun->Fire();
        EXPECT_EQ(count("line " + V4(blueColor)), c.lines);
        EXPECT_EQ(count("arrow " + V4(greenColor)), c.arrows / 2);
        EXPECT_EQ(count("arrow " + V4(whiteColor)), c.arrows / 2);
        for (const std::string& call : world.calls) EXPECT_NE(call.find("10000"), std::string::npos) << call;
    }
    // Console variables outlive the test, so both go back to 0.
    g_debugWeapon.SetInteger(0);
    g_debugVehicle.SetInteger(0);
    gameLocal.renderWorld = savedWorld;
}

TEST_F(VehicleWeaponTest, BrassLeavesOncePerDelayAndNeverInAMultiplayerGame) {
    wzVehicleWeapon* gun = Gun("gun_brass");
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(gun->brassDef, nullptr);
    ASSERT_NE(gun->brassJoint, -1);
    EXPECT_EQ(gun->brassDelay, 500);
    const int start = gameLocal.gameTime;
    gun->EjectBrass();
    // brassTime is the earliest time for the next shell, and a call that ejects moves it on by
    // brassDelay.
    EXPECT_EQ(gun->brassTime, start + 500);
    // A burst inside the delay: shut until the delay has passed, then one more.
    for (int dt : {0, 100, 499}) {
        gameLocal.gameTime = start + dt;
        gun->EjectBrass();
        EXPECT_EQ(gun->brassTime, start + 500) << dt;
    }
    // Here the limit itself is enough: 499 ms is still shut and 500 ms ejects. The weapon's fire
    // time differs, as it must be passed.
    gameLocal.gameTime = start + 500;
    gun->EjectBrass();
    EXPECT_EQ(gun->brassTime, start + 1000);
    // Well past the limit of start + 1000, so only the multiplayer flag can hold the shell back.
    gameLocal.gameTime = start + 2000;
    gameLocal.isMultiplayer = true;
    gun->EjectBrass();
    gameLocal.isMultiplayer = false;
    EXPECT_EQ(gun->brassTime, start + 1000);
}

TEST_F(VehicleWeaponTest, ALockLastsTwoSecondsAndEndsWithItsTarget) {
    wzVehicleWeapon* gun = Gun("gun_lock");
    ASSERT_NE(gun, nullptr);
    gameLocal.spawnArgs.Set("name", "target");
    hxActor* target = Spawn<hxActor>();
    ASSERT_NE(target, nullptr);
    target->health = 50;
    struct Case {
        int age;
        int health;
        bool removed;
        bool kept;
    };
    // The first two cases sit either side of the 2000 ms life, and the others drop a fresh lock
    // because the target is dead or gone. The removal must stay last, since each pass writes the
    // target's health and the pointer is null afterwards.
    const Case cases[] = {{1999, 50, false, true}, {2001, 50, false, false}, {100, 0, false, false},
                          {100, 50, true, false}};
    for (const Case& c : cases) {
        // The lock is set anew in each pass because an earlier case may have dropped it. The
        // handle is taken before the target is deleted, so in the last case it refers to an entity
        // that no longer exists.
        gun->lockTarget = hxEntityHandle(target);
        gun->lockTime = gameLocal.gameTime - c.age;
        target->health = c.health;
        if (c.removed) {
            delete target;
            target = nullptr;
        }
        gun->UpdateLock(hxVec3(0.0f, 0.0f, 0.0f), hxMat3::IDENTITY);
        // A dropped lock shows as a spawn id of 0, and its joint must go back to -1 with it.
        EXPECT_EQ(gun->lockTarget.GetSpawnId() != 0, c.kept) << c.age << " " << c.health << " " << c.removed;
        if (!c.kept) {
            EXPECT_EQ(gun->lockJoint, -1);
        }
    }
}

TEST_F(VehicleWeaponTest, ImpulsesSelectWeaponsAndTheHudShowsThem) {
    // Spawned by hand, because Gun accepts only a seat with exactly one weapon.
    decls.DefineEntity("seat_three", {{"def_part", "gun_free"}, {"def_part2", "gun_free"}, {"def_part3", "gun_free"}});
    gameLocal.spawnArgs.Set("def_position", "seat_three");
    wzVehicle* v = Spawn<wzVehicle>();
    ASSERT_NE(v, nullptr);
    wzVehiclePosition& seat = v->Position(0);
    ASSERT_EQ(seat.NumWeapons(), 3);
    gameLocal.spawnArgs.Set("name", "rider");
    hxActor* rider = Spawn<hxActor>();
    ASSERT_EQ(v->AddDriver(0, rider), 0);
    struct Case {
        int from;
        int impulse;
        int to;
    };
    // Impulse 14 steps forward and 15 steps back, wrapping from 0 to 2 with three weapons. A low
    // number such as 2 picks that index directly, while 12 and 13 leave the selection as it was.
    const Case cases[] = {{0, 15, 2}, {0, 14, 1}, {0, 12, 0}, {0, 2, 2}, {1, 13, 1}};
    uint8_t sequence = 0;
    for (const Case& c : cases) {
        seat.currentWeapon = c.from;
        hxUserCmd cmd{};
        cmd.impulse = static_cast<int8_t>(c.impulse);
        // The low bit flips for each command, so no two commands in a row carry the same flags.
        sequence ^= 1;
        cmd.flags = sequence;
        v->SetInput(0, cmd, hxAngles(0.0f, 0.0f, 0.0f));
        seat.RunPostPhysics();
        EXPECT_EQ(seat.currentWeapon, c.to) << c.from << " " << c.impulse;
    }
    // A seat index outside the list launches nothing; the current weapon fires through the event.
    const hxEventDef* launch = hxEventDef::FindEvent("launchProjectiles");
    ASSERT_NE(launch, nullptr);
    EXPECT_TRUE(v->ProcessEvent(launch, 5));
    // The argument is the seat, not the weapon: the last case above left weapon 1 selected, and
    // that is the one whose meter restarts.
    EXPECT_TRUE(v->ProcessEvent(launch, 0));
    EXPECT_FLOAT_EQ(seat.CurrentWeapon()->chargeMeter.startTime, static_cast<float>(gameLocal.gameTime));
}

TEST_F(VehicleWeaponTest, TheCrosshairDrawsOverTheHudAndTheZoomSightIsSavedAsItsOwnCopy) {
    decls.DefineEntity("gun_sight", {{"spawnclass", "wzVehicleWeapon"}, {"gui_zoom", "guis/vehicles/zoom.gui"},
                                     {"mtr_crosshair", "gfx/vehicles/crosshair"}, {"crosshairOffsetX", "3"}});
    hxStateGuiManager guis;
    hxUserInterfaceManager* savedGuis = uiManager;
    // Set before the guns spawn, so that their zoom sights come from the recording manager.
    uiManager = &guis;
    wzVehicleWeapon* gun = Gun("gun_sight");
    wzVehicleWeapon* copy = Gun("gun_sight", "buggy_copy");
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(gun->zoomGui, nullptr);

    hxTestDeclManager materials;
    hxDeclManager* savedDecls = declManager;
    // Swapped in just for the crosshair's material. The look-up below must come before the swap
    // back, because the material is held by this manager.
    declManager = &materials;
    hxStateGui hud;
    gun->UpdateCrosshair(&hud);
    const hxMaterial* crosshair = materials.FindMaterial("gfx/vehicles/crosshair", false);
    declManager = savedDecls;
    EXPECT_STREQ(hud.state.GetString("crossImage"), "gfx/vehicles/crosshair");
    EXPECT_EQ(hud.state.GetInt("crossOffsetX"), 3);
    ASSERT_NE(crosshair, nullptr);
    // Drawing over the HUD is checked on the material's own sort value, as the HUD state holds
    // only the image name and the offset.
    EXPECT_EQ(crosshair->GetSort(), -2.0f);

    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { gun->Save(&save); });
    // Forgets the requests made while spawning, so the final check sees Restore alone: exactly one
    // gui asked for, as a private copy.
    guis.privateCopies.clear();
    {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        copy->Restore(&restore);
        EXPECT_FALSE(restore.Failed());
    }
    uiManager = savedGuis;
    EXPECT_EQ(guis.privateCopies, std::vector<bool>({true}));
}

}  // namespace
