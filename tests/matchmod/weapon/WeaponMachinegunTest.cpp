// The machinegun through its owner's buttons and the fake clock: continuous fire unzoomed, one
// alternate shot a press zoomed, the reload checks, auto-reload, the flashlight and its flare;
// and the class chain: the framework's spawn, save and restore run once each, then the class's.
#include "framework/files/File.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/WeaponMachinegun.h"
#include "tests/matchmod/weapon/GunFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class MachinegunTest : public GunFixture {
protected:
    void SetUp() override {
        GunFixture::SetUp();
        // "fire" outlasts the 100 ms interval, so a held trigger re-fires from "Fire" itself.
        Model({"flash"}, {{"raise", 4}, {"idle", 20}, {"fire", 12}, {"reload", 10}, {"flashlight", 6}, {"putaway", 4}});
    }
    wzWeaponMachinegun* Gun(Pairs extra = {}) {
        Pairs pairs = {{"clipSize", "30"}, {"altFireRate", "0.3"}, {"spreadZoom", "0.25"}};
        for (auto& p : extra) pairs.push_back(p);
        return MakeGun<wzWeaponMachinegun>("wzWeaponMachinegun", pairs);
    }
};

TEST_F(MachinegunTest, SpawnReadsItsKeysAndIdles) {
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_FLOAT_EQ(gun->spreadZoom, 0.25f);
    EXPECT_FALSE(gun->zoomShotLatch);
    EXPECT_TRUE(In("Idle"));
    EXPECT_EQ(gun->status, WP_READY);
    EXPECT_FALSE(Warned("missing '"));
}

TEST_F(MachinegunTest, HeldUnzoomedFiresAtTheRateWithoutLeavingFire) {
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    Frame();
    ASSERT_TRUE(In("Fire"));
    int shots = 1;
    for (int t = 0; t < 1000; t += FRAME_MSEC) {
        const int before = player->inventory.ammo[CELLS];
        Frame();
        shots += before - player->inventory.ammo[CELLS];
        EXPECT_FALSE(In("Idle")) << t;
    }
    // One shot each 100 ms, the frames being 16 ms: nine or ten more in a second.
    EXPECT_GE(shots, 9);
    EXPECT_LE(shots, 11);
    Release();
    EXPECT_TRUE(RunUntil("Idle"));
}

// A client steps the view model once a frame, through the weapon's think that its player's
// prediction runs; the view weapon's own prediction adds no second step, so the "fire"
// animation's sound command starts one sound a shot.
TEST_F(MachinegunTest, AClientStartsOneFireSoundAShot) {
    std::string body = "\tmesh models/view_class.md5mesh\n";
    for (const char* name : {"raise", "idle", "reload", "flashlight", "putaway"}) {
        body += std::string("\tanim ") + name + " anim/view_" + name + ".md5anim\n";
    }
    body += "\tanim fire anim/view_fire.md5anim {\n\t\tframe 1\tsound_weapon snd_fire\n\t}\n";
    skeleton->decls.DefineModel("view_class", "{\n" + body + "}");
    wzWeaponMachinegun* gun = Gun({{"snd_fire", "bang"}});
    ASSERT_NE(gun, nullptr);
    gameLocal.isClient = true;
    const auto clientFrame = [this] {
        gameLocal.previousTime = gameLocal.gameTime;
        gameLocal.gameTime += FRAME_MSEC;
        view->PresentWeapon(true);
        view->PredictOnClient();
    };
    Press();
    clientFrame();
    ASSERT_TRUE(In("Fire"));
    Release();
    for (int t = 0; t < 1000; t += FRAME_MSEC) clientFrame();
    gameLocal.isClient = false;
    EXPECT_TRUE(In("Idle"));
    EXPECT_EQ(SoundFinds("bang"), 1);
}

TEST_F(MachinegunTest, ZoomedFiresOneAlternateShotAPress) {
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Zoom(true);
    Press();
    EXPECT_EQ(ShotsOver(1000), 1);
    EXPECT_TRUE(gun->zoomShotLatch);
    Release();
    Frame();
    EXPECT_FALSE(gun->zoomShotLatch);
    // Each new press gives one more, however long it is held.
    for (int press = 0; press < 3; press++) {
        SCOPED_TRACE(press);
        Release();
        Frame();
        Press();
        EXPECT_EQ(ShotsOver(1000), 1);
    }
}

