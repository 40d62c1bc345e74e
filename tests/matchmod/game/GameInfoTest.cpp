// Server info and user info through the game interface: unique names, the throttle on the local
// user's changes, the server info a server sends and a client hands to the engine, a relay's
// republished info, and the client look-ups.
#include "baselib/containers/CmdArgs.h"
#include "baselib/msg/BitMsg.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/player/Player.h"
#include "matchmod/PrintableText.h"
#include "tests/matchmod/LoadedMapFixture.h"

#include <string>
#include <vector>

namespace {

class GameInfoTest : public LoadedMapFixture {
protected:
    // The name the server gives a client, or "" when it kept the one asked for.
    std::string Join(int clientNum, const char* name) {
        if (gameLocal.entities[clientNum] == nullptr) game->SpawnPlayer(clientNum);
        hxDict info;
        info.Set("ui_name", name);
        const hxDict* corrected = game->SetClientUserInfo(clientNum, &info, false);
        EXPECT_STREQ(game->GetClientUserInfo(clientNum)->GetString("ui_name"),
                     corrected != nullptr ? corrected->GetString("ui_name") : name);
        return corrected != nullptr ? corrected->GetString("ui_name") : "";
    }
};

TEST_F(GameInfoTest, ServerMakesNamesUniqueAndNumbersNamesNot) {
    ASSERT_EQ(LoadSmallMap(), "");
    EXPECT_EQ(Join(0, "Bob"), "");
    EXPECT_EQ(Join(1, "bob"), "bob_");
    EXPECT_EQ(Join(2, "BOB"), "BOB__");
    // A client's own name stays its own when it sends it again.
    EXPECT_EQ(Join(0, "Bob"), "");

    const struct {
        const char* name;
        const char* corrected;
    } numeric[] = {{"123", "123_"}, {"-1.5", "-1.5_"}, {"1.2.3", ""}, {"12a", ""}, {"-", "-_"}};
    for (const auto& c : numeric) EXPECT_EQ(Join(3, c.name), c.corrected) << c.name;

    // A client takes the names as they come; slots outside 0-31 are ignored.
    hxDict info;
    info.Set("ui_name", "bob");
    EXPECT_EQ(game->SetClientUserInfo(4, &info, true), nullptr);
    EXPECT_FALSE(gameLocal.multiplayerGame.IsInGame(4));
    // The server counts a client whose user info arrived as in the game.
    game->SetClientUserInfo(6, &info, false);
    EXPECT_TRUE(gameLocal.multiplayerGame.IsInGame(6));
    EXPECT_EQ(game->SetClientUserInfo(32, &info, false), nullptr);
    EXPECT_EQ(game->SetClientUserInfo(-1, &info, false), nullptr);
    EXPECT_EQ(game->GetClientUserInfo(32), nullptr);
    // The info of a slot without a player is not given out.
    EXPECT_EQ(game->GetClientUserInfo(5), nullptr);
}

TEST_F(GameInfoTest, ServerTakesControlCharactersOutOfNames) {
    ASSERT_EQ(LoadSmallMap(), "");
    const struct {
        const char* name;
        const char* corrected;
    } cases[] = {
        {"eve\nserver: you are banned", "eveserver: you are banned"},
        {"\x01\x02\x1b[2Jeve\r", "[2Jeve"},
        {"t\ta\x7f" "b", "tab"},
        {"^1colour kept", ""},
        {"\n42", "42_"},  // what is left is a number
    };
    for (const auto& c : cases) EXPECT_EQ(Join(0, c.name), c.corrected) << c.name;
}

TEST_F(GameInfoTest, AColouredNameIsNoOtherPlayersName) {
    ASSERT_EQ(LoadSmallMap(), "");
    EXPECT_EQ(Join(0, "bob"), "");
    const struct {
        const char* name;
        const char* corrected;
    } cases[] = {{"^1bob", "^1bob_"}, {"b^2O^0b", "b^2O^0b_"}, {"^1bob^7_", ""}, {"^1bobby", ""}};
    for (const auto& c : cases) EXPECT_EQ(Join(1, c.name), c.corrected) << c.name;
    // The other way round: the plain name comes after the coloured one.
    EXPECT_EQ(Join(2, "^3eve"), "");
    EXPECT_EQ(Join(3, "Eve"), "Eve_");
}

TEST_F(GameInfoTest, ServerCutsLongNamesBeforeMakingThemUnique) {
    ASSERT_EQ(LoadSmallMap(), "");
    const std::string kept(MAX_PLAYER_NAME_LENGTH, 'a');
    EXPECT_EQ(Join(0, std::string(250, 'a').c_str()), kept);
    EXPECT_EQ(Join(1, (kept + "b").c_str()), kept + "_");
    EXPECT_EQ(Join(2, kept.c_str()), kept + "__");
    // A colour escape cut in half loses its caret; one that fits stays.
    const std::string head(MAX_PLAYER_NAME_LENGTH - 1, 'c');
    EXPECT_EQ(Join(4, (head + "^1red").c_str()), head);
    EXPECT_EQ(Join(5, (std::string(MAX_PLAYER_NAME_LENGTH - 2, 'd') + "^1").c_str()), "");
    // Every mark a full server can add still fits the 64-byte name buffers.
    const std::string number(MAX_PLAYER_NAME_LENGTH, '7');
    std::string last;
    for (int client = 0; client < MAX_CLIENTS; client++) last = Join(client, number.c_str());
    EXPECT_EQ(last, number + std::string(MAX_CLIENTS, '_'));
    EXPECT_LT(last.size(), size_t(PLAYER_NAME_BUFFER));
    char out[PLAYER_NAME_BUFFER];
    game->GetClientName(MAX_CLIENTS - 1, out);
    EXPECT_EQ(out, last);
}

TEST_F(GameInfoTest, SecondTeamChangeWithinFiveSecondsIsUndone) {
    ASSERT_EQ(LoadSmallMap(), "");
    game->SetLocalClientNum(0);
    game->SpawnPlayer(0);
    hxDict info;
    info.Set("ui_team", "Marine");
    game->SetClientUserInfo(0, &info, false);

    gameLocal.gameTime = gameLocal.realClientTime = 1000;
    cvarSystem->SetCVarString("ui_team", "Vornak");
    game->ThrottleUserInfoChanges();
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_team"), "Vornak");
    // The engine sends the change; the server's copy follows.
    info.Set("ui_team", "Vornak");
    game->SetClientUserInfo(0, &info, false);

    const struct {
        int time;
        const char* seconds;   // empty: the change goes through
    } cases[] = {{1000, "5"}, {3500, "3"}, {5999, "1"}, {6000, ""}};
    for (const auto& c : cases) {
        gameLocal.gameTime = gameLocal.realClientTime = c.time;
        TestCommon().Clear();
        const char* other = std::string(cvarSystem->GetCVarString("ui_team")) == "Marine" ? "Vornak" : "Marine";
        const std::string before = info.GetString("ui_team");
        cvarSystem->SetCVarString("ui_team", other);
        game->ThrottleUserInfoChanges();
        if (c.seconds[0] != '\0') {
            EXPECT_STREQ(cvarSystem->GetCVarString("ui_team"), before.c_str()) << c.time;
            // The language text without its file is its key: label and seconds fill nothing.
            EXPECT_TRUE(Printed("#str_104299\n")) << TestCommon().printed;
        } else {
            EXPECT_STREQ(cvarSystem->GetCVarString("ui_team"), other) << c.time;
            EXPECT_FALSE(Printed("#str_104299"));
        }
    }
    // The language text is a pak's: only its first %s and %d are filled, nothing else is a format.
    TestCommon().Clear();
    TestCommon().languageStrings["#str_104299"] = "%s: wait %d s%% %x %s %n";
    TestCommon().languageStrings["#str_101991"] = "Team";
    cvarSystem->SetCVarString("ui_team", std::string(info.GetString("ui_team")) == "Marine" ? "Vornak" : "Marine");
    game->ThrottleUserInfoChanges();
    EXPECT_TRUE(Printed("Team: wait 6 s% %x %s %n\n")) << TestCommon().printed;

    // A relay or its viewer throttles nothing.
    game->SetLocalClientNum(32);
    cvarSystem->SetCVarString("ui_ready", "Ready");
    game->ThrottleUserInfoChanges();
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_ready"), "Ready");
    cvarSystem->SetCVarString("ui_ready", "Not Ready");
    cvarSystem->SetCVarString("ui_team", "Marine");
}

TEST_F(GameInfoTest, ServerSendsItsInfoAndAClientHandsItToTheEngine) {
    ASSERT_EQ(LoadSmallMap(), "");
    hxDict info;
    info.Set("si_name", "box");
    info.Set("si_tv", "1");
    game->SetServerInfoDict(&info);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].kind, "server");
    EXPECT_EQ(net.sent[0].target, -1);
    hxBitMsg msg;
    msg.Init(net.sent[0].bytes.data(), static_cast<int32_t>(net.sent[0].bytes.size()));
    msg.curSize = static_cast<int32_t>(net.sent[0].bytes.size());
    msg.BeginReading();
    EXPECT_EQ(msg.ReadBits(8), 8);
    hxDict read;
    msg.ReadDictDelta(read, nullptr);
    EXPECT_STREQ(read.GetString("si_name"), "box");
    EXPECT_EQ(net.serverInfoCalls, 0);
    EXPECT_FALSE(gameLocal.isTVClient);
    gameLocal.ShutdownMap();

    // A client of a relay.
    net.Clear();
    ASSERT_EQ(LoadSmallMap(false), "");
    game->SetServerInfoDict(&info);
    EXPECT_TRUE(net.sent.empty());
    EXPECT_EQ(net.serverInfoCalls, 1);
    EXPECT_STREQ(net.serverInfo.GetString("si_name"), "box");
    EXPECT_TRUE(gameLocal.isTVClient);
    info.Set("si_tv", "0");
    game->SetServerInfoDict(&info);
    EXPECT_FALSE(gameLocal.isTVClient);
}

