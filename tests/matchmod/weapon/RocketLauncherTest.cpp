// The rocket launcher: its spawn keys, the guided-rocket list (collected whatever the lock range,
// pruned of vanished rockets every frame), zoomed guiding with its slowdown and speed-up shares,
// hidden rockets, the magazine states choosing their animations, and the save record.
#include "matchmod/weapon/GuidedProjectile.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/WeaponRocketLauncher.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"

#include <string>
#include <vector>

namespace {

// The slot in inventory.ammo that the tests fill for this gun, whose "ammoType" is "ammo_cells".
constexpr int CELLS = 3;

class RocketLauncherTest : public ClassWeaponFixture {
protected:
    void SetUp() override {
        ClassWeaponFixture::SetUp();
        // Lengths in frames of 24 a second; 24 frames are one second.
        ViewModelJointsIn("rocket", {"barrel", "flash"}, {{"raise", 6},
                                               {"idle", 24},
                                               {"fire", 12},
                                               {"putaway", 6},
                                               {"idle_empty", 24},
                                               {"reload", 24},
                                               {"reload_empty", 48},
                                               {"ammo_pickup", 36}});
        // The rocket and the plain projectile below have the same size and speed. They differ in
        // their spawn class, which is what decides whether the gun lists them, and in the turn
        // rate.
        decls.DefineEntity("projectile_rocket", {{"classname", "projectile_rocket"},
                                                 {"spawnclass", "hxGuidedProjectile"},
                                                 {"mins", "-2 -2 -2"},
                                                 {"maxs", "2 2 2"},
                                                 {"speed", "400"},
                                                 {"turn_max", "180"}});
        decls.DefineEntity("projectile_plain", {{"classname", "projectile_plain"},
                                                {"spawnclass", "hxProjectile"},
                                                {"mins", "-2 -2 -2"},
                                                {"maxs", "2 2 2"},
                                                {"speed", "400"}});
        gameLocal.ticRate = 60;
        // Without gravity a launched rocket stays at the height of its start.
        gameLocal.gravity = hxVec3(0, 0, 0);
    }
    void TearDown() override {
        player->zoomed = false;
        ClassWeaponFixture::TearDown();
    }
    // Builds the launcher with a loaded clip, raises it and lets it think once, after which its
    // rocket thread has started. Returns null if the weapon could not be made, so callers assert
    // on the result first.
    wzWeaponRocketLauncher* MakeGun(Pairs extra = {}, int clip = 5) {
        // The clip is put in the inventory before the weapon is made.
        player->inventory.clip[0] = clip;
        Pairs pairs = {{"weaponclass", "wzWeaponRocketLauncher"},
                       {"model_view", "view_class"},
                       {"ammoType", "ammo_cells"},
                       {"ammoRequired", "1"},
                       {"clipSize", "5"},
                       {"fireRate", "0.5"},
                       {"lockRange", "1000"},
                       {"lockSlowdown", ".25"},
                       {"lockAccelTime", ".25"},
                       {"reloadRate", ".5"},
                       {"fx_guide", "fx/guide"},
                       {"def_projectile", "projectile_rocket"}};
        // The extra pairs come after the defaults. Tests that pass "lockRange" or "clipSize" again
        // count on the later pair to win.
        for (auto& pair : extra) pairs.push_back(pair);
        if (Make("weapon_rocketlauncher", pairs) == nullptr) return nullptr;
        auto* gun = static_cast<wzWeaponRocketLauncher*>(weapon);
        gun->RaiseWeapon();
        gun->Think();
        return gun;
    }
    // A rocket of the definition flying along +x from in front of the eye, told to the gun as
    // one of its launches.
    hxProjectile* Rocket(wzWeaponRocketLauncher* gun, const char* def = "projectile_rocket") {
        auto* rocket = static_cast<hxProjectile*>(gameLocal.SpawnEntityByDefName(def));
        if (rocket == nullptr) return nullptr;
        const hxVec3 from(32, 0, 40);
        // The order matters: the projectile is prepared with its owner, then launched, and only
        // then reported to the gun, which by that time sees a flying rocket.
        rocket->PrepareToLaunch(player, from, hxVec3(1, 0, 0), nullptr, nullptr);
        rocket->Launch(from, hxVec3(1, 0, 0), hxVec3(0, 0, 0), 0.0f, 1.0f);
        gun->OnProjectileLaunched(rocket);
        return rocket;
    }
    // The speed the curve gives at the current game time, so the answer changes as frames pass.
    static float Speed(hxProjectile* rocket) {
        return rocket->speedCurve.ValueAt(float(gameLocal.gameTime));
    }
    // Compares animation indices on one channel of the view model. A channel that plays nothing
    // counts as not playing the animation.
    bool Plays(int channel, const char* anim) {
        hxAnimBlend* blend = view->animator.CurrentAnim(channel);
        return blend != nullptr && blend->AnimIndex() == view->animator.FindAnim(anim);
    }
};

TEST_F(RocketLauncherTest, SpawnReadsTheLockAndReloadKeysAndFitsTheReloadAnimations) {
    wzWeaponRocketLauncher* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->lockRange, 1000.0f);
    EXPECT_EQ(gun->rocketSpeed, 400.0f);
    // The slowdown is a share of the rocket's own speed: 400 * 0.25 = 100.
    EXPECT_EQ(gun->guidedSpeed, 100.0f);
    // Both times are given in seconds and kept in milliseconds: .5 becomes 500 and .25 becomes
    // 250.
    EXPECT_EQ(gun->reloadTime, 500.0f);
    EXPECT_EQ(gun->lockAccelTime, 250.0f);
    EXPECT_TRUE(gun->rocketThread.CurrentStateIs("Rocket_Idle"));
    // Both reload animations are made to last the half second of "reloadRate".
    for (const char* name : {"reload", "reload_empty"}) {
        const hxAnim* anim = view->animator.AnimAt(view->animator.FindAnim(name));
        ASSERT_NE(anim, nullptr);
        // Guards the rate check below: with a length near zero the comparison would prove nothing.
        ASSERT_GT(anim->Duration(), 900);
        // The rate is the length over the wanted time. "reload", about 1000 ms long, plays at
        // about 2, and "reload_empty", twice as long, at about 4.
        EXPECT_FLOAT_EQ(anim->Rate(), float(anim->Duration()) / 500.0f) << name;
    }
}

