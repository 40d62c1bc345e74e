// The inventory targets: the given items' names and their removal, the development switch, the
// delayed give at spawn, level weapons and stamina, and the ammunition stash's rankings.
#include "tests/matchmod/mapents/TriggerFixture.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/mapents/Item.h"
#include "matchmod/mapents/TargetInventory.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/support/NullDecl.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives the inventory targets by building one from key pairs, activating it directly and reading
// back the player, the spawned entities and the warnings. The fixture defines a small set of item
// and ammunition entities in which each real item gives a fixed amount, so the expected numbers
// follow by addition. LocalPlayer must run before a target is activated if anything is to be
// given, because the targets act on the local client. Removal and delayed events happen only when
// a test calls Tick. The give counter, the cvars and several gameLocal fields are shared by all
// tests, so they are reset here or at the end of the test that changes them.
class TargetInventoryTest : public TriggerFixture {
protected:
    void SetUp() override {
        TriggerFixture::SetUp();
        // The counter is static and survives from test to test, and names such as givenitem_0 are
        // only predictable when it starts at zero.
        hxTarget_Give::givenItemCount = 0;
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_a", "1"}, {"ammo_b", "2"}, {"ammo_c", "3"}});
        decls.DefineEntity("item_armor", {{"classname", "item_armor"}, {"spawnclass", "hxItem"}, {"inv_armor", "10"}});
        decls.DefineEntity("item_health", {{"classname", "item_health"}, {"spawnclass", "hxItem"}, {"inv_health", "5"}});
        decls.DefineEntity("ammo_a", {{"classname", "ammo_a"}, {"spawnclass", "hxItem"}, {"inv_ammo_a", "25"}});
        decls.DefineEntity("ammo_b", {{"classname", "ammo_b"}, {"spawnclass", "hxItem"}, {"inv_ammo_b", "25"}});
        // Unlike the other two, this type spawns a plain witness with no inv_ammo key, which gives
        // the stash tests a definition that exists but yields no ammunition.
        decls.DefineEntity("ammo_c", {{"classname", "ammo_c"}, {"spawnclass", "hxTestWitness"}});
    }
    void TearDown() override {
        // One test points world at a witness entity, so the pointer is dropped before the base
        // teardown runs.
        gameLocal.world = nullptr;
        developer.SetInteger(0);
        TriggerFixture::TearDown();
    }
    // Resolves the target names at once instead of leaving that to a later frame. Entities named
    // by a target key must therefore exist before this is called.
    template <typename T>
    T* Target(const Pairs& pairs) {
        T* target = Make<T>(pairs);
        if (target != nullptr) target->ResolveTargets();
        return target;
    }
    // The limits and the stamina value go into the game's spawn keys before the player is spawned.
    // Health starts at 50 of 100 so that health items have room to act: two of 5 points give 60,
    // with no clamping at the maximum.
    hxPlayer* LocalPlayer() {
        gameLocal.spawnArgs.Set("max_ammo_a", "100");
        gameLocal.spawnArgs.Set("max_ammo_b", "100");
        gameLocal.spawnArgs.Set("pm_stamina", "30");
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0));
        gameLocal.localClientNum = 0;
        gameLocal.numClients = 1;
        if (player != nullptr) {
            player->health = 50;
            player->inventory.maxHealth = 100;
            player->inventory.maxArmor = 100;
        }
        return player;
    }
    // Runs the event immediately with a null activator, so results can be checked without a Tick.
    // The targets have to find the player through the local client number, not through the
    // activator.
    static void Activate(hxEntity* target) { target->ProcessEvent(&EV_Activate, static_cast<hxEntity*>(nullptr)); }
    // The items standing in the world, by origin text.
    static std::vector<std::string> Items() {
        std::vector<std::string> items;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr; entity = entity->spawnNode.NextOwner()) {
            if (entity->IsType(hxItem::Type)) items.push_back(std::string(entity->spawnArgs.GetString("classname")) + "@" + entity->spawnArgs.GetString("origin"));
        }
        return items;
    }
};

