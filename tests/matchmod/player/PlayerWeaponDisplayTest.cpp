// The weapon display on the HUD: which slots show and count, the ammunition keys for unlimited,
// clip and match weapons, the refused display slots, a spectator's HUD showing the followed
// player, and the one "weaponFire" after each refresh.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/weapon/TestWeapon.h"

#include <string>

namespace {

// Gives a player a bare hxStateGui as its HUD, refreshes the weapon display and reads back the
// keys and named events that GUI recorded. SetUp defines four kinds of weapon, and Holding assigns
// them to slots, fills the inventory, makes the weapon object and only then attaches the HUD.
// Tests then call RefreshWeaponDisplay directly, or reach the display through the attack button,
// the combat step or the game's own refresh.
class PlayerWeaponDisplayTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // The numbers are the indexes into inventory.ammo that Holding fills: shells at 1, cells
        // at 2.
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_cells", "2"}});
        // No ammoType, which makes this the unlimited weapon; it is also the one with the icon,
        // name and crosshair keys the display tests read.
        decls.DefineEntity("weapon_free", {{"weaponclass", "wzTestWeapon"},
                                           {"inv_icon", "gfx/free"},
                                           {"inv_name", "#str_free"},
                                           {"mtr_icon", "gfx/free_hud"},
                                           {"mtr_crosshair", "gfx/cross_free"},
                                           {"crosshairOffsetX", "3"},
                                           {"crosshairOffsetY", "-2"}});
        // Uses ammunition but has no clipSize, so there is no clip count to show.
        decls.DefineEntity("weapon_shells", {{"weaponclass", "wzTestWeapon"},
                                             {"ammoType", "ammo_shells"},
                                             {"ammoRequired", "1"},
                                             {"inv_icon", "gfx/shells"}});
        decls.DefineEntity("weapon_clip", {{"weaponclass", "wzTestWeapon"},
                                           {"ammoType", "ammo_cells"},
                                           {"ammoRequired", "1"},
                                           {"clipSize", "10"}});
        decls.DefineEntity("weapon_single", {{"weaponclass", "wzTestWeapon"},
                                             {"ammoType", "ammo_cells"},
                                             {"ammoRequired", "1"},
                                             {"clipSize", "1"}});
        TestCommon().Clear();
    }
    void TearDown() override {
        // One test sets this to -1 for a game without a local player.
        gameLocal.localClientNum = 0;
        PlayerFixture::TearDown();
    }
    // A player of the slot with a HUD of its own, holding the slot's weapon.
    hxPlayer* Holding(int clientSlot, int weaponSlot, hxStateGui& gui) {
        // Slots 0, 1 and 4 have both a definition and the cycle key; 2 and 3 lack one each, so the
        // display has both kinds of gap to deal with.
        gameLocal.spawnArgs.Set("def_weapon0", "weapon_free");
        gameLocal.spawnArgs.Set("weapon0_cycle", "1");
        gameLocal.spawnArgs.Set("def_weapon1", "weapon_shells");
        gameLocal.spawnArgs.Set("weapon1_cycle", "1");
        gameLocal.spawnArgs.Set("def_weapon2", "weapon_clip");   // carried, not cycled
        gameLocal.spawnArgs.Set("weapon3_cycle", "1");           // cycled, no definition
        gameLocal.spawnArgs.Set("def_weapon4", "weapon_single");
        gameLocal.spawnArgs.Set("weapon4_cycle", "1");
        gameLocal.spawnArgs.Set("max_ammo_cells", "40");
        gameLocal.spawnArgs.Set("max_ammo_shells", "20");
        hxPlayer* player = SpawnPlayer(hxVec3(float(clientSlot) * 100.0f, 0, 1), clientSlot);
        if (player == nullptr) return nullptr;
        // Bits 0 to 4: slot 3 is carried although it has no definition, and slot 5 is the first
        // one not carried.
        player->inventory.weapons = 0x1f;
        player->inventory.ammo[1] = 7;
        // Slots 2 and 4 both draw on these 25 cells.
        player->inventory.ammo[2] = 25;
        // No clip stored yet: a clip weapon starts full.
        for (int32_t& clip : player->inventory.clip) clip = -1;
        // Matches the weapon made below, so no switch is pending when a test starts.
        player->idealWeapon = weaponSlot;
        player->CreateWeaponObject(weaponSlot);
        // The refresh of the object maker went to no HUD; the test's comes now.
        player->hud = &gui;
        return player;
    }
};

}  // namespace

