// The console commands that act on the local player: what a give fills, where the moving
// commands put the player, and what the damage, emote and view commands leave behind.
#include "matchmod/game/GameCommands.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mapents/StaticEntity.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <cstdio>
#include <string>

namespace {

// Runs real console commands against one local player and checks what they print and what they
// change in him. The commands are registered after the base fixture is up and removed before it
// goes down.
class PlayerCommandsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        gameLocal.InitConsoleCommands();
        developer.SetInteger(1);
        // The values are the indexes into inventory.ammo that the tests read: 1 for shells and 2
        // for rockets.
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_rockets", "2"}});
        Floor();
        player = SpawnPlayer(hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        // Two weapon slots have definitions; a give of every weapon keeps only those.
        decls.DefineEntity("weapon_shotgun", {});
        decls.DefineEntity("weapon_rocketlauncher", {});
        // Slot 1 stays without a weapon, so a give of every weapon must produce bits 0 and 2, a
        // mask of 5, and not a solid run of bits.
        player->spawnArgs.Set("def_weapon0", "weapon_shotgun");
        player->spawnArgs.Set("def_weapon2", "weapon_rocketlauncher");
        player->spawnArgs.Set("max_ammo_shells", "50");
        player->spawnArgs.Set("max_ammo_rockets", "25");
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 125;
        player->health = 100;
    }
    void TearDown() override {
        developer.SetInteger(0);
        gameLocal.ShutdownConsoleCommands();
        PlayerFixture::TearDown();
    }
    // Empties the captured text and runs the command at once, so the answer holds what this
    // command printed and nothing older. An empty answer means it ran without complaint.
    std::string Output(const char* text) {
        TestCommon().printed.clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, text);
        return TestCommon().printed;
    }

    hxPlayer* player = nullptr;
};

TEST_F(PlayerCommandsTest, GiveAllFillsHealthWeaponsAmmoAndArmorButGrantsNoPowerup) {
    player->health = 5;
    EXPECT_EQ(Output("give all"), "");
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(player->inventory.weapons, (1 << 0) | (1 << 2));
    EXPECT_EQ(player->inventory.ammo[1], 50);
    EXPECT_EQ(player->inventory.ammo[2], 25);
    EXPECT_EQ(player->inventory.armor, 125);
    EXPECT_EQ(player->inventory.powerups, 0);
}

TEST_F(PlayerCommandsTest, GiveByNameFillsOnlyWhatItNames) {
    struct Case {
        const char* command;
        // The values expected after the command. Those it does not name keep what the loop sets
        // before it: 10 health, no armour and no shells.
        int health, armor, shells;
    } cases[] = {
        {"give health", 100, 0, 0},
        {"give armor", 10, 125, 0},
        {"give ammo", 10, 0, 50},
    };
    for (const Case& c : cases) {
        player->health = 10;
        player->inventory.armor = 0;
        player->inventory.ammo[1] = 0;
        EXPECT_EQ(Output(c.command), "") << c.command;
        EXPECT_EQ(player->health, c.health) << c.command;
        EXPECT_EQ(player->inventory.armor, c.armor) << c.command;
        EXPECT_EQ(player->inventory.ammo[1], c.shells) << c.command;
    }
    EXPECT_EQ(Output("give nonsense"), "unknown item\n");
}

TEST_F(PlayerCommandsTest, GivePowerupsLastThirtySecondsOrForEver) {
    struct Case {
        const char* name;
        int kind;
        // The fixture's game time is 1000, so thirty seconds end at 31000. An end of -1 marks a
        // powerup that does not run out. HASTE shows that the name is matched whatever its case.
        int end;
    } cases[] = {
        {"quad", POWERUP_KIND_QUAD, 1000 + 30000},
        {"HASTE", POWERUP_KIND_HASTE, 1000 + 30000},
        {"invis", POWERUP_KIND_INVISIBILITY, 1000 + 30000},
        {"guard", POWERUP_KIND_GUARD, -1},
        {"doubler", POWERUP_KIND_DOUBLER, -1},
    };
    for (const Case& c : cases) {
        const std::string command = std::string("give ") + c.name;
        EXPECT_EQ(Output(command.c_str()), "") << c.name;
        EXPECT_TRUE(player->PowerupActive(c.kind)) << c.name;
        EXPECT_EQ(player->inventory.powerupEndTime[c.kind], c.end) << c.name;
    }
}