TEST_F(TargetInventoryTest, EachGiveMakesANamedItemThatGoesAfterGiving) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    auto* give = Target<hxTarget_Give>({{"name", "give"}, {"item1", "item_armor"}, {"item2", "item_health"}, {"item3", "no_such_item"}});
    Activate(give);
    Activate(give);
    // Two activations with two valid items each use the numbers 0 to 3. The missing third
    // definition takes no number, otherwise the second round would start at 3 and givenitem_2
    // would not exist.
    for (const char* name : {"givenitem_0", "givenitem_1", "givenitem_2", "givenitem_3"}) EXPECT_NE(gameLocal.FindEntity(name), nullptr) << name;
    EXPECT_EQ(gameLocal.FindEntity("givenitem_4"), nullptr);
    // Two armor items of 10 make 20, and two health items of 5 raise 50 to 60.
    EXPECT_EQ(player->inventory.armor, 20);
    EXPECT_EQ(player->health, 60);
    // The given items are still found by name above because their removal is a posted event, which
    // needs a frame to run.
    Tick();
    EXPECT_EQ(gameLocal.FindEntity("givenitem_0"), nullptr);
    EXPECT_TRUE(Items().empty());
}

TEST_F(TargetInventoryTest, TheCounterWrapsWithoutASign) {
    LocalPlayer();
    // The first name must print the largest 32-bit value as unsigned, not as -1. The increment
    // after it wraps to 0, which is well defined for an unsigned type.
    hxTarget_Give::givenItemCount = 0xffffffffu;
    auto* give = Target<hxTarget_Give>({{"name", "give"}, {"item1", "item_armor"}});
    Activate(give);
    Activate(give);
    EXPECT_NE(gameLocal.FindEntity("givenitem_4294967295"), nullptr);
    EXPECT_NE(gameLocal.FindEntity("givenitem_0"), nullptr);
}

TEST_F(TargetInventoryTest, DevelopmentItemsNeedTheDeveloperSwitchAndAPlayer) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    auto* give = Target<hxTarget_Give>({{"name", "give"}, {"item1", "item_armor"}, {"development", "1"}});
    Activate(give);
    EXPECT_EQ(player->inventory.armor, 0);
    developer.SetInteger(1);
    Activate(give);
    EXPECT_EQ(player->inventory.armor, 10);
    // Without a local player nothing spawns.
    gameLocal.localClientNum = -1;
    Activate(give);
    // Of the three activations only the one with both the switch on and a local player made an
    // item, so the counter stands at 1.
    EXPECT_EQ(hxTarget_Give::givenItemCount, 1u);
}

TEST_F(TargetInventoryTest, OnSpawnGivesFiftyMillisecondsLater) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    // Nothing activates this target by hand; spawning it with the key is enough to schedule the
    // give.
    Target<hxTarget_Give>({{"name", "give"}, {"item1", "item_armor"}, {"onSpawn", "1"}});
    // Three ticks must still fall short of the delay and the fourth must reach it, so this check
    // depends on the frame length as well as on the delay.
    Tick(3);
    EXPECT_EQ(player->inventory.armor, 0);
    Tick(1);
    EXPECT_EQ(player->inventory.armor, 10);
}

// The entity definitions the give target's spawn looks up ahead of use, and nothing else.
class hxLookupCounter final : public hxNullDeclManager {
public:
    // The wrapped manager is borrowed, not owned, and has to outlive the counter. Only FindType is
    // forwarded to it; other calls get the null manager's behaviour.
    explicit hxLookupCounter(hxDeclManager* real_) : real(real_) {}
    std::vector<std::string> entityDefs;
    hxDecl* FindType(int type, const char* name, bool makeDefault, bool noCaching) override {
        // The name is recorded before the real lookup, so a definition that turns out to be
        // missing is counted too.
        if (type == DECL_ENTITYDEF) entityDefs.emplace_back(name);
        return real->FindType(type, name, makeDefault, noCaching);
    }

private:
    hxDeclManager* real;
};

