// Items reaching the player and leaving it: the gives of a touched item (weapons staying, dropped
// weapons), buying while dead and a living refill, level triggers, the powerup and weapon drops with their keys and
// tosses, and items picked up by walking over them.
#include "matchmod/game/GameLocal.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/weapon/TestWeapon.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

// An entity that notes the order in which it was activated.
class hxActivationRecorder : public hxEntity {
    HX_CLASS_PROTOTYPE(hxActivationRecorder)

public:
    // Shared by all recorders, so activations of several entities land in one sequence. SetUp
    // empties it, or names from an earlier test would still be there.
    static std::vector<std::string> order;
    void Event_Activate(hxEntity*) { order.emplace_back(name.Text()); }
};
std::vector<std::string> hxActivationRecorder::order;
// The event table routes EV_Activate to Event_Activate, so the name is noted when the entity
// handles the event.
HX_CLASS_DECLARATION_EVENTS(hxEntity, hxActivationRecorder)
HX_EVENT(EV_Activate, hxActivationRecorder::Event_Activate)
HX_END_CLASS

namespace {

// Matches "powerup_quad" in the powerup_types definition of SetUp. It serves both as the bit
// number in inventory.powerups and as the index into powerupEndTime.
constexpr int QUAD = 0;

// Sets up a multiplayer server with a small set of definitions that the expected numbers below
// come from. Player and Armed make the players, Item spawns an item directly, ItemsOf finds what a
// drop left in the world, and Advance moves the clock so that delayed events run. Tests that loop
// over cases delete their players and leftover items, because each round uses the same slots and
// counts items anew.
class PlayerItemsTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.gameType = 1;
        // The number is the ammunition index, which is why the tests read shells from
        // inventory.ammo[1].
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}});
        // def_dropItem names the item that a dropped weapon_gun becomes. The three def_mod keys
        // belong to bits 0, 1 and 2 of the weapon's mods.
        decls.DefineEntity("weapon_gun", {{"weaponclass", "wzTestWeapon"},
                                          {"ammoType", "ammo_shells"},
                                          {"ammoRequired", "1"},
                                          {"def_dropItem", "item_gun"},
                                          {"def_mod1", "mod_scope"},
                                          {"def_mod2", "mod_clip"},
                                          {"def_mod3", "mod_barrel"}});
        decls.DefineEntity("weapon_free", {{"weaponclass", "wzTestWeapon"}});
        decls.DefineEntity("damage_kill", {{"damage", "1000"}});
        // Carries its rounds under inv_start_ammo_shells. The drop test expects the thrown item to
        // have them under inv_ammo_shells instead.
        decls.DefineEntity("item_gun", {{"spawnclass", "hxItem"},
                                        {"weaponclass", "wzTestWeapon"},
                                        {"inv_weapon", "weapon_gun"},
                                        {"inv_start_ammo_shells", "10"},
                                        {"respawn", "30"}});
        decls.DefineEntity("item_gun_placed", {{"spawnclass", "hxItem"},
                                               {"weaponclass", "wzTestWeapon"},
                                               {"inv_weapon", "weapon_gun"},
                                               {"inv_ammo_shells", "10"}});
        decls.DefineEntity("item_health_small", {{"spawnclass", "hxItem"}, {"inv_health", "25"}, {"respawn", "30"}});
        decls.DefineEntity("item_armor_large", {{"spawnclass", "hxItem"}, {"inv_armor", "100"}});
        // The value of each entry is the powerup's bit in inventory.powerups, so the marine flag
        // is 1 << 4 and the guard is 1 << 8.
        decls.DefineEntity("powerup_types", {{"powerup_quad", "0"},
                                             {"powerup_regeneration", "2"},
                                             {"powerup_marine_flag", "4"},
                                             {"powerup_vornak_flag", "5"},
                                             {"powerup_guard", "8"},
                                             {"powerup_kept", "9"}});
        for (const char* name :
             {"powerup_quad", "powerup_regeneration", "powerup_marine_flag", "powerup_vornak_flag", "powerup_guard"}) {
            decls.DefineEntity(name, {{"classname", name}, {"spawnclass", "hxItemPowerup"}});
        }
        // Has a bit like the others, but its "nodrop" key keeps DropPowerups from spawning an item
        // for it.
        decls.DefineEntity("powerup_kept", {{"classname", "powerup_kept"}, {"nodrop", "1"}});
        // Points the game at the fixture's own command array. TearDown sets the pointer back to
        // null before that array goes away with the fixture.
        gameLocal.frameUserCmds = cmds;
        hxActivationRecorder::order.clear();
    }
    void TearDown() override {
        gameLocal.frameUserCmds = nullptr;
        // gameLocal outlives the single test, so the frags, server info and game type changed here
        // are put back for the next one.
        gameLocal.multiplayerGame.ResetFrags();
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        PlayerFixture::TearDown();
    }
    // A living player of the slot carrying weapon_gun (slot 0) and weapon_free (slot 1).
    hxPlayer* Player(int slot, const hxVec3& origin) {
        // The number in the key is the weapon's index: weapon_gun becomes bit 0 (value 1) and
        // weapon_free bit 1 (value 2) of inventory.weapons. The keys have to be set before
        // SpawnPlayer runs.
        gameLocal.spawnArgs.Set("def_weapon0", "weapon_gun");
        gameLocal.spawnArgs.Set("def_weapon1", "weapon_free");
        gameLocal.spawnArgs.Set("weapon0_cycle", "1");
        gameLocal.spawnArgs.Set("weapon1_cycle", "1");
        gameLocal.spawnArgs.Set("max_ammo_shells", "100");
        // Spawned as a listen game's player would be: in play, not among the spectators.
        gameLocal.isServer = false;
        hxPlayer* player = SpawnPlayer(origin, slot);
        // Put back before the null check, so that a failed spawn does not leave the rest of the
        // test running as a non-server.
        gameLocal.isServer = true;
        if (player == nullptr) return nullptr;
        player->health = 100;
        // These limits explain the capped results below: health and armor both stop at 100.
        player->inventory.maxHealth = 100;
        player->inventory.maxArmor = 100;
        return player;
    }
    // A player holding weapon_gun with its first and third modifications.
    hxPlayer* Armed(int slot, const hxVec3& origin, int weapons = 1) {
        hxPlayer* player = Player(slot, origin);
        if (player == nullptr) return nullptr;
        // A mask of weapon indexes: 0x1 is weapon_gun alone, 0x3 is weapon_gun and weapon_free.
        player->inventory.weapons = weapons;
        player->idealWeapon = 0;
        player->CreateWeaponObject(0);
        // 0x5 is binary 101, so bits 0 and 2 are set: mod_scope and mod_barrel without mod_clip.
        if (player->weapon != nullptr) player->weapon->mods = 0x5;
        return player;
    }
    // Spawns through the normal entity path from a class name and extra keys. It returns null when
    // the spawn fails or the result is no hxItem, so callers assert on the result before using it.
    static hxItem* Item(const char* defName, std::initializer_list<std::pair<const char*, const char*>> keys = {}) {
        hxDict args;
        args.Set("classname", defName);
        // Set after the class name and before the spawn, so the item already sees keys such as
        // "dropped" or "time" while it spawns.
        for (const auto& [key, value] : keys) args.Set(key, value);
        hxEntity* entity = nullptr;
        if (!gameLocal.SpawnEntityDef(args, &entity) || entity == nullptr || !entity->IsType(hxItem::Type)) return nullptr;
        return static_cast<hxItem*>(entity);
    }
    // The items of the definition now in the world.
    static std::vector<hxItem*> ItemsOf(const char* defName) {
        // The matches are collected first and returned as a list, so a caller can delete them
        // without disturbing the walk over spawnedEntities.
        std::vector<hxItem*> found;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
            if (entity->IsType(hxItem::Type) && std::string(entity->spawnArgs.GetString("classname")) == defName) {
                found.push_back(static_cast<hxItem*>(entity));
            }
        }
        return found;
    }
    // Moves the clock in one jump and then runs the events that have come due. No player frames
    // are run in between. Advance(0) leaves the time alone and only services events that are due
    // already.
    void Advance(int msec) {
        gameLocal.gameTime += msec;
        hxEvent::ServiceEvents();
    }

    hxUserCmd cmds[MAX_CLIENTS + 1] = {};
};

}  // namespace

