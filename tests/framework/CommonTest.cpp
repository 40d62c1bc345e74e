// The common object: the command line, printing and its capture, errors and their rate, the
// console log, the asynchronous tick on an injected clock, configuration writing, the machine
// specification levels and the commands that change variables.
#include "baselib/Exception.h"
#include "framework/console/CVar.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/CommonLocal.h"
#include "framework/EventLoop.h"
#include "framework/session/Session.h"
#include "renderer/world/RenderWorld.h"
#include "sound/SoundSystem.h"
#include "framework/files/PathValidator.h"
#include "baselib/heap/Heap.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RunChild.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"
#include "tests/support/ToolsRecorder.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/NullDecl.h"
#include "tests/support/NullSys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Milliseconds the common object reads through FakeClock once SetUp has installed it. Timestamps,
// the spacing of errors, tics and the pause before a configuration retry all depend on it, and it
// moves only when a test moves it.
int fakeNow = 0;
int FakeClock() { return fakeNow; }

// The capture's flush callback is a plain function pointer with no context argument, so what it
// receives is kept in function statics. Captured joins all the text, while Flushes keeps each
// flush apart for the tests that check where a flush happened.
std::string& Captured() {
    static std::string text;
    return text;
}
std::vector<std::string>& Flushes() {
    static std::vector<std::string> flushes;
    return flushes;
}
void KeepCapture(const char* text) {
    Captured() += text;
    Flushes().push_back(text);
}

// Stands in for a variable system that has not started yet, the state in which the common object
// must not print.
class hxUnstartedCVars final : public hxNullCVarSystem {
public:
    bool IsInitialized() const override { return false; }
};

// Runs the real common object, command system and variable system on an in-memory file system and
// a fake clock. The systems start once for the suite, so values survive from test to test and
// SetUp has to put back what the tests change. Tests that replace a global such as session restore
// it themselves.
class CommonTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        savedFiles = hxLib::fileService;
        // A fresh command and variable system, whatever other suites left behind.
        hxRealCVars::Start();
        // The commands are registered after the fresh command system exists; the tests reach them
        // by name through cmdSystem.
        CommonLocal().RegisterCommands();
    }
    // The records go with the system, as the engine's shutdown leaves them.
    static void TearDownTestSuite() {
        hxRealCVars::ShutDown();
        hxLib::fileService = savedFiles;
    }

    void SetUp() override {
        // The commands reach the common object through the library's pointer.
        savedCommon = hxLib::commonService;
        hxLib::commonService = &CommonLocal();
        hxLib::cvarService = cvarSystem;
        hxLib::fileService = &TestFileSystem();
        TestFileSystem().Clear();
        TestCommon().Clear();
        CommonLocal().ResetForTests();
        // These are variables that tests here change and that would otherwise carry over, for
        // example a developer setting of 1 that lets suppressed warnings through. The commands run
        // at once, not at the next buffer run.
        for (const char* name : {"developer", "com_timestampPrints", "logFile", "logFileName", "timescale",
                                 "com_preciseTic", "com_asyncSound", "fs_copyfiles", "com_machineSpec",
                                 "image_useNormalCompression"}) {
            cmdSystem->BufferCommandText(CMDMODE_NOW, (std::string("reset ") + name).c_str());
        }
        fakeNow = 1000;
        // The clock is installed after ResetForTests; tests that reset in mid-course set it again
        // in the same order.
        CommonLocal().SetClock(FakeClock);
        Captured().clear();
        Flushes().clear();
    }
    void TearDown() override {
        // The capture points into captureBuffer, a member of this fixture, while the common object
        // lives on, so the capture has to end before the fixture goes.
        CommonLocal().EndPrintCapture();
        CommonLocal().CloseConsoleLog();
        CommonLocal().ResetForTests();
        hxLib::cvarService = cvarSystem;
        hxLib::commonService = savedCommon;
    }

    // The buffer is larger than the longest message of 4095 characters. Text stays in it until
    // EndCapture flushes the rest through KeepCapture.
    void Capture() { CommonLocal().StartPrintCapture(captureBuffer, sizeof(captureBuffer), KeepCapture, 0); }
    std::string EndCapture() {
        CommonLocal().EndPrintCapture();
        // Captured grows until it is cleared, so a test that captures in a loop clears it before
        // each round.
        return Captured();
    }
    static void Set(const char* name, const char* value) { cvarSystem->SetCVarString(name, value, 0); }
    static const char* NewestRingLine() {
        // The next member is the slot to be written next, so the newest line lies one before it.
        // Adding LINES - 1 instead of subtracting 1 keeps the index from going negative: with next
        // at 0 and 16 lines the result is 15.
        return hxConsolePrintRing.lines[(hxConsolePrintRing.next + hxPrintRing::LINES - 1) % hxPrintRing::LINES];
    }

    char captureBuffer[16384];
    hxCommon* savedCommon = nullptr;
    // Static because it is saved once for the suite, before any fixture object exists.
    static hxFileSystem* savedFiles;
};

hxFileSystem* CommonTest::savedFiles = nullptr;

// Copies the stored command lines into nested vectors so that a test can compare all of them,
// empty words included, in one expectation.
std::vector<std::vector<std::string>> Lines(const hxCommonLocal& common) {
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < common.ConsoleLineCount(); i++) {
        std::vector<std::string> line;
        for (int j = 0; j < common.ConsoleLine(i).Argc(); j++) line.push_back(common.ConsoleLine(i).Argv(j));
        lines.push_back(line);
    }
    return lines;
}

using LineList = std::vector<std::vector<std::string>>;