TEST_F(TargetInventoryTest, SpawningLooksEachItemDefinitionUpOnceAndKeepsNothing) {
    hxLookupCounter counter(declManager);
    hxDeclManager* saved = declManager;
    declManager = &counter;
    auto* give = Target<hxTarget_Give>(
        {{"name", "give"}, {"item1", "item_armor"}, {"ITEM2", "no_such_item"}, {"other", "item_health"}});
    // Restored before the first assertion, because a failed ASSERT returns from the test and would
    // leave the global pointing at a dead local.
    declManager = saved;
    ASSERT_NE(give, nullptr);
    // Both "item" keys, whatever their case, once each; a missing definition is not reported.
    const auto looked = [&counter](const char* name) {
        return std::count(counter.entityDefs.begin(), counter.entityDefs.end(), name);
    };
    EXPECT_EQ(looked("item_armor"), 1);
    EXPECT_EQ(looked("no_such_item"), 1);
    EXPECT_EQ(looked("item_health"), 0);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(hxTarget_Give::givenItemCount, 0u);
}

// A weapon given in a single-player game is switched to, unless the player switches on his own,
// the give came at spawn, or the weapon of that class is in hand already.
TEST_F(TargetInventoryTest, AGivenWeaponIsSwitchedToOnlyWhenNothingElseWould) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    decls.DefineEntity("weapon_b", {{"classname", "weapon_b"}, {"ammoType", "ammo_b"}});
    decls.DefineEntity("item_weapon_b", {{"classname", "item_weapon_b"}, {"spawnclass", "hxItem"},
                                         {"weaponclass", "wzWeaponB"}, {"inv_weapon", "weapon_b"}});
    // The class name differs from the held weapon's only in case, so the comparison has to ignore
    // case for the last row to expect no switch.
    decls.DefineEntity("item_weapon_same", {{"classname", "item_weapon_same"}, {"spawnclass", "hxItem"},
                                            {"weaponclass", "WZWEAPON"}, {"inv_weapon", "weapon_b"}});
    // Ties weapon_b to slot 2, which is the ideal value the switching row expects and the bit set
    // in the inventory below.
    player->spawnArgs.Set("def_weapon2", "weapon_b");
    wzWeapon inHand;
    const struct {
        const char* what;
        const char* item;
        const char* autoSwitch;
        const char* onSpawn;
        bool multiplayer;
        bool held;
        int ideal;
    } cases[] = {
        {"another class in hand", "item_weapon_b", "0", "0", false, true, 2},
        {"the player switches himself", "item_weapon_b", "1", "0", false, true, 0},
        {"given at spawn", "item_weapon_b", "0", "1", false, true, 0},
        {"a multiplayer game", "item_weapon_b", "0", "0", true, true, 0},
        {"nothing in hand", "item_weapon_b", "0", "0", false, false, 0},
        {"its class in hand", "item_weapon_same", "0", "0", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.userInfo[player->entityNumber].Set("ui_autoSwitch", c.autoSwitch);
        gameLocal.isMultiplayer = c.multiplayer;
        player->inventory.weapons = 1 << 2;
        player->weapon = c.held ? &inHand : nullptr;
        // Reset in every round, so that a 2 left by the first row cannot carry over; 0 afterwards
        // means no switch was asked for.
        player->idealWeapon = 0;
        auto* give = Target<hxTarget_Give>({{"name", "give"}, {"item1", c.item}, {"onSpawn", c.onSpawn}});
        ASSERT_NE(give, nullptr);
        Activate(give);
        EXPECT_EQ(player->idealWeapon, c.ideal);
        // Removing the target and running a frame clears the way for the next one with the same
        // name. For the row with onSpawn set it also happens before the delayed give comes due, so
        // that give does not reach a later row.
        give->PostEventAfterMs(&EV_Remove, 0);
        Tick();
    }
    gameLocal.isMultiplayer = false;
    // The held weapon is a local of this test, so the player must let go of it before teardown.
    player->weapon = nullptr;
}

