// Buy-mode cash: the credit limits and when the buy menu is refreshed, the whole credits of a
// balance out of the int range, prices, each item's buy status, and the purchase on the server
// with its team boosts.
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/player/Player.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/matchmod/TestMaps.h"

#include <climits>
#include <string>
#include <utility>

namespace {

// The numbers ItemBuyStatus answers with, compared as plain ints in the tables below. CanBuyItem
// must agree with them: it is true for BUY_NOW and false for the other three.
enum { BUY_NOW = 0, UNAVAILABLE = 1, OWNED = 2, TOO_EXPENSIVE = 3 };

// Puts the game into a server's team match (type 3) with known credit limits, prices and
// ammunition types, and hands out players through Buyer. Nearly all of this is global state in
// gameLocal, its match, the cvars and decls, so a test that adds a server key or changes a role
// puts it back itself, and TearDown undoes what SetUp wrote.
class PlayerCashTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        gameLocal.gameType = 3;
        // The limits are text in the server info. Tests that need others overwrite these keys
        // before they touch any cash, and TearDown deletes them.
        gameLocal.serverInfo.Set("si_buyModeMinCredits", "0");
        gameLocal.serverInfo.Set("si_buyModeMaxCredits", "25000");
        gameLocal.serverInfo.Set("si_buyModeStartingCredits", "1000");
        // weapon_railgun is absent, and the unpriced cases rely on that: adding it here would turn
        // their 99999 into a real price.
        decls.DefineEntity("ItemCostConstants", {{"item_armor_small", "400"},
                                                 {"item_armor_large", "800"},
                                                 {"ammorefill", "300"},
                                                 {"weapon_rocketlauncher", "1500"},
                                                 {"weapon_shotgun", "500"},
                                                 {"ammo_regen", "1000"},
                                                 {"health_regen", "1000"},
                                                 {"damage_boost", "1000"}});
        // The values are indexes into inventory.ammo: shells are counted in ammo[1] and rockets in
        // ammo[2], which is where Buyer puts 50 and 20.
        decls.DefineEntity("ammo_types", {{"ammo_none", "0"}, {"ammo_shells", "1"}, {"ammo_rockets", "2"}});
        decls.DefineEntity("weapon_rocketlauncher", {});
        decls.DefineEntity("weapon_shotgun", {});
        // The match belongs to gameLocal and outlives a single test, so boosts sold by an earlier
        // one are emptied here. The team boost test expects powerup 0 in each slot of the other
        // team.
        for (auto& team : Match().teamPowerups) {
            for (auto& slot : team) slot = {};
        }
        // The match's counter is not reset, just remembered. Refreshes() answers the difference,
        // so a test sees the refreshes since this point or since it last stored the counter
        // itself.
        refreshes = Match().buyMenuRefreshes;
        // Drops the text printed so far, so the purchase messages searched for later come from the
        // test itself.
        TestCommon().Clear();
    }
    void TearDown() override {
        for (const char* key : {"si_buyModeMinCredits", "si_buyModeMaxCredits", "si_buyModeStartingCredits"}) {
            gameLocal.serverInfo.Delete(key);
        }
        for (auto& team : Match().teamPowerups) {
            for (auto& slot : team) slot = {};
        }
        // The purchase test raises this to 1.
        developer.SetInteger(0);
        gameLocal.gameType = 0;
        while (hxEntity* entity = gameLocal.spawnedEntities.First()) delete entity;
        PlayerFixture::TearDown();
    }
    // A living player of the slot carrying the rocket launcher of slot 1, with full ammunition.
    hxPlayer* Buyer(int slot, float cash, int team = 0) {
        // Each slot stands 100 units further along x, slot 2 at x = 200, so buyers of different
        // slots get different places.
        hxPlayer* player = SpawnPlayer(hxVec3(float(slot) * 100.0f, 0.0f, 1.0f), slot);
        if (player == nullptr) return nullptr;
        player->spawnArgs.Set("def_weapon0", "weapon_shotgun");
        player->spawnArgs.Set("def_weapon1", "weapon_rocketlauncher");
        player->spawnArgs.Set("max_ammo_shells", "50");
        player->spawnArgs.Set("max_ammo_rockets", "20");
        // Bit n stands for the weapon of def_weapon<n>. Bit 1 is the rocket launcher, and bit 0
        // stays clear, so the shotgun is still for sale.
        player->inventory.weapons = 1 << 1;
        // Every type is zeroed before the two named ones are filled. A leftover count in a type
        // without a maximum would keep the refill buyable and upset the "everything full" cases.
        for (int32_t& count : player->inventory.ammo) count = 0;
        player->inventory.ammo[1] = 50;
        player->inventory.ammo[2] = 20;
        player->inventory.armor = 0;
        player->inventory.powerups = 0;
        player->buyCarryOver = 0;
        player->team = team;
        // Written straight to the field, so the starting balance is exactly the one asked for,
        // without the limits that GiveCash and SetCash apply.
        player->cash = cash;
        return player;
    }
    hxMultiplayerGame& Match() { return gameLocal.multiplayerGame; }
    int Refreshes() { return Match().buyMenuRefreshes - refreshes; }

    int refreshes = 0;
};

}  // namespace