TEST_F(CommonTest, CommandLineSplitsAtPlusSigns) {
    // A word that begins with a plus sign opens a new line and loses the sign; words before the
    // first one form a line of their own. A lone plus sign opens a line whose first word is empty.
    struct Case {
        std::vector<const char*> args;
        LineList lines;
    };
    const Case cases[] = {
        {{"a", "b", "+set", "x", "1", "+map", "m"}, {{"a", "b"}, {"set", "x", "1"}, {"map", "m"}}},
        {{}, {}},
        {{"dmap", "maps/x"}, {{"dmap", "maps/x"}}},
        {{"+quit"}, {{"quit"}}},
        {{"+", "x"}, {{"", "x"}}},
    };
    hxCommonLocal& common = CommonLocal();
    for (const Case& c : cases) {
        // The same object serves all cases, so each split must also discard the lines of the one
        // before.
        common.SplitCommandLine(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(Lines(common), c.lines);
    }
}

TEST_F(CommonTest, LinesPastThirtyTwoAreDroppedWhole) {
    std::vector<std::string> storage;
    // Forty lines of two words each, numbered from 0, so the last line that is kept should be
    // number 31.
    for (int i = 0; i < 40; i++) {
        storage.push_back("+echo");
        storage.push_back(std::to_string(i));
    }
    std::vector<const char*> args;
    for (const std::string& s : storage) args.push_back(s.c_str());
    hxCommonLocal& common = CommonLocal();
    common.SplitCommandLine(static_cast<int>(args.size()), args.data());
    ASSERT_EQ(common.ConsoleLineCount(), hxCommonLocal::MAX_CONSOLE_LINES);
    EXPECT_STREQ(common.ConsoleLine(31).Args(0), "echo 31");
    // Two words show that the arguments of the dropped lines were not appended to the last kept
    // one.
    EXPECT_EQ(common.ConsoleLine(31).Argc(), 2);
}

TEST_F(CommonTest, SetLinesApplyInOrderAndCanBeTaken) {
    const char* args[] = {"+set", "cmt_a", "1", "+map", "m", "+set", "cmt_b", "2", "+set", "cmt_a", "3",
                          "+Set", "cmt_c", "4"};
    hxCommonLocal& common = CommonLocal();
    common.SplitCommandLine(14, args);
    // A null name applies every set line, and false leaves the lines in place. cmt_a is set to 1
    // and then to 3, so the later line wins.
    common.ApplyCommandLineSets(nullptr, false);
    EXPECT_STREQ(cvarSystem->GetCVarString("cmt_a"), "3");
    EXPECT_STREQ(cvarSystem->GetCVarString("cmt_b"), "2");
    EXPECT_EQ(cvarSystem->FindCVar("cmt_c"), nullptr);   // "set" is matched with case
    EXPECT_EQ(common.ConsoleLineCount(), 5);

    // The value is changed first so that the next call has something visible to put back. That
    // call names the variable in another case and, with true, removes its line from the list.
    Set("cmt_b", "0");
    common.ApplyCommandLineSets("CMT_B", true);
    EXPECT_STREQ(cvarSystem->GetCVarString("cmt_b"), "2");
    EXPECT_EQ(Lines(common),
              (LineList{{"set", "cmt_a", "1"}, {"map", "m"}, {"set", "cmt_a", "3"}, {"Set", "cmt_c", "4"}}));
    // Both lines for cmt_a are removed by the one call, not just the first or the last.
    common.ApplyCommandLineSets("cmt_a", true);
    EXPECT_EQ(Lines(common), (LineList{{"map", "m"}, {"Set", "cmt_c", "4"}}));
}

TEST_F(CommonTest, SafeLineIsEmptiedAndOnlySetLinesLeaveTheMenu) {
    hxCommonLocal& common = CommonLocal();
    // Two of these lines ask for safe mode: +SAFE, matched without regard to case, and
    // +cvar_restart. Each call to TakeSafeModeLine uses up one of them, so the third call finds
    // none.
    const char* safe[] = {"+set", "x", "1", "+SAFE", "+cvar_restart"};
    common.SplitCommandLine(5, safe);
    EXPECT_TRUE(common.TakeSafeModeLine());
    // The line is emptied but keeps its place, so the lines after it keep their indexes.
    EXPECT_EQ(common.ConsoleLine(1).Argc(), 0);
    EXPECT_TRUE(common.TakeSafeModeLine());
    EXPECT_FALSE(common.TakeSafeModeLine());
    // Only "set" lines (and emptied ones) remain: nothing more than sets was queued.
    EXPECT_FALSE(common.QueueCommandLine());
    cmdSystem->RunBuffer();

    const char* map[] = {"+seta", "y", "1", "+map", "m"};
    common.SplitCommandLine(5, map);
    EXPECT_TRUE(common.QueueCommandLine());
    cmdSystem->BufferCommandText(CMDMODE_NOW, "");
    // Runs what was queued here, so that it does not wait in the shared buffer for a later test.
    cmdSystem->RunBuffer();
}

TEST_F(CommonTest, NothingIsPrintedBeforeTheVariablesStart) {
    hxUnstartedCVars unstarted;
    Capture();
    // The capture is already running when the variable system is swapped, so an empty capture
    // shows that the print was suppressed and not merely missed. The real system must be back
    // before EndCapture.
    hxLib::cvarService = &unstarted;
    const int ringBefore = hxConsolePrintRing.next;
    CommonLocal().Printf("early\n");
    CommonLocal().Warning("early warning");
    hxLib::cvarService = cvarSystem;
    EXPECT_EQ(EndCapture(), "");
    // The warning goes to the ring (as any suppressed warning), the print nowhere.
    EXPECT_EQ(hxConsolePrintRing.next, (ringBefore + 1) % hxPrintRing::LINES);
    EXPECT_STREQ(NewestRingLine(), "early warning");
}

TEST_F(CommonTest, TimestampsAreSecondsForOneAndMillisecondsOtherwise) {
    // 12345 ms prints as 12 whole seconds under setting 1 and unchanged under setting 2.
    fakeNow = 12345;
    Capture();
    Set("com_timestampPrints", "1");
    CommonLocal().Printf("a\n");
    Set("com_timestampPrints", "2");
    CommonLocal().Printf("b\n");
    EXPECT_EQ(EndCapture(), "[12]a\n[12345]b\n");
}

TEST_F(CommonTest, LongMessagesAreCutWithALineBreak) {
    const std::string text(5000, 'x');
    Capture();
    CommonLocal().Printf("%s", text.c_str());
    const std::string out = EndCapture();
    // Of the 5000 characters 4094 remain, and the line break takes the last of the 4095 places.
    ASSERT_EQ(out.size(), 4095u);
    EXPECT_EQ(out[4094], '\n');
    EXPECT_EQ(out.substr(0, 4094), std::string(4094, 'x'));
}

// The buffer holds 4095 characters with the stamp: a text of exactly the room left is whole and
// says nothing of a cut; one character more is cut, and the platform output hears of it.
TEST_F(CommonTest, AMessageThatJustFitsIsNotCut) {
    struct Case {
        const char* stampSetting;
        const char* stamp;
        size_t length;
        // True when the message is one character too long. The stamp counts towards the 4095:
        // [12345] takes 7, so a text of 4088 is printed whole and one of 4089 is cut.
        bool cut;
    };
    const Case cases[] = {{"0", "", 4095, false},
                          {"0", "", 4096, true},
                          {"2", "[12345]", 4095 - 7, false},
                          {"2", "[12345]", 4095 - 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stamp) + " " + std::to_string(c.length));
        Set("com_timestampPrints", c.stampSetting);
        fakeNow = 12345;
        const std::string text(c.length, 'y');
        Captured().clear();
        Capture();
        // The notice of the cut goes to the process's standard output and not into the print
        // capture, so the two are collected separately.
        testing::internal::CaptureStdout();
        CommonLocal().Printf("%s", text.c_str());
        const std::string debugOutput = testing::internal::GetCapturedStdout();
        const std::string out = EndCapture();
        if (c.cut) {
            EXPECT_EQ(out.size(), 4095u);
            EXPECT_EQ(out.back(), '\n');
            // The cut applies to stamp and text together, so with a 7-character stamp 4087
            // characters of the text remain before the line break.
            EXPECT_EQ(out.substr(0, 4094), (c.stamp + text).substr(0, 4094));
            EXPECT_NE(debugOutput.find("hxCommon::VPrintf: truncated to 4094 characters\n"), std::string::npos);
        } else {
            EXPECT_EQ(out, c.stamp + text);
            EXPECT_EQ(debugOutput.find("truncated"), std::string::npos);
        }
    }
}

