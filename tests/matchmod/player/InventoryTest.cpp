// The inventory: starting ammo and ammo use, carried items, weapon slots by name, level
// triggers, the persistent-information keys and the save record with its damaged forms.
#include "baselib/Exception.h"
#include "framework/files/File.h"
#include "matchmod/player/Inventory.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/weapon/Weapon.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/support/StateGui.h"

#include <string>
#include <vector>

namespace {

// Works the inventory both alone and inside a spawned player. Carrying to the next map goes from
// the player's fields into a client's dictionary of text keys, and RestorePersistentInfo reads
// that dictionary back into another player. Saving goes through bytes instead: Saved runs a
// writer, and RestoreFrom feeds the bytes to a fresh inventory and turns a thrown error into text
// for comparison. Errors normally throw, but while the editor flag is on they come back as
// warnings, so that flag and the warning list are shared state to be reset.
class InventoryTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_cells", "3"}});
        // Slot 2 names a weapon with two starting amounts and no ammunition type, and slot 3 a
        // class without a definition. Both are needed for the error paths.
        decls.DefineEntity("player_marine", {{"def_weapon0", "weapon_fist"},
                                             {"def_weapon1", "weapon_shotgun"},
                                             {"def_weapon2", "weapon_twice"},
                                             {"def_weapon3", "weapon_missing"}});
        decls.DefineEntity("weapon_fist", {{"ammoType", ""}});
        decls.DefineEntity("weapon_shotgun", {{"ammoType", "ammo_shells"}, {"inv_start_ammo_shells", "8"}});
        decls.DefineEntity("weapon_twice", {{"inv_start_ammo_shells", "4"}, {"inv_start_ammo_cells", "9"}});
    }

    void TearDown() override {
        // The flag is shared beyond the test that sets it. Left on, later tests that expect an
        // exception would get a warning.
        TestCommon().editorActive = false;
        GameFixture::TearDown();
    }

    // Part of a text is enough for a match, and warnings stay in the list until it is cleared.
    bool Warned(const std::string& part) const {
        for (const std::string& text : TestCommon().warnings) {
            if (text.find(part) != std::string::npos) return true;
        }
        return false;
    }

    // Restores an inventory from the bytes; the game's error, if any, as text.
    std::string RestoreFrom(const std::vector<uint8_t>& bytes, hxInventory& into) {
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        try {
            into.Restore(&restore);
        } catch (const hxException&) {
            // The message is read from the test common object; the exception merely signals that
            // there is one.
            return TestCommon().LastErrorText();
        }
        // Empty text means success, which callers compare with "" directly.
        return "";
    }
};

TEST_F(InventoryTest, StartingAmmoIsOneWithoutKeyAndCachesItsAnswer) {
    // Errors return as warnings here, so the answers after them are seen.
    TestCommon().editorActive = true;
    hxInventory inventory;
    // The fists' definition has no inv_start_ammo key, so the answer is the default of 1, and that
    // default is cached like a value that was found.
    EXPECT_EQ(inventory.StartingAmmoForWeaponIndex(0), 1);
    EXPECT_EQ(inventory.startingAmmo[0], 1);
    EXPECT_EQ(inventory.StartingAmmoForWeaponIndex(1), 8);

    // The first call reports the second entry and answers -1. The first entry's 4 is in the cache
    // by then, so the next call returns it without a warning.
    EXPECT_EQ(inventory.StartingAmmoForWeaponIndex(2), -1);
    EXPECT_TRUE(Warned("has multiple inv_start_ammo entries"));
    // Emptied here so that the check two lines below speaks for the second call alone.
    TestCommon().Clear();
    EXPECT_EQ(inventory.StartingAmmoForWeaponIndex(2), 4);
    EXPECT_TRUE(TestCommon().warnings.empty());

    // An unknown weapon is asked again, and warned of, every time.
    for (int ask = 0; ask < 2; ask++) {
        TestCommon().Clear();
        EXPECT_EQ(inventory.StartingAmmoForWeaponIndex(3), -1);
        EXPECT_TRUE(Warned("Unknown weapon '3'")) << ask;
    }
    // -1 in the cache means not answered yet, which is why the failed slot is looked up anew on
    // each call.
    EXPECT_EQ(inventory.startingAmmo[3], -1);
    // One below and one above the valid slots 0 to 15; both are refused before the arrays are
    // indexed.
    for (const int slot : {-1, 16}) EXPECT_EQ(inventory.StartingAmmoForWeaponIndex(slot), -1) << slot;

    decls.Clear();
    TestCommon().Clear();
    // A new inventory is needed because the first one holds slot 0 in its cache and would answer 1
    // without looking for the player definition.
    hxInventory noPlayer;
    EXPECT_EQ(noPlayer.StartingAmmoForWeaponIndex(0), -1);
    EXPECT_TRUE(Warned("Can't find player def"));
}

