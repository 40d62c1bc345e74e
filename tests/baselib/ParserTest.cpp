// The preprocessing parser: directives and conditional groups, includes, defines and their
// expansion, the evaluator, string joining, the reading operations and every malformed input.
#include "baselib/text/Parser.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Errors become warnings so that each message can be seen and reading can go on.
constexpr int kQuiet = LEXF_ERRORS_AS_WARNINGS;

// tokens and full run in parallel: the same index gives a token's text in one and its type, line
// and values in the other.
struct ParseRun {
    std::vector<std::string> tokens;
    std::vector<hxToken> full;
    bool stoppedEarly = false; // a read returned false before the end of the input
};

// A false from ReadToken is ambiguous, so one more read decides. For "#error\nb" the first read
// fails, the second returns b, and the run goes on with stoppedEarly set. Two failures in a row
// count as the end, so text behind two failing directives in succession is not collected.
ParseRun ReadAll(hxParser& parser) {
    ParseRun run;
    hxToken t;
    // The guard ends the loop if the parser keeps producing tokens without end. It can't help when
    // a single ReadToken call does not return; such texts are read in a child process further
    // down.
    for (int guard = 0; guard < 200000; guard++) {
        if (!parser.ReadToken(&t)) {
            // A failed directive returns false too; the end of the input keeps returning it.
            hxToken again;
            if (parser.ReadToken(&again)) {
                run.stoppedEarly = true;
                run.tokens.push_back(again.Text());
                run.full.push_back(again);
                continue;
            }
            break;
        }
        run.tokens.push_back(t.Text());
        run.full.push_back(t);
    }
    return run;
}

// Expected outputs in the tables follow this form: "(a)" becomes "( a )". Token kinds are lost
// here, since a string token usually appears without its quotes, so tests that care about the kind
// look at ParseRun::full instead.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& t : v) {
        if (!s.empty()) {
            s += ' ';
        }
        s += t;
    }
    return s;
}

// Reads a text to its end, returning the token texts joined by single spaces.
std::string Preprocess(const std::string& text, int flags = kQuiet, bool standard = false) {
    // A new parser for each call means that defines made by one text are gone for the next, while
    // global defines are still seen. Warnings are different: they gather in TestCommon() across
    // calls until a test clears them.
    hxParser parser(flags);
    EXPECT_TRUE(parser.loadMemory(text.c_str(), static_cast<int>(text.size()), "test.txt"));
    if (standard) {
        parser.AddStandardDefines();
    }
    return Join(ReadAll(parser).tokens);
}

// The search covers every warning since the last TestCommon().Clear(). A test that checks several
// texts in turn has to clear between them, or a message from an earlier text could satisfy a later
// check.
bool Warned(const std::string& part) {
    for (const std::string& w : TestCommon().warnings) {
        if (w.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A warning that carries the message after the file name and line of the source read.
bool WarnedAt(const std::string& message, const std::string& file = "test.txt") {
    for (const std::string& w : TestCommon().warnings) {
        // Both parts must stand in the same warning, with the position first. The line number
        // itself is not compared, so callers that care about it put it into the text they search
        // for with Warned.
        size_t place = w.find(file + ", line ");
        size_t text = w.find(message);
        if (place != std::string::npos && text != std::string::npos && place < text) {
            return true;
        }
    }
    return false;
}

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestCommon().Clear();
        TestFileSystem().Clear();
    }
    void TearDown() override {
        hxParser::DropAllGlobalDefines();
        // The parsers local to a test body are destroyed before TearDown runs, so a count above 0
        // means that one of them left a file open.
        EXPECT_EQ(TestFileSystem().openFiles, 0);
    }
};

struct TextCase {
    const char* input;
    const char* output;
};

// The second and third cases fix how groups behave here, which differs from a C compiler. An #elif
// goes by its own expression even after a group that was taken, so "#if 1 a #elif 1 b" gives "a
// b". An #else turns round the state of the group just before it, so after "#if 1" and "#elif 0"
// the #else text is read and the result is "a c". A "#" in the middle of a line also starts a
// directive.
TEST_F(ParserTest, ConditionalGroups) {
    const TextCase cases[] = {
        {"#if 0\na\n#else\nb\n#endif\n", "b"},
        {"#if 1\na\n#elif 1\nb\n#endif\n", "a b"},
        {"#if 1\na\n#elif 0\nb\n#else\nc\n#endif\n", "a c"},
        {"#if 0\na\n#elif 0\nb\n#else\nc\n#endif\nd\n", "c d"},
        {"#define X\n#ifdef X\na\n#endif\n#ifndef Y\nb\n#endif\n#ifdef Y\nc\n#endif\n", "a b"},
        {"#if 1\n#ifdef NOPE\nno\n#else\n#if 2 > 1\n#if 3\nyes\n#else\nno\n#endif\n#endif\n#endif\n#endif\n", "yes"},
        {"#if 0\n#if 1\ninner\n#else\nelse\n#endif\nout\n#endif\nafter\n", "after"},
        {"#if 0\n#notadirective at all\n#endif\nz\n", "z"},
        {"a # if 1\nb\n#endif\n", "a b"},
        {"#if defined X || !defined(Y)\nyes\n#endif\n", "yes"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Preprocess(c.input), c.output) << c.input;
    }
    // Nothing is cleared inside the loop, so this one check covers all the cases above.
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// Some results to keep in mind when changing expansion: stringizing puts the argument's tokens
// together without spaces, so S(hello world) gives helloworld. "#define F (a)" has a space before
// the parenthesis and therefore takes no parameters. Inner parentheses protect a comma, so F((1,
// 2)) passes one argument. __LINE__ inside a define reports the line of the use, 4 in the case
// with L, not the line of the define.
TEST_F(ParserTest, DefinesExpand) {
    const TextCase cases[] = {
        {"#define F(a, b) a ## b\nF(x, 1)\n", "x1"},
        {"#define F(a, b, c) a ## b ## c\nF(x, y, z)\n", "xyz"},
        {"#define S(a) # a\nS(hello world)\n", "helloworld"},
        {"#define F (a)\nF\n", "( a )"},
        {"#define F(a) [a]\nF((1, 2))\n", "[ ( 1 , 2 ) ]"},
        {"#define ONE 1\n#define F(a) a + a\nF(ONE)\n", "1 + 1"},
        {"#define A B\n#define B 7\nA\n", "7"},
        {"#define E\nx E E E y\n", "x y"},
        {"#define X 1\n#undef X\nX\n", "X"},
        {"#define L __LINE__\n\n\nL\n", "4"},
        {"#define F(a) a\nF(\n  1\n)\n", "1"},
        {"#define S \"ab\"\nS \"cd\" S\n", "abcdab"},
    };
    for (const TextCase& c : cases) {
        // The standard defines are added for the whole table because the case with __LINE__ needs
        // them.
        EXPECT_EQ(Preprocess(c.input, kQuiet, true), c.output) << c.input;
    }
    EXPECT_TRUE(TestCommon().warnings.empty());

    // Merged and stringized results are single tokens of the right type.
    hxParser p(kQuiet);
    // The joined text could not show this, because the string "ab" and a name ab would read the
    // same. The check therefore goes to the token types.
    std::string text = "#define F(a, b) a ## b\n#define S(a) # a\nF(x, 1) S(a b)\n";
    ASSERT_TRUE(p.loadMemory(text.c_str(), static_cast<int>(text.size()), "m"));
    ParseRun run = ReadAll(p);
    ASSERT_EQ(run.full.size(), 2u);
    EXPECT_EQ(run.full[0].type, TOKEN_NAME);
    EXPECT_EQ(run.full[1].type, TOKEN_STRING);
    EXPECT_STREQ(run.full[1].Text(), "ab");
}

TEST_F(ParserTest, DefineWarningsAndSelfReference) {
    // A define that names itself is not expanded again: the inner X stays a plain name, so both X
    // and F(X) end as X.
    EXPECT_EQ(Preprocess("#define X X\nX\n#define F(a) a\nF(X)\n"), "X X");
    EXPECT_TRUE(Warned("recursive define (removed recursion)"));
    TestCommon().Clear();
    // The empty middle argument expands to nothing and leaves "1 3". The count, rather than a
    // plain Warned, makes sure that the doubled comma is reported once and not again for a later
    // argument.
    EXPECT_EQ(Preprocess("#define F(a, b, c) a b c\nF(1,,3)\n"), "1 3");
    EXPECT_EQ(std::count_if(TestCommon().warnings.begin(), TestCommon().warnings.end(),
                            [](const std::string& w) { return w.find("too many comma's") != std::string::npos; }),
              1);
    TestCommon().Clear();
    EXPECT_EQ(Preprocess("#define F(a, b) a b\nF(1,)\n"), "1");
    EXPECT_TRUE(Warned("too few define parameters"));
    TestCommon().Clear();
    // Surplus arguments are dropped with a warning and the use still expands with those that fit.
    // Compare the limit of 128 arguments tested further down, which has a message of its own.
    EXPECT_EQ(Preprocess("#define F(a) a\nF(1, 2, 3)\n"), "1");
    EXPECT_TRUE(Warned("too many define parameters"));
    TestCommon().Clear();
    // The later definition wins, and the change is reported.
    EXPECT_EQ(Preprocess("#define X 1\n#define X 2\nX\n"), "2");
    EXPECT_TRUE(Warned("redefinition of 'X'"));
    TestCommon().Clear();
    EXPECT_EQ(Preprocess("#define S(a) # b\nS(1)\n"), "b");
    EXPECT_TRUE(Warned("stringizing operator without define parameter"));
}

TEST_F(ParserTest, StandardDefines) {
    EXPECT_EQ(Preprocess("a\n__LINE__\n", kQuiet, true), "a 2");
    EXPECT_EQ(Preprocess("__FILE__\n", kQuiet, true), "test.txt");
    std::string date = Preprocess("__DATE__ x __TIME__\n", kQuiet, true);
    // The values change from run to run, so the check is on the shape: 13 characters for the
    // quoted date, 3 for " x " and 10 for the quoted time make 26. The quotes are part of the text
    // here, as the next check shows.
    EXPECT_EQ(date.size(), std::string("\"Dec 21 2026\" x \"19:32:17\"").size()) << date;
    EXPECT_EQ(date[0], '"');
    TestCommon().Clear();
    EXPECT_EQ(Preprocess("__STDC__ x\n", kQuiet, true), "x");
    EXPECT_TRUE(Warned("__STDC__ not supported"));
    TestCommon().Clear();
    // The refused #define stops after the name and leaves its body on the line. ReadAll carries on
    // after the failure, so the 5 comes out as an ordinary token, and __LINE__ on the second line
    // still gives 2.
    EXPECT_EQ(Preprocess("#define __LINE__ 5\n__LINE__\n", kQuiet, true), "5 2");
    EXPECT_TRUE(Warned("can't redefine '__LINE__'"));
    EXPECT_EQ(Preprocess("#undef __LINE__\n__LINE__\n", kQuiet, true), "2");
    EXPECT_TRUE(Warned("can't undef '__LINE__'"));
}

// Global defines belong to the class and not to one parser, so they are picked up by the parsers
// that Preprocess creates afterwards. The text has the form of what follows "#define", parameters
// included.
TEST_F(ParserTest, GlobalDefines) {
    ASSERT_TRUE(hxParser::AddGlobalDefineText("G1 10"));
    ASSERT_TRUE(hxParser::AddGlobalDefineText("G2(a) a a"));
    // This static call has no parser flags that could turn errors into warnings, so a text that
    // does not start with a name ends in an exception.
    EXPECT_THROW(hxParser::AddGlobalDefineText("5"), hxException);
    EXPECT_EQ(Preprocess("G1 G2(3)\n"), "10 3 3");
    EXPECT_TRUE(hxParser::DropGlobalDefine("G1"));
    EXPECT_FALSE(hxParser::DropGlobalDefine("G1"));
    EXPECT_EQ(Preprocess("G1 G2(4)\n"), "G1 4 4");

    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadMemory("L", 1, "m"));
    EXPECT_TRUE(p.AddDefineText("L(x) <x>"));
    EXPECT_TRUE(p.AddDefineText("M 1"));
    EXPECT_NE(p.FindDefine("L"), nullptr);
    EXPECT_EQ(p.FindDefine("L")->numparms, 1);
    // The copy belongs to the caller and is released with FreeDefine. Its next pointer has to be
    // null, because the copy is not linked into the parser's defines the way the one returned by
    // FindDefine may be.
    hxDefine* copy = hxParser::CopyDefine(p.FindDefine("L"));
    EXPECT_STREQ(copy->name, "L");
    EXPECT_EQ(copy->numparms, 1);
    EXPECT_EQ(copy->next, nullptr);
    hxParser::FreeDefine(copy);
}

TEST_F(ParserTest, DefinesSurviveFreeSourceWithKeep) {
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadMemory("#define K 3\n", 12, "a"));
    hxToken t;
    // The read returns false because the text holds nothing but a directive, but it is this read
    // that puts K into the parser's defines. Without it FreeSource(true) would have nothing to
    // keep.
    EXPECT_FALSE(p.ReadToken(&t));
    p.FreeSource(true);
    ASSERT_TRUE(p.loadMemory("K", 1, "b"));
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "3");
    // With false the defines go together with the source, so the same text now yields the bare
    // name K.
    p.FreeSource(false);
    ASSERT_TRUE(p.loadMemory("K", 1, "c"));
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "K");
}