TEST_F(PlayerCommandsTest, GiveWeaponsOnAMapWithoutWeaponsClearsTheKey) {
    // The key is spelled with a capital W, and the command must find and clear it in that
    // spelling.
    gameLocal.world = Spawn<hxStaticEntity>({{"no_Weapons", "1"}});
    ASSERT_NE(gameLocal.world, nullptr);
    Output("give weapons");
    EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "0");
    EXPECT_EQ(player->inventory.weapons, (1 << 0) | (1 << 2));
    // The test set this pointer itself and clears it before the fixture goes down.
    gameLocal.world = nullptr;
}

TEST_F(PlayerCommandsTest, SetViewPosPutsTheEyesAtTheHeightGiven) {
    Output("setviewpos 10 20 100 90");
    // The height given is that of the eyes, so the origin lies lower by nearly the view height.
    // With a view height of 68, for example, 100 - 67.75 + 0.25 puts the origin at 32.5.
    const float expectedZ = 100.0f - (pm_normalviewheight.FloatValue() - 0.25f) + 0.25f;
    const hxVec3 origin = player->physicsObj.OriginOf();
    EXPECT_NEAR(origin.x, 10.0f, 1e-3f);
    EXPECT_NEAR(origin.y, 20.0f, 1e-3f);
    EXPECT_NEAR(origin.z, expectedZ, 1e-3f);
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 1e-3f);
    // Without a fourth number the yaw becomes 0; the 90 of the command before is not kept.
    Output("setviewpos 0 0 100");
    EXPECT_NEAR(player->viewAngles.yaw, 0.0f, 1e-3f);
    // A usage refusal moves nothing.
    EXPECT_EQ(Output("setviewpos 5 5"), "usage: setviewpos <x> <y> <z> <yaw>\n");
    // Still the 0 of the last accepted command, not the 5 of the refused one.
    EXPECT_NEAR(player->physicsObj.OriginOf().x, 0.0f, 1e-3f);
}

TEST_F(PlayerCommandsTest, TeleportGoesToTheEntityFacingItsWayAndCenterViewLevelsThePitch) {
    hxEntity* spot = Spawn<hxEntity>({{"name", "spot"}, {"origin", "300 -40 0"}, {"angle", "90"}});
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(Output("teleport spot"), "");
    const hxVec3 origin = player->physicsObj.OriginOf();
    EXPECT_NEAR(origin.x, 300.0f, 1e-3f);
    EXPECT_NEAR(origin.y, -40.0f, 1e-3f);
    // The player may end up to a quarter unit off the target's height.
    EXPECT_NEAR(origin.z, 0.0f, 0.25f + 1e-3f);
    EXPECT_NEAR(player->viewAngles.yaw, 90.0f, 1e-3f);
    EXPECT_NE(gameLocal.FindEntity("spot"), nullptr);   // the target is not harmed

    // Both angles are set, so the check shows that the pitch is levelled while the yaw is kept.
    player->ForceViewAngles(hxAngles(30.0f, 45.0f, 0.0f));
    Output("centerview");
    EXPECT_NEAR(player->viewAngles.pitch, 0.0f, 1e-3f);
    EXPECT_NEAR(player->viewAngles.yaw, 45.0f, 1e-3f);
}

TEST_F(PlayerCommandsTest, WhereTellsTheRenderViewOfThisFrameElseTheEyes) {
    Output("setviewpos 10 20 100 90");
    hxVec3 eye;
    hxMat3 axis;
    // No render view has been built for this frame yet, so the command has to print the eyes'
    // position. The expected text is made from the same source and format.
    player->EyePositionAndAxis(eye, axis);
    char expected[128];
    std::snprintf(expected, sizeof(expected), "(%.2f %.2f %.2f) %.1f\n", eye.x, eye.y, eye.z, axis[0].ToYaw());
    EXPECT_EQ(Output("where"), expected);

    // Once a view exists for the frame, its origin and axis are printed instead. getviewpos prints
    // the same line as where.
    player->BuildRenderView();
    const hxRenderViewParms* view = player->renderView.get();
    ASSERT_NE(view, nullptr);
    std::snprintf(expected, sizeof(expected), "(%.2f %.2f %.2f) %.1f\n", view->viewOrigin.x, view->viewOrigin.y,
                  view->viewOrigin.z, view->viewAxis[0].ToYaw());
    EXPECT_EQ(Output("getviewpos"), expected);
    EXPECT_NEAR(view->viewOrigin.z, 100.0f, 8.0f);
}

