// The session's console commands run through the command system, and the dispatch of system
// events: escape debounce, the GUI tester, key releases in a running game, mapless events.
#include "framework/session/SessionLocal.h"
#include "baselib/containers/CmdArgs.h"

#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/Console.h"
#include "framework/console/EditField.h"
#include "framework/GameBinding.h"
#include "framework/UsercmdGen.h"
#include "framework/async/AsyncNetwork.h"
#include "tests/support/ScriptedUsercmdGen.h"
#include "gui/UserInterface.h"
#include "sys/Sys.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RealCVars.h"
#include "tests/support/SessionDoubles.h"
#include "tests/support/StateGui.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include "tests/support/NullDecl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A console that is never active and logs every event it is handed. It answers with `takes`, false
// unless a test changes it, so the dispatcher sees a console that did not want the event and has
// to carry on.
class RecordingConsole final : public hxConsole {
public:
    void Init() override {}
    void Shutdown() override {}
    void LoadGraphics() override {}
    bool ProcessEvent(const hxSysEvent*, bool force) override {
        // The force flag is kept as a word so that a test can check both how often and in which
        // order the console was asked: a polite pass followed by an insistent one reads
        // {"offered", "forced"}.
        events.push_back(force ? "forced" : "offered");
        return takes;
    }
    bool Active() override { return false; }
    void ClearNotifyText() override {}
    void Close() override { closes++; }
    void Draw(bool) override {}
    void Print(const char*) override {}
    void SetProcOutOfDate(bool) override {}
    void SetAasOutOfDate(bool) override {}
    const void* GetFontMaterial() override { return nullptr; }
    void SetInputText(const char* text) override { input = text; }
    // The pointer goes into `input` itself, so it holds only until the text is next set or
    // completed.
    const char* GetInputText() override { return input.c_str(); }
    // The marker proves that completion ran, and it shows where the line ended, which the length
    // check in the tabComplete test measures from.
    void CompleteInputLine() override { input += "<done>"; }
    std::vector<std::string> events;
    std::string input;
    bool takes = false;
    int closes = 0;
};

// A game whose reply to escape is set by the test. `menu` is handed out whatever `answer` is, so
// with the defaults the session gets answer 0 and a null GUI.
class EscapeGame final : public hxNullGame {
public:
    void Init(hxGameAllocFn, hxGameFreeFn, hxGameBlockSizeFn) override {}
    void Shutdown() override {}
    int HandleEscapeKey(hxUserInterface** gui) override {
        escapes++;
        *gui = menu;
        return answer;
    }
    int escapes = 0;
    int answer = 0;
    hxUserInterface* menu = nullptr;
};

// Runs the commands against the one shared session, with the engine's global pointers swapped for
// doubles that live in the fixture. Because the session outlives each test, its state is reset
// both before and after.
class SessionCommandsTest : public testing::Test {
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
        // The reset comes before the menu pointer is set, so nothing it does to the session's GUIs
        // can undo that assignment.
        local().ResetState();
        local().guiMainMenu = &mainMenu;
        local().RegisterSessionCommands();
        savedGen = usercmdGen;
        usercmdGen = &gen;
        savedConsole = console;
        console = &consoleDouble;
        savedGame = game;
        game = &gameDouble;
        savedDecls = declManager;
        declManager = &noDecls;
        savedSleep = hxSessionLocal::hitchSleep;
        // The hook is a plain function pointer, so the lambda can't capture anything; that is why
        // `sleeps` is a static member. No test really sleeps.
        hxSessionLocal::hitchSleep = [](int ms) { sleeps.push_back(ms); };
        sleeps.clear();
        // Also static: a press in an earlier test must not make the first press of this one look
        // like a repeat.
        hxSessionLocal::lastEscapeMs = -1;
    }
    // The doubles die with the fixture, so every swapped global has to point back at its saved
    // object before that. A new double needs its line both here and in SetUp.
    void TearDown() override {
        usercmdGen = savedGen;
        console = savedConsole;
        game = savedGame;
        hxSessionLocal::hitchSleep = savedSleep;
        declManager = savedDecls;
        local().ResetState();
    }
    static hxSessionLocal& local() { return SessionLocal(); }
    // The command has run by the time this returns, so tests check its effects on the next line
    // without draining the buffer.
    void Run(const char* text) { cmdSystem->BufferCommandText(CMDMODE_NOW, text); }
    // A key event carries the key code in `value` and the direction in `value2`, 1 for down and 0
    // for up; the other fields stay zero.
    static hxSysEvent Key(int key, bool down) {
        hxSysEvent event{};
        event.type = SE_KEY;
        event.value = key;
        event.value2 = down ? 1 : 0;
        return event;
    }

    static inline std::vector<int> sleeps;
    hxSessionClock clock;
    hxStateGui mainMenu, other;
    hxScriptedUsercmdGen gen;
    RecordingConsole consoleDouble;
    EscapeGame gameDouble;
    hxUsercmdGen* savedGen = nullptr;
    hxConsole* savedConsole = nullptr;
    hxGame* savedGame = nullptr;
    void (*savedSleep)(int) = nullptr;
    hxNullDeclManager noDecls;
    hxDeclManager* savedDecls = nullptr;
};