// Defines that expand into each other end with a message instead of reading for ever.
TEST_F(ParserTest, EndlessExpansionStops) {
    const char* cases[] = {
        "#define A B\n#define B A\nA\n",
        "#define A B B\n#define B A A\nA\n",
        "#define F(x) G(x)\n#define G(x) F(x)\nF(1)\n",
        "#define A I(B)\n#define B I(A)\n#define I(x) x\nA\n",
        "#define A B\n#define B A\n#if A\n#endif\n",
    };
    for (const char* c : cases) {
        // All five cases expect the same message, so the list is cleared for each. The last case
        // reaches the expansion through the expression of an #if instead of through plain reading,
        // and has to stop as well.
        TestCommon().Clear();
        Preprocess(c);
        EXPECT_TRUE(Warned("nested too deeply")) << c;
    }
    // Uses nested inside arguments far deeper than any real text.
    std::string deep = "#define I(x) x\n";
    // Nothing here is endless, but 5000 uses inside each other's arguments must be stopped by the
    // depth limit before they use up the call stack.
    for (int i = 0; i < 5000; i++) {
        deep += "I(";
    }
    deep += "1";
    deep += std::string(5000, ')');
    TestCommon().Clear();
    Preprocess(deep);
    EXPECT_TRUE(Warned("nested too deeply"));
    // Doubling defines nested in arguments stop before they fill memory.
    std::string doubling = "#define D(x) x x\n";
    // Each level doubles its argument, so 30 levels stand for 2^30, about a billion tokens, from a
    // text of under a hundred characters. The depth is modest, and it is the token count that has
    // to stop it.
    for (int i = 0; i < 30; i++) {
        doubling += "D(";
    }
    doubling += "1" + std::string(30, ')');
    TestCommon().Clear();
    Preprocess(doubling);
    EXPECT_TRUE(Warned("expands to too many tokens"));
    // W writes its argument 16 times, so W2 makes 16^4 = 65536 copies, and W2 inside W2 would make
    // 16^8, over four billion.
    std::string wide = "#define W(x) x x x x x x x x x x x x x x x x\n#define W2(x) W(W(W(W(x))))\nW2(W2(1))\n";
    TestCommon().Clear();
    Preprocess(wide);
    EXPECT_TRUE(Warned("expands to too many tokens"));
    // A legitimate chain of moderate depth still expands.
    std::string chain;
    // D0 leads to D1 and so on to D100, which gives "end". A depth limit lowered to about 100
    // would break this text, so the case guards the limit from the other side.
    for (int i = 0; i < 100; i++) {
        chain += "#define D" + std::to_string(i) + " D" + std::to_string(i + 1) + "\n";
    }
    chain += "#define D100 end\nD0\n";
    EXPECT_EQ(Preprocess(chain), "end");
}

// A long run of adjacent strings from defines joins into one token without deep recursion.
TEST_F(ParserTest, LongStringRunJoinsIteratively) {
    std::string text = "#define S \"a\"\n";
    const int n = 50000;
    for (int i = 0; i < n; i++) {
        text += "S ";
    }
    text += "end";
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadMemory(text.c_str(), static_cast<int>(text.size()), "m"));
    hxToken t;
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_EQ(t.type, TOKEN_STRING);
    // Every S adds one character, so the length counts the strings joined: a dropped or doubled
    // one shows at once.
    EXPECT_EQ(t.Length(), n);
    // The join finds its end by reading a token that is not a string. That token has to come out
    // on the next read and must not be lost.
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "end");
}