// Both ways of changing a balance, GiveCash with an amount and SetCash with the sum, must end at
// the same limited value. The minimum is applied before the maximum: with limits 500 and 100, a
// balance of 1000 passes the minimum and is then cut to 100. The other order would give 500.
TEST_F(PlayerCashTest, GivenCashStaysWithinTheLimitsTheMaximumWinning) {
    struct Case {
        const char* minimum;
        const char* maximum;
        float start;
        float amount;
        float expected;
    };
    const Case cases[] = {
        {"0", "25000", 1000.0f, 30000.0f, 25000.0f},
        {"0", "25000", 1000.0f, -5000.0f, 0.0f},
        {"0", "25000", 1000.0f, 250.0f, 1250.0f},
        {"500", "100", 1000.0f, 0.0f, 100.0f},   // crossed limits
        {nullptr, nullptr, 1000.0f, 30000.0f, 25000.0f},   // missing: the defaults 0..25000
        {nullptr, nullptr, 1000.0f, -5000.0f, 0.0f},
    };
    hxPlayer* player = Buyer(0, 0.0f);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minimum ? c.minimum : "-") + ".." + (c.maximum ? c.maximum : "-") + " + " +
                     std::to_string(c.amount));
        // The server info keeps its keys from one case to the next, so both are written each time.
        // A null deletes the key instead of setting an empty text, which is how the default limits
        // are reached.
        for (const auto& [key, value] : {std::pair{"si_buyModeMinCredits", c.minimum}, {"si_buyModeMaxCredits", c.maximum}}) {
            if (value != nullptr) gameLocal.serverInfo.Set(key, value);
            else gameLocal.serverInfo.Delete(key);
        }
        // GiveCash adds to what is there, so the balance is put back to the start before each
        // case.
        player->cash = c.start;
        player->GiveCash(c.amount);
        EXPECT_FLOAT_EQ(player->cash, c.expected);
        player->SetCash(c.start + c.amount);
        EXPECT_FLOAT_EQ(player->cash, c.expected);
    }
}

// The refresh hangs on the truncated balance, not on the float. From 10.0, the first half credit
// gives 10.5, still 10 whole credits and no refresh; the second gives 11.0 and one refresh.
TEST_F(PlayerCashTest, OnlyAChangeOfWholeCreditsRefreshesTheBuyMenu) {
    hxPlayer* player = Buyer(0, 10.0f);
    ASSERT_NE(player, nullptr);
    player->GiveCash(0.5f);
    EXPECT_EQ(player->WholeCash(), 10);
    EXPECT_EQ(Refreshes(), 0);
    player->GiveCash(0.5f);
    EXPECT_EQ(player->WholeCash(), 11);
    EXPECT_EQ(Refreshes(), 1);
    // Setting the balance refreshes nothing.
    player->SetCash(400.0f);
    EXPECT_EQ(Refreshes(), 1);
}

