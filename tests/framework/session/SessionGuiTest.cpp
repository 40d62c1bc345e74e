// The active GUI: the generic console-variable words, the handler of a GUI without its own, a
// game GUI's answer, function keys, the menu start and the per-frame upkeep.
#include "framework/session/SessionLocal.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/GameBinding.h"
#include "framework/console/KeyInput.h"
#include "framework/Tools.h"
#include "sys/Sys.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> handled;
// Stands in for a GUI's own command handler. It is passed as a plain function, without an object
// to write to, so it records into the list above.
int Handler(const char* text) {
    handled.emplace_back(text);
    return 1;
}

// A game that keeps the GUI commands it is given and replies with a text chosen by the test. The
// reply is empty by default, which the session takes as a request to drop the GUI. The returned
// pointer refers to the member's own text, so it holds only until the answer is changed or the
// object goes.
class GuiGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    const char* HandleGuiCommand(const char* command) override {
        commands.emplace_back(command);
        return answer.c_str();
    }
    std::vector<std::string> commands;
    std::string answer;
};

// Gives each test a session with a main menu and a second GUI named other, neither of them active
// yet. Most tests make one active through SetGUI, dispatch a text or an event, then look at the
// GUI's state and its recorded events.
class SessionGuiTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() {
        hxRealCVars::Restart();   // the test's own variables go with the suite
        hxRealCVars::Stop();
    }
    void SetUp() override {
        hxRealCVars::Restart();
        TestCommon().Clear();
        handled.clear();
        local = std::make_unique<hxSessionLocal>();
        local->guiMainMenu = &mainMenu;
        saved = game;
        game = &gameDouble;
        // The menu's state reads declarations: none here.
        savedDecls = declManager;
        declManager = &noDecls;
    }
    void TearDown() override {
        game = saved;
        declManager = savedDecls;
    }
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
    // Returns a std::string so that comparisons look at the text and not at pointers; a key that
    // was not set gives "".
    std::string Key(hxStateGui& gui, const char* key) { return gui.state.GetString(key); }

    hxSessionClock clock;
    hxStateGui mainMenu, other;
    GuiGame gameDouble;
    hxGame* saved = nullptr;
    // Holds raw pointers to the GUIs above, so it is declared after them and destroyed before
    // them.
    std::unique_ptr<hxSessionLocal> local;
};

}  // namespace

TEST_F(SessionGuiTest, GenericWords) {
    struct Case {
        const char* name;
        const char* value;     // of "test_var" before
        const char* command;
        const char* key;       // the state key read afterwards
        const char* expected;  // its text, "" when unset
        const char* variable;  // "test_var" afterwards, null when unchanged
    };
    // A vector has four numbers, indices 0 to 3, and those missing from the text read as 0; index
    // 4 is outside and writes nothing. Setting one number writes back all four with six decimals.
    // CVarStrcmp stores the position of the first matching word, ignoring case, or -1. It stops
    // before the last word, so the list needs a closing one such as ";": in "x a" the "a" is not
    // compared.
    const Case cases[] = {
        {"get", "abc", "GetCVarValue test_var k", "k", "abc", nullptr},
        {"vector index 4 does nothing", "1 2 3 4", "GetVecCVarValue test_var 4 k", "k", "", nullptr},
        {"vector index 3 of two numbers", "5 6", "GetVecCVarValue test_var 3 k", "k", "0.000000", nullptr},
        {"vector index 1", "5 6", "GetVecCVarValue test_var 1 k", "k", "6.000000", nullptr},
        {"set vector keeps the others", "1 2 3 4", "SetVecCVarValue nine test_var 1", "nine", "9",
         "1.000000 9.000000 3.000000 4.000000"},
        {"set", "old", "SetCVarValue nine test_var", "nine", "9", "9"},
        {"strcmp without a match", "z", "CVarStrcmp test_var k a b ;", "k", "-1", nullptr},
        {"strcmp on the first", "a", "CVarStrcmp test_var k a b ;", "k", "0", nullptr},
        {"strcmp on the second", "B", "CVarStrcmp test_var k a b ;", "k", "1", nullptr},
        {"strcmp's last word is never compared", "a", "CVarStrcmp test_var k x a", "k", "-1", nullptr},
    };
    for (const Case& c : cases) {
        other.state.Clear();
        // The setting words name a state key, not a value: "SetCVarValue nine test_var" looks up
        // "nine" and stores its text, 9, in the variable.
        other.state.Set("nine", "9");
        cvarSystem->SetCVarString("test_var", c.value);
        local->SetGUI(&other, Handler);
        local->DispatchCommand(&other, c.command, false);
        EXPECT_EQ(Key(other, c.key), c.expected) << c.name;
        // For the words that only read, the variable must still hold the text it had before.
        EXPECT_STREQ(cvarSystem->GetCVarString("test_var"), c.variable != nullptr ? c.variable : c.value) << c.name;
    }
}

