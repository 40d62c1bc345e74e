// The player's script events that have handlers: "getCurrentWeapon" answers the definition
// name of the slot in hand.
#include "matchmod/player/Player.h"
#include "tests/matchmod/entity/EntityFixture.h"

#include <string>

namespace {

class PlayerScriptEventsTest : public EntityFixture {
protected:
    static std::string ReturnedString() { return program().ReturnStringDef()->ReadString(); }
};

}  // namespace

TEST_F(PlayerScriptEventsTest, GetCurrentWeaponNamesTheDefinitionOfTheSlotInHand) {
    const hxEventDef* event = hxEventDef::FindEvent("getCurrentWeapon");
    ASSERT_NE(event, nullptr);
    hxPlayer* player = Spawn<hxPlayer>({{"def_weapon1", "weapon_shotgun"}, {"def_weapon15", "weapon_rail"}});
    ASSERT_NE(player, nullptr);
    const struct {
        int slot;
        const char* name;
    } cases[] = {{1, "weapon_shotgun"}, {15, "weapon_rail"}, {2, ""}, {-1, ""}, {16, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        // A stale answer must not pass for this one.
        program().ReturnStringDef()->StoreString("stale", false);
        player->currentWeapon = c.slot;
        ASSERT_TRUE(player->ProcessEvent(event));
        EXPECT_EQ(ReturnedString(), c.name);
    }
}
