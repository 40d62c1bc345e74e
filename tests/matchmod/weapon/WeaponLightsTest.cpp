// The weapon's lights and GUIs: the light records built from the definition (integer radii, an
// empty material turning a light off, the identifiers, shadows by "com_machineSpec"), the muzzle flash
// in the render world for its flash time, the flashlight kept short of a wall, the ammunition
// pushed only when it changed while pending events are still delivered, unlimited ammunition,
// and the crosshair keys.
#include "matchmod/ai/AI.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/weapon/WeaponLightningGun.h"
#include "tests/matchmod/weapon/ClassWeaponFixture.h"
#include "tests/support/LightDefRenderWorld.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Raises a test weapon with a recorder as the game's render world, then compares the weapon's
// light records, light handles and GUI state with what its definition asked for. Gun() turns
// definition pairs into a raised weapon, and the tests drive it by whole frames or by direct calls
// such as MuzzleFlash() and UpdateGUI(). The recorder keeps each call as text in order, so both
// the number and the sequence of light updates can be checked. The GUI tests hang a local
// hxStateGui on the view model's first GUI slot, and TearDown() takes it off again before the
// weapon is deleted.
class WeaponLightsTest : public ClassWeaponFixture {
protected:
    void SetUp() override {
        ClassWeaponFixture::SetUp();
        // The joints have to be in the view model before Gun() makes a weapon, because its
        // definition names this model as "model_view".
        ViewModelJointsIn("lights", {"barrel", "flash", "flashlight", "guiLight"}, {});
        gameLocal.renderWorld = &world;
        // Level 3 is the lowest one tried here that gives the flashlight shadows, so tests that
        // don't set the level themselves run with shadows on.
        cvarSystem->SetCVarString("com_machineSpec", "3");
    }
    void TearDown() override {
        if (weapon != nullptr) {
            // The GUI in this slot is a local of the test body and is already destroyed by now, so
            // the pointer is cleared before the weapon's teardown can reach it.
            if (wzViewWeapon* v = weapon->ViewModel()) v->renderEntity.guis[0] = nullptr;
        }
        // The weapon is deleted while gameLocal.renderWorld still points at the recorder. Clearing
        // the member afterwards keeps the same weapon from being deleted twice.
        delete weapon;
        weapon = nullptr;
        gameLocal.renderWorld = nullptr;
        player->flashlightOn = false;
        // Console variables and gameLocal outlive a single test, so what was changed here is put
        // back for the next one.
        cvarSystem->SetCVarString("com_machineSpec", "0");
        g_crosshairCustom.SetString("0");
        ClassWeaponFixture::TearDown();
    }
    // The extra pairs go in after the defaults, so a test can name a default key again and have
    // its own value win, as the unlimited ammunition test does with an empty "ammoType". The
    // result is null when the weapon is refused, and each call deletes the weapon made before it.
    wzWeapon* Gun(Pairs extra) {
        Pairs pairs = {{"model_view", "view_class"}, {"ammoType", "ammo_cells"}, {"ammoRequired", "1"}};
        for (auto& pair : extra) pairs.push_back(pair);
        wzTestWeapon* test = MakeTest(pairs);
        if (test != nullptr) test->RaiseWeapon();
        return test;
    }
    // Matches the whole recorded text, so "update 0" counts updates of handle 0 alone.
    int Count(const std::string& call) const {
        return int(std::count(world.calls.begin(), world.calls.end(), call));
    }
    hxLightDefRenderWorld world;
};