TEST_F(RocketLauncherTest, OnlyGuidedRocketsAreListedAndVanishedOnesLeaveEvenWithoutALockRange) {
    // The list is kept the same way with a lock range of 0, where no guiding takes place.
    // Otherwise entries of vanished rockets would pile up on such a gun.
    for (const char* range : {"1000", "0"}) {
        SCOPED_TRACE(range);
        wzWeaponRocketLauncher* gun = MakeGun({{"lockRange", range}});
        ASSERT_NE(gun, nullptr);
        hxProjectile* first = Rocket(gun);
        hxProjectile* plain = Rocket(gun, "projectile_plain");
        hxProjectile* second = Rocket(gun);
        ASSERT_NE(second, nullptr);
        // Three launches were reported, but the plain projectile is not a guided one and is left
        // out.
        EXPECT_EQ(gun->guidedRockets.Num(), 2);
        delete first;
        // The list holds handles, so the deleted rocket leaves no dangling pointer. Its entry is
        // taken out when the gun runs its next frame.
        Frame();
        ASSERT_EQ(gun->guidedRockets.Num(), 1);
        EXPECT_EQ(gun->guidedRockets[0].GetEntity(), second);
        delete second;
        delete plain;
        Frame();
        EXPECT_EQ(gun->guidedRockets.Num(), 0);
    }
}