TEST_F(TargetInventoryTest, LevelWeaponsGoOffAndComeBackWithASwitchHalfASecondLater) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    // The target writes its no_Weapons key on the world entity, so something with spawn keys has
    // to stand there.
    gameLocal.world = Witness("world_stand_in");
    auto* off = Target<hxTarget_EnableLevelWeapons>({{"name", "off"}, {"disable", "1"}});
    Activate(off);
    EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "1");
    EXPECT_FALSE(player->weaponEnabled);
    auto* on = Target<hxTarget_EnableLevelWeapons>({{"name", "on"}, {"weapon", "weapon_gun"}});
    Activate(on);
    EXPECT_STREQ(gameLocal.world->spawnArgs.GetString("no_Weapons"), "0");
    EXPECT_TRUE(player->weaponEnabled);
    const hxEventDef* select = hxEventDef::FindEvent("selectWeapon");
    ASSERT_NE(select, nullptr);
    // Checks only that the selection is pending. It is not carried out at once, and no Tick is run
    // here.
    EXPECT_TRUE(player->EventIsPosted(select));
}

TEST_F(TargetInventoryTest, StaminaComesFromThePlayersKeyOrIsZero) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    auto* on = Target<hxTarget_EnableStamina>({{"name", "on"}, {"enable", "1"}});
    Activate(on);
    // The 30 comes from the pm_stamina key that LocalPlayer set before spawning the player.
    EXPECT_EQ(pm_stamina.FloatValue(), 30.0f);
    auto* off = Target<hxTarget_EnableStamina>({{"name", "off"}, {"enable", "0"}});
    Activate(off);
    EXPECT_EQ(pm_stamina.FloatValue(), 0.0f);
    // The cvar outlives the test, so it is not left at the zero the second target wrote.
    pm_stamina.SetFloat(24.0f);
}

class AmmoStashTest : public TargetInventoryTest {
protected:
    // The class name is overwritten after spawning, since the stash tells its markers from other
    // targets by that key. Passing another name makes a target that must be skipped.
    hxTestWitness* Marker(const char* name, const char* origin, const char* classname = "target_null") {
        hxTestWitness* marker = Witness(name, origin);
        marker->spawnArgs.Set("classname", classname);
        return marker;
    }
};

TEST_F(AmmoStashTest, TheTypeMostLackedFillsTheMarkersFromTheLast) {
    const struct {
        int a, b;
        // With boxes of 25 and a maximum of 100, the second row starts at 0.50 and 0.60. The first
        // type gets a box and rises to 0.75, the second is then lowest and rises to 0.85, and the
        // first is lowest again, giving a, b, a.
        std::vector<std::string> placed;   // in the order of the walk: last marker first
    } cases[] = {
        {10, 80, {"ammo_a@30.00 0.00 16.00", "ammo_a@20.00 0.00 16.00", "ammo_a@10.00 0.00 16.00"}},
        {50, 60, {"ammo_a@30.00 0.00 16.00", "ammo_b@20.00 0.00 16.00", "ammo_a@10.00 0.00 16.00"}},
    };
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    Marker("m1", "10 0 16");
    Marker("m2", "20 0 16");
    Marker("lamp", "25 0 16", "light");
    Marker("m3", "30 0 16");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        player->inventory.ammo[1] = c.a;
        player->inventory.ammo[2] = c.b;
        auto* stash = Target<wzTarget_AmmoStash>(
            {{"name", "stash"}, {"def_ammo1", "ammo_a"}, {"def_ammo2", "ammo_b"}, {"target", "m1"}, {"target2", "m2"}, {"target3", "lamp"}, {"target4", "m3"}});
        Activate(stash);
        EXPECT_EQ(Items(), c.placed);
        EXPECT_EQ(stash->usedSlots, 2);
        delete stash;
        for (hxEntity* entity = gameLocal.spawnedEntities.First(); entity != nullptr;) {
            // The next entity is fetched before the delete, because the list link is part of the
            // entity being destroyed.
            hxEntity* next = entity->spawnNode.NextOwner();
            if (entity->IsType(hxItem::Type)) delete entity;
            entity = next;
        }
    }
    // The first case's counts: 10, 35, 60, 85 for the first type.
    player->inventory.ammo[1] = 10;
    player->inventory.ammo[2] = 80;
    auto* stash = Target<wzTarget_AmmoStash>({{"name", "stash"}, {"def_ammo1", "ammo_a"}, {"def_ammo2", "ammo_b"}, {"target", "m1"}, {"target2", "m2"}, {"target3", "m3"}});
    Activate(stash);
    // Slots are kept sorted with the lowest fill first. After three boxes the first type stands at
    // 85 of 100, above the untouched 80 of the second, so they have changed places.
    EXPECT_STREQ(stash->ammoSlots[0].ammoName.Text(), "ammo_b");
    EXPECT_EQ(stash->ammoSlots[1].ammoAvailable, 85);
    EXPECT_FLOAT_EQ(stash->ammoSlots[1].fillFraction, 0.85f);
}