TEST_F(GameInfoTest, RelayKeepsTheFirstServersNameAndPage) {
    gameLocal.isRepeater = true;
    ri_name.SetString("relay");
    si_serverURL.SetString("http://relay.example/");
    const struct {
        MapPairs server;
        const char* origName;
        const char* origURL;
    } cases[] = {
        {{{"si_name", "plain"}, {"si_serverURL", "http://plain/"}}, "plain", "http://plain/"},
        {{{"si_name", "relay1"}, {"ri_origName", "first"}, {"ri_origServerURL", "http://first/"}}, "first",
         "http://first/"},
    };
    for (const auto& c : cases) {
        hxDict info;
        for (const auto& [key, value] : c.server) info.Set(key.c_str(), value.c_str());
        net.Clear();
        game->SetServerInfoDict(&info);
        EXPECT_STREQ(net.repeaterInfo.GetString("si_name"), "relay");
        EXPECT_STREQ(net.repeaterInfo.GetString("ri_origName"), c.origName);
        EXPECT_STREQ(net.repeaterInfo.GetString("ri_origServerURL"), c.origURL);
        EXPECT_STREQ(net.repeaterInfo.GetString("si_serverURL"), "http://relay.example/");
        EXPECT_STREQ(net.repeaterInfo.GetString("si_tv"), "1");
        EXPECT_STREQ(net.repeaterInfo.GetString("si_usePass"), "0");
        ASSERT_EQ(net.sent.size(), 1u);
        EXPECT_EQ(net.sent[0].kind, "repeater");
    }
    ri_name.SetString("");
    si_serverURL.SetString("");
}