TEST_F(ParserTest, StringJoiningAndFlags) {
    // With the flag set, adjacent strings stay separate tokens on one line and across lines. The
    // next check, without the flag, joins strings from the source and from defines in a mixed run:
    // "a" B "c" B gives abcb.
    hxParser p(kQuiet | LEXF_NO_STRING_JOINING);
    const char* text = "\"a\" \"b\"\n\"c\"";
    ASSERT_TRUE(p.loadMemory(text, static_cast<int>(strlen(text)), "m"));
    EXPECT_EQ(Join(ReadAll(p).tokens), "a b c");
    EXPECT_EQ(Preprocess("#define B \"b\"\nx \"a\" B \"c\" B y"), "x abcb y");
    // "$" evaluations can be switched off.
    EXPECT_EQ(Preprocess("$evalint(1+2)", kQuiet | LEXF_NO_DOLLAR_EVAL), "$ evalint ( 1 + 2 )");
}

// A negative result is compared as "- 5" with a space, because the parser hands out the sign and
// the digits as two tokens and Join separates them.
struct EvalCase {
    const char* expression;
    const char* integer; // #eval result
};

// #eval and #evalfloat take the rest of their line as the expression, so the newline added here
// closes it. The "$" forms are delimited by parentheses instead and are tested through Preprocess
// directly.
std::string Eval(const std::string& expr, const char* directive = "#eval") {
    return Preprocess(std::string(directive) + " " + expr + "\n");
}

// The values follow C where the cases may surprise: -7 / 2 rounds toward zero to -3, -7 % 3 keeps
// the sign of the left side, and -8 >> 1 keeps the sign bit. 6 & 3 | 8 ^ 1 is 2 | 9 = 11. A shift
// count is taken modulo 32, so 1 << 33 equals 1 << 1 = 2. Octal and binary numbers are understood:
// 16 + 8 + 3 = 27.
TEST_F(ParserTest, EvaluatorPrioritiesAndValues) {
    const EvalCase cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"1 + 2 * 3 == 7", "1"},
        {"10 - 4 - 3", "3"},
        {"2 - -3", "5"},
        {"-5", "- 5"},
        {"7 / 2", "3"},
        {"-7 / 2", "- 3"},
        {"-7 % 3", "- 1"},
        {"-8 >> 1", "- 4"},
        {"1 << 33", "2"},
        {"1 ? 2 : 3", "2"},
        {"0 ? 2 : 3", "3"},
        {"~0", "- 1"},
        {"!0 + !5", "1"},
        {"6 & 3 | 8 ^ 1", "11"},
        {"1 < 2 && 2 <= 2 && 3 > 2 && 3 >= 4", "0"},
        {"0 || 1 != 1 || 5 == 5", "1"},
        {"0x10 + 010 + 0b11", "27"},
        {"defined FOO + defined(FOO)", "0"},
        {"2.9 + 1", "3"},
        {"(((1)))", "1"},
        {"3 * (2 + (4 - 1)) % 7", "1"},
    };
    for (const EvalCase& c : cases) {
        EXPECT_EQ(Eval(c.expression), c.integer) << c.expression;
    }
    EXPECT_EQ(Eval("7 / 2", "#evalfloat"), "3.50");
    EXPECT_EQ(Eval("-1.5 * 2", "#evalfloat"), "- 3.00");
    // 16777216 is 2^24, beyond which a 32-bit float can no longer hold every integer. The
    // directive loses the added 1, while the "$" form on the next line keeps it. The two forms
    // therefore differ in precision, and a change that unites them would alter one of these
    // results.
    EXPECT_EQ(Eval("16777216 + 1", "#evalfloat"), "16777216.00");
    EXPECT_EQ(Preprocess("$evalfloat(16777216 + 1)"), "16777217.00");
    EXPECT_EQ(Preprocess("$evalint(3 - 10)"), "- 7");
    EXPECT_EQ(Preprocess("$evalfloat(1 / 4)"), "0.25");
    // A "$" expression ends at its matching parenthesis and may cross lines, so the x behind it is
    // read as a normal token.
    EXPECT_EQ(Preprocess("$evalint((1 +\n 2) * 2) x"), "6 x");
    EXPECT_EQ(Preprocess("$other x"), "$ other x");
    EXPECT_EQ(Preprocess("#define N 4\n$evalint(N * N)"), "16");
    EXPECT_EQ(Preprocess("$evalint(2 + 3"), "5"); // the group ends with the input
    EXPECT_TRUE(TestCommon().warnings.empty());

    // 64 values evaluate; the 65th is refused.
    std::string sum = "1";
    // The loop appends 63 terms to the first 1, which fills the 64 value slots exactly. One more
    // value fails the directive, and Preprocess returns an empty text.
    for (int i = 1; i < 64; i++) {
        sum += " + 1";
    }
    EXPECT_EQ(Eval(sum), "64");
    EXPECT_EQ(Eval(sum + " + 1"), "");
    EXPECT_TRUE(Warned("out of value space"));

    // Result tokens of the "$" forms carry their values.
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadMemory("$evalint(6*7) $evalfloat(2.5)", 29, "m"));
    hxToken t;
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_EQ(t.subtype, 0x10023);
    // An evaluated token carries numbers as well as text, so a caller can use it without
    // converting the text again. Both fields are filled: 42 is also 42.0, and 2.5 below has the
    // integer value 2 while its text shows two decimals.
    EXPECT_EQ(t.intValue, 42u);
    EXPECT_EQ(t.floatValue, 42.0);
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "2.50");
    EXPECT_EQ(t.subtype, 0x100A2);
    EXPECT_EQ(t.intValue, 2u);
}

