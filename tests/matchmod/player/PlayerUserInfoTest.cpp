// The user info a client sends turned into player state: handicap, the hitscan tint (with text
// that does not read as finite numbers), spectating with and without spectators allowed, the
// team with auto-balance, and the chat flag of a dead player.
#include "matchmod/game/GameLocal.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/player/Player.h"
#include "matchmod/game/GameMessages.h"
#include "tests/matchmod/player/PlayerFixture.h"
#include "tests/support/RecordingNetworkSystem.h"

#include <algorithm>
#include <string>

namespace {

class PlayerUserInfoTest : public PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Floor();
        gameLocal.isMultiplayer = true;
        gameLocal.isServer = true;
        savedNumClients = gameLocal.numClients;
        // A deathmatch in warmup.
        gameLocal.serverInfo.Set("si_gameType", "DM");
        gameLocal.multiplayerGame.SetGameType();
        gameLocal.multiplayerGame.GameState()->currentState = GAMESTATE_WARMUP;
    }
    void TearDown() override {
        gameLocal.serverInfo.Clear();
        gameLocal.gameType = 0;
        gameLocal.numClients = savedNumClients;
        gameLocal.multiplayerGame.GameState()->currentState = GAMESTATE_WARMUP;
        for (int i = 0; i < 4; i++) gameLocal.userInfo[i].Clear();
        PlayerFixture::TearDown();
    }
    hxPlayer* Client(int slot) {
        hxPlayer* player = SpawnPlayer(hxVec3(0, 0, 0), slot);
        if (slot < MAX_CLIENTS && gameLocal.numClients <= slot) gameLocal.numClients = slot + 1;
        return player;
    }
    // The player's user info set to the pairs, applied; true when it was corrected.
    static bool Apply(hxPlayer* player, std::initializer_list<std::pair<const char*, const char*>> pairs) {
        hxDict& info = gameLocal.userInfo[player->entityNumber];
        for (const auto& [key, value] : pairs) info.Set(key, value);
        return player->UpdateUserInfo();
    }
    static const char* Info(const hxPlayer* player, const char* key) {
        return gameLocal.userInfo[player->entityNumber].GetString(key);
    }

    int savedNumClients = 0;
};

void ExpectColour(const hxVec4& got, const hxVec4& want, const char* text) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], 1e-5f) << text << " component " << i;
}

}  // namespace

TEST(PlayerHitscanTint, HueSaturationValueTextGivesTheColour) {
    struct Case {
        const char* text;
        hxVec4 colour;
    };
    const hxVec4 standard(0.65f, 1.0f, 0.0f, 1.0f);   // hue 81 lies in the second sector
    const Case cases[] = {
        {"81 1 1 1", standard},
        {"0 0 0.5 1", hxVec4(0.75f, 0.75f, 0.75f, 1.0f)},   // value held at 0.75, no saturation: grey
        {"0 1 1 0.2", hxVec4(1.0f, 0.0f, 0.0f, 1.0f)},      // alpha is always 1
        {"360 1 1 1", hxVec4(1.0f, 0.0f, 0.0f, 1.0f)},      // as hue 0
        {"400 1 1 1", hxVec4(1.0f, 0.0f, 0.0f, 1.0f)},      // held at 360
        {"-50 2 0.2 1", hxVec4(0.75f, 0.0f, 0.0f, 1.0f)},
        {"180 1 1 1", hxVec4(0.0f, 1.0f, 1.0f, 1.0f)},
        {"300 0.5 1 1", hxVec4(1.0f, 0.5f, 1.0f, 1.0f)},
        // Text that gives no four finite numbers takes the default.
        {"nan 1 1 1", standard},
        {"81 nan 1 1", standard},
        {"inf 1 1 1", standard},
        {"1 1 -inf 1", standard},
        {"1e39 1 1 1", standard},
        {"81 1", standard},
        {"", standard},
        {"red", standard},
    };
    for (const Case& c : cases) ExpectColour(hxPlayer::HitscanTintFromText(c.text), c.colour, c.text);
}

