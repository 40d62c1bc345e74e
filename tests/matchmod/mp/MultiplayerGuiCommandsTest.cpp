// The menu command texts: their results, what they change, and the command lines they run.
#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "gui/ListGUILocal.h"
#include "matchmod/game/GameMessages.h"
#include "matchmod/mp/MultiplayerGame.h"
#include "tests/matchmod/mp/MatchScreenFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RealCVars.h"
#include "tests/support/TestFileSystem.h"

#include <string>
#include <vector>

namespace {

// The recorded command lines, oldest first. It stands outside the fixture because Record is a
// plain function without access to a test object; SetUp empties it.
std::vector<std::string> ran;

// Joins the words with bars so that a test sees where each argument ends: "say|a b" is one
// argument with a space in it, "say|a|b" would be two.
void Record(const hxCmdArgs& args) {
    std::string line;
    for (int i = 0; i < args.Argc(); i++) line += (i > 0 ? "|" : "") + std::string(args.Argv(i));
    ran.push_back(line);
}

class GuiCommandsTest : public MatchScreenFixture {
protected:
    void SetUp() override {
        MatchScreenFixture::SetUp();
        ran.clear();
        // An earlier test may have left the game's own commands of these names.
        for (const char* name : RECORDED) {
            cmdSystem->RemoveCommand(name);
            cmdSystem->AddCommand(name, Record, 0, "test");
        }
        Ranked({"alpha", "bravo"}, {0, 0});
        match().currentMenu = hxMultiplayerGame::MENU_MAIN;
        // Forgets the toggle time of an earlier test, which could otherwise hold back the first
        // toggle of this one.
        match().lastReadyToggleTime = -1;
    }
    void TearDown() override {
        // Taken out again so that later tests do not run into the recorder.
        for (const char* name : RECORDED) cmdSystem->RemoveCommand(name);
        MatchScreenFixture::TearDown();
    }
    // A null result becomes a word of its own, since a std::string must not be built from a null
    // pointer and the tests need to tell null from an empty text.
    std::string Run(const char* text) {
        const char* result = match().HandleGuiCommands(text);
        return result != nullptr ? result : "<null>";
    }
    // Names that no test expects are recorded too: if one ran, the comparison with the whole list
    // would fail.
    static constexpr const char* RECORDED[] = {"say", "sayTeam", "bindunbindtwo", "unbind", "vid_restart",
                                               "execMachineSpec", "setMachineSpec"};
};

TEST_F(GuiCommandsTest, ResultsOfCommandTexts) {
    // A null result comes with a closed menu and ends the text: in "close ; inGameMenu init" the
    // second command must not fill the menu. Words after "mainMenu" are passed on behind "main".
    // The map filter's name is matched with its case, while "MAPScan" takes the rest of the text
    // with it, so the "close" behind it leaves the menu open.
    const struct {
        const char* text;
        const char* result;
        int menuAfter;
    } cases[] = {
        {"", "continue", 1},
        {"nonsense ; ;", "continue", 1},
        {"close ; inGameMenu init", "<null>", 0},
        {"mainMenu", "main", 0},
        {"mainMenu x", "main x", 0},
        {"FilterMPMapList2", "FilterMPMapList2", 1},
        {"filtermpmaplist", "continue", 1},
        {"LiveInviteAcceptX", "continue", 1},
        {"join", "continue", 1},
        {"toggleTourney", "continue", 1},
        {"MAPScan close", "continue", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        match().currentMenu = hxMultiplayerGame::MENU_MAIN;
        // Removed before each case, so that finding it afterwards would mean the menu was
        // initialised.
        mainMenu.state.Delete("chat");
        EXPECT_EQ(Run(c.text), c.result);
        EXPECT_EQ(match().currentMenu, c.menuAfter);
        EXPECT_FALSE(Has(mainMenu, "chat"));
    }
    // With no menu open there is nothing to initialise, and the result is null instead of
    // "continue".
    match().currentMenu = 0;
    EXPECT_EQ(Run("inGameMenu init"), "<null>");
}

TEST_F(GuiCommandsTest, AnUnknownMenuWarnsAndUsesTheMainMenu) {
    match().currentMenu = 7;
    EXPECT_EQ(Run("inGameMenu init"), "continue");
    EXPECT_EQ(Int(mainMenu, "player_team"), 0);
    EXPECT_NE(TestCommon().warnings.size(), 0u);
}

TEST_F(GuiCommandsTest, VotingInAnyCaseCastsAndCloses) {
    match().localPlayerVoted = false;
    EXPECT_EQ(Run("VOTEYES"), "<null>");
    EXPECT_TRUE(match().localPlayerVoted);
    EXPECT_EQ(match().currentMenu, 0);
}

TEST_F(GuiCommandsTest, ChatLinesCannotEndTheirQuotes) {
    // The quote is dropped, so "; quit" stays inside the one argument of say instead of becoming a
    // command. The line break goes as well, which joins "quit" and "x", and the ampersand and
    // backslash are written as entities.
    mainMenu.state.Set("chattext", "hi \"; quit\r\nx & \\");
    EXPECT_EQ(Run("chatmessage"), "continue");
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], "say|hi ; quitx &amp; &bsl;");
    // The field is emptied once the line is sent, so the same text does not go out twice.
    EXPECT_EQ(Text(mainMenu, "chattext"), "");

