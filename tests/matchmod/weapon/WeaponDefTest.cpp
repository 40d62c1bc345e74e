// The weapon object's creation and definition: the class check of the factory, attack
// definitions, rates in ms, spread, the starting clip, ammunition types, the clip on a client and
// which keys modifications may change.
#include "baselib/Exception.h"
#include "framework/decl/DeclManager.h"
#include "tests/matchmod/weapon/WeaponFixture.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// Spawns weapons from short key lists and checks the fields, warnings and GUI events that result.
// Definitions, the player's inventory and the multiplayer flag are set before Make, because the
// weapon reads them while it spawns. Most tests walk a table of cases and make a new weapon for
// each row. Warnings and events pile up in shared lists, so they are cleared wherever a check must
// see the latest step alone.
class WeaponDefTest : public WeaponFixture {};

TEST_F(WeaponDefTest, TheFactoryMakesOnlyWeaponClasses) {
    struct Case {
        const char* weaponClass;   // null: no key
        const char* madeClass;     // null: refused
    };
    // Without the key the factory falls back to wzWeapon. A refused name gives a null weapon and a
    // warning, whether the class is unknown or merely not derived from a weapon.
    const Case cases[] = {
        {nullptr, "wzWeapon"},
        {"wzWeapon", "wzWeapon"},
        {"wzTestWeapon", "wzTestWeapon"},
        {"wzNoSuchWeapon", nullptr},
        {"hxEntity", nullptr},   // a class, but no weapon
        {"hxClass", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weaponClass != nullptr ? c.weaponClass : "(none)");
        // Otherwise the warning of an earlier refused class would still be in the list.
        TestCommon().Clear();
        Pairs pairs;
        if (c.weaponClass != nullptr) pairs.emplace_back("weaponclass", c.weaponClass);
        wzWeapon* made = Make("weapon_made", pairs);
        if (c.madeClass == nullptr) {
            EXPECT_EQ(made, nullptr);
            // The name is not null here: the one case without a key expects a weapon and does not
            // enter this branch.
            EXPECT_TRUE(Warned(std::string("Invalid weapon class '") + c.weaponClass +
                               "' specified for weapon 'weapon_made'"));
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetClassname(), c.madeClass);
        EXPECT_EQ(made->owner, player);
        EXPECT_EQ(view->weapon, made);
        EXPECT_EQ(made->status, WP_HOLSTERED);
    }
}

TEST_F(WeaponDefTest, AWeaponWhoseSpawnEndsTheMapIsNotLeftBehind) {
    // A missing melee definition ends the map, unlike a missing projectile or hitscan, which the
    // next test shows to be a warning that leaves the weapon usable.
    EXPECT_THROW(Make("weapon_melee", {{"def_melee", "melee_missing"}}), hxException);
    EXPECT_EQ(TestCommon().LastErrorText(), std::string("Unknown melee 'melee_missing' for weapon 'weapon_melee'"));
    // The half-made weapon was deleted: its destructor let go of the view weapon.
    EXPECT_EQ(view->weapon, nullptr);
    EXPECT_EQ(weapon, nullptr);
}