// Traces definition text into the light records: a radius of 120.9 is cut to 120, not rounded to
// 121, and a flash time of 0.1 seconds becomes 100 milliseconds.
TEST_F(WeaponLightsTest, TheLightsAreBuiltFromTheDefinition) {
    wzWeapon* gun = Gun({{"flashRadius", "120.9"},
                         {"flashColor", "1 0.5 0.25 9"},
                         {"flashTime", "0.1"},
                         {"flashlightRadius", "300"},
                         {"flashlightPointLight", "0"},
                         {"flashlightTarget", "0 0 400"},
                         {"flashlightUp", "0 100 0"},
                         {"flashlightRight", "100 0 0"}});
    ASSERT_NE(gun, nullptr);
    const int n = player->entityNumber;
    const hxRenderLightParms& flash = gun->lights[wzWeapon::LIGHT_VIEW_FLASH];
    EXPECT_EQ(flash.lightRadius, hxVec3(120, 120, 120));
    EXPECT_EQ(flash.shaderParms[1], 0.5f);
    EXPECT_EQ(flash.shaderParms[3], 1.0f) << "the fourth colour value is not used";
    EXPECT_TRUE(flash.pointLight);
    EXPECT_EQ(flash.detailLevel, 10.0f);
    EXPECT_EQ(gun->flashTime, 100);
    // Identifiers go up by 100 per light from the owner's entity number, in the order of the light
    // indices. The GUI light, last in that order, is left out here and checked at n + 400 in the
    // view test.
    const int ids[wzWeapon::NUM_LIGHTS - 1] = {n, n + 100, n + 200, n + 300};
    for (int i = 0; i < wzWeapon::NUM_LIGHTS - 1; i++) EXPECT_EQ(gun->lights[i].lightId, ids[i]) << i;
    const hxRenderLightParms& torch = gun->lights[wzWeapon::LIGHT_VIEW_FLASHLIGHT];
    EXPECT_FALSE(torch.pointLight);
    EXPECT_EQ(torch.end, hxVec3(0, 0, 400));
    EXPECT_EQ(torch.up, hxVec3(0, 100, 0));
    EXPECT_EQ(gun->lights[wzWeapon::LIGHT_WORLD_FLASHLIGHT].lightRadius.x, 300.0f);
    // No GUI light without its material.
    EXPECT_EQ(gun->lights[wzWeapon::LIGHT_GUI].lightRadius.x, 0.0f);
    // Building the records registers nothing with the render world; -1 marks a light that has no
    // handle there yet.
    for (const int handle : gun->lightHandles) EXPECT_EQ(handle, -1);
}

TEST_F(WeaponLightsTest, TheViewFlashlightCastsShadowsOnlyAboveMachineSpecTwo) {
    for (const auto& [level, shadows] : {std::pair{"3", true}, std::pair{"2", false}, std::pair{"0", false}}) {
        SCOPED_TRACE(level);
        // The level is set before Gun() because the shadow flag is read from the records built
        // with the weapon, so each pass needs a new one.
        cvarSystem->SetCVarString("com_machineSpec", level);
        ASSERT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), std::atoi(level));
        wzWeapon* gun = Gun({{"flashlightRadius", "300"}});
        ASSERT_NE(gun, nullptr);
        EXPECT_EQ(gun->lights[wzWeapon::LIGHT_VIEW_FLASHLIGHT].noShadows, !shadows);
        EXPECT_EQ(gun->lights[wzWeapon::LIGHT_WORLD_FLASHLIGHT].noShadows, !shadows);
    }
}

TEST_F(WeaponLightsTest, TheMuzzleFlashLivesInTheRenderWorldForItsFlashTime) {
    wzWeapon* gun = Gun({{"flashRadius", "100"}, {"flashTime", "0.05"}});
    ASSERT_NE(gun, nullptr);
    gun->MuzzleFlash();
    EXPECT_EQ(Count("create 0"), 1);
    EXPECT_EQ(Count("create 1"), 1);
    // 0.05 seconds is 50 milliseconds, counted from the game time of the shot.
    EXPECT_EQ(gun->muzzleFlashEnd, gameLocal.gameTime + 50);
    // The flash goes without shadows even though SetUp() chose a level at which the flashlight has
    // them.
    EXPECT_TRUE(gun->lights[wzWeapon::LIGHT_VIEW_FLASH].noShadows);
    Frame();
    EXPECT_EQ(Count("update 0"), 1);
    // With the frame above this makes five, enough to pass the 50 millisecond end. A count of
    // exactly one shows that the light is freed once and not again on later frames.
    for (int i = 0; i < 4; i++) Frame();
    EXPECT_EQ(Count("free 0"), 1);
    EXPECT_EQ(Count("free 1"), 1);
    EXPECT_EQ(gun->lightHandles[wzWeapon::LIGHT_VIEW_FLASH], -1);
}

