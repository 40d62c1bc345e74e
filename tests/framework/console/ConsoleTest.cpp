// The console's text ring (wrap, tabs, colours, scrolling), conDump, the input line's history,
// and the edit field with its Tab completion.
#include "framework/console/ConsoleLocal.h"

#include "baselib/Lib.h"
#include "baselib/containers/Completion.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/console/KeyInput.h"
#include "framework/files/PathValidator.h"
#include "sys/Sys.h"
#include "renderer/RenderSystem.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RealCVars.h"
#include "tests/support/ReturningCommon.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

hxCVar tstBool("tstBool", "0", CVF_BOOL | CVF_SYSTEM, "a test switch", CompleteBoolean);
hxCVar tstBoat("tstBoat", "7", CVF_INTEGER | CVF_SYSTEM, "a test number");

void Nothing(const hxCmdArgs&) {}

class ConsoleTest : public testing::Test {
protected:
    static inline hxFileSystem* savedFiles = nullptr;
    std::unique_ptr<hxConsoleLocal> con = std::make_unique<hxConsoleLocal>();

    static void SetUpTestSuite() {
        savedFiles = hxLib::fileService;
        hxRealCVars::Start();
        cmdSystem->AddCommand("tstAlpha", Nothing, CMDFLAG_SYSTEM, "");
        cmdSystem->AddCommand("TSTALPINE", Nothing, CMDFLAG_SYSTEM, "");
    }
    static void TearDownTestSuite() {
        hxRealCVars::ShutDown();
        hxLib::fileService = savedFiles;
    }
    void SetUp() override {
        hxLib::cvarService = cvarSystem;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
        TestCommon().Clear();
        hxKeyInput::InitKeys();
        hxKeyInput::SetOverstrikeMode(false);
    }
    void TearDown() override {
        hxKeyInput::ShutdownKeys();
        TestFileSystem().Clear();
    }
    std::string Line(const hxConsoleLocal& c, int line) {
        std::string s;
        for (int i = 0; i < hxConsoleLocal::CONSOLE_COLUMNS; i++) s += static_cast<char>(c.Cell(line, i) & 0xff);
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
        return s;
    }
    static void Key(hxConsoleLocal& c, const char* name) { c.KeyDownEvent(hxKeyInput::KeyNumber(name)); }
    static void Type(hxConsoleLocal& c, const std::string& text) {
        for (char ch : text) {
            hxSysEvent ev{SE_CHAR, static_cast<unsigned char>(ch), 0, 0, nullptr};
            c.ProcessEvent(&ev, true);
        }
    }
};

TEST_F(ConsoleTest, WrapTabsAndColours) {
    con->Print(std::string(200, 'x').c_str());
    EXPECT_EQ(con->CurrentLine(), 2);
    EXPECT_EQ(con->Column(), 44);
    EXPECT_EQ(Line(*con, 0), std::string(78, 'x'));

    // A word that does not fit moves to the next line whole.
    auto words = std::make_unique<hxConsoleLocal>();
    words->Print((std::string(70, 'a') + " bbbbbbbbbb").c_str());
    EXPECT_EQ(Line(*words, 0), std::string(70, 'a'));
    EXPECT_EQ(Line(*words, 1), "bbbbbbbbbb");

    // A tab at column 77 writes one cell and feeds a line.
    auto tabs = std::make_unique<hxConsoleLocal>();
    tabs->Print((std::string(77, 'c') + "\t").c_str());
    EXPECT_EQ(tabs->CurrentLine(), 1);
    EXPECT_EQ(tabs->Column(), 0);
    EXPECT_EQ(tabs->Cell(0, 77), hxConsoleLocal::EMPTY_CELL);
    tabs->Print("a\tb\r");
    EXPECT_EQ(tabs->Cell(1, 4) & 0xff, 'b');
    EXPECT_EQ(tabs->Column(), 0);

    // ^1 colours the word 1, ^0 goes back to 10; other escapes are swallowed.
    auto colours = std::make_unique<hxConsoleLocal>();
    colours->Print("^1red^0 plain ^:x^ay\n");   // "^a" is no escape
    EXPECT_EQ(colours->Cell(0, 0), (1 << 8) | 'r');
    EXPECT_EQ(colours->Cell(0, 4) >> 8, 10);
    EXPECT_EQ(colours->Cell(0, 10), (10 << 8) | 'x');
    EXPECT_EQ(colours->Cell(0, 11) & 0xff, '^');
}