// Covers both directions, from name to number and from number to name. The editor flag is off
// here, so unknown names throw.
TEST_F(InventoryTest, AmmoTypesByNameAndWeapon) {
    hxInventory inventory;
    EXPECT_EQ(inventory.AmmoTypeForName("ammo_cells"), 3);
    EXPECT_EQ(inventory.AmmoTypeForName("AMMO_SHELLS"), 1);
    EXPECT_STREQ(inventory.AmmoTypeForWeaponDef("weapon_shotgun"), "ammo_shells");
    // A weapon without the ammoType key gives an empty name, not null and not an error.
    EXPECT_STREQ(inventory.AmmoTypeForWeaponDef("weapon_twice"), "");
    EXPECT_STREQ(wzWeapon::AmmoNameForType(3), "ammo_cells");
    // Null covers two cases: -1 and 16 lie outside the table, and 2 is inside it but has no name
    // in the list.
    for (const int type : {-1, 2, 16}) EXPECT_EQ(wzWeapon::AmmoNameForType(type), nullptr) << type;
    // A listed number outside the table names no type.
    decls.DefineEntity("ammo_types", {{"ammo_shells", "1"}, {"ammo_far", "16"}});
    // 16 is one past the last index, so a listed name fails like an unlisted one.
    EXPECT_THROW(inventory.AmmoTypeForName("ammo_far"), hxException);
    EXPECT_THROW(inventory.AmmoTypeForName("ammo_rockets"), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown ammo type 'ammo_rockets'"), std::string::npos);
    EXPECT_THROW(inventory.AmmoTypeForWeaponDef("weapon_none"), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Unknown weapon in decl 'weapon_none'"), std::string::npos);
}

// A negative count is endless: any use succeeds, the count stays and no time is stamped. Type 0 is
// not checked for enough rounds, so 0 - 1 leaves -1, and from there on it counts as endless too.
// Types outside the table are refused.
TEST_F(InventoryTest, UsingAmmo) {
    struct Case {
        // In the last row the amount is INT32_MIN, where 5 minus the amount exceeds the int range
        // and holds at INT32_MAX.
        int type, held, amount;
        bool used;
        int left;
        bool stamped;   // lastAmmoUseTime set to the game time
    } cases[] = {
        {1, 5, 2, true, 3, true},      {1, 1, 2, false, 1, false},   {1, 5, 0, true, 5, true},
        {1, 0, 0, true, 0, true},      {1, -1, 3, true, -1, false},  {1, -1, 0, true, -1, false},
        {0, 0, 1, true, -1, true},     {0, -2, 1, true, -2, false},  {16, 5, 1, false, 5, false},
        {-1, 5, 1, false, 5, false},   {0, 5, INT32_MIN, true, INT32_MAX, true},
    };
    // Different from 0, the value a fresh inventory starts with, so a stamp can be told from no
    // stamp.
    gameLocal.gameTime = 700;
    for (const Case& c : cases) {
        hxInventory inventory;
        // For a type outside the table slot 2 serves as a witness: it is filled with the held
        // count and must keep it.
        const int slot = c.type >= 0 && c.type < MAX_AMMO ? c.type : 2;
        inventory.ammo[slot] = c.held;
        EXPECT_EQ(inventory.UseAmmo(c.type, c.amount), c.used) << c.type << " " << c.held << " " << c.amount;
        EXPECT_EQ(inventory.ammo[slot], c.left) << c.type << " " << c.held << " " << c.amount;
        EXPECT_EQ(inventory.lastAmmoUseTime, c.stamped ? 700 : 0) << c.type << " " << c.held << " " << c.amount;
    }
}

// -1 means no limit and is given for type 0, a cost of 0 or a negative count. Otherwise the count
// is divided and rounded down, so 7 rounds at 2 per shot give 3. A type outside the table has 0
// shots.
TEST_F(InventoryTest, ShotsAvailable) {
    struct Case {
        int type, held, amount, shots;
    } cases[] = {
        {0, 9, 1, -1}, {1, 9, 0, -1}, {1, -1, 2, -1}, {1, 7, 2, 3}, {1, 1, 2, 0}, {16, 9, 1, 0}, {-1, 9, 1, 0},
    };
    for (const Case& c : cases) {
        hxInventory inventory;
        // The write is skipped for types outside the table, which have no array entry.
        if (c.type >= 0 && c.type < MAX_AMMO) inventory.ammo[c.type] = c.held;
        EXPECT_EQ(inventory.ShotsAvailable(c.type, c.amount), c.shots) << c.type << " " << c.held << " " << c.amount;
    }
}

TEST_F(InventoryTest, CarriedItemsAreCopiedAnnouncedAndFoundWithoutCase) {
    hxPlayer* player = Spawn<hxPlayer>();
    hxStateGui hud;
    player->hud = &hud;
    // The HUD receives the translated name while the item keeps its string key, so finding it
    // below needs "#STR_KEY" and not "Red Key".
    TestCommon().languageStrings["#str_key"] = "Red Key";
    hxDict key;
    key.Set("inv_name", "#str_key");
    key.Set("inv_icon", "guis/key");
    EXPECT_TRUE(player->GiveInventoryItem(&key));
    // Alters the caller's dictionary after the give. The search for "changed" further down must
    // fail, which shows that the item is a copy.
    key.Set("inv_name", "changed");
    EXPECT_STREQ(hud.StateText("itemtext"), "Red Key");
    EXPECT_STREQ(hud.StateText("itemicon"), "guis/key");
    EXPECT_EQ(hud.namedEvents, std::vector<std::string>{"itemPickup"});

    hxDict nameless;
    nameless.Set("model", "box");
    // An item without a name is accepted and kept, even though no search can reach it.
    EXPECT_TRUE(player->GiveInventoryItem(&nameless));
    // The HUD is a local object, so the pointer is dropped; the later gives also show that an item
    // can be taken without a HUD.
    player->hud = nullptr;
    EXPECT_EQ(player->inventory.items.Num(), 2);
    EXPECT_EQ(player->FindInventoryItem("#STR_KEY"), player->inventory.items[0]);
    EXPECT_EQ(player->FindInventoryItem("changed"), nullptr);
    // An item without a name is never found, not even by the empty name.
    EXPECT_EQ(player->FindInventoryItem(""), nullptr);

    // A spectator of a multiplayer game takes nothing; outside multiplayer it does.
    player->spectating = true;
    gameLocal.isMultiplayer = true;
    EXPECT_FALSE(player->GiveInventoryItem(&key));
    EXPECT_EQ(player->inventory.items.Num(), 2);
    gameLocal.isMultiplayer = false;
    // The flag for spectating is still set, so the match alone made the difference. This item
    // carries the name "changed".
    EXPECT_TRUE(player->GiveInventoryItem(&key));
    EXPECT_EQ(player->inventory.items.Num(), 3);

    // Removal goes by the stored pointer, so it must be one taken from the list.
    player->RemoveInventoryItem(player->inventory.items[0]);
    EXPECT_EQ(player->FindInventoryItem("#str_key"), nullptr);
    EXPECT_EQ(player->inventory.items.Num(), 2);
}

// The same weapon sits in slots 1 and 4 but just slot 4 is carried. SlotForWeapon looks among
// carried slots and gives 4, while SlotForWeaponDef takes the first slot naming the class and
// gives 1. Unlike ammunition and item names, the class name must match in case.
TEST_F(InventoryTest, WeaponSlotsByDefinitionName) {
    hxPlayer* player = Spawn<hxPlayer>({{"def_weapon1", "weapon_shotgun"}, {"def_weapon4", "weapon_shotgun"},
                                         {"def_weapon5", "weapon_rail"}});
    player->inventory.weapons = 1 << 4;
    struct Case {
        const char* name;
        int owned, any;
    } cases[] = {
        {"weapon_shotgun", 4, 1}, {"Weapon_Shotgun", -1, -1}, {"weapon_rail", -1, 5}, {nullptr, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player->SlotForWeapon(c.name), c.owned) << (c.name ? c.name : "null");
        EXPECT_EQ(player->SlotForWeaponDef(c.name), c.any) << (c.name ? c.name : "null");
    }

    const hxDecl* shotgun = player->WeaponDefForIndex(1);
    ASSERT_NE(shotgun, nullptr);
    EXPECT_STREQ(shotgun->GetName(), "weapon_shotgun");
    // The first lookup keeps its result in the slot's cache entry.
    EXPECT_EQ(player->weaponDefCache[1], shotgun);
    // Slot 0 has no key and slot 16 lies outside the table; both give null. A slot that names an
    // undefined class is an error instead, as slot 5 shows next.
    EXPECT_EQ(player->WeaponDefForIndex(0), nullptr);
    EXPECT_EQ(player->WeaponDefForIndex(16), nullptr);
    EXPECT_THROW(player->WeaponDefForIndex(5), hxException);
    EXPECT_NE(std::string(TestCommon().LastErrorText()).find("Could not find weapon definition 'weapon_rail'"),
              std::string::npos);

    player->currentWeapon = 1;
    EXPECT_STREQ(player->CurrentWeaponDefName(), "weapon_shotgun");
    // Modifications are added to the mask: 2 and then 4 leave 6. They also take the weapon out of
    // the hand, after which its name is an empty string.
    EXPECT_TRUE(player->GiveWeaponModsToCurrent(2));
    EXPECT_TRUE(player->GiveWeaponMods(1, 4));
    // A slot outside the table still answers true and changes nothing.
    EXPECT_TRUE(player->GiveWeaponMods(16, 4));
    EXPECT_EQ(player->inventory.weaponMods[1], 6);
    EXPECT_EQ(player->currentWeapon, -1);
    EXPECT_STREQ(player->CurrentWeaponDefName(), "");
}

// A trigger is stored when both names have text, so the empty and the null name add nothing. Equal
// pairs are not merged, which leaves two entries from four calls.
TEST_F(InventoryTest, LevelTriggersNeedBothNamesAndRepeat) {
    hxPlayer* player = Spawn<hxPlayer>();
    player->AddLevelTrigger("", "open");
    player->AddLevelTrigger("map2", nullptr);
    player->AddLevelTrigger("map2", "open");
    player->AddLevelTrigger("map2", "open");
    ASSERT_EQ(player->inventory.levelTriggers.Num(), 2);
    EXPECT_STREQ(player->inventory.levelTriggers[1].levelName.Text(), "map2");
    EXPECT_STREQ(player->inventory.levelTriggers[1].triggerName.Text(), "open");
    player->CountSecretArea();
    EXPECT_EQ(player->inventory.secretAreasFound, 1);
    // Spawning the player again starts a new inventory, so neither triggers nor the count of
    // secret areas survive it.
    player->Spawn();
    EXPECT_EQ(player->inventory.levelTriggers.Num(), 0);
    EXPECT_EQ(player->inventory.secretAreasFound, 0);
}

TEST_F(InventoryTest, PersistentKeysCarryTheInventoryToTheNextMap) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "2"}});
    hxInventory& inv = player->inventory;
    inv.armor = 25;
    inv.ammo[1] = 12;
    // -1 marks endless ammunition and must survive the trip through text unchanged.
    inv.ammo[3] = -1;
    inv.ammo[2] = 99;   // a type without a name carries nothing
    // 0x13 is slots 0, 1 and 4, which the dictionary holds in decimal as 19.
    inv.weapons = 0x13;
    inv.weaponMods[3] = 5;
    hxDict key;
    key.Set("inv_name", "Red Key");
    key.Set("model", "box");
    key.Set("inv_icon", "guis/key");
    // This item has no key beginning with "inv_". As those are the only item keys carried over, it
    // is left out and takes no index, and the card after it becomes item_1.
    hxDict plain;
    plain.Set("model", "crate");
    hxDict card;
    card.Set("inv_name", "Card");
    player->GiveInventoryItem(&key);
    player->GiveInventoryItem(&plain);
    player->GiveInventoryItem(&card);
    player->AddLevelTrigger("map2", "open");
    player->health = 64;
    player->currentWeapon = 4;

    // The dictionary is built from the player when it is asked for, so the fields have to be set
    // before this call. The spawn argument spawn_entnum makes this player client 2.
    const hxDict* info = gameLocal.GetClientPersistentInfo(2);
    ASSERT_NE(info, nullptr);
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"armor", "25"},
        {"ammo_none", "0"},
        {"ammo_shells", "12"},
        {"ammo_cells", "-1"},
        {"item_0 inv_name", "Red Key"},
        {"item_0 inv_icon", "guis/key"},
        {"item_1 inv_name", "Card"},
        {"items", "2"},
        {"weapon_bits", "19"},
        {"weapon_mods_0", "0"},
        {"weapon_mods_3", "5"},
        {"weapon_mods_15", "0"},
        {"levelTriggers", "1"},
        {"levelTrigger_Level_0", "map2"},
        {"levelTrigger_Trigger_0", "open"},
        {"health", "64"},
        {"current_weapon", "4"},
    };
    for (const auto& [name, value] : expected) {
        // Looks for the key itself, since GetString alone could not tell a missing key from an
        // empty value.
        ASSERT_NE(info->FindKey(name), nullptr) << name;
        EXPECT_STREQ(info->GetString(name), value) << name;
    }
    // 1 armor, 3 ammo names, 3 item keys, items, weapon_bits, 16 mods, 3 trigger keys, health, weapon.
    EXPECT_EQ(info->Count(), 30);

    // The next map's player reads them through its own client's dictionary, as Init does.
    hxPlayer* next = Spawn<hxPlayer>({{"spawn_entnum", "3"}});
    // The keys are copied to client 3 because restoring reads the entry of the player's own client
    // number.
    gameLocal.persistentInfo[3] = *info;
    next->RestorePersistentInfo();
    gameLocal.persistentInfo[3].Clear();
    EXPECT_EQ(next->inventory.armor, 25);
    EXPECT_EQ(next->inventory.ammo[1], 12);
    EXPECT_EQ(next->inventory.ammo[3], -1);
    // The 99 rounds of the nameless type had no key to travel under, so the new player has none.
    EXPECT_EQ(next->inventory.ammo[2], 0);
    EXPECT_EQ(next->inventory.weapons, 0x13);
    EXPECT_EQ(next->inventory.weaponMods[3], 5);
    EXPECT_EQ(next->health, 64);
    // The saved weapon is the one to raise; none is up until it is.
    EXPECT_EQ(next->idealWeapon, 4);
    EXPECT_EQ(next->currentWeapon, -1);
    ASSERT_EQ(next->inventory.items.Num(), 2);
    EXPECT_STREQ(next->inventory.items[0]->GetString("inv_icon"), "guis/key");
    EXPECT_EQ(next->FindInventoryItem("card"), next->inventory.items[1]);
    ASSERT_EQ(next->inventory.levelTriggers.Num(), 1);
    EXPECT_STREQ(next->inventory.levelTriggers[0].triggerName.Text(), "open");
}

