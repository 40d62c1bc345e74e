// The main menu's command loop: which words run, which end the text, what the game is shown,
// and the general words of the table.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds lines of menu text to HandleMainMenuCommands and checks what each word does. Commands take
// their input from the text itself, from the menu's state keys or from cvars, so a test sets those
// up, calls Run and then reads the same places back. The fixture swaps the global game for a
// double that records the words it is handed, and the modal frame for a counter. TearDown puts the
// globals back, and each test gets a new session with the main menu active. ClampedDecimal is
// checked alone at the end.
class WordGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    void HandleMainMenuCommand(const char* command, hxUserInterface*) override { words.emplace_back(command); }
    std::vector<std::string> words;
};

class SessionMenuTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        TestFileSystem().Clear();
        savedDecls = declManager;
        // The null declaration manager goes in before the session is made, so anything the
        // constructor looks up already finds it.
        declManager = &noDecls;
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &mainMenu;
        local->guiActive = &mainMenu;
        local->guiIntro = &intro;
        savedGame = game;
        game = &words;
        savedFrame = hxSessionLocal::modalFrame;
        // The hook is a plain function pointer, so the lambda can capture nothing; that is why the
        // counter it raises is static.
        hxSessionLocal::modalFrame = [](bool, bool) { modalFrames++; };
        // A static outlives the fixture object, so without this reset the count would carry over
        // from the last test.
        modalFrames = 0;
    }
    void TearDown() override {
        declManager = savedDecls;
        game = savedGame;
        hxSessionLocal::modalFrame = savedFrame;
    }
    void Run(const char* text) { local->HandleMainMenuCommands(text); }

    static inline int modalFrames = 0;
    hxSessionClock clock;
    hxStateGui mainMenu, intro;
    WordGame words;
    hxGame* savedGame = nullptr;
    void (*savedFrame)(bool, bool) = nullptr;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    // Declared last, so it is destroyed first, while the GUIs, the game double and the clock still
    // exist. That happens after TearDown has already put the globals back.
    std::unique_ptr<hxSessionLocal> local;
};

// "chatdone" empties "chattext": whether the key is still set after the text shows whether the
// words after the one under test ran.
TEST_F(SessionMenuTest, WordsThatEndTheText) {
    struct Case {
        const char* text;
        bool laterWordsRun;
    };
    const Case cases[] = {
        {"quit chatdone", false},
        {"startGame mp/a quit chatdone", false},   // the map is consumed: quit is a word again
        {"CopyCVar a b chatdone", true},
        {"close chatdone", true},
        {"unknownWord chatdone", true},
        {"loadMod chatdone", true},
    };
    for (const Case& c : cases) {
        local->guiActive = &mainMenu;   // quit and startGame leave the menu
        // Set anew for each row. Left empty by an earlier "chatdone", the key would make a row
        // look as if its later words had run.
        mainMenu.state.Set("chattext", "hello");
        Run(c.text);
        EXPECT_EQ(mainMenu.state.GetString("chattext"), std::string(c.laterWordsRun ? "" : "hello")) << c.text;
    }
}

TEST_F(SessionMenuTest, StartGameTakesTheMapOrTheDefault) {
    // startGame carries this key over to "g_skill", so it has to be in the menu before the text
    // runs.
    mainMenu.state.Set("skill", "2");
    Run("startGame mp/arena");
    // This build answers a start with a refusal, so the printed line shows that the start was
    // really reached.
    EXPECT_NE(TestCommon().printed.find("Dedicated servers cannot start singleplayer games."), std::string::npos);
    EXPECT_EQ(cvarSystem->GetCVarInteger("g_skill"), 2);
    EXPECT_EQ(local->guiActive, &intro);
    EXPECT_EQ(modalFrames, 1);
    EXPECT_FALSE(intro.activations.empty());
    // The map was consumed, so the game never saw it as a word.
    EXPECT_EQ(words.words, (std::vector<std::string>{"startGame"}));

    words.words.clear();
    // The first start left the intro active; the second text must again come from the main menu.
    local->guiActive = &mainMenu;
    Run("startGame");
    EXPECT_EQ(words.words, (std::vector<std::string>{"startGame"}));
    // The count is not reset between the two runs, so 2 means one more modal frame for the second
    // start.
    EXPECT_EQ(modalFrames, 2);
}