TEST_F(WeaponDefTest, AttackDefinitionsAreCheckedAndWarnedAbout) {
    decls.DefineEntity("proj_rocket", {{"spawnclass", "hxProjectile"}, {"damage", "100"}});
    decls.DefineEntity("proj_lamp", {{"spawnclass", "hxEntity"}});
    decls.DefineEntity("hitscan_rail", {{"damage", "80"}});
    struct Case {
        const char* what;
        Pairs keys;
        bool primaryHitscan;
        const char* projectileKey;   // a key the primary dictionary holds; null: empty
        const char* warning;         // null: none
    };
    // The key looked for tells which definition was loaded. When both are given, "spawnclass" is
    // expected, which proj_rocket has and hitscan_rail lacks. The last case has a bad alternate
    // projectile: its warning says "alt", and the primary dictionary stays empty.
    const std::vector<Case> cases = {
        {"a projectile", {{"def_projectile", "proj_rocket"}}, false, "damage", nullptr},
        {"no projectile class", {{"def_projectile", "proj_lamp"}}, false, nullptr,
         "Invalid spawnclass 'hxEntity' for projectile 'proj_lamp' (used by weapon 'weapon_x')"},
        {"unknown projectile", {{"def_projectile", "proj_gone"}}, false, nullptr,
         "Unknown projectile 'proj_gone' for weapon 'weapon_x'"},
        {"a hitscan", {{"def_hitscan", "hitscan_rail"}}, true, "damage", nullptr},
        // The flag is set even when the hitscan definition is missing.
        {"missing hitscan", {{"def_projectile", ""}, {"def_hitscan", "hitscan_gone"}}, true, nullptr,
         "Unknown hitscan 'hitscan_gone' for weapon 'weapon_x'"},
        {"the projectile wins", {{"def_projectile", "proj_rocket"}, {"def_hitscan", "hitscan_rail"}}, false, "spawnclass",
         nullptr},
        {"alternate only", {{"def_altprojectile", "proj_lamp"}}, false, nullptr,
         "Invalid spawnclass 'hxEntity' for alt projectile 'proj_lamp' (used by weapon 'weapon_x')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCommon().Clear();
        ASSERT_NE(Make("weapon_x", c.keys), nullptr);
        EXPECT_EQ((weapon->flagsB & WFB_HITSCAN) != 0, c.primaryHitscan);
        if (c.projectileKey == nullptr) {
            EXPECT_EQ(weapon->projectileDict.Count(), 0);
        } else {
            EXPECT_NE(weapon->projectileDict.FindKey(c.projectileKey), nullptr);
        }
        if (c.warning != nullptr) {
            EXPECT_TRUE(Warned(c.warning));
        } else {
            // The streamed front() is evaluated only when the expectation fails, that is when the
            // list has an entry, so an empty list is not touched.
            EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings.front();
        }
    }
    // The hitscan's declaration index is kept for the primary attack only.
    Make("weapon_x", {{"def_hitscan", "hitscan_rail"}, {"def_althitscan", "hitscan_rail"}});
    EXPECT_EQ(weapon->hitscanDefIndex, gameLocal.FindEntityDef("hitscan_rail", false)->Index());
    EXPECT_NE(weapon->flagsB & WFB_ALT_HITSCAN, 0);
}

TEST_F(WeaponDefTest, SecondsBecomeMillisecondsClampedToTheIntRange) {
    struct Case {
        Pairs keys;
        int fireRate;
        int altFireRate;
        int hideTime;
    };
    // Without its own key the alternate rate copies the primary one, and the hide time is 0.3 s.
    // 2147483520 is the largest float below 2^31, so the upper clamp ends there and not at
    // INT_MAX; -2^31 is exact as a float, so the lower clamp reaches INT_MIN.
    const std::vector<Case> cases = {
        {{{"fireRate", "0.1"}}, 100, 100, 300},
        {{{"fireRate", "0.1"}, {"altFireRate", "0.25"}, {"hide_time", "0.5"}}, 100, 250, 500},
        {{}, 0, 0, 300},
        // Out of the int range, either way, clamps before rounding.
        {{{"fireRate", "1e30"}, {"altFireRate", "-1e30"}, {"hide_time", "3e9"}}, 2147483520, INT_MIN, 2147483520},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Make("weapon_rates", c.keys), nullptr);
        EXPECT_EQ(weapon->fireRate, c.fireRate);
        EXPECT_EQ(weapon->altFireRate, c.altFireRate);
        EXPECT_EQ(weapon->hideTime, c.hideTime);
    }
}

TEST_F(WeaponDefTest, MultiplayerSpreadWinsOnlyWhenItExists) {
    struct Case {
        bool multiplayer;
        Pairs keys;
        float spread;
    };
    // The second case shows that the key's presence decides and not its value: a "spread_mp" of 0
    // still replaces the 3.
    const std::vector<Case> cases = {
        {true, {{"spread", "3"}, {"spread_mp", "1.5"}}, 1.5f},
        {true, {{"spread", "3"}, {"spread_mp", "0"}}, 0.0f},
        {true, {{"spread", "3"}}, 3.0f},
        {false, {{"spread", "3"}, {"spread_mp", "1.5"}}, 3.0f},
    };
    for (const Case& c : cases) {
        // The last case leaves the flag false again for what follows.
        gameLocal.isMultiplayer = c.multiplayer;
        ASSERT_NE(Make("weapon_spread", c.keys), nullptr);
        EXPECT_EQ(weapon->spread, c.spread) << c.multiplayer;
    }
}

