// Weapon selection: cycling over the slots (and its end when nothing else qualifies), the toggle
// back to the previous weapon, the swap slot, the best rule, the last-weapon impulse, ammunition,
// the flashlight's choice of weapon, and impulses without a row.
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/player/PlayerFixture.h"

#include <string>

namespace {

class PlayerWeaponsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_bullets", "1"}});
        decls.DefineEntity("weapon_free", {});
        decls.DefineEntity("weapon_gun", {{"ammoType", "ammo_bullets"}, {"ammoRequired", "2"}});
        decls.DefineEntity("weapon_light", {{"ammoType", "ammo_bullets"}, {"ammoRequired", "1"}});
        decls.DefineEntity("weapon_twin", {{"def_weapon_swap", "weapon_twin_other"}});
        decls.DefineEntity("weapon_twin_other", {});
        decls.DefineEntity("weapon_twin_lost", {{"def_weapon_swap", "weapon_nowhere"}});
    }
    // The player with the slots' definitions and flags; the flag keys name the slot.
    hxPlayer* Armed(std::initializer_list<std::pair<const char*, const char*>> keys, int carried) {
        for (const auto& [key, value] : keys) gameLocal.spawnArgs.Set(key, value);
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 1), 0);
        if (player == nullptr) return nullptr;
        player->inventory.weapons = carried;
        player->idealWeapon = -1;
        return player;
    }
};

constexpr int Bits(std::initializer_list<int> slots) {
    int bits = 0;
    for (int s : slots) bits |= 1 << s;
    return bits;
}

}  // namespace

TEST_F(PlayerWeaponsTest, CyclingStepsToTheNextUsableSlotAndEndsAfterOnePass) {
    hxPlayer* player = Armed({{"def_weapon1", "weapon_free"}, {"weapon1_cycle", "1"},
                              {"def_weapon4", "weapon_free"},   // not cycled
                              {"def_weapon6", "weapon_gun"}, {"weapon6_cycle", "1"},
                              {"def_weapon9", "weapon_free"}, {"weapon9_cycle", "1"},
                              {"def_weapon12", "weapon_free"}, {"weapon12_cycle", "1"}},
                             Bits({1, 4, 6, 9}));
    ASSERT_NE(player, nullptr);
    struct Case {
        int from;
        int impulse;
        int ammo;
        int expected;
    };
    // Slot 6 needs two rounds a shot; slot 12 is not carried.
    const Case cases[] = {{1, 14, 0, 9}, {9, 14, 0, 1}, {1, 15, 0, 9}, {9, 15, 0, 1}, {1, 14, 2, 6},
                          {9, 15, 5, 6}, {4, 14, 1, 9}, {4, 15, 0, 1}, {-1, 14, 0, 1}};
    for (const Case& c : cases) {
        player->idealWeapon = c.from;
        player->inventory.ammo[1] = c.ammo;
        player->PerformImpulse(c.impulse);
        EXPECT_EQ(player->idealWeapon, c.expected) << "from " << c.from << " impulse " << c.impulse;
    }

    // The only usable slot is the requested one: nothing changes, and the search ends.
    player->inventory.weapons = Bits({9, 4});
    player->idealWeapon = 9;
    player->PerformImpulse(14);
    EXPECT_EQ(player->idealWeapon, 9);
    player->inventory.weapons = Bits({4});
    player->idealWeapon = 4;
    player->PerformImpulse(15);
    EXPECT_EQ(player->idealWeapon, 4);

    // Spectators and disabled weapons do not cycle.
    player->inventory.weapons = Bits({1, 9});
    player->idealWeapon = 1;
    player->weaponsDisabled = true;
    player->PerformImpulse(14);
    EXPECT_EQ(player->idealWeapon, 1);
    delete player;
}

TEST_F(PlayerWeaponsTest, CyclingWithNothingRequestedStartsAtTheEndOfItsDirection) {
    // Nothing requested (-1): forward starts at slot 0, backward at slot 15.
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"weapon0_cycle", "1"},
                              {"def_weapon1", "weapon_free"}, {"weapon1_cycle", "1"},
                              {"def_weapon14", "weapon_free"}, {"weapon14_cycle", "1"},
                              {"def_weapon15", "weapon_free"}, {"weapon15_cycle", "1"}},
                             Bits({0, 1, 14, 15}));
    ASSERT_NE(player, nullptr);
    player->idealWeapon = -1;
    player->PerformImpulse(15);
    EXPECT_EQ(player->idealWeapon, 15);
    player->idealWeapon = -1;
    player->PerformImpulse(14);
    EXPECT_EQ(player->idealWeapon, 0);
    player->idealWeapon = 0;
    player->PerformImpulse(15);
    EXPECT_EQ(player->idealWeapon, 15);
    delete player;
}