// Wrapping arithmetic: never a trap, always the two's-complement result.
TEST_F(ParserTest, EvaluatorOverflowIsDefined) {
    // The quotient of -2147483648 / -1 is 2147483648, one more than a 32-bit integer holds; plain
    // C++ leaves this undefined and some processors trap on it. Here it wraps back to -2147483648.
    // Shift counts are reduced to five bits: 1 << -1 acts as 1 << 31, and -1 >> 40 as -1 >> 8,
    // which stays -1. The literal 4294967296 is 2^32 and wraps to 0.
    const EvalCase cases[] = {
        {"-2147483648 / -1", "- 2147483648"},
        {"-2147483648 % -1", "0"},
        {"2147483647 + 1", "- 2147483648"},
        {"-2147483648 - 1", "2147483647"},
        {"65536 * 65536", "0"},
        {"-2147483648 * -1", "- 2147483648"},
        {"1 << 31", "- 2147483648"},
        {"-1 << 31", "- 2147483648"},
        {"1 << -1", "- 2147483648"},
        {"-1 >> 40", "- 1"},
        {"4294967296", "0"},
    };
    for (const EvalCase& c : cases) {
        EXPECT_EQ(Eval(c.expression), c.integer) << c.expression;
    }
    // The "$" form is checked separately so that both ways into the evaluator are held to the same
    // wrapping.
    EXPECT_EQ(Preprocess("$evalint(-2147483648 / -1)"), "- 2147483648");
    EXPECT_EQ(Eval("1e39 * 1e39", "#evalfloat"), "inf");
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// message is a part of the warning and not the whole of it; WarnedAt also requires the file name
// and a line in front of it.
struct MessageCase {
    const char* input;
    const char* message;
};

// The expected texts are the parser's exact wording, so a changed message has to be changed here
// too. Note the case with "#if nothing" inside "#if 0": a nested condition is evaluated even in a
// group that is being skipped, and so it can still fail.
TEST_F(ParserTest, EvaluatorErrors) {
    const MessageCase cases[] = {
        {"#if 1 / 0\n#endif", "divide by zero in #if/#elif"},
        {"#if 7 % 0\n#endif", "divide by zero in #if/#elif"},
        {"#evalfloat 1 / 0.5", "divide by zero in #if/#elif"},
        {"#evalfloat 5 % 2", "illigal operator '%' on floating point operands"},
        {"#if defined\n#endif", "defined() without name in #if/#elif"},
        {"#if defined(X\n#endif", "defined missing ) in #if/#elif"},
        {"#if - (5)\n#endif", "misplaced minus sign in #if/#elif"},
        {"#if 1 ? 2 ? 3 : 4 : 5\n#endif", "? after ? in #if/#elif"},
        {"#if 1 : 2\n#endif", ": without ? in #if/#elif"},
        {"#if (1\n#endif", "too many ( in #if/#elif"},
        {"#if 1)\n#endif", "too many ) in #if/#elsif"},
        {"#if 1 +\n#endif", "trailing operator in #if/#elif"},
        {"#if 1 2\n#endif", "syntax error in #if/#elif"},
        {"#if 1 = 2\n#endif", "invalid operator '=' in #if/#elif"},
        {"#if 1 ~ 2\n#endif", "! or ~ after value in #if/#elif"},
        {"#if 1 * * 2\n#endif", "operator '*' after operator in #if/#elif"},
        {"#if 1 ++ 2\n#endif", "++ or -- used in #if/#elif"},
        {"#if ++ 1\n#endif", "mising values in #if/#elif"},
        {"#if ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! ! "
         "! ! ! ! ! ! ! ! ! ! ! ! ! 1\n#endif",
         "out of operator space"},
        {"#if nothing\n#endif", "can't Evaluate 'nothing', not defined"},
        {"#if 0\n#if nothing\n#endif\n#endif", "can't Evaluate 'nothing', not defined"},
        {"#if \"s\"\n#endif", "can't Evaluate 's'"},
        {"#if\n#endif", "no value after #if/#elif"},
        {"$evalint 1", "no leading ( after $evalint/$evalfloat"},
        {"$evalint", "no leading ( after $evalint/$evalfloat"},
        {"$evalint(", "nothing to Evaluate"},
        {"$evalint(x)", "can't Evaluate 'x', not defined"},
        {"$", "found '$' without name"},
        {"$\nevalint(1)", "found '$' at end of line"},
    };
    for (const MessageCase& c : cases) {
        // Clearing for each case is essential, because several cases share a message and would
        // otherwise pass on the strength of the one before.
        TestCommon().Clear();
        Preprocess(c.input);
        EXPECT_TRUE(WarnedAt(c.message)) << c.input;
    }
    // Names other than "defined" and string tokens never pass collection; a list handed in
    // directly is still refused with the evaluator's own messages.
    {
        hxParser direct(kQuiet);
        ASSERT_TRUE(direct.loadMemory("x", 1, "direct.txt"));
        hxToken name;
        name.Assign("other");
        name.type = TOKEN_NAME;
        hxToken text;
        text.Assign("s");
        text.type = TOKEN_STRING;
        // The results start at 9 so that the checks for 0 below show that a failing evaluation
        // writes zero and does not leave the old values in place.
        int32_t i = 9;
        double f = 9.0;
        TestCommon().Clear();
        EXPECT_FALSE(direct.EvalTokenList(&name, &i, &f, true));
        EXPECT_TRUE(Warned("direct.txt, line 1: undefined name 'other' in #if/#elif"));
        EXPECT_EQ(i, 0);
        EXPECT_EQ(f, 0.0);
        EXPECT_FALSE(direct.EvalTokenList(&text, &i, &f, true));
        EXPECT_TRUE(Warned("unknown 's' in #if/#elif"));
    }
    // Without the quiet flag errors end the operation with the file and line.
    TestCommon().Clear();
    hxParser p;
    ASSERT_TRUE(p.loadMemory("\n#if 1/0\n#endif", 15, "err.txt"));
    hxToken t;
    EXPECT_THROW(p.ReadToken(&t), hxException);
    // The error is recorded once and then thrown, so nothing further is reported on the way out.
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    // The line is where the lexer stands: it has looked at the next line to end this one.
    EXPECT_NE(TestCommon().errors[0].find("err.txt, line 3: divide by zero"), std::string::npos)
        << TestCommon().errors[0];
}

// Directives are held to their own line: "#\nif 1" and "#include\n\"a\"" fail even though the
// missing part follows on the next line. In a skipped group an unknown directive name is passed
// over, as ConditionalGroups shows, but a "#" followed by a number is still reported. Both #ifdef
// and #ifndef use the wording with #ifdef.
TEST_F(ParserTest, DirectiveAndDefineErrors) {
    const MessageCase cases[] = {
        {"#", "found '#' without name"},
        {"#\nif 1", "found '#' at end of line"},
        {"#5", "unknown precompiler directive '5'"},
        {"#if 0\n#5\n#endif", "unknown precompiler directive '5'"},
        {"#bogus", "unknown precompiler directive 'bogus'"},
        {"#elif 1", "misplaced #elif"},
        {"#if 1\n#else\n#elif 1\n#endif", "misplaced #elif"},
        {"#else", "misplaced #else"},
        {"#endif", "misplaced #endif"},
        {"#if 1\n#else\n#else\n#endif", "#else after #else"},
        {"#ifdef", "#ifdef without name"},
        {"#ifndef\nx", "#ifdef without name"},
        {"#ifdef 5", "expected name after #ifdef, found '5'"},
        {"#include", "#include without file name"},
        {"#include\n\"a\"", "#include without file name"},
        {"#include 5", "#include without file name"},
        {"#include <>", "#include without file name between < >"},
        {"#include <nofile.h", "#include missing trailing >"},
        {"#include <nofile.h>", "file 'nofile.h' not found"},
        {"#include \"nofile\"", "file 'nofile' not found"},
        {"#line 5", "#line directive not supported"},
        {"#error \"boom\"", "#error: boom"},
        {"#error", "#error without string"},
        {"#warning \"careful\"", "#warning: careful"},
        {"#warning 5", "#warning without string"},
        {"#pragma once", "#pragma directive not supported"},
        {"#define", "#define without name"},
        {"#define 5", "expected name after #define, found '5'"},
        {"#define F(a, a) a", "two the same define parameters"},
        {"#define F(a", "define parameters not terminated"},
        {"#define F(a b) a", "define not terminated"},
        {"#define F(5) a", "invalid define parameter"},
        {"#define F(", "expected define parameter"},
        {"#define X ## a", "define with misplaced ##"},
        {"#define X a ##", "define with misplaced ##"},
        {"#undef", "undef without name"},
        {"#undef 5", "expected name but found '5'"},
        {"#define F(a) a\nF x", "define 'F' missing parameters"},
        {"#define F(a) a\nF", "define 'F' missing parameters"},
        {"#define F(a) a\nF(1", "define 'F' incomplete"},
        {"#define F(a) 1 ## a\nF(x)", "can't merge '1' with 'x'"},
        {"#define F(a) a ## \"s\"\nF(x)", "can't merge 'x' with 's'"},
    };
    for (const MessageCase& c : cases) {
        TestCommon().Clear();
        // The returned text is ignored, since what matters here is that the message appears with
        // its position. Reading goes on after the failing directive in these cases.
        Preprocess(c.input);
        EXPECT_TRUE(WarnedAt(c.message)) << c.input;
    }
    // A directive inside a parameter list that undefines the define being made.
    const char* selfUndo[] = {"#define F(\n#define F(a,b) a ## b\n#define a", "#define G(#undef G\nG", "#define H(#define H 1\nH"};
    for (const char* c : selfUndo) {
        TestCommon().Clear();
        Preprocess(c);
        EXPECT_TRUE(Warned("removed inside its parameter list")) << c;
    }
    // A define with more parameters than a use may carry.
    std::string many = "#define F(";
    // The names p0 to p129 are all different, so the check for two equal parameters can't fire
    // first and hide the limit of 128.
    for (int i = 0; i < 130; i++) {
        many += (i ? ",p" : "p") + std::to_string(i);
    }
    many += ") x\nF(1)";
    TestCommon().Clear();
    Preprocess(many);
    EXPECT_TRUE(Warned("define with more than 128 parameters"));
    // A use with more than 128 arguments.
    std::string args = "#define F(a) a\nF(";
    // The loop writes 130 arguments and the line after it adds one more, 131 in all. The define
    // takes one parameter, but it is the limit on the use itself that has to be reported.
    for (int i = 0; i < 130; i++) {
        args += "1,";
    }
    args += "1)";
    TestCommon().Clear();
    Preprocess(args);
    EXPECT_TRUE(Warned("define 'F' with too many parameters"));
}

TEST_F(ParserTest, MessagesAndContinuation) {
    // #error with a string reports and reading goes on with the next line.
    EXPECT_EQ(Preprocess("#error \"x\"\nnext"), "next");
    // #error without a string fails and the read returns false.
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadMemory("a\n#error\nb", 10, "m"));
    hxToken t;
    ASSERT_TRUE(p.ReadToken(&t));
    // The failed directive costs one read and nothing more: the next read returns the token on the
    // following line.
    EXPECT_FALSE(p.ReadToken(&t));
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "b");
    // Suppressed errors still fail the directive but print nothing.
    TestCommon().Clear();
    // ReadAll reads on after the failed directive and collects the z, so the output shows that the
    // text was processed and the two empty lists that nothing was printed.
    EXPECT_EQ(Preprocess("#bogus\nz", LEXF_SUPPRESS_ERRORS), "z");
    EXPECT_TRUE(TestCommon().warnings.empty());
    EXPECT_TRUE(TestCommon().errors.empty());
    // A message longer than the 1024-byte buffer is cut.
    TestCommon().Clear();
    std::string longName(3000, 'n');
    Preprocess("#if " + longName + "\n#endif");
    ASSERT_FALSE(TestCommon().warnings.empty());
    // The bound leaves room for the file name and line in front of the cut message.
    EXPECT_LT(TestCommon().warnings[0].size(), 1200u);
}

