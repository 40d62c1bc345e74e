// The end-of-game summary rows, highlights, selections and winner event, and the buy menu state.
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/StatManager.h"
#include "tests/matchmod/mp/MatchScreenFixture.h"

#include <string>
#include <vector>

namespace {

// Drives the match object's summary screen and buy menu, then reads back the keys and named events
// they leave in GUI state. A test builds players with Ranked, sets the globals it depends on,
// calls UpdateSummary, BuildSummaryRow, StartMenu or RefreshBuyMenu, and compares through Text,
// Int and Has. Player statistics live in the global statManager, so SummaryTest writes them
// through Shots and wipes them afterwards. BuyMenuTest prepares one player with cash and a price
// table before its tests run.
class SummaryTest : public MatchScreenFixture {
protected:
    // Statistics are reset before the base teardown and for the whole range of client slots, so
    // shots recorded by one test cannot reach the accuracy column of the next.
    void TearDown() override {
        for (int c = 0; c < MAX_CLIENTS; c++) *statManager->GetPlayerStats(c) = wzPlayerStats{};
        MatchScreenFixture::TearDown();
    }
    // The number in a name is the client number: Names(3) gives p0, p1, p2. The summary tests
    // treat p0, client 0, as the local player.
    static std::vector<std::string> Names(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) names.push_back("p" + std::to_string(i));
        return names;
    }
    // Overwrites both counters instead of adding to them, so Shots(0, 7, 0, 0) takes weapon 7 out
    // of the running again. Accuracy is hits over shots.
    static void Shots(int client, int weapon, int shots, int hits) {
        statManager->GetPlayerStats(client)->weaponShots[weapon] = shots;
        statManager->GetPlayerStats(client)->weaponHits[weapon] = hits;
    }
};

TEST_F(SummaryTest, AnEleventhLocalPlayerTakesTheLastRow) {
    gameLocal.numClients = 12;
    std::vector<int> frags;
    // p0 gets 0 frags and p1 to p10 get 19 down to 10, which puts p0 at rank 11, one past the ten
    // rows.
    for (int i = 0; i < 11; i++) frags.push_back(i == 0 ? 0 : 20 - i);
    Ranked(Names(11), frags);
    match().UpdateSummary(&summary);
    // Item 9 would belong to p10, tenth with 10 frags. The local player takes that row but keeps
    // the true rank 11 in its text, and the selection is the row index 9, not the rank.
    EXPECT_EQ(Text(summary, "summary_names_item_9"), "11. p0\t\t0\t\t");
    EXPECT_EQ(Int(summary, "summary_names_sel_0"), 9);
    EXPECT_EQ(Text(summary, "summary_names_item_0"), "1. p1\t\t19\t\t");
}

TEST_F(SummaryTest, TheTopThreeAreHighlightedAndATopLocalPlayerIsNotSelected) {
    // The order by frags is p1, p0, p2, p3, so the local player stands second, in item 1. Being
    // among the highlighted three is why the selection stays -1.
    Ranked(Names(4), {7, 9, 3, 1});
    match().UpdateSummary(&summary);
    hxVec4 second;
    ASSERT_TRUE(summary.state.GetVec4("summary_names_item_1_highlight", "0 0 0 0", second));
    const hxVec4& code1 = hxStr::ColorOfCode(1);
    EXPECT_NEAR(second.x, code1.x, 1e-4);
    EXPECT_NEAR(second.y, code1.y, 1e-4);
    EXPECT_NEAR(second.w, 0.15f, 1e-4);
    EXPECT_TRUE(Has(summary, "summary_names_item_2_highlight"));
    EXPECT_FALSE(Has(summary, "summary_names_item_3_highlight"));
    EXPECT_EQ(Int(summary, "summary_names_sel_0"), -1);
}