TEST_F(PlayerWeaponsTest, SelectingTheRequestedToggleSlotGoesBackToThePreviousWeapon) {
    hxPlayer* player = Armed({{"def_weapon2", "weapon_free"}, {"def_weapon3", "weapon_free"}, {"weapon3_toggle", "1"},
                              {"def_weapon5", "weapon_light"}},
                             Bits({2, 3, 5}));
    ASSERT_NE(player, nullptr);
    player->idealWeapon = 3;
    player->previousWeapon = 2;
    player->PerformImpulse(3);
    EXPECT_EQ(player->idealWeapon, 2);

    // A previous weapon out of ammunition (and not allowed empty) keeps the request.
    player->idealWeapon = 3;
    player->previousWeapon = 5;
    player->inventory.ammo[1] = 0;
    player->PerformImpulse(3);
    EXPECT_EQ(player->idealWeapon, 3);
    player->spawnArgs.Set("weapon5_allowempty", "1");
    player->PerformImpulse(3);
    EXPECT_EQ(player->idealWeapon, 5);

    // Without ammunition a slot is refused unless allowed empty; a slot without a definition
    // is warned about.
    player->idealWeapon = 2;
    player->spawnArgs.Set("weapon5_allowempty", "0");
    player->PerformImpulse(5);
    EXPECT_EQ(player->idealWeapon, 2);
    player->PerformImpulse(7);
    EXPECT_EQ(player->idealWeapon, 2);
    delete player;
}

TEST_F(PlayerWeaponsTest, TheSlotInHandWithASwapSelectsTheSwapSlot) {
    hxPlayer* player = Armed({{"def_weapon1", "weapon_twin"}, {"def_weapon8", "weapon_twin_other"},
                              {"def_weapon2", "weapon_twin_lost"}},
                             Bits({1, 2, 8}));
    ASSERT_NE(player, nullptr);
    player->currentWeapon = 1;
    player->PerformImpulse(1);
    EXPECT_EQ(player->idealWeapon, 8);
    // Not in hand: the slot itself.
    player->currentWeapon = 8;
    player->PerformImpulse(1);
    EXPECT_EQ(player->idealWeapon, 1);
    // A swap that names no slot keeps the slot.
    player->currentWeapon = 2;
    player->PerformImpulse(2);
    EXPECT_EQ(player->idealWeapon, 2);
    delete player;
}

TEST_F(PlayerWeaponsTest, TheBestRuleTakesTheHighestBestSlotWithAmmunitionElseSlotZero) {
    hxPlayer* player = Armed({{"def_weapon3", "weapon_free"}, {"weapon3_best", "1"},
                              {"def_weapon7", "weapon_gun"}, {"weapon7_best", "1"},
                              {"def_weapon9", "weapon_free"}},   // not a best slot
                             Bits({3, 7, 9}));
    ASSERT_NE(player, nullptr);
    struct Case {
        int carried;
        int ammo;
        int expected;
    };
    const Case cases[] = {{Bits({3, 7, 9}), 2, 7}, {Bits({3, 7, 9}), 1, 3}, {Bits({7, 9}), 1, 0}, {0, 9, 0}};
    for (const Case& c : cases) {
        player->inventory.weapons = c.carried;
        player->inventory.ammo[1] = c.ammo;
        player->idealWeapon = 9;
        player->SwitchToBestWeapon();
        EXPECT_EQ(player->idealWeapon, c.expected) << "carried " << c.carried << " ammo " << c.ammo;
    }
    delete player;
}

TEST_F(PlayerWeaponsTest, TheLastWeaponImpulseNeedsACarriedPreviousWeapon) {
    hxPlayer* player = Armed({{"def_weapon1", "weapon_free"}, {"def_weapon4", "weapon_free"}}, Bits({1, 4}));
    ASSERT_NE(player, nullptr);
    player->idealWeapon = 1;
    player->previousWeapon = -1;
    player->PerformImpulse(51);
    EXPECT_EQ(player->idealWeapon, 1);
    player->previousWeapon = 6;
    player->PerformImpulse(51);
    EXPECT_EQ(player->idealWeapon, 1);
    player->previousWeapon = 4;
    player->PerformImpulse(51);
    EXPECT_EQ(player->idealWeapon, 4);
    delete player;
}

