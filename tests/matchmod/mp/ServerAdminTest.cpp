// The server-admin page: the settings applied on a server and sent from a client, and the
// page's commands as the main menu runs them.
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/CVarSystem.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "matchmod/mp/ServerAdminData.h"
#include "tests/matchmod/mp/MatchScreenFixture.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// One entry for each run of a recorded command, in the order of running. It is shared by the whole
// suite, so SetUp empties it, and the loops empty it again before each case they count.
std::vector<std::string> ran;

// Joins the command name and its arguments with single spaces. Argument borders are lost in this:
// one quoted argument "x;quit" and plain text read the same, but a second command shows up as a
// separate entry.
void Record(const hxCmdArgs& args) {
    std::string line;
    for (int i = 0; i < args.Argc(); i++) line += (i > 0 ? " " : "") + std::string(args.Argv(i));
    ran.push_back(line);
}

// Commands whose handler is replaced by Record, so that "quit" or "serverMapRestart" leaves a line
// in ran instead of taking effect. SetUp and TearDown both walk this list, so a name added here is
// registered and removed without further edits.
constexpr const char* RECORDED[] = {"rcon", "rescanSI", "serverMapRestart", "kick", "updateUI",
                                    "tabComplete", "forceTeamChange", "status", "quit"};

// Puts each test on the same footing: a server running Tourney on mp/duel with frag limit 10, time
// limit 15 and buying off. The variables, gameLocal and the test file system are shared with other
// tests, so whatever SetUp or a test changes there has to be undone in TearDown.
class ServerAdminTest : public MatchScreenFixture {
protected:
    void SetUp() override {
        MatchScreenFixture::SetUp();
        for (const char* name : RECORDED) {
            // The name is freed first, so that Record becomes its handler even if another one was
            // registered before.
            cmdSystem->RemoveCommand(name);
            cmdSystem->AddCommand(name, Record, 0, "test");
        }
        auto& maps = TestFileSystem().mapDecls;
        // The tests lean on which game types each map lists: mp/duel has DM and Tourney, mp/bases
        // has CTF alone. Asking for CTF must therefore move to mp/bases, and a type that neither
        // map lists must fall back. The index in this list is also the id a map row on the page
        // carries.
        maps.assign(2, hxDict());
        maps[0].Set("path", "mp/duel");
        maps[0].Set("name", "Duel");
        maps[0].Set("DM", "1");
        maps[0].Set("Tourney", "1");
        maps[1].Set("path", "mp/bases");
        maps[1].Set("name", "Bases");
        maps[1].Set("CTF", "1");
        for (const char* name : {"maps/mp/duel.map", "maps/mp/bases.map"}) {
            TestFileSystem().files[name] = hxTestFileSystem::Entry{std::make_shared<std::vector<uint8_t>>(), 0};
        }
        hxRealCVars::Set("si_map", "mp/duel");
        hxRealCVars::Set("si_gameType", "Tourney");
        hxRealCVars::Set("si_fragLimit", "10");
        hxRealCVars::Set("si_timeLimit", "15");
        hxRealCVars::Set("si_isBuyingEnabled", "0");
        // serverInfo is a copy and does not follow the variables, so it is taken again after they
        // are set. Running() and the page read from it.
        Sync();
        match().currentMenu = hxMultiplayerGame::MENU_MAIN;
        // The refusals are developer prints.
        developer.SetInteger(1);
        // What an earlier test left in the command buffer runs before this one counts.
        cmdSystem->RunBuffer();
        // Has to come after RunBuffer, or the leftovers that it runs would count for this test.
        ran.clear();
    }
    void TearDown() override {
        developer.SetInteger(0);
        for (const char* name : RECORDED) cmdSystem->RemoveCommand(name);
        for (const char* name : {"maps/mp/duel.map", "maps/mp/bases.map"}) TestFileSystem().files.erase(name);
        TestFileSystem().mapDecls.clear();
        hxRealCVars::Set("si_map", "");
        hxRealCVars::Set("si_gameType", "DM");
        gameLocal.isServer = true;
        gameLocal.isClient = false;
        match().voteKind = hxMultiplayerGame::VOTEKIND_NONE;
        match().adminConsoleHistory = "";
        MatchScreenFixture::TearDown();
    }
    // The server info as the engine last took it over: the variables as they are now.
    static void Sync() {
        // ASSERT_NE leaves just the function it stands in. On a null result Sync returns with the
        // old serverInfo in place, and the calling test carries on with its failure recorded.
        const hxDict* info = cvarSystem->MoveCVarsToDict(CVF_SERVER_INFO);
        ASSERT_NE(info, nullptr);
        gameLocal.serverInfo = *info;
    }
    // The record of the running settings.
    static wzServerAdminData Running() {
        // Map, game type, frag limit and time limit are written out here and must match what SetUp
        // sets, or the "running settings" cases would see a difference. The remaining limits are
        // read from serverInfo, so they match whatever the variables hold.
        wzServerAdminData data;
        data.mapName = "mp/duel";
        // The record numbers its game types: in these tests 1 is DM, 2 is Tourney and 4 is CTF.
        data.gameType = 2;
        data.fragLimit = 10;
        data.timeLimit = 15;
        data.captureLimit = gameLocal.serverInfo.GetInt("si_captureLimit");
        data.tourneyLimit = gameLocal.serverInfo.GetInt("si_tourneyLimit");
        data.controlTime = gameLocal.serverInfo.GetInt("si_controlTime");
        data.autoBalance = gameLocal.serverInfo.GetBool("si_autobalance");
        return data;
    }
    static void RunAppended() { cmdSystem->RunBuffer(); }
    // Runs the page's command and then the buffered console commands, so ran is complete when this
    // returns. A null result, which the tests expect when the page is done, becomes "<null>"
    // because a std::string cannot be built from a null pointer.
    std::string Run(const char* text) {
        const char* result = match().HandleGuiCommands(text);
        RunAppended();
        return result != nullptr ? result : "<null>";
    }
    // Turns the running game into a client's, which sends settings through rcon. TearDown sets the
    // two flags back.
    static void AsClient(int localClient) {
        gameLocal.isServer = false;
        gameLocal.isClient = true;
        gameLocal.localClientNum = localClient;
    }
};