TEST_F(CommonTest, CaptureFlushesBeforeItWouldOverflow) {
    // Ten bytes hold one six-character print with its terminator but not two, which would need 13.
    // The second print therefore flushes the first and then has the buffer to itself.
    char small[10];
    // The last argument is the flag that IsPrintCaptureFlagged reports for as long as the capture
    // runs.
    CommonLocal().StartPrintCapture(small, sizeof(small), KeepCapture, 1);
    EXPECT_TRUE(CommonLocal().IsPrintCaptureFlagged());
    CommonLocal().Printf("abcdef");
    EXPECT_TRUE(Flushes().empty());
    CommonLocal().Printf("abcdef");
    ASSERT_EQ(Flushes().size(), 1u);
    EXPECT_EQ(Flushes()[0], "abcdef");
    EXPECT_STREQ(small, "abcdef");
    CommonLocal().EndPrintCapture();
    // Ending the capture flushes the text still held, which makes the second flush.
    EXPECT_EQ(Flushes().size(), 2u);
    EXPECT_FALSE(CommonLocal().IsPrintCaptureFlagged());
}

TEST_F(CommonTest, WarningsNeedDeveloperElseOnlyTheRingHasThem) {
    Capture();
    CommonLocal().Warning("quiet %d", 1);
    CommonLocal().DeveloperWarning("quieter");
    CommonLocal().DeveloperPrintf("quietest\n");
    EXPECT_EQ(Captured(), "");
    // All three messages are suppressed in the capture, yet the last one is found in the ring, as
    // it was given and without a colour code.
    EXPECT_STREQ(NewestRingLine(), "quietest\n");

    Set("developer", "1");
    CommonLocal().Warning("loud %d", 2);
    CommonLocal().DeveloperWarning("louder");
    CommonLocal().DeveloperPrintf("loudest\n");
    // With developer on, each kind has its own prefix: ^3 and WARNING for a warning, an extra ^1
    // before the text of a developer warning, and a bare ^1 for a developer print.
    EXPECT_EQ(EndCapture(), "^3WARNING: loud 2\n^3WARNING: ^1louder\n^1loudest\n");
}

TEST_F(CommonTest, RingKeepsTheLastSixteenLinesCutTo255) {
    const std::string longLine(400, 'y');
    CommonLocal().Printf("%s", longLine.c_str());
    // A ring line keeps 255 characters; the remaining 145 are dropped and not carried into another
    // line.
    EXPECT_EQ(std::string(NewestRingLine()), std::string(255, 'y'));
    for (int i = 0; i < 20; i++) CommonLocal().Printf("line %d\n", i);
    EXPECT_STREQ(NewestRingLine(), "line 19\n");
    EXPECT_STREQ(hxConsolePrintRing.lines[hxConsolePrintRing.next], "line 4\n");   // the oldest
}

TEST_F(CommonTest, DropErrorThrowsAfterItsBanner) {
    Capture();
    EXPECT_THROW(CommonLocal().Error("Testing drop error"), hxException);
    EXPECT_EQ(EndCapture(),
              "Error ERP_DROP: Testing drop error\n********************\nERROR: Testing drop error\n"
              "********************\n");
    // The state is back to none by the time the exception has been thrown, so that the next error
    // does not count as one raised inside this one. The text stays available.
    EXPECT_EQ(CommonLocal().ErrorState(), ERP_NONE);
    EXPECT_STREQ(CommonLocal().LastErrorText(), "Testing drop error");
}

// A session that counts its stops and may raise an error of its own while it stops.
class hxCountingSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    void HaltSession() override {
        stops++;
        // Raises the error from inside the stop, which is how the last part of
        // ADropErrorLeavesTheMapUpUntilItIsCaught gets an error within error handling.
        if (errorInStop) CommonLocal().Error("the map failed to shut down");
    }
    int stops = 0;
    bool errorInStop = false;
};

TEST_F(CommonTest, ADropErrorLeavesTheMapUpUntilItIsCaught) {
    hxCountingSession counting;
    hxSession* const saved = session;
    // The session is a local object, so the saved pointer has to be put back before the test
    // returns.
    session = &counting;
    EXPECT_THROW(CommonLocal().Error("a map-ending error"), hxException);
    // The code that raised it unwinds through the map's objects first.
    EXPECT_EQ(counting.stops, 0);
    // Stopping the session is a separate step for whoever caught the exception. Here it is called
    // directly, in place of that code.
    CommonLocal().HaltSessionAfterError();
    EXPECT_EQ(counting.stops, 1);
    EXPECT_EQ(CommonLocal().ErrorState(), ERP_NONE);
    // An error while the map goes is one inside error handling.
    counting.errorInStop = true;
    // The exit happens in a child process, so this process goes on with its own state untouched
    // and still restores the session.
    EXPECT_EXIT(CommonLocal().HaltSessionAfterError(), testing::ExitedWithCode(1), "");
    session = saved;
}

TEST_F(CommonTest, TheFifthErrorInQuickSuccessionIsFatal) {
    for (int i = 0; i < 4; i++) {
        // A gap of 99 ms is just short of the pause that starts the count again, so these four
        // errors and the next one belong to one run.
        fakeNow += 99;
        EXPECT_THROW(CommonLocal().Error("drop %d", i), hxException);
    }
    fakeNow += 99;
    // The fatal fifth error happens in a child process, so the count in this process stays at
    // four.
    EXPECT_EXIT(CommonLocal().Error("the fifth"), testing::ExitedWithCode(1), "");

    // A pause of 100 ms starts the count again.
    fakeNow += 100;
    for (int i = 0; i < 4; i++) {
        // If the pause had not started the count again, the first error of this loop would already
        // be the fifth and end the process.
        EXPECT_THROW(CommonLocal().Error("again %d", i), hxException);
        fakeNow += 50;
    }
}

// A print capture whose flush raises a second error while the first is being handled.
void FlushWithFatalError(const char*) { CommonLocal().FatalError("inner fatal"); }
void FlushWithError(const char*) { CommonLocal().Error("inner drop"); }

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count too. The part
    // must not be empty.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

// The error lines outgrow the small capture, whose flush then fails too: the inner error prints
// once, to the console, and the process ends with status 1 rather than by a signal.
TEST_F(CommonTest, AnErrorInsideAnotherEndsTheProcessWithFailure) {
    struct Case {
        // The cases cover a fatal error inside a drop error, a drop error inside a fatal one, and
        // a fatal error inside a fatal one.
        void (*flush)(const char*);
        bool outerFatal;
        const char* inner;
    };
    for (const Case& c : {Case{FlushWithFatalError, false, "inner fatal"}, Case{FlushWithError, true, "inner drop"},
                          Case{FlushWithFatalError, true, "inner fatal"}}) {
        // Each case ends its process, so it runs in a child whose output and exit status are
        // returned for checking.
        const hxChildResult r = hxRunInChild([&c] {
            static char small[8];
            CommonLocal().StartPrintCapture(small, sizeof(small), c.flush, 0);
            // These four characters fill enough of the eight bytes that the outer error's first
            // line cannot fit, which forces the flush in the middle of error handling.
            CommonLocal().Printf("held");
            if (c.outerFatal) {
                CommonLocal().FatalError("an outer fatal error");
            } else {
                CommonLocal().Error("an outer drop error");
            }
        });
        ASSERT_TRUE(WIFEXITED(r.status)) << c.inner << ": ended by signal " << WTERMSIG(r.status);
        EXPECT_EQ(WEXITSTATUS(r.status), 1) << c.inner;
        EXPECT_EQ(CountOf(r.output, std::string("Recursed Fatal Error: ") + c.inner + "\n"), 1u)
            << c.inner << "\n" << r.output.substr(0, 2000);
        // Counts every such line whatever its text, so a third error raised while the second is
        // handled would show up here.
        EXPECT_EQ(CountOf(r.output, "Recursed"), 1u) << c.inner;
    }
}

