// Running scripts: opcode results, call and stack limits, the statement budget, event calls on
// entities and on the thread, thread numbering, waits, kills and listings, script errors, field
// stores through a removed entity, and saving an interpreter mid-wait.
#include "tests/matchmod/script/ScriptFixture.h"

#include "baselib/math/Vector.h"
#include "framework/files/File.h"
#include "baselib/containers/CmdArgs.h"
#include "matchmod/entity/Entity.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The small e lets no missing entity through: the call ends the thread instead. The capital E
// passes a null pointer on to the handler. Event_Take therefore checks its entity, and Event_Need
// does not.
const hxEventDef EV_RunTestTake("runTestTake", "dfsvE");
const hxEventDef EV_RunTestNeed("runTestNeed", "e");
const hxEventDef EV_RunTestHealth("runTestHealth", nullptr, 'f');
const hxEventDef EV_RunTestName("runTestName", nullptr, 's');
const hxEventDef EV_RunTestSlow("runTestSlow", "f", 'f');

// Shared by the handlers and the tests, because a handler is called by the interpreter and has no
// way to reach the fixture. SetUp empties it, so each test sees its own calls alone.
std::vector<std::string> taken;

// An entity whose handlers log what they were given or hand back a fixed result, so a test can
// check both directions of an event call from script.
class RunTestEntity : public hxEntity {
    HX_CLASS_PROTOTYPE(RunTestEntity)

public:
    void Event_Take(int d, float f, const char* s, const hxVec3* v, hxEntity* e) {
        char line[256];
        // All five arguments go into one line, so a single comparison covers their order and
        // conversion. An empty text shows as two spaces in a row.
        std::snprintf(line, sizeof(line), "%d %g %s %g %g %g %s", d, static_cast<double>(f), s, static_cast<double>(v->x),
                      static_cast<double>(v->y), static_cast<double>(v->z), e != nullptr ? e->NameText() : "null");
        taken.push_back(line);
    }
    void Event_Need(hxEntity* e) { taken.push_back(std::string("need ") + e->NameText()); }
    // Handlers return void; the script's result travels through the thread class, which has to
    // match the return type in the event's definition.
    void Event_Health() { hxThread::ReturnFloat(75.0f); }
    void Event_Name() { hxThread::ReturnString(NameText()); }
    // Runs over three frames, then returns its argument doubled.
    void Event_Slow(float f) {
        // True on the first pass of a call, so a later call of the event counts its frames from 0
        // again.
        if (hxThread::BeginMultiFrameEvent(this, &EV_RunTestSlow)) frames = 0;
        taken.push_back("slow " + std::to_string(static_cast<int>(f)));
        // The first two passes set no result and leave the event open, so the thread stays at this
        // call. With an argument of 21 the third pass closes it and returns 42.
        if (++frames == 3) {
            hxThread::EndMultiFrameEvent(this, &EV_RunTestSlow);
            hxThread::ReturnFloat(f * 2);
        }
    }
    int frames = 0;
};

}  // namespace

// Ties each definition to its handler. A new event needs an hxEventDef, an entry here and a
// scriptEvent line in kDefs, or scripts cannot call it.
HX_CLASS_DECLARATION_EVENTS(hxEntity, RunTestEntity)
HX_EVENT(EV_RunTestTake, RunTestEntity::Event_Take)
HX_EVENT(EV_RunTestNeed, RunTestEntity::Event_Need)
HX_EVENT(EV_RunTestHealth, RunTestEntity::Event_Health)
HX_EVENT(EV_RunTestName, RunTestEntity::Event_Name)
HX_EVENT(EV_RunTestSlow, RunTestEntity::Event_Slow)
HX_END_CLASS

namespace {

// The script's view of the events. These lines must agree with the definitions above in name,
// argument order and return type; an integer argument is written as float here and is converted at
// the call.
const char* const kDefs =
    "#define true 1\n"
    "scriptEvent void wait(float time);\n"
    "scriptEvent void waitFrame();\n"
    "scriptEvent void waitForThread(float num);\n"
    "scriptEvent void killthread(string name);\n"
    "scriptEvent void print(string text);\n"
    "scriptEvent float getTime();\n"
    "scriptEvent void runTestTake(float d, float f, string s, vector v, entity e);\n"
    "scriptEvent void runTestNeed(entity e);\n"
    "scriptEvent float runTestHealth();\n"
    "scriptEvent string runTestName();\n"
    "scriptEvent float runTestSlow(float f);\n";

class ScriptRunTest : public ScriptFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        taken.clear();
        // Times in the tests build on this start: a thread that wakes 1 ms later reads 1.001 from
        // sys.getTime.
        gameLocal.gameTime = 1000;
        gameLocal.frameMsec = 16;
        // The definitions have to be in the file system before compiling starts, as the test
        // scripts call these events without declaring them.
        TestFileSystem().Put("scripts/defs.script", kDefs);
        program().BeginCompile();
        // Drops threads of an earlier test and starts the numbering over, so the first thread of a
        // test gets number 1.
        hxThread::Restart();
    }

    void Load(const std::string& text) {
        // The counter runs on across tests, giving each text a name of its own such as run0 or
        // run1. Script errors open with that name, which some tests check.
        static int n = 0;
        const std::string name = "run" + std::to_string(n++);
        ASSERT_TRUE(program().CompileText(name.c_str(), text.c_str(), false)) << TestCommon().printed;
    }
    // Runs the function on a new thread until it waits or ends; the thread, kept.
    hxThread* Start(const char* function) {
        hxScriptFunction* f = program().FindFunction(function);
        EXPECT_NE(f, nullptr) << function;
        hxThread* thread = new hxThread(f);
        // Without this an ended thread would be gone when Execute returns, and tests could not
        // read its dying flag or stack use. It has to come before Execute, which may run the
        // function to its end.
        thread->KeepWhenDone();
        thread->Execute();
        return thread;
    }
    // The error text of running the function, "" when it ran clean.
    std::string Fails(const char* function) {
        // A script error leaves Execute as an exception and passes through Start, so the thread
        // pointer is not available to the caller in that case.
        try {
            Start(function);
        } catch (const hxException& e) {
            return e.GetError();
        }
        return "";
    }
};