TEST_F(ServerAdminTest, AServerAppliesWhatDiffersAndRestartsOnlyWhenItMust) {
    const struct {
        const char* what;
        void (*change)(wzServerAdminData&);
        bool result;
        const char* last;   // the last command run
        const char* gameType;
        const char* map;
    } cases[] = {
        {"the running settings", [](wzServerAdminData&) {}, false, "rescanSI mp/ServerAdmin.cpp", "Tourney", "mp/duel"},
        {"only the frag limit", [](wzServerAdminData& d) { d.fragLimit = 20; }, true, "rescanSI mp/ServerAdmin.cpp",
         "Tourney", "mp/duel"},
        {"deathmatch", [](wzServerAdminData& d) { d.gameType = 1; }, true, "serverMapRestart", "DM", "mp/duel"},
        {"CTF on a map without it", [](wzServerAdminData& d) { d.gameType = 4; }, true, "serverMapRestart", "CTF",
         "mp/bases"},
        {"a game type no map plays", [](wzServerAdminData& d) { d.gameType = 8; }, true, "serverMapRestart", "DM",
         "mp/duel"},
        {"buying", [](wzServerAdminData& d) { d.buying = true; }, true, "serverMapRestart", "Tourney", "mp/duel"},
        {"another map", [](wzServerAdminData& d) { d.mapName = "mp/bases"; }, true, "serverMapRestart", "Tourney",
         "mp/bases"},
        {"a restart", [](wzServerAdminData& d) { d.restartMap = true; }, true, "serverMapRestart", "Tourney",
         "mp/duel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Applying writes the variables, so each case starts by restoring those that the table can
        // change. Without this the "deathmatch" case would leave DM behind for the next one.
        hxRealCVars::Set("si_map", "mp/duel");
        hxRealCVars::Set("si_gameType", "Tourney");
        hxRealCVars::Set("si_fragLimit", "10");
        hxRealCVars::Set("si_isBuyingEnabled", "0");
        Sync();
        ran.clear();
        wzServerAdminData data = Running();
        c.change(data);
        EXPECT_EQ(match().ApplyServerAdminSettings(data), c.result);
        // On a server the commands wait in the buffer, and ran stays short of them until it is
        // run.
        RunAppended();
        // An assert and not an expect, since back() on an empty vector is undefined.
        ASSERT_FALSE(ran.empty());
        // rfind with position 0 matches only at the start, so this is a prefix test: "rescanSI
        // mp/ServerAdmin.cpp" passes whatever argument text follows it.
        EXPECT_EQ(ran.back().rfind(c.last, 0), 0u) << ran.back();
        // Counts whole entries, so a restart issued twice fails as well as one that is missing or
        // not wanted.
        EXPECT_EQ(std::count(ran.begin(), ran.end(), std::string("serverMapRestart")),
                  std::string(c.last) == "serverMapRestart" ? 1 : 0);
        EXPECT_STREQ(cvarSystem->GetCVarString("si_gameType"), c.gameType);
        EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), c.map);
    }
    // The record follows the map the game type needed.
    hxRealCVars::Set("si_gameType", "Tourney");
    hxRealCVars::Set("si_map", "mp/duel");
    Sync();
    // The record is changed by the call. Game type 4 is CTF, which mp/duel lacks, so mapName comes
    // back as mp/bases and restartMap as true, though neither was set here.
    wzServerAdminData data = Running();
    data.gameType = 4;
    match().ApplyServerAdminSettings(data);
    EXPECT_STREQ(data.mapName.Text(), "mp/bases");
    EXPECT_TRUE(data.restartMap);
    EXPECT_STREQ(cvarSystem->GetCVarString("si_fragLimit"), "10");
}