    // From the chat line the menu closes; team mode says to the team.
    ran.clear();
    // In this mode the text and the team switch are read from the chat line's GUI, not from the
    // main menu.
    match().currentMenu = hxMultiplayerGame::MENU_MSGMODE;
    chatLine.state.Set("chattext", "go");
    chatLine.state.SetInt("messagemode", 1);
    EXPECT_EQ(Run("chatmessage"), "<null>");
    EXPECT_EQ(ran, (std::vector<std::string>{"sayTeam|go"}));
    EXPECT_EQ(match().currentMenu, 0);
}

TEST_F(GuiCommandsTest, BindsRunWithTheirWordsQuoted) {
    // The last bind has no key and runs nothing, but it does not stop the text from ending in
    // "continue".
    EXPECT_EQ(Run("bind _attack mouse1 ; clearbind _moveup ; bind x"), "continue");
    EXPECT_EQ(ran, (std::vector<std::string>{"bindunbindtwo|_attack|mouse1", "unbind|_moveup"}));
}

TEST_F(GuiCommandsTest, VideoRestartKeepsTheMachineSpec) {
    hxRealCVars::Set("com_machineSpec", "2");
    EXPECT_EQ(Run("video restart"), "continue");
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), 2);
    EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), 4);
    EXPECT_EQ(TestCommon().specLevel, 2);   // the engine keeps it for its configuration
    // The order matters: the spec's settings have to be in place before the renderer restarts with
    // them.
    EXPECT_EQ(ran, (std::vector<std::string>{"execMachineSpec", "vid_restart"}));
    EXPECT_EQ(Int(mainMenu, "com_machineSpec"), 2);

    ran.clear();
    // Choosing a level only applies its settings; without "restart" no vid_restart follows.
    Run("video low");
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"execMachineSpec"}));
}

TEST_F(GuiCommandsTest, ASecondReadyToggleWithinHalfASecondChangesNothing) {
    hxRealCVars::Set("ui_ready", "Not Ready");
    EXPECT_EQ(Run("toggleReady"), "<null>");
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_ready"), "Ready");
    // At 499 ms the toggle is ignored, and one millisecond later, at exactly 500 ms, it works.
    // This also shows that an ignored toggle does not start the wait anew, or the third one would
    // come just 1 ms into it.
    gameLocal.gameTime += 499;
    match().currentMenu = 1;
    EXPECT_EQ(Run("toggleReady"), "<null>");
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_ready"), "Ready");
    gameLocal.gameTime += 1;
    match().currentMenu = 1;
    Run("toggleReady");
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_ready"), "Not Ready");
}