// The source is named first and the target second, but the message prints them the other way
// round. When the source is missing the target keeps its value.
TEST_F(SessionGuiTest, DupCVarOfAMissingVariablePrintsBothNames) {
    cvarSystem->SetCVarString("test_to", "kept");
    local->DispatchCommand(&other, "DupCVar no_such_var test_to", false);
    EXPECT_NE(TestCommon().printed.find("Bad cvar test_to, no_such_var\n"), std::string::npos);
    EXPECT_STREQ(cvarSystem->GetCVarString("test_to"), "kept");
    cvarSystem->SetCVarString("test_from", "copied");
    local->DispatchCommand(&other, "DupCVar test_from test_to", false);
    EXPECT_STREQ(cvarSystem->GetCVarString("test_to"), "copied");
}

TEST_F(SessionGuiTest, TheHandlerGetsTheWholeText) {
    cvarSystem->SetCVarString("test_var", "v");
    local->SetGUI(&other, Handler);
    // No GUI is passed in, so the generic word writes its key into the active one. The handler
    // still receives the complete text, including the words already carried out, and has to pass
    // over those itself.
    local->DispatchCommand(nullptr, "GetCVarValue test_var k doSomething", false);
    EXPECT_EQ(Key(other, "k"), "v");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], "GetCVarValue test_var k doSomething");

    // Without a handler and without the in-game step, a developer print says so.
    local->SetGUI(&other, nullptr);
    local->DispatchCommand(nullptr, "orphan", false);
    EXPECT_NE(TestCommon().printed.find("hxSessionLocal::DispatchCommand: no dispatch found for command 'orphan'\n"),
              std::string::npos);
}

TEST_F(SessionGuiTest, AGameGuiAnsweringNothingIsDropped) {
    // With this key set and the last argument of DispatchCommand true, the text goes to the game's
    // HandleGuiCommand.
    other.state.Set("gameDraw", "1");
    local->SetGUI(&other, nullptr);
    local->DispatchCommand(&other, "close", true);
    ASSERT_EQ(gameDouble.commands.size(), 1u);
    EXPECT_EQ(local->ActiveGui(), nullptr);

    // "main" and what follows it opens the main menu with that event.
    local->SetGUI(&other, nullptr);
    gameDouble.answer = "main;startGame";
    local->DispatchCommand(&other, "leave", true);
    EXPECT_EQ(local->ActiveGui(), &mainMenu);
    ASSERT_FALSE(mainMenu.namedEvents.empty());
    EXPECT_EQ(mainMenu.namedEvents.back(), "startGame");
}