// Every file has to balance its own conditional groups. inc.h opens an #if that its end leaves
// open, which gives "missing #endif", and lib.h has an #endif without an #if, which gives
// "misplaced #endif". Neither disturbs main.txt, whose tokens all come out. inc.h is found beside
// main.txt and lib.h under the include path.
TEST_F(ParserTest, Includes) {
    TestFileSystem().Put("scripts/main.txt", "a\n#include \"inc.h\"\nb\n#include <lib.h>\nc\n");
    TestFileSystem().Put("scripts/inc.h", "i1\n#if 1\ni2\n");
    TestFileSystem().Put("include/lib.h", "#define LIB 9\nLIB\n#endif\n");
    hxParser p(kQuiet);
    p.SetIncludePath("include");
    ASSERT_TRUE(p.loadFile("scripts/main.txt"));
    ParseRun run = ReadAll(p);
    EXPECT_EQ(Join(run.tokens), "a i1 i2 b 9 c");
    EXPECT_TRUE(Warned("missing #endif"));
    EXPECT_TRUE(Warned("misplaced #endif"));
    // The first token after an included file counts one more line crossed.
    ASSERT_GE(run.full.size(), 4u);
    // Index 3 is the token b. It stands one line below the #include, and the end of inc.h adds
    // one, which makes 2.
    EXPECT_EQ(run.full[3].linesCrossed, 2);
    p.FreeSource();
    // FreeSource has to close the files itself, because p is still alive at this point.
    EXPECT_EQ(TestFileSystem().openFiles, 0);
}

TEST_F(ParserTest, IncludeSearchAndRecursion) {
    TestFileSystem().Put("self.txt", "s\n#include \"SELF.TXT\"\nt\n");
    // This file exists under the other spelling, so a search by exact name would find it and give
    // an x. The result "s t" shows that names are compared without regard to case when looking for
    // recursion.
    TestFileSystem().Put("SELF.TXT", "x\n");
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadFile("self.txt"));
    EXPECT_EQ(Join(ReadAll(p).tokens), "s t");
    EXPECT_TRUE(Warned("recursively included"));

    // Quoted names are tried beside the including file, as given, then under the include path.
    TestFileSystem().Put("dir/top.txt", "#include \"plain.h\"\n#include \"deep.h\"\n");
    // There is no dir/plain.h, so the lookup beside the including file fails and the name as given
    // is used. deep.h is missing in both places and is found under "inc/".
    TestFileSystem().Put("plain.h", "plain\n");
    TestFileSystem().Put("inc/deep.h", "deep\n");
    hxParser q(kQuiet);
    q.SetIncludePath("inc/");
    ASSERT_TRUE(q.loadFile("dir/top.txt"));
    EXPECT_EQ(Join(ReadAll(q).tokens), "plain deep");

    // Angle includes can be accepted and ignored.
    TestFileSystem().Put("angles.txt", "#include <gone.h>\n#include \"plain.h\"\nend\n");
    TestCommon().Clear();
    // gone.h does not exist, yet no warning appears, so the file is not even looked for. Quoted
    // includes keep working under the flag.
    hxParser r(kQuiet | LEXF_NO_ANGLE_INCLUDES);
    ASSERT_TRUE(r.loadFile("angles.txt"));
    EXPECT_EQ(Join(ReadAll(r).tokens), "plain end");
    EXPECT_TRUE(TestCommon().warnings.empty());
}

// Using a parser in the wrong state is fatal and throws hxTestFatalError, whereas an error in the
// text throws hxException. A file that is not found is neither: loadFile returns false and the
// parser can be loaded with something else.
TEST_F(ParserTest, LoadingAndStates) {
    hxParser p;
    hxToken t;
    EXPECT_THROW(p.ReadToken(&t), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxParser::ReadSourceToken: not loaded");
    EXPECT_FALSE(p.loadFile("missing.txt"));
    EXPECT_FALSE(p.IsLoaded());
    ASSERT_TRUE(p.loadMemory("a", 1, "one"));
    EXPECT_THROW(p.loadMemory("b", 1, "two"), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxParser::loadMemory: another source already loaded");
    EXPECT_THROW(p.loadFile("two"), hxTestFatalError);
    EXPECT_EQ(TestCommon().errors.back(), "hxParser::loadFile: another source already loaded");
    // The two refused loads must not touch the source already loaded, so a is still there to be
    // read. Afterwards the end is reported again on every further read, and the parser still
    // counts as loaded until it is freed.
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_FALSE(p.ReadToken(&t));
    EXPECT_FALSE(p.ReadToken(&t));
    EXPECT_TRUE(p.IsLoaded());
    EXPECT_STREQ(p.GetFileName(), "one");

    hxParser q("missing.txt", 0, false);
    EXPECT_FALSE(q.IsLoaded());
    hxParser r("x y", 3, "mem", 0);
    EXPECT_TRUE(r.IsLoaded());
}

// UnreadToken puts a token in front of the remaining source, but reading it again runs the whole
// preprocessing. A pushed back name that is a define is therefore expanded: D comes back as 5. A
// caller can't use it to get a defined name through unchanged.
TEST_F(ParserTest, UnreadTokensArePreprocessedAgain) {
    hxParser p(kQuiet);
    const char* text = "#define D 5\nD x";
    ASSERT_TRUE(p.loadMemory(text, static_cast<int>(strlen(text)), "m"));
    hxToken t;
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "5");
    hxToken name;
    name.Assign("D");
    name.type = TOKEN_NAME;
    p.UnreadToken(&name);
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "5");
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "x");
    EXPECT_EQ(t.flags, 0u);
}

// A token read back from the stack keeps its node for the next unread: the reused node must
// carry the new token whole (a long text after a short one, its kind and line) and never the old.
TEST_F(ParserTest, UnreadTokensReuseNodesWithoutMixingThem) {
    hxParser p(kQuiet);
    const char* text = "a \"a string longer than twenty bytes\"\n12 , b";
    ASSERT_TRUE(p.loadMemory(text, static_cast<int>(strlen(text)), "m"));
    std::vector<hxToken> read;
    hxToken t;
    while (p.ReadToken(&t)) read.push_back(t);
    ASSERT_EQ(read.size(), 5u);
    // Pushed back in turns of one and of two, so nodes are both reused and newly made.
    const std::vector<std::vector<int>> turns = {{0}, {1}, {2, 1}, {4, 3}, {0}, {1, 2}};
    for (const auto& turn : turns) {
        // The tokens go onto a stack, so the one pushed last is read first. For the turn {2, 1}
        // the reads give token 1 and then token 2, which is why the inner loop below runs
        // backwards.
        for (int i : turn) p.UnreadToken(&read[i]);
        for (auto it = turn.rbegin(); it != turn.rend(); ++it) {
            ASSERT_TRUE(p.ReadToken(&t));
            const hxToken& want = read[*it];
            EXPECT_STREQ(t.Text(), want.Text());
            EXPECT_EQ(t.Length(), want.Length());
            EXPECT_EQ(t.type, want.type);
            EXPECT_EQ(t.subtype, want.subtype);
            EXPECT_EQ(t.line, want.line);
        }
    }
    // The source was read to its end before the turns began, so a token returned here could only
    // be a leftover on the stack.
    EXPECT_FALSE(p.ReadToken(&t));
}