// The flush of a full capture prints to the console; the capture goes on after it.
void FlushThatPrints(const char* text) {
    KeepCapture(text);
    // This print comes while the capture is being flushed and must go past it; sent back into the
    // full buffer it would ask for another flush.
    CommonLocal().Printf("from the flush\n");
}

// A tool hears each printed message once through the print hook; its own console is handed the
// same text by the console.
TEST_F(CommonTest, AToolGetsEachPrintedMessageOnceThroughThePrintHook) {
    hxToolsRecorder tools;
    CommonLocal().Printf("hello\n");
    // A line printed in two parts reaches the tool as two messages, with the colour code left in.
    CommonLocal().Printf("^2green ");
    CommonLocal().Printf("line\n");
    const std::vector<std::string> printed = {"hello\n", "^2green ", "line\n"};
    EXPECT_EQ(tools.printHooks, printed);
    EXPECT_EQ(tools.progressTexts, printed);
}

TEST_F(CommonTest, PrintsOfACaptureFlushGoToTheConsole) {
    char small[8];
    CommonLocal().StartPrintCapture(small, sizeof(small), FlushThatPrints, 0);
    // Five characters fit in the eight bytes; five more do not, so the second print triggers the
    // flush that prints.
    CommonLocal().Printf("abcde");
    CommonLocal().Printf("fghij");
    EXPECT_STREQ(NewestRingLine(), "from the flush\n");
    EXPECT_STREQ(small, "fghij");
    CommonLocal().EndPrintCapture();
    EXPECT_EQ(Flushes(), (std::vector<std::string>{"abcde", "fghij"}));
    // The text printed by the flush callback is absent here, which shows that it did not enter the
    // capture.
    EXPECT_EQ(Captured(), "abcdefghij");
}

TEST_F(CommonTest, ErrorsAreFatalWhileCopyingFiles) {
    // Error would normally throw. With this variable set it ends the process with status 1
    // instead.
    Set("fs_copyfiles", "1");
    EXPECT_EXIT(CommonLocal().Error("copying"), testing::ExitedWithCode(1), "");
}

TEST_F(CommonTest, LogBeginsWithItsOpeningLine) {
    Set("logFile", "1");
    CommonLocal().Printf("hello\n");
    CommonLocal().Printf("again\n");
    const std::string log = TestFileSystem().Get("qconsole.log");
    const std::string head = "log file 'qconsole.log' opened on ";
    ASSERT_GE(log.size(), head.size() + 25);
    EXPECT_EQ(log.substr(0, head.size()), head);
    EXPECT_EQ(log[head.size() + 24], '\n');   // the 24-character date
    // The print that caused the log to open is itself logged, directly after the opening line.
    EXPECT_EQ(log.substr(head.size() + 25), "hello\nagain\n");
    EXPECT_EQ(TestFileSystem().lastWriteBase, "fs_savepath");
}

// A line ending in a caret keeps its line break: the next line (an rcon audit line after a
// player's chat) stays a line of its own.
TEST_F(CommonTest, ACaretEndingALineKeepsItsLineBreak) {
    Set("logFile", "1");
    CommonLocal().Printf("opened\n");
    // The log opens at the first print, so its opening line and that print are measured here and
    // left out of the comparison.
    const size_t start = TestFileSystem().Get("qconsole.log").size();
    CommonLocal().Printf("player: one^\n");
    CommonLocal().Printf("rcon from 127.0.0.1\n");
    CommonLocal().Printf("player: two^^\n");
    CommonLocal().Printf("player: ^1three^\nfour^^\n^2five\n");
    CommonLocal().Printf("zz^");
    CommonLocal().Printf("2yy\n");
    // Colour codes are removed and a doubled caret becomes one. A caret before a line break is
    // ordinary text, but one that ends a print without a break waits for the next print: zz^
    // followed by 2yy forms the code ^2 and leaves zzyy.
    EXPECT_EQ(TestFileSystem().Get("qconsole.log").substr(start),
              "player: one^\nrcon from 127.0.0.1\nplayer: two^\nplayer: three^\nfour^\nfive\nzzyy\n");
}

// A log that stops taking lines (a full disk) is named once, with its reason, rather than losing
// lines without a word; once it takes a line again a later failure is named again.
TEST_F(CommonTest, ALogThatCannotBeWrittenIsSaidOnce) {
    TestFileSystem().writeLimit = 80;
    Set("logFile", "1");
    for (int i = 0; i < 6; i++) CommonLocal().Printf("line %d of the log\n", i);
    TestFileSystem().writeLimit = -1;
    const char* const note = "cannot be written (the file took only part of a line): lines are lost until it can\n";
    int said = 0;
    // The ring has room for the six prints and the notice together, so a repeated notice would
    // still be there to be counted.
    for (const char* line : hxConsolePrintRing.lines) said += std::strstr(line, note) != nullptr;
    EXPECT_EQ(said, 1);
    const std::string log = TestFileSystem().Get("qconsole.log");
    EXPECT_EQ(log.find("line 1 of the log"), std::string::npos) << log;
    // The notice goes to the console and must not be sent to the log that just failed.
    EXPECT_EQ(log.find("cannot be written"), std::string::npos) << log;
}

// At start-up a log that cannot be opened ends the program; once it runs (players in), the
// server runs on without the log and opens the next name set.
TEST_F(CommonTest, ALogThatCannotOpenEndsOnlyAStart) {
    Set("logFile", "1");
    TestFileSystem().refuseWrites = true;
    // This runs in a child process, so the print below is the first attempt to open the log in
    // this process.
    EXPECT_EXIT(CommonLocal().Printf("at the start\n"), testing::ExitedWithCode(1), "");

    // Marks start-up as complete, which is what turns the fatal failure above into a notice. It is
    // set back at the end because the common object is shared with later tests.
    CommonLocal().SetStartedForTests(true);
    CommonLocal().Printf("running\n");
    EXPECT_STREQ(NewestRingLine(), "failed to open log file 'qconsole.log': no log until another name is set\n");
    EXPECT_EQ(CommonLocal().ConsoleLog(), nullptr);
    CommonLocal().Printf("still running\n");
    // The newest line is the print itself and not a second notice, so the failed name is not
    // reported again at each print.
    EXPECT_STREQ(NewestRingLine(), "still running\n");
    TestFileSystem().refuseWrites = false;
    Set("logFileName", "writable.log");
    CommonLocal().Printf("logged\n");
    EXPECT_NE(TestFileSystem().Get("writable.log").find("logged\n"), std::string::npos);
    CommonLocal().CloseConsoleLog();
    CommonLocal().SetStartedForTests(false);
}

