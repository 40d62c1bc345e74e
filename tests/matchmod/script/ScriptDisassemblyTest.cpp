// What the script program reports about itself: the disassembly file (written while g_disasm is
// set and by "disasmScript"), the statistics after a compile, the memory report and the function
// list. Byte figures are checked against this build's record sizes.
#include "tests/matchmod/script/ScriptFixture.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/script/Program.h"
#include "matchmod/script/Thread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// A text's lines, counted from 1, so the listings below can name them.
const char* const kMain =
    "float total;\n"                              // 1
    "void helper(float a, vector b) {\n"          // 2
    "\tfloat c;\n"                                // 3
    "\tc = a;\n"                                  // 4
    "}\n"                                         // 5
    "void main() {\n"                             // 6
    "\tfloat x;\n"                                // 7
    "\tx = 1.5;\n"                                // 8
    "\tif (x) {\n"                                // 9
    "\t\ttotal = x;\n"                            // 10
    "\t}\n"                                       // 11
    "\tsys.print(\"a\\tb\\nc\\x82\");\n"              // 12
    "\thelper(x, '1 2 3');\n"                     // 13
    "}\n";                                        // 14

// The file's formatted print ends its lines as "\r\n".
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class ScriptDisassemblyTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Put("scripts/defs.script", "scriptEvent void print(string text);\n");
        TestFileSystem().Put("scripts/main.script", kMain);
    }
    void TearDown() override {
        g_disasm.SetBool(false);
        developer.SetInteger(0);
        hxThread::Restart();
        gameLocal.program.Clear();
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    static hxProgram& program() { return gameLocal.program; }
    static std::string Disassembly() { return TestFileSystem().Get("script/disasm.txt"); }
};

TEST_F(ScriptDisassemblyTest, ListsEveryFunctionButEventsInTheFormatsOfTheListing) {
    g_disasm.SetBool(true);
    try {
        program().Startup("scripts/main.script");
    } catch (const hxException& e) {
        FAIL() << e.GetError();
    }
    ASSERT_TRUE(TestFileSystem().Has("script/disasm.txt"));
    // Written by hand: the event "print" has a function record but no listing; statement 0 is
    // the program's own. helper's parameters take 4 + 12 bytes, its local 4. "total" is definition
    // 7, after the two return values (the vector with its three components), "sys" and "print".
    const std::string expected =
        "\nfunction helper() 20 stack used, 16 parms, 4 locals {\n"
        " scripts/main.script(4):\t     1:         STORE_F\t\ta: float stack[0]\tb: float stack[16]\n"
        " scripts/main.script(5):\t     2:          RETURN\t\n"
        "}\n"
        "\nfunction main() 4 stack used, 0 parms, 4 locals {\n"
        " scripts/main.script(8):\t     3:         STORE_F\t\ta: const float 1.500000\tb: float stack[0]\n"
        " scripts/main.script(9):\t     4:           IFNOT\t\ta: float stack[0]\tb: const address 6 [scripts/main.script(12)]\n"
        " scripts/main.script(10):\t     5:         STORE_F\t\ta: float stack[0]\tb: float global[7]\n"
        " scripts/main.script(12):\t     6:          PUSH_S\t\ta: const string \"a\\x09b\\nc\\x82\"\n"
        " scripts/main.script(12):\t     7:         SYSCALL\t\ta: const event print\tb: const args 128\n"
        " scripts/main.script(13):\t     8:          PUSH_F\t\ta: float stack[0]\n"
        " scripts/main.script(13):\t     9:          PUSH_V\t\ta: const vector '1 2 3'\n"
        " scripts/main.script(13):\t    10:            CALL\t\ta: const function helper\n"
        " scripts/main.script(14):\t    11:          RETURN\t\n"
        "}\n";
    EXPECT_EQ(Disassembly(), Crlf(expected));
}