TEST_F(PlayerItemsTest, WeaponItemsStayUnlessDroppedAndNothingElseIsTakenFromAStayingOne) {
    struct Case {
        const char* what;
        bool weaponStay;
        bool dropped;
        bool carried;
        bool usedUp;
        int shells;
    };
    // The last two columns are GiveItem's result and the shells held afterwards. Only the first
    // case refuses: a placed weapon that stays and is already carried gives nothing, not even its
    // 10 shells. Marking the same weapon as dropped lifts that rule.
    const Case cases[] = {
        {"staying weapon already carried", true, false, true, false, 0},
        {"staying weapon not carried yet", true, false, false, true, 10},
        {"dropped weapon with weapons staying", true, true, true, true, 10},
        {"carried weapon without weapon stay gives its ammunition", false, false, true, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.serverInfo.Set("si_weaponStay", c.weaponStay ? "1" : "0");
        // Player and item stand 1000 units apart, so the direct GiveItem call is what gives, not a
        // touch.
        hxPlayer* player = Player(0, hxVec3(500.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        player->inventory.weapons = c.carried ? 1 : 0;
        hxItem* item = Item("item_gun_placed", {{"origin", "-500 0 0"}, {"dropped", c.dropped ? "1" : "0"}});
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(player->GiveItem(item), c.usedUp);
        EXPECT_EQ(player->inventory.ammo[1], c.shells);
        // Holds in every case: the weapon was either carried from the start or has just been
        // given.
        EXPECT_EQ(player->inventory.weapons & 1, 1);
        delete item;
        delete player;
    }
}

TEST_F(PlayerItemsTest, APowerupItemThatGivesNothingStillShowsThePickup) {
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->hud = guis.LookupGui("hud", false, true, false);
    hxItem* quad = Item("powerup_quad", {{"origin", "300 0 0"}, {"inv_name", "Quad"}, {"inv_icon", "quad_icon"}});
    hxItem* plain = Item("item_health_small", {{"origin", "-300 0 0"}});
    ASSERT_NE(quad, nullptr);
    ASSERT_NE(plain, nullptr);

    // At the limit of 100, the 25 health of the plain item have no effect, so GiveItem returns
    // false and the HUD icon stays empty.
    player->health = 100;
    EXPECT_FALSE(player->GiveItem(plain));
    EXPECT_STREQ(guis.Gui("hud")->state.GetString("itemicon"), "");
    // The result is false here as well, yet the icon is set: for a powerup item the pickup display
    // does not depend on something having been given.
    EXPECT_FALSE(player->GiveItem(quad));
    EXPECT_STREQ(guis.Gui("hud")->state.GetString("itemicon"), "quad_icon");
}

TEST_F(PlayerItemsTest, AClientReportsEveryPickupAndPulsesTheHudButGivesNothing) {
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->hud = guis.LookupGui("hud", false, true, false);
    hxItem* item = Item("item_health_small", {{"origin", "300 0 0"}, {"inv_armor", "5"}, {"inv_name", "Medkit"}});
    ASSERT_NE(item, nullptr);
    player->health = 100;
    player->inventory.armor = 0;
    // The roles are switched only after the spawns, which need the server set-up of the helpers.
    gameLocal.isServer = false;
    gameLocal.isClient = true;
    // True means that the pickup is reported, not that anything changed: health stays at 100 and
    // armor at 0 although the item holds 25 and 5.
    EXPECT_TRUE(player->GiveItem(item));
    EXPECT_EQ(player->health, 100);
    EXPECT_EQ(player->inventory.armor, 0);
    // One pulse for each of inv_health and inv_armor, then the pickup itself. The comparison
    // covers the order and rules out further events.
    EXPECT_EQ(guis.Gui("hud")->namedEvents,
              (std::vector<std::string>{"healthPulse", "armorPulse", "itemPickup"}));
    EXPECT_STREQ(guis.Gui("hud")->state.GetString("itemtext"), "Medkit");
    // A spectator takes nothing, not even the feedback.
    player->spectating = true;
    EXPECT_FALSE(player->GiveItem(item));
}

TEST_F(PlayerItemsTest, BuyingWhileDeadMarksTheNextSpawnAndSpawnsNothing) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    struct Case {
        const char* item;
        int health;
        int32_t bits;
        size_t spawned;
    };
    // Zero and negative health both count as dead and leave only a carry-over bit. The last case
    // buys the same armor alive: no bit is set, and the armor arrives through an item.
    const Case cases[] = {
        {"item_armor_large", 0, BOUGHT_ARMOR_LARGE, 0},
        {"item_armor_small", -20, BOUGHT_ARMOR_SMALL, 0},
        {"ammorefill", 0, BOUGHT_AMMO_REFILL, 0},
        {"item_armor_large", 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " at health " + std::to_string(c.health));
        hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        player->health = c.health;
        player->inventory.armor = 0;
        player->GiveItemByName(c.item);
        EXPECT_EQ(player->buyCarryOver, c.bits);
        // The owner touches it at the next event pass; a used-up bought item goes 5 s later.
        Advance(0);
        Advance(ITEM_REMOVE_DELAY_MS);
        // Looked up only after the removal delay. For the living buyer an item did exist for a
        // while, so an earlier count would not be 0.
        EXPECT_EQ(ItemsOf(c.item).size(), c.spawned);
        // A living buyer is given the item at once: the spawned item is used up.
        EXPECT_EQ(player->inventory.armor, c.health > 0 ? 100 : 0);
        delete player;
    }
}

TEST_F(PlayerItemsTest, ALivingBuyersRefillAddsTheBalancedRoundsUpToTheLimitAndSpawnsNothing) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    // The number of rounds one refill adds for this ammunition type.
    decls.DefineEntity("BuyingGameBalanceConstants", {{"ammo_shells", "30"}});
    // An item of that name would be found below had the refill spawned one.
    decls.DefineEntity("ammorefill", {{"spawnclass", "hxItem"}});
    struct Case {
        int held;
        int expected;
    };
    // The limit is the player's "max_ammo_shells", 100.
    const Case cases[] = {{10, 40}, {90, 100}, {100, 100}};
    // A refill adds 30 rounds: 10 becomes 40, 90 would become 120 but stops at 100, and 100 stays
    // as it is. No carry-over bit is set in any case, since the buyer is alive.
    for (const Case& c : cases) {
        hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        player->inventory.ammo[1] = c.held;
        player->GiveItemByName("ammorefill");
        EXPECT_EQ(player->inventory.ammo[1], c.expected) << "held " << c.held;
        EXPECT_EQ(player->buyCarryOver, 0) << "held " << c.held;
        Advance(0);
        EXPECT_TRUE(ItemsOf("ammorefill").empty()) << "held " << c.held;
        delete player;
    }
}

TEST_F(PlayerItemsTest, BuyingAWeaponWhileAliveMarksItCarriedForTheNextLife) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->inventory.weapons = 0;
    player->GiveItemByName("weapon_free");
    // weapon_free has index 1, so its mask value is 2. The same bit appears in buyCarryOver, while
    // respawnWeapon holds the plain index 1.
    EXPECT_EQ(player->inventory.weapons, 2);
    EXPECT_EQ(player->buyCarryOver, 2);
    EXPECT_EQ(player->respawnWeapon, 1);
}