TEST_F(PlayerUserInfoTest, TheHandicapIsAFractionBelowOneElseFullStrength) {
    hxPlayer* player = Client(0);
    ASSERT_NE(player, nullptr);
    struct Case {
        const char* text;
        float handicap;
    };
    const Case cases[] = {{"0", 1.0f},   {"150", 1.0f},          {"25", 0.25f},         {"99", 0.99f}, {"100", 1.0f},
                          {"-20", 1.0f}, {"99999999999", 1.0f}, {"-99999999999", 1.0f}, {"junk", 1.0f}, {"50.9", 0.5f}};
    for (const Case& c : cases) {
        player->handicap = 0.123f;
        Apply(player, {{"ui_handicap", c.text}});
        EXPECT_FLOAT_EQ(player->handicap, c.handicap) << c.text;
    }
    // Outside a match nobody is handicapped.
    gameLocal.isMultiplayer = false;
    Apply(player, {{"ui_handicap", "25"}});
    EXPECT_FLOAT_EQ(player->handicap, 1.0f);
    delete player;
}

TEST_F(PlayerUserInfoTest, WithoutSpectatorsAskingToSpectateGetsPlayBack) {
    gameLocal.serverInfo.Set("si_spectators", "0");
    hxPlayer* player = Client(1);
    ASSERT_NE(player, nullptr);
    player->respawnPending = false;
    EXPECT_TRUE(Apply(player, {{"ui_spectate", "spectate"}}));
    EXPECT_STREQ(Info(player, "ui_spectate"), "Play");
    EXPECT_FALSE(player->wantSpectate);
    // The rewritten info asks to play: the spectator is due to respawn, nothing is corrected.
    EXPECT_FALSE(player->UpdateUserInfo());
    EXPECT_TRUE(player->respawnPending);
    delete player;
}

TEST_F(PlayerUserInfoTest, WithSpectatorsTheWishIsKeptExceptPlayingInSuddenDeath) {
    gameLocal.serverInfo.Set("si_spectators", "1");
    hxPlayer* player = Client(0);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(Apply(player, {{"ui_spectate", "Spectate"}}));
    EXPECT_TRUE(player->wantSpectate);

    // Asking to play again makes the respawn due.
    player->respawnPending = false;
    EXPECT_FALSE(Apply(player, {{"ui_spectate", "Play"}}));
    EXPECT_FALSE(player->wantSpectate);
    EXPECT_TRUE(player->respawnPending);

    // In sudden death a spectator stays one.
    Apply(player, {{"ui_spectate", "Spectate"}});
    gameLocal.multiplayerGame.GameState()->currentState = GAMESTATE_SUDDENDEATH;
    EXPECT_TRUE(Apply(player, {{"ui_spectate", "Play"}}));
    EXPECT_STREQ(Info(player, "ui_spectate"), "Spectate");
    EXPECT_TRUE(player->wantSpectate);
    delete player;
}

TEST_F(PlayerUserInfoTest, ATeamGameTakesTheTeamAndAutoBalanceMayRefuseIt) {
    gameLocal.gameType = 3;
    hxPlayer* vornak = Client(0);
    ASSERT_NE(vornak, nullptr);
    EXPECT_FALSE(Apply(vornak, {{"ui_team", "vornak"}}));
    EXPECT_EQ(vornak->team, 1);
    EXPECT_EQ(vornak->lastTeam, 1);
    vornak->spectating = false;
    // Only players in the game count for the balance.
    gameLocal.multiplayerGame.inGame[0] = true;

    gameLocal.serverInfo.Set("si_autoBalance", "1");
    hxPlayer* second = Client(1);
    ASSERT_NE(second, nullptr);
    hxRecordingNetworkSystem net;
    hxNetworkSystem* savedNetwork = networkSystem;
    networkSystem = &net;
    EXPECT_TRUE(Apply(second, {{"ui_team", "Vornak"}}));
    networkSystem = savedNetwork;
    EXPECT_EQ(second->team, 0);
    EXPECT_STREQ(Info(second, "ui_team"), "Marine");
    // The refused player is told why, and only that player.
    const std::string told = "Team balance is on: you stay with the Marine team until the teams even out.";
    int sent = 0;
    for (const auto& message : net.sent) {
        if (message.bytes.empty() || message.bytes[0] != GAMEMSG_PRINT_TEXT) continue;
        sent++;
        EXPECT_EQ(message.target, 1);
        EXPECT_EQ(std::string(message.bytes.begin() + 1, std::find(message.bytes.begin() + 1, message.bytes.end(), 0)),
                  told);
    }
    EXPECT_EQ(sent, 1);

    // Outside team games the team stays.
    gameLocal.gameType = 1;
    second->lastTeam = -1;
    EXPECT_FALSE(Apply(second, {{"ui_team", "Vornak"}}));
    EXPECT_EQ(second->team, 0);
    delete second;
    delete vornak;
}

