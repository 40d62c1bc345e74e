// Giving to a player: the player's front door (health, bonus health, armour, air, modifications)
// and the inventory's stat table (ammunition in a match and around clips in a local game,
// powerups, weapons and their HUD notice, clips), weapon removal and the ammunition refill.
#include "baselib/Exception.h"
#include "matchmod/player/PlayerRules.h"
#include "matchmod/mapents/Misc.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/StateGui.h"

#include <algorithm>
#include <string>

namespace {

// Drives giving through two doors: the fixture's Give helper calls the inventory directly, while
// player->Give goes through the player, which applies its own limits first. SetUp registers the
// definitions, spawns one player and copies the weapon slots and ammunition limits into its spawn
// arguments. The tests then write inventory fields by hand, make a call and compare its answer
// with the fields left behind. The answer and the change are separate results, and several cases
// have one without the other. The match flag, game time, server settings and collected warnings
// are shared state, so each test sets or clears what its checks depend on.
constexpr int SHELLS = 1;
// Both numbers must agree with the ammo_types entries in SetUp, because the tests use them as
// direct indexes into inventory.ammo.
constexpr int CELLS = 3;

// Slot 0 holds a weapon without ammunition, slot 1 one that costs a shell per shot and slot 2 one
// that names cells but costs 0. These three kinds are enough to reach the different branches for
// carried weapons, removal and shot counts.
class InventoryGiveTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        // Each type name maps to its index as text. Number 2 is left without a name.
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_cells", "3"}});
        // The slots are listed here and again in the player's spawn arguments below. Lookups that
        // get a bare slot number, such as AmmoIndexForWeaponIndex, are handed no dictionary,
        // whereas the Give helper passes the player's own arguments.
        decls.DefineEntity("player_marine", {{"def_weapon0", "weapon_fists"},
                                             {"def_weapon1", "weapon_shotgun"},
                                             {"def_weapon2", "weapon_cellgun"}});
        decls.DefineEntity("weapon_fists", {{"ammoType", ""}});
        // The clip of 8 and the modification's clip of 12 are the two sizes behind the local-game
        // arithmetic. There is no key for the regeneration time, so the lookup test sees its
        // default of 1.
        decls.DefineEntity("weapon_shotgun", {{"ammoType", "ammo_shells"},
                                              {"ammoRequired", "1"},
                                              {"clipSize", "8"},
                                              {"def_mod1", "mod_shotgun_clip"},
                                              {"ammoRegenStep", "3"}});
        // A cost of 0 matters twice: a match refuses this weapon to a player who carries it, and
        // its shot count comes out as -1.
        decls.DefineEntity("weapon_cellgun", {{"ammoType", "ammo_cells"}, {"ammoRequired", "0"}});
        // Defined, but named by none of the player's slots, so mod_stranger below resolves its
        // weapon and still finds no slot to change.
        decls.DefineEntity("weapon_stranger", {{"ammoType", "ammo_cells"}});
        decls.DefineEntity("mod_shotgun_clip", {{"weapon", "weapon_shotgun"}, {"clipSize", "12"}});
        decls.DefineEntity("mod_stranger", {{"weapon", "weapon_stranger"}});
        // The modification exists while its weapon does not, which separates a failed second
        // lookup from a failed first one.
        decls.DefineEntity("mod_nowhere", {{"weapon", "weapon_unknown"}});
        player = SpawnPlayer(hxVec3(0, 0, 0.25f));
        // A failed assertion ends SetUp, and googletest then skips the test body, which would use
        // the pointer unchecked.
        ASSERT_NE(player, nullptr);
        player->spawnArgs.Set("def_weapon0", "weapon_fists");
        player->spawnArgs.Set("def_weapon1", "weapon_shotgun");
        player->spawnArgs.Set("def_weapon2", "weapon_cellgun");
        // The limit of an ammunition type is the key "max_" plus the type's name. ammo_none gets
        // no such key on purpose: one case needs the limit that results from its absence.
        player->spawnArgs.Set("max_ammo_shells", "100");
        player->spawnArgs.Set("max_ammo_cells", "80");
        // These are base limits. Guard, scout, bonus health and a match each scale them, so the
        // expected numbers further down derive from 100 and 200.
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 200;
        // The player borrows a member of the fixture, so the pointer has to be cleared before the
        // fixture is destroyed.
        player->hud = &hud;
        // Power-up end times and the next pulses are counted from this value: 30 seconds give
        // 10000 + 30000 = 40000.
        gameLocal.gameTime = 10000;
    }
    // The HUD pointer goes before the base class tears the game down, and the server settings are
    // emptied because one test turns on si_weaponStay there.
    void TearDown() override {
        player->hud = nullptr;
        gameLocal.serverInfo.Clear();
        PlayerFixture::TearDown();
    }
    // Searches all warnings collected so far, so a match may stem from an earlier call in the same
    // test unless the list was cleared in between.
    bool Warned(const std::string& part) const {
        for (const std::string& text : TestCommon().warnings) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }
    // The helper takes dryRun before dropped, the reverse of the inventory's order, so a lone
    // third argument means a dry run. The address of idealWeapon is passed because giving a weapon
    // may select it.
    bool Give(const char* stat, const char* value, bool dryRun = false, bool dropped = false) {
        return player->inventory.Give(player, player->spawnArgs, stat, value, &player->idealWeapon, true, dropped,
                                      dryRun);
    }

    hxPlayer* player = nullptr;
    hxStateGui hud;
};