TEST_F(PlayerItemsTest, LevelTriggersOfThisMapAreActivatedNewestFirst) {
    // The triggers are matched against "boxroom": folder and extension do not count, and neither
    // does case, since "BoxRoom" matches too.
    gameLocal.mapFileName = "maps/boxroom.map";
    Spawn<hxActivationRecorder>({{"name", "old"}});
    Spawn<hxActivationRecorder>({{"name", "new"}});
    Spawn<hxActivationRecorder>({{"name", "elsewhere"}});
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->AddLevelTrigger("BoxRoom", "old");
    // Two entries that must be passed over: this one belongs to another map although its entity
    // exists here, and the next one names an entity that does not exist.
    player->AddLevelTrigger("otherMap", "elsewhere");
    player->AddLevelTrigger("boxroom", "missing");
    player->AddLevelTrigger("boxroom", "new");

    // Handling the event only schedules the activations. The list is still empty right after it
    // and fills once the clock has moved.
    player->ProcessEvent(hxEventDef::FindEvent("levelTrigger"));
    EXPECT_TRUE(hxActivationRecorder::order.empty());
    Advance(1);
    // "new" was added last and comes first, so the triggers are worked through from the end of the
    // list.
    EXPECT_EQ(hxActivationRecorder::order, (std::vector<std::string>{"new", "old"}));
}

