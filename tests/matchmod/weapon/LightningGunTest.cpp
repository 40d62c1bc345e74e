// The lightning gun's class: the tubes that glow and slide with the ammunition left (and turn
// round midway), Idle never showing empty, the fire loop after its start animation, the
// cinematic hooks and the class's save record.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/WeaponLightningGun.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"

#include <string>
#include <vector>

namespace {

// Drives a real lightning gun through game frames and reads back its fields, effects and sounds.
// SetUp provides the joints and the damage definition that the gun's spawn keys refer to, so it
// has to run before MakeGun, which spawns the gun, raises it and runs one Think to land it in
// Idle. From there a test changes the player's cells or the attack button and advances the shared
// game time with Frame. The save tests write such a gun to memory and read the bytes into a second
// one.
class LightningGunTest : public ClassWeaponFixture {
protected:
    void SetUp() override {
        ClassWeaponFixture::SetUp();
        // The place in this list is the joint number the spawn test expects: barrel is 0, so tube0
        // is 1, tube2 is 3 and spire_1 is 4. A joint inserted ahead of them would shift those
        // numbers.
        ViewModelJoints({"barrel", "tube0", "tube1", "tube2", "spire_1", "flash"});
        decls.DefineEntity("damage_lightninggun", {{"damage", "10"}});
    }
    // The gun raised and idle.
    wzWeaponLightningGun* MakeGun(Pairs extra = {}) {
        Pairs pairs = {{"weaponclass", "wzWeaponLightningGun"},
                       {"model_view", "view_class"},
                       {"ammoType", "ammo_cells"},
                       {"ammoRequired", "1"},
                       {"fireRate", "0.1"},
                       {"joint_tube_0", "tube0"},
                       {"joint_tube_1", "tube1"},
                       {"joint_tube_2", "tube2"},
                       {"tubeoffset", "2"},
                       {"tubeTime", ".25"},
                       {"def_damage", "damage_lightninggun"},
                       {"fx_tube", "fx/tube"},
                       {"snd_tube", "tube_sound"},
                       {"snd_idle_hum", "hum_sound"},
                       {"snd_fire", "fire_sound"},
                       {"snd_fire_loop", "fire_loop_sound"}};
        for (auto& pair : extra) pairs.push_back(pair);
        // A failed spawn comes back as null, which is why the tests assert on the pointer before
        // using it.
        if (Make("weapon_lightninggun", pairs) == nullptr) return nullptr;
        auto* gun = static_cast<wzWeaponLightningGun*>(weapon);
        gun->RaiseWeapon();
        gun->Think();
        return gun;
    }
    // A tube counts as lit for as long as its effect handle still resolves to an effect.
    bool TubeLit(const wzWeaponLightningGun& gun, int tube) const {
        return lightning::EffectOf(gun.tubeEffects[tube]) != nullptr;
    }
    // Evaluated at the game time of the call, so the answer changes with the clock even when the
    // gun has not run in between.
    float TubeSlide(wzWeaponLightningGun& gun, int tube) const {
        return gun.tubeOffsets[tube].ValueAt(float(gameLocal.gameTime));
    }
};

TEST_F(LightningGunTest, SpawnReadsItsJointsRangeAndTubeShare) {
    wzWeaponLightningGun* gun = MakeGun({{"range", "640"}, {"chainLightningRange", "0 250"}});
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->tubeJoints[0], 1);
    EXPECT_EQ(gun->tubeJoints[2], 3);
    EXPECT_EQ(gun->spireJoint, 4);
    // The local player's model has no joint of that name.
    ASSERT_EQ(gameLocal.GetLocalPlayer(), player);
    EXPECT_EQ(gun->hideGunFlashJoint, -1);
    EXPECT_FLOAT_EQ(gun->range, 640.0f);
    // Three tubes of 30 cells start at 0, 30 and 60; the glow test below relies on these starts.
    EXPECT_FLOAT_EQ(gun->ammoPerTube, 30.0f);
    // The key is in seconds: ".25" is kept as 250 ms.
    EXPECT_EQ(gun->tubeTime, 250);
    EXPECT_EQ(gun->chainLightningRange.x, 0.0f);
    EXPECT_EQ(gun->chainLightningRange.y, 250.0f);
    EXPECT_EQ(gun->status, WP_READY);
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Idle"));
    EXPECT_TRUE(gun->StopsFireOnPendingSwitch());
}