TEST_F(PlayerCashTest, WholeCreditsOutsideTheIntRangeAreClampedBeforeTruncation) {
    hxPlayer* player = Buyer(0, 0.0f);
    ASSERT_NE(player, nullptr);
    // Converting a float outside the int range is undefined in C++, so the clamp has to come
    // before the cast. 2147483648 is 2^31, one more than INT32_MAX, and is clamped; 2147483520 is
    // the next float below it and must come through unchanged. Inside the range the fraction is
    // cut towards zero, so -7.9 becomes -7 and not -8.
    const struct {
        float cash;
        int32_t whole;
    } cases[] = {{3.0e9f, INT32_MAX}, {-3.0e9f, INT32_MIN}, {2147483648.0f, INT32_MAX}, {2147483520.0f, 2147483520}, {-7.9f, -7}, {12.9f, 12}};
    for (const auto& c : cases) {
        // Assigned directly, since GiveCash and SetCash would pull these values into 0..25000
        // before WholeCash saw them.
        player->cash = c.cash;
        EXPECT_EQ(player->WholeCash(), c.whole) << c.cash;
    }
}

TEST_F(PlayerCashTest, PricesComeFromTheCostDefinition) {
    hxPlayer* player = Buyer(0, 0.0f);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->ItemCost("item_armor_large"), 800);
    // The price of an unlisted item lies far above the maximum of 25000 credits, so a missing
    // entry makes an item too expensive instead of free. A null name gets the same answer.
    EXPECT_EQ(player->ItemCost("weapon_railgun"), 99999);   // not on the list
    EXPECT_EQ(player->ItemCost(nullptr), 99999);
}

// The default data prices every item of the buy menu, so a buying game can be played with it;
// a player's starting credits buy a weapon and armour.
TEST_F(PlayerCashTest, TheDefaultDataPricesEveryItemOfTheBuyMenu) {
    // Takes the quoted key and value pairs out of the body of the price definition in the staged
    // def/ctf.def. An empty list would make each item cost 99999, so it is refused at once, before
    // the loop reports every item.
    const TestMapPairs prices = QuotedPairs(DeclBody(StagedPakText("def/ctf.def"), "entityDef ItemCostConstants"));
    ASSERT_FALSE(prices.empty());
    // Uses the name of the fixture's own price list, the one ItemCost looks up, so the prices
    // checked below are those of the staged data.
    decls.DefineEntity("ItemCostConstants", prices);
    hxPlayer* player = Buyer(0, 1000.0f);
    ASSERT_NE(player, nullptr);
    for (const char* item : {"weapon_shotgun", "weapon_hyperblaster", "weapon_grenadelauncher", "weapon_nailgun",
                             "weapon_rocketlauncher", "weapon_railgun", "weapon_lightninggun", "weapon_napalmgun",
                             "item_armor_small", "item_armor_large", "ammorefill", "ammo_regen", "health_regen",
                             "damage_boost"}) {
        const int price = player->ItemCost(item);
        EXPECT_GT(price, 0) << item;
        // This bound also catches an item the data leaves out, because its price would be 99999.
        EXPECT_LE(price, 25000) << item;   // within the default credit limit
    }
    // 1000 is the fixture's si_buyModeStartingCredits, and the buyer's cash here.
    EXPECT_LE(player->ItemCost("weapon_shotgun") + player->ItemCost("item_armor_small"), 1000);
    EXPECT_EQ(player->ItemBuyStatus("weapon_shotgun"), BUY_NOW);
}

