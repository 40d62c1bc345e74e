// Administration: the admin actions and their refusals on a server and from a client, the
// console commands' argument checks, the chat entry and the admin console's history.
#include "tests/matchmod/mp/MatchTestFixture.h"
#include "tests/support/StateGui.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"

#include <string>
#include <vector>

namespace {

// The commands the admin actions run, caught by name instead of executed.
std::vector<std::string> ran;

// Joins the arguments with single spaces, the command name first and without a leading space, so a
// command can be compared as one string: the arguments rcon, kick and 1 become "rcon kick 1".
void Record(const hxCmdArgs& args) {
    std::string line;
    for (int i = 0; i < args.Argc(); i++) line += (i ? " " : "") + std::string(args.Argv(i));
    ran.push_back(line);
}

}  // namespace

// Puts Record in place of the commands that admin actions issue, so a test sees in ran what would
// have been executed. The list is shared by the whole file, so SetUp empties it before each test.
class MatchAdminTest : public MatchNetFixture {
protected:
    void SetUp() override {
        MatchNetFixture::SetUp();
        ran.clear();
        for (const char* name : {"kick", "rcon", "updateUI"}) cmdSystem->AddCommand(name, Record, 0, "test");
        // No local player, as on a dedicated server. Tests that need a host or a local client set
        // the number themselves.
        gameLocal.localClientNum = -1;
    }
    void TearDown() override {
        for (const char* name : {"kick", "rcon", "updateUI"}) cmdSystem->RemoveCommand(name);
        // Tests point mainGui at a menu on their own stack, which is gone by now, so the pointer
        // must not survive into the base teardown or the next test.
        gameLocal.multiplayerGame.mainGui = nullptr;
        gameLocal.multiplayerGame.adminConsoleHistory = "";
        MatchNetFixture::TearDown();
    }
    // Calls the handler directly with a parsed command line, so the handler need not be
    // registered. The text starts with the command's name, as argument 0.
    static void Run(void (*command)(const hxCmdArgs&), const char* text) {
        hxCmdArgs args(text, false);
        command(args);
    }
};

TEST_F(MatchAdminTest, ActionsRunOnTheServerOrGoThroughTheRemoteConsole) {
    Players(3);
    struct Case {
        const char* what;
        bool server;
        int localClient;
        int action;   // 0 kick, 1 ban, 2 team switch
        int client;
        std::string ran;     // empty: refused
        const char* refusal;
    };
    // With three players the slots are 0 to 2, so 3 is the first number refused. A server runs
    // "kick 2" itself, while a client sends the same command behind "rcon". The team switch
    // expects no command, and having no refusal text, leaves the printed output unchecked.
    const Case cases[] = {
        {"kick on a server", true, -1, 0, 2, "kick 2", nullptr},
        {"kick outside the clients", true, -1, 0, 3, "", "HandleServerAdminKickPlayer:  bad client num 3"},
        {"kick from a client", false, 0, 0, 1, "rcon kick 1", nullptr},
        {"ban on a dedicated server", true, -1, 1, 0, "kick 0 ban", nullptr},
        {"ban of the host", true, 0, 1, 0, "", "Cannot ban the host!"},
        {"ban of oneself from a client", false, 1, 1, 1, "", "Cannot ban yourserlf!"},
        {"ban from a client", false, 1, 1, 2, "rcon kick 2 ban", nullptr},
        {"team switch in deathmatch", true, -1, 2, 1, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ran.clear();
        TestCommon().Clear();
        gameLocal.isServer = c.server;
        gameLocal.isClient = !c.server;
        gameLocal.localClientNum = c.localClient;
        hxMultiplayerGame& match = gameLocal.multiplayerGame;
        if (c.action == 0) match.HandleServerAdminKickPlayer(c.client);
        if (c.action == 1) match.HandleServerAdminBanPlayer(c.client);
        if (c.action == 2) match.HandleServerAdminForceTeamSwitch(c.client);
        // An empty expectation means an empty list, not a list holding one empty string.
        EXPECT_EQ(ran, c.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.ran});
        if (c.refusal != nullptr) {
            EXPECT_NE(TestCommon().printed.find(c.refusal), std::string::npos);
        }
    }
    // Back to the flags SetUp chose, whichever case ran last.
    gameLocal.isServer = true;
    gameLocal.isClient = false;
}

