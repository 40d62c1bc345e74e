// Screen drawing: the empty-screen watchdog, a menu the game draws behind, and the wipe's length.
#include "framework/session/SessionLocal.h"

#include "framework/GameBinding.h"
#include "framework/Tools.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullSys.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Calls RefreshScreen and the wipe functions directly and finds out by counting who drew: the game
// double counts its views, the state GUIs note their draw times, and watchdog openings are counted
// from the collected warnings. The fixture installs the game and declaration doubles before each
// test and restores the globals afterwards. Tests that swap a further global do so themselves and
// put it back before their local double goes away.
class DrawingGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    bool DrawClientView(int) override {
        views++;
        return true;
    }
    int views = 0;
};

class SessionScreenTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }
    void SetUp() override {
        hxRealCVars::Restart();
        hxRealCVars::Set("developer", "1");
        TestCommon().Clear();
        local = std::make_unique<hxSessionLocal>();
        saved = game;
        game = &drawing;
        savedDecls = declManager;
        declManager = &decls;
    }
    void TearDown() override {
        game = saved;
        declManager = savedDecls;
    }
    // Counts from the start of the test, since SetUp cleared the warnings; the results are totals,
    // not differences.
    int Watchdogs() {
        return int(std::count_if(TestCommon().warnings.begin(), TestCommon().warnings.end(), [](const std::string& w) {
            return w.find("hxSession: triggering mainmenu watchdog") != std::string::npos;
        }));
    }

    hxSessionClock clock;
    DrawingGame drawing;
    hxGame* saved = nullptr;
    hxNullDeclManager decls;
    hxDeclManager* savedDecls = nullptr;
    std::unique_ptr<hxSessionLocal> local;
};

}  // namespace

TEST_F(SessionScreenTest, SixEmptyFramesOpenTheMainMenuOnce) {
    hxStateGui mainMenu;
    local->guiMainMenu = &mainMenu;
    for (int i = 0; i < 5; i++) local->RefreshScreen(false);
    EXPECT_EQ(Watchdogs(), 0);
    EXPECT_EQ(local->ActiveGui(), nullptr);
    local->RefreshScreen(false);
    EXPECT_EQ(Watchdogs(), 1);
    EXPECT_EQ(local->ActiveGui(), &mainMenu);
    // Twelve frames would be two more rounds of six, but the open menu means the screen is no
    // longer empty.
    for (int i = 0; i < 12; i++) local->RefreshScreen(false);
    EXPECT_EQ(Watchdogs(), 1);
    EXPECT_FALSE(mainMenu.drawTimes.empty());
}

TEST_F(SessionScreenTest, WithoutAMenuTheWatchdogRepeatsEverySixFrames) {
    // With no menu to open the screen stays empty and the count starts over after each warning: 18
    // / 6 = 3.
    for (int i = 0; i < 18; i++) local->RefreshScreen(false);
    EXPECT_EQ(Watchdogs(), 3);
}

TEST_F(SessionScreenTest, AnAllowedConsoleStopsTheWatchdog) {
    hxRealCVars::Set("com_allowConsole", "1");
    for (int i = 0; i < 18; i++) local->RefreshScreen(false);
    EXPECT_EQ(Watchdogs(), 0);
    // The count itself stays at zero; it is not just the warning that is held back.
    EXPECT_EQ(local->emptyDrawCount, 0);
}

TEST_F(SessionScreenTest, AMenuWithGameDrawShowsTheGame) {
    hxStateGui menu;
    menu.state.Set("gameDraw", "1");
    // Set by hand, so the game is asked for its view without any map being loaded.
    local->mapSpawned = true;
    local->SetGUI(&menu, nullptr);
    local->RefreshScreen(false);
    EXPECT_EQ(drawing.views, 1);
    EXPECT_TRUE(menu.drawTimes.empty());
    // The key is read at each refresh, so the change counts without setting the GUI again.
    menu.state.Set("gameDraw", "0");
    local->RefreshScreen(false);
    EXPECT_EQ(drawing.views, 1);
    EXPECT_EQ(menu.drawTimes.size(), 1u);
    // No map stands behind the flag, so it is taken back before the session is destroyed.
    local->mapSpawned = false;
}

TEST_F(SessionScreenTest, AWipeOfOneSecondAtSixtyHertz) {
    local->BeginWipe("gfx/wipes/fade", false);
    // 62 tics and not 60, as whole numbers give it: 1000 / 60 is 16 milliseconds a tic, and 1000 /
    // 16 is 62.
    EXPECT_EQ(local->wipeStopTic, local->wipeStartTic + 62);
    EXPECT_EQ(local->wipeStartTic, clock.Tic());

    // Before the timer counted any tic, finishing draws exactly one screen.
    hxStateGui tested;
    // The test GUI notes each drawing, which makes the screens drawn by FinishWipe countable.
    local->guiTest = &tested;
    clock.now = 0;
    local->FinishWipe();
    EXPECT_EQ(tested.drawTimes.size(), 1u);
    // A stop tic of 0 means that no wipe is left running.
    EXPECT_EQ(local->wipeStopTic, 0);
}

// A tool that holds the display: the session draws nothing, not even the game behind a menu, until
// the tool lets it.
TEST_F(SessionScreenTest, AToolHoldingTheDisplayKeepsTheSessionFromDrawing) {
    struct HoldingTool final : wzToolsStub {
        bool MayDraw() override { return mayDraw; }
        bool mayDraw = false;
    } tool;
    wzTools* const saved = editorTools;
    editorTools = &tool;
    hxStateGui menu;
    menu.state.Set("gameDraw", "1");
    local->mapSpawned = true;
    local->SetGUI(&menu, nullptr);
    // The map and "gameDraw" would bring up the game's view here, so zero views are the tool's
    // doing.
    local->RefreshScreen(false);
    EXPECT_EQ(drawing.views, 0);
    tool.mayDraw = true;
    local->RefreshScreen(false);
    EXPECT_EQ(drawing.views, 1);
    // The tool is on this stack, so the global must let go of it before the test returns.
    editorTools = saved;
    local->SetGUI(nullptr, nullptr);
    local->mapSpawned = false;
}

// A refresh from inside a long step gives the mouse back; the frame's own refresh leaves it.
TEST_F(SessionScreenTest, AnOutOfSequenceRefreshReleasesTheMouse) {
    hxMouseCaptureSys sys;
    hxSys* const savedSys = hxLib::systemService;
    hxLib::systemService = &sys;
    local->RefreshScreen(false);
    EXPECT_TRUE(sys.captures.empty());
    local->RefreshScreen(true);
    // Exactly one call, and it asks for no capture.
    EXPECT_EQ(sys.captures, std::vector<bool>{false});
    hxLib::systemService = savedSys;
}