TEST_F(PlayerCashTest, TheBuyStatusOfEachItem) {
    struct Case {
        const char* what;
        const char* item;
        int armor;
        int carryOver;
        bool scout;
        float cash;
        int status;
    };
    // In carryOver, bit 28 is the heavy armour, bit 29 the light armour and bit 30 the refill,
    // each bought while dead. A pending light armour does not block the heavy one. Full armour is
    // decided before the scout rule: 200 armour under scout answers OWNED, while 0 armour under
    // scout answers UNAVAILABLE. A balance just short of the price is not rounded up, so 499.5
    // does not buy the shotgun for 500.
    const Case cases[] = {
        {"armour 190 is full", "item_armor_small", 190, 0, false, 5000, OWNED},
        {"armour 189 is buyable", "item_armor_small", 189, 0, false, 5000, BUY_NOW},
        {"armour 189, too few credits", "item_armor_small", 189, 0, false, 399.9f, TOO_EXPENSIVE},
        {"light armour bought while dead", "item_armor_small", 0, 1 << 29, false, 5000, OWNED},
        {"light armour under scout", "item_armor_small", 0, 0, true, 5000, UNAVAILABLE},
        {"heavy armour bought while dead", "item_armor_large", 0, 1 << 28, false, 5000, OWNED},
        {"heavy armour, the light one pending", "item_armor_large", 0, 1 << 29, false, 5000, BUY_NOW},
        {"heavy armour over 189", "item_armor_large", 200, 0, true, 5000, OWNED},
        {"refill bought while dead", "ammorefill", 0, 1 << 30, false, 5000, OWNED},
        {"refill, everything full", "ammorefill", 0, 0, false, 5000, UNAVAILABLE},
        {"carried weapon", "weapon_rocketlauncher", 0, 0, false, 5000, OWNED},
        {"weapon not carried", "weapon_shotgun", 0, 0, false, 5000, BUY_NOW},
        {"weapon not carried, 499 credits", "weapon_shotgun", 0, 0, false, 499.5f, TOO_EXPENSIVE},
        // Ownership compares the exact name; the price list is found whatever the case.
        {"weapon names are case-sensitive", "Weapon_Rocketlauncher", 0, 0, false, 5000, BUY_NOW},
        {"unpriced", "weapon_railgun", 0, 0, false, 25000, TOO_EXPENSIVE},
        {"not implemented", "notimplemented", 0, 0, false, 5000, UNAVAILABLE},
        {"weapon modification", "wpmod_railgun", 0, 0, false, 5000, UNAVAILABLE},
        {"armour regeneration", "fc_armor_regen", 0, 0, false, 5000, UNAVAILABLE},
    };
    hxPlayer* player = Buyer(0, 0.0f);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One player serves all the cases, so each of the four inputs is written every time. A
        // carry-over bit left from the case before would change the next answer.
        player->inventory.armor = c.armor;
        player->buyCarryOver = c.carryOver;
        // Bit 10 of powerups is the scout powerup.
        player->inventory.powerups = c.scout ? 1 << 10 : 0;
        player->cash = c.cash;
        EXPECT_EQ(player->ItemBuyStatus(c.item), c.status);
        EXPECT_EQ(player->CanBuyItem(c.item), c.status == BUY_NOW);
    }
}

// Full means equal to the maximum for every type, not at least the maximum. With 51 shells of 50
// the types no longer all match, so the refill is still sold. A type without a maximum counts as
// having 0, so holding 3 of it has the same effect.
TEST_F(PlayerCashTest, TheRefillStaysBuyableUnlessEveryTypeIsExactlyFull) {
    struct Case {
        const char* what;
        int shells;
        int rockets;
        int unnamed;
        int status;
    };
    const Case cases[] = {
        {"all full", 50, 20, 0, UNAVAILABLE},
        {"one short", 49, 20, 0, BUY_NOW},
        {"one above its maximum", 51, 20, 0, BUY_NOW},
        {"a type without a maximum holds some", 50, 20, 3, BUY_NOW},
    };
    hxPlayer* player = Buyer(0, 1000.0f);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->inventory.ammo[1] = c.shells;
        player->inventory.ammo[2] = c.rockets;
        // Index 9 has no name in the fixture's ammo_types, so no max_ammo key can apply to it.
        player->inventory.ammo[9] = c.unnamed;
        EXPECT_EQ(player->ItemBuyStatus("ammorefill"), c.status);
    }
}

TEST_F(PlayerCashTest, TeamBoostsAreForSaleOnlyInTeamGames) {
    struct Case {
        int gameType;
        float cash;
        int status;
    };
    // Types 3 and 4 sell boosts. The refusals in the other types come with 5000 credits against a
    // price of 1000, so they cannot be due to the price; 999 credits in type 3 show the price
    // check on its own.
    const Case cases[] = {
        {1, 5000, UNAVAILABLE}, {2, 5000, UNAVAILABLE}, {5, 5000, UNAVAILABLE}, {6, 5000, UNAVAILABLE},
        {7, 5000, UNAVAILABLE}, {3, 5000, BUY_NOW},     {3, 999, TOO_EXPENSIVE}, {4, 5000, BUY_NOW},
    };
    hxPlayer* player = Buyer(0, 0.0f);
    ASSERT_NE(player, nullptr);
    for (const Case& c : cases) {
        gameLocal.gameType = c.gameType;
        player->cash = c.cash;
        for (const char* boost : {"ammo_regen", "health_regen", "damage_boost"}) {
            EXPECT_EQ(player->ItemBuyStatus(boost), c.status) << boost << " in game type " << c.gameType;
        }
    }
}