TEST_F(PlayerItemsTest, PowerupsDropWithTheirTimeLeft) {
    struct Case {
        int32_t endOffset;
        bool endless;
        const char* time;
    };
    // The end time minus the current time is written in seconds with six decimals: 12500 ms
    // becomes "12.500000". An end time of -1 means endless and is passed on as -1.
    const Case cases[] = {
        {12500, false, "12.500000"},
        {0, true, "-1.000000"},
        // Far beyond what an int of ms holds from now: no wrap.
        {INT32_MAX - 1000, false, "2147482.647000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        player->inventory.powerups = 1 << QUAD;
        // The 1000 ms taken off INT32_MAX in the last case leave room for gameTime, so that this
        // sum itself does not overflow while the clock is at 1000 or less.
        player->inventory.powerupEndTime[QUAD] = c.endless ? -1 : gameLocal.gameTime + c.endOffset;
        player->DropPowerups();
        const std::vector<hxItem*> quads = ItemsOf("powerup_quad");
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_STREQ(quads[0]->spawnArgs.GetString("time"), c.time);
        EXPECT_STREQ(quads[0]->spawnArgs.GetString("dropped"), "1");
        EXPECT_STREQ(quads[0]->spawnArgs.GetString("instance"), "0");
        // Dropping leaves the powerup with the player.
        EXPECT_TRUE(player->PowerupActive(QUAD));
        // Removed by hand, or the next case would find two quads and fail its count of one.
        delete quads[0];
        delete player;
    }
}

TEST_F(PlayerItemsTest, WhichPowerupsDropDependsOnTheGameType) {
    struct Case {
        int gameType;
        bool buying;
        int kind;
        const char* item;
        bool drops;
    };
    // Each row turns on one condition. The guard drops in game type 6 but not in 1, regeneration
    // is held back while buying is enabled, and powerup_kept stays because of its "nodrop" key.
    // The quad and the marine flag show the plain case.
    const Case cases[] = {
        {1, false, 0, "powerup_quad", true},          {6, false, 0, "powerup_quad", true},
        {4, false, 4, "powerup_marine_flag", true},   {1, false, 8, "powerup_guard", false},
        {6, false, 8, "powerup_guard", true},         {1, false, 2, "powerup_regeneration", true},
        {1, true, 2, "powerup_regeneration", false},  {6, false, 9, "powerup_kept", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " in game type " + std::to_string(c.gameType) + (c.buying ? " buying" : ""));
        gameLocal.gameType = c.gameType;
        gameLocal.serverInfo.Set("si_isBuyingEnabled", c.buying ? "1" : "0");
        hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        // kind has to agree with the powerup_types entry of the named item, because the drop finds
        // the definition through that number.
        player->inventory.powerups = 1 << c.kind;
        player->inventory.powerupEndTime[c.kind] = gameLocal.gameTime + 5000;
        player->DropPowerups();
        const std::vector<hxItem*> dropped = ItemsOf(c.item);
        EXPECT_EQ(dropped.size(), c.drops ? 1u : 0u);
        for (hxItem* item : dropped) delete item;
        delete player;
    }
}

TEST_F(PlayerItemsTest, FlagsAreLaidDownResetAtTheCentreWithoutATossAndNothingElseGoes) {
    hxPlayer* player = Player(0, hxVec3(64.0f, 32.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    // Bits 4 and 5 are the two flags. The quad is carried along to show that DropFlags leaves
    // other powerups alone.
    player->inventory.powerups = (1 << QUAD) | (1 << 4) | (1 << 5);
    player->inventory.powerupEndTime[QUAD] = gameLocal.gameTime + 5000;
    player->inventory.powerupEndTime[4] = -1;
    player->inventory.powerupEndTime[5] = gameLocal.gameTime + 2500;
    // Taken before the drop, from the bounds of the whole body, as the spot where the flags should
    // appear. It lies above the player's origin, which is at the feet.
    const hxVec3 centre = player->physics->WorldBoundsOf(-1).GetCenter();
    player->DropFlags();

    EXPECT_TRUE(ItemsOf("powerup_quad").empty());
    const struct {
        const char* item;
        const char* time;
    } flags[] = {{"powerup_marine_flag", "-1.000000"}, {"powerup_vornak_flag", "2.500000"}};
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.item);
        const std::vector<hxItem*> dropped = ItemsOf(flag.item);
        ASSERT_EQ(dropped.size(), 1u);
        const hxDict& args = dropped[0]->spawnArgs;
        EXPECT_STREQ(args.GetString("dropped"), "1");
        EXPECT_STREQ(args.GetString("reset"), "1");
        EXPECT_STREQ(args.GetString("time"), flag.time);
        // No "angle" key means that no direction for a toss was passed to the spawn.
        EXPECT_EQ(args.FindKey("angle"), nullptr);
        hxVec3 origin;
        args.GetVector("origin", "", origin);
        EXPECT_NEAR(origin.x, centre.x, 0.01f);
        EXPECT_NEAR(origin.y, centre.y, 0.01f);
        EXPECT_NEAR(origin.z, centre.z, 0.01f);
        const hxVec3 velocity = dropped[0]->physics->LinearVelocityOf();
        EXPECT_FLOAT_EQ(velocity.x, 0.0f);
        EXPECT_FLOAT_EQ(velocity.y, 0.0f);
        // Gravity may already be pulling the flag down, so a negative speed is fine; an upward one
        // would mean a toss.
        EXPECT_LE(velocity.z, 0.0f);
    }
    // The flags stay carried: the caller takes them away.
    EXPECT_TRUE(player->PowerupActive(4));
}

TEST_F(PlayerItemsTest, ADroppedPowerupGrantsTheTimeLeftAndVanishesWhenItRunsOut) {
    // Whole seconds: "12.5" is 12 s.
    EXPECT_EQ(hxItemPowerup::DurationMsec(12.5), 12000);
    EXPECT_EQ(hxItemPowerup::DurationMsec(2.5), 2000);
    // -1 is kept as the mark for endless and is not turned into -1000 ms.
    EXPECT_EQ(hxItemPowerup::DurationMsec(-1.0), -1);
    // Values too large for 32 bits stop at the nearest limit, and NaN gives 0, since converting
    // either straight to an int would be undefined.
    EXPECT_EQ(hxItemPowerup::DurationMsec(1e12), INT32_MAX);
    EXPECT_EQ(hxItemPowerup::DurationMsec(-1e12), INT32_MIN);
    EXPECT_EQ(hxItemPowerup::DurationMsec(std::nan("")), 0);

    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    // Held by handle, because GetEntity returns null once the item is removed, where a plain
    // pointer would dangle.
    const hxEntityHandle quad(Item("powerup_quad", {{"origin", "0 0 0"}, {"dropped", "1"}, {"time", "12.5"}}));
    ASSERT_NE(quad.GetEntity(), nullptr);
    Advance(2500);
    ASSERT_NE(quad.GetEntity(), nullptr);
    const int now = gameLocal.gameTime;
    EXPECT_TRUE(static_cast<hxItem*>(quad.GetEntity())->Pickup(player));
    EXPECT_TRUE(player->PowerupActive(QUAD));
    // "12.5" counts as 12000 ms from the spawn. 2500 ms have passed, so 9500 ms are left for the
    // player.
    EXPECT_EQ(player->inventory.powerupEndTime[QUAD], now + 9500);
    // The used-up item stays for the full removal delay: still there 1 ms before its end, gone at
    // the end.
    Advance(ITEM_REMOVE_DELAY_MS - 1);
    EXPECT_NE(quad.GetEntity(), nullptr);
    Advance(1);
    EXPECT_EQ(quad.GetEntity(), nullptr);

    // Nobody takes it: it is gone when its time is.
    const hxEntityHandle lost(Item("powerup_quad", {{"origin", "0 0 0"}, {"dropped", "1"}, {"time", "12.5"}}));
    // Checks the exact end: present after 11999 ms, gone at 12000, not at 12500.
    Advance(11999);
    EXPECT_NE(lost.GetEntity(), nullptr);
    Advance(1);
    EXPECT_EQ(lost.GetEntity(), nullptr);
}

TEST_F(PlayerItemsTest, NoWeaponDropsInBuyingModesUnlessTheServerAllowsIt) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    for (const char* allowed : {"0", "1"}) {
        SCOPED_TRACE(std::string("si_dropWeaponsInBuyingModes ") + allowed);
        gameLocal.serverInfo.Set("si_dropWeaponsInBuyingModes", allowed);
        hxPlayer* player = Armed(0, hxVec3(0.0f, 0.0f, 0.0f));
        ASSERT_NE(player, nullptr);
        // Dead but still armed, so this is the drop of a dead player, with buying enabled in both
        // rounds.
        player->health = 0;
        player->DropWeapon();
        const std::vector<hxItem*> dropped = ItemsOf("item_gun");
        // The setting alone decides: "0" keeps the weapon from dropping and "1" lets one item
        // through.
        EXPECT_EQ(dropped.size(), allowed[0] == '1' ? 1u : 0u);
        for (hxItem* item : dropped) delete item;
        delete player;
    }
}