// The index numbers only the slots that count, without gaps: slots 0, 1 and 4 get 0, 1 and 2, and
// weaponcount is 3. A display slot of -1 stands for no slot given, and idealWeapon is shown
// instead.
TEST_F(PlayerWeaponDisplayTest, OnlyCarriedCycledSlotsWithADefinitionShowAndCount) {
    hxStateGui hud;
    hxPlayer* player = Holding(0, 0, hud);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->weapon, nullptr);
    player->RefreshWeaponDisplay(-1);
    EXPECT_EQ(hud.state.GetInt("weapon0"), 1);
    EXPECT_EQ(hud.state.GetInt("weapon0_index"), 0);
    EXPECT_STREQ(hud.state.GetString("weapon0_icon"), "gfx/free");
    EXPECT_EQ(hud.state.GetInt("weapon1"), 1);
    EXPECT_EQ(hud.state.GetInt("weapon1_index"), 1);
    EXPECT_EQ(hud.state.GetInt("weapon1_ammo"), 7);
    // Carried, not cycled: absent.
    EXPECT_EQ(hud.state.GetInt("weapon2", "9"), 0);
    // The default of 9 above tells a key written as 0 from one never written; here the key must
    // not exist at all.
    EXPECT_EQ(hud.state.FindKey("weapon2_index"), nullptr);
    // Cycled without a definition: shown, but no index and no count.
    EXPECT_EQ(hud.state.GetInt("weapon3"), 1);
    EXPECT_EQ(hud.state.FindKey("weapon3_index"), nullptr);
    EXPECT_EQ(hud.state.GetInt("weapon4_index"), 2);
    // The whole stock of cells, with the loaded round not taken off.
    EXPECT_EQ(hud.state.GetInt("weapon4_ammo"), 25);
    EXPECT_EQ(hud.state.GetInt("weapon5", "9"), 0);
    EXPECT_EQ(hud.state.GetInt("weaponcount"), 3);

    EXPECT_STREQ(hud.state.GetString("weapicon"), "gfx/free_hud");
    EXPECT_STREQ(hud.state.GetString("ammoIcon"), "gfx/free");
    EXPECT_EQ(hud.state.GetInt("player_weapon"), 0);
    EXPECT_EQ(hud.state.GetInt("player_lastweapon"), -1);
    EXPECT_EQ(hud.state.GetInt("player_idealWeapon"), 0);
    // No translation is registered yet, so the raw string key comes through.
    EXPECT_STREQ(hud.state.GetString("weaponname"), "#str_free");
    ASSERT_FALSE(hud.namedEvents.empty());
    EXPECT_EQ(hud.namedEvents.back(), "weaponChange");
    EXPECT_EQ(hud.stateTime, gameLocal.gameTime);

    // A slot given shows that slot's name, localized.
    TestCommon().languageStrings["#str_free"] = "Gauntlet";
    // Differs from the slot passed next, so the 0 expected can only come from the argument; the
    // call with -1 after it gives 4.
    player->idealWeapon = 4;
    player->RefreshWeaponDisplay(0);
    EXPECT_EQ(hud.state.GetInt("player_idealWeapon"), 0);
    EXPECT_STREQ(hud.state.GetString("weaponname"), "Gauntlet");
    player->RefreshWeaponDisplay(-1);
    EXPECT_EQ(hud.state.GetInt("player_idealWeapon"), 4);
}

// The definition's mtr_crosshair and crosshairOffsetX and Y arrive on the cursor GUI as crossImage
// and crossOffsetX and Y, sign included. The GUI is looked up by the path set as the player's
// cursor.
TEST_F(PlayerWeaponDisplayTest, TheCrosshairTakesTheWeaponsCrosshairKeysBeforeItsChangeEvent) {
    hxStateGui hud;
    hxPlayer* player = Holding(0, 0, hud);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->weapon, nullptr);
    player->spawnArgs.Set("cursor", "guis/cursor.gui");
    ASSERT_NE(player->CursorGui(), nullptr);
    hxStateGui& cross = *guis.Gui("guis/cursor.gui");
    player->RefreshWeaponDisplay(-1);
    EXPECT_STREQ(cross.state.GetString("crossImage"), "gfx/cross_free");
    EXPECT_EQ(cross.state.GetInt("crossOffsetX"), 3);
    EXPECT_EQ(cross.state.GetInt("crossOffsetY"), -2);
    EXPECT_NE(cross.state.FindKey("crossColor"), nullptr);
    ASSERT_FALSE(cross.namedEvents.empty());
    EXPECT_EQ(cross.namedEvents.back(), "weaponChange");
}