TEST_F(PlayerCashTest, ThePurchaseTakesThePriceWithoutLimitsAndOnlyOnTheServer) {
    // Developer output is turned on for the two purchase messages looked for below.
    developer.SetInteger(1);
    gameLocal.userInfo[0].Set("ui_name", "Kade");
    // With this minimum, a purchase that went through SetCash would end at 800. The price is taken
    // off directly instead: 1000 - 400 = 600.
    gameLocal.serverInfo.Set("si_buyModeMinCredits", "800");
    hxPlayer* player = Buyer(0, 1000.0f);
    ASSERT_NE(player, nullptr);

    EXPECT_TRUE(player->AttemptToBuyItem("item_armor_small"));
    EXPECT_FLOAT_EQ(player->cash, 600.0f);   // below the minimum
    EXPECT_EQ(Refreshes(), 1);
    // The message before the sale gives the old balance and the one after it the new balance, so
    // their order around the subtraction matters. Both name the player by ui_name from his user
    // info.
    EXPECT_NE(TestCommon().printed.find(
                  "Player Kade about to buy item item_armor_small; player has 1000 (1000) credits, cost is 400\n"),
              std::string::npos);
    EXPECT_NE(TestCommon().printed.find(
                  "Player Kade just bought item item_armor_small; player now has 600 (600) credits, cost was 400\n"),
              std::string::npos);

    // Whatever the client's menu showed, the server's own status decides.
    const struct {
        const char* what;
        const char* item;
        bool client;
    } refused[] = {
        {"not enough credits", "item_armor_large", false},
        {"carried", "weapon_rocketlauncher", false},
        {"not for sale here", "notimplemented", false},
        {"no name", nullptr, false},
        {"on a client", "ammorefill", true},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        // Leaves room for shells, 10 of 50, and the refill's 300 is within the 600 credits left.
        // The refusal on a client is therefore due to the client role and not to full ammunition
        // or the price.
        player->inventory.ammo[1] = 10;
        gameLocal.isClient = r.client;
        gameLocal.isServer = !r.client;
        EXPECT_FALSE(player->AttemptToBuyItem(r.item));
        EXPECT_FLOAT_EQ(player->cash, 600.0f);
        // Still the one refresh of the armour bought above; a refused purchase adds none.
        EXPECT_EQ(Refreshes(), 1);
    }
    // The last case left the game in the client's role, so the server's role is put back before
    // teardown.
    gameLocal.isClient = false;
    gameLocal.isServer = true;
    gameLocal.userInfo[0].Clear();
}

TEST_F(PlayerCashTest, ABuyingImpulseBuysItsItemOnlyWhileTheMatchSells) {
    // Buying needs two switches: this server setting and the match's buyingActive, which the test
    // turns off and on.
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    hxPlayer* player = Buyer(0, 1000.0f);
    ASSERT_NE(player, nullptr);
    player->spectating = false;
    // A client's impulse at any time: outside buying time nothing is sold.
    Match().buyingActive = false;
    // The buyer could afford the shotgun and does not carry it, so buyingActive alone stops this
    // sale. The same impulse succeeds once it is on.
    player->PerformImpulse(100);
    EXPECT_FLOAT_EQ(player->cash, 1000.0f);
    EXPECT_EQ(player->inventory.weapons & 1, 0);

    Match().buyingActive = true;
    player->PerformImpulse(100);   // "weapon_shotgun"
    // 1000 - 500 for the shotgun, whose bit 0 is now set in weapons.
    EXPECT_FLOAT_EQ(player->cash, 500.0f);
    EXPECT_NE(player->inventory.weapons & 1, 0);
    // Owned now: a second impulse takes nothing.
    player->PerformImpulse(100);
    EXPECT_FLOAT_EQ(player->cash, 500.0f);
    // Too dear, and a number without an item.
    player->PerformImpulse(105);   // "weapon_rocketlauncher", 1500
    player->PerformImpulse(108);
    EXPECT_FLOAT_EQ(player->cash, 500.0f);
    // The buy command's name for it reaches the same sale.
    player->BuyItemByName("ITEM_ARMOR_SMALL");
    EXPECT_FLOAT_EQ(player->cash, 100.0f);
    Match().buyingActive = false;
    gameLocal.serverInfo.Delete("si_isBuyingEnabled");
}