TEST_F(SummaryTest, TeamListsWinnerEventAndSelections) {
    // Frags are listed as local, vornak, mate. In the first case local leads mate 9 to 4 and needs
    // no selection; in the second it trails 1 to 4 and is selected in row 1 of the marine list.
    const struct {
        const char* what;
        int marine;
        int vornak;
        std::vector<int> frags;
        const char* event;
        int marineSel;
    } cases[] = {
        {"local is its team's best", 3, 1, {9, 5, 4}, "marine_wins", -1},
        {"a tie goes to the Vornak", 10, 10, {1, 5, 4}, "vornak_wins", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list holds raw pointers, so clearing it would not destroy the previous case's
        // players; they are deleted first, and Ranked then builds a new set.
        for (hxPlayer* player : players) delete player;
        players.clear();
        huds.clear();
        mpHuds.clear();
        // Events accumulate and the whole list is compared below, so the first case's winner event
        // would make the second case fail.
        summary.namedEvents.clear();
        Ranked({"local", "vornak", "mate"}, c.frags, {0, 1, 0});
        gameLocal.gameType = 3;
        match().teamScore[0] = c.marine;
        match().teamScore[1] = c.vornak;
        match().UpdateSummary(&summary);
        EXPECT_EQ(summary.namedEvents, (std::vector<std::string>{c.event}));
        EXPECT_EQ(Int(summary, "summary_marine_names_sel_0"), c.marineSel);
        // The local player is a marine in both cases, so the Vornak list has no selection, and
        // with one Vornak its second row is empty.
        EXPECT_EQ(Int(summary, "summary_vornak_names_sel_0"), -1);
        EXPECT_NE(Text(summary, "summary_vornak_names_item_0").find("vornak"), std::string::npos);
        EXPECT_EQ(Text(summary, "summary_vornak_names_item_1"), "");
    }
}

TEST_F(SummaryTest, BestWeaponsByAccuracyOfWeaponsFiredMoreThanTenTimes) {
    Ranked({"alpha"}, {4});
    // Eleven shots are just enough, so weapon 7 is listed at 2/11, while weapon 3 is left out
    // although it hit with all ten of its shots.
    Shots(0, 7, 11, 2);
    Shots(0, 3, 10, 10);   // ten shots are not enough
    EXPECT_EQ(std::string(match().BuildSummaryRow(players[0], 4).Text()), "1. alpha\t\t4\t^iw07\t");

    Shots(0, 7, 0, 0);
    Shots(0, 2, 1000, 300);    // 0.3
    Shots(0, 5, 10000, 5000);  // 0.5
    Shots(0, 9, 10000, 5004);  // 0.5004, the same as 0.5
    const std::string icons = match().BuildSummaryRow(players[0], 4).Text();
    // The row ends in a tab, so the search starts one character before it and finds the tab that
    // opens the icon column. The final tab stays in the extracted text.
    const std::string column = icons.substr(icons.rfind('\t', icons.size() - 2) + 1);
    // 0.5 and 0.5004 count as equal, so weapons 5 and 9 may come in either order; weapon 2 at 0.3
    // has to be last.
    EXPECT_TRUE(column == "^iw05^iw09^iw02\t" || column == "^iw09^iw05^iw02\t") << column;
}

class BuyMenuTest : public MatchScreenFixture {
protected:
    void SetUp() override {
        MatchScreenFixture::SetUp();
        // The nailgun is left out on purpose: an item without a cost entry is shown at 99999.
        decls.DefineEntity("ItemCostConstants", {{"weapon_shotgun", "300"},
                                                 {"weapon_railgun", "301"},
                                                 {"item_armor_small", "50"},
                                                 {"damage_boost", "100"}});
        gameLocal.serverInfo.Set("si_isBuyingEnabled", "1");
        Ranked({"alpha"}, {0});
        // The fraction separates the two prices: 300.9 is shown as 300, buys the shotgun at 300,
        // and falls short of the railgun at 301, which gets state 3.
        players[0]->cash = 300.9f;
    }
};

TEST_F(BuyMenuTest, OpeningShowsCreditsPricesAndStates) {
    match().nextMenu = hxMultiplayerGame::MENU_BUY;
    EXPECT_EQ(match().StartMenu(), &buyMenu);
    EXPECT_TRUE(buyMenu.IsActivated());
    EXPECT_EQ(Text(buyMenu, "field_credits"), "300");
    EXPECT_EQ(Int(buyMenu, "price_shotgun"), 300);
    EXPECT_EQ(Int(buyMenu, "price_railgun"), 301);
    EXPECT_EQ(Int(buyMenu, "price_nailgun"), 99999);
    EXPECT_EQ(Int(buyMenu, "buyStatus_shotgun"), 0);
    EXPECT_EQ(Int(buyMenu, "buyStatus_railgun"), 3);
    EXPECT_EQ(Int(buyMenu, "buyStatus_nailgun"), 3);
    EXPECT_EQ(Int(buyMenu, "playerTeam"), 0);
}

TEST_F(BuyMenuTest, TeamBoostsAndArmorStates) {
    // The first two rows differ just in game type, which moves the boost state from 0 to 1. The
    // third differs from the first just in armor, 190 instead of 0, which moves the small armor
    // state to 2.
    const struct {
        int gameType;
        int armor;
        int boost;
        int smallArmor;
    } cases[] = {{4, 0, 0, 0}, {1, 0, 1, 0}, {4, 190, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gameType) + " armor " + std::to_string(c.armor));
        gameLocal.gameType = c.gameType;
        players[0]->inventory.armor = c.armor;
        match().RefreshBuyMenu();
        EXPECT_EQ(Int(buyMenu, "buyStatus_special2"), c.boost);
        EXPECT_EQ(Int(buyMenu, "buyStatus_lightarmor"), c.smallArmor);
        EXPECT_EQ(buyMenu.namedEvents.back(), "update_buymenu");
    }
}