TEST_F(WeaponDefTest, TheStartingClipTakesTheStoredCountOrWhatCanBeShot) {
    struct Case {
        int stored;
        int shells;
        int clip;
    };
    // The stored count is checked first. 50 does not fit a clip of 30 and becomes 30, then 12
    // shells cut it to 12; 31 becomes 30 and then 0. A stored 10 is in range and is not compared
    // with the 5 shells. -1 stands for no stored count, and -1 shells for no limit.
    const Case cases[] = {
        {50, 12, 12},   // above the clip size: the clip size, then no more than the shots
        {10, 5, 10},    // a valid stored count stands even when fewer shots are left
        {-1, 100, 30},
        {-1, -1, 30},   // unlimited shots leave the full clip
        {31, 0, 0},
    };
    for (const Case& c : cases) {
        player->inventory.clip[0] = c.stored;
        // Index 1 because "ammo_shells" is type 1, as the check of ammoType below confirms.
        player->inventory.ammo[1] = c.shells;
        ASSERT_NE(Make("weapon_shotgun", {{"clipSize", "30"}, {"ammoRequired", "1"}, {"ammoType", "ammo_shells"}}),
                  nullptr);
        EXPECT_EQ(weapon->ammoClip, c.clip) << c.stored << " " << c.shells;
        EXPECT_EQ(weapon->ammoType, 1);
        EXPECT_EQ(weapon->maxAmmo, 50);
    }
}

