// The match's own menus as the default data holds them: Escape and each button answer the command
// the match runs, and the buttons of team games, the warmup and a running vote show only then.
#include "tests/gui/GuiFixture.h"

#include "baselib/containers/CmdArgs.h"
#include "framework/console/CmdSystem.h"
#include "gui/ListWindow.h"

#include <string>
#include <vector>

namespace {

constexpr int KEY_ESCAPE = 27;
constexpr int KEY_MOUSE1 = 319;

std::vector<std::string> bought;
void Buy_f(const hxCmdArgs& args) { bought.push_back(args.Argc() > 1 ? args.Argv(1) : ""); }

class MatchMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        gui = Load("guis/mpmain.gui", ReadDataGui("guis/mpmain.gui"));
        ASSERT_NE(gui, nullptr);
        // What the match writes before it draws the menu.
        gui->SetStateText("gameDraw", "1");
        gui->SetStateText("spectext", "Spectate");
        gui->SetStateText("ui_ready", "Ready");
    }
    void Show(bool team, bool warmup, bool vote) {
        gui->SetStateText("teamon", team ? "1" : "0");
        gui->SetStateText("readyon", warmup ? "1" : "0");
        gui->SetStateText("voteon", vote ? "1" : "0");
        gui->Activate(true, now);
        gui->NotifyStateChanged(now);
        gui->DrawFrame(now += 16);
    }
    std::string Send(int type, int value, int value2) {
        const hxSysEvent e{type, value, value2, 0, nullptr};
        return gui->ProcessEvent(&e, now += 16);
    }
    std::string ClickAt(float x, float y) {
        Send(SE_MOUSE, static_cast<int>(x - gui->CursorPosX()), static_cast<int>(y - gui->CursorPosY()));
        const std::string answer = Send(SE_KEY, KEY_MOUSE1, 1);
        Send(SE_KEY, KEY_MOUSE1, 0);
        return answer;
    }

    hxUserInterfaceLocal* gui = nullptr;
    int now = 0;
};

TEST_F(MatchMenuTest, EscapeClosesTheMenu) {
    Show(false, false, false);
    EXPECT_EQ(Send(SE_KEY, KEY_ESCAPE, 1), "close");
}

TEST_F(MatchMenuTest, EachButtonAnswersTheMatchCommand) {
    Show(true, true, true);
    // Points in the middle of each button, in the virtual screen.
    const struct {
        float x, y;
        const char* answer;
    } buttons[] = {
        {320, 124, "close"},
        {267, 162, "join \"Marine\" ; close"},
        {372, 162, "join \"Vornak\" ; close"},
        {320, 194, "join \"auto\" ; close"},
        {320, 230, "spectate"},
        {320, 268, "toggleReady"},
        {267, 306, "voteYes"},
        {372, 306, "voteNo"},
        {320, 364, "disconnect"},
        {320, 404, "quit"},
    };
    for (const auto& b : buttons) EXPECT_EQ(ClickAt(b.x, b.y), b.answer) << b.x << "," << b.y;
}

TEST_F(MatchMenuTest, TeamReadyAndVoteButtonsShowOnlyWhenTheyApply) {
    Show(false, false, false);
    for (const auto& at : {std::pair{267.0f, 162.0f}, {320.0f, 194.0f}, {320.0f, 268.0f}, {267.0f, 306.0f}}) {
        EXPECT_EQ(ClickAt(at.first, at.second), "") << at.first << "," << at.second;
    }
    // A deathmatch player still reaches the spectators and the ways out.
    EXPECT_EQ(ClickAt(320, 230), "spectate");
    EXPECT_EQ(ClickAt(320, 364), "disconnect");
}

TEST_F(MatchMenuTest, LabelsComeFromTheMatch) {
    Show(false, true, false);
    hxWindow* spectate = Child(gui, "spectate");
    hxWindow* ready = Child(gui, "ready");
    ASSERT_NE(spectate, nullptr);
    ASSERT_NE(ready, nullptr);
    EXPECT_STREQ(spectate->text.Text(), "Spectate");
    gui->SetStateText("spectext", "Play");
    gui->SetStateText("ui_ready", "Not Ready");
    gui->NotifyStateChanged(now);
    gui->DrawFrame(now += 16);
    EXPECT_STREQ(spectate->text.Text(), "Play");
    EXPECT_STREQ(ready->text.Text(), "Not Ready");
}