TEST_F(InventoryTest, PersistentReaderTrustsNoCount) {
    // Counts far beyond the keys written are held to the dictionary's size (its 5 keys and the
    // player's own spawn arguments); every index within that has its entry, empty or not, so an
    // item stays at the index it was written under.
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    // A reference to the stored dictionary, so the keys below are what the restore reads.
    hxDict& info = gameLocal.persistentInfo[1];
    info.Set("items", "2000000000");
    info.Set("item_1 inv_name", "Card");
    info.Set("levelTriggers", "2000000000");
    info.Set("levelTrigger_Level_0", "map2");
    info.Set("current_weapon", "-1");
    player->RestorePersistentInfo();
    // Taken after the restore and before the dictionary is cleared. By then the spawn arguments
    // include the persistent keys, which makes their number the bound for both lists.
    const int keys = player->spawnArgs.Count();
    info.Clear();
    ASSERT_EQ(player->inventory.items.Num(), keys);
    EXPECT_EQ(player->inventory.items[0]->Count(), 0);
    EXPECT_STREQ(player->inventory.items[1]->GetString("inv_name"), "Card");
    for (int i = 2; i < keys; i++) EXPECT_EQ(player->inventory.items[i]->Count(), 0) << i;
    ASSERT_EQ(player->inventory.levelTriggers.Num(), keys);
    EXPECT_STREQ(player->inventory.levelTriggers[0].levelName.Text(), "map2");
    // The entry has a level name but no trigger name; the half that is missing becomes empty text
    // and the entry is kept.
    EXPECT_STREQ(player->inventory.levelTriggers[0].triggerName.Text(), "");
    EXPECT_STREQ(player->inventory.levelTriggers[1].levelName.Text(), "");
    EXPECT_EQ(player->idealWeapon, -1);
    EXPECT_EQ(player->currentWeapon, -1);
}

