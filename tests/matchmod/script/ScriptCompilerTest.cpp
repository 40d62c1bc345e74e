// The script compiler and the program's compile entry points: emitted statement sequences,
// folding, the message of every compile error, compiling once, taking back a failed compile,
// start-up and restart.
#include "tests/matchmod/game/GameFixture.h"

#include "matchmod/script/Compiler.h"
#include "matchmod/script/Event.h"
#include "matchmod/script/Opcodes.h"
#include "matchmod/script/Program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Events scripts of these tests declare.
const hxEventDef EV_CompilerTestHealth("compilerTestHealth", nullptr, 'f');
// Takes a vector, then a float, and names no return type. Script declarations in the tests below
// are checked against this format, so changing it also changes the parameter messages expected
// further down and the argument size expected in CallFormsAndThreads.
const hxEventDef EV_CompilerTestMove("compilerTestMove", "vf");
// No script parameter type fits the format letter 't', so declaring this event with a float
// parameter is refused with "Invalid parameter 't'".
const hxEventDef EV_CompilerTestTrace("compilerTestTrace", "t");

// Gives each test a program into which nothing has been compiled yet, and two helpers: Compile
// turns a compile error into a string, and Listing turns a compiled function into a list of opcode
// names that can be compared whole.
class ScriptCompilerTest : public GameFixture {
protected:
    // The base fixture comes first because the file system and the program are used right after
    // it. The definitions file is read when a text compiles, not by BeginCompile, so a test may
    // still replace it before its first Compile.
    void SetUp() override {
        GameFixture::SetUp();
        TestFileSystem().Put("scripts/defs.script", "#define true 1\n#define false 0\n");
        program().BeginCompile();
    }
    // Undoes SetUp in reverse: the program and the test files are emptied while the game set up by
    // the base fixture still exists.
    void TearDown() override {
        program().Clear();
        TestFileSystem().Clear();
        GameFixture::TearDown();
    }
    static hxProgram& program() { return gameLocal.program; }

