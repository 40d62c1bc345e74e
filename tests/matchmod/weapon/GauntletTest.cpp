// The gauntlet: the blade spun fast and slow, empty air, a wall and flesh a step away with their
// impact effect and spin sounds, damage at most once per fire interval (haste does not shorten
// it, quad scales it), friends and dead bodies spared, spin-down back into the attack, and the
// save record.
#include "matchmod/player/PlayerRules.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/Animator.h"
#include "matchmod/weapon/WeaponGauntlet.h"
#include "tests/matchmod/weapon/ProjectileFixture.h"
#include "tests/matchmod/physics/SavedRecord.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"

#include <string>
#include <vector>

namespace {

// MakeGun builds the weapon and raises it, WallOfClass puts something within its reach, and Hold
// attacks for a number of frames. What the weapon did is then read from its fields and from the
// counts of effects and sounds.
class GauntletTest : public ClassWeaponFixture {
protected:
    void SetUp() override {
        ClassWeaponFixture::SetUp();
        // The order of the joint names sets their numbers: barrel is 0 and blade is 1, the number
        // the tests expect in viewBladeJoint.
        ViewModelJointsIn("gauntlet", {"barrel", "blade"}, {{"raise", 2}, {"idle", 24}, {"attack_start", 2}, {"attack_loop", 24},
                                              {"attack_end", 12}, {"lower", 2}});
        decls.DefineEntity("damage_gauntlet", {{"damage", "30"}});
    }
    void TearDown() override {
        // The tests change the multiplayer flag and the powerups, so both are put back before the
        // base fixture is taken down.
        gameLocal.isMultiplayer = false;
        player->inventory.powerups = 0;
        ClassWeaponFixture::TearDown();
    }
    // Returns null when the weapon cannot be made, which callers must check. The times are in
    // seconds: a fireRate of 0.4 is 400 ms between hits. The eight frames let the raise finish, so
    // callers get a gun that is already idle.
    wzWeaponGauntlet* MakeGun() {
        const Pairs pairs = {{"weaponclass", "wzWeaponGauntlet"},
                             {"model_view", "view_class"},
                             {"ammoType", ""},
                             {"fireRate", "0.4"},
                             {"joint_blade", "blade"},
                             {"blade_spinfast", "0 0 1080"},
                             {"blade_spinslow", "0 0 90"},
                             {"blade_accel", ".25"},
                             {"range", "32"},
                             {"def_damage", "damage_gauntlet"},
                             {"fx_impact", "fx/blade"},
                             {"snd_spin_loop", "spin_loop"},
                             {"snd_spin_wall", "spin_wall"},
                             {"snd_spin_flesh", "spin_flesh"},
                             {"snd_spin_up", "spin_up"},
                             {"snd_spin_down", "spin_down"},
                             {"snd_hit", "hit"}};
        if (Make("weapon_gauntlet", pairs) == nullptr) return nullptr;
        auto* gun = static_cast<wzWeaponGauntlet*>(weapon);
        gun->RaiseWeapon();
        for (int i = 0; i < 8; i++) Frame();
        return gun;
    }
    // An entity whose solid box faces the eye (0, 0, 40) at x 20, a step away.
    template <class T>
    T* WallOfClass(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        T* entity = Spawn<T>(pairs);
        PlaceBox(entity, hxBounds(hxVec3(0, -16, -16), hxVec3(16, 16, 16)), CONTENTS_SOLID, hxVec3(20, 0, 40));
        return entity;
    }
    // The attack is not released at the end, so a second Hold carries on the same attack.
    void Hold(wzWeaponGauntlet* gun, int frames) {
        gun->SetAttackHeld();
        for (int i = 0; i < frames; i++) Frame();
    }
};

TEST_F(GauntletTest, SpawnFindsTheBladeAndIdleSpinsItSlowly) {
    wzWeaponGauntlet* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->viewBladeJoint, 1);
    // No world model with a blade joint is set up, and -1 stands for a joint not found.
    EXPECT_EQ(gun->worldBladeJoint, -1);
    EXPECT_EQ(gun->bladeAccel, 250);
    EXPECT_EQ(gun->range, 32.0f);
    EXPECT_EQ(gun->fastSpin.roll, 1080.0f);
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Idle"));
    // Sampled a second ahead, well past the 250 ms the blade takes to change speed, so this is the
    // settled speed and not a point on the ramp.
    EXPECT_NEAR(view->animator.JointSpinAt(1, gameLocal.gameTime + 1000).roll, 90.0f, 0.01f);
    Hold(gun, 2);
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Fire"));
    EXPECT_NEAR(view->animator.JointSpinAt(1, gameLocal.gameTime + 1000).roll, 1080.0f, 0.01f);
    EXPECT_GE(SoundFinds("spin_up"), 1);
}