// A player_ammo of -1 means no clip count: for the unlimited weapon, one without a clip, and a
// clip weapon in multiplayer. Slot 2 alone shows 10 loaded and 25 - 10 = 15 in reserve, the share
// being that of the full clip; in multiplayer it shows all 25, as 25 / 40 = 0.625 of
// max_ammo_cells. The clip of 1 in slot 4 is not taken off the total.
TEST_F(PlayerWeaponDisplayTest, AmmunitionKeysFollowTheWeaponKind) {
    struct Case {
        int slot;
        bool multiplayer;
        const char* ammo;
        const char* total;
        float pct;
        bool empty;
    };
    // Slot 0 needs nothing; 4 has a clip of 1 (6 of the 25 cells loaded in the clip case of 2).
    const Case cases[] = {
        {0, false, "-1", "-1", 1.0f, false},
        {4, false, "1", "25", 1.0f, false},
        {2, false, "10", "15", 1.0f, false},
        {2, true, "-1", "25", 25.0f / 40.0f, false},
        {1, false, "-1", "0", 0.0f, true},
    };
    for (const Case& c : cases) {
        hxStateGui hud;
        hxPlayer* player = Holding(0, c.slot, hud);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->weapon, nullptr);
        // Emptied after the weapon was made, so a held weapon has run dry.
        if (c.empty) player->inventory.ammo[1] = 0;
        // Set after Holding, so the player and weapon are made alike in each row and just the
        // refresh sees the game kind.
        gameLocal.isMultiplayer = c.multiplayer;
        player->RefreshWeaponDisplay(-1);
        EXPECT_STREQ(hud.state.GetString("player_ammo"), c.ammo) << c.slot << " " << c.multiplayer;
        EXPECT_STREQ(hud.state.GetString("player_totalammo"), c.total) << c.slot << " " << c.multiplayer;
        EXPECT_FLOAT_EQ(hud.state.GetFloat("player_ammopct"), c.pct) << c.slot;
        EXPECT_EQ(hud.state.GetInt("player_ammo_empty"), c.empty ? 1 : 0) << c.slot;
        gameLocal.isMultiplayer = false;
        // The player goes before its HUD, a local of this round, and before the next round spawns
        // into client slot 0 again.
        delete player;
    }
}

// The values tried include -2 and 16, just outside the range, and both ends of int32. The HUD was
// attached after the weapon object was made, so it starts without keys and a single write would
// show in Count.
TEST_F(PlayerWeaponDisplayTest, DisplaySlotsOutsideTheRangeChangeNothing) {
    hxStateGui hud;
    hxPlayer* player = Holding(0, 0, hud);
    ASSERT_NE(player, nullptr);
    developer.SetInteger(1);
    for (int slot : {-2, 16, 1000, INT32_MIN, INT32_MAX}) {
        // Cleared for each slot, so a message printed for an earlier one cannot satisfy the search
        // below.
        TestCommon().Clear();
        player->displayRefreshed = false;
        player->RefreshWeaponDisplay(slot);
        EXPECT_EQ(hud.state.Count(), 0) << slot;
        EXPECT_FALSE(player->displayRefreshed) << slot;
        EXPECT_NE(TestCommon().printed.find("displayweapon was out of range"), std::string::npos) << slot;
    }
    developer.SetInteger(0);
    // Without a HUD or a weapon, no refresh either.
    player->hud = nullptr;
    // The refresh takes -1 as a valid request, and the flag is still false from the loop, so the
    // missing HUD is what holds it back.
    player->RefreshWeaponDisplay(-1);
    EXPECT_FALSE(player->displayRefreshed);
}