TEST_F(MachinegunTest, ZoomedPressIsHeldUntilTheAlternateInterval) {
    wzWeaponMachinegun* gun = Gun({{"altFireRate", "0.8"}});
    ASSERT_NE(gun, nullptr);
    Zoom(true);
    Press();
    Frame();
    const int firstShotTime = gameLocal.gameTime;
    EXPECT_EQ(gun->nextAttackTime, firstShotTime + 800);
    // Released until "Idle" clears the latch, then pressed again at once.
    Release();
    ASSERT_TRUE(RunUntil("Idle"));
    Frame();
    ASSERT_FALSE(gun->zoomShotLatch);
    Press();
    int secondShotTime = -1;
    for (int t = 0; t < 1000 && secondShotTime < 0; t += FRAME_MSEC) {
        const int before = player->inventory.ammo[CELLS];
        Frame();
        if (player->inventory.ammo[CELLS] != before) secondShotTime = gameLocal.gameTime;
    }
    ASSERT_GT(secondShotTime, 0);
    EXPECT_GT(secondShotTime - firstShotTime, 800);
    EXPECT_LE(secondShotTime - firstShotTime, 800 + FRAME_MSEC);
}

TEST_F(MachinegunTest, ReloadStartsOnlyWithMoreRoundsThanTheClipHolds) {
    struct Case {
        int clip;
        int inventory;
        bool reloads;
    };
    // Full clip; inventory equal to the clip; one spare round.
    for (const Case& c : {Case{30, 90, false}, Case{20, 20, false}, Case{20, 21, true}}) {
        SCOPED_TRACE(c.clip * 1000 + c.inventory);
        player->inventory.ammo[CELLS] = c.inventory;
        wzWeaponMachinegun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gun->SetClip(c.clip);
        gun->RequestReload();
        Frame();
        EXPECT_EQ(In("Reload"), c.reloads);
        if (!c.reloads) continue;
        EXPECT_EQ(gun->status, WP_RELOAD);
        EXPECT_TRUE(RunUntil("Idle"));
        EXPECT_EQ(gun->AmmoInClip(), 21);
    }
}

TEST_F(MachinegunTest, AutoReloadNeedsTheSettingTheTriggerAndTheServer) {
    struct Case {
        bool setting;
        bool held;
        bool client;
        bool reloads;
    };
    // The client first: a reload on the server is also sent to the view weapon's clients.
    const Case cases[] = {
        {true, true, true, false},
        {true, true, false, true},
        {false, true, false, false},
        {true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.setting) * 100 + int(c.held) * 10 + int(c.client));
        wzWeaponMachinegun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        gun->SetClip(0);
        SetAutoReload(c.setting);
        gameLocal.isClient = c.client;
        if (c.held) Press();
        Frame();
        gameLocal.isClient = false;
        EXPECT_EQ(In("Reload"), c.reloads);
        EXPECT_EQ(gun->AutoReloadEnabled(), c.setting) << "as the server sees it";
    }
}

class MachinegunFlareTest : public MachinegunTest {
protected:
    void SetUp() override {
        MachinegunTest::SetUp();
        skeleton->model->AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(1, 1, 1)),
                                declManager->FindMaterial(wzWeapon::FLASHLIGHT_FLARE_SURFACE, true));
    }
    bool FlareShown() const { return view->renderEntity.hideSurfaceMask == 0; }
};

TEST_F(MachinegunFlareTest, TwoTogglesRestoreTheFlagAndTheFlare) {
    for (bool startOn : {false, true}) {
        SCOPED_TRACE(startOn);
        player->flashlightOn = startOn;
        wzWeaponMachinegun* gun = Gun();
        ASSERT_NE(gun, nullptr);
        ASSERT_NE(view->renderEntity.model, nullptr);
        // Spawned to match the owner's flashlight.
        EXPECT_EQ(FlareShown(), startOn);
        for (int toggle = 1; toggle <= 2; toggle++) {
            gun->RequestFlashlight();
            Frame();
            EXPECT_TRUE(In("Flashlight"));
            EXPECT_EQ(gun->status, WP_FLASHLIGHT);
            EXPECT_TRUE(RunUntil("Idle"));
            const bool on = toggle == 1 ? !startOn : startOn;
            EXPECT_EQ(player->flashlightOn, on);
            EXPECT_EQ(FlareShown(), on);
        }
    }
}