TEST_F(ConsoleTest, ScrolledBackTheViewStays) {
    for (int i = 0; i < 10; i++) con->Print("line\n");
    EXPECT_EQ(con->BottomLine(), 10);
    con->PageUp();
    EXPECT_EQ(con->BottomLine(), 8);
    con->Print("more\nand more\n");
    EXPECT_EQ(con->BottomLine(), 8);
    EXPECT_EQ(con->CurrentLine(), 12);
    Key(*con, "PGDN");
    Key(*con, "PGDN");
    Key(*con, "PGDN");
    EXPECT_EQ(con->BottomLine(), 12);
    con->Print("x\n");
    EXPECT_EQ(con->BottomLine(), 13);
    // Paging back stops 5040 lines behind.
    for (int i = 0; i < 3000; i++) con->PageUp();
    EXPECT_EQ(con->BottomLine(), con->CurrentLine() - 5040);
}

TEST_F(ConsoleTest, ConDumpWritesCrLfLinesAndRefusesUnsafeNames) {
    hxConsoleLocal& global = ConsoleLocal();
    global.Init();
    global.ClearText();
    global.Print("\n\nfirst   \n^2second\n");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "conDump x");
    EXPECT_NE(TestCommon().printed.find("Dumped console text to x.txt.\n"), std::string::npos);
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
    const std::string dumped = TestFileSystem().Get("x.txt");
    EXPECT_EQ(dumped.substr(dumped.find("first")), "first\r\nsecond\r\n\r\n");

    for (const char* bad : {"conDump ../x", "conDump /etc/x", "conDump a/../../b", "conDump banlist",
                            "conDump qconsole.log"}) {
        TestCommon().Clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, bad);
        EXPECT_EQ(TestCommon().printed.find("Dumped"), std::string::npos) << bad;
    }
    EXPECT_EQ(TestCommon().printed, "conDump: qconsole.log is a file the program keeps its own data in\n");
    EXPECT_EQ(TestFileSystem().files.size(), 1u);
    // A dot in a folder's name is no extension of the file.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "conDump dotted.folder/dump");
    EXPECT_TRUE(TestFileSystem().Has("dotted.folder/dump.txt"));
    TestCommon().Clear();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "conDump");
    EXPECT_EQ(TestCommon().printed, "usage: conDump <filename>\n");

    // An empty console dumps only the current line's line end.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "clear");
    global.Print("\n\n");
    global.ClearText();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "conDump empty.txt");
    EXPECT_EQ(TestFileSystem().Get("empty.txt"), "\r\n");
    global.Shutdown();
}

// A name the OS cannot create is refused before anything claims it was dumped; the longest it
// takes is written under the name printed.
TEST_F(ConsoleTest, ConDumpRefusesNamesTooLongForTheOS) {
    hxConsoleLocal& global = ConsoleLocal();
    global.Init();
    global.Print("kept\n");
    const std::string longest(MAX_PATH_COMPONENT - 4, 'a');
    const struct {
        std::string name;
        std::string printed;
        std::string file;
    } cases[] = {
        {longest, "Dumped console text to " + longest + ".txt.\n", longest + ".txt"},
        {"dir/" + longest, "Dumped console text to dir/" + longest + ".txt.\n", "dir/" + longest + ".txt"},
        {longest + "b", "conDump: file name too long '" + longest + "b.txt'\n", ""},
        {longest + "bcdef/x", "conDump: file name too long '" + longest + "bcdef/x.txt'\n", ""},
    };
    for (const auto& c : cases) {
        TestCommon().Clear();
        TestFileSystem().files.clear();
        cmdSystem->BufferCommandText(CMDMODE_NOW, ("conDump " + c.name).c_str());
        EXPECT_EQ(TestCommon().printed, c.printed) << c.name.size();
        EXPECT_EQ(TestFileSystem().files.size(), c.file.empty() ? 0u : 1u) << c.name.size();
        if (!c.file.empty()) {
            EXPECT_TRUE(TestFileSystem().Has(c.file)) << c.name.size();
        }
    }
    global.Shutdown();
}