TEST_F(CommonTest, LogNamesOutsideTheSavePathAreRefused) {
    // Three ways out of the save path: a parent folder, an absolute path and a drive prefix.
    for (const char* name : {"../escape.log", "/tmp/absolute.log", "c:evil.log"}) {
        // The loop reuses one common object that reports a refused name once, so it is reset
        // before the next name is tried.
        CommonLocal().ResetForTests();
        CommonLocal().SetClock(FakeClock);
        Set("logFileName", name);
        Set("logFile", "1");
        CommonLocal().Printf("text\n");
        EXPECT_NE(std::string(NewestRingLine()).find("is not a path under the save path"), std::string::npos) << name;
        EXPECT_EQ(CommonLocal().ConsoleLog(), nullptr);
        // The refusal has to come before anything is opened, so not even an empty file may exist.
        EXPECT_TRUE(TestFileSystem().files.empty()) << name;
        // Said once, not at every print; a name set after it opens the log, as the operator meant.
        CommonLocal().Printf("more text\n");
        EXPECT_STREQ(NewestRingLine(), "more text\n") << name;
        Set("logFileName", "mended.log");
        CommonLocal().Printf("logged\n");
        EXPECT_NE(CommonLocal().ConsoleLog(), nullptr) << name;
        EXPECT_NE(TestFileSystem().Get("mended.log").find("logged\n"), std::string::npos) << name;
        CommonLocal().CloseConsoleLog();
        TestFileSystem().files.clear();
    }
}

// Tics counted by the asynchronous tick, called every millisecond for the given time. The first
// call starts one unscaled tic length back, so what it catches up is left out.
std::vector<int> TicTimes(int milliseconds) {
    std::vector<int> times;
    // This first call makes up for the tic length by which the count starts back, and the loop
    // does not record it.
    CommonLocal().AsyncTick();
    fakeNow++;
    for (int i = 0; i < milliseconds; i++) {
        const int before = CommonLocal().TicCount();
        CommonLocal().AsyncTick();
        // One call can count several tics. Each is recorded with the same time, so a burst would
        // show up as a spacing of 0 in the caller's comparison.
        for (int n = CommonLocal().TicCount() - before; n > 0; n--) times.push_back(fakeNow);
        fakeNow++;
    }
    return times;
}

TEST_F(CommonTest, TicsFollowTheTimeScale) {
    struct Case {
        const char* scale;
        // Milliseconds between tics: 16 divided by the scale, with the fraction dropped. Scale 3
        // gives 5, and scale 10 gives 1 from 1.6. A scale of 50 is read as 10; 0, -2 and none are
        // read as 0.1, which gives 160.
        int spacing;
    };
    // The variable keeps its text; the tick reads it within 0.1 to 10.
    for (const Case& c : {Case{"1", 16}, Case{"2", 8}, Case{"0.1", 160}, Case{"10", 1}, Case{"3", 5}, Case{"0", 160},
                          Case{"-2", 160}, Case{"none", 160}, Case{"50", 1}}) {
        CommonLocal().ResetForTests();
        CommonLocal().SetClock(FakeClock);
        Set("timescale", c.scale);
        const std::vector<int> times = TicTimes(1000);
        // Makes sure the loop below has spacings to compare. At 160 ms, the slowest case, 1000 ms
        // still give about six tics.
        ASSERT_GE(times.size(), 3u) << c.scale;
        for (size_t i = 1; i < times.size(); i++) EXPECT_EQ(times[i] - times[i - 1], c.spacing) << c.scale;
        EXPECT_STREQ(cvarSystem->GetCVarString("timescale"), c.scale);
    }
    // Neither boolean, integer nor float: a system variable that holds text.
    const hxCVar* handle = cvarSystem->FindCVar("timescale");
    ASSERT_NE(handle, nullptr);
    // The mask includes the three number types, so the comparison fails if any of them is set as
    // well as when an expected flag is absent.
    EXPECT_EQ(handle->GetFlags() & (CVF_BOOL | CVF_INTEGER | CVF_FLOAT | CVF_SYSTEM | CVF_STATIC), CVF_SYSTEM | CVF_STATIC);
}

TEST_F(CommonTest, AStallCatchesUpTenTics) {
    // Brings the tic count level with the clock first, so that what follows comes from the stall
    // alone.
    TicTimes(100);
    const int before = CommonLocal().TicCount();
    fakeNow += 1000;
    CommonLocal().AsyncTick();
    // 1000 ms would be 62 tics of 16 ms, but a single call runs no more than the limit.
    EXPECT_EQ(CommonLocal().TicCount() - before, hxCommonLocal::MAX_RESYNC_TICS);
    // The ring records when each tic ran and the time since the one before.
    const hxAsyncStats& last = CommonLocal().AsyncStats(CommonLocal().TicCount() - 1);
    EXPECT_EQ(last.startMs, fakeNow);
    // The first tic after the stall records the whole real gap since the tic before it, not the
    // nominal 16 ms.
    EXPECT_EQ(CommonLocal().AsyncStats(before).sinceLastMs, fakeNow - CommonLocal().AsyncStats(before - 1).startMs);
}

TEST_F(CommonTest, WithoutPreciseTicsEachCallRunsOne) {
    Set("com_preciseTic", "0");
    for (int i = 0; i < 5; i++) CommonLocal().AsyncTick();
    fakeNow += 5000;
    CommonLocal().AsyncTick();
    // Five calls with no time passing and one after five seconds give six tics: the clock has no
    // say in this mode.
    EXPECT_EQ(CommonLocal().TicCount(), 6);
}

// A session whose last server ran at 30 tics a second.
class hxServerRateSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return network; }
    int GameFrameRate() const override { return 30; }
    bool network = false;
};

TEST_F(CommonTest, TicLengthAndAsyncSoundRange) {
    // 1000 / 60 is 16 with the fraction dropped. At the session's 30 tics a second the length
    // becomes 33.
    EXPECT_EQ(CommonLocal().GetGameTicMsec(), 16);
    EXPECT_EQ(CommonLocal().GetGameTicRate(), 60);
    // The server's rate holds only while its network game runs.
    hxServerRateSession served;
    hxSession* const saved = session;
    session = &served;
    for (const bool network : {true, false}) {
        served.network = network;
        EXPECT_EQ(CommonLocal().GetGameTicMsec(), network ? 33 : 16) << network;
        EXPECT_EQ(CommonLocal().GetGameTicRate(), network ? 30 : 60) << network;
    }
    session = saved;
    Set("com_asyncSound", "3");
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_asyncSound"), 1);
}

// The tic mixes sound at 1; a value past the range reads as 1 and mixes too, never silence;
// at 0 the session's frame mixes instead.
TEST_F(CommonTest, TheAsyncTicMixesSoundAtOne) {
    hxRecordingSoundSystem recorded;
    hxSoundSystem* const saved = soundSystem;
    soundSystem = &recorded;
    const struct {
        const char* value;
        int reads;
        bool mixes;
    } cases[] = {{"1", 1, true}, {"3", 1, true}, {"2", 1, true}, {"0", 0, false}, {"-1", 0, false}};
    for (const auto& c : cases) {
        Set("com_asyncSound", c.value);
        EXPECT_EQ(cvarSystem->GetCVarInteger("com_asyncSound"), c.reads) << c.value;
        recorded.mixes.clear();
        // Moves the clock by one tic length, so the call below has one tic to run and at most one
        // mix to make. The recorded text carries the clock time.
        fakeNow += 16;
        CommonLocal().AsyncTick();
        const std::vector<std::string> expected =
            c.mixes ? std::vector<std::string>{"mix " + std::to_string(fakeNow)} : std::vector<std::string>{};
        EXPECT_EQ(recorded.mixes, expected) << c.value;
    }
    soundSystem = saved;
}