TEST_F(RocketLauncherTest, ZoomingSlowsAndSteersTrackedRocketsAndUnzoomingSpeedsThemBackUp) {
    wzWeaponRocketLauncher* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    auto* rocket = static_cast<hxGuidedProjectile*>(Rocket(gun));
    ASSERT_NE(rocket, nullptr);
    // A frame without zoom first: the rocket is listed but not steered, and no effect has played.
    Frame();
    EXPECT_EQ(rocket->guideMode, hxGuidedProjectile::GuideNone);
    EXPECT_EQ(PlayedCount("fx/guide"), 0);

    player->zoomed = true;
    Frame();
    EXPECT_EQ(rocket->guideMode, hxGuidedProjectile::GuidePoint);
    // The point under the crosshair at the lock range: nothing in the way.
    EXPECT_NEAR(rocket->guidePoint.x, 40.0f + 0.0f + 1000.0f - 40.0f, 0.01f);
    EXPECT_NEAR(rocket->guidePoint.z, 40.0f, 0.01f);
    // From full speed the whole lock time: 400 to 100 over 250 ms.
    EXPECT_EQ(rocket->speedCurve.duration, 250.0f);
    EXPECT_EQ(rocket->speedCurve.endValue, 100.0f);
    EXPECT_EQ(PlayedCount("fx/guide"), 1);
    Frame();
    EXPECT_EQ(PlayedCount("fx/guide"), 1) << "the effect is moved, not played again";

    // Halfway down (250 units a second), unzooming takes the rest of the share: 125 ms.
    gameLocal.gameTime = int(rocket->speedCurve.startTime) + 125 - FRAME_MSEC;
    // 400 - 300 * 125 / 250 = 250.
    EXPECT_NEAR(rocket->speedCurve.ValueAt(float(gameLocal.gameTime + FRAME_MSEC)), 250.0f, 0.01f);
    player->zoomed = false;
    Frame();
    EXPECT_EQ(rocket->guideMode, hxGuidedProjectile::GuideNone);
    EXPECT_EQ(rocket->speedCurve.endValue, 400.0f);
    // From 250 back up to 400 is 150 of the range of 300, half of it, so half of the 250 ms. A
    // fixed 250 ms would make a rocket that had barely slowed take just as long as one at its
    // slowest.
    EXPECT_EQ(rocket->speedCurve.duration, 125.0f);
    // Ending the zoom does not drop the rocket, so zooming again can pick it up.
    EXPECT_EQ(gun->guidedRockets.Num(), 1);
    delete rocket;
}

TEST_F(RocketLauncherTest, HiddenRocketsKeepTheirGuideWhileZoomedAndLeaveTheListWhenNot) {
    wzWeaponRocketLauncher* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    auto* rocket = static_cast<hxGuidedProjectile*>(Rocket(gun));
    ASSERT_NE(rocket, nullptr);
    // Hidden before the first zoomed frame, so any guiding seen below would have come from that
    // frame.
    rocket->Conceal();
    player->zoomed = true;
    Frame();
    EXPECT_EQ(rocket->guideMode, hxGuidedProjectile::GuideNone);
    // Still heading for full speed: the hidden rocket was not slowed either.
    EXPECT_EQ(rocket->speedCurve.endValue, 400.0f);
    EXPECT_EQ(gun->guidedRockets.Num(), 1);
    player->zoomed = false;
    Frame();
    // Without zoom the same frame that would set a visible rocket free takes a hidden one out of
    // the list, although the entity still exists.
    EXPECT_EQ(gun->guidedRockets.Num(), 0);
    delete rocket;
}

TEST_F(RocketLauncherTest, WithoutALockRangeNothingIsGuidedAndNoEffectPlays) {
    wzWeaponRocketLauncher* gun = MakeGun({{"lockRange", "0"}});
    ASSERT_NE(gun, nullptr);
    auto* rocket = static_cast<hxGuidedProjectile*>(Rocket(gun));
    player->zoomed = true;
    Frame();
    Frame();
    EXPECT_EQ(rocket->guideMode, hxGuidedProjectile::GuideNone);
    // A rocket that had been slowed would be below 400 after two zoomed frames.
    EXPECT_EQ(Speed(rocket), 400.0f);
    EXPECT_EQ(PlayedCount("fx/guide"), 0);
    delete rocket;
}