TEST_F(WeaponDefTest, AmmoNamesAndTypesComeFromTheirDefinition) {
    decls.DefineEntity("ammo_types",
                       {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_first", "3"}, {"ammo_second", "3"}});
    EXPECT_STREQ(wzWeapon::AmmoNameForType(1), "ammo_shells");
    // Two keys with one number: the earlier in the dictionary's order.
    EXPECT_STREQ(wzWeapon::AmmoNameForType(3), "ammo_first");
    // 2 and 15 are inside the 16 types but have no name; -1 and 16 lie just outside. All four give
    // null, so a caller has to test the result.
    for (const int type : {2, 15, -1, 16}) EXPECT_EQ(wzWeapon::AmmoNameForType(type), nullptr) << type;
    EXPECT_EQ(wzWeapon::AmmoTypeForName("ammo_second"), 3);
    // The empty name is type 0 without a look at the keys.
    EXPECT_EQ(wzWeapon::AmmoTypeForName(""), 0);

    // Errors come back as warnings here, so the answers after them are seen.
    TestCommon().editorActive = true;
    decls.DefineEntity("ammo_types", {{"ammo_big", "16"}, {"ammo_neg", "-2"}, {"ammo_text", "many"}});
    struct Case {
        const char* name;
        const char* message;
    };
    // The range is 0 to 15, so 16 is the first value too large, and a negative number gets the
    // same message. A name that has no key gets a message of its own.
    const Case cases[] = {
        {"ammo_big", "Ammo type 'ammo_big' value out of range.  Maximum ammo types is 16.\n"},
        {"ammo_neg", "Ammo type 'ammo_neg' value out of range.  Maximum ammo types is 16.\n"},
        {"ammo_missing", "Unknown ammo type 'ammo_missing'"},
    };
    for (const Case& c : cases) {
        TestCommon().Clear();
        wzWeapon::AmmoTypeForName(c.name);
        EXPECT_TRUE(Warned(c.message)) << c.name;
    }
    // Without the definition even the empty name is an error.
    decls.Clear();
    TestCommon().Clear();
    // The answer is 0 here as well, so the warning is the one thing that tells this failure from a
    // plain empty name.
    EXPECT_EQ(wzWeapon::AmmoTypeForName(""), 0);
    EXPECT_TRUE(Warned("Could not find entity definition for 'ammo_types'"));
    // The flag sits in a shared object; left on, it would turn the errors of later tests into
    // warnings.
    TestCommon().editorActive = false;
}

TEST_F(WeaponDefTest, AddingToTheClipOnAClientChangesNothing) {
    // More shells than the clip can hold, so at first the clip size of 8 is the limit and not the
    // inventory.
    player->inventory.ammo[1] = 40;
    ASSERT_NE(Make("weapon_shotgun", {{"clipSize", "8"}, {"ammoRequired", "1"}, {"ammoType", "ammo_shells"}}), nullptr);
    weapon->SetClip(3);
    // Drops the events of the spawn and of SetClip, so that the counts below belong to AddToClip.
    view->pendingGuiEvents.Clear();
    gameLocal.isClient = true;
    weapon->AddToClip(4);
    EXPECT_EQ(weapon->ammoClip, 3);
    EXPECT_EQ(view->pendingGuiEvents.Num(), 0);

    gameLocal.isClient = false;
    // 3 + 100 is capped at the clip size, 8, and the change is announced with one event.
    weapon->AddToClip(100);
    EXPECT_EQ(weapon->ammoClip, 8);
    ASSERT_EQ(view->pendingGuiEvents.Num(), 1);
    EXPECT_STREQ(view->pendingGuiEvents[0].Text(), "weapon_ammo");
    // Fewer shots than the clip holds bound it; the empty clip of an empty inventory says so.
    player->inventory.ammo[1] = 2;
    // 8 + 1 would be capped at 8 again, but two shells are left, so adding a round lowers the clip
    // to 2.
    weapon->AddToClip(1);
    EXPECT_EQ(weapon->ammoClip, 2);
    player->inventory.ammo[1] = 0;
    view->pendingGuiEvents.Clear();
    // A negative count is raised to 0. With no shells left, a second event follows the usual one.
    weapon->SetClip(-5);
    EXPECT_EQ(weapon->ammoClip, 0);
    ASSERT_EQ(view->pendingGuiEvents.Num(), 2);
    EXPECT_STREQ(view->pendingGuiEvents[1].Text(), "weapon_noammo");
}

TEST_F(WeaponDefTest, ModificationsChangeSpawnKeysButNotTheDefinitionsOwn) {
    // Each key has a value unlike the weapon's own, so a change that leaked through would show.
    decls.DefineEntity("mod_bigclip", {{"clipSize", "50"}, {"hide_time", "2"}, {"muzzleOffset", "99"}});
    const Pairs keys = {{"clipSize", "30"}, {"hide_time", "0.3"}, {"def_mod2", "mod_bigclip"}};
    struct Case {
        int mods;
        int clipSize;
    };
    // "def_mod2" belongs to the second modification. With one modification there is no "def_mod1"
    // key, so the clip stays 30; with two it becomes 50.
    for (const Case& c : {Case{0, 30}, Case{1, 30}, Case{2, 50}}) {
        player->inventory.weaponMods[0] = c.mods;
        ASSERT_NE(Make("weapon_modded", keys), nullptr);
        EXPECT_EQ(weapon->mods, c.mods);
        EXPECT_EQ(weapon->clipSize, c.clipSize) << c.mods;
        // Still the weapon's 0.3 s, not the modification's 2 s. The muzzle offset likewise stays
        // at its default of 14 and does not take the 99.
        EXPECT_EQ(weapon->hideTime, 300);
        EXPECT_EQ(weapon->muzzleOffset, 14.0f);
    }
}

TEST_F(WeaponDefTest, SpawnTellsTheViewWeaponAndNamesTheStateThread) {
    player->inventory.ammo[1] = 0;
    ASSERT_NE(Make("weapon_shotgun", {{"clipSize", "8"}, {"ammoRequired", "1"}, {"ammoType", "ammo_shells"},
                                      {"classname", "weapon_shotgun"}}),
              nullptr);
    std::vector<std::string> events;
    for (int i = 0; i < view->pendingGuiEvents.Num(); i++) events.emplace_back(view->pendingGuiEvents[i].Text());
    // The order counts as well as the content: the GUI is initialised before it hears about
    // ammunition, and the empty notice comes last. It appears because there are no shells, which
    // makes the starting clip 0.
    EXPECT_EQ(events, (std::vector<std::string>{"weapon_init", "weapon_ammo", "weapon_noammo"}));
    EXPECT_STREQ(weapon->stateThread.GetName(), "player1_player1_weapon_weapon_shotgun");
    EXPECT_TRUE(weapon->ammoGuiRefreshPending);
    // No slide runs after spawn.
    EXPECT_EQ(weapon->hideStartTime, gameLocal.gameTime - weapon->hideTime);
}

}  // namespace