// The wait is clamped to 0 through 10000 ms, and 100 is used unless there is exactly one argument.
// So -5 becomes 0, and 99999999999999, too large for a 32-bit int, must end at 10000 and not wrap.
// Comparing with a one-element list also demands exactly one sleep per command, even for 0.
TEST_F(SessionCommandsTest, HitchIsBounded) {
    struct Case {
        const char* text;
        int ms;
    };
    const Case cases[] = {{"hitch 250", 250},     {"hitch", 100},      {"hitch 99999999", 10000},
                          {"hitch -5", 0},        {"hitch 1 2", 100},  {"hitch 99999999999999", 10000}};
    for (const Case& c : cases) {
        sleeps.clear();
        Run(c.text);
        EXPECT_EQ(sleeps, (std::vector<int>{c.ms})) << c.text;
    }
}

// The commands that animation frames and scripts run: "recordDemo <name>" or "stoprecording",
// "aviGame <name>" or "aviGame" (case as the frames write them).
TEST_F(SessionCommandsTest, DemoRecordingCommandsRecordAndStop) {
    struct Case {
        const char* start;
        const char* stop;
        const char* file;   // null: nothing is recorded
    };
    // ".demo" is added only when the name lacks it, and a dot in a folder doesn't count as an
    // extension: "dotted.folder/take" still gains one. A second bare "recordDemo" stops the
    // recording that the first began.
    const Case cases[] = {{"recordDemo take", "stoprecording", "demos/take.demo"},
                          {"recordDemo sub/take.demo", "stopRecording", "demos/sub/take.demo"},
                          {"recordDemo dotted.folder/take", "stoprecording", "demos/dotted.folder/take.demo"},
                          {"recordDemo", "recordDemo", "demos/demo000.demo"},
                          {"recordDemo ../../escape", "stoprecording", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TestFileSystem().Clear();
        TestCommon().Clear();
        Run(c.start);
        EXPECT_EQ(local().writeDemo != nullptr, c.file != nullptr);
        Run(c.stop);
        EXPECT_EQ(local().writeDemo, nullptr);
        if (c.file == nullptr) {
            EXPECT_TRUE(TestFileSystem().files.empty());
            // The start was refused, so the stop command finds nothing to end and has to say so.
            EXPECT_NE(TestCommon().printed.find("not recording"), std::string::npos) << TestCommon().printed;
            continue;
        }
        EXPECT_TRUE(TestFileSystem().Has(c.file));
        EXPECT_NE(TestCommon().printed.find(std::string("stopped recording ") + c.file), std::string::npos)
            << TestCommon().printed;
    }
    // A refused name is reported as the file it would have been.
    TestCommon().Clear();
    Run("recordDemo ../x");
    EXPECT_EQ(local().writeDemo, nullptr);
    EXPECT_NE(TestCommon().printed.find("error opening demos/../x.demo\n"), std::string::npos) << TestCommon().printed;
    // Without a name the next free number is taken.
    TestFileSystem().Put("demos/demo000.demo", "x");
    // The loop's last case was refused and left the file system empty, so demo000 is the only
    // number taken and the recording goes to demo001.
    Run("recordDemo");
    Run("stoprecording");
    EXPECT_TRUE(TestFileSystem().Has("demos/demo001.demo"));
}

TEST_F(SessionCommandsTest, AviGameCapturesUntilAskedAgain) {
    Run("aviGame clip");
    EXPECT_TRUE(local().movieCapture);
    EXPECT_STREQ(local().movieName.Text(), "clip");
    // No frames are rendered here, so the count is set by hand. Frames are numbered from zero: 12
    // of them give the range 00000-00011.
    local().movieFrameCount = 12.0f;
    Run("aviGame");
    EXPECT_FALSE(local().movieCapture);
    EXPECT_NE(TestFileSystem().Get("demos/clip/clip.roqParam").find("clip_*.tga [00000-00011]"), std::string::npos);

    // Without a name: the first game<NNN> whose parameter file does not exist yet.
    Run("aviGame");
    EXPECT_TRUE(local().movieCapture);
    EXPECT_STREQ(local().movieName.Text(), "game000");
    Run("aviGame");
    // The stop just before wrote the parameter file of game000, which is what makes that number
    // taken; this start therefore moves on to game001.
    Run("aviGame");
    EXPECT_STREQ(local().movieName.Text(), "game001");
    Run("aviGame");

    // The name is one folder under demos/.
    for (const char* bad : {"aviGame ../up", "aviGame a/b", "aviGame /abs"}) {
        // Capture is off at this point, so each bad name is tried as a start. Clearing the text
        // makes sure the message comes from this name and not the one before.
        TestCommon().Clear();
        Run(bad);
        EXPECT_FALSE(local().movieCapture) << bad;
        EXPECT_NE(TestCommon().printed.find("aviGame: bad movie name"), std::string::npos) << bad;
    }
}

// The reset session has no map. Each command must then print its message and leave the active GUI
// null.
TEST_F(SessionCommandsTest, DeveloperGuisNeedAMap) {
    for (const char* text : {"editCVars", "spawnGUI", "viewNotes", "buildNotes", "QANotes"}) {
        TestCommon().Clear();
        Run(text);
        EXPECT_NE(TestCommon().printed.find("No map loaded!"), std::string::npos) << text;
        EXPECT_EQ(local().guiActive, nullptr) << text;
    }
}

// The same command opens the editor and, when it is already the active GUI, closes it. Raising
// `mapSpawned` is enough to pass the map check; nothing is loaded.
TEST_F(SessionCommandsTest, EditCVarsToggles) {
    local().mapSpawned = true;
    hxStateGui editor;
    local().guiEditCvars = &editor;
    Run("editCVars");
    EXPECT_EQ(local().guiActive, &editor);
    Run("editCVars");
    EXPECT_EQ(local().guiActive, nullptr);
}

// "disconnect" halts the session and opens the main menu at once, over whatever screen was up
// (the connection screen, a prompt's menu, the game); it goes on to the server browser only for
// a player who left another's server without aborting.
TEST_F(SessionCommandsTest, DisconnectOpensTheMainMenu) {
    struct Case {
        const char* text;
        bool client, server, fromMainMenu;
        // Serves twice: the number expected in the menu's "goTo_browser", and, when 1, the demand
        // that "main_to_browser" was sent.
        int toBrowser;
    };
    // The browser needs all four conditions: client on, server off, not already in the main menu,
    // and no "aborted" argument in either case of letters. Any other argument is ignored, so
    // "disconnect other" still gives 1.
    const Case cases[] = {{"disconnect", true, false, false, 1},         {"disconnect aborted", true, false, false, 0},
                          {"disconnect ABORTED", true, false, false, 0}, {"disconnect other", true, false, false, 1},
                          {"disconnect", true, true, false, 0},          {"disconnect", true, false, true, 0},
                          {"disconnect", false, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.client ? " client" : "") + (c.server ? " server" : "") +
                     (c.fromMainMenu ? " from the menu" : ""));
        // The menu double is reused by all cases, so its old values and events would otherwise
        // satisfy the checks of the next one.
        mainMenu.state.Clear();
        mainMenu.namedEvents.clear();
        local().guiActive = c.fromMainMenu ? static_cast<hxUserInterface*>(&mainMenu) : &other;
        local().mapSpawned = true;
        hxAsyncNetwork::clientActive = c.client;
        hxAsyncNetwork::serverActive = c.server;
        Run(c.text);
        // These flags are static, not part of the session, so they are lowered here to keep them
        // from outliving the test.
        hxAsyncNetwork::clientActive = hxAsyncNetwork::serverActive = false;
        EXPECT_FALSE(local().mapSpawned);
        EXPECT_EQ(local().guiActive, &mainMenu);
        EXPECT_STREQ(mainMenu.StateText("inGame"), "0");
        // The default of -1 tells a value that was never set from a deliberate 0.
        EXPECT_EQ(mainMenu.state.GetInt("goTo_browser", "-1"), c.toBrowser);
        const auto& events = mainMenu.namedEvents;
        EXPECT_NE(std::find(events.begin(), events.end(), "onActivate"), events.end());
        EXPECT_EQ(std::find(events.begin(), events.end(), "main_to_browser") != events.end(), c.toBrowser == 1);
    }
}

