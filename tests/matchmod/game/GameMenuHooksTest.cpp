// The main menu's commands with the server browser's filter by mod, game type display names,
// team changes from the menus and the followed client.
#include "framework/console/CVarSystem.h"
#include "matchmod/player/Player.h"
#include "tests/matchmod/game/GameFixture.h"
#include "tests/support/RecordingNetworkSystem.h"
#include "tests/support/StateGui.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

class GameMenuHooksTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        saved = networkSystem;
        networkSystem = &net;
        TestCommon().languageStrings["#str_123008"] = "All Mods";
    }
    void TearDown() override {
        networkSystem = saved;
        cvarSystem->SetCVarString("si_gameType", "singleplayer");
        GameFixture::TearDown();
    }
    void AddServer(const char* mod) {
        hxScannedServer server;
        if (mod != nullptr) server.serverInfo.Set("fs_game", mod);
        net.scannedServers.push_back(server);
    }
    std::string Command(const char* command) {
        gameLocal.HandleMainMenuCommand(command, &gui);
        return gui.StateText("filterMod");
    }
    std::vector<std::string> Mods() const {
        std::vector<std::string> mods;
        for (int i = 0; i < gameLocal.modList.Num(); i++) mods.emplace_back(gameLocal.modList[i].Text());
        return mods;
    }

    hxRecordingNetworkSystem net;
    hxNetworkSystem* saved = nullptr;
    hxStateGui gui;
};

using Update = std::pair<std::string, bool>;