TEST_F(PlayerItemsTest, AWeaponThrownByALivingPlayerLeavesTheInventoryAndArmsLater) {
    hxPlayer* player = Armed(0, hxVec3(0.0f, 0.0f, 0.0f), 0x3);
    ASSERT_NE(player, nullptr);
    player->inventory.ammo[1] = 40;
    // A yaw of 90 degrees looks along +y, so the forward throw of 250 shows up in y, and 150 is
    // added upwards.
    player->viewAngles = hxAngles(0.0f, 90.0f, 0.0f);
    player->DropWeapon();
    const std::vector<hxItem*> dropped = ItemsOf("item_gun");
    ASSERT_EQ(dropped.size(), 1u);
    hxItem* item = dropped[0];
    const hxVec3 velocity = item->physics->LinearVelocityOf(0);
    EXPECT_NEAR(velocity.x, 0.0f, 0.01f);
    EXPECT_NEAR(velocity.y, 250.0f, 0.01f);
    EXPECT_NEAR(velocity.z, 150.0f, 0.01f);
    EXPECT_STREQ(item->spawnArgs.GetString("triggerFirst"), "1");
    // mods is 0x5, so the names of the first and third modification are joined by a comma and
    // mod_clip is left out.
    EXPECT_STREQ(item->spawnArgs.GetString("inv_weaponmod"), "mod_scope,mod_barrel");
    // The 10 rounds come from the item's definition, not from the 40 the player held. They are
    // moved to inv_ammo_shells, and the starting key is left empty.
    EXPECT_STREQ(item->spawnArgs.GetString("inv_ammo_shells"), "10");
    EXPECT_STREQ(item->spawnArgs.GetString("inv_start_ammo_shells"), "");
    // Bit 0 is cleared from 0x3, all 40 rounds are gone, and the selection moves on to weapon 1,
    // the only one left.
    EXPECT_EQ(player->inventory.weapons, 0x2);
    EXPECT_EQ(player->inventory.ammo[1], 0);
    EXPECT_EQ(player->idealWeapon, 1);

    // The thrower cannot catch it again before it arms.
    const hxEntityHandle handle(item);
    item->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), static_cast<const hxTrace*>(nullptr));
    EXPECT_EQ(player->inventory.weapons, 0x2);
    // The item is armed after 500 ms, so the same touch that was ignored before now returns the
    // weapon.
    Advance(500);
    item->ProcessEvent(&EV_Touch, static_cast<hxEntity*>(player), static_cast<const hxTrace*>(nullptr));
    EXPECT_EQ(player->inventory.weapons, 0x3);
    Advance(ITEM_REMOVE_DELAY_MS);
    EXPECT_EQ(handle.GetEntity(), nullptr);
}

