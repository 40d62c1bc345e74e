// The napalm gun: cylinders that snap on the first frame and slide back after "EmptyReload",
// the clip-size-0 target (and its 0 / 0 form), the zoomed idle swap and shot, and the "fire"
// animation lasting one fire interval under haste for this gun only.
#include "matchmod/player/PlayerRules.h"
#include "matchmod/weapon/WeaponNapalmGun.h"
#include "tests/matchmod/weapon/GunFixture.h"

#include <cmath>
#include <string>

namespace {

class NapalmGunTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({"cyl0", "cyl1", "cyl2", "cyl3", "cyl4"}, {{"raise", 4}, {"idle", 20}, {"altidle", 20}, {"fire", 13},
                                                        {"reload", 6}, {"reload_empty", 10}, {"putaway", 4}});
    }
    WeaponNapalmGun* Gun(Pairs extra = {}) {
        Pairs pairs = {{"clipSize", "10"}, {"fireRate", "1"}, {"altFireRate", "0.4"}};
        for (int i = 0; i < 5; i++) {
            pairs.emplace_back("cylinder_offset" + std::to_string(i), std::to_string(i + 1));
            pairs.emplace_back("cylinder_joint" + std::to_string(i), "cyl" + std::to_string(i));
        }
        for (auto& p : extra) pairs.push_back(p);
        return MakeGun<WeaponNapalmGun>("WeaponNapalmGun", pairs);
    }
    float Slide(const WeaponNapalmGun& gun, int i) const {
        const hxJointModifier* mod = JointMod(gun.cylinderJoints[i]);
        return mod != nullptr ? mod->offset.x : -1.0f;
    }
};

TEST_F(NapalmGunTest, CylindersSnapOnTheFirstFrameAndSlideBackAfterTheEmptyReload) {
    player->inventory.clip[0] = 5;
    WeaponNapalmGun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->cylinderMoveTime, 500);
    EXPECT_EQ(gun->cylinderJoints[4], 5);
    // The first frame shows the slide before its retargeting; the snap shows from the next.
    ASSERT_EQ(gun->cylinderState, WeaponNapalmGun::CYLINDER_STILL);
    for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(Slide(*gun, i), 0.0f) << i;
    Frame();
    // Half the clip gone: half of each cylinder's offset.
    for (int i = 0; i < 5; i++) EXPECT_FLOAT_EQ(Slide(*gun, i), 0.5f * float(i + 1)) << i;
    gun->SetClip(0);
    gun->RequestReload();
    Frame();
    ASSERT_TRUE(In("EmptyReload"));
    // The cylinders stay still through the reload; its end starts them back over 500 ms.
    for (int t = 0; t < 1000 && !In("Idle"); t += FRAME_MSEC) {
        Frame();
        EXPECT_FLOAT_EQ(Slide(*gun, 4), 2.5f);
    }
    ASSERT_TRUE(In("Idle"));
    EXPECT_EQ(gun->AmmoInClip(), 10);
    const int start = gameLocal.gameTime;
    while (gameLocal.gameTime < start + 250) Frame();
    EXPECT_NEAR(Slide(*gun, 4), 2.5f * (1.0f - float(gameLocal.gameTime - start) / 500.0f), 1e-3f);
    while (gameLocal.gameTime < start + 520) Frame();
    EXPECT_FLOAT_EQ(Slide(*gun, 4), 0.0f);
}

TEST_F(NapalmGunTest, WithoutAClipTheTargetsUseTheAmmunitionMaximum) {
    struct Case {
        const char* max;
        int ammo;
        float target4;   // of cylinder 4 (offset 5)
    };
    // A maximum of 0 with no clip leaves the cylinders home, no division by zero.
    for (const Case& c : {Case{"90", 45, 2.5f}, Case{"90", 90, 0.0f}, Case{"0", 0, 0.0f}}) {
        SCOPED_TRACE(c.max);
        player->spawnArgs.Set("max_ammo_cells", c.max);
        player->inventory.ammo[CELLS] = c.ammo;
        WeaponNapalmGun* gun = Gun({{"clipSize", "0"}});
        ASSERT_NE(gun, nullptr);
        EXPECT_FLOAT_EQ(gun->CylinderTarget(4), c.target4);
        Frame();
        Frame();
        EXPECT_FLOAT_EQ(Slide(*gun, 4), c.target4);
    }
}

TEST_F(NapalmGunTest, ZoomSwapsTheIdleAndSkipsThePostShotCycle) {
    WeaponNapalmGun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(Playing(2), "idle");
    for (bool zoomed : {true, false, true}) {
        SCOPED_TRACE(zoomed);
        Zoom(zoomed);
        Frame();
        EXPECT_EQ(gun->zoomIdle, zoomed);
        EXPECT_EQ(Playing(2), zoomed ? "altidle" : "idle");
    }
    // Zoomed: straight back to "Idle", no "Reload".
    Press();
    Frame();
    ASSERT_TRUE(In("Fire"));
    Release();
    bool cycled = false;
    for (int t = 0; t < 1000 && !In("Idle"); t += FRAME_MSEC) {
        Frame();
        cycled = cycled || In("Reload");
    }
    EXPECT_TRUE(In("Idle"));
    EXPECT_FALSE(cycled);
    // Unzoomed the shot is followed by the cycle.
    Zoom(false);
    RunUntil("Idle");
    Frame();
    Press();
    EXPECT_TRUE(RunUntil("Reload"));
}

TEST_F(NapalmGunTest, TheFireAnimationLastsOneIntervalForThisGunOnly) {
    struct Case {
        int powerups;      // the powerup mask
        const char* rate;  // "fireRate"
        int expectMs;      // how long "fire" plays
    };
    // 13 frames are 500 ms: 1 s stretches it, haste's 0.7 gives 700 ms, an interval of 0 keeps 500.
    for (const Case& c : {Case{0, "1", 1000}, Case{1 << POWERUP_KIND_HASTE, "1", 700}, Case{0, "0", 500}}) {
        SCOPED_TRACE(std::to_string(c.powerups) + " " + c.rate);
        player->inventory.powerups = c.powerups;
        WeaponNapalmGun* gun = Gun({{"fireRate", c.rate}});
        ASSERT_NE(gun, nullptr);
        Press();
        Frame();
        ASSERT_TRUE(In("Fire"));
        EXPECT_NEAR(gun->animDoneTime[0] - gameLocal.gameTime, c.expectMs, 2);
        // The shared animation keeps its own rate.
        const int anim = view->animator.FindAnim("fire");
        ASSERT_NE(anim, 0);
        EXPECT_EQ(view->animator.AnimAt(anim)->Rate(), 1.0f);
        Release();
    }
    player->inventory.powerups = 0;
}

TEST_F(NapalmGunTest, TheMoveTimeKeyIsClampedBeforeTruncating) {
    struct Case {
        const char* key;
        int32_t ms;
    };
    for (const Case& c : {Case{"250.9", 250}, Case{"1e20", INT32_MAX}, Case{"-1e20", INT32_MIN}, Case{"-3.7", -3}}) {
        SCOPED_TRACE(c.key);
        WeaponNapalmGun* gun = Gun({{"cylinderMoveTime", c.key}});
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->cylinderMoveTime, c.ms);
    }
}

}  // namespace
