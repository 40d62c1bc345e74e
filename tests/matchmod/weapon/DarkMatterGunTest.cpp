// The dark matter gun: Idle straight into a charge or showing the charged rings, a completed
// charge not charging again, a charge cut short by attack in a match, Fire back to Idle at the
// fire interval in a match, the local client's own reload notice dropped, the core and hum not
// restarted; the ball's pulses from its first frame, every frame at rate 0, never on its owner.
#include "matchmod/game/GameLocal.h"
#include "matchmod/weapon/WeaponDarkMatterGun.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"

#include <string>
#include <vector>

namespace {

// MakeGun hands each test a raised gun that has already thought once, so its first choice between
// Idle and Reload is made before the test looks at it.
class DarkMatterGunTest : public ClassWeaponFixture {
protected:
    void SetUp() override {
        ClassWeaponFixture::SetUp();
        // The order of the names fixes the joint numbers: barrel is 0, the rings are 1 to 3 and
        // the core is 4. At 24 frames a second, the 72 frames of fire last 3 seconds, well beyond
        // the 1 second fire interval.
        ViewModelJoints({"barrel", "ring_a", "ring_b", "ring_c", "core"}, {{"reload", 24}, {"fire", 72}});
        decls.DefineEntity("projectile_dm", {{"classname", "projectile_dm"}, {"spawnclass", "wzDarkMatterProjectile"}});
    }
    void TearDown() override {
        // Tests change these globals and may stop early at a failed ASSERT, so they are reset here
        // rather than in each test.
        gameLocal.isMultiplayer = false;
        gameLocal.localClientNum = 0;
        ClassWeaponFixture::TearDown();
    }
    // Makes the gun with the given clip, raises it and runs one Think. With an empty clip and
    // cells left it is therefore already in Reload on return. The result is null if the weapon
    // can't be made.
    wzWeaponDarkMatterGun* MakeGun(int clip) {
        // The clip count must be in the inventory before the weapon is made, because the gun's
        // first Think already acts on it.
        player->inventory.clip[0] = clip;
        const Pairs pairs = {{"weaponclass", "wzWeaponDarkMatterGun"},
                             {"model_view", "view_class"},
                             {"ammoType", "ammo_cells"},
                             {"ammoRequired", "5"},
                             {"clipSize", "1"},
                             {"fireRate", "1"},
                             {"chargeDuration", ".5"},
                             {"ring_outer_velocity", "0 90 0"},
                             {"ring_middle_velocity", "0 180 0"},
                             {"ring_inner_velocity", "0 360 0"},
                             {"ring_outer_joint", "ring_a"},
                             {"ring_middle_joint", "ring_b"},
                             {"ring_inner_joint", "ring_c"},
                             {"joint_core", "core"},
                             {"fx_core", "fx/core"},
                             {"fx_core_start", "fx/core_start"},
                             {"snd_rings", "rings_sound"},
                             {"def_projectile", "projectile_dm"}};
        if (Make("weapon_darkmattergun", pairs) == nullptr) return nullptr;
        auto* gun = static_cast<wzWeaponDarkMatterGun*>(weapon);
        gun->RaiseWeapon();
        gun->Think();
        return gun;
    }
};

TEST_F(DarkMatterGunTest, SpawnReadsTheRingsTheChargeAndTheCore) {
    wzWeaponDarkMatterGun* gun = MakeGun(1);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->rings[wzWeaponDarkMatterGun::RING_OUTER].joint, 1);
    EXPECT_EQ(gun->rings[wzWeaponDarkMatterGun::RING_MIDDLE].joint, 2);
    EXPECT_EQ(gun->rings[wzWeaponDarkMatterGun::RING_INNER].joint, 3);
    // The middle number of a velocity key is the yaw, so "0 360 0" is 360 degrees a second about
    // the vertical axis.
    EXPECT_EQ(gun->rings[wzWeaponDarkMatterGun::RING_INNER].angularVelocity.yaw, 360.0f);
    EXPECT_EQ(gun->coreJoint, 4);
    // The key is in seconds and the field in milliseconds: .5 becomes 500.
    EXPECT_EQ(gun->chargeDuration, 500);
}