TEST_F(GameInfoTest, ClientsFoundByNumberOrName) {
    ASSERT_EQ(LoadSmallMap(), "");
    Join(0, "^1Red");
    Join(2, "Blue");
    hxDict clan;
    clan.Set("ui_name", "Blue");
    clan.Set("ui_clan", "Clan");
    game->SetClientUserInfo(2, &clan, false);

    const struct {
        const char* arg;
        int found;   // slot, -1 for nobody
    } cases[] = {{"2", 2},       {"red", 0},     {"BLUE", 2},     {"7", -1},   {"32", -1},
                 {"nobody", -1}, {"4095", -1},   {"-1", -1},      {"1", -1},   {"0", 0}};
    for (const auto& c : cases) {
        hxCmdArgs args;
        args.TokenizeString((std::string("kick ") + c.arg).c_str(), false);
        TestCommon().Clear();
        hxPlayer* player = gameLocal.GetClientByCmdArgs(args);
        EXPECT_EQ(player, c.found >= 0 ? gameLocal.entities[c.found] : nullptr) << c.arg;
        EXPECT_EQ(Printed("Player '" + std::string(c.arg) + "' not found\n"), c.found < 0 && c.arg != std::string("32"))
            << c.arg;
    }

    char out[64] = "untouched";
    game->GetClientName(1, out);
    EXPECT_STREQ(out, "untouched");
    game->GetClientName(2, out);
    EXPECT_STREQ(out, "Blue");
    game->GetClientClan(2, out);
    EXPECT_STREQ(out, "Clan");
    EXPECT_EQ(gameLocal.GetNextClientNum(0), 2);
    EXPECT_EQ(gameLocal.GetNextClientNum(2), 0);
    EXPECT_TRUE(game->IsClientInGame(2));
    EXPECT_FALSE(game->IsClientInGame(1));

    game->SetClientPersistentInfo(2, &clan);
    EXPECT_STREQ(gameLocal.persistentInfo[2].GetString("ui_clan"), "Clan");
    // Written afresh by the player in the slot.
    const hxDict* written = game->GetClientPersistentInfo(2);
    EXPECT_EQ(written->FindKey("ui_clan"), nullptr);
    EXPECT_NE(written->FindKey("weapon_bits"), nullptr);
    EXPECT_EQ(game->GetClientPersistentInfo(40), nullptr);
}

TEST_F(GameInfoTest, OnlyMapKeysOfTheServerInfoNeedANewMap) {
    const struct {
        const char* key;
        const char* value;
        bool needs;
    } cases[] = {{"si_name", "another", false}, {"si_fps", "30", true}, {"si_map", "mp/other", true},
                 {"si_pure", "0", true}};
    for (const auto& c : cases) {
        gameLocal.serverInfo = *cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
        EXPECT_FALSE(gameLocal.ServerInfoNeedsMapChange());
        const std::string saved = cvarSystem->GetCVarString(c.key);
        cvarSystem->SetCVarString(c.key, c.value);
        EXPECT_EQ(gameLocal.ServerInfoNeedsMapChange(), c.needs) << c.key;
        cvarSystem->SetCVarString(c.key, saved.c_str());
    }
    // A key the held info lacks.
    gameLocal.serverInfo.Clear();
    EXPECT_TRUE(gameLocal.ServerInfoNeedsMapChange());
}

}  // namespace
