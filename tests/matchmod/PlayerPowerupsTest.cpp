// Powerups: the multiplier each kind gives each kind of caller, the scoreboard tag, the end
// times, the definition of a kind, and the move speed a player reaches with them.
#include "matchmod/PlayerRules.h"
#include "tests/matchmod/PlayerFixture.h"

namespace {

// Gives a kind's bit in the powerup mask, the form in which the rules, the inventory and the speed
// cases below all hold powerups. The first two tests pass such masks straight to the rule
// functions; the fixture's tests go through a spawned player's inventory, definitions and
// movement. The shift is unsigned, so kinds 0 to 31 are valid.
constexpr int32_t Bit(int kind) { return int32_t(1u << kind); }

// One mask with the multiplier expected for each caller type; byType is indexed by the type passed
// to PowerupModifierOf, and 1 means no effect.
struct ModifierCase {
    const char* what;
    int32_t mask;
    float byType[6];   // types 0-5
};

TEST(PlayerPowerupRules, ModifiersMultiplyInOrder) {
    // Held kinds multiply together: quad and doubler give 3 * 2 = 6 for types 1 and 2, and the
    // damage boost brings that to 6 * 1.75 = 10.5. The mask -1 has all 32 bits set, so bits
    // without a multiplier must leave the product alone.
    const ModifierCase cases[] = {
        {"none", 0, {1, 1, 1, 1, 1, 1}},
        {"quad", Bit(POWERUP_KIND_QUAD), {1, 3, 3, 1, 2, 1}},
        {"haste", Bit(POWERUP_KIND_HASTE), {1.3f, 1, 1, 1, 1, 0.7f}},
        {"quad and doubler", Bit(POWERUP_KIND_QUAD) | Bit(POWERUP_KIND_DOUBLER), {1, 6, 6, 1, 2, 1}},
        {"haste and ammo regeneration", Bit(POWERUP_KIND_HASTE) | Bit(POWERUP_KIND_AMMO_REGEN),
         {1.3f, 1, 1, 1, 1, 0.49f}},
        {"haste and scout", Bit(POWERUP_KIND_HASTE) | Bit(POWERUP_KIND_SCOUT), {1.95f, 1, 1, 1, 1, 0.7f * 0.6666667f}},
        {"damage boost", Bit(POWERUP_KIND_DAMAGE_BOOST), {1, 1.75f, 1.75f, 1, 1, 0.8f}},
        {"every kind", -1, {1.95f, 10.5f, 10.5f, 1, 2, 0.7f * 0.7f * 0.8f * 0.6666667f}},
        {"kinds without a multiplier", Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(8) | Bit(11) | Bit(12),
         {1, 1, 1, 1, 1, 1}},
    };
    for (const ModifierCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int type = 0; type < 6; type++) EXPECT_FLOAT_EQ(PowerupModifierOf(c.mask, type), c.byType[type]) << type;
    }
}

TEST(PlayerPowerupRules, TheTagShowsTheStrongest) {
    // The order that shows is scout over guard over doubler over ammo regeneration. Quad and haste
    // have no tag of their own and give the same text as an empty mask.
    const struct {
        int32_t mask;
        const char* tag;
    } cases[] = {
        {0, "^ixxx"},
        {Bit(POWERUP_KIND_QUAD) | Bit(POWERUP_KIND_HASTE), "^ixxx"},
        {Bit(POWERUP_KIND_AMMO_REGEN), "^irgn"},
        {Bit(POWERUP_KIND_AMMO_REGEN) | Bit(POWERUP_KIND_DOUBLER), "^idbl"},
        {Bit(POWERUP_KIND_DOUBLER) | Bit(POWERUP_KIND_GUARD), "^igrd"},
        {Bit(POWERUP_KIND_SCOUT) | Bit(POWERUP_KIND_GUARD), "^isct"},
    };
    for (const auto& c : cases) EXPECT_STREQ(PowerupTagOf(c.mask), c.tag) << c.mask;
}

class PlayerPowerupsTest : public PlayerFixture {};

TEST_F(PlayerPowerupsTest, GivenPowerupsEndOnTimeOrNever) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    hxInventory& inventory = player->inventory;
    gameLocal.gameTime = 5000;
    // A duration of -1 is stored unchanged as the end time and not added to the game time; the
    // scout's 30000 is added, giving 5000 + 30000 = 35000.
    inventory.GivePowerup(POWERUP_KIND_QUAD, -1);
    inventory.GivePowerup(POWERUP_KIND_SCOUT, 30000);
    inventory.GivePowerup(16, 1000);   // no such kind
    inventory.GivePowerup(-1, 1000);
    // Kinds 16 and -1 must leave no trace in the mask.
    EXPECT_EQ(inventory.powerups, Bit(POWERUP_KIND_QUAD) | Bit(POWERUP_KIND_SCOUT));
    EXPECT_EQ(inventory.powerupEndTime[POWERUP_KIND_QUAD], -1);
    EXPECT_EQ(inventory.powerupEndTime[POWERUP_KIND_SCOUT], 35000);
    EXPECT_TRUE(player->PowerupActive(POWERUP_KIND_SCOUT));
    EXPECT_FALSE(player->PowerupActive(POWERUP_KIND_HASTE));
    EXPECT_FALSE(player->PowerupActive(16));
    EXPECT_FLOAT_EQ(player->PowerupModifier(POWERUP_MODIFIER_DAMAGE), 3.0f);
    // Quad is held too, but it has no tag, so the scout's shows.
    EXPECT_STREQ(player->PowerupTag(), "^isct");
    // Late in a long map an endless-looking duration stays in range.
    gameLocal.gameTime = 2000000000;
    // The sum of 4000000000 does not fit in 32 bits. Wrapped, it would be a negative end time, so
    // it is held at INT32_MAX.
    inventory.GivePowerup(POWERUP_KIND_HASTE, 2000000000);
    EXPECT_EQ(inventory.powerupEndTime[POWERUP_KIND_HASTE], INT32_MAX);

    inventory.ClearPowerups();
    EXPECT_EQ(inventory.powerups, 0);
    // The end times go with the mask, including the -1 of the endless quad.
    for (const int32_t end : inventory.powerupEndTime) EXPECT_EQ(end, 0);
}

