// The weapon script events of the player: "getPreviousWeapon" names slot 0 before any switch and
// on a map without weapons, "selectWeapon" selects a carried slot by name, and "enableWeapon"
// gives weapons back.
#include "matchmod/mapents/Misc.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>

namespace {

// Tests here swap gameLocal.world for a throwaway entity, so the fixture remembers the original
// and puts it back. A script event's result is read as the string left in the program's return
// definition, after ProcessEvent.
class PlayerWeaponEventsTest : public EntityFixture {
protected:
    // The world is restored before the base teardown, so that runs with the world it was set up
    // with.
    void TearDown() override {
        gameLocal.world = savedWorld;
        EntityFixture::TearDown();
    }
    static std::string ReturnedString() { return program().ReturnStringDef()->ReadString(); }
    hxPlayer* Armed() {
        decls.DefineEntity("weapon_fist", {});
        decls.DefineEntity("weapon_rail", {});
        return Spawn<hxPlayer>({{"spawn_entnum", "0"}, {"def_weapon0", "weapon_fist"}, {"def_weapon6", "weapon_rail"}});
    }
    // Initialised when the fixture object is constructed, so it holds the world from before the
    // test body changes it.
    hxEntity* savedWorld = gameLocal.world;
};

}  // namespace

TEST_F(PlayerWeaponEventsTest, ThePreviousWeaponIsSlotZeroUntilThereIsOne) {
    const hxEventDef* event = hxEventDef::FindEvent("getPreviousWeapon");
    ASSERT_NE(event, nullptr);
    hxPlayer* player = Armed();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->ProcessEvent(event));
    EXPECT_EQ(ReturnedString(), "weapon_fist");
    player->previousWeapon = 6;
    ASSERT_TRUE(player->ProcessEvent(event));
    EXPECT_EQ(ReturnedString(), "weapon_rail");
    // previousWeapon is still 6 here, so getting slot 0's name shows that the map's key outranks a
    // recorded switch.
    gameLocal.world = Thing({{"no_Weapons", "1"}});
    ASSERT_TRUE(player->ProcessEvent(event));
    EXPECT_EQ(ReturnedString(), "weapon_fist");
    delete player;
}

TEST_F(PlayerWeaponEventsTest, SelectingByNameAndEnablingWeapons) {
    hxPlayer* player = Armed();
    ASSERT_NE(player, nullptr);
    // Bit 6 alone marks slot 6 as carried, and with -1 requested a result of 6 can come only from
    // the event.
    player->inventory.weapons = 1 << 6;
    player->idealWeapon = -1;
    ASSERT_TRUE(player->ProcessEvent(hxEventDef::FindEvent("selectWeapon"), "weapon_rail"));
    EXPECT_EQ(player->idealWeapon, 6);

    // The world forbids weapons and both player flags say disabled, so the event has to undo all
    // three.
    gameLocal.world = Thing({{"no_Weapons", "1"}});
    player->weaponEnabled = false;
    player->weaponsDisabled = true;
    ASSERT_TRUE(player->ProcessEvent(hxEventDef::FindEvent("enableWeapon")));
    EXPECT_TRUE(player->weaponEnabled);
    EXPECT_FALSE(player->weaponsDisabled);
    EXPECT_FALSE(gameLocal.world->spawnArgs.GetBool("no_Weapons"));
    EXPECT_NE(player->inventory.weapons & 1, 0);   // slot 0 given
    delete player;
}

TEST_F(PlayerWeaponEventsTest, EnablingWeaponsGivesSlotZeroAsAnyGiveDoes) {
    for (const bool dead : {false, true}) {
        SCOPED_TRACE(dead ? "dead" : "alive");
        hxPlayer* player = Armed();
        ASSERT_NE(player, nullptr);
        // Slot 0's bit starts clear, so finding it set afterwards means the event gave it; slot 6
        // must survive either way.
        player->inventory.weapons = 1 << 6;
        player->idealWeapon = 6;
        player->SetStateBit(PLAYER_STATEBIT_DEAD, dead);
        ASSERT_TRUE(player->ProcessEvent(hxEventDef::FindEvent("enableWeapon")));
        EXPECT_TRUE(player->weaponEnabled);
        // A dead player is given nothing.
        EXPECT_EQ(player->inventory.weapons & 1, dead ? 0 : 1);
        EXPECT_EQ(player->inventory.weapons & (1 << 6), 1 << 6);
        delete player;
    }
}