TEST_F(ConsoleTest, EnterRunsTheLineAndHistoryKeeps64) {
    con->Init();
    for (int i = 0; i < 65; i++) {
        Type(*con, "echo " + std::to_string(i));
        Key(*con, "ENTER");
    }
    EXPECT_STREQ(con->GetInputText(), "");
    EXPECT_NE(TestCommon().printed.find("]echo 64\n"), std::string::npos);
    EXPECT_STREQ(con->HistoryField(64).GetBuffer(), "echo 64");   // replaced the oldest
    EXPECT_STREQ(con->HistoryField(0).GetBuffer(), "echo 64");
    EXPECT_STREQ(con->HistoryField(1).GetBuffer(), "echo 1");
    Key(*con, "UPARROW");
    EXPECT_STREQ(con->GetInputText(), "echo 64");
    for (int i = 0; i < 70; i++) Key(*con, "UPARROW");   // no further back than 64 entries
    EXPECT_STREQ(con->GetInputText(), "echo 1");
    Key(*con, "DOWNARROW");
    EXPECT_STREQ(con->GetInputText(), "echo 2");
    con->Shutdown();

    // The console key: with com_allowConsole 0 it needs control and alt; -1 never opens.
    auto closed = std::make_unique<hxConsoleLocal>();
    closed->Init();
    hxSysEvent press{SE_KEY, 1, 1, 0, nullptr};
    cvarSystem->SetCVarString("com_allowConsole", "-1");
    EXPECT_FALSE(closed->ProcessEvent(&press, false));
    cvarSystem->SetCVarString("com_allowConsole", "1");
    EXPECT_TRUE(closed->ProcessEvent(&press, false));
    EXPECT_TRUE(closed->Active());
    EXPECT_TRUE(closed->ProcessEvent(&press, false));
    EXPECT_FALSE(closed->Active());
    cvarSystem->SetCVarString("com_allowConsole", "0");
    closed->Shutdown();
}

// Down from the newest history entry gives back an empty line, also once the ring has wrapped
// and the slot after the newest holds the oldest line kept.
TEST_F(ConsoleTest, DownPastTheNewestEntryGivesAnEmptyLine) {
    for (int entered : {3, 70}) {
        SCOPED_TRACE(entered);
        auto history = std::make_unique<hxConsoleLocal>();
        history->Init();
        for (int i = 0; i < entered; i++) {
            Type(*history, "echo " + std::to_string(i));
            Key(*history, "ENTER");
        }
        Key(*history, "UPARROW");
        Key(*history, "UPARROW");
        EXPECT_EQ(std::string(history->GetInputText()), "echo " + std::to_string(entered - 2));
        Key(*history, "DOWNARROW");
        EXPECT_EQ(std::string(history->GetInputText()), "echo " + std::to_string(entered - 1));
        Key(*history, "DOWNARROW");
        EXPECT_STREQ(history->GetInputText(), "");
        Key(*history, "DOWNARROW");
        EXPECT_STREQ(history->GetInputText(), "");
        Key(*history, "UPARROW");
        EXPECT_EQ(std::string(history->GetInputText()), "echo " + std::to_string(entered - 1));
        history->Shutdown();
    }
}

// The console key opens the console toward half the screen; the shown height follows at
// con_speed screen heights per second of frame time, never past the target, and at once for a
// speed of 0.1 or less.
TEST_F(ConsoleTest, TheShownHeightMovesAtConSpeed) {
    struct Case {
        const char* speed;
        int elapsed;
        float shown;
    } cases[] = {
        {"3", 0, 0.0f}, {"3", 100, 0.3f}, {"3", 166, 0.498f}, {"3", 200, 0.5f}, {"3", 5000, 0.5f},
        {"1", 250, 0.25f}, {"0.1", 0, 0.5f}, {"0", 1, 0.5f},
    };
    cvarSystem->SetCVarString("com_allowConsole", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.speed) + " " + std::to_string(c.elapsed));
        hxReturningCommonScope clock;
        clock.common.frameTime = 1000;
        auto opened = std::make_unique<hxConsoleLocal>();
        opened->Init();
        cvarSystem->SetCVarString("con_speed", c.speed);
        hxSysEvent press{SE_KEY, 1, 1, 0, nullptr};
        ASSERT_TRUE(opened->ProcessEvent(&press, false));
        EXPECT_FLOAT_EQ(opened->TargetFraction(), 0.5f);
        opened->MoveFraction(1000 + c.elapsed);
        EXPECT_NEAR(opened->ShownFraction(), c.shown, 1e-5f);
        // Closing drops it at once, whatever the speed.
        ASSERT_TRUE(opened->ProcessEvent(&press, false));
        EXPECT_EQ(opened->ShownFraction(), 0.0f);
        opened->MoveFraction(1000 + c.elapsed + 100);
        EXPECT_EQ(opened->ShownFraction(), 0.0f);
        opened->Shutdown();
    }
    // Moving in steps lands where one step would.
    hxReturningCommonScope clock;
    auto stepped = std::make_unique<hxConsoleLocal>();
    stepped->Init();
    cvarSystem->SetCVarString("con_speed", "1");
    stepped->Toggle();
    for (int now = 10; now <= 300; now += 10) stepped->MoveFraction(now);
    EXPECT_NEAR(stepped->ShownFraction(), 0.3f, 1e-5f);
    stepped->Shutdown();
    cvarSystem->SetCVarString("con_speed", "3");
    cvarSystem->SetCVarString("com_allowConsole", "0");
}