// Calls the reader directly, without a player. The dictionary has 6 keys, so the counts of 3 and 2
// are below the bound and are taken as written.
TEST_F(InventoryTest, PersistentItemsAndTriggersKeepTheirIndexesWhenOneIsMissing) {
    hxInventory inv;
    hxDict info;
    info.Set("items", "3");
    info.Set("item_0 inv_name", "Key");
    info.Set("item_2 inv_name", "Card");
    info.Set("levelTriggers", "2");
    info.Set("levelTrigger_Level_1", "map3");
    info.Set("levelTrigger_Trigger_1", "door");
    // Item 1 and trigger 0 have no keys. They become empty entries, since leaving them out would
    // move the card to index 1.
    inv.ReadPersistentInfo(info);
    ASSERT_EQ(inv.items.Num(), 3);
    EXPECT_STREQ(inv.items[0]->GetString("inv_name"), "Key");
    EXPECT_EQ(inv.items[1]->Count(), 0);
    EXPECT_STREQ(inv.items[2]->GetString("inv_name"), "Card");
    ASSERT_EQ(inv.levelTriggers.Num(), 2);
    EXPECT_STREQ(inv.levelTriggers[0].levelName.Text(), "");
    EXPECT_STREQ(inv.levelTriggers[0].triggerName.Text(), "");
    EXPECT_STREQ(inv.levelTriggers[1].levelName.Text(), "map3");
    EXPECT_STREQ(inv.levelTriggers[1].triggerName.Text(), "door");
}