TEST_F(GameMenuHooksTest, NextModWalksTheSortedModsThenEndsTheFilter) {
    AddServer("b");
    AddServer("A");
    AddServer(nullptr);   // the base game
    AddServer("B");       // the same mod in other case
    EXPECT_EQ(Command("filterByNextMod"), "a");
    EXPECT_EQ(Mods(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(gameLocal.selectedMod, 0);
    EXPECT_EQ(Command("FILTERBYNEXTMOD"), "b");
    EXPECT_EQ(Command("filterByNextMod"), "All Mods");
    EXPECT_EQ(gameLocal.selectedMod, -1);
    EXPECT_EQ(net.filterUpdates,
              (std::vector<Update>{{"#str_123006", true}, {"#str_123006", true}, {"#str_123006", false}}));

    // The filter hides the servers of other mods, the base game's too, while a mod is chosen.
    EXPECT_FALSE(gameLocal.FilterServerByMod(0));
    Command("filterByNextMod");
    ASSERT_EQ(gameLocal.selectedMod, 0);
    EXPECT_TRUE(gameLocal.modFilter.excludes(0));
    EXPECT_FALSE(gameLocal.modFilter.excludes(1));
    EXPECT_TRUE(gameLocal.modFilter.excludes(2));
    EXPECT_TRUE(gameLocal.modFilter.excludes(99));   // a server gone from the list runs no mod
}

TEST_F(GameMenuHooksTest, PrevModFromNoSelectionTakesTheLast) {
    AddServer("zeta");
    AddServer("alpha");
    EXPECT_EQ(Command("filterByPrevMod"), "zeta");
    EXPECT_EQ(Command("filterByPrevMod"), "alpha");
    EXPECT_EQ(Command("filterByPrevMod"), "All Mods");
    EXPECT_EQ(net.filterUpdates.back(), (Update{"#str_123006", false}));
}

TEST_F(GameMenuHooksTest, SelectionFollowsItsNameWhenTheListChanges) {
    AddServer("mid");
    EXPECT_EQ(Command("filterByNextMod"), "mid");
    // A new mod sorts before the chosen one: the next after "mid" is past the end.
    AddServer("aaa");
    EXPECT_EQ(Command("filterByNextMod"), "All Mods");
    EXPECT_EQ(Command("filterByNextMod"), "aaa");
    // Every server gone: nothing to choose, the filter ends.
    net.scannedServers.clear();
    EXPECT_EQ(Command("filterByNextMod"), "All Mods");
    EXPECT_EQ(Command("filterByPrevMod"), "All Mods");
    EXPECT_TRUE(gameLocal.modList.Num() == 0);
}

TEST_F(GameMenuHooksTest, UpdateAndClearSortShowTheSelection) {
    AddServer("one");
    EXPECT_EQ(Command("updateFilterByMod"), "All Mods");
    Command("filterByNextMod");
    gui.state.Clear();
    EXPECT_EQ(Command("updateFilterByMod"), "one");
    const size_t updates = net.filterUpdates.size();
    EXPECT_EQ(Command("server_clearSort"), "All Mods");
    EXPECT_EQ(gameLocal.selectedMod, -1);
    EXPECT_EQ(net.filterUpdates.size(), updates);   // the filter is not switched off
    EXPECT_FALSE(gameLocal.FilterServerByMod(0));
    // Unknown commands, a null command and a null GUI change nothing.
    gui.state.Clear();
    EXPECT_EQ(Command("noSuchCommand"), "");
    gameLocal.HandleMainMenuCommand(nullptr, &gui);
    gameLocal.HandleMainMenuCommand("filterByNextMod", nullptr);
    EXPECT_EQ(gameLocal.selectedMod, 0);
}

TEST_F(GameMenuHooksTest, CreateServerSettingsNumberTheGameType) {
    const struct {
        const char* gameType;
        int number;
    } cases[] = {{"DM", 0}, {"Tourney", 1}, {"team dm", 2}, {"CTF", 3}, {"Arena CTF", 4},
                 {"DeadZone", 5}, {"One Flag CTF", 0}, {"singleplayer", 0}};
    for (const auto& c : cases) {
        cvarSystem->SetCVarString("si_gameType", c.gameType);
        gui.state.Clear();
        gameLocal.HandleMainMenuCommand("initCreateServerSettings", &gui);
        EXPECT_EQ(gui.state.GetInt("currentGametype", "-1"), c.number) << c.gameType;
    }
}

TEST_F(GameMenuHooksTest, GameTypeDisplayNamesAreResolvedWithoutCase) {
    TestCommon().languageStrings["#str_107678"] = "Capture the Flag";
    EXPECT_STREQ(gameLocal.GetGameTypeDisplayName("ctf"), "Capture the Flag");
    const struct {
        const char* gameType;
        const char* label;
    } cases[] = {{"Tourney", "#str_107676"},      {"TEAM DM", "#str_107677"},   {"DM", "#str_107679"},
                 {"One Flag CTF", "#str_107680"}, {"Arena CTF", "#str_107681"}, {"Arena One Flag CTF", "#str_107682"},
                 {"deadzone", "#str_122001"},     {"Duel", ""},                 {"", ""}};
    for (const auto& c : cases) EXPECT_STREQ(gameLocal.GetGameTypeDisplayName(c.gameType), c.label) << c.gameType;
    EXPECT_STREQ(gameLocal.GetGameTypeDisplayName(nullptr), "");
}

TEST_F(GameMenuHooksTest, TeamMessagesMoveOrSpectatePlayers) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(gameLocal.entities[1], player);
    // Outside multiplayer there is no match to move the player, but spectating needs none.
    gameLocal.PrintMatchMessage(1, 1);
    EXPECT_EQ(player->team, 0);
    player->followedClient = 5;
    gameLocal.PrintMatchMessage(1, -1);
    EXPECT_TRUE(player->spectating);
    // The player's own spectating: it follows itself until it picks someone.
    EXPECT_EQ(player->followedClient, 1);
    gameLocal.isMultiplayer = true;
    gameLocal.isServer = true;
    player->teamJoinUnannounced = false;
    gameLocal.PrintMatchMessage(1, 1);
    EXPECT_EQ(player->team, 1);
    // The match moves it: the join is announced once it plays again.
    EXPECT_TRUE(player->teamJoinUnannounced);
    // Bad and empty slots are ignored.
    for (int clientNum : {-1, 0, 2, MAX_CLIENTS, 1000}) gameLocal.PrintMatchMessage(clientNum, -1);
}

TEST_F(GameMenuHooksTest, FollowedClientOnlyForServerDemoPlaybackOrRelayViewer) {
    gameLocal.followedClient = 7;
    const struct {
        int demoState;
        bool serverDemo;
        bool repeaterClient;
        int followed;
    } cases[] = {{0, false, false, -1}, {2, true, false, 7}, {2, false, false, -1}, {1, true, false, -1},
                 {0, false, true, 7}};
    for (const auto& c : cases) {
        gameLocal.demoState = c.demoState;
        gameLocal.serverDemo = c.serverDemo;
        gameLocal.isRepeaterClient = c.repeaterClient;
        EXPECT_EQ(gameLocal.GetFollowedClient(), c.followed) << c.demoState << c.serverDemo << c.repeaterClient;
    }
}

TEST_F(GameMenuHooksTest, ScoreLineOnlyForPlayersOfConnectedSlots) {
    hxPlayer* player = Spawn<hxPlayer>({{"spawn_entnum", "1"}});
    ASSERT_NE(player, nullptr);
    player->team = 1;
    gameLocal.numClients = 2;
    char buffer[64];
    gameLocal.FormatClientScore(1, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "team=1 score=0 tks=0");
    // Cut to the size given, always ended.
    gameLocal.FormatClientScore(1, buffer, 7);
    EXPECT_STREQ(buffer, "team=1");
    for (int clientNum : {-1, 0, 2, MAX_CLIENTS}) {
        std::snprintf(buffer, sizeof(buffer), "stale");
        gameLocal.FormatClientScore(clientNum, buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, "") << clientNum;
    }
    gameLocal.FormatClientScore(1, nullptr, 10);
    gameLocal.FormatClientScore(1, buffer, 0);
}

TEST_F(GameMenuHooksTest, EscapeKeyAndClientViewOutsideAndInsideMultiplayer) {
    hxStateGui other;
    hxUserInterface* shown = &other;
    EXPECT_EQ(gameLocal.HandleEscapeKey(&shown), 1);   // no local player
    EXPECT_EQ(shown, &other);
    ASSERT_NE(Spawn<hxPlayer>({{"spawn_entnum", "0"}}), nullptr);
    EXPECT_EQ(gameLocal.HandleEscapeKey(&shown), 1);
    EXPECT_TRUE(gameLocal.DrawClientView(0));
    for (int clientNum : {-1, 1, MAX_CLIENTS}) EXPECT_FALSE(gameLocal.DrawClientView(clientNum)) << clientNum;

    // In multiplayer the match's GUI is shown (none is loaded here) and the match draws the views.
    gameLocal.isMultiplayer = true;
    EXPECT_EQ(gameLocal.HandleEscapeKey(&shown), 2);
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(gameLocal.HandleEscapeKey(nullptr), 2);
    EXPECT_TRUE(gameLocal.DrawClientView(0));
    EXPECT_FALSE(gameLocal.DrawClientView(1));
}

}  // namespace