TEST_F(SessionCommandsTest, NotesOpenTheirGui) {
    local().mapSpawned = true;
    hxStateGui notes, notes2, qa;
    local().guiTakeNotes = &notes;
    local().guiTakeNotes2 = &notes2;
    local().guiTakeNotesQA = &qa;
    const std::pair<const char*, hxStateGui*> cases[] = {
        {"buildNotes", &notes}, {"viewNotes", &notes2}, {"QANotes", &qa}, {"viewNotes other", &notes2}, {"viewNotes initQA", &qa}};
    for (const auto& [text, gui] : cases) {
        // Without this, a command that did nothing could pass on the GUI left by the previous one.
        // "viewNotes" picks the QA screen only for the argument "initQA"; "other" gets the
        // ordinary one.
        local().guiActive = nullptr;
        Run(text);
        EXPECT_EQ(local().guiActive, gui) << text;
    }
}

TEST_F(SessionCommandsTest, UsageTexts) {
    Run("writePrecache");
    EXPECT_NE(TestCommon().printed.find("USAGE: writePrecache <execFile>"), std::string::npos);
    TestCommon().Clear();
    Run("tabComplete");
    EXPECT_NE(TestCommon().printed.find("TabComplete_f() - Usage\n\ttabComplete <string>\n"), std::string::npos);
}