TEST_F(ScriptDisassemblyTest, TheCorpusListingAndTheCommandsListingAgree) {
    TestFileSystem().Put("scripts/defs.script", ReadScriptCorpus("defs.script"));
    TestFileSystem().Put("scripts/main.script", ReadScriptCorpus("corpus.script"));
    g_disasm.SetBool(true);
    try {
        program().Startup("scripts/main.script");
    } catch (const hxException& e) {
        FAIL() << e.GetError();
    }
    const std::string listing = Disassembly();
    // Written by hand for the corpus's first functions. The definitions file makes no statements;
    // its six fixed definitions and 446 events come before "failures" (452), "firstFailure" and
    // "checks"; the parameter "what" takes 128 bytes after "ok", the condition's temporary follows.
    const std::string first =
        "\nfunction check() 136 stack used, 132 parms, 4 locals {\n"
        " scripts/main.script(9):\t     1:          UINC_F\t\ta: float global[454]\n"
        " scripts/main.script(10):\t     2:           NOT_F\t\ta: float stack[0]\tc: float stack[132]\n"
        " scripts/main.script(10):\t     3:           IFNOT\t\ta: float stack[132]\tb: const address 8 [scripts/main.script(16)]\n"
        " scripts/main.script(11):\t     4:          UINC_F\t\ta: float global[452]\n"
        " scripts/main.script(12):\t     5:            EQ_S\t\ta: string global[453]\tb: const string \"\"\tc: float stack[132]\n"
        " scripts/main.script(12):\t     6:           IFNOT\t\ta: float stack[132]\tb: const address 8 [scripts/main.script(16)]\n"
        " scripts/main.script(13):\t     7:         STORE_S\t\ta: string stack[4]\tb: string global[453]\n"
        " scripts/main.script(16):\t     8:          RETURN\t\n"
        "}\n"
        "\nfunction maths::twice() 8 stack used, 4 parms, 4 locals {\n"
        " scripts/main.script(20):\t     9:           MUL_F\t\ta: float stack[0]\tb: const float 2.000000\tc: float stack[4]\n"
        " scripts/main.script(20):\t    10:          RETURN\t\ta: float stack[4]\n"
        " scripts/main.script(21):\t    11:          RETURN\t\n"
        "}\n"
        "\nfunction maths::inner::thrice() 8 stack used, 4 parms, 4 locals {\n"
        " scripts/main.script(23):\t    12:           MUL_F\t\ta: float stack[0]\tb: const float 3.000000\tc: float stack[4]\n"
        " scripts/main.script(23):\t    13:          RETURN\t\ta: float stack[4]\n"
        " scripts/main.script(23):\t    14:          RETURN\t\n"
        "}\n";
    EXPECT_EQ(listing.substr(0, Crlf(first).size()), Crlf(first));

    // Every function that is no event has its header and its statements, in record order.
    std::string expectedHeaders;
    int functions = 0;
    int statements = 0;
    for (int i = 0; i < program().NumFunctions(); i++) {
        const hxScriptFunction& f = program().FunctionAt(i);
        if (f.eventDef != nullptr) continue;
        functions++;
        statements += f.numStatements;
        expectedHeaders += std::string("function ") + f.Name() + "()\n";
    }
    ASSERT_GT(functions, 20);
    std::string headers;
    int headerLines = 0, statementLines = 0, closingLines = 0;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("function ", 0) == 0) {
            headers += line.substr(0, line.find('(')) + "()\n";
            headerLines++;
        } else if (line == "}\r") {
            closingLines++;
        } else if (line != "\r") {
            EXPECT_EQ(line.find("(", 0) <= 20 && line.find("):\t") != std::string::npos, true) << line;
            statementLines++;
        }
    }
    EXPECT_EQ(headers, expectedHeaders);
    EXPECT_EQ(headerLines, functions);
    EXPECT_EQ(closingLines, functions);
    EXPECT_EQ(statementLines, statements);
    EXPECT_EQ(listing.find("function wait()"), std::string::npos);

    // The console command writes the same file.
    TestFileSystem().Put("script/disasm.txt", "");
    gameLocal.InitConsoleCommands();
    cvarSystem->SetCVarString("net_allowCheats", "1");
    cmdSystem->BufferCommandText(CMDMODE_NOW, "disasmScript");
    cvarSystem->SetCVarString("net_allowCheats", "0");
    gameLocal.ShutdownConsoleCommands();
    EXPECT_EQ(Disassembly(), listing);
}

TEST_F(ScriptDisassemblyTest, EveryFileCompileRewritesTheListingWhileTheVariableIsSet) {
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    EXPECT_FALSE(TestFileSystem().Has("script/disasm.txt"));

    g_disasm.SetBool(true);
    TestFileSystem().Put("maps/extra.script", "void extra() {}\n");
    ASSERT_TRUE(program().CompileFile("maps/extra.script", false));
    const std::string listing = Disassembly();
    EXPECT_NE(listing.find("function main()"), std::string::npos);
    EXPECT_NE(listing.find("function extra()"), std::string::npos);
    ASSERT_NE(program().CompileNamedFunction("named", "void named() {}\n"), nullptr);
    EXPECT_NE(Disassembly().find("function named()"), std::string::npos);

    // A file that cannot be opened gets nothing and keeps what it held.
    TestFileSystem().Put("script/disasm.txt", "kept");
    TestFileSystem().refuseWrites = true;
    program().WriteDisassembly();
    TestFileSystem().refuseWrites = false;
    EXPECT_EQ(Disassembly(), "kept");
}