TEST_F(GauntletTest, EmptyAirSpinsWithoutAnImpactAndAWallStartsTheEffectAndTheWallSound) {
    wzWeaponGauntlet* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Hold(gun, 6);
    EXPECT_EQ(PlayedCount("fx/blade"), 0);
    EXPECT_EQ(gun->spinSound, wzWeaponGauntlet::SPIN_LOOP);
    EXPECT_EQ(SoundFinds("spin_wall"), 0);

    // The wall appears while the attack goes on, so the change of sound has to happen in the
    // middle of a spin.
    hxEntity* wall = WallOfClass<hxEntity>();
    Hold(gun, 4);
    EXPECT_EQ(PlayedCount("fx/blade"), 1) << "one looping effect, moved each frame";
    EXPECT_EQ(gun->spinSound, wzWeaponGauntlet::SPIN_WALL);
    // Four frames against the wall look the sound up once: it starts on the change of contact and
    // is not started again each frame.
    EXPECT_EQ(SoundFinds("spin_wall"), 1);
    delete wall;
}

TEST_F(GauntletTest, DamageComesOncePerFireRateUnshortenedByHasteAndScaledByQuad) {
    struct Case {
        const char* what;
        int32_t powerups;
        float scale;
    };
    const Case cases[] = {
        {"no powerup", 0, 1.0f},
        {"haste", 1 << POWERUP_KIND_HASTE, 1.0f},
        {"quad", 1 << POWERUP_KIND_QUAD, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Powerups are a bit mask, one bit for each kind.
        player->inventory.powerups = c.powerups;
        wzWeaponGauntlet* gun = MakeGun();
        ASSERT_NE(gun, nullptr);
        auto* flesh = WallOfClass<DamageRecorder<hxEntity>>({{"bleed", "1"}});
        // The recorder is marked as able to take damage; the hits it records are what this test
        // counts.
        flesh->SetFlag(EF_TAKEDAMAGE, true);
        // 400 ms of fire rate: one second holds three pulses (at 0, ~400 and ~800 ms).
        const int start = gameLocal.gameTime;
        gun->SetAttackHeld();
        while (gameLocal.gameTime - start < 1000) Frame();
        // The next pulse would come at about 1200 ms, outside the second. Were haste to cut the
        // interval to 333 ms or less, a fourth hit would fit in and this count would fail.
        ASSERT_EQ(flesh->hits.size(), 3u);
        for (const RecordedHit& hit : flesh->hits) {
            EXPECT_EQ(hit.def, "damage_gauntlet");
            EXPECT_EQ(hit.inflictor, player);
            EXPECT_FLOAT_EQ(hit.scale, c.scale);
        }
        EXPECT_EQ(gun->spinSound, wzWeaponGauntlet::SPIN_FLESH);
        // The sound count runs on across the cases, three hits in each, so it stands at 3, 6 and
        // 9. The case's index comes from its address in the array.
        EXPECT_EQ(SoundFinds("hit"), 3 * int(&c - cases + 1));
        delete flesh;
    }
}

// Which rule spares a player depends on the mode: the team counts outside multiplayer and death
// counts within it. The last case shows that a live teammate in multiplayer is touched.
TEST_F(GauntletTest, FriendsOutsideMultiplayerAndDeadPlayersInItAreSpared) {
    struct Case {
        const char* what;
        bool multiplayer;
        bool sameTeam;
        int health;
        bool touched;   // the impact effect shows
    };
    const Case cases[] = {
        {"a friend outside multiplayer", false, true, 100, false},
        {"a dead player in multiplayer", true, false, 0, false},
        {"an enemy outside multiplayer", false, false, 100, true},
        {"a live player in multiplayer", true, true, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        wzWeaponGauntlet* gun = MakeGun();
        ASSERT_NE(gun, nullptr);
        // Effects and hit sounds add up over the cases, so they are compared with their counts
        // from before the attack.
        const int played = PlayedCount("fx/blade");
        // The player is spawned far off, then its box is placed in front of the gun where the
        // walls of the other tests stand.
        hxPlayer* other = SpawnPlayer(hxVec3(500, 500, 0.25f), 2);
        ASSERT_NE(other, nullptr);
        // Teams are numbered 0 and 1, so this gives the opposite one.
        other->team = c.sameTeam ? player->team : 1 - player->team;
        other->health = c.health;
        PlaceBox(other, hxBounds(hxVec3(0, -16, -16), hxVec3(16, 16, 16)), CONTENTS_SOLID, hxVec3(20, 0, 40));
        const int hits = SoundFinds("hit");
        Hold(gun, 30);
        EXPECT_EQ(PlayedCount("fx/blade"), played + (c.touched ? 1 : 0));
        if (!c.touched) {
            EXPECT_EQ(SoundFinds("hit"), hits);
            EXPECT_EQ(gun->spinSound, wzWeaponGauntlet::SPIN_LOOP);
        }
        delete other;
    }
}

TEST_F(GauntletTest, AttackDuringTheSpinDownGoesBackThroughIdleIntoFire) {
    wzWeaponGauntlet* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    Hold(gun, 3);
    gun->ReleaseAttack();
    // Two frames into the spin-down the weapon is still in its Fire state, since slowing the blade
    // is part of that state.
    Frame();
    Frame();
    EXPECT_GE(SoundFinds("spin_down"), 1);
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Fire"));
    Hold(gun, 3);
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Fire"));
    // The state alone cannot show that Fire was left and entered again. The second spin-up sound
    // does.
    EXPECT_GE(SoundFinds("spin_up"), 2);
}

TEST_F(GauntletTest, TheRecordRoundTripsAndAnUnknownSpinSoundIsThePlainLoop) {
    wzWeaponGauntlet* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    // Set by hand to values that a weapon fresh from its constructor would hardly hold, so a field
    // missing from the record shows.
    gun->spinSound = wzWeaponGauntlet::SPIN_FLESH;
    gun->impactMaterial = 7;
    const std::vector<uint8_t> bytes = SavedRecord([&](hxSaveGame& save) { gun->wzWeaponGauntlet::Save(&save); });
    wzWeaponGauntlet back;
    ASSERT_TRUE(RestoredRecord(bytes, [&](hxRestoreGame& restore) { back.wzWeaponGauntlet::Restore(&restore); }));
    EXPECT_EQ(back.fastSpin.roll, 1080.0f);
    EXPECT_EQ(back.slowSpin.roll, 90.0f);
    EXPECT_EQ(back.viewBladeJoint, 1);
    EXPECT_EQ(back.bladeAccel, 250);
    EXPECT_EQ(back.range, 32.0f);
    EXPECT_EQ(back.impactMaterial, 7);
    EXPECT_EQ(back.spinSound, wzWeaponGauntlet::SPIN_FLESH);

    std::vector<uint8_t> odd = bytes;
    // The spin sound is the last four bytes of the record, and 42 is none of its values. The
    // restore still succeeds and falls back to the plain loop.
    PutRecordInt(odd, odd.size() - 4, 42);
    wzWeaponGauntlet damaged;
    ASSERT_TRUE(RestoredRecord(odd, [&](hxRestoreGame& restore) { damaged.wzWeaponGauntlet::Restore(&restore); }));
    EXPECT_EQ(damaged.spinSound, wzWeaponGauntlet::SPIN_LOOP);
}

}  // namespace