// The fighter's refresh writes to the HUD of the local client following it, and the fighter's own
// HUD gets nothing. The displayRefreshed flag still goes to the fighter, whose weapon was shown.
TEST_F(PlayerWeaponDisplayTest, ASpectatorSeesTheFollowedPlayersWeaponsOnItsOwnHud) {
    hxStateGui spectatorHud;
    hxStateGui fighterHud;
    hxPlayer* spectator = Holding(0, 0, spectatorHud);
    hxPlayer* fighter = Holding(1, 1, fighterHud);
    ASSERT_NE(spectator, nullptr);
    ASSERT_NE(fighter, nullptr);
    gameLocal.localClientNum = 0;
    spectator->spectating = true;
    spectator->followedClient = 1;
    fighter->RefreshWeaponDisplay(fighter->currentWeapon);
    EXPECT_EQ(spectatorHud.state.GetInt("player_weapon"), 1);
    EXPECT_EQ(spectatorHud.state.GetInt("player_idealWeapon"), 1);
    EXPECT_EQ(fighterHud.state.Count(), 0);
    EXPECT_TRUE(fighter->displayRefreshed);
    EXPECT_FALSE(spectator->displayRefreshed);
}

// The refresh sets displayRefreshed; the first press sends weaponFire to both GUIs and clears the
// flag, so the second press sends nothing.
TEST_F(PlayerWeaponDisplayTest, AnAttackAfterARefreshTellsTheHudOnce) {
    hxStateGui hud;
    hxStateGui wristcomm;
    hxPlayer* player = Holding(0, 0, hud);
    ASSERT_NE(player, nullptr);
    player->wristcommGui = &wristcomm;
    player->RefreshWeaponDisplay(-1);
    for (int i = 0; i < 2; i++) player->HandleAttackButton();
    int fires = 0;
    // The HUD also holds the refresh's weaponChange, so only matching events are counted.
    for (const std::string& event : hud.namedEvents) fires += event == "weaponFire";
    EXPECT_EQ(fires, 1);
    // Exactly one event in all: the refresh sent this GUI no weaponChange, though it was attached
    // beforehand.
    ASSERT_EQ(wristcomm.namedEvents.size(), 1u);
    EXPECT_EQ(wristcomm.namedEvents[0], "weaponFire");
    EXPECT_FALSE(player->displayRefreshed);
}

TEST_F(PlayerWeaponDisplayTest, TheCombatStepKeepsTheClipAndTheHudCurrent) {
    hxStateGui hud;
    hxPlayer* player = Holding(0, 2, hud);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->weapon, nullptr);
    // As if four rounds of the full clip of 10 had been fired.
    player->weapon->ammoClip = 6;
    player->RunWeaponCombat();
    EXPECT_EQ(player->inventory.clip[2], 6);
    EXPECT_STREQ(hud.state.GetString("player_ammo"), "6");
    // Another slot asked for: the clip is kept, the HUD's ammunition waits for the switch.
    player->weapon->ammoClip = 4;
    player->idealWeapon = 0;
    player->weapon->SetStatus(WP_RISING);
    player->RunWeaponCombat();
    // Stored under slot 2, the weapon in hand, and not under the slot asked for.
    EXPECT_EQ(player->inventory.clip[2], 4);
    // The 6 left from the first step shows that this step did not write the HUD.
    EXPECT_STREQ(hud.state.GetString("player_ammo"), "6");
}

// The game's hook after a menu closes writes the local player's display again, and only its.
TEST_F(PlayerWeaponDisplayTest, TheGamesRefreshRedisplaysOnlyTheLocalPlayersWeapon) {
    hxStateGui local;
    hxStateGui other;
    // The two players hold different slots, so a display written from the wrong one would show in
    // player_weapon.
    hxPlayer* mine = Holding(0, 1, local);
    hxPlayer* theirs = Holding(1, 0, other);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    mine->currentWeapon = 1;
    gameLocal.localClientNum = 0;
    gameLocal.RefreshLocalPlayerWeaponDisplay();
    EXPECT_EQ(local.state.GetInt("weapon1_ammo"), 7);
    EXPECT_EQ(local.state.GetInt("player_weapon"), 1);
    ASSERT_FALSE(local.namedEvents.empty());
    EXPECT_EQ(local.namedEvents.back(), "weaponChange");
    EXPECT_EQ(other.state.FindKey("player_weapon"), nullptr);

    // No local player (a dedicated server): nothing to redisplay.
    hxStateGui untouched;
    // A fresh HUD, since the first one already holds the key. The player and its weapon stay as
    // they were, and only localClientNum changes.
    mine->hud = &untouched;
    gameLocal.localClientNum = -1;
    gameLocal.RefreshLocalPlayerWeaponDisplay();
    EXPECT_EQ(untouched.state.FindKey("player_weapon"), nullptr);
}