TEST_F(ParserTest, IncludedFileCannotCloseOuterGroup) {
    TestFileSystem().Put("outer.txt", "#if 1\n#include \"inner.h\"\ny\n#endif\nz\n");
    TestFileSystem().Put("inner.h", "in\n#endif\nafter\n");
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadFile("outer.txt"));
    EXPECT_EQ(Join(ReadAll(p).tokens), "in after y z");
    EXPECT_TRUE(Warned("inner.h, line 2: misplaced #endif"));
    EXPECT_FALSE(Warned("outer.txt"));

    // A "#" pushed back starts a directive when it is read again.
    hxParser q(kQuiet);
    // The source lacks the "#", so "define Q 4" becomes a directive only through the pushed token.
    // Reading then gives the expanded Q from the second line.
    ASSERT_TRUE(q.loadMemory("define Q 4\nQ", 12, "m"));
    hxToken hash;
    hash.Assign("#");
    hash.type = TOKEN_PUNCTUATION;
    hash.subtype = PUNCT_HASH;
    q.UnreadToken(&hash);
    hxToken t;
    ASSERT_TRUE(q.ReadToken(&t));
    EXPECT_STREQ(t.Text(), "4");

    hxParser::DumpDefine(q.FindDefine("Q"));
    EXPECT_NE(TestCommon().printed.find("define->name = Q\n"), std::string::npos);
    EXPECT_NE(TestCommon().printed.find("define->numparms = 0\n"), std::string::npos);
}

// SetIncludePath adds a "/" unless the path already ends in either kind of slash. An empty path
// stays empty, because a lone "/" would turn relative names into absolute ones.
TEST_F(ParserTest, OptionsAndMark) {
    hxParser p;
    p.SetIncludePath("a/");
    EXPECT_STREQ(p.GetIncludePath(), "a/");
    p.SetIncludePath("a\\");
    EXPECT_STREQ(p.GetIncludePath(), "a\\");
    p.SetIncludePath("a");
    EXPECT_STREQ(p.GetIncludePath(), "a/");
    p.SetIncludePath("");
    EXPECT_STREQ(p.GetIncludePath(), "");

    EXPECT_EQ(p.GetPunctuationId("=="), 9);
    EXPECT_STREQ(p.GetPunctuationFromId(99), "unkown punctuation");
    // The table ends with a null text and replaces the built-in one completely, so "==" is no
    // longer known. GetPunctuationId returns 0 for an unknown text, so own ids should start at 1.
    static const hxPunctuation own[] = {{"@", 1}, {"{", 2}, {nullptr, 0}};
    p.SetPunctuations(own);
    EXPECT_EQ(p.GetPunctuationId("=="), 0);
    EXPECT_EQ(p.GetPunctuationId("@"), 1);
    EXPECT_STREQ(p.GetPunctuationFromId(2), "{");
    EXPECT_STREQ(p.GetPunctuationFromId(3), "unkown punctuation");
    ASSERT_TRUE(p.loadMemory("@ {", 3, "own"));
    hxToken t;
    ASSERT_TRUE(p.ReadToken(&t));
    // The id from the table appears as the token's subtype, which is what callers compare.
    EXPECT_EQ(t.subtype, 1);
    p.FreeSource();

    hxParser m;
    const char* text = "first   second third";
    ASSERT_TRUE(m.loadMemory(text, static_cast<int>(strlen(text)), "mark"));
    ASSERT_TRUE(m.ReadToken(&t));
    // The mark is set behind "first", and the text taken from it starts with the next token,
    // without the three spaces between them.
    m.SetMark();
    ASSERT_TRUE(m.ReadToken(&t));
    hxStr out;
    m.GetTextFromMark(out, false);
    EXPECT_STREQ(out.Text(), "second");
    ASSERT_TRUE(m.ReadToken(&t));
    m.UnreadToken(&t);
    // The third token has been read but pushed back, so it no longer belongs to the marked text.
    m.GetTextFromMark(out, false);
    EXPECT_STREQ(out.Text(), "second");
    hxStr clean;
    // The ">" shows that the cleaned form appends to the string it is given. The plain form
    // replaces the contents: out already held "second" before the call above and was not doubled.
    clean.Assign(">");
    m.GetTextFromMark(clean, true);
    EXPECT_STREQ(clean.Text(), ">second");
    hxStr ws;
    // The value is the white space before the token read last, one space in front of "third", and
    // not the three before "second".
    EXPECT_EQ(m.GetLastWhiteSpace(ws), 1);
}