// In a match the clip plays no part: the new count is held plus amount, cut at the limit. 50 + 30
// gives 80, while 90 + 30 = 120 is held to 100.
TEST_F(InventoryGiveTest, AmmunitionInAMatchFillsUpToTheLimit) {
    gameLocal.isMultiplayer = true;
    const struct {
        const char* stat;
        const char* value;
        int held;
        // True does not mean that the count changed. An amount of 0 with 50 held answers true, and
        // so does the starting amount at 100, where the extra round is cut off again; plain
        // ammunition at the limit answers false.
        bool given;
        int after;
    } cases[] = {
        {"ammo_shells", "30", 50, true, 80},
        {"AMMO_SHELLS", "30", 90, true, 100},
        {"ammo_shells", "30", 100, false, 100},
        {"ammo_shells", "0", 50, true, 50},
        // A "max_" key missing on the player: a maximum of 0 gives nothing.
        {"ammo_none", "30", 0, false, 0},
        // The starting amount raises a lower count to it and adds one round to a higher one.
        {"start_ammo_shells", "50", 20, true, 50},
        {"start_ammo_shells", "50", 80, true, 81},
        {"start_ammo_shells", "50", 100, true, 100},
        {"start_ammo_shells", "0", 20, true, 20},
        // A count from the text beyond the int range holds at the limit.
        {"ammo_shells", "99999999999999", 5, true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stat) + " " + c.value + " held " + std::to_string(c.held));
        // Upper-case and "start_" names both end up at the shells, so ammo_none is the one row
        // that needs another index.
        const int type = std::string(c.stat) == "ammo_none" ? 0 : SHELLS;
        // Each row starts from its own count, which keeps the rows independent of their order.
        player->inventory.ammo[type] = c.held;
        EXPECT_EQ(Give(c.stat, c.value), c.given);
        EXPECT_EQ(player->inventory.ammo[type], c.after);
        // A dry run answers alike and changes nothing.
        player->inventory.ammo[type] = c.held;
        EXPECT_EQ(Give(c.stat, c.value, true), c.given);
        EXPECT_EQ(player->inventory.ammo[type], c.held);
    }
}