// An inventory with every saved field distinct.
void Fill(hxInventory& inv) {
    inv.maxHealth = 100;
    inv.weapons = 0x0F;
    inv.powerups = 0x20;
    inv.armor = 30;
    inv.maxArmor = 125;
    // The ranges do not overlap: ammunition 10 to 25, clips 40 to 55, modifications 70 to 85, end
    // times from 9000. A swapped array or a shifted index therefore changes the bytes.
    for (int i = 0; i < 16; i++) {
        inv.ammo[i] = 10 + i;
        inv.clip[i] = 40 + i;
        inv.weaponMods[i] = 70 + i;
        inv.powerupEndTime[i] = 9000 + i;
    }
    inv.lastAmmoUseTime = 1234;
    inv.spareTime = 55;
    hxDict* item = new hxDict();
    item->Set("inv_name", "Red Key");
    inv.items.Append(item);
    // An empty dictionary is a valid item and must come back as one, so the list keeps its two
    // entries.
    inv.items.Append(new hxDict());
    inv.levelTriggers.Append({"map2", "open"});
    inv.spareCounters[0] = 4;
    inv.spareCounters[1] = 5;
    inv.spareCounters[2] = 6;
    inv.spareNamePairs.Append({"left", "right"});
    // In memory the order is title, text, screenshot; the record stores the three the other way
    // round.
    inv.objectives.Append({"Title", "Text", "shot.tga"});
    inv.secretAreasFound = 3;
}