TEST_F(PlayerItemsTest, DropsRepeatedWithinOneFrameThrowTheWeaponOnce) {
    // Drop messages of one client arrive together and run before the frame changes the weapon.
    for (const int weapons : {0x1, 0x3}) {
        SCOPED_TRACE(weapons);
        hxPlayer* player = Armed(0, hxVec3(0.0f, 0.0f, 0.0f), weapons);
        ASSERT_NE(player, nullptr);
        // The first call clears bit 0 and spawns the item. The other seven run with the old weapon
        // object still in place and must neither throw it again nor take weapon_free away.
        for (int i = 0; i < 8; i++) player->DropWeapon();
        const std::vector<hxItem*> dropped = ItemsOf("item_gun");
        EXPECT_EQ(dropped.size(), 1u);
        EXPECT_EQ(player->inventory.weapons, weapons & ~1);
        for (hxItem* item : dropped) delete item;
        delete player;
    }
}

TEST_F(PlayerItemsTest, ForwardCyclingAfterADropEndsWhenNoOtherWeaponIsLeft) {
    hxPlayer* player = Armed(0, hxVec3(0.0f, 0.0f, 0.0f), 0x1);
    ASSERT_NE(player, nullptr);
    // With no weapon left, the search for the next one has to stop after one round. A search that
    // ran until it met a carried weapon would hang here. The selection stays at 0.
    player->DropWeapon();
    EXPECT_EQ(player->inventory.weapons, 0);
    EXPECT_EQ(player->idealWeapon, 0);
    EXPECT_EQ(ItemsOf("item_gun").size(), 1u);
}