TEST_F(ScriptRunTest, ArithmeticAndTextResults) {
    // The locals zero and b are read as they start out, cleared. Both 0 / 0 terms give the large
    // quotient and not a NaN, so !(zero / zero) is 0 and the && is 1.
    Load("float d; float m1; float m2; float m3; float m4; float neg; float jumped; float bits; float n1; float n2;\n"
         "string s1; string s2; string s3; string s4; string cut; float eq; float dot; vector v;\n"
         "void main() {\n"
         "  float zero; float seven; float negzero; string a; string b;\n"
         "  seven = 7; d = seven / zero; m1 = seven % zero; m2 = -seven % 3; m3 = seven % 0.5; m4 = 8 % -1;\n"
         "  negzero = -zero; if (negzero) jumped = 1;\n"
         "  bits = (seven & 3) | 8; n1 = !(zero / zero); n2 = ((zero / zero) && 1);\n"
         "  s1 = 3 + \"x\"; s2 = 0.5 + \"x\"; s3 = \"v=\" + '1 2.25 0'; s4 = seven;\n"
         "  a = \"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\";\n"
         "  b = a; cut = a + b; eq = (\"Abc\" == \"abc\"); dot = '1 2 3' * '1 0 1'; v = '1 2 3' * seven;\n"
         "}\n");
    // Removes what compiling printed, so that the first warning examined below comes from the run.
    TestCommon().Clear();
    developer.SetBool(true);
    hxThread* thread = Start("main");
    developer.SetBool(false);
    // Division by zero yields this fixed large number in place of infinity.
    EXPECT_EQ(Float("d"), 1e30f);
    EXPECT_EQ(Float("m1"), 7.0f);
    EXPECT_EQ(Float("m2"), -1.0f);
    EXPECT_EQ(Float("m3"), 7.0f);   // the divisor truncates to 0: the zero-divisor rule
    EXPECT_EQ(Float("m4"), 0.0f);
    // The branch takes negative zero as true, although it compares equal to 0 as a float.
    EXPECT_EQ(Float("jumped"), 1.0f);
    // 7 & 3 is 3, and 3 | 8 is 11.
    EXPECT_EQ(Float("bits"), 11.0f);
    EXPECT_EQ(Float("n1"), 0.0f);
    EXPECT_EQ(Float("n2"), 1.0f);
    EXPECT_EQ(String("s1"), "3x");
    EXPECT_EQ(String("s2"), "0.500000x");
    EXPECT_EQ(String("s3"), "v=1 2.25 0");
    EXPECT_EQ(String("s4"), "7");
    // A string slot has 128 bytes with its terminator, so the joined text is cut at 127
    // characters.
    EXPECT_EQ(String("cut").size(), 127u);
    EXPECT_EQ(Float("eq"), 0.0f);
    // A vector times a vector is the dot product: 1 * 1 + 2 * 0 + 3 * 1.
    EXPECT_EQ(Float("dot"), 4.0f);
    // A vector's components can be looked up as variables of their own, by the suffixes of the
    // vector's name. Here z is 3 * 7.
    EXPECT_EQ(program().LookupDef(nullptr, "v_z", &defNamespace)->ReadFloat(), 21.0f);
    int divides = 0;
    for (const std::string& w : TestCommon().warnings) divides += w.find("Divide by zero") != std::string::npos;
    // One each for d, m1 and m3, whose divisor 0.5 counts as 0, and one for each of the two zero /
    // zero terms.
    EXPECT_EQ(divides, 5);
    EXPECT_NE(TestCommon().warnings.front().find("Thread 'main': Divide by zero"), std::string::npos);
    delete thread;
    char buffer[32];
    // Written out in full, 1e30 has 31 digits, which with the terminator takes up exactly the 32
    // bytes.
    EXPECT_LT(std::strlen(ScriptFloatToText(1e30f, buffer, sizeof(buffer))), sizeof(buffer));
    EXPECT_STREQ(ScriptFloatToText(-0.0f, buffer, sizeof(buffer)), "0");
}

