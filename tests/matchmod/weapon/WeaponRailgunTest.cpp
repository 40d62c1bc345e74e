// The railgun's hum (in "Idle" with ammo, not without, back 10 ms after a cinematic, never for
// a weapon deleted before its posted restart), its auto-reload without the trigger, one shot
// each fire interval through "Idle", and the grenade launcher's empty animations.
#include "matchmod/script/Event.h"
#include "matchmod/weapon/WeaponGrenadeLauncher.h"
#include "matchmod/weapon/WeaponRailgun.h"
#include "tests/matchmod/weapon/GunFixture.h"

namespace {

class RailgunTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({}, {{"raise", 4}, {"idle", 20}, {"fire", 30}, {"fire_empty", 10}, {"idle_empty", 20}, {"reload", 10},
                   {"putaway", 4}});
    }
    wzWeaponRailgun* Gun(Pairs extra = {}) {
        Pairs pairs = {{"clipSize", "4"}, {"fireRate", "0.5"}, {"snd_idle_hum", "hum"}};
        for (auto& p : extra) pairs.push_back(p);
        return MakeGun<wzWeaponRailgun>("wzWeaponRailgun", pairs);
    }
};

TEST_F(RailgunTest, ItHumsInIdleOnlyWithAmmunition) {
    for (int ammo : {90, 0}) {
        SCOPED_TRACE(ammo);
        player->inventory.ammo[CELLS] = ammo;
        const int hums = SoundFinds("hum");
        wzWeaponRailgun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(SoundFinds("hum") - hums, ammo > 0 ? 1 : 0);
        EXPECT_EQ(gun->status, ammo > 0 ? WP_READY : WP_OUTOFAMMO);
    }
}

TEST_F(RailgunTest, AutoReloadStartsFromIdleWithoutTheTrigger) {
    struct Case {
        bool setting;
        int spare;
        bool reloads;
    };
    for (const Case& c : {Case{true, 90, true}, Case{false, 90, false}, Case{true, 0, false}}) {
        SCOPED_TRACE(int(c.setting) * 100 + c.spare);
        player->inventory.ammo[CELLS] = c.spare;
        wzWeaponRailgun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gun->SetClip(0);
        SetAutoReload(c.setting);
        Frame();
        EXPECT_EQ(In("Reload"), c.reloads);
    }
}

TEST_F(RailgunTest, AHeldTriggerShootsOnceAnIntervalThroughIdle) {
    wzWeaponRailgun* gun = Gun({{"clipSize", "10"}});
    ASSERT_NE(gun, nullptr);
    Press();
    int shots = 0;
    int lastShot = -1;
    for (int t = 0; t < 1600; t += FRAME_MSEC) {
        const int before = player->inventory.ammo[CELLS];
        Frame();
        if (before == player->inventory.ammo[CELLS]) continue;
        shots++;
        // 500 ms apart, within a frame; the 30-frame fire animation is not waited for.
        if (lastShot >= 0) {
            EXPECT_GE(gameLocal.gameTime - lastShot, 500);
            EXPECT_LE(gameLocal.gameTime - lastShot, 500 + 2 * FRAME_MSEC);
        }
        lastShot = gameLocal.gameTime;
    }
    EXPECT_GE(shots, 3);
    EXPECT_LE(shots, 4);
}

TEST_F(RailgunTest, TheHumComesBackTenMillisecondsAfterACinematic) {
    wzWeaponRailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    gun->SuspendForCinematic();
    const int hums = SoundFinds("hum");
    gun->ResumeAfterCinematic();
    EXPECT_TRUE(gun->EventIsPosted(&EV_RailgunRestoreHum));
    gameLocal.gameTime += wzWeaponRailgun::RESTORE_HUM_DELAY_MS - 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(SoundFinds("hum"), hums);
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(SoundFinds("hum"), hums + 1);
    // The same, but the weapon dropped inside the 10 ms: its posted restart goes with it.
    gun->ResumeAfterCinematic();
    delete weapon;
    weapon = nullptr;
    gameLocal.gameTime += 50;
    hxEvent::ServiceEvents();
    EXPECT_EQ(SoundFinds("hum"), hums + 1);
}

TEST_F(RailgunTest, TheGrenadeLaunchersLastGrenadeShowsTheEmptyAnimations) {
    auto* gun = MakeGun<wzWeaponGrenadeLauncher>("wzWeaponGrenadeLauncher", {{"clipSize", "2"}, {"fireRate", "0.3"}});
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->GetClassType(), &wzWeaponGrenadeLauncher::Type);
    EXPECT_EQ(Playing(0), "idle");
    Press();
    Frame();
    EXPECT_EQ(Playing(0), "fire");
    for (int t = 0; t < 1000 && gun->AmmoInClip() > 0; t += FRAME_MSEC) Frame();
    ASSERT_EQ(gun->AmmoInClip(), 0);
    EXPECT_EQ(Playing(0), "fire_empty");
    Release();
    EXPECT_TRUE(RunUntil("Idle"));
    EXPECT_EQ(Playing(0), "idle_empty");
    // No save level of its own: the record names the framework's functions.
    EXPECT_EQ(gun->GetClassType()->save, wzWeapon::Type.save);
    EXPECT_EQ(gun->GetClassType()->restore, wzWeapon::Type.restore);
}

}  // namespace