TEST_F(PlayerWeaponsTest, ImpulsesWithoutARowChangeNothing) {
    hxPlayer* player = Armed({{"def_weapon0", "weapon_free"}, {"weapon0_cycle", "1"}, {"def_weapon1", "weapon_free"},
                              {"weapon1_cycle", "1"}},
                             Bits({0, 1}));
    ASSERT_NE(player, nullptr);
    player->idealWeapon = 1;
    player->previousWeapon = 0;
    for (int impulse : {16, 19, 21, 23, 99, 108, 126, 200, 254, 255, -1, 256 + 16}) {
        player->PerformImpulse(impulse);
        EXPECT_EQ(player->idealWeapon, 1) << impulse;
        EXPECT_EQ(player->previousWeapon, 0) << impulse;
    }
    // A wrapped number is its low byte: 256 + 14 cycles like 14.
    player->PerformImpulse(256 + 14);
    EXPECT_EQ(player->idealWeapon, 0);
    delete player;
}

TEST_F(PlayerWeaponsTest, SelectionByNameNeedsTheCarriedWeapon) {
    hxPlayer* player = Armed({{"def_weapon2", "weapon_free"}, {"def_weapon6", "weapon_gun"}}, Bits({2, 6}));
    ASSERT_NE(player, nullptr);
    player->weaponsDisabled = true;
    player->SelectWeaponByName("weapon_free");
    EXPECT_EQ(player->idealWeapon, 2);
    EXPECT_FALSE(player->weaponsDisabled);
    player->SelectWeaponByName("weapon_gun");   // no ammunition: nothing changes
    EXPECT_EQ(player->idealWeapon, 2);
    player->SelectWeaponByName("weapon_light");
    EXPECT_EQ(player->idealWeapon, 2);
    delete player;
}

TEST_F(PlayerWeaponsTest, TheFlashlightImpulseRequestsTheHighestCarriedLightWithAnyRounds) {
    // Slot 9 needs two rounds a shot; the light only asks for a round of its type. Slot 12 has
    // no ammunition type and slot 14 is not carried.
    hxPlayer* player = Armed({{"def_weapon2", "weapon_free"},
                              {"def_weapon5", "weapon_light"}, {"weapon5_flashlight", "1"},
                              {"def_weapon9", "weapon_gun"}, {"weapon9_flashlight", "1"},
                              {"def_weapon12", "weapon_free"}, {"weapon12_flashlight", "1"},
                              {"def_weapon14", "weapon_light"}, {"weapon14_flashlight", "1"}},
                             Bits({2, 5, 9, 12}));
    ASSERT_NE(player, nullptr);
    struct Case {
        int current;
        int rounds;
        int health;
        bool enabled;
        int expected;   // the requested slot afterwards; 2 is where it starts
    };
    const Case cases[] = {
        {2, 1, 100, true, 9},    // one round: enough for the light, not for a shot
        {2, 0, 100, true, 2},    // no rounds: no light anywhere
        {5, 0, 100, true, 5},    // the weapon in hand carries a light: taken without rounds
        {2, 1, 0, true, 2},      // the dead have no light
        {2, 1, 100, false, 2},   // nor do players whose weapon is taken away
    };
    for (const Case& c : cases) {
        player->currentWeapon = c.current;
        player->idealWeapon = 2;
        player->flashlightOn = false;
        player->inventory.ammo[1] = c.rounds;
        player->health = c.health;
        player->weaponEnabled = c.enabled;
        player->PerformImpulse(50);
        EXPECT_EQ(player->idealWeapon, c.expected) << "current " << c.current << " rounds " << c.rounds;
        EXPECT_EQ(player->flashlightOn, c.expected != 2) << "current " << c.current << " rounds " << c.rounds;
    }

    // The light already requested is toggled by the weapon in hand, not requested again.
    player->health = 100;
    player->weaponEnabled = true;
    player->currentWeapon = 2;
    player->idealWeapon = 9;
    player->inventory.ammo[1] = 1;
    player->PerformImpulse(50);
    EXPECT_EQ(player->idealWeapon, 9);
    EXPECT_FALSE(player->flashlightOn);
    delete player;
}
