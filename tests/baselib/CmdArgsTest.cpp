// hxCmdArgs: splitting with quoting, minus numbers and "$" variables, the two limits, joining, copies.
#include "baselib/Lib.h"
#include "baselib/containers/CmdArgs.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a command line becomes a list of arguments and how that list is joined, extended and
// copied. Split runs TokenizeString on a fresh hxCmdArgs and copies the arguments out, so the
// tables below can compare whole lists. Variables come from the shared TestCVars service, which
// the tests fill before splitting. Two limits apply throughout: 64 arguments, and 2048 bytes of
// text including the NUL of each argument.
std::vector<std::string> Split(const char* text, bool keepAsStrings = false, bool expandVariables = true) {
    hxCmdArgs args;
    args.TokenizeString(text, keepAsStrings, expandVariables);
    std::vector<std::string> v;
    for (int i = 0; i < args.Argc(); i++) v.push_back(args.Argv(i));
    return v;
}

using Words = std::vector<std::string>;

}  // namespace

TEST(CmdArgsTest, SplitsLikeTheConsole) {
    TestCVars().Set("two", "hello there");
    // keepAsStrings matters for "$two" written in one piece: it stays as text, while "$ two" with
    // a blank is expanded either way. An unset variable still takes up an argument, an empty one,
    // whereas a "$" at the end of the line gives none. A minus joins the number after it but
    // stands alone before other text.
    struct Case {
        const char* text;
        bool keepAsStrings;
        Words expected;
    } cases[] = {
        {"bind x \"say hello world\"", false, {"bind", "x", "say hello world"}},
        {"give health -25", false, {"give", "health", "-25"}},
        {"give health -25", true, {"give", "health", "-25"}},
        {"set a - b", false, {"set", "a", "-", "b"}},
        {"a=b", false, {"a", "=", "b"}},
        {"\"one\"\"two\"", false, {"one", "two"}},
        {"map maps/test.map // comment", false, {"map", "maps/test.map"}},
        {"connect 192.168.0.1:27666", false, {"connect", "192.168.0.1:27666"}},
        {"echo $ two", false, {"echo", "hello there"}},
        {"echo $two", false, {"echo", "hello there"}},
        {"echo $two", true, {"echo", "$two"}},
        {"echo $ two", true, {"echo", "hello there"}},
        {"echo $missing end", false, {"echo", "", "end"}},
        {"echo a $", false, {"echo", "a"}},
        {"", false, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.keepAsStrings), c.expected) << c.text;
    hxCmdArgs args;
    args.TokenizeString("stale", false);
    // Null text must clear the arguments left by the earlier call, not keep them.
    args.TokenizeString(nullptr, false);
    EXPECT_EQ(args.Argc(), 0);
}