// The closed console shows the last four lines for con_notifyTime seconds from the frame each
// was completed in; clearing the notify text hides them all.
TEST_F(ConsoleTest, NotifyLinesAgeOut) {
    hxReturningCommonScope clock;
    cvarSystem->SetCVarString("con_notifyTime", "3");
    clock.common.frameTime = 1000;
    con->Print("one\n");
    clock.common.frameTime = 2000;
    con->Print("two\n");
    clock.common.frameTime = 2500;
    con->Print("three\nfour\nfive\n");
    ASSERT_EQ(con->CurrentLine(), 5);
    ASSERT_EQ(Line(*con, 4), "five");
    // Lines 2-5 are the last four: "three", "four", "five" and the empty line after them.
    struct Case {
        int now;
        std::vector<int> lines;
    } cases[] = {
        {2500, {2, 3, 4, 5}}, {5500, {2, 3, 4, 5}}, {5501, {}}, {100000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        int lines[hxConsoleLocal::NOTIFY_TIMES];
        const int count = con->NotifyLines(c.now, lines);
        EXPECT_EQ(std::vector<int>(lines, lines + count), c.lines);
    }
    int lines[hxConsoleLocal::NOTIFY_TIMES];
    // A time too long for the millisecond count keeps every line up rather than wrapping.
    cvarSystem->SetCVarString("con_notifyTime", "1e30");
    EXPECT_EQ(con->NotifyLines(100000, lines), 4);
    cvarSystem->SetCVarString("con_notifyTime", "3");
    // "one" at 1000 is no longer among the last four, even while it would still be young.
    clock.common.frameTime = 3000;
    con->Print("six");
    EXPECT_EQ(con->NotifyLines(3000, lines), 4);
    EXPECT_EQ(lines[0], 2);
    EXPECT_EQ(lines[3], 5);
    con->ClearNotifyText();
    EXPECT_EQ(con->NotifyLines(3000, lines), 0);
}

class EditFieldTest : public ConsoleTest {
protected:
    hxEditField field;
    void SetUp() override {
        ConsoleTest::SetUp();
        field.SetVisibleChars(78);
    }
    void Type(const std::string& text) {
        for (char ch : text) field.CharEvent(static_cast<unsigned char>(ch));
    }
    void Press(const char* name) { field.KeyDownEvent(hxKeyInput::KeyNumber(name)); }
};

TEST_F(EditFieldTest, CompletionPrefixCyclingAndArguments) {
    // Two commands and two variables share "tst"; the common part keeps the spelling of the
    // first one found (the newest command).
    Type("tSt");
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "TST");
    EXPECT_NE(TestCommon().printed.find("]TST\n    TSTALPINE\n    tstAlpha\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("    tstBool^7 = \"0\"\n"), std::string::npos);
    Press("a");   // an editing key ends the completion
    Type("a");
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "TSTALP");
    EXPECT_TRUE(field.CompletionValid());
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "tstAlpha");
    EXPECT_EQ(field.GetCursor(), 6);
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "TSTALPINE");

    // One name without argument candidates: a space follows and the completion is over.
    field.SetBuffer("tstBoa");
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "tstBoat ");
    EXPECT_FALSE(field.CompletionValid());

    // A bool variable completes its argument with 0 and 1.
    TestCommon().Clear();
    field.SetBuffer("tstBool ");
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "tstBool ");
    EXPECT_NE(TestCommon().printed.find("    tstBool 0\n    tstBool 1\n"), std::string::npos);
    field.CompleteText();
    EXPECT_STREQ(field.GetBuffer(), "tstBool 1");

    // Nothing for an empty line or spaces.
    for (const char* empty : {"", "   "}) {
        TestCommon().Clear();
        field.SetBuffer(empty);
        field.CompleteText();
        EXPECT_STREQ(field.GetBuffer(), empty);
        EXPECT_TRUE(TestCommon().printed.empty());
    }
}