TEST_F(ServerAdminTest, ApplyingEndsARunningVote) {
    match().voteKind = hxMultiplayerGame::VOTEKIND_FRAG_LIMIT;
    wzServerAdminData data = Running();
    // Gives the call something to apply, as the bare running settings return false.
    data.restartMap = true;
    EXPECT_TRUE(match().ApplyServerAdminSettings(data));
    EXPECT_EQ(match().voteKind, hxMultiplayerGame::VOTEKIND_NONE);
}

TEST_F(ServerAdminTest, AShuffleDealsTheBestToTheTeamBehind) {
    gameLocal.gameType = 3;
    Ranked({"alpha", "bravo"}, {5, 1}, {1, 0});
    // At 3:5 team 0, Marine, is behind and the top player in slot 0 is moved there. At 4:4 the
    // expected side is Vornak and slot 0 keeps the "none" set below, so no Marine is written for
    // him.
    for (const auto& [scores, bestTeam] : {std::pair{std::pair{3, 5}, "Marine"}, {{4, 4}, "Vornak"}}) {
        match().teamScore[0] = scores.first;
        match().teamScore[1] = scores.second;
        // Reset for each score, or the "Marine" from the first round would still be there in the
        // second.
        gameLocal.userInfo[0].Set("ui_team", "none");
        ran.clear();
        wzServerAdminData data = Running();
        data.shuffleTeams = true;
        EXPECT_TRUE(match().ApplyServerAdminSettings(data));
        EXPECT_STREQ(gameLocal.userInfo[0].GetString("ui_team"), std::string(bestTeam) == "Marine" ? "Marine" : "none")
            << scores.first << ":" << scores.second;
    }
    gameLocal.gameType = 1;
}

