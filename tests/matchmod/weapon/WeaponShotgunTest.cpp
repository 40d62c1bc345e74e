// The shotgun through its owner's buttons and the fake clock: the hitscan count from its key
// (bounded), the shell loop and firing out of it, the first mod's whole-clip reload and a
// reload asked for during "Fire".
#include "matchmod/weapon/WeaponShotgun.h"
#include "tests/matchmod/weapon/GunFixture.h"

#include <string>
#include <vector>

// The shotgun with its volleys recorded: the count each was asked for.
class wzRecordingShotgun : public wzWeaponShotgun {
    HX_CLASS_PROTOTYPE(wzRecordingShotgun)

public:
    void FireShots(bool altFire, int shots, float spreadOfShot, float fuseOffset, float power) override {
        volleys.push_back(shots);
        wzWeaponShotgun::FireShots(altFire, shots, spreadOfShot, fuseOffset, power);
    }
    std::vector<int> volleys;
};
HX_CLASS_DECLARATION(wzWeaponShotgun, wzRecordingShotgun)

namespace {

class ShotgunTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        Model({}, {{"raise", 4}, {"idle", 20}, {"fire", 20}, {"reload_start", 4}, {"reload_loop", 6}, {"reload_end", 4},
                   {"reload_clip", 10}, {"putaway", 4}});
    }
    wzRecordingShotgun* Gun(Pairs extra = {}) {
        Pairs pairs = {{"clipSize", "8"}, {"hitscans", "8"}, {"fireRate", "0.5"}};
        for (auto& p : extra) pairs.push_back(p);
        return MakeGun<wzRecordingShotgun>("wzRecordingShotgun", pairs);
    }
};

TEST_F(ShotgunTest, TheHitscanCountIsTruncatedAndBounded) {
    struct Case {
        const char* key;   // null: missing
        int count;
        bool warned;
    };
    const Case cases[] = {
        {nullptr, 0, false}, {"8.9", 8, false}, {"64", 64, false}, {"64.5", 64, false},
        {"65", 64, true},    {"1e30", 64, true}, {"-3", 0, false},  {"nan", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key != nullptr ? c.key : "(missing)");
        TestCommon().Clear();
        Pairs pairs = {{"clipSize", "8"}, {"fireRate", "0.5"}};
        if (c.key != nullptr) pairs.emplace_back("hitscans", c.key);
        auto* gun = MakeGun<wzRecordingShotgun>("wzRecordingShotgun", pairs);
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->hitscans, c.count);
        EXPECT_EQ(Warned("'hitscans' of 'weapon_class_test'"), c.warned);
        Press();
        Frame();
        Release();
        ASSERT_EQ(gun->volleys.size(), 1u);
        EXPECT_EQ(gun->volleys[0], c.count);
    }
}

TEST_F(ShotgunTest, TheShellLoopLoadsWhatTheInventoryHasBeyondTheClip) {
    struct Case {
        int clip;
        int inventory;
        int after;
    };
    // One spare shell loads one; plenty fills the clip; an empty clip takes what there is.
    for (const Case& c : {Case{6, 7, 7}, Case{6, 90, 8}, Case{0, 3, 3}}) {
        SCOPED_TRACE(c.clip * 100 + c.inventory);
        player->inventory.ammo[CELLS] = c.inventory;
        wzRecordingShotgun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gun->SetClip(c.clip);
        gun->RequestReload();
        Frame();
        ASSERT_TRUE(In("Reload"));
        EXPECT_TRUE(RunUntil("Idle", 4000));
        EXPECT_EQ(gun->AmmoInClip(), c.after);
    }
}

TEST_F(ShotgunTest, FiringDuringTheLoopEndsItAndFiresAfterTheEnd) {
    wzRecordingShotgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    gun->SetClip(2);
    gun->RequestReload();
    Frame();
    // Until the first shell is in.
    while (gun->AmmoInClip() == 2) Frame();
    const int loaded = gun->AmmoInClip();
    EXPECT_EQ(loaded, 3);
    Press();
    // "reload_end" and then the shot, the interval long past: no further shell.
    EXPECT_TRUE(RunUntil("Fire"));
    EXPECT_EQ(gun->volleys.size(), 1u);
    EXPECT_EQ(gun->AmmoInClip(), loaded - 1);
}

TEST_F(ShotgunTest, TheFirstModFillsTheClipAtOnce) {
    player->inventory.weaponMods[0] = 1;
    wzRecordingShotgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    gun->SetClip(1);
    gun->RequestReload();
    Frame();
    ASSERT_TRUE(In("Reload"));
    int steps = 0;
    int last = gun->AmmoInClip();
    while (In("Reload") && steps < 200) {
        Frame();
        if (gun->AmmoInClip() != last) {
            EXPECT_EQ(gun->AmmoInClip(), 8) << "one step, not a shell at a time";
            last = gun->AmmoInClip();
        }
        steps++;
    }
    EXPECT_EQ(gun->AmmoInClip(), 8);
}

TEST_F(ShotgunTest, AReloadRequestDuringFireDoesNotWaitForTheAnimation) {
    wzRecordingShotgun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    Frame();
    Release();
    ASSERT_TRUE(In("Fire"));
    ASSERT_FALSE(gun->AnimDone(0, 0));
    gun->RequestReload();
    Frame();
    EXPECT_TRUE(In("Reload"));
}

}  // namespace