TEST_F(PlayerCashTest, TheBuyCommandWithANameOfNoItemSelectsSlotZeroWhileTheMatchSells) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    hxPlayer* player = Buyer(0, 1000.0f);
    ASSERT_NE(player, nullptr);
    player->spectating = false;
    // Both weapons are carried and slot 1 is selected, so the switch to slot 0 can be seen and is
    // not refused for want of the weapon.
    player->inventory.weapons = (1 << 0) | (1 << 1);
    player->idealWeapon = 1;
    Match().buyingActive = false;
    // While nothing is sold, the unknown name does not reach impulse 0 either, and the selection
    // stays.
    player->BuyItemByName("no_such_item");
    EXPECT_EQ(player->idealWeapon, 1);
    // A name of no item runs impulse 0, the first slot, and takes nothing.
    Match().buyingActive = true;
    player->BuyItemByName("no_such_item");
    EXPECT_EQ(player->idealWeapon, 0);
    EXPECT_FLOAT_EQ(player->cash, 1000.0f);
    Match().buyingActive = false;
    gameLocal.serverInfo.Delete("si_isBuyingEnabled");
}

TEST_F(PlayerCashTest, ARespawnInABuyingGameKeepsTheWeaponsCarriedWithTheirStartingAmmunition) {
    gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
    // The fixture's weapon_rocketlauncher is defined without keys, so the 5 rockets expected below
    // come from weapon_launcher, which player_marine names for slot 1.
    decls.DefineEntity("player_marine", {{"def_weapon0", "weapon_shotgun"}, {"def_weapon1", "weapon_launcher"}});
    decls.DefineEntity("weapon_launcher", {{"ammoType", "ammo_rockets"}, {"inv_start_ammo_rockets", "5"}});
    hxPlayer* player = Buyer(0, 1000.0f);
    ASSERT_NE(player, nullptr);
    player->spectating = false;
    // Died holding the launcher, with the light armour bought while dead.
    player->buyCarryOver = 1 << 29;
    player->inventory.weapons = 1 << 1;
    // Buyer gave 20 rockets. Starting from 0 shows that the respawn hands out the launcher's
    // starting ammunition.
    player->inventory.ammo[2] = 0;
    player->SpawnAt(hxVec3(0.0f, 0.0f, 1.0f), hxAngles(0.0f, 0.0f, 0.0f));
    EXPECT_NE(player->inventory.weapons & (1 << 1), 0);
    EXPECT_EQ(player->inventory.ammo[2], 5);
    // The armour was handed out with the spawn; the weapon stays carried over.
    EXPECT_EQ(player->buyCarryOver & (1 << 29), 0);
    // Weapons use the low bits of the same mask as the items bought while dead. Just bit 29 was
    // set before the spawn, so bit 1 was added by it.
    EXPECT_NE(player->buyCarryOver & (1 << 1), 0);
    gameLocal.serverInfo.Delete("si_isBuyingEnabled");
}

TEST_F(PlayerCashTest, ATeamBoostGoesToEveryPlayerOfTheBuyersTeam) {
    hxPlayer* buyer = Buyer(0, 1500.0f, 1);
    hxPlayer* mate = Buyer(1, 0.0f, 1);
    hxPlayer* opponent = Buyer(2, 0.0f, 0);
    ASSERT_NE(opponent, nullptr);
    // The bit is set without an end time. The check of powerupEndTime below therefore shows that
    // the boost was given anew and not skipped because he already held it.
    mate->inventory.powerups = 1 << 15;   // held already: given again
    // Covers slots 0 to 2, the opponent's included, so he is left out for his team and not for his
    // slot number.
    gameLocal.numClients = 3;

    EXPECT_TRUE(buyer->AttemptToBuyItem("damage_boost"));
    EXPECT_FLOAT_EQ(buyer->cash, 500.0f);
    // Unlike the armour purchase, a team boost leaves the refresh counter as it was.
    EXPECT_EQ(Refreshes(), 0);
    bool inTable = false;
    // Which slot of the team's table takes the boost is left open; any slot with powerup 15 and
    // 30000 ms will do.
    for (const auto& slot : Match().teamPowerups[1]) inTable = inTable || (slot.powerup == 15 && slot.remainingTime == 30000);
    EXPECT_TRUE(inTable);
    for (const auto& slot : Match().teamPowerups[0]) EXPECT_EQ(slot.powerup, 0);
    EXPECT_NE(buyer->inventory.powerups & (1 << 15), 0);
    EXPECT_NE(mate->inventory.powerups & (1 << 15), 0);
    EXPECT_EQ(mate->inventory.powerupEndTime[15], gameLocal.gameTime + 30000);
    EXPECT_EQ(opponent->inventory.powerups & (1 << 15), 0);
}