// Unlike a server, a client does not compare first: ten settings go out even when nothing differs,
// and the result is true. After them come the steps that depend on the change, ending in either a
// rescan or a restart.
TEST_F(ServerAdminTest, AClientSendsEverySettingAndLetsTheServerRestart) {
    AsClient(1);
    const struct {
        const char* what;
        void (*change)(wzServerAdminData&);
        std::vector<std::string> tail;
    } cases[] = {
        {"the running settings", [](wzServerAdminData&) {}, {"rcon rescanSI"}},
        {"only the frag limit", [](wzServerAdminData& d) { d.fragLimit = 20; }, {"rcon rescanSI"}},
        {"another map", [](wzServerAdminData& d) { d.mapName = "mp/bases"; }, {"rcon serverMapRestart"}},
        {"CTF and a shuffle", [](wzServerAdminData& d) { d.gameType = 4; d.shuffleTeams = true; },
         {"rcon verifyServerSettings", "rcon shuffleTeams", "rcon serverMapRestart"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        wzServerAdminData data = Running();
        c.change(data);
        EXPECT_TRUE(match().ApplyServerAdminSettings(data));
        // Ten settings plus the tail: the CTF case gives 10 + 3 = 13 lines. It asserts because the
        // indexes below need them. ran is read without running the buffer, so the rcon lines must
        // already have run inside the call.
        ASSERT_EQ(ran.size(), 10 + c.tail.size());
        EXPECT_EQ(ran[0], std::string("rcon si_autoBalance ") + (data.autoBalance ? "1" : "0"));
        EXPECT_EQ(ran[4], std::string("rcon si_fragLimit ") + std::to_string(data.fragLimit));
        // The game type goes out before the map, and the fixed indexes hold the sender to that
        // order.
        EXPECT_EQ(ran[5], data.gameType == 4 ? "rcon si_gameType CTF" : "rcon si_gameType Tourney");
        EXPECT_EQ(ran[6], std::string("rcon si_map ") + data.mapName.Text());
        EXPECT_EQ(ran[9], "rcon si_timeLimit 15");
        EXPECT_EQ(std::vector<std::string>(ran.begin() + 10, ran.end()), c.tail);
    }
    // The limits and the map are the server's to change.
    EXPECT_STREQ(cvarSystem->GetCVarString("si_fragLimit"), "10");
    EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "mp/duel");
}

TEST_F(ServerAdminTest, AServerMapNameCannotEndTheRemoteConsoleLine) {
    AsClient(1);
    // If the quote were passed on, it would close the quoted argument and leave quit as a command
    // of its own. The expected line has the quote dropped and x;quit kept as one argument.
    gameLocal.serverInfo.Set("si_map", "x\";quit");
    wzServerAdminData data = Running();
    data.mapName = gameLocal.serverInfo.GetString("si_map");
    match().ApplyServerAdminSettings(data);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), std::string("quit")), 0);
    // The record carries the same map name as serverInfo, so nothing asks for a restart: ten
    // settings and one rescan make 11.
    ASSERT_EQ(ran.size(), 11u);
    EXPECT_EQ(ran[6], "rcon si_map x;quit");
}

TEST_F(ServerAdminTest, ThePageIsFilledFromTheServerInfo) {
    Players({"alpha", "bravo", "charlie"});
    // Two clients fill rows 0 and 1, so the "old" text put in row 2 must be deleted and not left
    // as a third player.
    gameLocal.numClients = 2;
    match().menuPlayerNames[0] = "alpha";
    match().menuPlayerNames[1] = "bravo";
    mainMenu.state.Set("sa_playerList_item_2", "old");
    Run("initServerAdminPlayer");
    EXPECT_EQ(Text(mainMenu, "sa_playerList_item_1"), "bravo");
    EXPECT_FALSE(Has(mainMenu, "sa_playerList_item_2"));
    EXPECT_EQ(Int(mainMenu, "sa_playerList_sel_0"), -1);

    gameLocal.serverInfo.Set("si_gameType", "CTF");
    gameLocal.serverInfo.Set("si_captureLimit", "7");
    // A shuffle is a request for one time, so opening the page has to clear a tick left from
    // before.
    mainMenu.state.SetInt("sa_shuffleteams", 1);
    net.sent.clear();
    EXPECT_EQ(Run("initServerAdmin"), "continue");
    // The page counts differently from the record: CTF is 3 here and 4 in wzServerAdminData.
    EXPECT_EQ(Int(mainMenu, "admincurrentGametype"), 3);
    EXPECT_EQ(Int(mainMenu, "sa_captureLimit"), 7);
    EXPECT_EQ(Int(mainMenu, "sa_fraglimit"), 10);
    EXPECT_EQ(Int(mainMenu, "sa_shuffleteams"), 0);
    EXPECT_TRUE(net.sent.empty());
    // A client asks the server for its ban list.
    AsClient(1);
    Run("initServerAdmin");
    ASSERT_EQ(net.sent.size(), 1u);
    // The request is this single byte with nothing after it.
    EXPECT_EQ(net.sent[0].bytes, std::vector<uint8_t>{GAMEMSG_BAN_LIST});
}