// The platform's events as a test hands them to the frame: one console line, then none.
const char* pendingLine = nullptr;
hxSysEvent OneLine() {
    if (pendingLine == nullptr) return hxSysEvent{};
    const size_t length = strlen(pendingLine) + 1;
    // The copy includes the terminator, which the length above counts.
    char* copy = static_cast<char*>(MemoryAlloc(length, 0));
    memcpy(copy, pendingLine, length);
    // Cleared before returning, so the next call gives the empty event and the event loop has
    // nothing more to read.
    pendingLine = nullptr;
    return hxSysEvent{SE_CONSOLE, 0, 0, static_cast<int32_t>(length), copy};
}

TEST_F(CommonTest, TheFrameTimeFollowsTheTicsAndAnErrorEndsOnlyItsFrame) {
    eventLoop.SetEventSource(OneLine);
    CommonLocal().AsyncTick();
    // The call before the loop counts one tic and 48 ms count three more. Four tics of 16 ms make
    // the frame time 64.
    for (int i = 0; i < 3 * 16; i++) {
        fakeNow++;
        CommonLocal().AsyncTick();
    }
    ASSERT_EQ(CommonLocal().TicCount(), 4);
    CommonLocal().Frame();
    EXPECT_EQ(CommonLocal().FrameTime(), 4 * 16);
    EXPECT_EQ(comFrameTime, 4 * 16);
    EXPECT_EQ(CommonLocal().FrameCount(), 1);

    Set("developer", "1");
    // The command named error raises a drop error in developer mode. It arrives as a console
    // event, so the exception starts inside the frame.
    pendingLine = "error";
    CommonLocal().Frame();
    // Frame returns normally although the command raised an error, so the exception was caught
    // inside it. The count did not move because the frame stopped before reaching it.
    EXPECT_EQ(CommonLocal().FrameCount(), 1);   // cut short
    EXPECT_STREQ(CommonLocal().LastErrorText(), "Testing drop error");
    CommonLocal().Frame();
    EXPECT_EQ(CommonLocal().FrameCount(), 2);
    // The event loop is global and would otherwise go on calling OneLine in later tests.
    eventLoop.SetEventSource(nullptr);
}

// A session whose render world notes the age up to which debug drawings are dropped.
class hxExpiryRenderWorld final : public hxRenderWorld {
public:
    void ClearDebugOlderThan(int time) override { expiries.push_back(time); }
    // One entry for each call, so the test can tell a missing or repeated call from a wrong time.
    std::vector<int> expiries;
};
class hxWorldSession final : public hxSession {
public:
    bool IsNetworkGame() const override { return false; }
    hxRenderWorld* RenderWorld() const override { return world; }
    hxRenderWorld* world = nullptr;
};

TEST_F(CommonTest, TheModelViewerKeepsDebugDrawingsAndTheLibraryCountsFrames) {
    hxExpiryRenderWorld world;
    hxWorldSession worldSession;
    worldSession.world = &world;
    hxSession* const saved = session;
    session = &worldSession;
    hxToolsRecorder tools;
    CommonLocal().AsyncTick();
    for (int i = 0; i < 2 * 16; i++) {
        fakeNow++;
        CommonLocal().AsyncTick();
    }
    ASSERT_EQ(CommonLocal().TicCount(), 3);
    const struct {
        int open;
        // Time handed to ClearDebugOlderThan. Three tics give 48, the frame time; with the model
        // viewer open it is 0, so the drawings are not dropped by age.
        int expiry;
    } cases[] = {{0, 3 * 16}, {TOOL_MODEL_VIEWER, 0}, {TOOL_LEVEL_EDITOR, 3 * 16}};
    for (const auto& c : cases) {
        tools.open = c.open;
        world.expiries.clear();
        CommonLocal().Frame();
        EXPECT_EQ(world.expiries, std::vector<int>{c.expiry}) << c.open;
        EXPECT_EQ(hxLib::frameNumber, CommonLocal().FrameCount()) << c.open;
    }
    EXPECT_EQ(hxLib::frameNumber, 3);
    session = saved;
}

// An editor that takes the input takes the mouse from the game; given back, the game has it.
TEST_F(CommonTest, TheEditorFocusLetsTheMouseGo) {
    hxMouseCaptureSys sys;
    hxSys* const saved = hxLib::systemService;
    hxLib::systemService = &sys;
    CommonLocal().SetEditorInputFocus(true);
    EXPECT_TRUE(CommonLocal().IsEditorInputFocus());
    CommonLocal().SetEditorInputFocus(false);
    EXPECT_FALSE(CommonLocal().IsEditorInputFocus());
    hxLib::systemService = saved;
    // Giving the editor the input releases the mouse, and taking the input back captures it again,
    // each with one call.
    EXPECT_EQ(sys.captures, (std::vector<bool>{false, true}));
}

TEST_F(CommonTest, ToolNamesOnTheCommandLineLeaveFullScreen) {
    struct Case {
        const char* first;
        bool windowed;
        bool bundler;
    };
    for (const Case& c : {Case{"bundler", true, true}, Case{"DMAP", true, false}, Case{"map", false, false}}) {
        // Both variables are put back in each round, as the case before may have changed them.
        Set("r_fullscreen", "1");
        Set("com_Bundler", "0");
        // The tool name goes into the fourth place, after an ordinary set line, so it must be
        // found on a later line and not just the first. The string that holds it has to live until
        // the split.
        const char* args[] = {"+set", "x", "1", "+", "y"};
        const std::string line = std::string("+") + c.first;
        args[3] = line.c_str();
        CommonLocal().SplitCommandLine(5, args);
        CommonLocal().StartToolsFromCommandLine();
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_fullscreen"), c.windowed ? 0 : 1) << c.first;
        EXPECT_EQ(cvarSystem->GetCVarBool("com_Bundler"), c.bundler) << c.first;
    }
}

TEST_F(CommonTest, ConfigurationGoesOnlyUnderTheSavePath) {
    Capture();
    CommonLocal().WriteConfigFile("../x.cfg");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfig ../x");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfig /etc/x");
    // Checked before the names that are allowed are written, so an empty file system here shows
    // that all three refusals left nothing behind.
    EXPECT_TRUE(TestFileSystem().files.empty());
    cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfig myconf");
    // Two names are one argument too many, so the usage line is printed and nothing is written.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfig a b");
    // The dot belongs to the folder, not to the file name, so .cfg is still added.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "writeConfig dotted.folder/name");
    EXPECT_EQ(EndCapture(),
              "Couldn't write ../x.cfg.\nCouldn't write ../x.cfg.\n"
              "Couldn't write /etc/x.cfg.\nWriting myconf.cfg.\nUsage: writeconfig <filename>\n"
              "Writing dotted.folder/name.cfg.\n");
    EXPECT_TRUE(TestFileSystem().Has("myconf.cfg"));
    EXPECT_TRUE(TestFileSystem().Has("dotted.folder/name.cfg"));
    EXPECT_NE(TestFileSystem().Get("myconf.cfg").find("seta "), std::string::npos);
}