// The view lights show only in the owner's view and their world copies in every other view; the
// render world gets both numbers with the records.
TEST_F(WeaponLightsTest, ViewLightsShowOnlyInTheOwnersViewAndWorldCopiesEverywhereElse) {
    wzWeapon* gun = Gun({{"flashRadius", "100"}, {"flashlightRadius", "300"}});
    ASSERT_NE(gun, nullptr);
    // View numbers are the entity number plus one, because 0 in these fields means no restriction;
    // without the offset, entity 0 could not be told from "none".
    const int view = player->entityNumber + 1;
    struct Case {
        int light;
        int suppress;
        int allow;
    };
    const Case cases[] = {{wzWeapon::LIGHT_VIEW_FLASH, 0, view},
                          {wzWeapon::LIGHT_WORLD_FLASH, view, 0},
                          {wzWeapon::LIGHT_VIEW_FLASHLIGHT, 0, view},
                          {wzWeapon::LIGHT_WORLD_FLASHLIGHT, view, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(gun->lights[c.light].suppressInViewId, c.suppress) << c.light;
        EXPECT_EQ(gun->lights[c.light].allowInViewId, c.allow) << c.light;
    }
    gun->MuzzleFlash();
    // Only the two flash lights are registered, as the flashlight is off. The view flash comes
    // first, so index 0 is the owner's copy and index 1 the one for the others.
    ASSERT_EQ(world.lights.size(), 2u);
    EXPECT_EQ(world.lights[0].allowInViewId, view);
    EXPECT_EQ(world.lights[0].suppressInViewId, 0);
    EXPECT_EQ(world.lights[1].suppressInViewId, view);
    EXPECT_EQ(world.lights[1].allowInViewId, 0);

    // The light of the view model's GUI is the owner's alone.
    hxStateGui gui;
    wzViewWeapon* v = gun->ViewModel();
    ASSERT_NE(v, nullptr);
    v->renderEntity.guis[0] = &gui;
    gun->spawnArgs.Set("mtr_guiLightShader", "lights/gui");
    // Gun() had already built the records without a GUI or a GUI light material, so they are built
    // again once both are in place.
    gun->InitLights();
    const hxRenderLightParms& guiLight = gun->lights[wzWeapon::LIGHT_GUI];
    EXPECT_EQ(guiLight.allowInViewId, view);
    EXPECT_EQ(guiLight.suppressInViewId, 0);
    EXPECT_EQ(guiLight.lightId, player->entityNumber + 400);
}

TEST_F(WeaponLightsTest, AnEmptyFlashMaterialLeavesNoFlash) {
    wzWeapon* gun = Gun({{"mtr_flashShader", ""}, {"flashRadius", "100"}});
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->lights[wzWeapon::LIGHT_VIEW_FLASH].lightRadius.x, 0.0f);
    EXPECT_EQ(gun->lights[wzWeapon::LIGHT_WORLD_FLASH].lightRadius.x, 0.0f);
    // The identifier is still assigned to a light that is turned off; a radius of 0 is what marks
    // it as off.
    EXPECT_EQ(gun->lights[wzWeapon::LIGHT_WORLD_FLASH].lightId, player->entityNumber + 100);
    gun->MuzzleFlash();
    // With no flash light there is no end time to wait for, and the render world hears nothing.
    EXPECT_EQ(gun->muzzleFlashEnd, 0);
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(WeaponLightsTest, TheFlashlightFollowsTheFlagAndSitsShortOfAWall) {
    wzWeapon* gun = Gun({{"flashlightRadius", "300"}});
    ASSERT_NE(gun, nullptr);
    player->noclip = true;
    Frame();
    EXPECT_TRUE(world.calls.empty()) << "off";
    player->flashlightOn = true;
    Frame();
    ASSERT_NE(gun->lightHandles[wzWeapon::LIGHT_VIEW_FLASHLIGHT], -1);
    // The unobstructed position, kept as the reference for placing the wall and for the distance
    // expected afterwards.
    const hxVec3 open = gun->lights[wzWeapon::LIGHT_VIEW_FLASHLIGHT].origin;
    // Without a world flashlight joint the others see it 20 units ahead of the eye.
    EXPECT_EQ(gun->lights[wzWeapon::LIGHT_WORLD_FLASHLIGHT].origin, player->firstPersonViewOrigin + hxVec3(20, 0, 0));

    hxEntity* wall = Spawn<hxAnimatedEntity>();
    // The near face of the wall lies 3 units behind the open position, which would leave the light
    // inside the wall. It has to pull back to 8 units before that face, about open.x - 11.
    PlaceBox(wall, hxBounds(hxVec3(0, -64, -64), hxVec3(32, 64, 64)), CONTENTS_SOLID, open - hxVec3(3, 0, 0));
    Frame();
    // The trace stops a hair short of the surface.
    EXPECT_NEAR(gun->lights[wzWeapon::LIGHT_VIEW_FLASHLIGHT].origin.x, open.x - 3.0f - 8.0f, 0.3f);
    delete wall;

    player->flashlightOn = false;
    Frame();
    EXPECT_EQ(gun->lightHandles[wzWeapon::LIGHT_VIEW_FLASHLIGHT], -1);
    EXPECT_EQ(gun->lightHandles[wzWeapon::LIGHT_WORLD_FLASHLIGHT], -1);
}

// The lit beam wakes the AIs in its cone and reach with a clear line to them, unless they ignore
// the flashlight; the owner is the activator.
TEST_F(WeaponLightsTest, TheFlashlightBeamWakesTheAIsItFallsOn) {
    wzWeapon* gun = Gun({{"flashlightRadius", "300"}});
    ASSERT_NE(gun, nullptr);
    player->noclip = true;
    const auto aiAt = [this](const char* name, const hxVec3& at, const char* ignore) {
        hxAI* ai = Spawn<hxAI>({{"name", name}, {"ignore_flashlight", ignore}});
        PlaceBox(ai, hxBounds(hxVec3(-16, -16, -16), hxVec3(16, 16, 16)), CONTENTS_BODY, at);
        return ai;
    };
    // The world light stands 20 units ahead of the eye at (0 0 40), aiming along +x.
    const struct {
        const char* name;
        hxVec3 at;
        const char* ignore;
        bool woken;
    } cases[] = {
        {"lit", hxVec3(200, 0, 40), "0", true},
        {"ignoring", hxVec3(200, 30, 40), "1", false},
        {"aside", hxVec3(20, 200, 40), "0", false},
        {"beyond_reach", hxVec3(600, 60, 40), "0", false},
        {"behind_wall", hxVec3(200, -60, 40), "0", false},
    };
    std::vector<hxAI*> ais;
    // Each sleeper has its own reason. "ignoring" is about 182 units away with a clear line, so
    // only its key holds it back; "aside" is 200 units away, inside the 300 radius, but square to
    // the beam; "beyond_reach" is 580 units ahead.
    for (const auto& c : cases) {
        ais.push_back(aiAt(c.name, c.at, c.ignore));
        ASSERT_NE(ais.back(), nullptr) << c.name;
    }
    hxEntity* wall = Spawn<hxAnimatedEntity>();
    // The line from the light at (20, 0) to the AI at (200, -60) passes x = 120 at y of about -33.
    // The wall covers y from -42 to -26 there, so it blocks that line and leaves those to "lit"
    // and "ignoring" open.
    PlaceBox(wall, hxBounds(hxVec3(-4, -8, -32), hxVec3(4, 8, 32)), CONTENTS_SOLID, hxVec3(120, -34, 40));
    // A frame with the flashlight off comes first, so that a later activation can only be put down
    // to the beam.
    Frame();
    for (hxAI* ai : ais) EXPECT_FALSE(ai->aifl.activated) << "off: " << ai->name.Text();
    player->flashlightOn = true;
    Frame();
    for (size_t i = 0; i < ais.size(); i++) EXPECT_EQ(ais[i]->aifl.activated, cases[i].woken) << cases[i].name;
    delete wall;
    for (hxAI* ai : ais) delete ai;
}

TEST_F(WeaponLightsTest, EachFrameMovesTheFlashlightBeforeTheMuzzleFlash) {
    wzWeapon* gun = Gun({{"flashRadius", "100"}, {"flashTime", "1"}, {"flashlightRadius", "300"}});
    ASSERT_NE(gun, nullptr);
    player->noclip = true;
    player->flashlightOn = true;
    gun->MuzzleFlash();
    // This frame registers the flashlight's two lights. The log is then cleared, so the next frame
    // holds nothing but updates; the flash time of one second keeps the flash alive through both.
    Frame();
    world.calls.clear();
    Frame();
    // Handles are looked up because they follow the order of creation: the flash was registered
    // first, yet it is expected to be updated last.
    const auto update = [gun](int light) { return "update " + std::to_string(gun->lightHandles[light]); };
    EXPECT_EQ(world.calls, (std::vector<std::string>{update(wzWeapon::LIGHT_VIEW_FLASHLIGHT),
                                                     update(wzWeapon::LIGHT_WORLD_FLASHLIGHT),
                                                     update(wzWeapon::LIGHT_VIEW_FLASH),
                                                     update(wzWeapon::LIGHT_WORLD_FLASH)}));
}

TEST_F(WeaponLightsTest, TheAmmunitionIsPushedOnlyWhenItChangedButEventsAlwaysArrive) {
    player->inventory.ammo[CELLS] = 40;
    wzWeapon* gun = Gun({});
    ASSERT_NE(gun, nullptr);
    hxStateGui gui;
    wzViewWeapon* v = gun->ViewModel();
    ASSERT_NE(v, nullptr);
    v->renderEntity.guis[0] = &gui;
    // Drops the events queued while the weapon was raised, so that the counts below cover only
    // what this test causes.
    v->pendingGuiEvents.Clear();
    gun->status = WP_READY;
    gun->UpdateGUI();
    EXPECT_EQ(gui.state.GetInt("player_ammo"), 40);
    EXPECT_EQ(gui.state.GetInt("player_cachedammo"), 40);
    ASSERT_EQ(gui.namedEvents.size(), 1u);

    gui.namedEvents.clear();
    // Posting only queues the event; UpdateGUI() delivers it. The count is still 40, so this is
    // the one event that may arrive.
    gun->PostGUIEvent("weapon_firing", "test");
    gun->UpdateGUI();
    ASSERT_EQ(gui.namedEvents.size(), 1u) << "no push for an unchanged count";
    EXPECT_EQ(gui.namedEvents[0], "weapon_firing");
    EXPECT_EQ(v->pendingGuiEvents.Num(), 0);

    player->inventory.ammo[CELLS] = 39;
    gui.namedEvents.clear();
    gun->UpdateGUI();
    EXPECT_EQ(gui.state.GetInt("player_ammo"), 39);
    EXPECT_EQ(gui.namedEvents, std::vector<std::string>{"weapon_ammo"});

    // Holstered: nothing, and the events wait.
    gun->PostGUIEvent("later", "test");
    // A holstered weapon must neither push nor drop: the event stays in the queue.
    gun->status = WP_HOLSTERED;
    gui.namedEvents.clear();
    gun->UpdateGUI();
    EXPECT_TRUE(gui.namedEvents.empty());
    EXPECT_EQ(v->pendingGuiEvents.Num(), 1);
}

TEST_F(WeaponLightsTest, AnotherPlayersWeaponShowsOnlyToASpectatorFollowingIt) {
    player->inventory.ammo[CELLS] = 40;
    wzWeapon* gun = Gun({});
    ASSERT_NE(gun, nullptr);
    hxStateGui gui;
    wzViewWeapon* v = gun->ViewModel();
    v->renderEntity.guis[0] = &gui;
    v->pendingGuiEvents.Clear();
    gun->status = WP_READY;
    hxPlayer* watcher = SpawnPlayer(hxVec3(300, 300, 0.25f), 2);
    ASSERT_NE(watcher, nullptr);
    // gameLocal is shared, so the local client is remembered and put back at the end, before the
    // watcher is deleted.
    const int savedLocal = gameLocal.localClientNum;
    gameLocal.localClientNum = watcher->entityNumber;
    watcher->spectating = true;
    struct Case {
        const char* what;
        int followed;
        bool shown;
    };
    const Case cases[] = {
        {"following the owner", player->entityNumber, true},
        {"following a third player", 5, false},
        {"following the owner again", player->entityNumber, true},
    };
    int ammo = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watcher->followedClient = c.followed;
        // The count drops on each pass, to 39, 38 and 37, so a push is always due. While the
        // watcher follows someone else the GUI still holds 39, which is how the missing push
        // shows.
        player->inventory.ammo[CELLS] = --ammo;
        gun->PostGUIEvent("weapon_firing", "test");
        gui.namedEvents.clear();
        gun->UpdateGUI();
        EXPECT_EQ(gui.state.GetInt("player_ammo") == ammo, c.shown);
        // The order of the cases matters: the event held back in the second pass is still queued
        // in the third, where both it and the new one must be delivered to bring the queue to 0.
        EXPECT_EQ(v->pendingGuiEvents.Num(), c.shown ? 0 : 1);
    }
    gameLocal.localClientNum = savedLocal;
    delete watcher;
}