// ".cfg" is appended by the same rule as demo names: a dot in a folder is no extension. A path
// that climbs out with ".." writes no file.
TEST_F(SessionCommandsTest, WritePrecacheWritesUnderTheSavePath) {
    Run("writePrecache pc");
    EXPECT_TRUE(TestFileSystem().Has("pc.cfg"));
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    Run("writePrecache ../escape");
    EXPECT_FALSE(TestFileSystem().Has("../escape.cfg"));
    Run("writePrecache dotted.folder/pc");
    EXPECT_TRUE(TestFileSystem().Has("dotted.folder/pc.cfg"));
}

TEST_F(SessionCommandsTest, TabCompletePrintsTheCompletedLine) {
    Run("tabComplete se g_");
    // The arguments are joined with two blanks although one was typed, and the marker follows
    // directly, so there is no trailing blank.
    EXPECT_NE(TestCommon().printed.find("Console Input: se  g_<done>\n"), std::string::npos);
    // The command borrows the console's input line to complete the text and must leave it empty.
    EXPECT_EQ(consoleDouble.input, "");
    // A line longer than the edit field is cut to it.
    TestCommon().Clear();
    Run(("tabComplete " + std::string(600, 'x')).c_str());
    const std::string printed = TestCommon().printed;
    const size_t start = printed.find("Console Input: ");
    const size_t end = printed.find("<done>");
    // `find` gives npos on failure, which would turn the subtraction below into nonsense, so both
    // results are asserted first.
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // 15 is the length of "Console Input: ", so the difference counts only the x's. Of the 600
    // typed, MAX_EDIT_LINE - 1 remain.
    EXPECT_EQ(end - (start + 15), size_t(MAX_EDIT_LINE - 1));
}

// An impulse counts only with its leading underscore, so just one 12 arrives. A button needs "+"
// or "-", which is joined to its name; "*" is dropped.
TEST_F(SessionCommandsTest, ImpulsesButtonsAndGuiEvents) {
    Run("DoImpulse _impulse12");
    Run("DoImpulse impulse12");
    EXPECT_EQ(gen.impulses, (std::vector<int>{12}));
    Run("DoButton + attack");
    Run("DoButton - attack");
    Run("DoButton * attack");
    EXPECT_EQ(gen.buttons, (std::vector<std::string>{"+attack", "-attack"}));
    Run("GuiEvent something");   // no GUI: nothing happens
    local().guiActive = &other;
    Run("GuiEvent something");
    EXPECT_EQ(other.namedEvents, (std::vector<std::string>{"something"}));
}