// Any state change may change what can be bought: an open buy menu is refreshed, not only when
// the game starts.
TEST_F(BuyMenuTest, AStateChangeRefreshesTheBuyMenu) {
    ASSERT_NE(match().GameState(), nullptr);
    match().nextMenu = hxMultiplayerGame::MENU_BUY;
    ASSERT_EQ(match().StartMenu(), &buyMenu);
    for (const int state : {GAMESTATE_WARMUP, GAMESTATE_GAMEREVIEW}) {
        // Opening the menu may already have raised the same event, so the list is emptied to show
        // that NewState raised this one.
        buyMenu.namedEvents.clear();
        match().GameState()->NewState(state);
        ASSERT_FALSE(buyMenu.namedEvents.empty()) << state;
        EXPECT_EQ(buyMenu.namedEvents.back(), "update_buymenu") << state;
    }
}

TEST_F(BuyMenuTest, TheBuyMenuCommandOpensTheMenuAndClosesItAgain) {
    // The command itself opens nothing. It sets nextMenu and asks the session for game_startmenu;
    // StartMenu, called here in the session's place, makes the switch.
    match().OpenBuyMenu();
    EXPECT_EQ(match().nextMenu, hxMultiplayerGame::MENU_BUY);
    EXPECT_EQ(std::string(gameLocal.sessionCommand.Text()), "game_startmenu");
    gameLocal.sessionCommand = "";
    EXPECT_EQ(match().StartMenu(), &buyMenu);
    EXPECT_EQ(match().currentMenu, hxMultiplayerGame::MENU_BUY);
    // Again with the menu open: the session's toggle closes it, and the HUD comes back.
    match().OpenBuyMenu();
    EXPECT_EQ(match().nextMenu, 0);
    EXPECT_EQ(std::string(gameLocal.sessionCommand.Text()), "game_startmenu");
    EXPECT_EQ(match().StartMenu(), nullptr);
    EXPECT_EQ(match().currentMenu, 0);
    EXPECT_FALSE(buyMenu.IsActivated());
    EXPECT_FALSE(players[0]->disableHud);
    gameLocal.sessionCommand = "";
}

TEST_F(BuyMenuTest, TheMenuShowsTheCurrentWeaponAndItsAmmunitionIcon) {
    // The icon is found from currentWeapon 2 through def_weapon2 to the weapon_shotgun definition
    // and its inv_icon. The nailgun's definition has no such key, which writes an empty icon.
    decls.DefineEntity("weapon_shotgun", {{"inv_icon", "gfx/guis/hud/icons/shells"}});
    decls.DefineEntity("weapon_nailgun", {});
    players[0]->spawnArgs.Set("def_weapon2", "weapon_shotgun");
    players[0]->spawnArgs.Set("def_weapon4", "weapon_nailgun");
    players[0]->currentWeapon = 2;
    match().RefreshBuyMenu();
    EXPECT_EQ(Text(buyMenu, "ammoIcon"), "gfx/guis/hud/icons/shells");
    EXPECT_EQ(Int(buyMenu, "player_weapon"), 2);
    players[0]->currentWeapon = 4;
    match().RefreshBuyMenu();
    EXPECT_EQ(Text(buyMenu, "ammoIcon"), "");
    // Without a weapon the icon is left as it was.
    buyMenu.state.Set("ammoIcon", "kept");
    players[0]->currentWeapon = -1;
    match().RefreshBuyMenu();
    EXPECT_EQ(Text(buyMenu, "ammoIcon"), "kept");
    EXPECT_EQ(Int(buyMenu, "player_weapon"), -1);
}

TEST_F(BuyMenuTest, ARefusedPurchaseSaysWhy) {
    match().buyingActive = true;
    const struct {
        const char* item;
        float cash;
        const char* said;
    } cases[] = {
        {"weapon_shotgun", 100000.0f, "You already have that."},
        {"weapon_railgun", 0.0f, "You cannot afford that."},
    };
    players[0]->spawnArgs.Set("def_weapon2", "weapon_shotgun");
    // Owned weapons are a bit mask by weapon number, so bit 2 goes with def_weapon2 above.
    players[0]->inventory.weapons = 1 << 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        players[0]->cash = c.cash;
        TestCommon().Clear();
        players[0]->BuyItemByName(c.item);
        EXPECT_NE(TestCommon().printed.find(c.said), std::string::npos) << TestCommon().printed;
        EXPECT_EQ(Text(buyMenu, "buy_refusal"), c.said);
        EXPECT_EQ(buyMenu.namedEvents.back(), "buy_refused");
    }
    match().buyingActive = false;
}

}  // namespace
