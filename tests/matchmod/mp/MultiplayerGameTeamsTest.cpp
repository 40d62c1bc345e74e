// Teams and joining: the team wishes, balance and shuffling, private slots and the server's
// throttle on the user-info values that move players.
#include "tests/matchmod/mp/MatchTestFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "matchmod/mp/StatManager.h"

#include <string>
#include <vector>

class MatchTeamsTest : public MatchNetFixture {
protected:
    static inline std::string answered;
    void TearDown() override {
        ui_team.SetString("Marine");
        ui_spectate.SetString("Play");
        MatchNetFixture::TearDown();
    }
    // Slots 0..marines-1 on team 0, the next vornaks on team 1, all in the game.
    void Teams(int marines, int vornaks, int extra = 0) {
        Players(marines + vornaks + extra);
        for (int i = 0; i < marines + vornaks + extra; i++) {
            players[i]->team = i < marines ? 0 : (i < marines + vornaks ? 1 : 0);
            gameLocal.multiplayerGame.inGame[i] = true;
        }
    }
    int Printed(int number) const {
        int count = 0;
        for (const auto& sent : net.sent) count += !sent.bytes.empty() && sent.bytes[0] == number;
        return count;
    }
};

TEST_F(MatchTeamsTest, JoinTeamSetsTheWishesOrWarns) {
    struct Case {
        const char* what;
        int marines, vornaks;
        const char* text;
        const char* team;      // "ui_team" after
        const char* spectate;  // "ui_spectate" after
        bool warned;
    };
    const Case cases[] = {
        {"auto with 3:3", 3, 3, "auto", "Marine", "Play", false},
        {"auto with 3:2", 3, 2, "AUTO", "Vornak", "Play", false},
        {"auto with 2:3", 2, 3, "auto", "Marine", "Play", false},
        {"a team name", 1, 0, "vornak", "Vornak", "Play", false},
        {"spectator", 1, 0, "spectator", "Vornak", "Spectate", false},
        {"unknown", 1, 0, "pirates", "Vornak", "Spectate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCommon().Clear();
        Teams(c.marines, c.vornaks);
        ui_team.SetString("Vornak");
        ui_spectate.SetString("Spectate");
        gameLocal.multiplayerGame.JoinTeam(c.text);
        EXPECT_STREQ(ui_team.StringValue(), c.team);
        EXPECT_STREQ(ui_spectate.StringValue(), c.spectate);
        EXPECT_EQ(Warned("hxMultiplayerGame::JoinTeam() - unknown team 'pirates'"), c.warned);
        for (int i = 0; i < c.marines + c.vornaks; i++) delete players[i];
    }
}

// A team's members, and those of them waiting to respawn; players beyond the client count are
// not looked at.
TEST_F(MatchTeamsTest, TeamCountsAndThoseWaitingToRespawn) {
    Teams(3, 2, 1);   // 0-2 and 5 marines, 3-4 Vornak
    for (int i = 0; i < 6; i++) players[i]->respawnPending = i == 1 || i == 2 || i == 4 || i == 5;
    gameLocal.numClients = 5;
    EXPECT_EQ(gameLocal.multiplayerGame.NumTeamClients(0), 3);
    EXPECT_EQ(gameLocal.multiplayerGame.NumTeamClients(1), 2);
    EXPECT_EQ(gameLocal.multiplayerGame.NumTeamClientsFlagged(0), 2);
    EXPECT_EQ(gameLocal.multiplayerGame.NumTeamClientsFlagged(1), 1);
    EXPECT_EQ(gameLocal.multiplayerGame.NumTeamClientsFlagged(-1), 0);
    gameLocal.numClients = 6;
    EXPECT_EQ(gameLocal.multiplayerGame.NumTeamClientsFlagged(0), 3);
}

TEST_F(MatchTeamsTest, AutoBalanceSendsTheAskerToTheSmallerTeam) {
    struct Case {
        const char* what;
        bool balance;
        int marines, vornaks;
        int wanted, given;
    };
    const Case cases[] = {
        {"3:2, asks for the larger", true, 3, 2, 0, 1},
        {"3:2, asks for the smaller", true, 3, 2, 1, 1},
        {"2:3, asks for the larger", true, 2, 3, 1, 0},
        {"2:2", true, 2, 2, 1, 1},
        {"2:2, the other", true, 2, 2, 0, 0},
        {"balance off", false, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.serverInfo.Set("si_autoBalance", c.balance ? "1" : "0");
        Teams(c.marines, c.vornaks, 1);
        hxPlayer* asker = players[c.marines + c.vornaks];
        // Spectators and slots not in the game do not count.
        EXPECT_EQ(gameLocal.multiplayerGame.AutoBalanceTeam(c.wanted, asker), c.given);
        for (int i = 0; i <= c.marines + c.vornaks; i++) delete players[i];
    }
}

TEST_F(MatchTeamsTest, ShuffleDealsTheRankingOutLosersFirst) {
    Teams(2, 2);
    gameLocal.serverInfo.Set("si_autoBalance", "1");
    gameLocal.multiplayerGame.teamScore[0] = 3;
    gameLocal.multiplayerGame.teamScore[1] = 7;
    for (int client : {3, 2, 0, 1}) gameLocal.multiplayerGame.rankedPlayers.Append({players[client], 0});
    gameLocal.multiplayerGame.ShuffleTeams();
    // Team 1 leads: ranks 0 and 2 (slots 3 and 0) belong on team 0, ranks 1 and 3 (slots 2 and
    // 1) on team 1. Slots 3 and 1 move; 0 and 2 are where they belong.
    EXPECT_STREQ(gameLocal.userInfo[3].GetString("ui_team"), "Marine");
    EXPECT_STREQ(gameLocal.userInfo[1].GetString("ui_team"), "Vornak");
    EXPECT_STREQ(gameLocal.userInfo[0].GetString("ui_team"), "");
    EXPECT_STREQ(gameLocal.userInfo[2].GetString("ui_team"), "");
    EXPECT_STREQ(gameLocal.serverInfo.GetString("si_autoBalance"), "1");
}

TEST_F(MatchTeamsTest, PrivateSlotsAreFreedWhenTheirClientsGo) {
    Players(2);
    gameLocal.multiplayerGame.AddPrivateClient(1012);
    gameLocal.multiplayerGame.AddPrivateClient(1013);
    gameLocal.multiplayerGame.RemovePrivateClient(1012);
    EXPECT_FALSE(gameLocal.multiplayerGame.IsPrivateClient(1012));
    EXPECT_TRUE(gameLocal.multiplayerGame.IsPrivateClient(1013));
    // Nobody holds key 1013 any more: the next client to enter drops it.
    gameLocal.multiplayerGame.EnterGame(0);
    EXPECT_FALSE(gameLocal.multiplayerGame.IsPrivateClient(1013));

    gameLocal.multiplayerGame.privatePlayers = (1u << 1) | (1u << 7);   // slot 7 holds nobody
    gameLocal.multiplayerGame.UpdatePrivatePlayerCount();
    EXPECT_EQ(gameLocal.multiplayerGame.privatePlayers, 1u << 1);
    EXPECT_EQ(cvarSystem->GetCVarInteger("si_numPrivatePlayers"), 1);
    gameLocal.multiplayerGame.DisconnectClient(1);
    EXPECT_EQ(gameLocal.entities[1], nullptr);
    EXPECT_EQ(gameLocal.multiplayerGame.privatePlayers, 0u);
    EXPECT_EQ(cvarSystem->GetCVarInteger("si_numPrivatePlayers"), 0);
}

// The engine gives a client that reconnects from its address its old slot without a drop: the
// new connection has not entered the game yet, and its entering marks the private slot it now
// holds.
TEST_F(MatchTeamsTest, AReconnectInTheSameSlotEntersTheGameAgain) {
    Players(2);
    gameLocal.multiplayerGame.EnterGame(1);
    ASSERT_TRUE(gameLocal.multiplayerGame.IsInGame(1));
    ASSERT_EQ(gameLocal.multiplayerGame.privatePlayers, 0u);

    gameLocal.multiplayerGame.ServerClientConnect(1);
    EXPECT_FALSE(gameLocal.multiplayerGame.IsInGame(1));
    gameLocal.multiplayerGame.UpdatePlayerRanks();
    EXPECT_EQ(players[1]->rank, -1);

    net.clientsByKey = {{2001, 1}};
    gameLocal.multiplayerGame.AddPrivateClient(2001);
    gameLocal.multiplayerGame.EnterGame(1);
    EXPECT_TRUE(gameLocal.multiplayerGame.IsInGame(1));
    EXPECT_EQ(gameLocal.multiplayerGame.privatePlayers, 1u << 1);
    EXPECT_EQ(cvarSystem->GetCVarInteger("si_numPrivatePlayers"), 1);
}
// A client that skips its own throttle: a change before its interval is undone and the
// corrected user info goes back.
TEST_F(MatchTeamsTest, TheServerKeepsTheUserInfoIntervals) {
    struct Case {
        const char* key;
        const char* first;
        const char* second;
        int interval;
    };
    const Case cases[] = {
        {"ui_spectate", "Play", "Spectate", 8000},
        {"ui_ready", "Not Ready", "Ready", 5000},
        {"ui_team", "Marine", "Vornak", 5000},
    };
    Players(1);
    // Spectating is allowed, so the player's own rules keep every value the client sends.
    gameLocal.serverInfo.Set("si_spectators", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        gameLocal.multiplayerGame.ServerClientConnect(0);
        auto change = [&](int time, const char* value) {
            gameLocal.gameTime = time;
            hxDict info = gameLocal.userInfo[0];
            info.Set(c.key, value);
            const hxDict* corrected = gameLocal.SetClientUserInfo(0, &info, false);
            // What goes back to the client, when anything does.
            return corrected != nullptr ? std::string(corrected->GetString(c.key)) : std::string("-");
        };
        gameLocal.userInfo[0].Delete(c.key);
        change(1000, c.first);   // the connection's first value starts no interval
        EXPECT_EQ(change(1500, c.second), "-");
        EXPECT_STREQ(gameLocal.userInfo[0].GetString(c.key), c.second);
        EXPECT_EQ(change(1500 + c.interval - 1, c.first), c.second);
        EXPECT_STREQ(gameLocal.userInfo[0].GetString(c.key), c.second);
        EXPECT_EQ(change(1500 + c.interval, c.first), "-");
        EXPECT_STREQ(gameLocal.userInfo[0].GetString(c.key), c.first);
    }
}

TEST_F(MatchTeamsTest, ThreeTeamChangesWithinTheIntervalSwitchOnce) {
    gameLocal.gameType = 3;
    Players(1);
    gameLocal.multiplayerGame.ServerClientConnect(0);
    TestCommon().languageStrings["#str_104280"] = "%s joined the %s team";
    TestCommon().languageStrings["#str_108025"] = "Vornak";
    TestCommon().languageStrings["#str_108026"] = "Marine";
    gameLocal.userInfo[0].Set("ui_team", "Marine");
    // The spawn put the player on team 0 with a line of its own.
    net.Clear();
    gameLocal.multiplayerGame.chatHistory = hxStr();
    gameLocal.gameTime = 10000;
    for (const char* team : {"Vornak", "Marine", "Vornak"}) {
        hxDict info = gameLocal.userInfo[0];
        info.Set("ui_team", team);
        gameLocal.SetClientUserInfo(0, &info, false);
        gameLocal.gameTime += 1000;
    }
    EXPECT_EQ(players[0]->team, 1);
    EXPECT_EQ(Printed(GAMEMSG_PRINT_TEXT), 1);
    EXPECT_NE(std::string(gameLocal.multiplayerGame.chatHistory.Text()).find("p0 joined the Vornak team"),
              std::string::npos);
}

// The GUI asks whether the local player (slot 0) may switch: the answer is the event run.
TEST_F(MatchTeamsTest, CheckTeamBalanceAnswersWithTheGuisEvent) {
    struct Case {
        const char* what;
        bool balance;
        int gameType;
        int marines, vornaks;   // besides the local player, a marine in play in slot 0
        const char* team;
        const char* event;
    };
    const Case cases[] = {
        {"to the smaller team", true, 3, 2, 1, "vornak", "yes"},
        {"to the larger team", true, 3, 1, 3, "VORNAK", "no"},
        {"to its own team", true, 3, 1, 1, "marine", "same"},
        {"to an equal team", true, 3, 1, 1, "vornak", "yes"},
        {"balance off", false, 3, 0, 3, "vornak", "yes"},
        {"not a team game", true, 1, 0, 3, "vornak", "yes"},
    };
    cmdSystem->AddCommand("GuiEvent", [](const hxCmdArgs& args) { answered = args.Argv(1); }, 0, "test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameLocal.serverInfo.Set("si_autoBalance", c.balance ? "1" : "0");
        gameLocal.gameType = c.gameType;
        Teams(c.marines + 1, c.vornaks);
        gameLocal.localClientNum = 0;
        answered.clear();
        hxCmdArgs args;
        args.TokenizeString((std::string("CheckTeamBalance ") + c.team + " yes no same").c_str(), false);
        gameLocal.multiplayerGame.CheckTeamBalance(args);
        EXPECT_EQ(answered, c.event);
        for (int i = 0; i <= c.marines + c.vornaks; i++) delete players[i];
    }
    cmdSystem->RemoveCommand("GuiEvent");
}

// A leaver's statistics are closed as it goes, whether it played or watched; the others keep theirs.
TEST_F(MatchTeamsTest, ALeaversStatisticsAreClosedAsItGoes) {
    Players(3);
    players[2]->spectating = true;
    for (int i = 0; i < 3; i++) {
        statManager->playerStats[i].kills = 4 + i;
        statManager->playerStats[i].deaths = 2;
    }
    for (int leaver : {1, 2}) {
        SCOPED_TRACE(leaver);
        gameLocal.multiplayerGame.DisconnectClient(leaver);
        EXPECT_EQ(gameLocal.entities[leaver], nullptr);
        EXPECT_EQ(statManager->playerStats[leaver].kills, 0);
        EXPECT_EQ(statManager->playerStats[leaver].deaths, 0);
    }
    EXPECT_EQ(statManager->playerStats[0].kills, 4);
    EXPECT_EQ(statManager->playerStats[0].deaths, 2);
    statManager->playerStats[0].Clear();
}