TEST_F(PlayerCommandsTest, TestDamageHurtsYetLeavesFullHealth) {
    decls.DefineEntity("damage_test", {{"damage", "30"}});
    // 30 damage from 40 would leave 10, so finding 100 shows that the command sets the health to
    // full afterwards.
    player->health = 40;
    EXPECT_EQ(Output("testDamage damage_test 90"), "");
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(Output("testDamage"), "usage: testDamage <damageDefName> [angle]\n");
}

TEST_F(PlayerCommandsTest, EmotesPlayByNameAndGravityTakesThreeNumbers) {
    Output("emote GRAB_A");
    EXPECT_EQ(player->emote, 1);
    Output("emote taunt");
    EXPECT_EQ(player->emote, 5);
    // An unknown name leaves the emote of the previous command in place, here 5.
    Output("emote dance");
    EXPECT_EQ(player->emote, 5);

    Output("setPlayerGravity \"0 0 -400\"");
    EXPECT_EQ(player->physicsObj.GravityVector(), hxVec3(0.0f, 0.0f, -400.0f));
    // Components missing from the text read as 0, so "100" pulls along x alone, and the -400 of
    // the previous command is gone.
    Output("setPlayerGravity \"100\"");
    EXPECT_EQ(player->physicsObj.GravityVector(), hxVec3(100.0f, 0.0f, 0.0f));
}

}  // namespace

TEST_F(PlayerCommandsTest, NextGuiVisitsEntitiesWithGuiKeysAndStartsOverAtTheEnd) {
    EXPECT_EQ(Output("nextGUI now"), "usage: nextgui\n");
    hxEntity* panel = Spawn<hxEntity>({{"name", "panel"}, {"gui", "guis/panel.gui"}});
    // Has no GUI key, so the walk passes over it from panel to screen.
    Spawn<hxEntity>({{"name", "plain"}});
    // A numbered key such as gui3 counts as much as gui.
    hxEntity* screen = Spawn<hxEntity>({{"name", "screen"}, {"gui3", "guis/screen.gui"}});
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(screen, nullptr);
    // Compared at the end to show that visiting entities without a GUI surface does not move the
    // player.
    const hxVec3 before = player->physicsObj.OriginOf(0);
    // Neither has a model with a GUI surface: each is named, nobody moves, and the list starts over.
    EXPECT_EQ(Output("nextGUI"), "Entity \"panel\" has gui properties but no gui surfaces.\n"
                                 "Entity \"panel\" has gui properties but no gui surfaces!\n");
    EXPECT_EQ(Output("nextGUI"), "Entity \"screen\" has gui properties but no gui surfaces.\n"
                                 "Entity \"screen\" has gui properties but no gui surfaces!\n");
    EXPECT_EQ(Output("nextGUI"), "No more gui entities. Starting over...\n");
    // A find at position 0 tests how the text begins: after the message about starting over, the
    // walk is back at the first panel.
    EXPECT_EQ(Output("nextGUI").rfind("Entity \"panel\"", 0), 0u);
    EXPECT_EQ(player->physicsObj.OriginOf(0), before);
    EXPECT_FALSE(player->noclip);
}

TEST_F(PlayerCommandsTest, SetPMCVarsPutsThePlayersMovementKeysIntoTheirVariables) {
    player->spawnArgs.Set("pm_walkspeed", "123");
    // Set to a value other than the player's 123, so the change can be seen.
    pm_walkspeed.SetString("80");
    Output("setPMCVars");
    EXPECT_STREQ(pm_walkspeed.StringValue(), "123");
    // Not in a match: there the server's variables hold.
    gameLocal.isMultiplayer = true;
    pm_walkspeed.SetString("80");
    Output("setPMCVars");
    EXPECT_STREQ(pm_walkspeed.StringValue(), "80");
    // The flag is global, so it is put back before the fixture tears down.
    gameLocal.isMultiplayer = false;
}