// The figures come from this build's record sizes: a statement holds three pointers here.
TEST_F(ScriptDisassemblyTest, CompileStatsReportThisBuildsRecordSizes) {
    developer.SetInteger(1);
    TestCommon().printed.clear();
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    const std::string printed = TestCommon().printed;
    const size_t at = printed.find("-------------- Compile stats ----------------\n");
    ASSERT_NE(at, std::string::npos) << printed;
    const hxProgramMemory m = program().MemoryFigures();

    const int statements = program().NumStatements();
    EXPECT_EQ(statements, 12);
    const int statementBytes = statements * static_cast<int>(sizeof(hxStatement));
    EXPECT_GE(sizeof(hxStatement), 3 * sizeof(void*));
    // Three records (the event, helper, main) with their parameter-size lists. The names fit
    // their string objects, but a record keeps the text buffer a longer name of an earlier
    // program gave it, and that counts too.
    int functionBytes = 3 * static_cast<int>(sizeof(hxScriptFunction));
    for (int i = 0; i < program().NumFunctions(); i++) {
        const hxScriptFunction& function = program().FunctionAt(i);
        functionBytes += static_cast<int>(function.parmSizes.Allocated());
        if (function.name.Allocated() > hxStr::kInternalSize) functionBytes += function.name.Allocated();
    }
    // The file-name list grows by 16 string objects; both names fit their objects.
    ASSERT_EQ(program().NumFileNames(), 2);
    const int stringBytes = 16 * static_cast<int>(sizeof(hxStr));
    const int records = program().NumDefs() * static_cast<int>(sizeof(hxVarDef)) +
                        program().NumTypes() * static_cast<int>(sizeof(hxTypeDef)) + stringBytes;

    std::string expected = "-------------- Compile stats ----------------\nFiles loaded:\n";
    for (int i = 0; i < program().NumFileNames(); i++) expected += std::string("   ") + program().FileName(i) + "\n";
    expected += "\nMemory usage:\n";
    expected += FormatTemp("     Strings: 2, %d bytes\n", stringBytes);
    expected += FormatTemp("  Statements: %d, %d bytes\n", statements, statementBytes);
    expected += FormatTemp("   Functions: 3, %d bytes\n", functionBytes);
    expected += FormatTemp("   Variables: %d bytes\n", program().GlobalBytes());
    expected += FormatTemp("    Mem used: %d bytes\n", m.memUsed);
    expected += FormatTemp(" Static data: %d bytes\n", static_cast<int>(sizeof(hxProgram)));
    expected += FormatTemp("   Allocated: %d bytes\n", m.allocated);
    expected += FormatTemp(" Thread size: %d bytes\n\n", static_cast<int>(sizeof(hxThread)));
    EXPECT_EQ(printed.substr(at, expected.size()), expected);

    // "Mem used" adds the statements, the records and the whole global area to the definitions,
    // types (with their parameter lists on the heap) and file names; "Allocated" the function
    // bytes and the program object.
    const int typeHeap = m.memUsed - records - statementBytes - 3 * static_cast<int>(sizeof(hxScriptFunction)) - MAX_GLOBALS;
    EXPECT_GT(typeHeap, 0);
    EXPECT_EQ(m.allocated, functionBytes + records + typeHeap + static_cast<int>(sizeof(hxProgram)));

    // The memory report adds the statements, the global area and one thread to that.
    TestCommon().printed.clear();
    const int kilobytes = program().MemoryReport();
    EXPECT_EQ(kilobytes, (m.allocated + statementBytes + MAX_GLOBALS + static_cast<int>(sizeof(hxThread))) / 1024);
    EXPECT_EQ(TestCommon().printed, FormatTemp("Scripts         - %dK\n", kilobytes));

    // A console compile prints none; without developer the file list is left out.
    TestCommon().printed.clear();
    EXPECT_TRUE(program().CompileText("console", "float fromConsole;", true));
    EXPECT_EQ(TestCommon().printed.find("Compile stats"), std::string::npos);
    developer.SetInteger(0);
    TestCommon().printed.clear();
    EXPECT_TRUE(program().CompileText("quiet", "float quietly;", false));
    EXPECT_NE(TestCommon().printed.find("-------------- Compile stats ----------------\n\nMemory usage:\n"),
              std::string::npos)
        << TestCommon().printed;
}

TEST_F(ScriptDisassemblyTest, TheFunctionListLeavesOutTheFirstRecord) {
    ASSERT_NO_THROW(program().Startup("scripts/main.script"));
    TestCommon().printed.clear();
    program().ListFunctionNames();
    EXPECT_EQ(TestCommon().printed, "Script States: \nhelper \nmain \n");
    TestCommon().printed.clear();
    hxThread::ListStates();
    EXPECT_EQ(TestCommon().printed, "Script States: \nhelper \nmain \n");
}

}  // namespace