namespace {

TEST_F(GameMenuHooksTest, AdminPasswordAnswersReachTheMatchMenu) {
    hxUserInterface* const savedMain = gameLocal.multiplayerGame.mainGui;
    const bool savedMultiplayer = gameLocal.isMultiplayer;
    gameLocal.multiplayerGame.mainGui = &gui;
    gameLocal.isMultiplayer = true;
    gui.state.SetInt("password_valid", 1);
    EXPECT_TRUE(gameLocal.ReportAdminPasswordResult(true));
    EXPECT_FALSE(gameLocal.ReportAdminPasswordResult(false));
    gameLocal.ReportPasswordValid();
    EXPECT_EQ(gui.namedEvents, (std::vector<std::string>{"adminPasswordSuccess", "adminPasswordFail"}));
    EXPECT_EQ(gui.state.GetInt("password_valid"), 0);

    // Outside a match nothing is shown; the answer is passed back.
    gui.namedEvents.clear();
    gameLocal.isMultiplayer = false;
    EXPECT_TRUE(gameLocal.ReportAdminPasswordResult(true));
    EXPECT_TRUE(gui.namedEvents.empty());

    // Remote-console output reaches the administrator console only inside a match.
    gameLocal.multiplayerGame.adminConsoleHistory.SetEmpty();
    gameLocal.ShowAdminConsoleText("outside");
    EXPECT_STREQ(gui.StateText("admin_console_history"), "");
    gameLocal.isMultiplayer = true;
    gameLocal.ShowAdminConsoleText("inside");
    EXPECT_STREQ(gui.StateText("admin_console_history"), "inside\n");
    gameLocal.multiplayerGame.adminConsoleHistory.SetEmpty();
    gameLocal.multiplayerGame.mainGui = savedMain;
    gameLocal.isMultiplayer = savedMultiplayer;
}

}  // namespace