// Outside a match the change is the smaller of the amount and the room, where room is (limit -
// clip size) - (held - loaded). The answer is whether that change differs from 0, so an amount of
// 0 is refused here although a match accepts it.
TEST_F(InventoryGiveTest, AmmunitionInALocalGameLeavesRoomForTheClip) {
    player->inventory.weapons = 1 << 1;
    // Eight loaded rounds stay in place for the whole table, as none of its rows puts a weapon in
    // the player's hand. They are the 8 subtracted from the held count in the worked sums.
    player->inventory.clip[1] = 8;
    const struct {
        const char* what;
        // Both weapons and mods are bit masks: 1 << 1 is slot 1, and mods 1 is the first
        // modification, def_mod1. The held count includes the rounds in the clip.
        int weapons, mods, held, amount;
        bool given;
        int after;
    } cases[] = {
        // Room (100 - 8) - (92 - 8) = 8.
        {"room below the amount", 1 << 1, 0, 92, 20, true, 100},
        {"room above the amount", 1 << 1, 0, 50, 20, true, 70},
        // The modification's larger clip: (100 - 12) - (92 - 8) = 4.
        {"larger clip of the modification", 1 << 1, 1, 92, 20, true, 96},
        {"no room", 1 << 1, 1, 96, 20, false, 96},
        // Above the limit the room is negative and lowers the count.
        {"count above the limit", 1 << 1, 0, 110, 5, true, 100},
        {"at the maximum", 1 << 1, 0, 100, 5, false, 100},
        {"no weapon uses it", 0, 0, 95, 20, true, 100},
        {"no weapon, nothing to add", 0, 0, 50, 0, false, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player->inventory.weapons = c.weapons;
        player->inventory.weaponMods[1] = c.mods;
        player->inventory.ammo[SHELLS] = c.held;
        const std::string amount = std::to_string(c.amount);
        // The dry run comes first, while the count is still the row's own. The real call then
        // starts from the same number and must give the same answer.
        EXPECT_EQ(Give("ammo_shells", amount.c_str(), true), c.given);
        EXPECT_EQ(player->inventory.ammo[SHELLS], c.held);
        EXPECT_EQ(Give("ammo_shells", amount.c_str()), c.given);
        EXPECT_EQ(player->inventory.ammo[SHELLS], c.after);
    }
    // The weapon in hand reports its loaded rounds first.
    wzWeapon weapon;
    // Differs from the 8 stored in clip[1], so the check below can tell that the stored value was
    // refreshed from the weapon.
    weapon.ammoClip = 3;
    player->weapon = &weapon;
    // Tells Give which clip entry belongs to the weapon in hand.
    player->currentWeapon = 1;
    player->inventory.weapons = 1 << 1;
    player->inventory.weaponMods[1] = 0;
    player->inventory.ammo[SHELLS] = 50;
    // 100 rounds are offered and 45 fit. With the stale 8 in the clip the room would have been 92
    // - 42 = 50 and the count would have reached 100.
    EXPECT_TRUE(Give("ammo_shells", "100"));
    EXPECT_EQ(player->inventory.clip[1], 3);
    // Room (100 - 8) - (50 - 3) = 45.
    EXPECT_EQ(player->inventory.ammo[SHELLS], 95);
    // The weapon is a local object, and TearDown runs after it is gone.
    player->weapon = nullptr;
}

// At this level armour and health are questions: the inventory says whether the player could take
// more and leaves the numbers alone. The change itself is made by player->Give.
TEST_F(InventoryGiveTest, ArmourHealthAndClipStatsOnlyAnswer) {
    player->inventory.armor = 399;
    EXPECT_TRUE(Give("armor", "50"));
    // The answer turns at 400, twice the maxArmor of 200, even in a local game, where the player's
    // own door stops at 200. The changed case shows that stat names are compared without it.
    player->inventory.armor = 400;
    EXPECT_FALSE(Give("Armor", "50"));
    EXPECT_EQ(player->inventory.armor, 400);
    player->health = 99;
    EXPECT_TRUE(Give("health", "50"));
    EXPECT_EQ(player->health, 99);
    player->health = 100;
    EXPECT_FALSE(Give("HEALTH", "50"));
    // A clip of a class no slot carries still answers true.
    EXPECT_TRUE(Give("inclip_weapon_unknown", "7"));
    // -1 is a clip's unset value, so no slot was written for the unknown class.
    for (const int clip : player->inventory.clip) EXPECT_EQ(clip, -1);
    // The text after the prefix is a weapon class, which is matched against the def_weapon keys to
    // find slot 1.
    EXPECT_TRUE(Give("inclip_weapon_shotgun", "7"));
    EXPECT_EQ(player->inventory.clip[1], 7);
    // The prefix is case-sensitive: the other case is an unknown stat.
    EXPECT_FALSE(Give("INCLIP_weapon_shotgun", "5"));
    EXPECT_TRUE(Warned("Unknown stat 'INCLIP_weapon_shotgun' added to player's inventory"));
}

// The value is in seconds and is stored as a time in milliseconds. Zero or more is added to the
// game time and a negative result is stored as it is, so -0.001 becomes -1. Sums and conversions
// beyond the int range hold at its ends, "nan" counts as 0, and ammoregen gets -1 whatever its
// value says.
TEST_F(InventoryGiveTest, PowerupsEndAfterTheirSeconds) {
    const struct {
        const char* stat;
        const char* value;
        // One number with two uses: the bit in the powerups mask and the index into
        // powerupEndTime.
        int kind;
        int endTime;
    } cases[] = {
        {"quad", "30", POWERUP_KIND_QUAD, 40000},
        {"Haste", "0.5", POWERUP_KIND_HASTE, 10500},
        {"regen", "-0.001", POWERUP_KIND_REGENERATION, -1},
        // 1000 times the float is -0.5 and 0.5, both rounded to 0 (even): over at once, not endless.
        {"quad", "-0.0005", POWERUP_KIND_QUAD, 10000},
        {"haste", "0.0005", POWERUP_KIND_HASTE, 10000},
        {"regen", "1e30", POWERUP_KIND_REGENERATION, INT32_MAX},
        {"quad", "-1e30", POWERUP_KIND_QUAD, INT32_MIN},
        {"haste", "nan", POWERUP_KIND_HASTE, 10000},
        {"ammoregen", "5", POWERUP_KIND_AMMO_REGEN, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stat) + " " + c.value);
        // The mask is cleared for each row but the end time is not, so a row relies on its own
        // give to overwrite what an earlier row of the same kind left.
        player->inventory.powerups = 0;
        EXPECT_TRUE(Give(c.stat, c.value, true));
        EXPECT_EQ(player->inventory.powerups, 0);
        EXPECT_TRUE(Give(c.stat, c.value));
        // Comparing the whole mask also shows that no other power-up was switched on.
        EXPECT_EQ(player->inventory.powerups, 1 << c.kind);
        EXPECT_EQ(player->inventory.powerupEndTime[c.kind], c.endTime);
    }
}