TEST_F(EditFieldTest, EditingKeysAndLimits) {
    field.CharEvent(8);   // backspace at 0
    EXPECT_STREQ(field.GetBuffer(), "");
    Type("ab");
    Press("DEL");   // at the end
    EXPECT_STREQ(field.GetBuffer(), "ab");
    field.CharEvent(1);
    Press("DEL");
    EXPECT_STREQ(field.GetBuffer(), "b");

    // 255 characters at most, in both modes.
    field.SetBuffer(std::string(255, 'z').c_str());
    Type("y");
    EXPECT_EQ(std::string(field.GetBuffer()), std::string(255, 'z'));
    hxKeyInput::SetOverstrikeMode(true);
    Type("y");
    EXPECT_EQ(std::string(field.GetBuffer()), std::string(255, 'z'));
    field.SetCursor(254);
    Type("y");
    EXPECT_EQ(field.GetBuffer()[254], 'y');
    hxKeyInput::SetOverstrikeMode(false);
    field.SetBuffer(std::string(300, 'q').c_str());
    EXPECT_EQ(std::strlen(field.GetBuffer()), 255u);

    // Control-left: from inside the second word to its start, then to the first word's start.
    field.SetBuffer("first   second");
    field.SetCursor(11);
    hxKeyInput::SetKeyDown(hxKeyInput::KeyNumber("LEFTCTRL"), true);
    Press("LEFTARROW");
    EXPECT_EQ(field.GetCursor(), 8);
    Press("LEFTARROW");
    EXPECT_EQ(field.GetCursor(), 0);
    Press("RIGHTARROW");
    EXPECT_EQ(field.GetCursor(), 8);
    hxKeyInput::SetKeyDown(hxKeyInput::KeyNumber("LEFTCTRL"), false);
    Press("END");
    EXPECT_EQ(field.GetCursor(), 14);
    field.CharEvent(3);   // control-C
    EXPECT_STREQ(field.GetBuffer(), "");
}

// The field shows visibleChars characters from its scroll position; only where the text ends
// inside the field does the count take in the terminator.
TEST_F(EditFieldTest, ALineLongerThanTheFieldShowsItsWholeWidth) {
    hxRecordingRenderSystem recorder;
    hxRenderSystem* const savedRenderer = renderSystem;
    renderSystem = &recorder;
    std::string text;
    for (int i = 0; i < 100; i++) text += static_cast<char>('a' + i % 26);
    const int font = 0;
    struct Case {
        const char* name;
        int rightPresses;   // from HOME; -1 presses END
        std::string shown;
    } cases[] = {
        // The cursor in the last column, on the character at 80.
        {"scrolled", 80, text.substr(3, 78)},
        {"at the end", -1, text.substr(23)},
        {"at the start", 0, text.substr(0, 78)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field.SetBuffer(text.c_str());
        Press("HOME");
        if (c.rightPresses < 0) Press("END");
        for (int i = 0; i < c.rightPresses; i++) Press("RIGHTARROW");
        recorder.smallTexts.clear();
        field.Draw(16, 100, 616, true, &font);
        ASSERT_EQ(recorder.smallTexts.size(), 1u);
        EXPECT_EQ(recorder.smallTexts[0], "16 100 " + c.shown);
    }
    field.SetBuffer("short");
    recorder.smallTexts.clear();
    field.Draw(16, 100, 616, false, &font);
    ASSERT_EQ(recorder.smallTexts.size(), 1u);
    EXPECT_EQ(recorder.smallTexts[0], "16 100 short");
    renderSystem = savedRenderer;
}

}  // namespace