TEST_F(PlayerItemsTest, WalkingOverSmallHealthFillsUpToTheLimitAndHidesItForItsRespawn) {
    // Starts 120 units short of the item and a little above the floor, so the player has to land
    // before it can walk.
    hxPlayer* player = Player(0, hxVec3(-120.0f, 0.0f, 1.0f));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(FallUntilGround(player));
    player->health = 80;
    const hxEntityHandle handle(Item("item_health_small", {{"origin", "0 0 0"}}));
    hxItem* item = static_cast<hxItem*>(handle.GetEntity());
    ASSERT_NE(item, nullptr);

    bool touched = false;
    // Each frame first moves the player and then fires the triggers it overlaps. The limit of 120
    // frames makes a missed item fail the assertion below instead of looping forever.
    for (int frame = 0; frame < 120 && !touched; frame++) {
        Frame(player, 127);
        player->FireTouchedTriggers();
        touched = item->IsConcealed();
    }
    ASSERT_TRUE(touched);
    // 80 plus 25 would be 105, so the gain stops at maxHealth.
    EXPECT_EQ(player->health, 100);

    // Hidden, it is no longer taken.
    player->health = 50;
    player->FireTouchedTriggers();
    EXPECT_EQ(player->health, 50);
    // The "respawn" key is 30 seconds: still hidden after 29999 ms and back at 30000. It is the
    // same entity as before, not a new one.
    Advance(30000 - 1);
    EXPECT_TRUE(item->IsConcealed());
    Advance(1);
    EXPECT_FALSE(item->IsConcealed());
    EXPECT_EQ(handle.GetEntity(), item);
    player->FireTouchedTriggers();
    // The player has not moved off the item, so the next trigger pass takes it again: 50 plus 25
    // is 75.
    EXPECT_EQ(player->health, 75);
}

