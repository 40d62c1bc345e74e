// The nailgun's drum through its owner's buttons and the fake clock: the spin-up before the
// first nail, a release during it, a clip run dry under the trigger, the first mod's animations
// and half-clip reload, and a missing "drumSpeed" keeping the joints still.
#include "matchmod/weapon/WeaponNailgun.h"
#include "tests/matchmod/weapon/GunFixture.h"

namespace {

// The fixture builds only the model; each test calls Gun itself, so it can set the inventory's
// mods before the weapon spawns and picks its clasp animation.
class NailgunTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        // The order of the joints matters: the tests look them up by number, counted from 1, so
        // "drum" is 1, "pins" 2 and "steamL" 4.
        Model({"drum", "pins", "steamR", "steamL"},
              {{"raise", 4}, {"idle", 20}, {"putaway", 4}, {"spinup", 10}, {"spindown", 10}, {"fire_slow", 6},
               {"fire_fast", 6}, {"spinempty", 10}, {"reload", 10}, {"reload_clip1hold", 6}, {"reload_clip2", 6},
               {"reload_clip1finish", 6}, {"clasp_1clip", 4}, {"clasp_2clip", 4}, {"clasp_open", 4}});
    }
    wzWeaponNailgun* Gun(Pairs extra = {}) {
        Pairs pairs = {{"clipSize", "20"},
                       {"drumSpeed", "1"},
                       {"lockRange", "0"},
                       {"joint_view_drum", "drum"},
                       {"joint_view_pins", "pins"},
                       {"joint_view_steamRight", "steamR"},
                       {"joint_view_steamLeft", "steamL"}};
        // An extra pair takes the place of the default with the same key, so {"drumSpeed", "2"}
        // leaves one "drumSpeed" in the list; a new key is appended.
        for (auto& p : extra) {
            bool replaced = false;
            for (auto& q : pairs) {
                if (q.first == p.first) {
                    q.second = p.second;
                    replaced = true;
                }
            }
            if (!replaced) pairs.push_back(p);
        }
        return MakeGun<wzWeaponNailgun>("wzWeaponNailgun", pairs);
    }
    // The inventory's count includes the nails in the clip, so it falls by one with each nail
    // fired and a reload does not change it.
    int Ammo() const { return player->inventory.ammo[CELLS]; }
};

TEST_F(NailgunTest, SpawnClosesTheClaspAndRaisesToASlowDrum) {
    for (int mods : {0, 1}) {
        SCOPED_TRACE(mods);
        player->inventory.weaponMods[0] = mods;
        wzWeaponNailgun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(Playing(1), mods != 0 ? "clasp_2clip" : "clasp_1clip");
        EXPECT_EQ(gun->drumJointView, 1);
        EXPECT_EQ(gun->steamLeftJointView, 4);
        EXPECT_EQ(gun->drumSpeed, wzWeaponNailgun::DRUM_SLOW);
        EXPECT_EQ(gun->drumSpeedIdeal, wzWeaponNailgun::DRUM_SLOW);
        EXPECT_EQ(gun->guideHoldTime, 10000);
        EXPECT_EQ(gun->guideAquireTime, 100);
        EXPECT_FALSE(Warned("missing '"));
    }
}

TEST_F(NailgunTest, TheFirstPressSpinsUpBeforeTheFirstNailWhichGoesAtOnce) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    Frame();
    EXPECT_TRUE(In("DrumSpinUp"));
    EXPECT_EQ(Playing(2), "spinup");
    // Read now, because "fire_slow" plays on the same channel and overwrites this time.
    const int spinupEnds = gun->animDoneTime[2];
    const int before = Ammo();
    // The 200 ms past the spin-up bound the loop, so a gun that never fires fails the count below
    // instead of hanging the test.
    while (Ammo() == before && gameLocal.gameTime < spinupEnds + 200) {
        EXPECT_TRUE(gameLocal.gameTime < spinupEnds || In("Fire")) << "no nail during the spin-up";
        Frame();
    }
    EXPECT_EQ(Ammo(), before - 1);
    // The frame the spin-up ended fired the first nail: no interval before it.
    EXPECT_GE(gameLocal.gameTime, spinupEnds);
    EXPECT_LT(gameLocal.gameTime, spinupEnds + FRAME_MSEC);
    EXPECT_EQ(gun->drumSpeed, wzWeaponNailgun::DRUM_FAST);
    EXPECT_EQ(Playing(2), "fire_slow");
    // Then one nail each fire interval.
    EXPECT_GE(ShotsOver(500), 4);
}

TEST_F(NailgunTest, ReleasingDuringTheSpinUpReturnsTheDrum) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    const int before = Ammo();
    Press();
    Frame();
    ASSERT_TRUE(In("DrumSpinUp"));
    Release();
    Frame();
    // The release changes the target speed at once; the drum's own speed is checked only after
    // "Idle" is reached.
    EXPECT_EQ(gun->drumSpeedIdeal, wzWeaponNailgun::DRUM_SLOW);
    EXPECT_TRUE(RunUntil("Idle"));
    EXPECT_EQ(gun->drumSpeed, wzWeaponNailgun::DRUM_SLOW);
    EXPECT_EQ(Ammo(), before);
}