TEST_F(MachinegunTest, AFlashlightRequestInFireWaitsForTheShotTest) {
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    Press();
    Frame();
    ASSERT_TRUE(In("Fire"));
    // The next shot is due: it goes first, then the flashlight is taken.
    gameLocal.gameTime = gun->nextAttackTime - FRAME_MSEC;
    const int before = player->inventory.ammo[CELLS];
    gun->RequestFlashlight();
    Frame();
    EXPECT_EQ(player->inventory.ammo[CELLS], before - 1);
    EXPECT_TRUE(In("Flashlight"));
    // Not due: the flashlight at once.
    Release();
    ASSERT_TRUE(RunUntil("Idle"));
    while (gameLocal.gameTime <= gun->nextAttackTime) Frame();
    Press();
    Frame();
    ASSERT_TRUE(In("Fire")) << StateName();
    const int after = player->inventory.ammo[CELLS];
    gun->RequestFlashlight();
    Frame();
    EXPECT_EQ(player->inventory.ammo[CELLS], after);
    EXPECT_TRUE(In("Flashlight"));
}

// ---- The class chain ---------------------------------------------------------------------------

// The framework's spawn runs once, before the class's, which runs once too: a second framework
// spawn would reset the status and the clip the class's spawn left.
TEST_F(MachinegunTest, TheFrameworkSpawnAndTheClassSpawnRunOnceEach) {
    // Made without a frame: the framework's spawn leaves one "weapon_init" on the view weapon,
    // the class's the raise it queued.
    view->pendingGuiEvents.Clear();
    decls.DefineEntity("hitscan_class_test", {{"range", "64"}});
    ASSERT_NE(Make("weapon_spawn_chain", {{"weaponclass", "wzWeaponMachinegun"}, {"model_view", "view_class"},
                                          {"ammoType", "ammo_cells"}, {"clipSize", "30"}}),
              nullptr);
    int inits = 0;
    for (int i = 0; i < view->pendingGuiEvents.Num(); i++) inits += view->pendingGuiEvents[i] == "weapon_init" ? 1 : 0;
    EXPECT_EQ(inits, 1);
    EXPECT_TRUE(In("Raise"));
    EXPECT_EQ(weapon->status, WP_HOLSTERED);

    player->inventory.clip[0] = 7;
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->AmmoInClip(), 7);
    const hxClassType* type = gun->GetClassType();
    ASSERT_NE(type->superType, nullptr);
    EXPECT_NE(type->spawn, type->superType->spawn);
    EXPECT_NE(type->save, type->superType->save);
    EXPECT_NE(type->restore, type->superType->restore);
}

// The record from the level of that type down (the object's own type when null).
std::vector<uint8_t> SavedBytes(const hxClass& object, hxPlayer* player, const hxClassType* upTo = nullptr) {
    hxFile_Memory file;
    int length = 0;
    {
        hxSaveGame save(&file);
        save.AddObject(player);
        save.CallSave_r(upTo != nullptr ? upTo : object.GetClassType(), &object);
        length = file.Length();
    }
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + length);
}

TEST_F(MachinegunTest, SaveThenRestoreRoundTripsByteForByte) {
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    gun->zoomShotLatch = true;
    const std::vector<uint8_t> bytes = SavedBytes(*gun, player);
    wzWeaponMachinegun restored;
    {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
        hxRestoreGame restore(&file);
        restore.AddObject(player);
        restore.CallRestore_r(restored.GetClassType(), &restored);
        ASSERT_FALSE(restore.Failed());
    }
    EXPECT_FLOAT_EQ(restored.spreadZoom, 0.25f);
    EXPECT_TRUE(restored.zoomShotLatch);
    EXPECT_EQ(restored.owner, player);
    // The class's level follows the framework's, once: what comes after the framework's record is
    // the class's alone, and it comes back byte for byte.
    const size_t frameworkBytes = SavedBytes(*gun, player, &wzWeapon::Type).size();
    ASSERT_LT(frameworkBytes, bytes.size());
    const std::vector<uint8_t> again = SavedBytes(restored, player);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin() + long(frameworkBytes), bytes.end(), again.begin() + long(frameworkBytes)));
}

}  // namespace

namespace {

// The reload impulse reaches the weapon in hand as its one-frame request.
TEST_F(MachinegunTest, TheReloadImpulseAsksTheWeaponInHand) {
    wzWeaponMachinegun* gun = Gun();
    ASSERT_NE(gun, nullptr);
    player->weapon = gun;
    gun->SetClip(3);
    player->PerformImpulse(13);
    EXPECT_NE(gun->flagsA & WFA_RELOAD_REQUESTED, 0);
    Frame();
    EXPECT_TRUE(In("Reload"));
    EXPECT_EQ(gun->flagsA & WFA_RELOAD_REQUESTED, 0);
    player->weapon = nullptr;
}

}  // namespace