// "writeConfig" with a name of the program's own data files leaves them as they are.
TEST_F(CommonTest, WriteConfigLeavesTheProgramsOwnFilesAlone) {
    for (const char* name : {"banlist.txt", "qconsole.log", "config.spec"}) {
        // These names already have an extension, so no .cfg is added and the command really does
        // aim at the existing file.
        TestFileSystem().Put(name, "kept");
        Captured().clear();
        Capture();
        cmdSystem->BufferCommandText(CMDMODE_NOW, (std::string("writeConfig ") + name).c_str());
        EXPECT_EQ(EndCapture(), std::string("Couldn't write ") + name + ": the program keeps its own data in it.\n");
        EXPECT_EQ(TestFileSystem().Get(name), "kept");
    }
}

// A storage that fills up midway takes part of the text: the writer says so rather than keep
// quiet over a cut file.
TEST_F(CommonTest, AConfigurationCutShortByAFullStorageIsReported) {
    // Characters the storage accepts: none at all, part of the text, or no limit for -1.
    for (const int room : {0, 10, -1}) {
        SCOPED_TRACE(room);
        TestFileSystem().files.clear();
        TestFileSystem().writeLimit = room;
        Captured().clear();
        Capture();
        CommonLocal().WriteConfigFile("OrvanConfig.cfg");
        EXPECT_EQ(EndCapture(), room >= 0 ? "Couldn't write OrvanConfig.cfg.\n" : "");
        // The file has to be closed after a failed write as well as after a good one.
        EXPECT_EQ(TestFileSystem().openFiles, 0);
    }
    EXPECT_NE(TestFileSystem().Get("OrvanConfig.cfg").find("seta "), std::string::npos);
    TestFileSystem().writeLimit = -1;
}

// A name the OS cannot create is refused before "Writing" names it.
TEST_F(CommonTest, WriteConfigRefusesNamesTooLongForTheOS) {
    // Four characters are left for .cfg, which makes this the longest name that still fits. One
    // more letter is too many.
    const std::string longest(MAX_PATH_COMPONENT - 4, 'c');
    const struct {
        std::string name;
        std::string printed;
        // File expected afterwards, or empty for a refused name. The last case has a short file
        // name in a folder one character over the limit, so each part of the path is measured.
        std::string file;
    } cases[] = {
        {longest, "Writing " + longest + ".cfg.\n", longest + ".cfg"},
        {longest + "d", "writeConfig: file name too long '" + longest + "d.cfg'\n", ""},
        {longest + "defgh/x", "writeConfig: file name too long '" + longest + "defgh/x.cfg'\n", ""},
    };
    for (const auto& c : cases) {
        TestFileSystem().files.clear();
        Captured().clear();
        Capture();
        cmdSystem->BufferCommandText(CMDMODE_NOW, ("writeConfig " + c.name).c_str());
        EXPECT_EQ(EndCapture(), c.printed) << c.name.size();
        EXPECT_EQ(TestFileSystem().files.size(), c.file.empty() ? 0u : 1u) << c.name.size();
        if (!c.file.empty()) {
            EXPECT_TRUE(TestFileSystem().Has(c.file)) << c.name.size();
        }
    }
}

TEST_F(CommonTest, AnArchivedChangeWritesTheConfigurationOnce) {
    CommonLocal().WriteConfigurationIfModified();
    EXPECT_FALSE(TestFileSystem().Has("OrvanConfig.cfg"));   // not before start-up completed
    CommonLocal().SetStartedForTests(true);
    cmdSystem->BufferCommandText(CMDMODE_NOW, "seta cmt_archived 6");
    // Clearing the flag makes the change count as saved, so the next call has nothing to write.
    cvarSystem->ClearModifiedFlags(CVF_ARCHIVE);
    CommonLocal().WriteConfigurationIfModified();
    EXPECT_FALSE(TestFileSystem().Has("OrvanConfig.cfg"));

    cmdSystem->BufferCommandText(CMDMODE_NOW, "seta cmt_archived 7");
    // Set passes no archive flag, so developer changes in memory but must not appear in the file.
    Set("developer", "1");
    CommonLocal().WriteConfigurationIfModified();
    const std::string config = TestFileSystem().Get("OrvanConfig.cfg");
    EXPECT_NE(config.find("seta cmt_archived \"7\""), std::string::npos) << config;
    EXPECT_EQ(config.find("seta developer"), std::string::npos);
    EXPECT_TRUE(cvarSystem->GetCVarBool("developer"));

    // The file is removed so that a second write would show. The write above cleared the mark, so
    // nothing is written again.
    TestFileSystem().files.erase("OrvanConfig.cfg");
    CommonLocal().WriteConfigurationIfModified();
    EXPECT_FALSE(TestFileSystem().Has("OrvanConfig.cfg"));
}

// A write that fails (a full disk) keeps the change marked: it is said once, tried again after a
// pause, and saved once there is room.
TEST_F(CommonTest, AFailedConfigurationWriteKeepsTheChangeUntilAWriteSucceeds) {
    CommonLocal().SetStartedForTests(true);
    cmdSystem->BufferCommandText(CMDMODE_NOW, "seta cmt_kept 6");
    TestFileSystem().writeLimit = 10;
    Capture();
    CommonLocal().WriteConfigurationIfModified();
    // 100 ms is shorter than the retry pause, so the second call must not try again.
    fakeNow += 100;
    CommonLocal().WriteConfigurationIfModified();
    EXPECT_EQ(EndCapture(), "Couldn't write OrvanConfig.cfg.\n");
    // The mark stays set after the failure; without it the change would be forgotten and no later
    // call would write it.
    EXPECT_NE(cvarSystem->GetModifiedFlags() & CVF_ARCHIVE, 0);
    // One open in all: the second call did not touch the storage, instead of failing silently.
    EXPECT_EQ(TestFileSystem().opened, 1);

    TestFileSystem().writeLimit = -1;
    // Waits out the full pause. With the limit lifted, the same pending change is now written and
    // its mark cleared.
    fakeNow += hxCommonLocal::CONFIG_RETRY_MS;
    CommonLocal().WriteConfigurationIfModified();
    EXPECT_NE(TestFileSystem().Get("OrvanConfig.cfg").find("seta cmt_kept \"6\""), std::string::npos);
    EXPECT_EQ(cvarSystem->GetModifiedFlags() & CVF_ARCHIVE, 0);
    CommonLocal().SetStartedForTests(false);
}