TEST_F(SessionMenuTest, SaveWordsNeverReachTheGame) {
    // None of the four words ends the text: the closing "chatdone" still runs and is the one word
    // the game receives.
    Run("loadGame saveGame deleteGame updateSaveGameInfo chatdone");
    EXPECT_EQ(words.words, (std::vector<std::string>{"chatdone"}));
}

TEST_F(SessionMenuTest, GameSeesEveryOtherWordWithItsArguments) {
    Run("CopyCVar x y someGameWord");
    // Arguments consumed by a word are not words of their own.
    EXPECT_EQ(words.words, (std::vector<std::string>{"CopyCVar", "someGameWord"}));
}

TEST_F(SessionMenuTest, CopyCVarCopiesTheValue) {
    cvarSystem->SetCVarString("menu_source", "abc");
    // Written in lower case here and as "CopyCVar" elsewhere: the word is matched without regard
    // to case.
    Run("copycvar menu_source menu_target");
    EXPECT_STREQ(cvarSystem->GetCVarString("menu_target"), "abc");
}

TEST_F(SessionMenuTest, LoadModRangeChecked) {
    // Two mods make rows 0 and 1 valid, so "1" picks "modB" and "2" is the first row past the end.
    local->modsList.Append("modA");
    local->modsList.Append("modB");
    struct Case {
        const char* selection;
        const char* fsGame;   // afterwards
    };
    const Case cases[] = {
        {"2", "base"},             // equal to the count
        {"-1", "base"},
        {"99999999999", "base"},   // out of range, not wrapped
        {"1", "modB"},
    };
    for (const Case& c : cases) {
        // Put back for each row, so that "base" afterwards means loadMod left the cvar alone.
        cvarSystem->SetCVarString("fs_game", "base");
        mainMenu.state.Set("modsList_sel_0", c.selection);
        Run("loadMod");
        EXPECT_STREQ(cvarSystem->GetCVarString("fs_game"), c.fsGame) << c.selection;
    }
}

TEST_F(SessionMenuTest, CloseNeedsALoadedMap) {
    Run("close");
    EXPECT_EQ(local->guiActive, &mainMenu);
}

TEST_F(SessionMenuTest, MainMenuRunsMainWithTheWord) {
    // mainMenu takes no argument, so "extra" stays a word of its own. The "main" it runs reaches
    // the game before the rest of the text does.
    Run("mainMenu extra chatdone");
    EXPECT_EQ(words.words, (std::vector<std::string>{"mainMenu", "main", "extra", "chatdone"}));
}

TEST_F(SessionMenuTest, ActiveMapScreenshot) {
    mainMenu.state.Set("current_levelshot", "before");
    mainMenu.state.Set("maps_sel_0", "-1");
    mainMenu.state.Set("maps_item_0", "mp/unknown.map");
    // The argument names the list, whose selected row is under "maps_sel_0". Row -1 means no
    // selection and leaves the old picture; row 0 names a map without a picture of its own and
    // gives the generic one.
    Run("SetActiveMapScreenshot maps");
    EXPECT_STREQ(mainMenu.state.GetString("current_levelshot"), "before");

    mainMenu.state.Set("maps_sel_0", "0");
    Run("SetActiveMapScreenshot maps");
    EXPECT_STREQ(mainMenu.state.GetString("current_levelshot"), "gfx/guis/loadscreens/generic");
}

TEST(ClampedDecimalTest, Table) {
    struct Case {
        const char* text;
        int value;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 7x" gives 7; no digits at all give 0. The 24-digit value does not fit 64 bits either, so a
    // wider integer alone would not be enough to clamp it.
    const Case cases[] = {{"12", 12},           {"-1", -1},           {"", 0},
                          {"abc", 0},           {" 7x", 7},           {"99999999999", INT32_MAX},
                          {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX}, {"123456789012345678901234", INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(ClampedDecimal(c.text), c.value) << c.text;
}

}  // namespace