TEST_F(ParserTest, ReadingOperations) {
    TestCommon().Clear();
    // ASSERT_TRUE inside the lambda returns from the lambda alone, so after a failed load the
    // block that called it still runs on.
    auto load = [](hxParser& p, const char* text) {
        ASSERT_TRUE(p.loadMemory(text, static_cast<int>(strlen(text)), "r"));
    };
    {
        hxParser p(kQuiet);
        load(p, "5");
        hxToken t;
        EXPECT_FALSE(p.ExpectTokenType(TOKEN_NUMBER, NUMBER_HEX | NUMBER_INTEGER, &t));
        EXPECT_TRUE(Warned("expected hex integer but found '5'"));
    }
    {
        hxParser p(kQuiet);
        load(p, "- 12 2.5 name - x");
        // The sign is a token of its own and may stand apart from the number. 2.5 is cut to 2
        // without a warning. The failures return 0, which a caller can't tell from a real 0 except
        // by the message, and the offending token has been consumed each time, so the next call
        // meets the one after it.
        EXPECT_EQ(p.ParseInt(), -12);
        TestCommon().Clear();
        EXPECT_EQ(p.ParseInt(), 2);
        EXPECT_TRUE(TestCommon().warnings.empty());
        EXPECT_EQ(p.ParseInt(), 0);
        EXPECT_TRUE(Warned("expected integer value, found 'name'"));
        EXPECT_EQ(p.ParseInt(), 0);
        EXPECT_TRUE(Warned("expected a number but found 'x'"));
        EXPECT_EQ(p.ParseInt(), 0);
        EXPECT_TRUE(Warned("couldn't read expected integer"));
    }
    {
        hxParser p(kQuiet);
        load(p, "name 1 0");
        TestCommon().Clear();
        EXPECT_FALSE(p.ParseBool());
        // The word is reported twice, first as something that is not a number and then as a
        // missing boolean. It is consumed as well, so the next two calls read the 1 and the 0.
        ASSERT_EQ(TestCommon().warnings.size(), 2u);
        EXPECT_TRUE(Warned("expected a number but found 'name'"));
        EXPECT_TRUE(Warned("couldn't read expected boolean"));
        EXPECT_TRUE(p.ParseBool());
        EXPECT_FALSE(p.ParseBool());
    }
    {
        hxParser p(kQuiet);
        load(p, "-1.5 2 x ( 1 2 3 ) ( ( 1 2 ) ( 3 4 ) ) ( ( ( 1 ) ) ( ( 2 ) ) )");
        EXPECT_FLOAT_EQ(p.ParseFloat(), -1.5f);
        EXPECT_FLOAT_EQ(p.ParseFloat(), 2.0f);
        EXPECT_FLOAT_EQ(p.ParseFloat(), 0.0f);
        EXPECT_TRUE(Warned("expected float value, found 'x'"));
        float a[3], m[4], c[2];
        // Arrays need parentheses around their values, and every dimension adds a level. Values
        // are stored row by row: in the 2 by 2 matrix m[2] is 3, the first value of the second
        // row. At the end of the input the call returns false.
        ASSERT_TRUE(p.ParseFloatArray(3, a));
        EXPECT_EQ(a[2], 3.0f);
        ASSERT_TRUE(p.ParseFloatMatrix(2, 2, m));
        EXPECT_EQ(m[2], 3.0f);
        ASSERT_TRUE(p.ParseFloatMatrix3(2, 1, 1, c));
        EXPECT_EQ(c[1], 2.0f);
        EXPECT_FALSE(p.ParseFloatArray(1, a));
    }
    {
        hxParser p(kQuiet);
        load(p, "a { b { c } } d wrong ok ok");
        EXPECT_TRUE(p.SkipBlock(true)); // "a" is not a brace: one token read
        // Inner braces are counted, so the skip ends at the brace that matches the first one and d
        // is next.
        EXPECT_TRUE(p.SkipBlock(true));
        hxToken t;
        ASSERT_TRUE(p.ReadToken(&t));
        EXPECT_STREQ(t.Text(), "d");
        EXPECT_FALSE(p.RequireString("right"));
        EXPECT_TRUE(p.RequireString("ok")); // the wrong token was not pushed back
        // TryString leaves a token that does not match in place, so the same "ok" is taken by the
        // next call. RequireString above differs: it consumes the token even when it fails.
        EXPECT_FALSE(p.TryString("no"));
        EXPECT_TRUE(p.TryString("ok"));
        EXPECT_FALSE(p.RequireString("x"));
        EXPECT_TRUE(Warned("couldn't find expected 'x'"));
        EXPECT_FALSE(p.ExpectAnyToken(&t));
        EXPECT_TRUE(Warned("couldn't read expected token"));
    }
    {
        hxParser p(kQuiet);
        load(p, "{\ninner\n}");
        hxStr out;
        // The section is rebuilt from tokens and not copied: line breaks become "\r\n", the tokens
        // after the opening brace are followed by a space, and lines are indented by depth. With 1
        // the inner line gets one tab and the closing brace none.
        p.ParseBracedSection(out, 1);
        EXPECT_STREQ(out.Text(), "{\r\n\tinner \r\n} ");
    }
    {
        hxParser p(kQuiet);
        load(p, "{\ninner \"s\"\n}");
        hxStr out;
        // With -1 no tabs are written. A string token is given its quotes back, without which the
        // section could not be parsed again.
        p.ParseBracedSection(out, -1);
        EXPECT_STREQ(out.Text(), "{\r\ninner \"s\" \r\n} ");
    }
    {
        hxToken tok0;
        hxParser p(kQuiet);
        load(p, "#define D 1 2\nfirst x D y\nnext line\nlast");
        hxStr out;
        // This read also runs the #define, and it puts the parser on the line of "first".
        // ReadLineAsText then returns the rest of that line with D expanded to "1 2".
        ASSERT_TRUE(p.ExpectAnyToken(&tok0));
        EXPECT_STREQ(p.ReadLineAsText(out), "x 1 2 y");
        hxToken t;
        // The next token is on another line, so the read fails but leaves it in place, and the
        // plain ReadToken below gets it.
        EXPECT_TRUE(p.ReadTokenSameLine(&t) == false);
        ASSERT_TRUE(p.ReadToken(&t));
        EXPECT_STREQ(t.Text(), "next");
        EXPECT_TRUE(p.SkipRestOfLine());
        ASSERT_TRUE(p.ReadToken(&t));
        EXPECT_STREQ(t.Text(), "last");
        // No line follows the last token, so there is nothing to stop at and the call returns
        // false.
        EXPECT_FALSE(p.SkipRestOfLine());
    }
    {
        hxParser p(kQuiet);
        load(p, "a b ; c 0x1F");
        EXPECT_TRUE(p.SkipPastString(";"));
        hxToken t;
        // A failed try must not consume the c, which the next call then takes as a name. 0x1F
        // matches the hex subtype and has the value 16 + 15 = 31.
        EXPECT_FALSE(p.TryTokenType(TOKEN_NUMBER, 0, &t));
        EXPECT_TRUE(p.TryTokenType(TOKEN_NAME, 0, &t));
        EXPECT_TRUE(p.TryTokenType(TOKEN_NUMBER, NUMBER_HEX, &t));
        EXPECT_EQ(t.GetIntValue(), 31);
        EXPECT_FALSE(p.SkipPastString(";"));
    }
    {
        hxParser p(kQuiet);
        load(p, "( ; {");
        hxToken t;
        EXPECT_TRUE(p.ExpectTokenType(TOKEN_PUNCTUATION, PUNCT_OPEN_PAREN, &t));
        // The failed expectation consumes the ";", so the last call meets the "{". For punctuation
        // the subtype is an id from the table; the message turns it into its text, and a negative
        // id is reported as a mistake of the caller.
        EXPECT_FALSE(p.ExpectTokenType(TOKEN_PUNCTUATION, PUNCT_COMMA, &t));
        EXPECT_TRUE(Warned("expected ',' but found ';'"));
        EXPECT_FALSE(p.ExpectTokenType(TOKEN_PUNCTUATION, -1, &t));
        EXPECT_TRUE(Warned("BUG: wrong punctuation subtype"));
    }
    {
        hxParser p(kQuiet);
        load(p, "{ a\n  b }");
        hxStr out;
        // The exact form keeps the line break and the two spaces of the source, where
        // ParseBracedSection would write its own.
        EXPECT_STREQ(p.ParseBracedSectionExact(out, -1), "{ a\n  b }");
    }
}

// The define table doubles as defines grow: every define stays found, #undef finds its own, and
// of two defines of one name the one added last is still the one found.
TEST_F(ParserTest, DefinesStayFoundAsTheTableGrows) {
    std::string text;
    for (int i = 0; i < 10000; i++) {
        text += "#define D" + std::to_string(i) + " " + std::to_string(i) + "\n";
    }
    // The names cover the first define, one in the middle, the removed one and the last. D5000 has
    // to come out as a bare name while its neighbours are still expanded.
    text += "#undef D5000\nD0 D4097 D5000 D9999 X\n";
    hxParser p(kQuiet);
    ASSERT_TRUE(p.loadMemory(text.c_str(), static_cast<int>(text.size()), "many.txt"));
    // Both defines of X are added before the text is read, so they go through all the growth that
    // the 10000 defines cause. Moving entries in the wrong order would bring "first" back to the
    // front.
    ASSERT_TRUE(p.AddDefineText("X first"));
    ASSERT_TRUE(p.AddDefineText("X second"));
    EXPECT_EQ(Join(ReadAll(p).tokens), "0 4097 D5000 9999 second");
}

// ---------------------------------------------------------------------------------------------
// Texts built to make the parser run without end or fill memory. Each is read in a child
// process that an alarm ends, to its end and on after failures as the fuzz target reads, so
// that a text which hangs the parser fails the test instead of stalling the suite; the child
// prints what the parser reported for the matcher.

constexpr unsigned kBoundSeconds = 30;

// report is matched as a regular expression by EXPECT_EXIT against what the child writes to
// stderr, so a dot in it stands for any character. name labels the case in a failure.
struct HostileText {
    const char* name;
    std::string main;                                    // loaded from memory as "main.txt"
    std::vector<std::pair<std::string, std::string>> files; // what it may include; include path "inc"
    const char* report;                                  // a line of what the parser reported
};

// This runs in the child that EXPECT_EXIT creates, so the files and warnings here never reach the
// parent. If the alarm fires, the signal kills the child and the expected exit code 0 is not seen.
[[noreturn]] void ReadBoundedAndExit(const HostileText& c) {
    alarm(kBoundSeconds);
    for (const auto& [name, text] : c.files) {
        TestFileSystem().Put(name.c_str(), text);
    }
    {
        hxParser parser(kQuiet);
        parser.SetIncludePath("inc");
        if (parser.loadMemory(c.main.c_str(), static_cast<int>(c.main.size()), "main.txt")) {
            parser.AddStandardDefines();
            hxToken token;
            int failures = 0;
            // Failures are counted over the whole run and not in a row; the ninth ends it. The end
            // of the input fails on every read, so it stops the loop as well. The cap of 2^24
            // reads covers a text that keeps giving tokens.
            for (int n = 0; n < (1 << 24) && failures <= 8; n++) {
                if (!parser.ReadToken(&token)) {
                    failures++;
                }
            }
        }
    }
    for (const std::string& w : TestCommon().warnings) {
        std::fputs(w.c_str(), stderr);
    }
    std::fflush(stderr);
    // _Exit skips destructors and exit handlers and need not write out buffered streams, hence the
    // flush before it.
    std::_Exit(0);
}

// line receives indexes from 0, so its result for i stands on line i + 1 of the text. The line
// numbers in the expected reports depend on this.
std::string Lines(int count, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < count; i++) {
        text += line(i) + "\n";
    }
    return text;
}

// open repeated count times around the middle, each closed by ")".
std::string Nested(const std::string& open, int count, const std::string& middle) {
    std::string text;
    for (int i = 0; i < count; i++) {
        text += open;
    }
    return text + middle + std::string(count, ')');
}