// Checks the layout against a record written by hand and then the reader by saving what it
// restored. A round trip alone would pass if writer and reader changed their order together.
TEST_F(InventoryTest, SaveRecordFieldOrderAndRoundTrip) {
    hxInventory inv;
    Fill(inv);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { inv.Save(&save); });
    // The record as its readers expect it, written out item by item.
    const std::vector<uint8_t> expected = Saved([&](hxSaveGame& save) {
        // The order is maximum health, weapons, powerups, armour and maximum armour.
        for (const int value : {100, 0x0F, 0x20, 30, 125}) save.WriteInt(value);
        for (int i = 0; i < 16; i++) save.WriteInt(10 + i);
        // Clip and modifications alternate slot by slot, while ammunition and end times are each
        // written as one block.
        for (int i = 0; i < 16; i++) {
            save.WriteInt(40 + i);
            save.WriteInt(70 + i);
        }
        for (int i = 0; i < 16; i++) save.WriteInt(9000 + i);
        save.WriteInt(1234);
        save.WriteInt(55);
        // Each list is preceded by its count, which the reader needs before it can read the
        // entries.
        save.WriteInt(2);
        save.WriteDict(inv.items[0]);
        save.WriteDict(inv.items[1]);
        save.WriteInt(1);
        save.WriteString("map2");
        save.WriteString("open");
        for (const int value : {4, 5, 6}) save.WriteInt(value);
        save.WriteInt(1);
        save.WriteString("left");
        save.WriteString("right");
        save.WriteInt(1);
        save.WriteString("shot.tga");
        save.WriteString("Text");
        save.WriteString("Title");
        save.WriteInt(3);
        // The marker closes the record, and the reader uses it to notice that it has lost its
        // place.
        save.WriteSyncId();
    });
    EXPECT_EQ(bytes, expected);

    hxInventory back;
    // The bytes also hold what Saved writes after the inventory; restoring stops at the
    // inventory's own marker and leaves the rest unread.
    ASSERT_EQ(RestoreFrom(bytes, back), "");
    const std::vector<uint8_t> again = Saved([&](hxSaveGame& save) { back.Save(&save); });
    EXPECT_EQ(again, bytes);
    EXPECT_STREQ(back.objectives[0].screenshot.Text(), "shot.tga");
    EXPECT_STREQ(back.objectives[0].title.Text(), "Title");
    // The length is not in the file; the screen shows the text's.
    EXPECT_EQ(back.objectives[0].length, 4);
    EXPECT_STREQ(back.items[0]->GetString("inv_name"), "Red Key");
    // The caches are not saved: they fill again on first use.
    EXPECT_EQ(back.startingAmmo[1], -1);
    EXPECT_EQ(back.ammoIndex[1], -1);
}