// With no vote running, a server that allows votes offers the vote page: it asks the match for
// the page's data, shows the server's settings, and CALL VOTE sends the changed fields; Escape and
// BACK return to the menu, and the next opening starts on the menu again.
TEST_F(MatchMenuTest, AVoteIsCalledFromItsPage) {
    const struct {
        const char* voteoff;
        const char* allowVoting;
        bool offered;
    } cases[] = {{"1", "1", true}, {"0", "1", false}, {"1", "0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.voteoff) + c.allowVoting);
        gui->SetStateText("voteoff", c.voteoff);
        gui->SetStateText("si_allowVoting", c.allowVoting);
        Show(false, false, false);
        EXPECT_EQ(ClickAt(320, 306), c.offered ? "setVoteData" : "");
        gui->Activate(false, now);
    }
    gui->SetStateText("voteoff", "1");
    gui->SetStateText("si_allowVoting", "1");
    Show(false, false, false);
    ASSERT_EQ(ClickAt(320, 306), "setVoteData");
    // What "setVoteData" writes.
    gui->SetStateText("timelimit", "10");
    gui->SetStateText("fraglimit", "20");
    gui->SetStateText("currentGametype", "0");
    gui->SetStateText("vote_val2_sel", "0");
    gui->NotifyStateChanged(now);
    gui->DrawFrame(now += 16);
    ASSERT_TRUE(Child(gui, "votePanel")->visible.Value());
    EXPECT_FALSE(Child(gui, "panel")->visible.Value());
    EXPECT_STREQ(Child(gui, "voteTimeLimit")->text.Text(), "10");
    // Restart: No becomes Yes; the game type steps to the next and asks for its maps.
    EXPECT_EQ(ClickAt(120 + 170 + 105, 40 + 44 + 10), "");
    EXPECT_STREQ(gui->StateText("vote_val2_sel"), "1");
    EXPECT_EQ(ClickAt(120 + 170 + 105, 40 + 70 + 10), "setVoteMapList");
    EXPECT_STREQ(gui->StateText("currentGametype"), "1");
    EXPECT_EQ(ClickAt(120 + 20 + 85, 40 + 340 + 16), "callVote");
    // "callVote" closes the menu on its page: the next opening shows the menu.
    gui->Activate(false, now);
    Show(false, false, false);
    EXPECT_FALSE(Child(gui, "votePanel")->visible.Value());
    EXPECT_TRUE(Child(gui, "panel")->visible.Value());
    // Escape on the page goes back to the menu; so does BACK.
    for (bool escape : {true, false}) {
        ASSERT_EQ(ClickAt(320, 306), "setVoteData");
        if (escape) {
            EXPECT_EQ(Send(SE_KEY, KEY_ESCAPE, 1), "");
            Send(SE_KEY, KEY_ESCAPE, 0);
        } else {
            EXPECT_EQ(ClickAt(120 + 210 + 85, 40 + 340 + 16), "");
        }
        gui->DrawFrame(now += 16);
        EXPECT_FALSE(Child(gui, "votePanel")->visible.Value()) << escape;
        EXPECT_TRUE(Child(gui, "panel")->visible.Value()) << escape;
    }
    EXPECT_EQ(ClickAt(320, 124), "close");
}

// Each team game writes its scoreboard rows in its own format: team deathmatch has eight columns
// (the name fourth), the flag and zone games ten (a status icon before the name, the frags after
// the score). The team list that shows has a tab stop per column, and a wide one for the name.
TEST_F(MatchMenuTest, TheScoreboardsTeamListsFitTheRowsOfTheGameType) {
    gui = Load("guis/scoreboard.gui", ReadDataGui("guis/scoreboard.gui"));
    ASSERT_NE(gui, nullptr);
    const struct {
        int gameType;
        const char* row;
        size_t columns;
        size_t name;
    } cases[] = {
        {3, "^inrd\t^ivce\t^ifde\tPlayer\tClan\t5\t2\t40\t", 8, 3},
        {4, "^inrd\t^ivce\t^ifde\t^iflm\tPlayer\tClan\t5\t7\t2\t40\t", 10, 4},
        {8, "^inrd\t^ivce\t^ifde\t\tPlayer\tClan\t5\t7\t2\t40\t", 10, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gameType);
        gui->SetStateInteger("gametype", c.gameType);
        for (int team = 0; team < 2; team++) gui->SetStateText(("team_" + std::to_string(team) + "_scores_item_0").c_str(), c.row);
        gui->Activate(true, now);
        gui->NotifyStateChanged(now);
        TestCommon().warnings.clear();
        gui->DrawFrame(now += 16);
        EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings[0];
        for (int team = 0; team < 2; team++) {
            std::vector<hxListWindow*> shown;
            for (const std::string& name : {"team_" + std::to_string(team) + "_scores", "team_" + std::to_string(team) + "_tdm_scores"}) {
                auto* list = dynamic_cast<hxListWindow*>(Child(gui, name.c_str()));
                ASSERT_NE(list, nullptr) << name;
                if (list->visible.Value()) shown.push_back(list);
            }
            ASSERT_EQ(shown.size(), 1u) << team;
            ASSERT_EQ(shown[0]->tabInfo.size(), c.columns) << team;
            EXPECT_GE(shown[0]->tabInfo[c.name].w, 100) << team;
        }
    }
}

// The chat line opens ready to type: the typed text is the state's "chattext", Enter answers the
// match's "chatmessage" and Escape "close"; a team line says so.
TEST_F(MatchMenuTest, TheChatLineTakesTypingAtOnce) {
    for (bool team : {false, true}) {
        SCOPED_TRACE(team);
        gui = Load("guis/mpmsgmode.gui", ReadDataGui("guis/mpmsgmode.gui"));
        ASSERT_NE(gui, nullptr);
        gui->SetStateText("messagemode", team ? "1" : "0");
        gui->SetStateText("chattext", "");
        gui->Activate(true, now);
        gui->NotifyStateChanged(now);
        gui->DrawFrame(now += 16);
        for (char c : std::string("hi there")) {
            EXPECT_EQ(Send(SE_CHAR, c, 0), "");
        }
        gui->DrawFrame(now += 16);
        EXPECT_STREQ(gui->StateText("chattext"), "hi there");
        EXPECT_EQ(Child(gui, "sayTeam")->visible.Value(), team);
        EXPECT_EQ(Child(gui, "say")->visible.Value(), !team);
        EXPECT_EQ(Send(SE_KEY, 13, 1), "chatmessage");
        Send(SE_KEY, 13, 0);
        EXPECT_EQ(Send(SE_KEY, KEY_ESCAPE, 1), "close");
        Send(SE_KEY, KEY_ESCAPE, 0);
        gui->Activate(false, now);
    }
}

// The buy menu, opened by "buyMenu", lets the player go back to the match.
TEST_F(MatchMenuTest, TheBuyMenuShowsTheCreditsAndCloses) {
    hxUserInterfaceLocal* buy = Load("guis/buymenu.gui", ReadDataGui("guis/buymenu.gui"));
    ASSERT_NE(buy, nullptr);
    buy->SetStateText("gameDraw", "1");
    buy->SetStateText("field_credits", "$1200.00");
    buy->Activate(true, now);
    buy->NotifyStateChanged(now);
    buy->DrawFrame(now += 16);
    // A window without scripts loads as a simple one.
    hxSimpleWindow* credits = Simple(buy, "credits");
    ASSERT_NE(credits, nullptr);
    EXPECT_STREQ(credits->text.Text(), "$1200.00");
    const hxSysEvent escape{SE_KEY, KEY_ESCAPE, 1, 0, nullptr};
    EXPECT_STREQ(buy->ProcessEvent(&escape, now += 16), "close");
    gui = buy;
    EXPECT_EQ(ClickAt(320, 419), "close");
}

// Each row of the buy menu asks to buy its item through the "buy" command, and the menu stays
// open for the next purchase; the price beside it is the one the match wrote.
TEST_F(MatchMenuTest, EachBuyMenuRowBuysItsItem) {
    gui = Load("guis/buymenu.gui", ReadDataGui("guis/buymenu.gui"));
    ASSERT_NE(gui, nullptr);
    gui->SetStateText("gameDraw", "1");
    gui->SetStateText("price_railgun", "750");
    gui->Activate(true, now);
    gui->NotifyStateChanged(now);
    gui->DrawFrame(now += 16);
    // The price hides for an item the player cannot buy, so it is a window with scripts.
    hxWindow* price = Child(gui, "price_railgun");
    ASSERT_NE(price, nullptr);
    EXPECT_STREQ(price->text.Text(), "750");
    EXPECT_TRUE(price->visible.Value());
    cmdSystem->RunBuffer();
    bought.clear();
    cmdSystem->AddCommand("buy", Buy_f, CMDFLAG_SYSTEM, "");
    // The middle of each row: the panel's left edge plus 16 and half the row's width; the
    // rows begin 54 below the panel's top and step by 22.
    const char* const items[] = {"weapon_shotgun",      "weapon_hyperblaster", "weapon_grenadelauncher",
                                 "weapon_nailgun",      "weapon_rocketlauncher", "weapon_railgun",
                                 "weapon_lightninggun", "weapon_napalmgun",    "item_armor_small",
                                 "item_armor_large",    "ammorefill",          "ammo_regen",
                                 "health_regen",        "damage_boost"};
    std::vector<std::string> expected;
    for (int row = 0; row < 14; row++) {
        SCOPED_TRACE(items[row]);
        EXPECT_EQ(ClickAt(160 + 16 + 105, 40 + 54 + 22 * row + 10), "");
        expected.push_back(items[row]);
    }
    cmdSystem->RunBuffer();
    cmdSystem->RemoveCommand("buy");
    EXPECT_EQ(bought, expected);
    // CLOSE below the rows.
    EXPECT_EQ(ClickAt(160 + 90 + 70, 40 + 366 + 13), "close");
}

// The end-of-match summary lets the player back to the match by Escape and by CLOSE.
TEST_F(MatchMenuTest, TheSummaryCloses) {
    gui = Load("guis/summary.gui", ReadDataGui("guis/summary.gui"));
    ASSERT_NE(gui, nullptr);
    gui->SetStateText("gameDraw", "1");
    gui->Activate(true, now);
    gui->NotifyStateChanged(now);
    gui->DrawFrame(now += 16);
    EXPECT_EQ(Send(SE_KEY, KEY_ESCAPE, 1), "close");
    Send(SE_KEY, KEY_ESCAPE, 0);
    EXPECT_EQ(ClickAt(80 + 170 + 70, 60 + 284 + 13), "close");
}

// The HUD's notice line: a persistent notice shown while a fading one still fades stays, as
// when a new tourney clears the last notice and shows the arena's pair in the same frame.
class MatchHudNoticeTest : public GuiTest {};

TEST_F(MatchHudNoticeTest, APersistentNoticeStaysAfterAFadingOne) {
    hxUserInterfaceLocal* hud = Load("guis/mphud.gui", ReadDataGui("guis/mphud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* notice = Child(hud, "notice");
    ASSERT_NE(notice, nullptr);
    const struct {
        const char* name;
        int gap;   // ms between the fading notice and the persistent one
    } cases[] = {{"same frame", 0}, {"a second later", 1000}};
    int now = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hud->DrawFrame(now += 16);
        hud->SetStateText("main_notice_text", "");
        hud->SetStateText("main_notice_persist", "0");
        hud->NotifyStateChanged(now);
        hud->ForwardNamedEvent("main_notice");
        hud->DrawFrame(now += c.gap);
        hud->SetStateText("main_notice_text", "alpha^0 vs. bravo^0");
        hud->SetStateText("main_notice_persist", "1");
        hud->NotifyStateChanged(now);
        hud->ForwardNamedEvent("main_notice");
        for (int t = 0; t < 5000; t += 250) hud->DrawFrame(now += 250);
        EXPECT_FLOAT_EQ(notice->foreColor.Value().w, 1.0f);
        // A fading notice after it still fades.
        hud->SetStateText("main_notice_persist", "0");
        hud->ForwardNamedEvent("main_notice");
        for (int t = 0; t < 4000; t += 250) hud->DrawFrame(now += 250);
        EXPECT_FLOAT_EQ(notice->foreColor.Value().w, 0.0f);
    }
}

// The game sets the key and fires the event in one frame, with no draw between two notices: the
// second notice's condition must read the key just set, not the one the last draw saw.
TEST_F(MatchHudNoticeTest, TwoNoticesInOneFrameEachReadTheirOwnPersistFlag) {
    hxUserInterfaceLocal* hud = Load("guis/mphud.gui", ReadDataGui("guis/mphud.gui"));
    ASSERT_NE(hud, nullptr);
    hxWindow* notice = Child(hud, "notice");
    ASSERT_NE(notice, nullptr);
    int now = 0;
    hud->DrawFrame(now += 16);
    for (const char* persist : {"0", "1"}) {
        hud->SetStateText("main_notice_text", persist[0] == '1' ? "alpha^0 vs. bravo^0" : "");
        hud->SetStateText("main_notice_persist", persist);
        hud->NotifyStateChanged(now);
        hud->ForwardNamedEvent("main_notice");
    }
    for (int t = 0; t < 5000; t += 250) hud->DrawFrame(now += 250);
    EXPECT_FLOAT_EQ(notice->foreColor.Value().w, 1.0f);
}

}  // namespace