TEST_F(PlayerItemsTest, DeathDropsTheWeaponForAnyoneToTakeWithinTwentySeconds) {
    for (bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken" : "left");
        hxPlayer* victim = Armed(0, hxVec3(0.0f, 0.0f, 1.0f));
        // Placed 300 units away so that it does not touch the dropped weapon; the item is handed
        // over by the direct Pickup call below.
        hxPlayer* other = Player(1, hxVec3(300.0f, 0.0f, 1.0f));
        ASSERT_NE(victim, nullptr);
        ASSERT_NE(other, nullptr);
        other->inventory.weapons = 0;
        // 1000 damage against 100 health is sure to kill. The weapon object is gone afterwards,
        // but its item is in the world.
        victim->ReceiveDamage(other, other, hxVec3(1.0f, 0.0f, 0.0f), "damage_kill", 1.0f, -1);
        ASSERT_TRUE(victim->IsDead());
        EXPECT_EQ(victim->weapon, nullptr);
        const std::vector<hxItem*> dropped = ItemsOf("item_gun");
        ASSERT_EQ(dropped.size(), 1u);
        const hxEntityHandle handle(dropped[0]);
        const hxVec3 velocity = dropped[0]->physics->LinearVelocityOf(0);
        // Only the length of the sideways speed is compared, because its direction is not fixed.
        // The upward speed is always 200.
        EXPECT_NEAR(std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y), 100.0f, 0.01f);
        EXPECT_FLOAT_EQ(velocity.z, 200.0f);
        // Unlike a weapon thrown by a living player, this one has no arming delay.
        EXPECT_EQ(dropped[0]->spawnArgs.FindKey("triggerFirst"), nullptr);
        // The dead keep their inventory.
        EXPECT_EQ(victim->inventory.weapons, 1);

        // The item lives 20000 ms, so this stops 1 ms before its end.
        Advance(19999);
        ASSERT_NE(handle.GetEntity(), nullptr);
        if (taken) {
            EXPECT_TRUE(dropped[0]->Pickup(other));
            EXPECT_EQ(other->inventory.weapons, 1);
            EXPECT_EQ(other->inventory.ammo[1], 10);
        }
        // The item goes at 20 seconds in both rounds. When it was taken 1 ms earlier, the usual
        // removal delay does not stretch its life.
        Advance(1);
        EXPECT_EQ(handle.GetEntity(), nullptr);
        delete victim;
        delete other;
    }
}

TEST_F(PlayerItemsTest, SwitchingToSpectatorsDropsAndClearsPowerupsAndLiftsTheView) {
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->inventory.powerups = 1 << QUAD;
    player->inventory.powerupEndTime[QUAD] = gameLocal.gameTime + 5000;
    const float z = player->physicsObj.OriginOf().z;
    player->SwitchSpectating(true);
    EXPECT_TRUE(player->spectating);
    // DropPowerups alone leaves the powerup with the player; switching to spectators also clears
    // it.
    EXPECT_FALSE(player->PowerupActive(QUAD));
    EXPECT_EQ(ItemsOf("powerup_quad").size(), 1u);
    // The view rises by the eye height plus 25 units from where the body stood.
    EXPECT_FLOAT_EQ(player->physicsObj.OriginOf().z, z + player->EyeHeight() + 25.0f);

    // Already spectating: nothing more happens.
    player->SwitchSpectating(true);
    // Still one item: a second drop would have raised the count to two.
    EXPECT_EQ(ItemsOf("powerup_quad").size(), 1u);
}

TEST_F(PlayerItemsTest, SwitchingAPlayingPlayerIntoPlayRespawnsItWithoutDropping) {
    hxPlayer* player = Player(0, hxVec3(0.0f, 0.0f, 0.0f));
    ASSERT_NE(player, nullptr);
    player->inventory.powerups = 1 << QUAD;
    player->inventory.powerupEndTime[QUAD] = gameLocal.gameTime + 5000;
    // Cleared first, so that the true value checked at the end has to come from the call below.
    player->respawnPending = false;
    player->SwitchSpectating(false);
    EXPECT_FALSE(player->spectating);
    // The player still held a running quad, so an empty list shows that this direction skips the
    // drop made when switching to spectators.
    EXPECT_TRUE(ItemsOf("powerup_quad").empty());
    // This map has no spawn spot: the respawn waits for one.
    EXPECT_TRUE(player->respawnPending);
}