TEST_F(LightningGunTest, TubesGlowAndSlideWithTheAmmunitionLeft) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    // The rows run in order on one gun, so the sound count is the change from the row before. All
    // three tubes are lit at first: 45 puts out tube 2 (one sound), 30 puts out tube 1 because 30
    // is not more than 30, 31 lights it again, 0 puts out two, 90 lights three and 89 changes
    // nothing. Moving a row changes the counts.
    struct Case {
        int ammo;
        bool lit[3];
        int tubeSounds;   // "snd_tube" plays for each tube that lights up or goes out
    };
    // A tube holds ammunition while there is more than i x 30 of it.
    const Case cases[] = {
        {45, {true, true, false}, 1}, {30, {true, false, false}, 1}, {31, {true, true, false}, 1},
        {0, {false, false, false}, 2}, {90, {true, true, true}, 3},  {89, {true, true, true}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ammo);
        const int soundsBefore = SoundFinds("tube_sound");
        player->inventory.ammo[CELLS] = c.ammo;
        Frame();
        EXPECT_EQ(SoundFinds("tube_sound") - soundsBefore, c.tubeSounds);
        // Longer than the 250 ms a full slide takes, so the tubes stand exactly at 2 or 0 when
        // they are read.
        Frame(300);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(TubeLit(*gun, i), c.lit[i]) << i;
            EXPECT_FLOAT_EQ(TubeSlide(*gun, i), c.lit[i] ? 2.0f : 0.0f) << i;
            // A dark tube has no effect to read the attenuation from.
            if (!c.lit[i]) continue;
            // The share of ammunition above the tube's start, not clamped.
            const float intensity = (float(c.ammo) - float(i) * 30.0f) / 30.0f;
            // With 90 cells tube 0 glows at 3, tube 1 at 2 and tube 2 at 1; with 45 cells tube 1
            // glows at 0.5.
            EXPECT_FLOAT_EQ(lightning::EffectOf(gun->tubeEffects[i])->renderEffect.attenuation, intensity) << i;
        }
    }
}

TEST_F(LightningGunTest, ATubeTurningRoundTakesTheShareOfTheTubeTimeLeft) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    // Lit at spawn time: out by 2 over 250 ms; half way after 125 ms.
    Frame(125);
    EXPECT_NEAR(TubeSlide(*gun, 2), 1.0f, 1e-5f);
    player->inventory.ammo[CELLS] = 45;
    // Runs the gun without moving the clock, so the turn starts from exactly the position reached.
    Frame(0);
    EXPECT_NEAR(gun->tubeOffsets[2].startValue, 1.0f, 1e-5f);
    EXPECT_EQ(gun->tubeOffsets[2].endValue, 0.0f);
    // Half of the 2 units remains to go back, so it takes half of the 250 ms. The speed is thus
    // the same in both directions.
    EXPECT_NEAR(gun->tubeOffsets[2].duration, 125.0f, 1e-3f);
    Frame(50);
    // 50 of the 125 ms are gone: 1 - 50 / 125 = 0.6.
    EXPECT_NEAR(TubeSlide(*gun, 2), 0.6f, 1e-5f);
    player->inventory.ammo[CELLS] = 90;
    Frame(0);
    // 0.6 of 2 travelled leaves 0.7 of the way out: 175 ms.
    EXPECT_NEAR(gun->tubeOffsets[2].duration, 175.0f, 1e-3f);
    EXPECT_EQ(gun->tubeOffsets[2].endValue, 2.0f);
    Frame(175);
    EXPECT_NEAR(TubeSlide(*gun, 2), 2.0f, 1e-5f);
}

TEST_F(LightningGunTest, IdleIsReadyWithoutAmmunitionButFiresOnlyWithIt) {
    // Emptied before the spawn, so the gun is also raised without ammunition.
    player->inventory.ammo[CELLS] = 0;
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->status, WP_READY);
    gun->SetAttackHeld();
    Frame();
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Idle"));
    // Attack is still held from before, so the cells alone are enough to start the shot on the
    // next frame.
    player->inventory.ammo[CELLS] = 10;
    Frame();
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Fire"));
    EXPECT_EQ(SoundFinds("fire_sound"), 1);
    EXPECT_EQ(view->renderEntity.shaderParms[6], 0.0f);
}

TEST_F(LightningGunTest, TheFireLoopWaitsForTheStartAnimationAndReleaseEndsIt) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    gun->SetAttackHeld();
    Frame();
    ASSERT_TRUE(gun->stateThread.CurrentStateIs("Fire"));
    // "shoot_start" still playing: no loop yet, however long attack is held.
    TestCommon().Clear();
    // Set after the frame that entered Fire, to make the start animation appear to run for another
    // 500 ms.
    gun->animDoneTime[0] = gameLocal.gameTime + 500;
    Frame();
    Frame();
    // A warning that names an animation is the trace of the gun trying to play it, so its absence
    // shows that the loop was not attempted.
    EXPECT_FALSE(Warned("missing 'shoot_loop'"));
    // Released while the start animation is still running: the gun goes straight to the end
    // animation and skips the loop.
    gun->ReleaseAttack();
    Frame();
    EXPECT_FALSE(Warned("missing 'shoot_loop'"));
    EXPECT_TRUE(Warned("missing 'shoot_end'"));
    EXPECT_TRUE(gun->stateThread.CurrentStateIs("Idle"));
    EXPECT_EQ(view->renderEntity.shaderParms[6], 1.0f);

    // Once the start is done the loop plays.
    TestCommon().Clear();
    gun->SetAttackHeld();
    Frame(200);
    Frame();
    EXPECT_TRUE(Warned("missing 'shoot_loop'"));
}