// A quote left open runs to the end of the text instead of dropping the rest of the line.
TEST(CmdArgsTest, AnOpenQuoteRunsToTheEnd) {
    // Quotes pair up from the left, so in the third row only the last one is open, and the ";"
    // after it is plain text. A quote inside a comment opens nothing, and an empty quoted pair
    // still counts as an argument.
    const struct {
        const char* text;
        Words expected;
    } cases[] = {
        {"echo \"unterminated", {"echo", "unterminated"}},
        {"set si_name \"My server", {"set", "si_name", "My server"}},
        {"bind x \"say hi\" \"open ; end", {"bind", "x", "say hi", "open ; end"}},
        {"echo a // quoted \"comment", {"echo", "a"}},
        {"echo \"\"", {"echo", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.expected) << c.text;
}

// Which arguments the text wrote right after the one before: the lexer splits at punctuation,
// and a reader that shows the line (echo) needs to know where the user left no blank.
TEST(CmdArgsTest, JoinedArgumentsAreMarked) {
    TestCVars().Set("two", "hello there");
    // Argument 0 is the command. "echo a=b c = d" splits into echo, a, =, b, c, =, d, and only 2
    // and 3 follow without a gap. A comment or a tab counts as a gap, and an expanded variable is
    // placed by where its name stood in the line.
    const struct {
        const char* text;
        std::vector<int> joined;   // argument numbers
    } cases[] = {
        {"echo ====", {2}},
        {"echo a=b c = d", {2, 3}},
        {"echo hello, world", {2}},
        {"give health -25", {}},
        {"echo x-5", {2}},
        {"echo \"a b\"c \"d\"", {2}},
        {"echo $two! x", {2}},
        {"echo a /* gap */b", {}},
        {"echo\tb", {}},
    };
    for (const auto& c : cases) {
        hxCmdArgs args;
        // Starts with all bits set, so the comparison also shows that the mask is overwritten and
        // not merely added to.
        uint64_t joined = ~uint64_t{0};
        args.TokenizeString(c.text, false, true, &joined);
        uint64_t expected = 0;
        // Bit i stands for argument i, so {2, 3} gives binary 1100. The 64 bits just cover the
        // limit of 64 arguments.
        for (int i : c.joined) expected |= uint64_t{1} << i;
        EXPECT_EQ(joined, expected) << c.text;
    }
}

// Text from outside may ask that "$name" not be expanded; the console's own lines still are.
TEST(CmdArgsTest, VariablesCanBeLeftUnexpanded) {
    TestCVars().Set("rcon_password", "secret");
    // Unexpanded, the "$" and the name come back as two arguments, whether or not a blank stood
    // between them.
    EXPECT_EQ(Split("say $rcon_password", false, false), (Words{"say", "$", "rcon_password"}));
    EXPECT_EQ(Split("say $ rcon_password", true, false), (Words{"say", "$", "rcon_password"}));
    EXPECT_EQ(Split("say $rcon_password"), (Words{"say", "secret"}));

    // The service pointer is global, so it is put back below. The check in between is an EXPECT,
    // which doesn't leave the function on failure and so can't skip the restore.
    hxCVarSystem* saved = hxLib::cvarService;
    hxLib::cvarService = nullptr;
    EXPECT_EQ(Split("say $rcon_password"), (Words{"say", "<unknown>"}));
    hxLib::cvarService = saved;
}

TEST(CmdArgsTest, LimitsOfSixtyFourArgumentsAndTwoKilobytes) {
    std::string seventy;
    for (int i = 0; i < 70; i++) seventy += "w" + std::to_string(i) + " ";
    const Words words = Split(seventy.c_str());
    ASSERT_EQ(words.size(), 64u);
    EXPECT_EQ(words.back(), "w63");

    // 20 arguments of 100 letters and one of 27: exactly 2048 bytes with their NULs.
    std::string text;
    for (int i = 0; i < 20; i++) text += std::string(100, static_cast<char>('a' + i)) + " ";
    const std::string exact = text + std::string(27, 'z');
    EXPECT_EQ(Split(exact.c_str()).size(), 21u);
    // One letter more needs 29 bytes where 28 are free. Splitting ends there: "after" would have
    // fit into the free space but is dropped too.
    const std::string over = text + std::string(28, 'z') + " after";
    const Words cut = Split(over.c_str());
    ASSERT_EQ(cut.size(), 20u);
    EXPECT_EQ(cut.back(), std::string(100, 't'));

    // A variable's value counts against the same limit.
    TestCVars().Set("huge", std::string(4000, 'h'));
    // The 4000-letter value doesn't fit, and the word behind it is lost with it.
    EXPECT_EQ(Split("echo $huge tail"), (Words{"echo"}));
}

// Splitting says nothing, but tells its caller whether every token was kept.
TEST(CmdArgsTest, SplittingAnswersWhetherTextWasDropped) {
    std::string sixtyFour;
    for (int i = 0; i < 64; i++) sixtyFour += "w" + std::to_string(i) + " ";
    std::string text;
    for (int i = 0; i < 20; i++) text += std::string(100, static_cast<char>('a' + i)) + " ";
    TestCVars().Set("huge", std::string(4000, 'h'));
    // The answer is about tokens, not characters: blanks after the 64th argument lose nothing,
    // while a 65th word does. A token that is too long is left out whole, so argc counts only the
    // ones before it. A lone "$" gives no argument but isn't reported as dropped.
    const struct {
        std::string line;
        bool kept;
        int argc;
    } cases[] = {
        {"", true, 0},
        {"set a \"b c\"", true, 3},
        {sixtyFour, true, 64},
        {sixtyFour + "   ", true, 64},
        {sixtyFour + "w64", false, 64},
        {text + std::string(27, 'z'), true, 21},
        {text + std::string(28, 'z'), false, 20},
        {"set x \"" + std::string(3000, 'q') + "\"", false, 2},
        {"echo $huge", false, 1},
        {"echo $", true, 1},
    };
    for (const auto& c : cases) {
        // Some lines are thousands of characters long, so a failure shows the first 40 and the
        // length.
        SCOPED_TRACE(c.line.substr(0, 40) + " (" + std::to_string(c.line.size()) + ")");
        hxCmdArgs args;
        EXPECT_EQ(args.TokenizeString(c.line.c_str(), false), c.kept);
        EXPECT_EQ(args.Argc(), c.argc);
    }
    hxCmdArgs none;
    EXPECT_TRUE(none.TokenizeString(nullptr, false));
}

TEST(CmdArgsTest, ArgsJoinsAndQuotes) {
    hxCmdArgs args("cmd b c", false);
    EXPECT_STREQ(args.Args(), "b c");
    // The end index is inclusive and -1 means the last argument. A larger end is cut to the last
    // one, a negative start counts as 0, and a start past the end gives empty text, or just a pair
    // of quotes when quoting.
    EXPECT_STREQ(args.Args(1, -1, true), "\"b\" \"c\"");
    EXPECT_STREQ(args.Args(0, 1), "cmd b");
    EXPECT_STREQ(args.Args(1, 99), "b c");
    EXPECT_STREQ(args.Args(3, -1), "");
    EXPECT_STREQ(args.Args(3, -1, true), "\"\"");
    EXPECT_STREQ(args.Args(-4, 0), "cmd");
    // Becomes argument 3. Quoting doubles its backslash in the joined text; the stored argument
    // keeps a single one.
    args.AppendArg("a\\b");
    EXPECT_STREQ(args.Args(3, 3, true), "\"a\\\\b\"");
    EXPECT_STREQ(args.Args(3, 3), "a\\b");
    EXPECT_STREQ(args.Argv(-1), "");
    EXPECT_STREQ(args.Argv(args.Argc()), "");
    int count = 0;
    const char* const* v = args.GetArgs(&count);
    EXPECT_EQ(count, 4);
    EXPECT_STREQ(v[3], "a\\b");

    // Doubled backslashes and quotes overflow any command line: the result is cut in its buffer.
    hxCmdArgs full;
    // The arguments take 40 * 41 = 1640 bytes and fit. Quoted and escaped, each grows to 82
    // characters, which with 39 blanks makes 3319, more than the 2047 that come back.
    for (int i = 0; i < 40; i++) full.AppendArg(std::string(40, '\\').c_str());
    const std::string joined = full.Args(0, -1, true);
    EXPECT_EQ(joined.size(), 2047u);
    EXPECT_EQ(joined.substr(0, 3), "\"\\\\");
}

TEST(CmdArgsTest, AppendArgStaysWithinTheRecord) {
    hxCmdArgs args;
    args.AppendArg("first");
    args.AppendArg("");
    args.AppendArg("third");
    ASSERT_EQ(args.Argc(), 3);
    EXPECT_STREQ(args.Argv(0), "first");
    EXPECT_STREQ(args.Argv(1), "");
    EXPECT_STREQ(args.Argv(2), "third");

    // An over-long text is cut to the room left; then no room is left and nothing is added.
    const std::string big(3000, 'x');
    args.AppendArg(big.c_str());
    ASSERT_EQ(args.Argc(), 4);
    // The three earlier texts use 6 + 1 + 6 = 13 bytes with their NULs, and one more byte goes to
    // this argument's own NUL.
    EXPECT_EQ(strlen(args.Argv(3)), 2048u - 13 - 1);
    // Forgets earlier warnings, so the count below belongs to the next append alone.
    TestCommon().Clear();
    args.AppendArg("more");
    EXPECT_EQ(args.Argc(), 4);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "hxStr::Copynz: destsize < 1");
    args.AppendArg(nullptr);
    EXPECT_EQ(args.Argc(), 4);

    hxCmdArgs many;
    // 70 one-letter texts need only 140 bytes, so here it is the argument limit that stops the
    // appending.
    for (int i = 0; i < 70; i++) many.AppendArg("a");
    EXPECT_EQ(many.Argc(), 64);
}

TEST(CmdArgsTest, CopyOwnsItsTexts) {
    auto* source = new hxCmdArgs("say \"hello there\" now", false);
    hxCmdArgs copy;
    copy = *source;
    // Rewriting and then deleting the source exposes a copy whose argument pointers still lead
    // into the source's buffer.
    source->TokenizeString("other words entirely", false);
    delete source;
    ASSERT_EQ(copy.Argc(), 3);
    EXPECT_STREQ(copy.Argv(1), "hello there");
    EXPECT_STREQ(copy.Args(), "hello there now");
    // The copy constructor is checked as well as assignment, again by changing the object it was
    // copied from.
    hxCmdArgs second(copy);
    copy.TokenizeString("x", false);
    EXPECT_STREQ(second.Argv(2), "now");
}