TEST_F(GuiCommandsTest, CallVoteSendsOnlyWhatDiffersAndIsAllowed) {
    gameLocal.serverInfo.Set("si_timeLimit", "10");
    // A set bit in the flags forbids one kind of vote: 16 is 1 << 4 and stops the kick, while the
    // time limit still goes out under the same flags. A row outside the list counts as no kick.
    const struct {
        const char* what;
        int kickRow;
        int timeLimit;
        const char* voteFlags;
        bool sent;
    } cases[] = {
        {"the page equals the settings", -1, 10, "0", false},
        {"a kick", 1, 10, "0", true},
        {"a kick refused by bit 4", 1, 10, "16", false},
        {"a row past the list", 20, 10, "0", false},
        {"a time limit", -1, 15, "16", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        net.sent.clear();
        match().currentMenu = 1;
        // Fills the page from the current settings, so that only the fields changed below differ
        // from them. It has to come first, or it would overwrite those fields.
        Run("setVoteData");
        mainMenu.state.SetInt("mapList_sel_0", -1);
        // Row 1 of the player list stands for client 1; the handler goes from the row to the
        // client through this table.
        match().menuPlayerClients[1] = 1;
        mainMenu.state.SetInt("playerList_sel_0", c.kickRow);
        mainMenu.state.SetInt("timelimit", c.timeLimit);
        gameLocal.serverInfo.Set("si_voteFlags", c.voteFlags);
        EXPECT_EQ(Run("callVote"), "<null>");
        // The menu closes whether or not a vote was sent.
        EXPECT_EQ(match().currentMenu, 0);
        ASSERT_EQ(net.sent.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(net.sent[0].bytes[0], GAMEMSG_CALL_MULTI_VOTE);
        }
    }
}

TEST_F(GuiCommandsTest, PlayTakesAOneCharacterChannel) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* saved = soundSystem;
    soundSystem = &sound;
    // A first word of one character is the channel when a sound name follows it, so "3 x" plays x
    // on channel 3. "12" has two characters and is itself taken as the sound, on channel 1, with
    // "y" left over. "4" alone names no sound and plays nothing.
    EXPECT_EQ(Run("play 3 x ; play menu_click ; play 12 y ; play 4"), "continue");
    // Put back before the check, as the recorder lives only as long as this test.
    soundSystem = saved;
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"restart 1 'x' 3", "restart 1 'menu_click' 1", "restart 1 '12' 1"}));
}

TEST_F(GuiCommandsTest, MapScanListsPlayableMapsByDeclarationIndex) {
    std::vector<hxDict>& maps = TestFileSystem().mapDecls;
    // The middle map has no game type key and is left out of the list, so rows and declaration
    // indices part: mp/ctf1 is row 1 but declaration 2. It has no name either and is listed by its
    // path.
    maps.assign(3, hxDict());
    maps[0].Set("path", "mp/duel");
    maps[0].Set("name", "Duel");
    maps[0].Set("DM", "1");
    maps[1].Set("path", "mp/unplayable");
    maps[2].Set("path", "mp/ctf1");
    maps[2].Set("CTF", "1");
    // Written in another case than the declaration's path, yet it must still select that map.
    gameLocal.serverInfo.Set("si_map", "MP/CTF1");
    hxListGUILocal list;
    list.Configure(&mainMenu, "mapList");
    match().mapList = &list;
    EXPECT_EQ(Run("MAPScan ; close"), "continue");
    EXPECT_EQ(Text(mainMenu, "mapList_item_0"), "Duel");
    EXPECT_EQ(Text(mainMenu, "mapList_item_1"), "mp/ctf1");
    EXPECT_FALSE(Has(mainMenu, "mapList_item_2"));
    EXPECT_EQ(Text(mainMenu, "mapList_sel_0"), "1");
    EXPECT_EQ(list.SelectedItem(), 2);
    EXPECT_TRUE(Has(mainMenu, "current_levelshot"));
    EXPECT_EQ(match().currentMenu, 1);
    // The list is a local object, so the match must not keep a pointer to it. The map declarations
    // are shared as well and are emptied for the next test.
    match().mapList = nullptr;
    maps.clear();
}