TEST_F(SessionGuiTest, F5RunsItsBinding) {
    hxKeyInput::SetBinding(308, "test_f5");
    bool ran = false;
    // A lambda without captures cannot reach the local variable, but it can name a static one. The
    // pointer is only good during this test, which is why the command is removed at the end.
    static bool* flag = nullptr;
    flag = &ran;
    cmdSystem->AddCommand("test_f5", [](const hxCmdArgs&) { *flag = true; }, CMDFLAG_SYSTEM, "");
    local->SetGUI(&other, nullptr);
    const hxSysEvent up{SE_KEY, 308, 0, 0, nullptr};
    // Releasing the key must do nothing. The buffer is run after both events because a binding is
    // queued as command text, and without running it the first check would pass for the wrong
    // reason.
    local->HandleGuiEvent(&up);
    cmdSystem->RunBuffer();
    EXPECT_FALSE(ran);
    const hxSysEvent down{SE_KEY, 308, 1, 0, nullptr};
    local->HandleGuiEvent(&down);
    cmdSystem->RunBuffer();
    EXPECT_TRUE(ran);
    cmdSystem->RemoveCommand("test_f5");
    // Bindings are shared by the whole program, so the key is left unbound for later tests.
    hxKeyInput::SetBinding(308, "");
}

TEST_F(SessionGuiTest, SetGuiActivatesAndForgetsAnOpenBox) {
    hxStateGui box;
    local->guiMsg = &box;
    local->SetGUI(&box, nullptr);
    // Set after the message box became active, as a box does when it remembers which GUI to return
    // to. Making another GUI active must forget this, or closing the box later would bring back a
    // stale one.
    local->guiMsgRestore = &other;
    local->SetGUI(&other, Handler);
    EXPECT_EQ(local->guiMsgRestore, nullptr);
    EXPECT_EQ(local->guiCommandHandler, &Handler);
    ASSERT_FALSE(other.activationLog.empty());
    EXPECT_EQ(other.activationLog.back().rfind("on ", 0), 0u);
    // A null GUI leaves none active, and the handler goes with it, so no later text can reach the
    // handler of a closed GUI.
    local->SetGUI(nullptr, nullptr);
    EXPECT_EQ(local->ActiveGui(), nullptr);
    EXPECT_EQ(local->guiCommandHandler, nullptr);
}

// Starting the menu makes it active, fills its state and sends it the event. While it is already
// up, a second start returns early without the event. The alternative start needs a warning
// screen: it returns false and leaves the active GUI alone without one, and shows it and returns
// true with one.
TEST_F(SessionGuiTest, MenuStart) {
    local->StartMultiplayerMenu("playIntro");
    EXPECT_EQ(local->ActiveGui(), &mainMenu);
    EXPECT_EQ(mainMenu.namedEvents, std::vector<std::string>{"playIntro"});
    EXPECT_EQ(Key(mainMenu, "game_list"), "#str_107212");
    // Already up: not even the event.
    local->StartMultiplayerMenu("again");
    EXPECT_EQ(mainMenu.namedEvents.size(), 1u);

    // Without a warning screen the alternative changes nothing.
    local->SetGUI(&other, nullptr);
    EXPECT_FALSE(local->StartMultiplayerMenuAlt("playIntro"));
    EXPECT_EQ(local->ActiveGui(), &other);
    hxStateGui warning;
    local->guiWarning = &warning;
    EXPECT_TRUE(local->StartMultiplayerMenuAlt("playIntro"));
    EXPECT_EQ(local->ActiveGui(), &warning);
}

// The per-frame step copies the variable into the main menu's state even while another GUI is
// active.
TEST_F(SessionGuiTest, PerFrameUpkeep) {
    struct Case {
        const char* tint;
        float shown;
    };
    // Reading the four numbers as one float yields the first, 0.5. The empty text comes second on
    // purpose of order: the 0.5 left by the first round must be overwritten and read as 0.
    for (const Case& c : {Case{"0.5 0.25 1 1", 0.5f}, Case{"", 0.0f}}) {
        cvarSystem->SetCVarString("ui_hitscanTint", c.tint);
        local->SetGUI(&other, nullptr);
        local->GuiFrameEvents();
        EXPECT_FLOAT_EQ(mainMenu.state.GetFloat("ui_hitscanTint"), c.shown) << c.tint;
    }

    // A test GUI gets the frame's empty event; its answer goes to the active GUI.
    hxStateGui tested;
    local->guiTest = &tested;
    cvarSystem->SetCVarString("test_var", "seen");
    tested.answers = {"GetCVarValue test_var k"};
    // The rounds above may already have given this GUI events, so only the growth from here on
    // counts.
    const size_t before = other.inputEvents.size();
    local->GuiFrameEvents();
    EXPECT_EQ(tested.inputEvents.size(), 1u);
    EXPECT_EQ(other.inputEvents.size(), before);
    // The answer came from the tested GUI but is dispatched to the active one, so the key appears
    // there and not in the GUI that gave it.
    EXPECT_EQ(Key(other, "k"), "seen");
    EXPECT_EQ(Key(tested, "k"), "");
}