    // "" when the text compiled, else the compiler's message.
    std::string Compile(const std::string& text, const char* name = "test/script") {
        // Drives the compiler directly instead of through CompileText, so the exception arrives
        // here and its text can be compared. Nothing here resets the program: a test that wants to
        // reuse a name after a call has to run BeginCompile itself.
        try {
            hxCompiler compiler(program());
            program().FileIndexOf(name);
            // With false as the last argument, error messages carry the file and line. With true
            // they start with a bare "Error: ", as MessagesAreCutAndCarryTheLine checks.
            compiler.CompileFile(text.c_str(), name, false);
        } catch (const hxCompileError& e) {
            return e.GetError();
        }
        return "";
    }
    // The function's statements as "NAME" or "NAME:jump", the closing RETURN left out.
    std::vector<std::string> Listing(const char* functionName) {
        std::vector<std::string> out;
        const hxScriptFunction* f = program().FindFunction(functionName);
        // ASSERT_NE can't be used in a function that returns a value, so the failure is recorded
        // here and the next line leaves with an empty list instead of following a null pointer.
        EXPECT_NE(f, nullptr) << functionName;
        if (f == nullptr) return out;
        for (int i = f->firstStatement; i < f->firstStatement + f->numStatements - 1; i++) {
            const hxStatement& s = program().StatementAt(i);
            std::string line = opcodes[s.op].name;
            // A GOTO keeps its jump in operand a. IF and IFNOT have their condition there, so
            // their jump is in b. The printed number is relative to the jumping statement itself:
            // "GOTO:-4" at index 5 goes to index 1.
            const hxVarDef* jump = s.op == OP_GOTO ? s.a : (s.op == OP_IF || s.op == OP_IFNOT) ? s.b : nullptr;
            if (jump != nullptr) line += ":" + std::to_string(jump->value.offset);
            out.push_back(line);
        }
        return out;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(ScriptCompilerTest, AnEmptyTextStillCompilesTheDefinitionsFile) {
    TestFileSystem().Put("scripts/defs.script", "float fromDefs = 2;\n");
    EXPECT_EQ(Compile(""), "");
    const hxVarDef* def = program().LookupDef(nullptr, "fromDefs", &defNamespace);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->ReadFloat(), 2.0f);
    // The program's own definitions take the first places, ahead of anything from a text: the
    // return value is at 0 and "sys" at 5.
    EXPECT_EQ(program().DefAt(0), program().ReturnValueDef());
    EXPECT_STREQ(program().DefAt(5)->Name(), "sys");
}

TEST_F(ScriptCompilerTest, ConstantsFoldAndArePooled) {
    // Both operands of % are cut to integers first: 7 % 2.5 becomes 7 % 2, which is 1, where a
    // floating remainder would give 2. The result takes the sign of the left operand, so -7 % 2 is
    // -1.
    ASSERT_EQ(Compile("void f() { float x; x = 2 * 3 + 1; x = 4.5; x = 4.5; x = -(5); x = 7 % 2.5; x = -7 % 2; }"), "");
    // Six assignments give six stores and no arithmetic statement, which shows that each
    // right-hand side was worked out while compiling.
    EXPECT_EQ(Listing("f"), (Lines{"STORE_F", "STORE_F", "STORE_F", "STORE_F", "STORE_F", "STORE_F"}));
    const hxScriptFunction* f = program().FindFunction("f");
    // Reads the constant that the i-th statement of f stores. This works because operand a of
    // STORE_F is the source, and f consists of nothing but stores.
    const auto stored = [&](int i) { return program().StatementAt(f->firstStatement + i).a->ReadFloat(); };
    EXPECT_EQ(stored(0), 7.0f);
    // Compares pointers, not values: both 4.5 literals must resolve to one shared definition,
    // whose useCount then stands at 2.
    EXPECT_EQ(program().StatementAt(f->firstStatement + 1).a, program().StatementAt(f->firstStatement + 2).a);
    EXPECT_EQ(program().StatementAt(f->firstStatement + 1).a->useCount, 2);
    EXPECT_EQ(stored(3), -5.0f);
    EXPECT_EQ(stored(4), 1.0f);
    EXPECT_EQ(stored(5), -1.0f);
    EXPECT_EQ(Compile("void g() { float x; x = 5 / 0; }"), "Error: file test/script, line 1: Divide by zero\n");
    // A variable divisor isn't known while compiling, so DIV is emitted and the divide-by-zero
    // check for constants doesn't apply. Negating a variable likewise stays a NEG_F statement.
    EXPECT_EQ(Compile("void h() { float x; x = 5 / x; x = -x; }"), "");
    EXPECT_EQ(Listing("h"), (Lines{"DIV", "STORE_F", "NEG_F", "STORE_F"}));
}

// Folds expressions whose result depends on integer limits, truncation or the sign of zero.
TEST_F(ScriptCompilerTest, FoldingEdgeValues) {
    struct Case {
        const char* expression;
        float value;
    };
    // The lowest integer % -1 is undefined in C++, yet must fold to 0 here. 1e30 is out of integer
    // range and gives the lowest integer. int() cuts toward zero, so -2.5 becomes -2. Two vectors
    // multiply to their dot product: 1 + 2 + 3 = 6. In bits, 3 is 011 and 5 is 101, hence 1 for &
    // and 7 for |.
    const Case cases[] = {
        {"-2147483648 % -1", 0.0f},     {"int(1e30)", -2147483648.0f}, {"~0", -1.0f},
        {"3 & 5", 1.0f},                {"3 | 5", 7.0f},               {"(1 && 0)", 0.0f},
        {"(0 || 2)", 1.0f},               {"'1 2 3' * '1 1 1'", 6.0f},   {"!0", 1.0f},
        {"2 <= 2", 1.0f},               {"int(-2.5)", -2.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The cases share one program, where a second function body under the same name would be
        // an error, so each gets a name of its own: fold0, fold1 and so on.
        const std::string name = "fold" + std::to_string(n++);
        ASSERT_EQ(Compile("void " + name + "() { float x; x = " + c.expression + "; }"), "") << c.expression;
        const hxScriptFunction* f = program().FindFunction(name.c_str());
        // One store plus the closing RETURN. A third statement would mean that part of the
        // expression was left for run time, and the value read below would not be the folded
        // result.
        ASSERT_EQ(f->numStatements, 2) << c.expression;
        EXPECT_EQ(program().StatementAt(f->firstStatement).a->ReadFloat(), c.value) << c.expression;
    }
    // A fresh pool: an earlier 0 would compare equal and be shared.
    program().BeginCompile();
    ASSERT_EQ(Compile("void negzero() { float x; x = -0; }"), "");
    const hxScriptFunction* f = program().FindFunction("negzero");
    // -0.0f == 0.0f holds, so an equality check could not tell the two apart. Only the sign bit
    // shows that the minus survived folding.
    EXPECT_TRUE(std::signbit(program().StatementAt(f->firstStatement).a->ReadFloat()));
}

// Checks the jump layout of each loop and branch form. To follow a listing, add the number after
// the colon to the position of the entry, counting from 0. A target just past the last entry is
// the closing RETURN.
TEST_F(ScriptCompilerTest, LoopsAndBranchesEmitTheirJumps) {
    ASSERT_EQ(Compile("void work() {}\n"
                      "void loop() { float i; for (i = 0; i < 10; i++) work(); }\n"
                      "void branch(float a) { if (a) work(); else { work(); work(); } }\n"
                      "void forever() { while (1) work(); }\n"
                      "void never() { while (0) work(); }\n"
                      "void jumps(float a) { while (a) { if (a) break; continue; } }\n"
                      "void doloop(float a) { do { if (a) continue; work(); } while (a); }\n"),
              "");
    // Initialisation, test, IFNOT to the end, IF into the body, increment, GOTO to the test, body,
    // GOTO to the increment.
    EXPECT_EQ(Listing("loop"), (Lines{"STORE_F", "LT", "IFNOT:6", "IF:3", "UINC_F", "GOTO:-4", "CALL", "GOTO:-3"}));
    // IFNOT at 0 goes to 3, the else part. The GOTO at 2 skips both else calls and lands on 5, the
    // closing RETURN.
    EXPECT_EQ(Listing("branch"), (Lines{"IFNOT:3", "CALL", "GOTO:3", "CALL", "CALL"}));
    // A constant true condition leaves no test behind, only the jump back to the body.
    EXPECT_EQ(Listing("forever"), (Lines{"CALL", "GOTO:-1"}));
    // A constant false condition isn't dropped in the same way: the IFNOT stays, the body is still
    // emitted, and the GOTO at 2 returns to the test at 0.
    EXPECT_EQ(Listing("never"), (Lines{"IFNOT:3", "CALL", "GOTO:-2"}));
    // The break is the GOTO at 2, leading to 5, past the loop. The continue is the GOTO at 3,
    // leading to 0, the test. The loop's own jump back follows at 4 even though the continue
    // before it means it is never reached.
    EXPECT_EQ(Listing("jumps"), (Lines{"IFNOT:5", "IFNOT:2", "GOTO:3", "GOTO:-3", "GOTO:-4"}));
    // A continue of a do/while goes to the start of the body.
    EXPECT_EQ(Listing("doloop"), (Lines{"IFNOT:2", "GOTO:-1", "CALL", "IF:-3"}));
}

TEST_F(ScriptCompilerTest, FieldStoresTakeTheFieldsAddress) {
    // The bare "obj.health;" is there to show the difference between reading and writing a field:
    // a read becomes INDIRECT, while an assignment turns the same access into ADDRESS followed by
    // a store through the pointer.
    ASSERT_EQ(Compile("object thing { float health; string label; boolean on; vector at; thing other; };\n"
                      "void poke(thing obj) { float y; obj.health = 5; obj.label = 3; obj.on = 1; obj.health;"
                      " y = 3; obj.other = obj; }\n"),
              "");
    // The store opcode also does the conversion: a number assigned to a string field uses
    // STOREP_FTOS, one assigned to a boolean field STOREP_FTOBOOL. The lone INDIRECT_F comes from
    // the bare read, and the STORE_F after it is "y = 3".
    EXPECT_EQ(Listing("poke"), (Lines{"ADDRESS", "STOREP_F", "ADDRESS", "STOREP_FTOS", "ADDRESS", "STOREP_FTOBOOL",
                                       "INDIRECT_F", "STORE_F", "ADDRESS", "STOREP_OBJ"}));
    const hxScriptFunction* f = program().FindFunction("poke");
    const hxStatement& store = program().StatementAt(f->firstStatement + 1);
    EXPECT_EQ(store.a->ReadFloat(), 5.0f);
    // The store must write through the very temporary that ADDRESS filled. If the two were
    // different definitions, the value would go to whatever the other pointer held.
    EXPECT_EQ(store.b, program().StatementAt(f->firstStatement).c);
}

// A derived object's init runs the base init before its own body, and its destroy runs the base
// destroy after it. The script text contains neither call; the compiler adds both.
TEST_F(ScriptCompilerTest, ObjectsChainInitAndDestroy) {
    ASSERT_EQ(Compile("object base { float x; void init(); void destroy(); };\n"
                      "object derived : base { float y; void init(); void destroy(); };\n"
                      "void base::init() { x = 1; }\n"
                      "void base::destroy() { }\n"
                      "void derived::init() { y = x; }\n"
                      "void derived::destroy() { if (y) return; y = 0; }\n"),
              "");
    // PUSH_OBJ and CALL are the added call to base::init, so x is already set when "y = x" reads
    // it. In that assignment the address of y is taken before x is read.
    EXPECT_EQ(Listing("derived::init"), (Lines{"PUSH_OBJ", "CALL", "ADDRESS", "INDIRECT_F", "STOREP_F"}));
    // The return inside destroy becomes a GOTO from 2 to 5, where the call to base::destroy
    // starts. A plain RETURN there would leave the base part undestroyed.
    EXPECT_EQ(Listing("derived::destroy"), (Lines{"INDIRECT_F", "IFNOT:2", "GOTO:3", "ADDRESS", "STOREP_F",
                                                   "PUSH_OBJ", "CALL"}));
    hxTypeDef* derived = program().TypeNamed("derived");
    ASSERT_NE(derived, nullptr);
    // The inherited x and the object's own y, 4 bytes each.
    EXPECT_EQ(derived->Size(), 8);
    // Overriding functions take over the inherited places instead of adding new ones, so there are
    // 2 and not 4. Place 0 belongs to init, declared first in base, and now holds the derived
    // version.
    EXPECT_EQ(derived->NumFunctions(), 2);
    EXPECT_EQ(derived->Function(0), program().FindFunction("derived::init"));
}

TEST_F(ScriptCompilerTest, CallFormsAndThreads) {
    ASSERT_EQ(Compile("scriptEvent float compilerTestHealth();\n"
                      "scriptEvent void compilerTestMove(vector dir, float speed);\n"
                      "object mover { float speed; void go(float s); float rate(); };\n"
                      "void mover::go(float s) { speed = s; compilerTestHealth(); }\n"
                      "float mover::rate() { return speed; }\n"
                      "float twice(float a) { return a * 2; }\n"
                      "void run(entity e, mover m) { float h; h = e.compilerTestHealth(); e.compilerTestMove('1 0 0', 5);"
                      " m.go(h); h = m.rate(); thread twice(1); thread m.go(2); h = twice(h); }\n"),
              "");
    // An event called without an object inside a method goes to the object's own entity, pushed by
    // PUSH_OBJENT. Its float result is stored even though the script ignores it.
    EXPECT_EQ(Listing("mover::go"), (Lines{"ADDRESS", "STOREP_F", "PUSH_OBJENT", "EVENTCALL", "STORE_F"}));
    // A call that returns a float is followed by one STORE_F that saves the result, and a second
    // one where the script assigns it to h. Calls to the void functions have neither. The form of
    // the call picks the opcode: EVENTCALL, OBJECTCALL, CALL, or THREAD and OBJTHREAD after
    // "thread".
    EXPECT_EQ(Listing("run"), (Lines{"PUSH_ENT", "EVENTCALL", "STORE_F", "STORE_F", "PUSH_ENT", "PUSH_V", "PUSH_F",
                                      "EVENTCALL", "PUSH_OBJ", "PUSH_F", "OBJECTCALL", "PUSH_OBJ", "OBJECTCALL",
                                      "STORE_F", "STORE_F", "PUSH_F", "THREAD", "STORE_F", "PUSH_OBJ", "PUSH_F", "OBJTHREAD",
                                      "PUSH_F", "CALL", "STORE_F", "STORE_F"}));
    const hxScriptFunction* run = program().FindFunction("run");
    // Index 7 is the second EVENTCALL in the listing above and index 10 the first OBJECTCALL. Any
    // change to the text of run shifts both.
    const hxStatement& move = program().StatementAt(run->firstStatement + 7);
    EXPECT_EQ(move.b->value.offset, 4 + 12 + 4);   // the entity, a vector and a float
    const hxStatement& go = program().StatementAt(run->firstStatement + 10);
    EXPECT_EQ(go.b->value.offset, 0);              // the virtual index
    // An object call needs operand b for the function's place in the object, so the size of its
    // arguments moves to c: 4 bytes for self and 4 for the float. An event call has that size in
    // b.
    EXPECT_EQ(go.c->value.offset, 8);              // self and the float
}

TEST_F(ScriptCompilerTest, VectorLiterals) {
    struct Case {
        const char* literal;
        float x, y, z;
        const char* error;
    };
    // Numbers after the third are ignored, fewer than three are an error, and a minus must be
    // followed directly by a number. A null error marks a literal that has to compile.
    const Case cases[] = {
        {"1 2 3", 1, 2, 3, nullptr},
        {"-1 0 -2.5", -1, 0, -2.5f, nullptr},
        {"1 2 3 4", 1, 2, 3, nullptr},
        {"1 2", 0, 0, 0, "Couldn't read vector. '1 2' is not in the form of 'x y z'"},
        {"1 - x", 0, 0, 0, "expected a number following '-' but found 'x' in vector '1 - x'"},
        {"1 a 2", 0, 0, 0, "vector '1 a 2' is not in the form of 'x y z'.  expected float value, found 'a'"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "v" + std::to_string(n++);
        const std::string error = Compile("vector " + name + " = '" + c.literal + "';");
        // A case that expects an error ends here, since there is no finished definition whose
        // components could be compared.
        if (c.error != nullptr) {
            EXPECT_EQ(error, std::string("Error: file test/script, line 1: ") + c.error + "\n");
            continue;
        }
        ASSERT_EQ(error, "") << c.literal;
        const hxVarDef* def = program().LookupDef(nullptr, name.c_str(), &defNamespace);
        EXPECT_EQ(def->ReadFloat(0), c.x);
        EXPECT_EQ(def->ReadFloat(1), c.y);
        EXPECT_EQ(def->ReadFloat(2), c.z);
    }
}

// Pairs the smallest text that provokes an error with the exact message it gives.
TEST_F(ScriptCompilerTest, EveryCompilerMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"float x = 1; ?", "Unknown punctuation '?'"},
        {"float 3;", "'3' is not a name"},
        {"nothing x;", "\"nothing\" is not a type"},
        {"void f() { scriptEvent float g(); }", "scriptEvents can only defined in the global namespace"},
        {"void f() { namespace n { } }", "A namespace may only be defined globally, or within another namespace"},
        {"void f() { float x; x = y; }", "Unknown value \"y\""},
        {"namespace n { float a; } void f() { float x; x = n::b; }", "Unknown value \"n::b\""},
        {"object o { float a; }; void f(o v) { float x; x = v.b; }", "b is not a member of o"},
        {"void f() { float x; x = ~'1 2 3'; }", "type mismatch for ~"},
        {"void g() {} void f() { float x; x = !g; }", "Invalid type for !"},
        {"void f() { float x; x = !sys; }", "type mismatch for !"},
        {"void f() { float x; x = -\"s\"; }", "type mismatch for -"},
        {"void f() { float x; x = int(\"s\"); }", "type mismatch for int()"},
        {"void f() { float x; thread x; }", "Invalid thread call"},
        {"object o { float h; }; void f(o v) { thread v.h; }", "Expecting function call after 'thread'"},
        {"void f() { float x; x = \"s\"; }", "type mismatch for '='"},
        {"void f() { float x; x(); }", "'x' is not a function"},
        {"void g(float a) {} void f() { g(1, 2); }", "too many parameters"},
        {"void g(float a, float b) {} void f() { g(1); }", "too few parameters for function 'g'"},
        {"void g(float a) {} void f() { g(\"s\"); }", "type mismatch on parm 1 of call to 'g'"},
        {"scriptEvent float compilerTestHealth(); void f() { compilerTestHealth(); }",
         "Built-in functions cannot be called without an object"},
        {"scriptEvent float compilerTestHealth(); void f(entity e) { thread e.compilerTestHealth(); }",
         "Cannot call built-in functions as a thread"},
        {"scriptEvent float compilerTestHealth(); void f() { thread compilerTestHealth(); }",
         "Built-in functions cannot be called as threads"},
        {"void f(entity e) { float q; q = e.q; }", "type mismatch for '.'"},
        {"void g() {} void f(entity e) { e.g(); }", "Function 'g' not found in scope ''"},
        {"void g() {} void f() { sys.g(); }", "\"g\" cannot be called with object notation"},
        {"scriptEvent float compilerTestHealth(); void f() { sys.compilerTestHealth(); }",
         "\"compilerTestHealth\" is not callable as a 'sys' function"},
        {"void f() { return 1; }", "type mismatch for return value"},
        {"float f() { return; }", "expecting return value"},
        {"float f() { return \"s\"; }", "type mismatch for return value"},
        {"void f() { break; }", "cannot break outside of a loop"},
        {"void f() { continue; }", "cannot contine outside of a loop"},
        {"void f() { { } }", "'}' is not a name"},
        {"void f() { for (;;) {} }", "';' is not a name"},
        {"void f() { if 1; }", "expected '(', found '1'"},
        {"void f() { void g() {} }", "Functions may not be defined within other functions"},
        {"void f() { object o { float a; }; }", "Objects cannot be defined within functions or other objects"},
        {"object o { float a; }; object o { float b; };", "'o' : redefinition; different basic types"},
        {"object o : float { float a; };", "Objects may only inherit from objects."},
        {"object c { };", "\"}\" is not a type"},
        {"void o::m() {}", "Unknown object name 'o'"},
        {"void f() {} void f() {}", "f redeclared"},
        {"void f(); float f();", "Type mismatch on redeclaration of f"},
        {"float x; void f(float x) {}", "'x' defined more than once in function parameters"},
        {"float x; void f() { float x; }", "x redeclared"},
        {"float x; string x;", "Type mismatch on redeclaration of x"},
        {"scriptEvent float noSuchEvent();", "Unknown event 'noSuchEvent'"},
        {"scriptEvent void compilerTestHealth();", "Return type doesn't match internal return type 'float'"},
        {"scriptEvent void compilerTestMove(float d, float s);",
         "The type of parm 1 ('d') does not match the internal type 'vector' in definition of 'compilerTestMove' event."},
        {"scriptEvent void compilerTestMove(vector d);",
         "Too few parameters for event definition.  Internal definition has 2 parameters."},
        {"scriptEvent void compilerTestMove(vector d, float s, float t);",
         "Too many parameters for event definition.  Internal definition has 2 parameters."},
        {"scriptEvent void compilerTestTrace(float t);",
         "Invalid parameter 't' in definition of 'compilerTestTrace' event."},
        // The game's own events check the same way.
        {"scriptEvent void getHealth();", "Return type doesn't match internal return type 'float'"},
        {"scriptEvent void setOrigin(float where);",
         "The type of parm 1 ('where') does not match the internal type 'vector' in definition of 'setOrigin' event."},
        {"scriptEvent void spectatorTouch(entity other, float trace);",
         "Invalid parameter 't' in definition of 'spectatorTouch' event."},
        {"scriptEvent float compilerTestHealth(); float compilerTestHealth; scriptEvent float compilerTestHealth();",
         "Type mismatch on redeclaration of compilerTestHealth"},
        {"float y = -z;", "wrong immediate type for '-' on variable 'y'"},
        {"string s = 3;", "wrong immediate type for 's'"},
        {"void f() { string s; float x = s; }", "bad initialization for 'x'"},
        {"void f() { float x; x = 1;", "Unexpected end of file inside function 'f'.  Missing closing braces."},
        {"object o { float a; void m(); }; void o::m() { a++; a = compilerTestNothing; }",
         "Unknown value \"compilerTestNothing\""},
        {"object o { string s; void m(); }; void o::m() { s++; }", "Invalid type for ++"},
        {"object o { string s; void m(); }; void o::m() { s--; }", "Invalid type for --"},
        {"object o { void v; void m(); }; void o::m() { v; }", "no valid opcode to access type 'void field'"},
        {"void f() { float x; x = 1 ? 2; }", "Unknown punctuation '?'"},
        {"void f() { f++; }", "type mismatch for '++'"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh program per snippet: every one names its own things.
        program().BeginCompile();
        // EXPECT rather than ASSERT, so one changed message doesn't hide the cases after it. The
        // case number and text are printed because many snippets look alike.
        EXPECT_EQ(Compile(c.text), std::string("Error: file test/script, line 1: ") + c.message + "\n")
            << "case " << n << ": " << c.text;
        n++;
    }
}

TEST_F(ScriptCompilerTest, MessagesAreCutAndCarryTheLine) {
    // The uncut message would be 2016 characters long: 15 before the name, 2000 for the name and
    // the closing quote.
    const std::string longName(2000, 'n');
    const std::string error = Compile("\n\nvoid f() { float x; x = " + longName + "; }");
    EXPECT_EQ(error.rfind("Error: file test/script, line 3: Unknown value \"nnn", 0), 0u) << error;
    // The limit of 1023 characters applies to the message alone. The file and line prefix and the
    // final newline come on top of it.
    EXPECT_EQ(error.size(), std::strlen("Error: file test/script, line 3: ") + 1023 + 1);
    try {
        // The Compile helper passes false for the console flag, so this case builds its own
        // compiler. The file name "console" must not appear in the message.
        hxCompiler compiler(program());
        compiler.CompileFile("float x = ;", "console", true);
        // Reached only if the text compiles without an error, which would otherwise let the test
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const hxCompileError& e) {
        EXPECT_STREQ(e.GetError(), "Error: wrong immediate type for 'x'\n");
    }
}

// Expressions, statements and namespaces are parsed by recursion: a text nested far deeper than
// any script overran the program's stack. It is a compile error; ordinary depths compile.
TEST_F(ScriptCompilerTest, NestingFarPastAnyScriptIsAnErrorNotACrash) {
    // Repeats the opening text, places the inner text once, then repeats the closing text. For
    // depth 2 with "(", "1" and ")" that gives "((1))". An empty closing text suits forms such as
    // "if (x) " that need no end.
    const auto nested = [](int depth, const std::string& open, const char* inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; i++) text += open;
        text += inner;
        for (int i = 0; i < depth; i++) text += close;
        return text;
    };
    // Built from the compiler's constant, so the expected message follows a change of the limit.
    // The depths under fits are fixed numbers and have to stay within it.
    const std::string tooDeep = "nested more than " + std::to_string(hxCompiler::MAX_NESTING) + " levels deep";
    // One row for each way to recurse: parentheses, unary minus, chained assignment, call
    // arguments, blocks, if statements and namespaces. The minus is followed by a space so that a
    // run of them doesn't read as "--", and it is applied to a variable so that it isn't folded
    // away.
    const struct {
        const char* prefix;
        const char* open;
        const char* inner;
        const char* close;
        const char* suffix;
        int fits;
    } cases[] = {
        {"void p() { float x; x = ", "(", "1", ")", "; }", 100},
        {"void m() { float x; x = ", "- ", "x", "", "; }", 100},
        {"void a() { float x; ", "x = ", "1", "", "; }", 100},
        {"float f(float v) { return v; }\nvoid c() { float x; x = ", "f(", "1", ")", "; }", 100},
        {"void b() { float x; ", "{", "x = 1;", "}", " }", 500},
        {"void i() { float x; ", "if (x) ", "x = 1;", "", " }", 500},
        {"", "namespace n { ", "float x;", "} ", "", 500},
    };
    for (const auto& c : cases) {
        // Searches for the message inside the error instead of comparing the whole, since the file
        // and line prefix comes first.
        EXPECT_NE(Compile(c.prefix + nested(200000, c.open, c.inner, c.close) + c.suffix).find(tooDeep),
                  std::string::npos)
            << c.open;
        // The text that fits defines the same names as the one that just failed, so it needs an
        // empty program. The second BeginCompile does the same for the next row.
        program().BeginCompile();
        EXPECT_EQ(Compile(c.prefix + nested(c.fits, c.open, c.inner, c.close) + c.suffix), "") << c.open;
        program().BeginCompile();
    }
}

TEST_F(ScriptCompilerTest, StatementsCarryTheirLines) {
    ASSERT_EQ(Compile("void f() { float x; x = 1;\n x = 2;\n }"), "");
    const hxScriptFunction* f = program().FindFunction("f");
    EXPECT_EQ(program().StatementAt(f->firstStatement).line, 1);
    EXPECT_EQ(program().StatementAt(f->firstStatement + 1).line, 2);
    // A statement holds an index for its file, not the name. FileName turns it back into the text
    // given to Compile.
    EXPECT_STREQ(program().FileName(program().StatementAt(f->firstStatement).file), "test/script");
}

// ---- Compiling into the program --------------------------------------------------------------

TEST_F(ScriptCompilerTest, SourcesCompileOnceAndFailuresTakeTheirDefinitionsBack) {
    EXPECT_TRUE(program().CompileText("first", "float kept = 1; object keep { float a; };", false));
    const int defs = program().NumDefs();
    // The source name decides, not the text: "first" was compiled already, so this call succeeds
    // without reading "float other;", and the number of definitions stays the same.
    EXPECT_TRUE(program().CompileText("first", "float other;", false));
    EXPECT_EQ(program().NumDefs(), defs);
    // Empties the captured output, so that the comparison below sees what the failing compile
    // printed and nothing earlier.
    TestCommon().Clear();
    // The error stands at the very end, so by then the text has added a variable, a type and a
    // function on an object from an earlier source. All three have to be taken back.
    EXPECT_FALSE(program().CompileText("second", "float added; object extra { float b; }; void keep::m() {} ?", false));
    EXPECT_EQ(TestCommon().printed, "Error: file second, line 1: Unknown punctuation '?'\n\n");
    EXPECT_EQ(program().NumDefs(), defs);
    EXPECT_EQ(program().LookupDef(nullptr, "added", &defNamespace), nullptr);
    EXPECT_EQ(program().TypeNamed("extra"), nullptr);
    // The type itself is older than the failed text and stays, but the function list it gained
    // must be emptied again.
    EXPECT_EQ(program().TypeNamed("keep")->NumFunctions(), 0);
    // The corrected text meets none of the failed names.
    EXPECT_TRUE(program().CompileText("third", "float added; object extra { float b; };", false));
    EXPECT_NE(program().LookupDef(nullptr, "kept", &defNamespace), nullptr);

    // A function that is declared but not defined by the end of the text fails the compile as a
    // whole, with no line to point at.
    EXPECT_FALSE(program().CompileText("fourth", "namespace n { void later(); }", true));
    // The output has not been cleared since "second", so only its end is compared. 36 is the
    // length of the expected text, counting its three newlines.
    EXPECT_EQ(TestCommon().printed.substr(TestCommon().printed.size() - 36), "\nfunction n::later was not defined\n\n");
    // With the fourth argument true, a compile error is thrown as hxException instead of being
    // reported through a false return value.
    EXPECT_THROW(program().CompileText("fifth", "float = ;", false, true), hxException);
    // Locals and fields are taken back before the function or object they belong to.
    const int before = program().NumDefs();
    EXPECT_FALSE(program().CompileText("sixth", "void f() { vector v; float w; } object q { vector at; }; ?", false));
    EXPECT_EQ(program().NumDefs(), before);
}

TEST_F(ScriptCompilerTest, StartupFreezesAndRestartReturnsToIt) {
    // Startup compiles main but the test never runs it, so level keeps its initial 3 and the 4 in
    // main must not show up later.
    TestFileSystem().Put("scripts/main.script", "float level = 3; void main() { level = 4; }");
    program().Startup("scripts/main.script");
    // Taken right after Startup, before the map's text adds a function, statements, a type,
    // definitions and a file name. Restart has to bring all five back to these numbers.
    const int counts[5] = {program().NumFunctions(), program().NumStatements(), program().NumTypes(),
                           program().NumDefs(), program().NumFileNames()};
    EXPECT_EQ(program().startupCounts[0], counts[0]);
    EXPECT_EQ(program().startupCounts[3], counts[3]);
    // This pointer is used again after Restart, which relies on definitions from start-up staying
    // where they are while later ones are removed.
    hxVarDef* level = program().LookupDef(nullptr, "level", &defNamespace);
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(program().CompileText("maps/test.script",
                                      "object m { float a; }; float more; void go() { more = 1; }", false));
    // Changes a start-up variable the way a running script would. Restart must restore its value
    // of 3 as well as the counts.
    level->WriteFloat(9.0f);
    program().Restart();
    EXPECT_EQ(program().NumFunctions(), counts[0]);
    EXPECT_EQ(program().NumStatements(), counts[1]);
    EXPECT_EQ(program().NumTypes(), counts[2]);
    EXPECT_EQ(program().NumDefs(), counts[3]);
    EXPECT_EQ(program().NumFileNames(), counts[4]);
    EXPECT_EQ(level->ReadFloat(), 3.0f);
    EXPECT_EQ(program().FindFunction("go"), nullptr);
    EXPECT_NE(program().FindFunction("main"), nullptr);
    // The map's text compiles again after the restart.
    EXPECT_TRUE(program().CompileText("maps/test.script", "object m { float a; };", false));

    // Drops the earlier main script and definitions file. An empty definitions file is put back so
    // that the failures below come from the named scripts and not from a missing
    // scripts/defs.script.
    TestFileSystem().Clear();
    TestFileSystem().Put("scripts/defs.script", "");
    // A main script that can't be loaded and one that doesn't compile both end Startup with an
    // exception, and the reason is the last entry in the recorded errors.
    EXPECT_THROW(program().Startup("scripts/missing.script"), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "Couldn't load scripts/missing.script\n");
    TestFileSystem().Put("scripts/bad.script", "float = 1;");
    EXPECT_THROW(program().Startup("scripts/bad.script"), hxException);
    EXPECT_EQ(TestCommon().errors.back(), "Error: file scripts/bad.script, line 1: '=' is not a name\n\n");
}

TEST_F(ScriptCompilerTest, NamedFunctionsCompileFromText) {
    // Compiles the text and then returns the function of the given name, so the name passed has to
    // match the one the text defines.
    hxScriptFunction* f = program().CompileNamedFunction("console_fn", "void console_fn() { }");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->Name(), "console_fn");
    // A text that doesn't compile throws, so the caller gets no null pointer to check in that
    // case.
    EXPECT_THROW(program().CompileNamedFunction("broken_fn", "void broken_fn() {"), hxException);
}

}  // namespace