TEST_F(MatchAdminTest, ForceTeamChangeMovesOnlyASlotThatHoldsAPlayer) {
    Players(3);
    players[2]->team = 0;
    Run(hxMultiplayerGame::ForceTeamChange_f, "forceTeamChange 2");
    // Team 0 is Marine, so the forced change writes the other team's name into the user info; the
    // updateUI command for the same slot follows from it.
    EXPECT_STREQ(gameLocal.userInfo[2].GetString("ui_team"), "Vornak");
    EXPECT_EQ(ran, std::vector<std::string>{"updateUI 2"});
    // In turn: not a number, the first slot without a player, a negative number, and no argument.
    for (const char* bad : {"forceTeamChange x", "forceTeamChange 3", "forceTeamChange -1", "forceTeamChange"}) {
        TestCommon().Clear();
        Run(hxMultiplayerGame::ForceTeamChange_f, bad);
        EXPECT_NE(TestCommon().printed.find("usage: ForceTeamChange <client number>\n"), std::string::npos) << bad;
    }
    TestCommon().Clear();
    Run(hxMultiplayerGame::RemoveClientFromBanList_f, "removeClientFromBanList x");
    EXPECT_NE(TestCommon().printed.find("Usage: RemoveClientFromBanList <client number or GUID>\n"), std::string::npos);
    // Outside multiplayer the same valid line must yield the help text instead of a team change.
    gameLocal.isMultiplayer = false;
    Run(hxMultiplayerGame::ForceTeamChange_f, "forceTeamChange 2");
    EXPECT_NE(TestCommon().printed.find("[MP ONLY] Forces player to change teams."), std::string::npos);
    gameLocal.isMultiplayer = true;
}