TEST_F(ServerAdminTest, TheMapNameFollowsTheSelectedRow) {
    const struct {
        int row;
        int id;
        const char* name;
    } cases[] = {{-1, 1, "Duel"}, {0, 1, "Bases"}, {0, -1, "Bases"}, {0, 0, "Duel"}};
    // Set once and not for each case, because the cases build on one another. Row -1 gives the
    // running map, Duel; id 1 gives Bases; id -1 expects the Bases already shown; id 0 gives Duel.
    mainMenu.state.Set("sa_mapName", "");
    for (const auto& c : cases) {
        mainMenu.state.SetInt("sa_mapList_sel_0", c.row);
        mainMenu.state.SetInt("sa_mapList_item_0_id", c.id);
        Run("serverAdminUpdateMap");
        EXPECT_EQ(Text(mainMenu, "sa_mapName"), c.name) << c.row << " " << c.id;
    }
}

TEST_F(ServerAdminTest, HandleServerAdminClosesOnlyWhenSomethingChanged) {
    // Fills the page from the running settings, so that the first handleServerAdmin finds no
    // difference and the menu stays open.
    Run("initServerAdmin");
    mainMenu.state.SetInt("sa_mapList_sel_0", -1);
    EXPECT_EQ(Run("handleServerAdmin"), "continue");
    EXPECT_EQ(match().currentMenu, hxMultiplayerGame::MENU_MAIN);
    // A row of the map list plays its map.
    mainMenu.state.SetInt("sa_mapList_sel_0", 0);
    // Row 0 carries id 1, which is the second map declaration, mp/bases. The id decides, not the
    // row number.
    mainMenu.state.SetInt("sa_mapList_item_0_id", 1);
    mainMenu.state.SetInt("sa_fragLimit", 25);
    EXPECT_EQ(Run("handleServerAdmin"), "<null>");
    EXPECT_EQ(match().currentMenu, hxMultiplayerGame::MENU_NONE);
    EXPECT_STREQ(cvarSystem->GetCVarString("si_map"), "mp/bases");
    EXPECT_STREQ(cvarSystem->GetCVarString("si_fragLimit"), "25");
    EXPECT_EQ(ran.back(), "serverMapRestart");
}

TEST_F(ServerAdminTest, PlayerRowsKickBanAndSwitch) {
    Players({"alpha", "bravo", "charlie"});
    gameLocal.numClients = 3;
    // The page selects a row, and this table turns it into a client number. Here they are equal,
    // so row 2 gives "kick 2".
    for (int i = 0; i < 3; i++) match().menuPlayerClients[i] = i;
    // Makes client 0 the host, so a ban on row 0 prints a refusal and runs no command, yet still
    // returns null.
    gameLocal.isListenServer = true;
    const struct {
        const char* command;
        int row;
        int gameType;
        const char* result;
        std::vector<std::string> ran;
        const char* printed;
    } cases[] = {
        {"handleServerAdminKick", -1, 1, "continue", {}, nullptr},
        {"handleServerAdminKick", 20, 1, "continue", {}, nullptr},
        {"handleServerAdminKick", 2, 1, "<null>", {"kick 2"}, nullptr},
        {"handleServerAdminBan", 1, 1, "<null>", {"kick 1 ban"}, nullptr},
        {"handleServerAdminBan", 0, 1, "<null>", {}, "Cannot ban the host!"},
        {"handleServerAdminSwitchTeams", 1, 1, "continue", {}, nullptr},
        {"handleServerAdminSwitchTeams", -1, 3, "continue", {}, nullptr},
        {"handleServerAdminSwitchTeams", 1, 3, "<null>", {"forceTeamChange 1"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.row));
        ran.clear();
        TestCommon().Clear();
        // Switching teams depends on this: with 1 the command does nothing and the page stays,
        // with 3 it forces the change.
        gameLocal.gameType = c.gameType;
        // Put back for each case, as a command that returned null may have closed the menu.
        match().currentMenu = hxMultiplayerGame::MENU_MAIN;
        mainMenu.state.SetInt("sa_playerList_sel_0", c.row);
        EXPECT_EQ(Run(c.command), c.result);
        EXPECT_EQ(ran, c.ran);
        if (c.printed != nullptr) {
            EXPECT_NE(TestCommon().printed.find(c.printed), std::string::npos);
        }
    }
    gameLocal.gameType = 1;
}