TEST_F(WeaponLightsTest, UnlimitedAmmunitionPushesNothingButTheRaisePushesMinusOne) {
    wzWeapon* gun = Gun({{"ammoType", ""}, {"ammoRequired", "0"}});
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GuiAmmo(), -1);
    hxStateGui gui;
    wzViewWeapon* v = gun->ViewModel();
    v->renderEntity.guis[0] = &gui;
    v->pendingGuiEvents.Clear();
    gun->status = WP_READY;
    gun->maxAmmo = 100;
    gun->UpdateGUI();
    EXPECT_TRUE(gui.namedEvents.empty());
    // Looks for the key itself, since reading a missing number could not be told from a stored 0.
    EXPECT_EQ(gui.state.FindKey("player_ammo"), nullptr);
    // With the refresh pending, the raise pushes even the -1 that UpdateGUI() held back. The "0"
    // defaults below make the checks fail if nothing was written.
    gun->ammoGuiRefreshPending = true;
    gun->RaiseWeapon();
    EXPECT_EQ(gui.state.GetInt("player_ammo", "0"), -1);
    EXPECT_LT(gui.state.GetFloat("player_ammopct", "0"), 0.0f);
}

TEST_F(WeaponLightsTest, TheCrosshairKeysComeFromTheDefinitionOrTheCustomFile) {
    wzWeapon* gun = Gun({{"mtr_crosshair", "gfx/cross_rocket"}, {"crosshairOffsetX", "3"}});
    ASSERT_NE(gun, nullptr);
    hxStateGui gui;
    gun->UpdateCrosshairGUI(&gui);
    EXPECT_STREQ(gui.state.GetString("crossImage"), "gfx/cross_rocket");
    EXPECT_STREQ(gui.state.GetString("crossColor"), g_crosshairColor.StringValue());
    EXPECT_EQ(gui.state.GetInt("crossOffsetX"), 3);
    EXPECT_EQ(gui.stateTime, gameLocal.gameTime);
    // Switches the image from the definition's material to the custom file; TearDown() sets it
    // back.
    g_crosshairCustom.SetString("1");
    gun->UpdateCrosshairGUI(&gui);
    EXPECT_STREQ(gui.state.GetString("crossImage"), g_crosshairCustomFile.StringValue());
}

}  // namespace