TEST_F(PlayerUserInfoTest, ADeadPlayerIsNotChatting) {
    hxPlayer* player = Client(0);
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(Apply(player, {{"ui_chat", "1"}}));
    EXPECT_TRUE(player->isChatting);

    player->SetStateBit(PLAYER_STATEBIT_DEAD, true);
    EXPECT_TRUE(Apply(player, {{"ui_chat", "1"}}));
    EXPECT_FALSE(player->isChatting);
    EXPECT_STREQ(Info(player, "ui_chat"), "0");
    delete player;
}

TEST_F(PlayerUserInfoTest, TheRelayViewerSpectatesFreely) {
    hxPlayer* viewer = Client(NO_ENTITY_NUM);
    ASSERT_NE(viewer, nullptr);
    viewer->followedClient = 3;
    EXPECT_FALSE(viewer->UpdateUserInfo());
    EXPECT_TRUE(viewer->wantSpectate);
    EXPECT_EQ(viewer->followedClient, NO_ENTITY_NUM);
    delete viewer;
}

TEST_F(PlayerUserInfoTest, TheReadyLineFillsTheLanguageTextsSlotsAndNeverFormatsIt) {
    hxPlayer* player = Client(0);
    ASSERT_NE(player, nullptr);
    gameLocal.serverInfo.Set("si_useReady", "1");
    TestCommon().languageStrings["#str_104300"] = "ready";
    TestCommon().languageStrings["#str_104301"] = "not ready";
    const struct {
        const char* text;
        const char* readyValue;
        const char* line;
    } cases[] = {
        {"%s is %s.", "Ready", "ann is ready."},
        {"%s is %s.", "Not Ready", "ann is not ready."},
        // Any other conversion (or a third slot) is shown as it stands, never read as a format.
        {"%s %n %d %s %s", "Ready", "ann %n %d ready %s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestCommon().languageStrings["#str_107180"] = c.text;
        TestCommon().printed.clear();
        Apply(player, {{"ui_name", "ann"}, {"ui_ready", c.readyValue}});
        EXPECT_NE(TestCommon().printed.find(c.line), std::string::npos) << TestCommon().printed;
    }
}

// A player the server forced ready stays ready when his user info next changes (typing a chat
// line sets "ui_chat") though "ui_ready" still says otherwise, and nobody reads that he is not; the
// game review clears it.
TEST_F(PlayerUserInfoTest, AForcedReadyPlayerStaysReadyThroughHisNextUserInfoChange) {
    hxPlayer* player = Client(0);
    ASSERT_NE(player, nullptr);
    gameLocal.serverInfo.Set("si_useReady", "1");
    Apply(player, {{"ui_name", "ann"}, {"ui_ready", "Not Ready"}});
    ASSERT_FALSE(player->CountsAsReady());
    TestCommon().languageStrings["#str_107180"] = "%s is %s.";
    TestCommon().languageStrings["#str_104301"] = "not ready";
    gameLocal.multiplayerGame.ServerForceReady();
    ASSERT_TRUE(player->CountsAsReady());
    TestCommon().printed.clear();
    Apply(player, {{"ui_chat", "1"}});
    EXPECT_TRUE(player->CountsAsReady());
    EXPECT_EQ(TestCommon().printed.find("ann is not ready."), std::string::npos) << TestCommon().printed;
    gameLocal.multiplayerGame.GameState()->NewState(GAMESTATE_GAMEREVIEW);
    EXPECT_FALSE(player->CountsAsReady());
}