TEST_F(InventoryTest, ClearingEmptiesEveryList) {
    hxInventory inv;
    Fill(inv);
    // Fill leaves these lists alone because they are not part of the save record, so each needs an
    // entry before clearing can prove anything.
    for (hxList<hxStr>& names : inv.nameLists) names.Append("seen");
    inv.Clear();
    for (const hxList<hxStr>& names : inv.nameLists) EXPECT_EQ(names.Num(), 0);
    EXPECT_EQ(inv.items.Num(), 0);
    EXPECT_EQ(inv.levelTriggers.Num(), 0);
    EXPECT_EQ(inv.spareNamePairs.Num(), 0);
    EXPECT_EQ(inv.objectives.Num(), 0);
    EXPECT_EQ(inv.weapons, 0);
}

// Each row damages one place in a good record and names the error expected for it. The record is
// first cut back to the inventory's own bytes, so its last four are the marker.
TEST_F(InventoryTest, DamagedSaveRecordsAreRefused) {
    hxInventory inv;
    Fill(inv);
    std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { inv.Save(&save); });
    // The writer closes with the records that follow the objects; only the inventory's stays.
    bytes.resize(bytes.size() - Saved([](hxSaveGame&) {}).size());
    // Byte offset of the item count: five ints, 16 ammo, 32 clip/mod, 16 end times, two ints.
    constexpr size_t ITEM_COUNT_AT = (5 + 16 + 32 + 16 + 2) * 4;
    // Returns a changed copy and leaves the good record for the next row. The value is written
    // lowest byte first, as the record stores its ints.
    auto withInt = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> changed = bytes;
        for (int i = 0; i < 4; i++) changed[at + i] = uint8_t(value >> (8 * i));
        return changed;
    };
    // The item count lies at 71 * 4 = 284. Cutting at 286 splits the count itself, and cutting at
    // 308 ends the data 20 bytes into the first item. 0xFFFFFFFF is read as a signed -1, so both a
    // negative and an enormous count are refused as counts, before any item is read.
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        const char* error;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3), "unexpected end of file"},
        {"cut in the counts", std::vector<uint8_t>(bytes.begin(), bytes.begin() + ITEM_COUNT_AT + 2),
         "unexpected end of file"},
        // The item being read when the error comes is freed, not leaked.
        {"cut in an item", std::vector<uint8_t>(bytes.begin(), bytes.begin() + ITEM_COUNT_AT + 4 + 20),
         "unexpected end of file"},
        {"huge item count", withInt(ITEM_COUNT_AT, 0x7FFFFFFF), "invalid count 2147483647"},
        {"negative item count", withInt(ITEM_COUNT_AT, 0xFFFFFFFF), "invalid count -1"},
        {"wrong marker", withInt(bytes.size() - 4, 0), "hxInventory::Restore"},
    };
    for (const Case& c : cases) {
        // Each row restores into a new inventory, so nothing left by a failed attempt reaches the
        // next one.
        hxInventory back;
        const std::string error = RestoreFrom(c.data, back);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace

// A life's limits come with its inventory: the definition's keys, else 100 health, 50 armour and
// a limit of 100, so a player outside a match can take health and armour at all.
TEST_F(InventoryTest, ThePersistentReaderSetsTheLimitsAndTheStartingArmour) {
    // The first row has no keys and shows the defaults. In the second, "armor" is present with the
    // value 0 and must give 0, so the default of 50 stands for a missing key and not for a zero.
    const struct {
        std::vector<std::pair<const char*, const char*>> keys;
        int maxHealth, armor, maxArmor;
    } cases[] = {{{}, 100, 50, 100},
                 {{{"maxhealth", "150"}, {"armor", "0"}, {"maxarmor", "200"}}, 150, 0, 200}};
    for (const auto& c : cases) {
        hxInventory inv;
        hxDict info;
        for (const auto& [key, value] : c.keys) info.Set(key, value);
        inv.ReadPersistentInfo(info);
        EXPECT_EQ(inv.maxHealth, c.maxHealth);
        EXPECT_EQ(inv.armor, c.armor);
        EXPECT_EQ(inv.maxArmor, c.maxArmor);
    }
    // The same keys work as the player's spawn arguments: with a limit of 120, 60 + 25 = 85 fits
    // in full.
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "1"}, {"maxhealth", "120"}});
    player->RestorePersistentInfo();
    EXPECT_EQ(player->inventory.maxHealth, 120);
    player->health = 60;
    EXPECT_TRUE(player->Give("health", "25"));
    EXPECT_EQ(player->health, 85);
}