// Presses fall at 0, 300 and 600 ms. The second is swallowed yet still reported as handled. The
// third gets through, so a swallowed press doesn't restart the wait: counted from the second it
// would be only 300 ms old and be dropped too.
TEST_F(SessionCommandsTest, EscapePressesAreDebounced) {
    local().mapSpawned = true;
    const hxSysEvent escape = Key(27, true);
    EXPECT_TRUE(local().DispatchSysEvent(&escape));
    EXPECT_EQ(gameDouble.escapes, 1);
    clock.now += 300;
    EXPECT_TRUE(local().DispatchSysEvent(&escape));
    EXPECT_EQ(gameDouble.escapes, 1);
    clock.now += 300;
    EXPECT_TRUE(local().DispatchSysEvent(&escape));
    EXPECT_EQ(gameDouble.escapes, 2);
}

// On answer 2 the session shows the GUI that the game wrote through the pointer. Key code 278
// takes the same route as the 27 used in the other tests.
TEST_F(SessionCommandsTest, EscapeAnswerTwoOpensTheGamesGui) {
    local().mapSpawned = true;
    gameDouble.answer = 2;
    gameDouble.menu = &other;
    const hxSysEvent escape = Key(278, true);
    EXPECT_TRUE(local().DispatchSysEvent(&escape));
    EXPECT_EQ(local().guiActive, &other);
}

// "testGUI" opens the GUI it tests, as the session opens its active GUI.
TEST_F(SessionCommandsTest, TheGuiTesterOpensItsGui) {
    hxStateGuiManager guis;
    hxUserInterfaceManager* const saved = uiManager;
    uiManager = &guis;
    Run("testGUI guis/tested.gui");
    // Put back before the first ASSERT, which leaves the test early on failure and would otherwise
    // leave the global pointing at a local manager.
    uiManager = saved;
    ASSERT_NE(local().guiTest, nullptr);
    EXPECT_EQ(local().guiTest, guis.Gui("guis/tested.gui"));
    EXPECT_TRUE(local().guiTest->IsActivated());
    // The manager ends with this test, so the session must not keep a GUI that came from it.
    local().guiTest = nullptr;
}

TEST_F(SessionCommandsTest, GuiTesterEscapeOnlySwitchesItOff) {
    local().mapSpawned = true;
    hxStateGui tested;
    local().guiTest = &tested;
    const hxSysEvent escape = Key(27, true);
    EXPECT_TRUE(local().DispatchSysEvent(&escape));
    EXPECT_EQ(local().guiTest, nullptr);
    EXPECT_EQ(gameDouble.escapes, 0);
    EXPECT_EQ(local().guiActive, nullptr);
    // An empty log shows that the menu was not even opened and closed again, which the null active
    // GUI alone would not tell.
    EXPECT_TRUE(mainMenu.activationLog.empty());
}

// With a map up, the console gets the release once without force, and the dispatcher reports it as
// not handled.
TEST_F(SessionCommandsTest, KeyReleaseInARunningGameIsUnused) {
    local().mapSpawned = true;
    const hxSysEvent release = Key('a', false);
    EXPECT_FALSE(local().DispatchSysEvent(&release));
    EXPECT_EQ(consoleDouble.events, (std::vector<std::string>{"offered"}));
}

// With no map, the console is asked a second time with force, and the event counts as handled even
// though this console refused it both times.
TEST_F(SessionCommandsTest, MaplessEventsGoToTheConsoleWithForce) {
    const hxSysEvent release = Key('a', false);
    EXPECT_TRUE(local().DispatchSysEvent(&release));
    EXPECT_EQ(consoleDouble.events, (std::vector<std::string>{"offered", "forced"}));
}

// "rescanSI" stores the server-info variables as a map change does, so the tic rate follows
// "si_fps"; before the session is up it does nothing.
TEST_F(SessionCommandsTest, RescanSIStoresTheServerInfoWithItsTicRate) {
    cvarSystem->SetCVarString("si_fps", "30", CVF_SERVER_INFO);
    const bool wasUp = local().initialized;
    local().initialized = false;
    local().StoreServerInfo(nullptr);
    const int before = local().GameFrameRate();
    // Called directly to reach the function's own check for a session that isn't up; the run below
    // goes through the registered command.
    RescanSI_f(hxCmdArgs());
    EXPECT_EQ(local().GameFrameRate(), before);
    local().initialized = true;
    Run("rescanSI");
    EXPECT_STREQ(local().ServerInfo().GetString("si_fps"), "30");
    EXPECT_EQ(local().GameFrameRate(), 30);
    local().initialized = wasUp;
    // The session is shared, so the rate of 30 is not left to later tests: the info is emptied and
    // stored from null again, as at the start.
    local().ServerInfo().Clear();
    local().StoreServerInfo(nullptr);
}

}  // namespace