namespace {

// Reports as active whichever of the asked flags are also set in its mask, so a test opens or
// closes tools by changing one number.
class OpenTools : public wzToolsStub {
public:
    int IsToolActive(int flags) override { return flags & open; }
    int open = 0;
};

}  // namespace

TEST_F(SessionGuiTest, AnOpenLevelEditorOrScriptDebuggerKeepsTheGamesSoundWorld) {
    wzTools* const saved = editorTools;
    OpenTools tools;
    editorTools = &tools;
    bool mainMenuActive = false;
    local->SetGUI(&mainMenu, nullptr);
    // One flag at a time, so either tool alone has to be enough. The main menu is active
    // throughout, yet the result stays 1 and the menu flag stays false: these tools are considered
    // before the menu.
    for (int open : {0x800, 0x40}) {
        tools.open = open;
        mainMenuActive = false;
        EXPECT_EQ(local->ChooseSoundWorld(false, &mainMenuActive), 1) << open;
        EXPECT_EQ(local->ChooseSoundWorld(true, &mainMenuActive), 1) << open;
        EXPECT_FALSE(mainMenuActive);
    }
    tools.open = 0x4;  // the GUI editor is not one of them
    EXPECT_EQ(local->ChooseSoundWorld(false, &mainMenuActive), 0);
    local->SetGUI(nullptr, nullptr);
    // The global points at a local object here and must be restored before that object is
    // destroyed.
    editorTools = saved;
}

TEST_F(SessionGuiTest, AnyOtherOpenToolPlaysInTheToolsSoundWorldWhenOneIsWanted) {
    wzTools* const saved = editorTools;
    OpenTools tools;
    editorTools = &tools;
    local->SetGUI(&mainMenu, nullptr);
    tools.open = 0x4;
    // Starts as true although nothing has set it, so the check after the call can tell an
    // untouched flag from one written as false.
    bool mainMenuActive = true;
    EXPECT_EQ(local->ChooseSoundWorld(true, &mainMenuActive), 3);
    EXPECT_TRUE(mainMenuActive) << "the flag is not written";
    EXPECT_EQ(local->ChooseSoundWorld(false, &mainMenuActive), 0);
    // With the tool closed the same request falls through to the main menu's result, 2, which
    // shows that the 3 above came from the open tool.
    tools.open = 0;
    EXPECT_EQ(local->ChooseSoundWorld(true, &mainMenuActive), 2);
    local->SetGUI(nullptr, nullptr);
    editorTools = saved;
}

// Covers the choice without tools: 0 when the first argument is false, 2 for the main menu and 1
// when no GUI is active. The flag follows the menu and is written back to false once it is gone.
TEST_F(SessionGuiTest, ChooseSoundWorld) {
    bool mainMenuActive = false;
    EXPECT_EQ(local->ChooseSoundWorld(false, &mainMenuActive), 0);
    local->SetGUI(&mainMenu, nullptr);
    const int chosen = local->ChooseSoundWorld(true, &mainMenuActive);
    // The result may differ while the application is in the background, which a test run cannot
    // control. The exact values are checked only when it is active or when there is no system
    // service to ask.
    if (hxLib::systemService == nullptr || hxLib::systemService->IsAppActive()) {
        EXPECT_EQ(chosen, 2);
        EXPECT_TRUE(mainMenuActive);
    }
    local->SetGUI(nullptr, nullptr);
    if (hxLib::systemService == nullptr || hxLib::systemService->IsAppActive()) {
        EXPECT_EQ(local->ChooseSoundWorld(true, &mainMenuActive), 1);
        EXPECT_FALSE(mainMenuActive);
    }
}