TEST_F(PlayerPowerupsTest, AKindsDefinitionIsFoundThroughTheTypesAndKept) {
    Floor();
    hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0.25f));
    try {
        // Nothing has defined "powerup_types" yet, so the lookup must throw; the line after it is
        // reached only when it did not.
        player->PowerupDef(0);
        ADD_FAILURE() << "no error";
    } catch (const hxException&) {
    }
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Could not find entity definition for 'powerup_types'"),
              std::string::npos);

    // Each key names a definition and its value is the kind's number. Haste is listed before quad,
    // so a lookup by position would return the wrong one. "powerup_lost" is listed but is given no
    // definition.
    decls.DefineEntity("powerup_types", {{"powerup_haste", "1"}, {"powerup_quad", "0"}, {"powerup_lost", "7"}});
    decls.DefineEntity("powerup_quad", {{"inv_name", "Quad"}});
    decls.DefineEntity("powerup_haste", {{"inv_name", "Haste"}});
    const hxDecl* quad = player->PowerupDef(POWERUP_KIND_QUAD);
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ(quad->GetName(), "powerup_quad");
    EXPECT_STREQ(player->PowerupDef(POWERUP_KIND_HASTE)->GetName(), "powerup_haste");
    // Kept: a definition made later under the name is not looked up again.
    decls.DefineEntity("powerup_quad", {{"inv_name", "Other"}});
    // The pointer itself is compared, which shows that the earlier result is returned.
    EXPECT_EQ(player->PowerupDef(POWERUP_KIND_QUAD), quad);

    // Two ways to fail: kind 7 is listed, so the error names its missing definition; kinds 10 and
    // 99 are not listed, so the error carries the number instead.
    const struct {
        int kind;
        const char* error;
    } missing[] = {
        {POWERUP_KIND_AMMO_REGEN, "Could not find powerup definition 'powerup_lost'"},
        {POWERUP_KIND_SCOUT, "Could not find powerup definition '10'"},
        {99, "Could not find powerup definition '99'"},
    };
    for (const auto& m : missing) {
        SCOPED_TRACE(m.error);
        try {
            player->PowerupDef(m.kind);
            ADD_FAILURE() << "no error";
        } catch (const hxException&) {
        }
        EXPECT_NE(std::string(TestCommon().LastErrorText()).find(m.error), std::string::npos) << TestCommon().LastErrorText();
    }
}

// The speed is what the physics object is told to use, settled is the velocity measured after the
// frames; they differ only in the influence case.
struct SpeedCase {
    const char* what;
    int32_t powerups;
    int influence;
    int buttons;
    float speed;
    float settled;   // the speed reached on the floor, forward held for a second
};

// The speed a move gets, and what the player reaches with it (slow moves lose to friction).
TEST_F(PlayerPowerupsTest, MoveSpeedsWithPowerupsAndInfluence) {
    Floor();
    // Haste and scout multiply the run speed: 160 * 1.3 * 1.5 = 312. Influence level 3 leaves 0.33
    // of the walk speed, 80 * 0.33 = 26.4.
    const SpeedCase cases[] = {
        {"walking", 0, 0, 0, 80.0f, 80.0f},
        {"running", 0, 0, 0x02, 160.0f, 160.0f},
        {"running with haste and scout", Bit(POWERUP_KIND_HASTE) | Bit(POWERUP_KIND_SCOUT), 0, 0x02, 312.0f, 312.0f},
        {"walking at influence level 3", 0, 3, 0, 26.4f, 4.224f},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        hxPlayer* player = SpawnPlayer(hxVec3(-900, 0, 0.25f));
        player->inventory.powerups = c.powerups;
        player->influenceLevel = c.influence;
        for (int i = 0; i < 60; i++) Frame(player, 127, 0, 0, c.buttons);
        EXPECT_NEAR(player->physicsObj.WalkSpeedOf(), c.speed, 1e-3f);
        EXPECT_NEAR(player->physicsObj.LinearVelocityOf().Length(), c.settled, 0.05f);
        EXPECT_EQ(player->runFraction, c.buttons != 0 ? 1.0f : 0.0f);
        // The next case spawns at the same spot, so this player has to be gone first.
        delete player;
    }
}

}  // namespace