// The list is worked from left to right and what was given before the unknown name is kept. False
// therefore does not mean that nothing changed: the shotgun is now carried and the cell gun was
// not reached.
TEST_F(InventoryGiveTest, AWeaponListStopsAtItsFirstUnknownClass) {
    EXPECT_FALSE(Give("weapon", "weapon_shotgun,weapon_unknown,weapon_cellgun"));
    EXPECT_EQ(player->inventory.weapons, 1 << 1);
    EXPECT_TRUE(Warned("Unknown weapon 'weapon_unknown'"));
    // A null value is refused and leaves the slots as they were.
    EXPECT_FALSE(Give("weapon", nullptr));
    EXPECT_EQ(player->inventory.weapons, 1 << 1);
    // A local game hands out no weapon twice.
    EXPECT_FALSE(Give("weapon", "weapon_shotgun"));
    // One new weapon in the list is enough for true, even though the shotgun before it is already
    // carried.
    EXPECT_TRUE(Give("weapon", "weapon_shotgun,weapon_cellgun"));
    EXPECT_EQ(player->inventory.weapons, (1 << 1) | (1 << 2));
}

// The notice is a named HUD event together with the state value newWeapon, which holds the slot
// number. Only the notice is held back; the weapon itself is given at once.
TEST_F(InventoryGiveTest, ASecondWeaponWithinASecondRaisesNoNotice) {
    EXPECT_TRUE(Give("weapon", "weapon_shotgun"));
    EXPECT_EQ(hud.namedEvents, std::vector<std::string>{"newWeapon"});
    EXPECT_EQ(hud.State().GetInt("newWeapon"), 1);
    // 999 ms after the first notice is still inside the second.
    gameLocal.gameTime += 999;
    EXPECT_TRUE(Give("weapon", "weapon_cellgun"));
    EXPECT_EQ(player->inventory.weapons, (1 << 1) | (1 << 2));
    EXPECT_EQ(hud.namedEvents.size(), 1u);
    // The state still names the shotgun's slot, so a suppressed notice leaves no trace on the HUD.
    EXPECT_EQ(hud.State().GetInt("newWeapon"), 1);
    // Past the second the notice comes again.
    player->inventory.weapons = 0;
    // Now 1001 ms after the first notice but 2 ms after the silent weapon, so a weapon without a
    // notice does not start the second anew. The slots were emptied first because a local game
    // would refuse the cell gun otherwise.
    gameLocal.gameTime += 2;
    EXPECT_TRUE(Give("weapon", "weapon_cellgun"));
    EXPECT_EQ(hud.namedEvents.size(), 2u);
    EXPECT_EQ(hud.State().GetInt("newWeapon"), 2);
}