// Each case aims at one limit of the parser, and its report names the limit that should stop it.
// When a limit changes, the sizes here have to stay beyond it and the numbers in the report have
// to follow.
std::vector<HostileText> HostileTexts() {
    std::vector<HostileText> cases;
    // Found by the fuzz target (its seed "include_cycle"): b.h includes a.h, whose unclosed
    // angle include ends a.h and b.h and names b.h again, each time off the stack.
    cases.push_back({"include cycle off the stack",
                     std::string(".de\xf3ine f(a,bif 0\n#else\nINDdi&\n#include \"a.h\"\n"
                                 "#include <b.x\x85\x82\x96\xfc\x7f\x00\x00)\n\xc0"
                                 "e0al 7/2\n__LINE_FILE__\n",
                                 92),
                     {{"a.h", "#define A#B\xff\x0bidi&\n#include \"a.h\"\n#include <b.h\"\n B\n#if 0\nA\n"},
                      {"inc/b.h", "#define B A\n#include \"a.h\"\n"}},
                     "file a.h, line 2: more than 1024 includes in one text"});
    HostileText chain{"chain of includes", "#include \"f1.h\"\n", {}, "file f64.h, line 1: #include nested more than 64 deep"};
    // Every file includes the next one, up to f99.h. f64.h is the 64th file open inside main.txt,
    // so its own #include is the first to go past the depth of 64.
    for (int i = 1; i < 100; i++) {
        chain.files.push_back({"f" + std::to_string(i) + ".h", "#include \"f" + std::to_string(i + 1) + ".h\"\n"});
    }
    cases.push_back(chain);
    // Each level includes the next twice: 2^20 includes, none of them recursive.
    HostileText fan{"includes that double", "#include \"t0.h\"\n", {}, "more than 1024 includes in one text"};
    // The nesting never gets deeper than 21 files and no file includes itself, so neither the
    // depth limit nor the recursion check applies. The total number of includes has to stop it.
    for (int i = 0; i < 20; i++) {
        const std::string next = "#include \"t" + std::to_string(i + 1) + ".h\"\n";
        fan.files.push_back({"t" + std::to_string(i) + ".h", next + next});
    }
    fan.files.push_back({"t20.h", ""});
    cases.push_back(fan);
    cases.push_back({"a large file included over and over",
                     Lines(80, [](int) { return "#include \"big.h\""; }),
                     {{"big.h", "// " + std::string(1 << 20, 'x') + "\n"}},
                     "file main.txt, line 64: included files of one text pass 67108864 bytes"});
    // X6 stands for 16^6 tokens, each expansion of 16.
    cases.push_back({"defines that multiply",
                     "#define X0 x\n" + Lines(6, [](int k) {
                         std::string line = "#define X" + std::to_string(k + 1);
                         for (int i = 0; i < 16; i++) {
                             line += " X" + std::to_string(k);
                         }
                         return line;
                     }) + "X6\n",
                     {},
                     "file main.txt, line 8: define 'X.': the defines of one text expand to more than 1048576 tokens"});
    // Each expansion starts with the next define, so all of them wait on the token stack.
    cases.push_back({"expansions stacked on expansions",
                     Lines(6, [](int k) {
                         // P0 to P3 leave 4 * 16000 = 64000 tokens waiting on the stack while P4
                         // is expanded, and its 16001 more are refused. The limit thus has to look
                         // at what is already waiting and not just at the size of one define.
                         std::string line = "#define P" + std::to_string(k) + " P" + std::to_string(k + 1);
                         for (int i = 0; i < 16000; i++) {
                             line += " y";
                         }
                         return line;
                     }) + "P0\n",
                     {},
                     "file main.txt, line 7: define 'P4' expands to too many tokens"});
    // Eleven doublings make 2048 copies, a modest number of tokens, but at 1000 characters apiece
    // they hold 2048000 characters. The text has to be limited besides the token count.
    cases.push_back({"a define that doubles a long string",
                     "#define S \"" + std::string(1000, 's') + "\"\n#define D(x) x x\n" + Nested("D(", 11, "S") + "\n",
                     {},
                     "file main.txt, line 3: define 'D' expands to too much text"});
    // One M expands to 16 strings of 60000 characters, 960000 bytes. 80 of them come to 76800000,
    // which passes the limit for the whole text although each line alone is accepted.
    cases.push_back({"long strings expanded over and over",
                     "#define L \"" + std::string(60000, 'l') + "\"\n#define M L L L L L L L L L L L L L L L L\n" +
                         Lines(80, [](int) { return "M"; }),
                     {},
                     "define 'L': the defines of one text expand to more than 67108864 bytes"});
    // Names whose characters, weighted by position, sum alike: raising one character by one,
    // lowering the next by two and raising the third keeps the sum. A table chained by that sum
    // would hold them all in one chain, and the text would cost the square of its defines; it
    // reaches its own #error instead.
    cases.push_back({"defines whose names sum alike",
                     Lines(50000,
                           [](int n) {
                               int k[10];
                               // n is written in base 3 with ten digits. 3^10 is 59049, more than
                               // the 50000 names needed, so no two names are equal and no
                               // redefinition is reported.
                               for (int& digit : k) {
                                   digit = n % 3;
                                   n /= 3;
                               }
                               auto at = [&k](int i) { return i >= 0 && i < 10 ? k[i] : 0; };
                               std::string name;
                               for (int i = 0; i < 12; i++) {
                                   // A digit d at place i adds d to character i, takes 2d from the
                                   // next and adds d to the third, so the weighted sum does not
                                   // change. For n = 1 the name is "nkn" followed by nine times m.
                                   // The characters stay between i and q, so every name is valid;
                                   // ten digits reach over twelve characters.
                                   name += static_cast<char>('m' + at(i) - 2 * at(i - 1) + at(i - 2));
                               }
                               return "#define " + name + " 1";
                           }) +
                         "#error \"all defined\"\n",
                     {},
                     "file main.txt, line 50001: #error: all defined"});
    cases.push_back({"parameter lists opened by the line after",
                     Lines(20000, [](int i) { return "#define D" + std::to_string(i) + "("; }),
                     {},
                     "file main.txt, line 33: define 'D32' inside more than 32 parameter lists"});
    return cases;
}

TEST_F(ParserTest, HostileTextsEndWithAnErrorInBoundedTime) {
    for (const HostileText& c : HostileTexts()) {
        // The case passes only if the child exits by itself with 0 and its output contains the
        // report. A hang, ended by the alarm, and a crash fail it, and the remaining cases still
        // run.
        EXPECT_EXIT(ReadBoundedAndExit(c), testing::ExitedWithCode(0), c.report) << c.name;
    }
}

// Texts of a few megabytes built token by token: strings the lexer joins, strings from defines
// the parser joins, a string of escapes and a braced section; growing each in small steps would
// cost the square of its length, most of a minute for these.
[[noreturn]] void BuildLongTextsAndExit() {
    alarm(kBoundSeconds);
    // The length is that of the first token alone, so it equals the length of the whole joined
    // text only when every piece was joined into that token.
    auto firstToken = [](const std::string& text) {
        hxParser parser(kQuiet);
        EXPECT_TRUE(parser.loadMemory(text.c_str(), static_cast<int>(text.size()), "long.txt"));
        hxToken token;
        parser.ReadToken(&token);
        return token.Length();
    };
    std::string strings;
    std::string defined = "#define S \"abcd\"\n";
    std::string escapes = "\"";
    std::string braced = "{";
    for (int i = 0; i < 250000; i++) {
        strings += "\"abcd\" ";
        defined += "S ";
        escapes += "\\t\\t";
        braced += " ab";
    }
    escapes += "\"";
    braced += " }";
    hxParser parser(kQuiet);
    EXPECT_TRUE(parser.loadMemory(braced.c_str(), static_cast<int>(braced.size()), "braced.txt"));
    hxStr section;
    parser.ParseBracedSection(section);
    // Failed EXPECT checks in this child would not reach the parent, so the lengths are printed
    // for the parent to compare.
    std::fprintf(stderr, "strings %d, defined %d, escapes %d, braced %d\n", firstToken(strings), firstToken(defined),
                 firstToken(escapes), section.Length());
    std::fflush(stderr);
    std::_Exit(0);
}

// 250000 strings of 4 characters give 1000000, and two tabs per round give 500000. The braced
// section is rebuilt as "{", then 250000 times "ab " and finally "} ", which is 1 + 750000 + 2 =
// 750003.
TEST_F(ParserTest, LongTextsBuildInTimeLinearInTheirLength) {
    EXPECT_EXIT(BuildLongTextsAndExit(), testing::ExitedWithCode(0),
                "strings 1000000, defined 1000000, escapes 500000, braced 750003");
}

} // namespace