TEST_F(ServerAdminTest, ABanRowGivesItsGuidToTheRemoteConsole) {
    AsClient(1);
    const struct {
        const char* row;
        const char* result;
        std::vector<std::string> ran;
    } cases[] = {
        {"0:  bob\tGUID-NOT-HERE", "<null>", {"rcon removeClientFromBanList -1"}},
        // A player who left is named by the GUID, when the command line keeps it one word.
        {"0:  bob\tLEFTGUID123", "<null>", {"rcon removeClientFromBanList LEFTGUID123"}},
        {"0:  bob\tip:7F000001", "<null>", {"rcon removeClientFromBanList ip:7F000001"}},
        {"0:  bob", "<null>", {}},
        {"0:\t", "<null>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ran.clear();
        TestCommon().Clear();
        match().currentMenu = hxMultiplayerGame::MENU_MAIN;
        mainMenu.state.SetInt("sa_banList_sel_0", 0);
        // The GUID is what follows the tab. A row without a tab, or with nothing after it, has
        // none: it prints the error, sends nothing and still returns null.
        mainMenu.state.Set("sa_banList_item_0", c.row);
        EXPECT_EQ(Run("handleServerAdminRemoveBan"), c.result);
        EXPECT_EQ(ran, c.ran);
        // An empty list of commands also marks the cases that must print the refusal.
        if (c.ran.empty()) {
            EXPECT_NE(TestCommon().printed.find("RemoveBan:  bad guid!"), std::string::npos);
        }
    }
    match().currentMenu = hxMultiplayerGame::MENU_MAIN;
    mainMenu.state.SetInt("sa_banList_sel_0", -1);
    EXPECT_EQ(Run("handleServerAdminRemoveBan"), "continue");
}

TEST_F(ServerAdminTest, TheAdminConsoleRunsHereOrThroughTheRemoteConsole) {
    mainMenu.state.Set("admin_console_input", "status\n\n");
    EXPECT_EQ(Run("admin command"), "continue");
    EXPECT_EQ(ran, std::vector<std::string>{"status"});
    EXPECT_EQ(Text(mainMenu, "admin_console_input"), "");
    // Both trailing newlines are cut from the command, and the history gets the line with one
    // newline of its own.
    EXPECT_EQ(Text(mainMenu, "admin_console_history"), "status\n");

    ran.clear();
    mainMenu.state.Set("admin_console_input", "sta");
    // The semicolon separates two page commands. "admin other" adds no entry, and completing
    // leaves the input as typed, where "admin command" empties it.
    Run("admin tab ; admin other");
    EXPECT_EQ(ran, std::vector<std::string>{"tabComplete sta"});
    EXPECT_EQ(Text(mainMenu, "admin_console_input"), "sta");

    // A client's text stays one quoted word: a quote in it cannot start a local command.
    AsClient(1);
    ran.clear();
    mainMenu.state.Set("admin_console_input", "say \"x\";quit");
    Run("admin command ; admin tab ; checkAdminPass");
    // The tabComplete line ends in a space because "admin command" had already emptied the input.
    // The lines do not follow the order of the page's commands: verifyRconPass is expected first,
    // although checkAdminPass stands last.
    EXPECT_EQ(ran, (std::vector<std::string>{"rcon verifyRconPass", "rcon say x;quit", "rcon tabComplete "}));
}

}  // namespace