TEST_F(CommonTest, WithoutVideoMemoryTheMachineIsLow) {
    Capture();
    CommonLocal().SetMachineSpec();
    EXPECT_NE(EndCapture().find("This system qualifies for Low quality.\n"), std::string::npos);
    // Level 0 is the one reported as Low.
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_machineSpec"), 0);
    EXPECT_EQ(cvarSystem->GetCVarInteger("com_videoRam"), 0);

    struct Case {
        const char* level;
        int rMode;
        int anisotropy;
    };
    // Level -1 gives the same settings as level 0, and the levels differ visibly from 2 upwards.
    for (const Case& c : {Case{"0", 3, 1}, Case{"-1", 3, 1}, Case{"1", 3, 1}, Case{"2", 4, 4}, Case{"3", 5, 8}}) {
        Set("com_machineSpec", c.level);
        // Put back to 1 in each round. Level 3, the one with mode 5, turns it to 0, while the
        // other levels leave 1 alone.
        Set("image_useNormalCompression", "1");
        CommonLocal().ExecMachineSpec();
        SCOPED_TRACE(c.level);
        EXPECT_EQ(cvarSystem->GetCVarInteger("r_mode"), c.rMode);
        EXPECT_EQ(cvarSystem->GetCVarInteger("image_anisotropy"), c.anisotropy);
        EXPECT_EQ(cvarSystem->GetCVarInteger("image_useNormalCompression"), c.rMode == 5 ? 0 : 1);
        // Below 80 MB of video memory the down-sizing is the same on every level.
        const char* names[] = {"image_downSize",         "image_downSizeLimit",
                               "image_downSizeSpecular", "image_downSizeSpecularLimit",
                               "image_downSizeBump",     "image_downSizeBumpLimit"};
        const int expected[] = {1, 128, 1, 64, 1, 128};
        for (int i = 0; i < 6; i++) EXPECT_EQ(cvarSystem->GetCVarInteger(names[i]), expected[i]) << names[i];
        EXPECT_NE(cvarSystem->FindCVar("image_downSize")->GetFlags() & CVF_ARCHIVE, 0);
    }
    Set("image_useNormalCompression", "0");
    Set("com_machineSpec", "1");
    CommonLocal().ExecMachineSpec();
    // On a level below the highest a setting of 0 does not stay: it becomes 2.
    EXPECT_EQ(cvarSystem->GetCVarInteger("image_useNormalCompression"), 2);
}

TEST_F(CommonTest, IncrementAndDecrementStopAtTheirLimits) {
    struct Case {
        const char* command;
        const char* start;
        // The arguments are the step and the limit. 1.8 + 0.5 would be 2.3 and stops at 2; 0.2 -
        // 0.5 would be -0.3 and stops at 0.
        float result;
    };
    const Case cases[] = {
        {"IncrementCVar cmt_step 0.5 2", "1.8", 2.0f},
        {"IncrementCVar cmt_step 0.5 2", "1", 1.5f},
        {"DecrementCVar cmt_step 0.5 0", "0.2", 0.0f},
        {"DecrementCVar cmt_step 0.5 0", "1", 0.5f},
        {"IncrementCVar cmt_step 0.5", "1", 1.0f},   // too few arguments: nothing happens
    };
    for (const Case& c : cases) {
        Set("cmt_step", c.start);
        cmdSystem->BufferCommandText(CMDMODE_NOW, c.command);
        EXPECT_FLOAT_EQ(cvarSystem->GetCVarFloat("cmt_step"), c.result) << c.command << " from " << c.start;
    }
}

// A step past the float range saturates an integer variable toward its limit; a step or limit
// that is no number changes nothing.
TEST_F(CommonTest, IncrementAndDecrementOfARangedIntegerStayInsideTheRange) {
    hxCVar ranged("cmt_stepRanged", "12", CVF_INTEGER, "", 1.0f, 32.0f);
    // The variable is created while the system is running; this makes sure the commands can find
    // it by name before the cases rely on it.
    ASSERT_NE(cvarSystem->FindCVar("cmt_stepRanged"), nullptr);
    const struct {
        const char* command;
        // 1e40 is too large for a float. With a limit just as large, the variable's own range of 1
        // to 32 decides; a limit of 20 inside the range stops it at 20. The cases with nan keep
        // the starting 12, and the last one is plain 12 + 3.
        int result;
    } cases[] = {
        {"IncrementCVar cmt_stepRanged 1e40 1e40", 32},
        {"IncrementCVar cmt_stepRanged 1e40 20", 20},
        {"DecrementCVar cmt_stepRanged 1e40 -1e40", 1},
        {"DecrementCVar cmt_stepRanged nan nan", 12},
        {"IncrementCVar cmt_stepRanged 1 nan", 12},
        {"IncrementCVar cmt_stepRanged nan 30", 12},
        {"IncrementCVar cmt_stepRanged 3 30", 15},
    };
    for (const auto& c : cases) {
        // Every case starts from 12, which lies inside the range and differs from each limit.
        ranged.SetInteger(12);
        cmdSystem->BufferCommandText(CMDMODE_NOW, c.command);
        EXPECT_EQ(ranged.IntegerValue(), c.result) << c.command;
    }
}

TEST_F(CommonTest, TestCommandsNeedDeveloper) {
    Capture();
    cmdSystem->BufferCommandText(CMDMODE_NOW, "error");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "crash");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "freeze 1");
    // The missing argument is noticed before the developer check, so this prints the usage even
    // outside developer mode.
    cmdSystem->BufferCommandText(CMDMODE_NOW, "freeze");
    EXPECT_EQ(EndCapture(),
              "error may only be used in developer mode\ncrash may only be used in developer mode\n"
              "freeze may only be used in developer mode\nfreeze <seconds>\n");
}

}  // namespace

// Start-up's progress lines: kept while no window is open (a dedicated server, or a client
// before its window opens), and drawn over the splash picture, centred in small characters at
// the bottom, once one is.
TEST_F(CommonTest, SplashLinesAreKeptUntilAWindowOpensAndThenDrawnCentred) {
    hxRecordingRenderSystem recording;
    hxRenderSystem* const saved = renderSystem;
    renderSystem = &recording;
    // A declaration manager without content takes the place of the real one while the splash is
    // drawn. Both globals are restored at the end because these objects are local.
    hxNullDeclManager noDecls;
    hxDeclManager* const savedDecls = declManager;
    declManager = &noDecls;
    hxCommonLocal& local = CommonLocal();
    local.ResetForTests();
    local.ShowSplashLine("");
    EXPECT_STREQ(local.SplashLine(), "");
    local.ShowSplashLine("Starting up");
    EXPECT_STREQ(local.SplashLine(), "Starting up");
    // The text is kept although no frame was started: without a window nothing may reach the
    // renderer.
    EXPECT_EQ(recording.framesStarted, 0);
    EXPECT_TRUE(recording.calls.empty());

    // Stands for the window opening. DrawSplashLine then shows the line kept from before, without
    // being given it again.
    recording.glStarted = true;
    local.DrawSplashLine();
    EXPECT_EQ(recording.framesStarted, 1);
    EXPECT_EQ(recording.framesFinished, 1);
    ASSERT_EQ(recording.calls.size(), 2u);
    // Compares only the start of the call: the picture covers the whole 640 by 480 screen with its
    // full texture. Whatever follows in the text is left open.
    EXPECT_EQ(recording.calls[1].rfind("image 0 0 640 480 0 0 1 1 ", 0), 0u) << recording.calls[1];
    // (640 - 8 x 11) / 2
    EXPECT_EQ(recording.smallTexts, std::vector<std::string>{"276 410 Starting up"});
    // With a window open a new line is drawn at once, in a frame of its own. Four characters of 8
    // make the left edge (640 - 32) / 2 = 304.
    local.ShowSplashLine("Next");
    EXPECT_EQ(recording.framesFinished, 2);
    EXPECT_EQ(recording.smallTexts.back(), "304 410 Next");
    local.ResetForTests();
    renderSystem = saved;
    declManager = savedDecls;
}