TEST_F(InventoryGiveTest, WeaponsInAMatch) {
    gameLocal.isMultiplayer = true;
    // The settings are written through this pointer, and the following gives read ui_autoSwitch
    // from them.
    hxDict* info = player->UserInfo();
    ASSERT_NE(info, nullptr);
    player->inventory.weapons = (1 << 1) | (1 << 2);
    // Carried: a weapon without a cost per shot is skipped, one with a cost is taken again.
    EXPECT_FALSE(Give("weapon", "weapon_cellgun"));
    EXPECT_TRUE(Give("weapon", "weapon_shotgun"));
    // With weapons staying only a dropped one is taken again.
    gameLocal.serverInfo.Set("si_weaponStay", "1");
    EXPECT_FALSE(Give("weapon", "weapon_shotgun"));
    // The arguments are dryRun false and dropped true. With weapons staying, that flag alone turns
    // the refusal above into a give.
    EXPECT_TRUE(Give("weapon", "weapon_shotgun", false, true));
    // The user's automatic switch picks the new weapon; a dry run picks nothing.
    player->inventory.weapons = 0;
    // -1 is no slot, so any selection made by the next calls becomes visible.
    player->idealWeapon = -1;
    info->Set("ui_autoSwitch", "0");
    EXPECT_TRUE(Give("weapon", "weapon_shotgun"));
    EXPECT_EQ(player->idealWeapon, -1);
    info->Set("ui_autoSwitch", "1");
    // The dry run still answers true, but neither the slots nor idealWeapon may move; the real
    // call after it then selects slot 2.
    EXPECT_TRUE(Give("weapon", "weapon_cellgun", true));
    EXPECT_EQ(player->idealWeapon, -1);
    EXPECT_TRUE(Give("weapon", "weapon_cellgun"));
    EXPECT_EQ(player->idealWeapon, 2);
    // A map without weapons hands out only the fists.
    gameLocal.world = Spawn<hxStaticEntity>({{"no_Weapons", "1"}});
    ASSERT_NE(gameLocal.world, nullptr);
    // Nothing is carried, so the refusal below comes from the map's key and not from
    // si_weaponStay, which is still on.
    player->inventory.weapons = 0;
    EXPECT_FALSE(Give("weapon", "weapon_shotgun"));
    player->spawnArgs.Set("def_weapon0", "weapon_fists");
    EXPECT_TRUE(Give("weapon", "weapon_fists"));
    EXPECT_EQ(player->inventory.weapons, 1);
    // The world entity was put in place for this test alone and is taken out before the fixture
    // tears down.
    gameLocal.world = nullptr;
}

// Refusals come in two kinds. The stats item, icon and name are known and refused silently, while
// an unknown stat is refused with a warning.
TEST_F(InventoryGiveTest, OtherStatsAndOwners) {
    TestCommon().warnings.clear();  // the fixture's player spawns without a HUD
    EXPECT_FALSE(Give("item", "x"));
    EXPECT_FALSE(Give("icon", "x"));
    EXPECT_FALSE(Give("name", "x"));
    // Has to stand before the jetpack call, since warnings accumulate.
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_FALSE(Give("jetpack", "1"));
    EXPECT_TRUE(Warned("Unknown stat 'jetpack' added to player's inventory"));
    // The player without a client slot gets nothing.
    const int number = player->entityNumber;
    // The quad stat succeeds for a normal player in the power-up test, so the entity number is
    // what makes the difference here.
    player->entityNumber = NO_ENTITY_NUM;
    EXPECT_FALSE(Give("quad", "10"));
    EXPECT_EQ(player->inventory.powerups, 0);
    player->entityNumber = number;
}