// A death changes what the dead player may buy (armour gone, weapons carried over), so it
// refreshes the buy menu in a buying game even when no award changes any cash.
TEST_F(PlayerCashTest, APlayerKilledRefreshesTheBuyMenuWhileBuyingIsOn) {
    const struct {
        const char* buying;
        int refreshes;
    } cases[] = {{"1", 1}, {"0", 0}};
    // The match's state for the fixture's team game.
    gameLocal.serverInfo.Set("si_gameType", "Team DM");
    Match().SetGameType();
    ASSERT_EQ(gameLocal.gameType, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buying);
        gameLocal.serverInfo.Set("si_isBuyingEnabled", c.buying);
        hxPlayer* victim = Buyer(0, 1000.0f, 0);
        hxPlayer* killer = Buyer(1, 1000.0f, 0);   // a team mate, whose kill pays nothing here
        ASSERT_NE(killer, nullptr);
        victim->health = 0;
        // Taken again after both players have spawned, so that the refresh counted comes from
        // OnKilled.
        refreshes = Match().buyMenuRefreshes;
        victim->OnKilled(killer, killer, 100, hxVec3(1.0f, 0.0f, 0.0f), 0);
        EXPECT_FLOAT_EQ(killer->cash, 1000.0f);
        EXPECT_EQ(Refreshes(), c.refreshes);
        // Both players go at the end of each round, because the next round spawns into slots 0 and
        // 1 again.
        delete killer;
        delete victim;
    }
    for (const char* key : {"si_isBuyingEnabled", "si_gameType", "si_entityFilter"}) gameLocal.serverInfo.Delete(key);
    Match().Shutdown();
}

// The flag-carrier award goes to a killer of the other side in every flag game, the ones
// without team play included, and never to a team mate or the carrier himself.
TEST_F(PlayerCashTest, TheFlagCarrierAwardGoesOnlyToAKillerOfTheOtherTeam) {
    decls.DefineEntity("BuyingGameBalanceConstants", {{"playerCashAward_killingOpponentFlagCarrier", "150"}});
    constexpr int ONE_FLAG = 6;
    // The carrier is of team 0 throughout, so killerTeam 1 is an opponent. Types 7 and 4 pay the
    // 150 for an opponent and nothing for a team mate. Type 3 pays nothing even for an opponent,
    // and a carrier who kills himself gets nothing.
    const struct {
        int gameType;
        int killerTeam;
        bool self;
        float killerCash;
    } cases[] = {
        {7, 1, false, 150.0f}, {7, 0, false, 0.0f}, {4, 1, false, 150.0f}, {4, 0, false, 0.0f},
        {5, 0, true, 0.0f},    {3, 1, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gameType) + " " + std::to_string(c.killerTeam) + (c.self ? " self" : ""));
        gameLocal.gameType = c.gameType;
        hxPlayer* carrier = Buyer(0, 0.0f, 0);
        // In the self case killer and carrier are the same object, so the killer is deleted
        // separately only when they differ.
        hxPlayer* killer = c.self ? carrier : Buyer(1, 0.0f, c.killerTeam);
        ASSERT_NE(killer, nullptr);
        carrier->inventory.powerups = 1 << ONE_FLAG;
        carrier->DropCarriedFlag(killer, killer);
        EXPECT_FLOAT_EQ(killer->cash, c.killerCash);
        if (killer != carrier) delete killer;
        delete carrier;
    }
}