// A type with no maximum is never the one most lacked, however overfilled the others are.
TEST_F(AmmoStashTest, ATypeWithoutAMaximumSortsAfterAnOverfilledOne) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    Marker("m1", "10 0 16");
    player->inventory.ammo[1] = 0;
    player->inventory.ammo[2] = 1000;
    // Set on the player after spawning, so it replaces the 100 for this type alone. The other type
    // is at 1000 of 100, a fill of 10, and must still rank ahead of the one that has no usable
    // fraction.
    player->spawnArgs.Set("max_ammo_a", "0");
    auto* stash = Target<wzTarget_AmmoStash>({{"name", "stash"}, {"def_ammo1", "ammo_a"}, {"def_ammo2", "ammo_b"}, {"target", "m1"}});
    Activate(stash);
    ASSERT_EQ(stash->usedSlots, 2);
    EXPECT_STREQ(stash->ammoSlots[0].ammoName.Text(), "ammo_b");
    delete stash;
}

TEST_F(AmmoStashTest, OnlyTenAmmoKeysCount) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    Pairs pairs = {{"name", "stash"}};
    std::vector<std::string> keys;
    // All names are built before any c_str is taken, since growing the vector could move the
    // strings and leave those pointers dangling.
    for (int i = 1; i <= 11; i++) keys.push_back("def_ammo" + std::to_string(i));
    // The eleventh key is the only one naming ammo_c, so finding that name in a slot would show
    // that the limit was passed. The two other types repeat, and each repeat takes a slot of its
    // own.
    for (int i = 0; i < 11; i++) pairs.emplace_back(keys[size_t(i)].c_str(), i == 10 ? "ammo_c" : (i % 2 == 0 ? "ammo_a" : "ammo_b"));
    auto* stash = Target<wzTarget_AmmoStash>(pairs);
    Activate(stash);
    EXPECT_EQ(stash->usedSlots, wzTarget_AmmoStash::MAX_AMMO_SLOTS);
    for (const wzAmmoStashSlot& slot : stash->ammoSlots) EXPECT_STRNE(slot.ammoName.Text(), "ammo_c");
}

TEST_F(AmmoStashTest, BadDataWarnsAndKeepsWhatWasPlaced) {
    hxPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    Marker("m1", "10 0 16");
    Marker("m2", "20 0 16");
    // No ammunition keys at all.
    auto* empty = Target<wzTarget_AmmoStash>({{"name", "empty"}, {"target", "m1"}});
    Activate(empty);
    EXPECT_NE(Warnings().find("Bad ammo data on wzTarget_AmmoStash 'empty'"), std::string::npos) << Warnings();
    // A definition whose entity carries no ammunition stops the walk.
    player->inventory.ammo[1] = 90;
    player->inventory.ammo[3] = 0;
    gameLocal.spawnArgs.Set("max_ammo_c", "100");
    auto* broken = Target<wzTarget_AmmoStash>({{"name", "broken"}, {"def_ammo1", "ammo_c"}, {"target", "m1"}, {"target2", "m2"}});
    // Cleared after the target is built, so that only messages from the activation are examined.
    TestCommon().Clear();
    Activate(broken);
    EXPECT_NE(Warnings().find("Bad ammo data on target_ammostash 'broken'"), std::string::npos) << Warnings();
    EXPECT_TRUE(Items().empty());
    // Without a local player nothing is placed and nothing said.
    gameLocal.localClientNum = -1;
    auto* quiet = Target<wzTarget_AmmoStash>({{"name", "quiet"}, {"def_ammo1", "ammo_a"}, {"target", "m1"}});
    TestCommon().Clear();
    Activate(quiet);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Warnings(), "");
}

}  // namespace
