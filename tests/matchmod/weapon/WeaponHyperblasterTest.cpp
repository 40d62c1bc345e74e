// The hyperblaster: the battery spinning from the first shot to the next "Idle" or "Reload",
// with and without its joint, the clip gauge, a release mid-burst and running dry.
#include "matchmod/weapon/WeaponHyperblaster.h"
#include "tests/matchmod/weapon/GunFixture.h"

namespace {

class HyperblasterTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({"battery"}, {{"raise", 4}, {"idle", 20}, {"fire", 12}, {"reload", 10}, {"putaway", 4}});
    }
    wzWeaponHyperblaster* Gun(bool withJoint = true) {
        Pairs pairs = {{"clipSize", "30"}, {"snd_battery_spin", "spin"}, {"snd_battery_spindown", "spindown"}};
        if (withJoint) pairs.emplace_back("joint_view_battery", "battery");
        return MakeGun<wzWeaponHyperblaster>("wzWeaponHyperblaster", pairs);
    }
    float Gauge() const { return view->renderEntity.shaderParms[wzWeaponHyperblaster::GAUGE_PARM]; }
};

TEST_F(HyperblasterTest, TheBatterySpinsThroughABurstWithOrWithoutItsJoint) {
    for (bool withJoint : {true, false}) {
        SCOPED_TRACE(withJoint);
        wzWeaponHyperblaster* gun = Gun(withJoint);
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->batteryJointView, withJoint ? 1 : -1);
        const int spins = SoundFinds("spin");
        const int spindowns = SoundFinds("spindown");
        Press();
        const int shots = ShotsOver(500);
        EXPECT_GE(shots, 4);
        EXPECT_TRUE(gun->batterySpinning);
        EXPECT_EQ(SoundFinds("spin") - spins, 1) << "once a burst";
        EXPECT_EQ(JointMod(1) != nullptr, withJoint);
        // Released: "Fire" waits for the animation, then "Idle" winds the battery down.
        Release();
        Frame();
        EXPECT_TRUE(In("Fire"));
        EXPECT_TRUE(RunUntil("Idle"));
        EXPECT_FALSE(gun->batterySpinning);
        EXPECT_EQ(SoundFinds("spindown") - spindowns, 1);
        EXPECT_FLOAT_EQ(Gauge(), float(30 - shots) / 30.0f);
    }
}

TEST_F(HyperblasterTest, TheGaugeReadsZeroWhileReloadingAndTheNewFractionAfter) {
    player->inventory.ammo[CELLS] = 20;
    wzWeaponHyperblaster* gun = Gun();
    ASSERT_NE(gun, nullptr);
    gun->SetClip(5);
    gun->RequestReload();
    Frame();
    ASSERT_TRUE(In("Reload"));
    EXPECT_EQ(Gauge(), 0.0f);
    EXPECT_EQ(gun->status, WP_RELOAD);
    EXPECT_TRUE(RunUntil("Idle"));
    EXPECT_EQ(gun->AmmoInClip(), 20);
    EXPECT_FLOAT_EQ(Gauge(), 20.0f / 30.0f);
}

TEST_F(HyperblasterTest, RunningDryUnderTheTriggerReturnsToIdleThenAutoReloads) {
    for (bool autoReload : {false, true}) {
        SCOPED_TRACE(autoReload);
        wzWeaponHyperblaster* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gun->SetClip(2);
        SetAutoReload(autoReload);
        Press();
        EXPECT_EQ(ShotsOver(400), 2);
        EXPECT_EQ(gun->AmmoInClip(), 0);
        // Held and dry: the fire animation ends, "Idle" takes over, and reloads only with the setting.
        bool reloaded = false;
        bool idled = false;
        for (int t = 0; t < 1000; t += FRAME_MSEC) {
            Frame();
            idled = idled || In("Idle");
            reloaded = reloaded || In("Reload");
        }
        EXPECT_TRUE(idled || reloaded);
        EXPECT_EQ(reloaded, autoReload);
        Release();
    }
}

}  // namespace