TEST_F(GuiCommandsTest, JoinAutoPicksTheMarinesOnATie) {
    Players({"c", "d", "e", "f"});
    // Slots 0, 2 and 4 against 1, 3 and 5 give 3:3. Starting from "Vornak" shows that the tie is
    // decided, not merely left as it was.
    for (int i = 0; i < 6; i++) players[i]->team = i % 2;
    hxRealCVars::Set("ui_team", "Vornak");
    Run("join auto");
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_team"), "Marine");
    EXPECT_STREQ(cvarSystem->GetCVarString("ui_spectate"), "Play");
}

// A host refused spectating reads why in its own chat; nothing goes to the clients or the relay.
TEST_F(GuiCommandsTest, SpectateTogglesAndARefusalIsOnlyALocalLine) {
    // The server setting only bars the way into spectating: with "0" a spectator can still go back
    // to play.
    const struct {
        const char* spectators;
        const char* before;
        const char* after;
        bool refused;
    } cases[] = {
        {"1", "Play", "Spectate", false},
        {"0", "Spectate", "Play", false},
        {"0", "Play", "Play", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spectators) + " " + c.before);
        gameLocal.serverInfo.Set("si_spectators", c.spectators);
        hxRealCVars::Set("ui_spectate", c.before);
        match().chatHistory = hxStr();
        match().currentMenu = hxMultiplayerGame::MENU_MAIN;
        net.sent.clear();
        EXPECT_EQ(Run("spectate"), "<null>");
        EXPECT_STREQ(cvarSystem->GetCVarString("ui_spectate"), c.after);
        // The refusal line is the one thing here that writes to the chat, so its length tells
        // whether there was one.
        EXPECT_EQ(match().chatHistory.Length() > 0, c.refused);
        EXPECT_TRUE(net.sent.empty());
        EXPECT_EQ(match().currentMenu, 0);
    }
    gameLocal.serverInfo.Delete("si_spectators");
}

TEST_F(GuiCommandsTest, ChooseCrosshairWrapsToTheFirst) {
    decls.DefineEntity("player_marine_mp", {{"mtr_crosshair1", "gfx/a"}, {"mtr_crosshair2", "gfx/b"}});
    // From the last crosshair the choice goes round to the first, and a value that is not among
    // them also leads to the first.
    for (const auto& [current, next] : {std::pair{"gfx/a", "gfx/b"}, {"gfx/b", "gfx/a"}, {"none", "gfx/a"}}) {
        hxRealCVars::Set("g_crosshairCustomFile", current);
        Run("chooseCrosshair");
        EXPECT_STREQ(cvarSystem->GetCVarString("g_crosshairCustomFile"), next) << current;
        EXPECT_EQ(Text(mainMenu, "crossImage"), next);
    }
}

// The chosen crosshair's material draws in the GUI sort; a value naming no material makes none.
TEST_F(GuiCommandsTest, ChooseCrosshairSortsOnlyAnExistingMaterial) {
    decls.DefineEntity("player_marine_mp", {{"mtr_crosshair1", "gfx/a"}, {"mtr_crosshair2", "gfx/b"}});
    hxRecordingDeclManager recording(&decls);
    hxDeclManager* saved = declManager;
    declManager = &recording;
    // Only gfx/b is made beforehand, so the two choices below meet one existing and one absent
    // material. The log is emptied so that it holds just the lookups of the command itself.
    recording.FindMaterial("gfx/b", true);
    recording.finds.clear();
    hxRealCVars::Set("g_crosshairCustomFile", "gfx/a");
    Run("chooseCrosshair");
    EXPECT_EQ(recording.SortOf("gfx/b"), "-2");
    hxRealCVars::Set("g_crosshairCustomFile", "gfx/b");
    Run("chooseCrosshair");
    // The recorder is a local too, so the global goes back to the real manager before it ends.
    declManager = saved;
    EXPECT_STREQ(cvarSystem->GetCVarString("g_crosshairCustomFile"), "gfx/a");
    EXPECT_EQ(recording.finds, (std::vector<std::string>{"material gfx/b", "material gfx/a"}));
}

}  // namespace