TEST_F(DarkMatterGunTest, IdleChargesOnlyWithAmmunitionAndAnEmptyClip) {
    struct Case {
        const char* name;
        int clip;
        int ammo;
        const char* state;
        int status;
    };
    // Reload needs both an empty clip and cells to fill it from. With neither, the gun stays in
    // Idle but reports that it is out of ammunition.
    const Case cases[] = {
        {"empty clip, ammunition left", 0, 90, "Reload", WP_RELOAD},
        {"nothing anywhere", 0, 0, "Idle", WP_OUTOFAMMO},
        {"charged", 1, 90, "Idle", WP_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->inventory.ammo[CELLS] = c.ammo;
        wzWeaponDarkMatterGun* gun = MakeGun(c.clip);
        ASSERT_NE(gun, nullptr);
        // One frame is far shorter than the 500 ms charge, so the first case is still in Reload
        // when checked.
        Frame();
        EXPECT_TRUE(gun->stateThread.CurrentStateIs(c.state));
        EXPECT_EQ(gun->status, c.status);
        // The rings hum in both: spinning up for a charge, at full speed when shown charged.
        EXPECT_NE(gun->ringHumStartTime, -1);
        if (std::string(c.state) == "Reload") {
            // Idle passes a blend of 2 frames on to the Reload state it starts.
            EXPECT_EQ(gun->stateThread.FirstState()->parms.blendFrames, 2);
            EXPECT_EQ(PlayedCount("fx/core_start"), 1);
        } else {
            // This branch covers the gun with nothing left as well, so the core is shown there
            // too.
            EXPECT_NE(gun->CoreEffect(), nullptr);
        }
        wzClientEffect::Played().Clear();
    }
}

TEST_F(DarkMatterGunTest, ACompletedChargeIsShownEvenBeforeTheClipReadsFull) {
    player->inventory.ammo[CELLS] = 90;
    wzWeaponDarkMatterGun* gun = MakeGun(0);
    ASSERT_NE(gun, nullptr);
    ASSERT_TRUE(gun->stateThread.CurrentStateIs("Reload"));
    EXPECT_EQ(gun->ammoClip, 0);
    // A client's clip stays 0 until the snapshot says otherwise.
    gameLocal.isClient = true;
    // The step of 1000 ms is longer than the 500 ms charge, so the charge ends within this frame
    // and the state goes back to Idle.
    Frame(1000);
    gameLocal.isClient = false;
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Idle"));
    EXPECT_EQ(gun->ReadyAmmo(), 0);
    // An empty clip with cells left would normally start a charge. reloadDone tells Idle that one
    // has just been completed, and Idle clears it on use, so it excuses only a single charge.
    EXPECT_FALSE(gun->reloadDone);
    // The flag is spent, the clip still reads 0 and there are cells left, yet the Idle already
    // running must not begin another charge.
    Frame();
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Idle"));
}

TEST_F(DarkMatterGunTest, AttackCutsAChargeShortOnlyInAMatch) {
    for (const bool match : {false, true}) {
        SCOPED_TRACE(match);
        gameLocal.isMultiplayer = match;
        player->inventory.ammo[CELLS] = 90;
        wzWeaponDarkMatterGun* gun = MakeGun(0);
        ASSERT_NE(gun, nullptr);
        ASSERT_TRUE(gun->stateThread.CurrentStateIs("Reload"));
        // Attack is pressed at the very start of the 500 ms charge. Outside a match the gun must
        // finish charging first, so the cells stay at 90. In a match the shot costs the
        // ammoRequired of 5, which leaves 85.
        gun->SetAttackHeld();
        Frame();
        // In a match the clip fills at once and the shot goes: 5 cells.
        EXPECT_EQ(player->inventory.ammo[CELLS], match ? 85 : 90);
        EXPECT_EQ(gun->stateThread.CurrentStateIs("Reload"), !match);
    }
}

TEST_F(DarkMatterGunTest, InAMatchFireReturnsToIdleAtTheFireInterval) {
    for (const bool match : {false, true}) {
        SCOPED_TRACE(match);
        gameLocal.isMultiplayer = match;
        player->inventory.ammo[CELLS] = 90;
        wzWeaponDarkMatterGun* gun = MakeGun(1);
        ASSERT_NE(gun, nullptr);
        gun->SetAttackHeld();
        Frame();
        ASSERT_TRUE(gun->stateThread.CurrentStateIs("Fire"));
        // Firing stops the ring hum, for which -1 means not running, and takes the core effect
        // away.
        EXPECT_EQ(gun->ringHumStartTime, -1);
        EXPECT_EQ(gun->CoreEffect(), nullptr);
        // With attack let go, a state that still reads Fire can only be the first shot's and not a
        // second one.
        gun->ReleaseAttack();
        // The fire animation (3 s) plays on past the interval.
        Frame(1000);
        // A fireRate of 1 is a 1000 ms interval, which this frame completes. In a match that ends
        // Fire, while otherwise the state waits for the longer animation.
        EXPECT_EQ(gun->stateThread.CurrentStateIs("Fire"), !match);
    }
}

TEST_F(DarkMatterGunTest, TheLocalClientsOwnReloadNoticeIsDropped) {
    struct Case {
        int localClient;
        const char* state;
    };
    // With local client 0 the gun's holder is the local player, who already knows of the reload,
    // so the notice is ignored. With 3 the holder is someone else and the notice starts the
    // charge.
    for (const Case& c : {Case{0, "Idle"}, Case{3, "Reload"}}) {
        SCOPED_TRACE(c.localClient);
        gameLocal.localClientNum = c.localClient;
        player->inventory.ammo[CELLS] = 90;
        // The clip is full, so nothing but the notice can lead to Reload here.
        wzWeaponDarkMatterGun* gun = MakeGun(1);
        ASSERT_NE(gun, nullptr);
        gun->flagsA |= WFA_NET_RELOAD;
        Frame();
        EXPECT_TRUE(gun->stateThread.CurrentStateIs(c.state));
        // The notice is used up in both cases, whether it was followed or dropped.
        EXPECT_EQ(gun->flagsA & WFA_NET_RELOAD, 0);
    }
}

TEST_F(DarkMatterGunTest, ReenteringIdleLeavesTheCoreAndTheHumRunning) {
    wzWeaponDarkMatterGun* gun = MakeGun(1);
    ASSERT_NE(gun, nullptr);
    // Counted after the gun is up, so the sound look-up for the first hum is part of the baseline
    // and any further one means a restart.
    const int hums = SoundFinds("rings_sound");
    wzClientEffect* core = gun->CoreEffect();
    ASSERT_NE(core, nullptr);
    for (int i = 0; i < 2; i++) {
        gun->SetState("Idle", 4);
        Frame();
    }
    // The same pointer shows that the effect was not replaced, and the count of 1 that none was
    // started beside it.
    EXPECT_EQ(gun->CoreEffect(), core);
    EXPECT_EQ(PlayedCount("fx/core"), 1);
    EXPECT_EQ(SoundFinds("rings_sound"), hums);
}

// ---- The projectile ------------------------------------------------------------------------------

class Target : public hxEntity {
public:
    // Notes who is named as the attacker and takes no damage, so the number of entries equals the
    // number of pulses that reached the target.
    void ReceiveDamage(hxEntity*, hxEntity* attacker, const hxVec3&, const char*, float, int) override {
        attackers.push_back(attacker);
    }
    std::vector<hxEntity*> attackers;
};

class DarkMatterProjectileTest : public ClassWeaponFixture {};

TEST_F(DarkMatterProjectileTest, PulsesFromTheFirstFrameAtItsRateAndNeverOnItsOwner) {
    decls.DefineEntity("damage_dm", {{"damage", "15"}, {"radius", "100"}});
    struct Case {
        const char* rate;
        int pulses;   // in 10 frames of 16 ms
    };
    // Rate 0: every frame; .05: every fourth frame (a pulse once 50 ms have passed).
    for (const Case& c : {Case{"0", 10}, Case{".05", 3}}) {
        SCOPED_TRACE(c.rate);
        auto* ball = Spawn<wzDarkMatterProjectile>({{"def_radius_damage", "damage_dm"}, {"damageRate", c.rate}});
        ASSERT_NE(ball, nullptr);
        // The owner plays two parts: it is named as the attacker for each pulse, and it is left
        // out of the damage.
        ball->owner = hxEntityHandle(player);
        ball->physics->PlaceOrigin(hxVec3(0, 0, 40), -1);
        auto* target = Spawn<Target>();
        // Target, ball and player must share one clip world for a pulse to be able to find them.
        // The target joins it before its box is placed.
        target->AssignClipWorld(player->OwningClipWorld());
        ball->AssignClipWorld(player->OwningClipWorld());
        PlaceBox(target, hxBounds(hxVec3(-8, -8, 0), hxVec3(8, 8, 16)), CONTENTS_BODY, hxVec3(30, 0, 30));
        const int ownerHealth = player->health;
        for (int i = 0; i < 10; i++) {
            // The fixture's Frame runs a weapon, and there is none here, so the loop moves the
            // clock and updates the ball itself.
            gameLocal.previousTime = gameLocal.gameTime;
            gameLocal.gameTime += FRAME_MSEC;
            ball->FrameUpdate();
            if (i == 0) {
                // The first pulse does not wait for the rate to pass, at either setting.
                EXPECT_EQ(target->attackers.size(), 1u);
            }
        }
        EXPECT_EQ(int(target->attackers.size()), c.pulses);
        EXPECT_EQ(target->attackers.front(), player);
        EXPECT_EQ(player->health, ownerHealth);
        // Both go before the next case, so an old ball or target can't add to its count.
        delete ball;
        delete target;
    }
}

}  // namespace