// These rows go through player->Give. Health is cut at 100 and bonus health at 200; guard halves a
// limit, a match doubles that of armour, and scout leaves no room for armour at all. For example,
// 40 + 30 = 70 under guard is cut to 50.
TEST_F(InventoryGiveTest, ThePlayersOwnLimits) {
    const struct {
        const char* what;
        bool multiplayer;
        int powerups;
        const char* stat;
        const char* value;
        // Both values are set and checked in each row, so a stat that touched the wrong one would
        // show.
        int health, armor;
        bool given;
        int healthAfter, armorAfter;
    } cases[] = {
        {"health within the limit", false, 0, "health", "30", 50, 0, true, 80, 0},
        {"health up to the limit", false, 0, "health", "30", 90, 0, true, 100, 0},
        {"health at the limit", false, 0, "health", "30", 100, 0, false, 100, 0},
        {"guard halves the health limit", false, 1 << POWERUP_KIND_GUARD, "health", "30", 40, 0, true, 50, 0},
        {"bonus health to twice the limit", false, 0, "bonushealth", "150", 100, 0, true, 200, 0},
        {"bonus health at twice the limit", false, 0, "bonushealth", "5", 200, 0, false, 200, 0},
        {"armour", false, 0, "armor", "50", 100, 100, true, 100, 150},
        {"armour up to the limit", false, 0, "armor", "500", 100, 100, true, 100, 200},
        // Guard halves 200, the match doubles it again.
        {"guard in a match", true, 1 << POWERUP_KIND_GUARD, "armor", "500", 100, 100, true, 100, 200},
        {"a match doubles the limit", true, 0, "armor", "500", 100, 100, true, 100, 400},
        {"scout takes every armour", true, 1 << POWERUP_KIND_SCOUT, "armor", "5", 100, 0, false, 100, 0},
        {"scout in a local game", false, 1 << POWERUP_KIND_SCOUT, "ARMOR", "5", 100, 0, false, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.isMultiplayer = c.multiplayer;
        // The mask is written directly, without an end time, and replaces the power-up of the row
        // before.
        player->inventory.powerups = c.powerups;
        player->health = c.health;
        player->inventory.armor = c.armor;
        EXPECT_EQ(player->Give(c.stat, c.value), c.given);
        EXPECT_EQ(player->health, c.healthAfter);
        EXPECT_EQ(player->inventory.armor, c.armorAfter);
    }
}

// A give that adds nothing can still count: it answers true and pushes the next pulse to one
// second from now. Dead players are refused before any stat is handled.
TEST_F(InventoryGiveTest, PulsesAirAndTheDead) {
    player->health = 50;
    // Bonus health of 0 below the doubled limit still counts, and the decay waits a second.
    EXPECT_TRUE(player->Give("bonushealth", "0"));
    EXPECT_EQ(player->health, 50);
    EXPECT_EQ(player->nextHealthPulse, gameLocal.gameTime + 1000);
    EXPECT_TRUE(player->Give("armor", "0"));
    EXPECT_EQ(player->nextArmorPulse, gameLocal.gameTime + 1000);

    // Air is given as a percentage of this value: 25 is 450, and 900 + 450 = 1350. The sum is cut
    // at 1800. A huge negative value runs to the bottom of the int range, and "nan" adds nothing
    // yet answers true with room left.
    pm_air.SetInteger(1800);
    const struct {
        int left;
        const char* value;
        bool given;
        int after;
    } air[] = {{900, "25", true, 1350}, {900, "100", true, 1800}, {1800, "10", false, 1800},
               {0, "1e30", true, 1800}, {900, "-1e30", true, INT32_MIN}, {900, "nan", true, 900}};
    for (const auto& c : air) {
        SCOPED_TRACE(c.value);
        player->airLeft = c.left;
        EXPECT_EQ(player->Give("air", c.value), c.given);
        EXPECT_EQ(player->airLeft, c.after);
    }

    // The state bit decides, not the health, which stays positive here.
    player->SetStateBit(PLAYER_STATEBIT_DEAD, true);
    player->health = 10;
    EXPECT_FALSE(player->Give("health", "50"));
    EXPECT_FALSE(player->Give("quad", "50"));
    EXPECT_EQ(player->health, 10);
    EXPECT_EQ(player->inventory.powerups, 0);
}

// A modification sets its bit in the mask of its weapon's slot; def_mod1 is bit 0. Installing a
// new one also resets currentWeapon to -1.
TEST_F(InventoryGiveTest, WeaponModifications) {
    player->inventory.weapons = (1 << 1) | (1 << 2);
    player->currentWeapon = 1;
    player->GiveWeaponMod("mod_shotgun_clip");
    EXPECT_EQ(player->inventory.weaponMods[1], 1);
    EXPECT_EQ(player->currentWeapon, -1);
    // Installed already: the weapon in hand stays.
    player->currentWeapon = 1;
    player->GiveWeaponMod("MOD_SHOTGUN_CLIP");
    EXPECT_EQ(player->currentWeapon, 1);

    player->GiveWeaponMod("mod_unknown");
    EXPECT_TRUE(Warned("Invalid weapon modification def specified 'mod_unknown'"));
    // The failed lookups give warnings and return, so the calls after them run on.
    player->GiveWeaponMod("mod_nowhere");
    EXPECT_TRUE(Warned("Invalid weapon classname 'weapon_unknown' specified on weapon modification 'mod_nowhere'"));
    // A weapon none of the slots names touches no slot.
    player->GiveWeaponMod("mod_stranger");
    // Covers each of the three failed calls: slot 1 keeps the bit from before and no other slot
    // gained one.
    for (int i = 0; i < MAX_WEAPONS; i++) EXPECT_EQ(player->inventory.weaponMods[i], i == 1 ? 1 : 0) << i;

    // Cleared so that the list below installs the modification as a new one.
    player->inventory.weaponMods[1] = 0;
    // An unknown name is skipped and the list goes on, unlike a weapon list, which stops there.
    EXPECT_TRUE(player->Give("weaponmod", "mod_unknown,mod_shotgun_clip"));
    EXPECT_EQ(player->inventory.weaponMods[1], 1);
    player->currentWeapon = 2;
    // "All" sets every bit, hence -1, for the two carried weapons. Slot 0 is not carried here and
    // keeps 0.
    EXPECT_TRUE(player->Give("weaponmod", "All"));
    EXPECT_EQ(player->inventory.weaponMods[0], 0);
    EXPECT_EQ(player->inventory.weaponMods[1], -1);
    EXPECT_EQ(player->inventory.weaponMods[2], -1);
    EXPECT_EQ(player->currentWeapon, -1);
}

TEST_F(InventoryGiveTest, RemovingAWeaponTakesItsClipAmmunitionAndModifications) {
    // RemoveWeapon takes the name of a spawn argument, not of a weapon: "strip" leads to
    // weapon_shotgun and from there to slot 1.
    player->spawnArgs.Set("strip", "weapon_shotgun");
    player->inventory.weapons = (1 << 1) | (1 << 2);
    player->inventory.ammo[SHELLS] = 40;
    player->inventory.clip[1] = 6;
    player->inventory.weaponMods[1] = 1;
    player->RemoveWeapon("strip");
    EXPECT_EQ(player->inventory.weapons, 1 << 2);
    // The whole count of the weapon's ammunition type goes, not just the loaded rounds: 40 becomes
    // 0.
    EXPECT_EQ(player->inventory.ammo[SHELLS], 0);
    EXPECT_EQ(player->inventory.clip[1], -1);
    EXPECT_EQ(player->inventory.weaponMods[1], 0);
    player->RemoveWeapon("");
    player->RemoveWeapon(nullptr);
    EXPECT_EQ(player->inventory.weapons, 1 << 2);

    player->inventory.ammo[CELLS] = 9;
    // The slot can be given by number with a null name, or by class name with the index -1. The
    // return value is the ammunition type that was emptied.
    EXPECT_EQ(player->RemoveWeaponByIndex(nullptr, 2), CELLS);
    EXPECT_EQ(player->inventory.weapons, 0);
    EXPECT_EQ(player->inventory.ammo[CELLS], 0);
    // The fists use no ammunition.
    player->inventory.weapons = 1;
    EXPECT_EQ(player->RemoveWeaponByIndex("weapon_fists", -1), 0);
    EXPECT_EQ(player->inventory.weapons, 0);
    // An unknown class is an error that throws, unlike the warnings raised when giving.
    EXPECT_THROW(player->RemoveWeaponByIndex("weapon_unknown", -1), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown weapon 'weapon_unknown'"), std::string::npos);
    // A slot whose class names no definition: the bit goes, then the lookup is the game's error.
    player->spawnArgs.Set("def_weapon3", "weapon_missing");
    player->inventory.weapons = 1 << 3;
    EXPECT_THROW(player->RemoveWeaponByIndex(nullptr, 3), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown weapon in decl 'weapon_missing'"),
              std::string::npos);
    // The weapon is already gone although the call threw, so code that catches the error cannot
    // assume an unchanged inventory.
    EXPECT_EQ(player->inventory.weapons, 0);
}

// Lookups by slot number fill per-slot caches in which -1 stands for not known yet. The first
// checks read the cache entry next to the returned value.
TEST_F(InventoryGiveTest, SlotLookupsAmmunitionEventsAndTheWeaponCache) {
    hxInventory& inventory = player->inventory;
    EXPECT_EQ(inventory.AmmoIndexForWeaponIndex(1), SHELLS);
    EXPECT_EQ(inventory.ammoIndex[1], SHELLS);
    EXPECT_EQ(inventory.AmmoRegenStepForWeaponIndex(1), 3);
    EXPECT_EQ(inventory.AmmoRegenTimeForWeaponIndex(1), 1);
    // No definition names slot 5, so the answer is -1 with a warning, and the cache entry stays at
    // its unset value.
    EXPECT_EQ(inventory.AmmoRegenStepForWeaponIndex(5), -1);
    EXPECT_TRUE(Warned("hxInventory::AmmoRegenStepForWeaponIndex() - Unknown weapon '5'"));
    EXPECT_EQ(inventory.ammoRegenStep[5], -1);
    // Starts at -1 so that the cost of 0 is seen to be written.
    int required = -1;
    EXPECT_EQ(inventory.AmmoTypeForWeaponClass("weapon_cellgun", &required), CELLS);
    EXPECT_EQ(required, 0);
    inventory.ammo[SHELLS] = 7;
    EXPECT_EQ(inventory.ShotsForWeaponClass("weapon_shotgun"), 7);
    // A weapon that costs nothing per shot has no count to divide, and -1 says so. The shotgun's 7
    // is 7 rounds at one per shot.
    EXPECT_EQ(inventory.ShotsForWeaponClass("weapon_cellgun"), -1);

    inventory.weapons = (1 << 1) | (1 << 2);
    inventory.ammo[CELLS] = 5;
    // Each carried weapon's type is raised to its max_ammo limit, with no room held back for a
    // clip.
    player->Event_RefillAmmo();
    EXPECT_EQ(inventory.ammo[SHELLS], 100);
    EXPECT_EQ(inventory.ammo[CELLS], 80);

    // A slot whose key names nothing is no longer carried.
    player->spawnArgs.Set("def_weapon4", "");
    // Bit 4 is set by hand for a slot whose key is empty, and caching the weapons must drop it
    // while keeping bit 1.
    inventory.weapons = (1 << 1) | (1 << 4);
    player->CacheWeapons();
    EXPECT_EQ(inventory.weapons, 1 << 1);
    EXPECT_NE(player->weaponDefCache[1], nullptr);
}

// Every carried weapon's media is loaded, the cached ones' too; the others' are not.
TEST_F(InventoryGiveTest, CachingWeaponsPrecachesTheMediaOfEachCarriedOne) {
    decls.DefineEntity("weapon_panel", {{"gui", "guis/weapons/panel.gui"}});
    decls.DefineEntity("weapon_other", {{"gui", "guis/weapons/other.gui"}});
    player->spawnArgs.Set("def_weapon3", "weapon_panel");
    player->spawnArgs.Set("def_weapon4", "weapon_other");
    // Counts exact names in the list of interface lookups, so repeated loads show up as a higher
    // number.
    const auto looked = [this](const char* name) {
        return int(std::count(guis.lookups.begin(), guis.lookups.end(), std::string(name)));
    };
    player->inventory.weapons = 1 << 3;
    player->CacheWeapons();
    EXPECT_EQ(looked("guis/weapons/panel.gui"), 1);
    EXPECT_EQ(looked("guis/weapons/other.gui"), 0);
    // By now the definition is in weaponDefCache, yet the count must rise again, so a cached entry
    // may not skip the media.
    player->CacheWeapons();
    EXPECT_EQ(looked("guis/weapons/panel.gui"), 2);
}

}  // namespace