// A kick with "ban" drops the player, so the operator lifts the ban by its GUID; a client number
// still names a connected player's GUID.
TEST_F(MatchAdminTest, ABanIsLiftedByTheGuidOfAPlayerWhoLeft) {
    Players(3);
    gameLocal.isServer = true;
    // Starts from an empty list so that bans left by others cannot match; the call at the end
    // keeps these entries from outliving the test.
    gameLocal.FreeBanList();
    gameLocal.AddToBanList("LEFTGUID123");
    gameLocal.AddToBanList("HEREGUID456");
    gameLocal.AddToBanList("KEPTGUID789");
    // The console cuts this one into "7" and "C1EI1KHVK7": it is not client 7.
    gameLocal.AddToBanList("7C1EI1KHVK7");
    net.clientGuids[2] = "HEREGUID456";
    // The cases run in order on one list and build on each other: a GUID is lifted once, then the
    // repeated line must find nothing. Three of the four entries go, which leaves KEPTGUID789.
    // Matching ignores case, but the reply repeats the GUID as typed. An unknown GUID appears
    // twice in the table because it prints two texts, the usage and the refusal, and a case checks
    // one.
    const struct {
        const char* line;
        const char* lifted;   // null: the list stays as it was
        const char* printed;
    } cases[] = {
        {"removeClientFromBanList leftguid123", "LEFTGUID123", "removed leftguid123 from the ban list\n"},
        {"removeClientFromBanList NOSUCHGUID1", nullptr, "Usage: RemoveClientFromBanList <client number or GUID>\n"},
        {"removeClientFromBanList NOSUCHGUID1", nullptr, "NOSUCHGUID1 is not on the ban list\n"},
        {"removeClientFromBanList 7C1EI1KHVK7", "7C1EI1KHVK7", "removed 7C1EI1KHVK7 from the ban list\n"},
        {"removeClientFromBanList 7C1EI1KHVK7", nullptr, "7C1EI1KHVK7 is not on the ban list\n"},
        {"removeClientFromBanList 1", nullptr, "1 is not on the ban list\n"},   // connected, no GUID
        {"removeClientFromBanList 99", nullptr, "99 is not on the ban list\n"},
        {"removeClientFromBanList 2", "HEREGUID456", "removed HEREGUID456 from the ban list\n"},
        {"removeClientFromBanList 2", nullptr, "client 2 (GUID HEREGUID456) is not on the ban list\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestCommon().Clear();
        const int before = gameLocal.GetNumBans();
        Run(hxMultiplayerGame::RemoveClientFromBanList_f, c.line);
        // Compared with the count just before the command, so removing a second entry along with
        // the right one would show.
        EXPECT_EQ(gameLocal.GetNumBans(), before - (c.lifted != nullptr ? 1 : 0));
        if (c.lifted != nullptr) {
            EXPECT_FALSE(gameLocal.IsGuidBanned(c.lifted));
        }
        if (c.printed != nullptr) {
            EXPECT_NE(TestCommon().printed.find(c.printed), std::string::npos) << TestCommon().printed;
        }
    }
    EXPECT_TRUE(gameLocal.IsGuidBanned("KEPTGUID789"));
    net.clientGuids[2].clear();
    gameLocal.FreeBanList();
}

TEST_F(MatchAdminTest, TheChatEntryIsPublicOutsideTeamGames) {
    Players(1);
    hxStateGui menu;
    hxStateGui msgMode;
    gameLocal.multiplayerGame.mainGui = &menu;
    gameLocal.multiplayerGame.msgModeGui = &msgMode;
    // SetUp left localClientNum at -1, so this first call must stop at the refusal.
    Run(hxMultiplayerGame::ClientMessageMode_f, "clientMessageMode 1");
    EXPECT_NE(TestCommon().printed.find("no local client\n"), std::string::npos);
    gameLocal.localClientNum = 0;
    // The argument 1 asks for a team line. Game type 3 is a team game and keeps it, while type 1
    // turns it into "0", a public line.
    for (int type : {1, 3}) {
        gameLocal.gameType = type;
        Run(hxMultiplayerGame::ClientMessageMode_f, "clientMessageMode 1");
        EXPECT_STREQ(msgMode.state.GetString("messagemode"), type == 3 ? "1" : "0") << type;
    }
    EXPECT_EQ(gameLocal.multiplayerGame.nextMenu, 2);
    EXPECT_STREQ(gameLocal.sessionCommand.Text(), "game_startmenu");
    // The class's TearDown clears mainGui but not this pointer, and msgMode dies with the test.
    gameLocal.multiplayerGame.msgModeGui = nullptr;
    gameLocal.gameType = 1;
}

TEST_F(MatchAdminTest, TheAdminConsoleSplitsTheEchoAndDropsOldLinesWhole) {
    hxStateGui menu;
    gameLocal.multiplayerGame.mainGui = &menu;
    hxMultiplayerGame& match = gameLocal.multiplayerGame;
    // The echoed command goes to the input field without its prefix, and the rest of the text goes
    // to the history. The empty line at the end adds nothing to either.
    match.AddAdminConsoleText("status line\nConsole Input: kick 3\n\n");
    EXPECT_STREQ(menu.state.GetString("admin_console_input"), "kick 3");
    EXPECT_STREQ(menu.state.GetString("admin_console_history"), "status line\n");
    // With their newlines the three lines take 12, 3001 and 1501 characters, 4514 in total.
    // Dropping the first still leaves 4502, above 4096, so the second must go as well and 1501
    // remain.
    const std::string long1(3000, 'a'), long2(1500, 'b');
    match.AddAdminConsoleText(long1.c_str());
    match.AddAdminConsoleText(long2.c_str());
    // The first two lines go; the newest is kept whole.
    EXPECT_EQ(std::string(menu.state.GetString("admin_console_history")), long2 + "\n");
    EXPECT_LE(match.adminConsoleHistory.Length(), 4096);
}