TEST_F(NailgunTest, ADryClipUnderTheTriggerCyclesSpinEmptyThenReloads) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    // Only the clip is short here: the inventory still has nails, so the reload at the end can
    // fill all 20.
    gun->SetClip(3);
    SetAutoReload(true);
    Press();
    EXPECT_EQ(ShotsOver(1000), 3);
    EXPECT_EQ(Playing(2), "spinempty");
    // Auto-reload is on and the clip is empty, yet the held trigger keeps the gun in "Fire"; the
    // reload has to wait for the release.
    EXPECT_TRUE(In("Fire"));
    Release();
    // The drum slows through its spin-down, then the reload fills the clip.
    EXPECT_TRUE(RunUntil("Reload"));
    EXPECT_TRUE(RunUntil("Idle", 3000));
    EXPECT_EQ(gun->AmmoInClip(), 20);
}

TEST_F(NailgunTest, TheFirstModFiresFastAndReloadsTwoHalves) {
    struct Case {
        bool holdAfterFirstHalf;
        int clipAfter;
    };
    // Half of the 20-nail clip is 10. Left alone, the reload adds both halves and ends at 20; with
    // the trigger held it stops after the first and stays at 10.
    for (const Case& c : {Case{false, 20}, Case{true, 10}}) {
        SCOPED_TRACE(c.holdAfterFirstHalf);
        player->inventory.weaponMods[0] = 1;
        wzWeaponNailgun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gun->SetClip(0);
        gun->RequestReload();
        Frame();
        ASSERT_TRUE(In("Reload"));
        EXPECT_EQ(Playing(2), "reload_clip1hold");
        // Pressed while the first half is still loading, so the trigger is already down when the
        // gun chooses between "reload_clip2" and "reload_clip1finish".
        if (c.holdAfterFirstHalf) Press();
        while (gun->AmmoInClip() == 0 && In("Reload")) Frame();
        EXPECT_EQ(gun->AmmoInClip(), 10);
        EXPECT_EQ(Playing(2), c.holdAfterFirstHalf ? "reload_clip1finish" : "reload_clip2");
        while (In("Reload")) Frame();
        EXPECT_EQ(gun->AmmoInClip(), c.clipAfter);
        Release();
    }
    // This is still the gun of the last case, with the first mod and 10 nails in its clip.
    Press();
    Frame();
    ASSERT_TRUE(RunUntil("Fire"));
    for (int t = 0; t < 600 && Playing(2) != "fire_fast"; t += FRAME_MSEC) Frame();
    EXPECT_EQ(Playing(2), "fire_fast");
}

TEST_F(NailgunTest, AMissingDrumSpeedKeepsTheJointsStill) {
    struct Case {
        const char* drumSpeed;   // null: missing
        float drumRate;
        float pinsRate;
    };
    // The rates scale with the key: 360 degrees a second for the drum and -300 for the pins, so
    // "2" gives 720 and -600, the pins turning the other way.
    for (const Case& c : {Case{nullptr, 0.0f, 0.0f}, Case{"2", 720.0f, -600.0f}}) {
        SCOPED_TRACE(c.drumSpeed != nullptr ? c.drumSpeed : "(missing)");
        wzWeaponNailgun* gun = Gun({{"drumSpeed", c.drumSpeed != nullptr ? c.drumSpeed : ""}});
        ASSERT_NE(gun, nullptr);
        Press();
        Frame();
        ASSERT_TRUE(In("DrumSpinUp"));
        // Checked in the missing case too: the joint still gets its modifier, only with a rate of
        // 0.
        ASSERT_NE(JointMod(1), nullptr);
        EXPECT_EQ(JointMod(1)->endVelocity.roll, c.drumRate);
        EXPECT_EQ(JointMod(2)->endVelocity.roll, c.pinsRate);
        EXPECT_GE(ShotsOver(1000), 5) << "the states run the same";
        Release();
    }
}

TEST_F(NailgunTest, AReloadWithTheDrumFastSpinsDownFirst) {
    wzWeaponNailgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    // Called for the time it runs, not its count: 600 ms outlasts the 10-frame spin-up, and the
    // nails fired leave room in the clip for the reload.
    ShotsOver(600);
    ASSERT_EQ(gun->drumSpeed, wzWeaponNailgun::DRUM_FAST);
    Release();
    Frame();
    ASSERT_TRUE(In("DrumSpinDown"));
    // Asked while the drum still runs fast: the reload stops the drum.
    gun->RequestReload();
    Frame();
    EXPECT_TRUE(In("Reload"));
    // A plain release aims for DRUM_SLOW; a reload aims for a full stop, so both joints' end rates
    // are 0.
    EXPECT_EQ(gun->drumSpeedIdeal, wzWeaponNailgun::DRUM_STOPPED);
    ASSERT_NE(JointMod(1), nullptr);
    EXPECT_EQ(JointMod(1)->endVelocity.roll, 0.0f);
    EXPECT_EQ(JointMod(2)->endVelocity.roll, 0.0f);
    EXPECT_TRUE(RunUntil("Idle", 3000));
    EXPECT_EQ(gun->AmmoInClip(), 20);
}

}  // namespace