TEST_F(RocketLauncherTest, TheMagazineChoosesItsReloadAnimation) {
    struct Case {
        const char* what;
        int clipSize;
        int clip;
        int ammo;
        bool attackHeld;
        const char* expected;   // the reload channel's animation after a few frames; null: no reload
    };
    // A clip of one cannot be topped up, so it reloads only when empty. Larger clips wait for the
    // attack to be released unless they are empty. The ammunition includes what is in the clip: 3
    // with 2 loaded leaves a single rocket to load, which selects "reload_empty", while the other
    // rows that reload have 7 or 10 left.
    const Case cases[] = {
        {"a clip of one reloads when empty, attack held or not", 1, 0, 10, true, "reload"},
        {"a larger clip waits while attack is held", 5, 3, 10, true, nullptr},
        {"a larger clip tops up once attack is released", 5, 3, 10, false, "reload"},
        {"an empty larger clip reloads even with attack held", 5, 0, 10, true, "reload"},
        {"the last rocket of the inventory", 5, 2, 3, false, "reload_empty"},
        {"a full clip does not reload", 5, 5, 10, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->inventory.ammo[CELLS] = c.ammo;
        wzWeaponRocketLauncher* gun = MakeGun({{"clipSize", std::to_string(c.clipSize)}}, c.clip);
        ASSERT_NE(gun, nullptr);
        // Set again after MakeGun, whose Think has already run once, so each case starts from
        // exactly the clip in its row.
        gun->ammoClip = c.clip;
        // Takes away any wait before the next attack that raising the gun may have left.
        gun->nextAttackTime = 0;
        // The gun thread never fires: attack is held only as the magazine sees it.
        gun->SetState("Lower", 0);
        if (c.attackHeld) gun->SetAttackHeld();
        // The rocket thread may already have moved on during MakeGun, so it is put back to idle
        // under the conditions of this case.
        gun->rocketThread.SetState("Rocket_Idle", 0);
        for (int i = 0; i < 3; i++) Frame();
        if (c.expected == nullptr) {
            EXPECT_TRUE(gun->rocketThread.CurrentStateIs("Rocket_Idle"));
        } else {
            EXPECT_TRUE(gun->rocketThread.CurrentStateIs("Rocket_Reload"));
            EXPECT_TRUE(Plays(wzWeaponRocketLauncher::CHANNEL_RELOAD, c.expected));
        }
    }
}

TEST_F(RocketLauncherTest, AfterIdlingEmptyTheNextReloadIsTheAmmunitionPickup) {
    // Nothing in the clip and nothing in reserve, so the gun cannot reload and has to idle empty.
    player->inventory.ammo[CELLS] = 0;
    wzWeaponRocketLauncher* gun = MakeGun({}, 0);
    ASSERT_NE(gun, nullptr);
    gun->ammoClip = 0;
    Frame();
    EXPECT_TRUE(gun->idleEmpty);
    EXPECT_TRUE(Plays(wzWeaponRocketLauncher::CHANNEL_RELOAD, "idle_empty"));
    // Ammunition arrives while the gun idles empty.
    player->inventory.ammo[CELLS] = 10;
    Frame();
    Frame();
    EXPECT_TRUE(gun->rocketThread.CurrentStateIs("Rocket_Reload"));
    // The magazine cases above reload an empty clip with 10 rockets through "reload". Here
    // idleEmpty makes the difference, and it is cleared once used, so that later reloads look
    // normal again.
    EXPECT_TRUE(Plays(wzWeaponRocketLauncher::CHANNEL_RELOAD, "ammo_pickup"));
    EXPECT_FALSE(gun->idleEmpty);
}

TEST_F(RocketLauncherTest, TheRecordKeepsRocketsAsObjectsAndTheRocketThread) {
    wzWeaponRocketLauncher* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    hxProjectile* rocket = Rocket(gun);
    hxProjectile* gone = Rocket(gun);
    ASSERT_EQ(gun->guidedRockets.Num(), 2);
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) {
        // Only one of the two listed rockets is registered. Objects are written as references into
        // this list, so the restore below has to register the same objects in the same order.
        save.AddObject(rocket);
        // The qualified name calls this class's own Save without virtual dispatch, and the restore
        // does the same, so both sides agree on the layout.
        gun->wzWeaponRocketLauncher::Save(&save);
    });
    // Never spawned, so the speeds and times checked below can only have come from the record.
    wzWeaponRocketLauncher back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) {
        restore.AddObject(rocket);
        back.wzWeaponRocketLauncher::Restore(&restore);
    }));
    // The rocket that was not among the saved objects comes back as an empty entry.
    ASSERT_EQ(back.guidedRockets.Num(), 2);
    EXPECT_EQ(back.guidedRockets[0].GetEntity(), rocket);
    EXPECT_EQ(back.guidedRockets[1].GetEntity(), nullptr);
    EXPECT_EQ(back.guidedSpeed, 100.0f);
    EXPECT_EQ(back.lockRange, 1000.0f);
    EXPECT_EQ(back.reloadTime, 500.0f);
    EXPECT_TRUE(back.rocketThread.CurrentStateIs("Rocket_Idle"));

    // A count beyond what the record holds is refused before anything is made of it.
    std::vector<uint8_t> damaged = bytes;
    // Offset 4 holds the number of listed rockets. 1 << 28 is about 268 million entries, far more
    // than the record has bytes for, and reserving room for them first would be the mistake this
    // guards against.
    PutRecordInt(damaged, 4, 1 << 28);
    wzWeaponRocketLauncher refused;
    EXPECT_FALSE(RestoredRecord(damaged, [&](hxRestoreGame& restore) {
        refused.wzWeaponRocketLauncher::Restore(&restore);
    }));
    EXPECT_EQ(refused.guidedRockets.Num(), 0);
    delete rocket;
    delete gone;
}

}  // namespace