TEST_F(ScriptRunTest, CallDepthAndStackLimits) {
    // 48 strings of 128 bytes are 6144, the whole local stack. The single float added in toobig
    // makes 6148 and has to be refused.
    std::string bigFrame = "void big() { ";
    for (int i = 0; i < 48; i++) bigFrame += "string s" + std::to_string(i) + "; ";
    bigFrame += "}\n";
    std::string tooBig = "void toobig() { float f; ";
    for (int i = 0; i < 48; i++) tooBig += "string s" + std::to_string(i) + "; ";
    tooBig += "}\n";
    // rec(62) runs for n from 62 down to 0, which is 63 calls; with deep64 itself that makes 64,
    // the deepest allowed. Starting from 63 needs one more.
    Load("float reached;\nvoid rec(float n) { reached = n; if (n) rec(n - 1); }\n"
         "void deep64() { rec(62); }\nvoid deep65() { rec(63); }\n" + bigFrame + tooBig);
    EXPECT_EQ(Fails("deep64"), "");
    // The innermost call stored its 0, so the recursion really went all the way down.
    EXPECT_EQ(Float("reached"), 0.0f);
    hxThread::Restart();
    EXPECT_NE(Fails("deep65").find("Thread 'deep65': call stack overflow\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("<NO FUNCTION>\n"), std::string::npos);
    hxThread::Restart();
    EXPECT_EQ(Fails("big"), "");
    EXPECT_NE(Fails("toobig").find("Thread 'toobig': EnterFuncton: locals stack overflow\n\n"), std::string::npos);
    // The one still listed is the thread of big, which Start kept.
    EXPECT_EQ(hxThread::NumThreads(), 1);   // the refused thread left the list
}

TEST_F(ScriptRunTest, PushingPastTheStackStopsAtTheStatement) {
    // 6140 bytes of frame: the first float argument fills the stack, the second overflows it.
    std::string full = "float pushed;\nvoid two(float a, float b) { pushed = a + b; }\nvoid pushfull() { ";
    // 47 strings take 6016 bytes and 31 floats 124, together 6140 of the 6144 available.
    for (int i = 0; i < 47; i++) full += "string s" + std::to_string(i) + "; ";
    for (int i = 0; i < 31; i++) full += "float f" + std::to_string(i) + "; ";
    full += "\n two(f0, f1); }\nvoid fits() { two(1, 2); }\n";
    Load(full);
    const std::string error = Fails("pushfull");
    EXPECT_NE(error.find("(4): Thread 'pushfull': Push: locals stack overflow\n"), std::string::npos) << error;
    hxThread::Restart();
    // After a stack overflow and a restart, an ordinary call with the same two parameters works
    // again.
    EXPECT_EQ(Fails("fits"), "");
    EXPECT_EQ(Float("pushed"), 3.0f);
}

TEST_F(ScriptRunTest, RunawayLoopsStopAtTheBudget) {
    Load("float count;\nvoid spin() { while (1) count++; }\n");
    const std::string error = Fails("spin");
    EXPECT_NE(error.find("): Thread 'spin': runaway loop error\n"), std::string::npos) << error;
    // The loop is two statements; the 4,999,999 before the error ran, the increment first.
    EXPECT_EQ(Float("count"), 2500000.0f);
    // The message opens with the name Load gave the text.
    EXPECT_EQ(error.rfind("run", 0), 0u);
}

// The run loop's blocks (a compare with its branches, a result with its store, the jumps after
// them) give what running each statement alone gives, as it does with "g_debugScript" on: the
// same values, and the runaway error after as many statements.
TEST_F(ScriptRunTest, BlocksRunAsSingleStatementsDo) {
    // The loops mix for, while with continue, and do with a joined condition, so that branches and
    // jumps follow compares in several patterns. The test on a == -1 in spin never holds, as a
    // counts up from 0; it is there for its branch.
    Load("float r1; float r2; float r3; float n;\n"
         "void loops() { float i; float x; r2 = 0; r3 = 0; x = 1;\n"
         "  for (i = 0; i < 100; i++) { x = x * 0.5 + i; if (x >= 40) x = x - 3; else x = x + 1; }\n"
         "  r1 = x; i = 10; while (i > 0) { i--; r2 = r2 + i * 2; if (i == 4) continue; r2 = r2 - 1; }\n"
         "  do { r3 = r3 + 1; } while (r3 != 7 && r3 <= 50); }\n"
         "void spin() { float a; n = 0; while (1) { a = a + 1; n = a * 1; if (a == -1) break; } }\n");
    std::vector<float> results[2];
    // The first round runs with the debug flag off and the second with it on, and results keeps
    // one list for each.
    for (int debug = 0; debug < 2; debug++) {
        g_debugScript.SetBool(debug != 0);
        hxThread::Restart();
        EXPECT_EQ(Fails("loops"), "");
        hxThread::Restart();
        EXPECT_NE(Fails("spin").find("runaway loop error"), std::string::npos);
        // n holds the number of the last full pass in spin, so it differs if one mode counts
        // statements otherwise than the other.
        results[debug] = {Float("r1"), Float("r2"), Float("r3"), Float("n")};
    }
    g_debugScript.SetBool(false);
    // Exact equality is meant: both modes have to do the same float operations in the same order.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0][2], 7.0f);
    // i is lowered before use and takes the values 9 to 0, so doubling adds 90. The pass with i at
    // 4 skips the subtraction, leaving nine of them: 90 - 9 is 81.
    EXPECT_EQ(results[0][1], 2.0f * 45.0f - 9.0f);
}

// With the script debugger's bit in the frame's tool flags every statement is handed to the
// engine's tool hook, in place of the printed lines; other tool bits leave the lines printing.
TEST_F(ScriptRunTest, TheScriptDebuggerIsHandedEveryStatementInPlaceOfTheLines) {
    Load("float r;\nvoid count() { float i;\n  r = 0;\n  for (i = 0; i < 3; i++) r = r + i;\n}\n");
    const struct {
        int tools;
        bool debugScript;
        bool notices;
        bool lines;
    } cases[] = {{0, false, false, false}, {8, false, true, false}, {8, true, true, false},
                 {2 | 8 | 4096, true, true, false}, {2, true, false, true}};
    for (const auto& c : cases) {
        // Gives each case a number of its own in a failure report: 8 without the flag, 108 with
        // it.
        SCOPED_TRACE(c.tools + 100 * c.debugScript);
        hxThread::Restart();
        TestCommon().Clear();
        gameLocal.toolsInput = c.tools;
        g_debugScript.SetBool(c.debugScript);
        hxThread* thread = Start("count");
        // Both switches go back before the checks, so a failing check cannot leave them set for
        // later code.
        gameLocal.toolsInput = 0;
        g_debugScript.SetBool(false);
        EXPECT_EQ(Float("r"), 3.0f);
        EXPECT_EQ(TestCommon().printed.find(" (4)\n") != std::string::npos, c.lines) << TestCommon().printed;
        const std::vector<int>& notices = TestCommon().toolNotices;
        if (!c.notices) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        // Each pass of the loop is several statements: far more notices than lines.
        EXPECT_GT(notices.size(), 12u);
        for (const int index : notices) {
            // The notice carries a statement's index in the program, so it has to lie within the
            // compiled statements.
            EXPECT_GE(index, 0);
            EXPECT_LT(index, program().NumStatements());
        }
        // The hook is also handed the interpreter that runs the statement and the program it
        // belongs to, in this order.
        EXPECT_EQ(TestCommon().toolNoticeA, &thread->Interpreter());
        EXPECT_EQ(TestCommon().toolNoticeB, &program());
    }
}

// Calls and returns run from the blocks as they run alone: the same values back by kind, every
// callee's locals cleared over the stack an earlier call left dirty, and the same depths and
// stack figures in a thread waiting four calls down; a thread's own function returns its value.
TEST_F(ScriptRunTest, CallsRunAsSingleStatementsDo) {
    // dirty fills its float, vector and string and returns, and the clean functions then reuse
    // that stack without assigning anything. A local that was not cleared would show up in r5, r6
    // or r8.
    Load("float r1; vector r2; string r3; float r4; float r5; vector r6; string r7; float r8;\n"
         "float add(float a, float b) { return a + b; }\n"
         "vector twice(vector v) { return v * 2; }\n"
         "string join(string a, float n) { return a + n; }\n"
         "float fib(float n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\n"
         "void dirty() { float f; vector v; string s; f = 5; v = '1 2 3'; s = \"left\"; }\n"
         "float cleanf() { float f; return f; }\n"
         "vector cleanv() { vector v; return v; }\n"
         "float cleans() { float f; vector v; string s; if (s != \"\") return -1; return f + v * '1 1 1'; }\n"
         "void deep(float n) { if (n) deep(n - 1); else sys.wait(1); }\n"
         "float top() { return r1 + 1; }\n"
         "void run() { float i; r1 = 0; for (i = 0; i < 50; i++) { r1 = add(r1, i); }\n"
         "  r2 = twice('1 2 3'); r3 = join(\"n=\", 7); r4 = fib(10);\n"
         "  dirty(); r5 = cleanf(); dirty(); r6 = cleanv(); dirty(); r8 = cleans();\n"
         "  r7 = join(join(\"a\", 1), 2); deep(3); }\n");
    std::vector<std::string> results[2];
    for (int debug = 0; debug < 2; debug++) {
        g_debugScript.SetBool(debug != 0);
        hxThread::Restart();
        hxThread* thread = Start("run");
        // The run must still be waiting inside deep(3), since DisplayInfo is to report the open
        // calls.
        ASSERT_FALSE(thread->Interpreter().threadDying);
        // From here on the printed text is DisplayInfo's alone, which makes it comparable between
        // the two modes.
        TestCommon().Clear();
        thread->Interpreter().DisplayInfo();
        const hxVarDef* r2 = program().LookupDef(nullptr, "r2", &defNamespace);
        const hxVarDef* r6 = program().LookupDef(nullptr, "r6", &defNamespace);
        char values[256];
        std::snprintf(values, sizeof(values), "%g | %g %g %g | %s | %g | %g | %g %g %g | %s | %g",
                      static_cast<double>(Float("r1")), static_cast<double>(r2->ReadFloat(0)),
                      static_cast<double>(r2->ReadFloat(1)), static_cast<double>(r2->ReadFloat(2)),
                      String("r3").c_str(), static_cast<double>(Float("r4")), static_cast<double>(Float("r5")),
                      static_cast<double>(r6->ReadFloat(0)), static_cast<double>(r6->ReadFloat(1)),
                      static_cast<double>(r6->ReadFloat(2)), String("r7").c_str(), static_cast<double>(Float("r8")));
        const std::string info = TestCommon().printed;
        // A thread's own function hands its value back as it ends.
        Start("top");
        // top has no calling function to receive its result, so the value is read from the
        // program's own return slot: r1 + 1 is 1226.
        results[debug] = {values, info, std::to_string(program().ReturnValueDef()->ReadFloat())};
    }
    g_debugScript.SetBool(false);
    // In order: the sum of 0 to 49, the doubled vector, the joined text, fib(10), three results of
    // cleared locals with the nested join before the last.
    EXPECT_EQ(results[0][0], "1225 | 2 4 6 | n=7 | 55 | 0 | 0 0 0 | a12 | 0");
    EXPECT_EQ(results[0][2], std::to_string(1226.0f));
    EXPECT_EQ(results[0], results[1]);
    // run and deep for n of 3, 2, 1 and 0 make 5 open calls. The maximum comes from the earlier
    // fib(10), which goes down through fib(1): 10 calls below run.
    EXPECT_NE(results[0][1].find("Call depth: 5, 11 max"), std::string::npos) << results[0][1];
}

// Built-in calls and the string and vector pushes and stores around them run in blocks as they
// run one statement at a time with "g_debugScript" on: the same globals to the byte (string
// slots zero to their ends alike, an unterminated one cut at 127), across a wait, and the same
// overflow errors at the same lines.
TEST_F(ScriptRunTest, BuiltInCallsRunAsSingleStatementsDo) {
    const std::string longText(127, 'y');
    // Both frames hold 6140 bytes. pushvec swaps three floats for a vector of 12 bytes: 12 + 47 *
    // 128 + 28 * 4. Four bytes remain, too few for a string or a vector argument.
    std::string frame = "void pushstr() { ";
    for (int i = 0; i < 47; i++) frame += "string s" + std::to_string(i) + "; ";
    for (int i = 0; i < 31; i++) frame += "float f" + std::to_string(i) + "; ";
    frame += "\n len = sys.strLength(s0); }\nvoid pushvec() { vector v; ";
    for (int i = 0; i < 47; i++) frame += "string s" + std::to_string(i) + "; ";
    for (int i = 0; i < 28; i++) frame += "float f" + std::to_string(i) + "; ";
    frame += "\n len = sys.vecLength(v); }\n";
    // The wait at i == 3 breaks the loop off in the middle, so a block must also pick up again
    // correctly. Storing "a" over "abc" checks that the longer text's bytes are cleared.
    Load("scriptEvent string strLeft(string text, float num);\n"
         "scriptEvent float strLength(string text);\n"
         "scriptEvent float vecLength(vector vec);\n"
         "float len; float sum; string a; string b; string c; string d; string e; string big; string raw; string rawCut;\n"
         "void builtins() { float i; string s; vector v; v = '3 4 12'; sum = 0;\n"
         "  for (i = 0; i < 20; i++) { s = sys.strLeft(\"built-in functions\", i - 2.5);\n"
         "    sum = sum + sys.vecLength(v) + sys.strLength(s); if (i == 3) sys.wait(0); }\n"
         "  a = s; b = sys.strLeft(a, 2.9); c = sys.strLeft(\"\", 4); a = a; d = sys.strLeft(a, -1);\n"
         "  e = \"abc\"; e = \"a\"; big = \"" + longText + "\"; big = sys.strLeft(big, 200);\n"
         "  rawCut = sys.strLeft(raw, 300); raw = raw; }\n" + frame);
    hxVarDef* raw = program().LookupDef(nullptr, "raw", &defNamespace);
    ASSERT_NE(raw, nullptr);
    std::vector<uint8_t> globals[2];
    std::string errors[2][2];
    for (int debug = 0; debug < 2; debug++) {
        g_debugScript.SetBool(debug != 0);
        hxThread::Restart();
        // Fills the slot to its last byte, leaving no terminator. It is done anew in each round
        // because the script's raw = raw stores the text back cut and terminated.
        std::memset(raw->value.bytes, 'x', MAX_SCRIPT_STRING_LEN);
        hxThread* thread = Start("builtins");
        EXPECT_FALSE(thread->Interpreter().threadDying);   // waiting
        Frames(1);
        EXPECT_TRUE(thread->Interpreter().threadDying);
        EXPECT_EQ(thread->Interpreter().LocalStackUsed(), 0);
        // Copied before the two failing runs, so that the comparison covers the state builtins
        // left.
        globals[debug].assign(program().Globals(), program().Globals() + program().GlobalBytes());
        hxThread::Restart();
        errors[debug][0] = Fails("pushstr");
        hxThread::Restart();
        errors[debug][1] = Fails("pushvec");
    }
    g_debugScript.SetBool(false);
    EXPECT_EQ(globals[0], globals[1]);
    // Lengths of 13, and the counts truncated from i - 2.5: four empty texts, then 1 to 16.
    EXPECT_NEAR(Float("sum"), 20 * 13.0f + 136.0f, 0.01f);
    EXPECT_EQ(String("a"), "built-in functio");
    EXPECT_EQ(String("b"), "bu");
    EXPECT_EQ(String("c"), "");
    EXPECT_EQ(String("d"), "");
    EXPECT_EQ(String("e"), "a");
    EXPECT_EQ(String("big"), longText);
    EXPECT_EQ(String("rawCut"), std::string(127, 'x'));
    EXPECT_EQ(raw->value.bytes[MAX_SCRIPT_STRING_LEN - 1], 0);

    // A built-in's part of a text leaves the bytes of storing that part whole.
    hxVarDef* result = program().ReturnStringDef();
    // Text goes on after each tested length, so copying too much would be seen.
    const std::string source = std::string(150, 'z') + "tail";
    // The lengths lie on both sides of 16 and of the 127-character limit; 140 has to be cut.
    for (const size_t length : {0, 3, 8, 15, 16, 17, 126, 127, 140}) {
        // With 0xff in the slot beforehand, a byte that a store leaves unwritten differs from the
        // expected zero.
        std::memset(result->value.bytes, 0xff, MAX_SCRIPT_STRING_LEN);
        result->StoreString(source.substr(0, length).c_str(), false);
        const std::vector<uint8_t> whole(result->value.bytes, result->value.bytes + MAX_SCRIPT_STRING_LEN);
        std::memset(result->value.bytes, 0xff, MAX_SCRIPT_STRING_LEN);
        result->StoreStringPart(source.c_str(), length);
        EXPECT_EQ(std::vector<uint8_t>(result->value.bytes, result->value.bytes + MAX_SCRIPT_STRING_LEN), whole) << length;
    }
    for (int debug = 0; debug < 2; debug++) {
        EXPECT_NE(errors[debug][0].find("(12): Thread 'pushstr': PushString: locals stack overflow\n"), std::string::npos)
            << errors[debug][0];
        EXPECT_NE(errors[debug][1].find("(14): Thread 'pushvec': Push: locals stack overflow\n"), std::string::npos)
            << errors[debug][1];
    }
}

TEST_F(ScriptRunTest, EventCallsConvertTheirArguments) {
    RunTestEntity* entity = Spawn<RunTestEntity>({{"name", "box"}, {"classname", "RunTestEntity"}});
    ASSERT_NE(entity, nullptr);
    // The number for the integer argument is cut toward zero: 2.9 arrives as 2 and -2.9 as -2. The
    // name $gone is never bound to an entity, so it stands for null throughout.
    Load("float h; float h2; string who;\n"
         "void calls() { $box.runTestTake(2.9, 1.5, \"text\", '1 2 3', $box); $box.runTestTake(-2.9, 0, \"\", '0 0 0', $gone);"
         " h = $box.runTestHealth(); who = $box.runTestName(); h2 = $gone.runTestHealth(); h2 = $null_entity.runTestHealth(); }\n"
         "void ends() { $box.runTestNeed($gone); h = 99; }\n");
    // Binds the script name $box to the spawned entity; it has to happen before the functions run.
    program().SetEntity("box", entity);
    TestCommon().Clear();
    developer.SetBool(true);
    Start("calls");
    EXPECT_EQ(taken, (std::vector<std::string>{"2 1.5 text 1 2 3 box", "-2 0  0 0 0 null"}));
    EXPECT_EQ(Float("h"), 75.0f);
    EXPECT_EQ(String("who"), "box");
    // A call on a null entity gives 0 and the script goes on.
    EXPECT_EQ(Float("h2"), 0.0f);
    // Two calls went to null entities, but the one on $null_entity, null on purpose, gives no
    // warning.
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_NE(TestCommon().warnings[0].find("Entity '$gone' is a null entity"), std::string::npos);
    hxThread* ending = Start("ends");
    EXPECT_NE(TestCommon().warnings.back().find("Entity not found for event 'runTestNeed'. Terminating thread."),
              std::string::npos);
    // The assignment of 99 follows the refused call, so the old value shows that the thread ended
    // there.
    EXPECT_EQ(Float("h"), 75.0f);
    // The argument already pushed for the refused call must not stay on the stack.
    EXPECT_EQ(ending->Interpreter().LocalStackUsed(), 0);
    developer.SetBool(false);
}

TEST_F(ScriptRunTest, MultiFrameEventsRepeatWithTheirArguments) {
    RunTestEntity* entity = Spawn<RunTestEntity>({{"name", "slowpoke"}});
    ASSERT_NE(entity, nullptr);
    Load("float r; float after;\nvoid slow() { r = $slowpoke.runTestSlow(21); after = 1; }\n");
    program().SetEntity("slowpoke", entity);
    hxThread* thread = Start("slow");
    EXPECT_EQ(taken, (std::vector<std::string>{"slow 21"}));
    // The statement after the call has not run, as the thread is held at the event.
    EXPECT_EQ(Float("after"), 0.0f);
    Frames(1);
    EXPECT_EQ(taken.size(), 2u);
    Frames(1);
    EXPECT_EQ(taken, (std::vector<std::string>{"slow 21", "slow 21", "slow 21"}));
    EXPECT_EQ(Float("r"), 42.0f);
    EXPECT_EQ(Float("after"), 1.0f);
    // The argument has to last through the repeats and be gone at the end, neither dropped early
    // nor left behind.
    EXPECT_EQ(thread->Interpreter().LocalStackUsed(), 0);
}

// A wait into the past would post no wake-up and leave the thread stopped for good: it waits as
// a wait of 0 does.
// A thread starts at once inside the run of the thread that starts it: a function that starts
// itself nested runs without end and overran the program's own stack. The nesting has a bound.
TEST_F(ScriptRunTest, ThreadsStartedInsideOneAnotherStopAtABoundWithAnError) {
    // rerun resets the count and then calls again as a plain function, which takes up no further
    // nested run. Its own run therefore counts as the first, and both starts reach the same depth.
    Load("float depth;\n"
         "void again() { depth = depth + 1; thread again(); }\n"
         "void rerun() { depth = 0; again(); }\n");
    const std::string error = Fails("again");
    EXPECT_NE(error.find("Thread 'again': threads started inside one another nest too deep"), std::string::npos)
        << error;
    // Starting again is run 1, and each run adds 1 before it starts the next. The run beyond the
    // bound is refused before its first statement, so it adds nothing.
    EXPECT_EQ(Float("depth"), static_cast<float>(hxThread::MAX_NESTED_RUNS));
    // The count of nested runs is back at 0 after the error: a new start nests as deep again.
    hxThread::Restart();
    EXPECT_NE(Fails("rerun"), "");
    EXPECT_EQ(Float("depth"), static_cast<float>(hxThread::MAX_NESTED_RUNS));
}

TEST_F(ScriptRunTest, ANegativeWaitResumesAsAWaitOfZero) {
    Load("float stage;\n"
         "void seconds() { stage = 1; sys.wait(-5); stage = 2; }\n"
         "void millisecond() { stage = 1; sys.wait(-0.001); stage = 2; }\n");
    for (const char* function : {"seconds", "millisecond"}) {
        hxThread* thread = Start(function);
        EXPECT_EQ(Float("stage"), 1.0f) << function;
        // The clock has not moved, so the thread must still wait: a negative time does not resume
        // it at once.
        hxEvent::ServiceEvents();
        EXPECT_EQ(Float("stage"), 1.0f) << function;
        gameLocal.gameTime += 1;
        hxEvent::ServiceEvents();
        EXPECT_EQ(Float("stage"), 2.0f) << function;
        delete thread;
    }
}

TEST_F(ScriptRunTest, ThreadsNumberWaitAndEnd) {
    Load("float stage; float when;\n"
         "void sleeper() { stage = 1; sys.wait(0); stage = 2; when = sys.getTime(); }\n"
         "void waiter() { float t; t = thread sleeper(); sys.waitForThread(t); stage = 3; }\n"
         "void forever() { while (1) sys.waitFrame(); }\n");
    hxThread* first = Start("sleeper");
    EXPECT_EQ(first->GetThreadNum(), 1);
    EXPECT_EQ(Float("stage"), 1.0f);
    gameLocal.gameTime += 0;
    hxEvent::ServiceEvents();
    EXPECT_EQ(Float("stage"), 1.0f);   // a wait of 0 s ends 1 ms later
    gameLocal.gameTime += 1;
    hxEvent::ServiceEvents();
    EXPECT_EQ(Float("stage"), 2.0f);
    EXPECT_EQ(Float("when"), 1.001f);
    // Frees number 1, which the search from -1 further down expects to find unused.
    delete first;

    // Numbers skip the ones in use and 0.
    hxThread::SetThreadIndex(4);
    hxThread* five = new hxThread();
    EXPECT_EQ(five->GetThreadNum(), 5);
    hxThread::SetThreadIndex(4);
    // 5 is held by the thread just made, so the search goes on to 6.
    EXPECT_EQ((new hxThread())->GetThreadNum(), 6);
    hxThread::SetThreadIndex(-1);
    // The next number after -1 would be 0, which no thread gets.
    EXPECT_EQ((new hxThread())->GetThreadNum(), 1);
    hxThread::SetThreadIndex(2147483647);
    // Past the largest integer the numbers go on at the smallest. It is written as a difference
    // because 2147483648 does not fit an int.
    EXPECT_EQ((new hxThread())->GetThreadNum(), -2147483647 - 1);
    hxThread::Restart();

    // The waiter wakes when the thread it waits for is deleted.
    Start("waiter");
    // The started sleeper ran at once up to its wait and set 1; the waiter is held before its own
    // assignment.
    EXPECT_EQ(Float("stage"), 1.0f);
    Frames(1);
    // In this frame the sleeper sets 2 and ends. A thread started by script is not kept, so it is
    // deleted and the waiter goes on to set 3.
    EXPECT_EQ(Float("stage"), 3.0f);

    hxThread* a = Start("forever");
    a->SetThreadName("thread_1");
    hxThread* b = Start("forever");
    b->SetThreadName("thread_12");
    hxThread* c = Start("forever");
    c->SetThreadName("thread_2");
    TestCommon().Clear();
    hxThread::ListThreadsCommand(hxCmdArgs());
    EXPECT_NE(TestCommon().printed.find(FormatTemp("%3i: %-20s : %s(%d)\n", a->GetThreadNum(), "thread_1",
                                                   a->Interpreter().CurrentFile(), a->Interpreter().CurrentLine())),
              std::string::npos);
    EXPECT_NE(TestCommon().printed.find(FormatTemp("%d active threads\n\n", hxThread::NumThreads())), std::string::npos);
    // The star matches any ending, so thread_1 and thread_12 are killed while thread_2 runs on.
    hxThread::KillThread("thread_1*");
    EXPECT_TRUE(a->Interpreter().threadDying);
    EXPECT_TRUE(b->Interpreter().threadDying);
    EXPECT_FALSE(c->Interpreter().threadDying);
}

TEST_F(ScriptRunTest, FieldStoresThroughARemovedEntityStoreNothing) {
    RunTestEntity* entity = Spawn<RunTestEntity>({{"name", "holder"}});
    ASSERT_NE(entity, nullptr);
    // The wait inside g falls in the middle of the statement obj.f = g(), between the start of the
    // assignment and its store.
    Load("object thing { float f; string s; };\n"
         "float g() { sys.waitFrame(); return 5; }\n"
         "void store(thing obj) { obj.f = g(); obj.s = 3; }\n"
         "void keep() { thing t; t = $holder; store(t); }\n");
    // The type comes from the loaded text, so it can be set only after Load.
    ASSERT_TRUE(entity->scriptObject.SetType("thing"));
    program().SetEntity("holder", entity);
    hxThread* thread = Start("keep");
    Frames(1);
    EXPECT_TRUE(thread->Interpreter().threadDying);
    float f;
    std::memcpy(&f, entity->scriptObject.FieldStorage("f", TYPE_FLOAT), 4);
    EXPECT_EQ(f, 5.0f);
    // Storing a number in a string field converts it to text.
    EXPECT_STREQ(reinterpret_cast<const char*>(entity->scriptObject.FieldStorage("s", TYPE_STRING)), "3");
    delete thread;

    hxThread* late = Start("keep");
    delete entity;   // removed while g waits
    Frames(2);
    // Both field stores found no entity, and the thread still reached its end without a script
    // error.
    EXPECT_TRUE(late->Interpreter().threadDying);
}

TEST_F(ScriptRunTest, TextsPushAsTheirTypes) {
    hxThread* thread = new hxThread();
    typeBoolean.PushText(thread, "TRUE");
    typeBoolean.PushText(thread, "7");
    typeFloat.PushText(thread, "-2.5");
    typeVector.PushText(thread, "1 2");
    typeString.PushText(thread, std::string(200, 'q').c_str());
    // With no thread there is nowhere to push to; the size checked below does not include this
    // value.
    typeFloat.PushText(nullptr, "1");
    const uint8_t* stack = thread->Interpreter().LocalStack();
    // Two booleans, a float, a vector of three floats and one full string slot: 152 bytes.
    ASSERT_EQ(thread->Interpreter().LocalStackUsed(), 4 + 4 + 4 + 12 + 128);
    int32_t words[6];
    std::memcpy(words, stack, sizeof(words));
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 1);
    float floats[4];
    // These four words are the float at byte 8 followed by the vector's x, y and z at bytes 12, 16
    // and 20.
    std::memcpy(floats, stack + 8, sizeof(floats));
    EXPECT_EQ(floats[0], -2.5f);
    EXPECT_EQ(floats[1], 1.0f);
    EXPECT_EQ(floats[3], 0.0f);   // the component the text lacks
    // The string slot begins at byte 24, and the 200 characters are cut to what fits with a
    // terminator.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(stack + 24)), 127u);
}

TEST_F(ScriptRunTest, ErrorsCutTheirMessagesAndVariablesReadByLevel) {
    Load("float low; float m;\n"
         "void inner(float arg) { float here; here = arg + 1; sys.wait(1); }\n"
         "void outer() { float mine; mine = 4; inner(mine); }\n"
         "void mod() { float big; float minus; big = -2147483648; minus = -1; m = big % minus; }\n");
    Start("mod");
    // The quotient of these two numbers does not fit a 32-bit integer, which makes a plain integer
    // remainder undefined in C++. The script has to get 0.
    EXPECT_EQ(Float("m"), 0.0f);
    // The wait in inner leaves both functions open, so the variables of each can be read: here is
    // 4 + 1, mine is 4.
    hxThread* thread = Start("outer");
    const hxInterpreter& in = thread->Interpreter();
    hxStr text;
    // Level -1 means the function now running, while 1 names the outermost one.
    EXPECT_TRUE(in.GetVariableText("here", text, -1));
    EXPECT_EQ(text, hxStr("5"));
    EXPECT_TRUE(in.GetVariableText("mine", text, 1));
    EXPECT_EQ(text, hxStr("4"));
    EXPECT_FALSE(in.GetVariableText("nothing", text, -1));
    // A failed lookup still writes the text, so a caller can print it without looking at the
    // result.
    EXPECT_EQ(text, hxStr("???"));
    EXPECT_FALSE(in.GetVariableText("here", text, in.CallDepth() + 1));
    EXPECT_FALSE(in.GetVariableText("here", text, -2));
    try {
        thread->Error("%s", std::string(3000, 'e').c_str());
        // Reached only if Error returns, which it must not do.
        ADD_FAILURE();
    } catch (const hxException& e) {
        const std::string message = e.GetError();
        // The file and line come first, then a colon and a space, then the thread's name and the
        // message.
        EXPECT_EQ(message.find("Thread 'outer': eee"), message.find(": Thread") + 2);
        // The formatted text is cut to 1023 characters, and the line end is added after the cut.
        EXPECT_EQ(message.size() - message.find("eee"), 1023u + 1u);
    }
}

std::vector<uint8_t> SaveThread(const hxThread* thread) {
    hxFile_Memory file;
    hxSaveGame save(&file);
    // The thread is registered first, so that references to it can be written as an object of the
    // save.
    save.AddObject(thread);
    thread->Save(&save);
    const auto* data = reinterpret_cast<const uint8_t*>(file.GetDataPtr());
    return std::vector<uint8_t>(data, data + file.Length());
}

// Gives false both for an error thrown during the load and for a reader that ran into bad data, so
// callers see one kind of failure.
bool RestoreThread(hxThread* thread, const std::vector<uint8_t>& bytes) {
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    restore.AddObject(thread);
    try {
        thread->Restore(&restore);
    } catch (const hxException&) {
        return false;
    }
    return !restore.Failed();
}

TEST_F(ScriptRunTest, ASavedThreadResumesMidWait) {
    Load("float total;\nvoid count(float n) { float i; for (i = 0; i < n; i++) { total = total + i; sys.wait(0.05); } }\n"
         "void main() { count(4); }\n");
    hxThread* thread = Start("main");
    Frames(4);
    // total lives in the program's globals and not in the thread's data, so it keeps its value
    // while the thread is deleted and restored.
    const float before = Float("total");
    const std::vector<uint8_t> saved = SaveThread(thread);
    delete thread;
    hxThread* restored = new hxThread();
    ASSERT_TRUE(RestoreThread(restored, saved));
    // Saving again before anything runs shows that restoring lost and changed nothing.
    EXPECT_EQ(SaveThread(restored), saved);
    // Execute is called directly, going on past the waits without moving the clock.
    for (int i = 0; i < 4; i++) restored->Execute();
    EXPECT_GT(Float("total"), before);
    // 0 + 1 + 2 + 3: the loop went on from the saved i and repeated no pass.
    EXPECT_EQ(Float("total"), 6.0f);

    // A call depth above 64 is refused before anything else is read.
    std::vector<uint8_t> bad = saved;
    const int32_t depth = 65;
    // The call depth stands at byte 16 of the saved thread. A change to what is saved before it
    // moves this offset.
    std::memcpy(bad.data() + 16, &depth, 4);
    hxThread* target = new hxThread();
    EXPECT_FALSE(RestoreThread(target, bad));
    EXPECT_EQ(TestCommon().errors.back(), "hxInterpreter::Restore: call depth 65 out of range");
}

}  // namespace