TEST_F(LightningGunTest, AfterACinematicTheHumComesBackTenMillisecondsLater) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    gun->SuspendForCinematic();
    // Counted after the suspend, so that only a hum started by the resume can add to it.
    const int hums = SoundFinds("hum_sound");
    gun->ResumeAfterCinematic();
    EXPECT_TRUE(gun->EventIsPosted(&EV_LightninggunRestoreHum));
    // The clock has not moved since the event was posted, so it is not due yet and the hum count
    // stays.
    hxEvent::ServiceEvents();
    EXPECT_EQ(SoundFinds("hum_sound"), hums);
    gameLocal.gameTime += wzWeaponLightningGun::RESTORE_HUM_DELAY_MS;
    hxEvent::ServiceEvents();
    EXPECT_EQ(SoundFinds("hum_sound"), hums + 1);
}

// ---- The save record ---------------------------------------------------------------------------

class LightningGunSaveTest : public LightningGunTest {
protected:
    std::vector<uint8_t> SavedGun(const wzWeaponLightningGun& gun) {
        hxFile_Memory file;
        int length = 0;
        {
            hxSaveGame save(&file);
            // The player is the first object registered here and in RestoreInto, so the saved
            // owner reference resolves to the same player.
            save.AddObject(player);
            save.CallSave_r(gun.GetClassType(), &gun);
            // What closing the writer adds after the record is not the gun's.
            length = file.Length();
        }
        const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
        return std::vector<uint8_t>(data, data + length);
    }
    bool RestoreInto(wzWeaponLightningGun& into, const std::vector<uint8_t>& bytes) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        hxRestoreGame restore(&file);
        restore.AddObject(player);
        // A refused record may show up as an exception or as the reader's failed flag; both come
        // back as false.
        try {
            restore.CallRestore_r(into.GetClassType(), &into);
        } catch (const hxException&) {
            return false;
        }
        return !restore.Failed();
    }
};

TEST_F(LightningGunSaveTest, TheRecordComesBackWithItsChain) {
    wzWeaponLightningGun* gun = MakeGun({{"chainLightningRange", "120 260"}});
    ASSERT_NE(gun, nullptr);
    gun->nextCrawlTime = 4321;
    // A bare spawn id is enough, as only the number is compared; no such entity has to exist.
    gun->mainBolt.target.SetSpawnId(0x5007);
    gun->mainBolt.point = hxVec3(1, 2, 3);
    wzLightningBolt bolt;
    bolt.target.SetSpawnId(0x6008);
    bolt.direction = hxVec3(0, 1, 0);
    gun->chain.Append(bolt);
    const std::vector<uint8_t> bytes = SavedGun(*gun);

    // Built without a spawn, so the values checked below come from the bytes and not from spawn
    // keys.
    wzWeaponLightningGun restored;
    ASSERT_TRUE(RestoreInto(restored, bytes));
    EXPECT_EQ(restored.owner, player);
    EXPECT_EQ(restored.tubeJoints[1], gun->tubeJoints[1]);
    EXPECT_EQ(restored.tubeOffsets[0].endValue, gun->tubeOffsets[0].endValue);
    EXPECT_EQ(restored.tubeTime, 250);
    EXPECT_EQ(restored.nextCrawlTime, 4321);
    EXPECT_EQ(restored.mainBolt.target.GetSpawnId(), 0x5007);
    EXPECT_EQ(restored.mainBolt.point.z, 3.0f);
    ASSERT_EQ(restored.chain.Num(), 1);
    EXPECT_EQ(restored.chain[0].target.GetSpawnId(), 0x6008);
    EXPECT_EQ(restored.chain[0].direction.y, 1.0f);
    EXPECT_EQ(restored.chainLightningRange.x, 120.0f);
    EXPECT_EQ(restored.chainLightningRange.y, 260.0f);
}

TEST_F(LightningGunSaveTest, AChainCountBeyondWhatRemainsIsRefused) {
    wzWeaponLightningGun* gun = MakeGun();
    ASSERT_NE(gun, nullptr);
    std::vector<uint8_t> bytes = SavedGun(*gun);
    // The chain count sits before the 12 bytes of the ranges and the class part's end marker.
    const size_t countAt = bytes.size() - 4 - 12 - 4;
    // A new gun has an empty chain, so a zero here supports the offset. A field added behind the
    // count would move it.
    ASSERT_EQ(bytes[countAt], 0);
    struct Case {
        uint32_t count;
        bool accepted;
    };
    // 0 fits; one bolt would need 36 bytes where 16 remain; a huge or negative count never fits.
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{0x10000000u, false}, Case{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(c.count);
        // Low byte first. All four bytes are rewritten, so nothing is left over from the previous
        // count.
        for (int i = 0; i < 4; i++) bytes[countAt + size_t(i)] = uint8_t(c.count >> (8 * i));
        wzWeaponLightningGun restored;
        EXPECT_EQ(RestoreInto(restored, bytes), c.accepted);
        // Holds for the refused counts too: no bolt is added before the count is turned down.
        EXPECT_EQ(restored.chain.Num(), 0);
    }
}

}  // namespace
