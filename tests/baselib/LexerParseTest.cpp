// hxLexer parse operations: their results, messages and the three ways of stepping back.
#include "baselib/text/Lexer.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Runs the lexer's parse calls over short in-memory texts and checks results, leftover tokens and
// message texts. One lexer serves a whole test: Load swaps in a new text, parse calls then step
// through it in order, and Next shows which token a call left behind. Messages collect in the
// shared TestCommon object and grow over a test until it is cleared, so LastError looks at the
// newest one while warning checks go by index. A reported error normally surfaces as an
// hxException; a flag or an error pointer turns it into a warning.
class LexerParseTest : public testing::Test {
protected:
    void SetUp() override { TestCommon().Clear(); }
    // The old source has to be freed first, because LoadMemory raises an error while a script is
    // loaded. Flags are set on every load, so those of an earlier text don't carry over. The lexer
    // reads straight from the caller's buffer, so the text must outlive its use; the callers pass
    // string literals.
    void Load(const char* text, uint32_t flags = 0) {
        lex.FreeSource();
        lex.SetFlags(flags);
        lex.LoadMemory(text, static_cast<int32_t>(std::strlen(text)), "p", 1);
    }
    std::string LastError() { return TestCommon().errors.empty() ? "" : TestCommon().errors.back(); }
    // The marker "<end>" keeps the end of the text apart from a token whose text is empty.
    std::string Next() {
        hxToken t;
        return lex.ReadToken(&t) ? std::string(t.Text()) : std::string("<end>");
    }
    hxLexer lex;
};

}  // namespace

TEST_F(LexerParseTest, RequireAndExpect) {
    Load("( x");
    EXPECT_TRUE(lex.RequireString("("));
    // The failing call still consumes "x". The next call therefore meets the end of the text and
    // gives the other message, "couldn't find" instead of "but found".
    EXPECT_THROW(lex.RequireString("y"), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: expected 'y' but found 'x'");
    EXPECT_THROW(lex.RequireString("("), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: couldn't find expected '('");

    hxToken t;
    Load("");
    EXPECT_THROW(lex.ExpectAnyToken(&t), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: couldn't read expected token");

    // For numbers the subtype is a set of bits that must all be present: "1.5" satisfies
    // NUMBER_FLOAT, 0 asks for nothing, and the octal and decimal pair fails for want of octal.
    // For punctuation it is one exact id, and -1 gets a message of its own.
    struct Case {
        const char* text;
        int32_t type, subtype;
        const char* message;   // null: accepted
    } cases[] = {
        {"0x10", TOKEN_NUMBER, NUMBER_DECIMAL | NUMBER_INTEGER, "expected decimal integer but found '0x10'"},
        {"12", TOKEN_NUMBER, NUMBER_HEX | NUMBER_UNSIGNED | NUMBER_LONG | NUMBER_INTEGER,
         "expected hex unsigned long integer but found '12'"},
        {"1.5", TOKEN_NUMBER, NUMBER_OCTAL | NUMBER_DECIMAL, "expected octal but found '1.5'"},
        {"1.5", TOKEN_NUMBER, NUMBER_FLOAT, nullptr},
        {"7", TOKEN_NUMBER, 0, nullptr},
        {"abc", TOKEN_NUMBER, 0, "expected a number but found 'abc'"},
        {"abc", 9, 0, "expected a unknown type but found 'abc'"},
        {"\"s\"", TOKEN_NAME, 0, "expected a name but found 's'"},
        {"{", TOKEN_PUNCTUATION, PUNCT_OPEN_BRACE, nullptr},
        {"{", TOKEN_PUNCTUATION, PUNCT_CLOSE_BRACE, "expected '}' but found '{'"},
        {"{", TOKEN_PUNCTUATION, -1, "BUG: wrong punctuation subtype"},
        {"s", TOKEN_NAME, 12345, nullptr},   // other types need no subtype test
    };
    for (const Case& c : cases) {
        // Loaded afresh for each row, since the call under test uses up the token whether or not
        // it accepts it.
        Load(c.text);
        if (c.message) {
            EXPECT_THROW(lex.ExpectTokenType(c.type, c.subtype, &t), hxException) << c.text;
            EXPECT_EQ(LastError(), std::string("file p, line 1: ") + c.message);
        } else {
            EXPECT_TRUE(lex.ExpectTokenType(c.type, c.subtype, &t)) << c.text;
        }
    }
}

TEST_F(LexerParseTest, TryAndSkip) {
    hxToken t;
    Load("a b c");
    EXPECT_FALSE(lex.TryString("b"));   // unread
    EXPECT_TRUE(lex.TryString("a"));
    // A refused type costs nothing: "b" is still there for the next line to read as a name.
    EXPECT_FALSE(lex.TryTokenType(TOKEN_NUMBER, 0, &t));   // stepped back
    EXPECT_TRUE(lex.TryTokenType(TOKEN_NAME, 0, &t));
    EXPECT_EQ(t, "b");
    EXPECT_EQ(Next(), "c");

    Load("x y ; z");
    // Skips "x", "y" and the ";" itself. The second call finds no further ";" and runs to the end,
    // hence false.
    EXPECT_TRUE(lex.SkipPastString(";"));
    EXPECT_EQ(Next(), "z");
    EXPECT_FALSE(lex.SkipPastString(";"));

    Load("a b\nc d\ne");
    // Skipping stops at the first token that lies on a later line and leaves it unread, so "c"
    // comes next.
    EXPECT_TRUE(lex.SkipRestOfLine());
    EXPECT_EQ(Next(), "c");
    EXPECT_TRUE(lex.SkipRestOfLine());
    EXPECT_EQ(Next(), "e");
    EXPECT_FALSE(lex.SkipRestOfLine());   // the last line

    Load("a b\nc");
    EXPECT_TRUE(lex.ReadTokenSameLine(&t));
    EXPECT_TRUE(lex.ReadTokenSameLine(&t));
    // "c" lies on the next line, so it stays unread and t is emptied rather than keeping "b". At
    // the end of the text the result is false as well.
    EXPECT_FALSE(lex.ReadTokenSameLine(&t));
    EXPECT_EQ(t.Length(), 0);
    EXPECT_EQ(Next(), "c");
    EXPECT_FALSE(lex.ReadTokenSameLine(&t));

    Load("{ a { b } c } d");
    EXPECT_TRUE(lex.SkipBracedSection());
    EXPECT_EQ(Next(), "d");
    Load("a { } } x");
    EXPECT_TRUE(lex.SkipBracedSection());   // a first token other than "{" is consumed alone
    // With false the opening brace counts as already read, so depth starts at 1: "{" makes 2, the
    // first "}" 1 and the second 0, leaving "x".
    EXPECT_TRUE(lex.SkipBracedSection(false));
    EXPECT_EQ(Next(), "x");
    Load("{ a");
    EXPECT_FALSE(lex.SkipBracedSection());
}

TEST_F(LexerParseTest, Lines) {
    hxStr s;
    Load("a \"b c\" 1.5\nnext");
    // The line is rebuilt from token texts joined by single blanks, so quotes and original spacing
    // are lost.
    EXPECT_STREQ(lex.ReadLineAsText(s), "a b c 1.5");
    EXPECT_STREQ(lex.ReadLineAsText(s), "");   // at the last token of a line
    EXPECT_EQ(Next(), "next");
    Load("\"\" x \"\"\nnext");
    EXPECT_STREQ(lex.ReadLineAsText(s), " x ");   // empty strings are joined by blanks too

    // This call works on raw characters, not tokens. The control byte, the tab and 0xE9 turn into
    // blanks and the ends are trimmed: blank, control byte and blank give the three blanks after
    // "rest".
    Load("key   rest \x01 of\tline \xE9  \nnext");
    EXPECT_EQ(Next(), "key");
    s = "";
    EXPECT_STREQ(lex.ReadRestOfLine(s), "rest   of line");
    hxToken t;
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "next");
    EXPECT_EQ(t.line, 2);   // the line feed is counted once
    Load("a\nb");
    Next();
    // Starts with a non-empty string to show that an empty rest of line leaves the string as it
    // was.
    s = "x";
    EXPECT_STREQ(lex.ReadRestOfLine(s), "x");
}

TEST_F(LexerParseTest, BracedSections) {
    hxStr s;
    Load("{ a \"q r\"\n  b {\n c } } tail");
    // The section is rebuilt from tokens: strings get their quotes back, a blank follows each
    // token after the first brace, and a token on a new line is preceded by "\r\n". Hence the
    // blank at the very end.
    EXPECT_STREQ(lex.ParseBracedSection(s), "{a \"q r\" \r\nb { \r\nc } } ");
    EXPECT_EQ(Next(), "tail");

    Load("{ a");
    EXPECT_THROW(lex.ParseBracedSection(s), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: missing closing brace");
    Load("x");
    EXPECT_THROW(lex.ParseBracedSection(s), hxException);

    Load("{ a\n    b {\n  c\n  }\n} tail");
    // With a tab count, leading white space is replaced by tabs for the nesting depth. Starting
    // from 0, "b" gets none, "c" inside the inner brace gets one, and the closing braces get none.
    // Without the argument the text comes back unchanged, as the next load shows.
    EXPECT_STREQ(lex.ParseBracedSectionExact(s, 0), "{ a\nb {\n\tc\n}\n}");
    EXPECT_EQ(Next(), "tail");
    EXPECT_EQ(lex.GetLineNum(), 5);
    Load("{ a\n    b }");
    EXPECT_STREQ(lex.ParseBracedSectionExact(s), "{ a\n    b }");
    Load("{ a { b");
    EXPECT_STREQ(lex.ParseBracedSectionExact(s), "{ a { b");   // ends at the end of the text
}

TEST_F(LexerParseTest, Numbers) {
    Load("- 5 7 2.7 -x");
    EXPECT_EQ(lex.ParseInt(), -5);
    EXPECT_EQ(lex.ParseInt(), 7);
    // A plain float is accepted and cut to 2 without a message. After a minus sign the rule is
    // stricter: "- 2.5" further down is refused because an integer token is required there.
    EXPECT_EQ(lex.ParseInt(), 2);
    EXPECT_TRUE(TestCommon().errors.empty());
    EXPECT_THROW(lex.ParseInt(), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: expected a number but found 'x'");
    Load("name");
    EXPECT_THROW(lex.ParseInt(), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: expected integer value, found 'name'");
    Load("");
    EXPECT_THROW(lex.ParseInt(), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: couldn't read expected integer");
    Load("-2147483648 - 2.5");
    EXPECT_EQ(lex.ParseInt(), INT32_MIN);   // the negation wraps, no overflow
    EXPECT_THROW(lex.ParseInt(), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: expected integer but found '2.5'");

    Load("1 0 x");
    EXPECT_TRUE(lex.ParseBool());
    EXPECT_FALSE(lex.ParseBool());
    // With errors as warnings nothing is thrown: the call reports twice and falls back to false.
    Load("x", LEXF_ERRORS_AS_WARNINGS);
    EXPECT_FALSE(lex.ParseBool());
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_EQ(TestCommon().warnings[1], "file p, line 1: couldn't read expected boolean");

    Load("1.5 - 0.25 3 -7 1e40");
    EXPECT_EQ(lex.ParseFloat(), 1.5f);
    EXPECT_EQ(lex.ParseFloat(), -0.25f);
    EXPECT_EQ(lex.ParseFloat(), 3.0f);
    EXPECT_EQ(lex.ParseFloat(), -7.0f);
    // 1e40 is beyond the range of a float, so the result is infinity, not an error.
    EXPECT_TRUE(std::isinf(lex.ParseFloat()));

    TestCommon().Clear();
    bool error = false;
    Load("name");
    // Passing a flag turns the failure into a warning and a result of 0. The call consumes "name",
    // which is why the second one reports a missing number instead.
    EXPECT_EQ(lex.ParseFloat(&error), 0.0f);
    EXPECT_TRUE(error);
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "file p, line 1: expected float value, found 'name'");
    EXPECT_EQ(lex.ParseFloat(&error), 0.0f);
    EXPECT_EQ(TestCommon().warnings[1], "file p, line 1: couldn't read expected floating point number");
    Load("4");
    EXPECT_EQ(lex.ParseFloat(&error), 4.0f);
    // The flag was still true from the failed calls, so this proves that a good parse clears it.
    EXPECT_FALSE(error);
    Load("- x");
    EXPECT_THROW(lex.ParseFloat(&error), hxException);   // after a minus: an error even with the flag
}

TEST_F(LexerParseTest, FloatGroups) {
    float v[12] = {};
    Load("( 1 -2 3.5 )");
    EXPECT_TRUE(lex.ParseFloatArray(3, v));
    EXPECT_EQ(v[1], -2.0f);
    EXPECT_EQ(v[2], 3.5f);

    Load("( 1 2 ) x");
    // The first argument is the most values accepted, not the number required. The result is the
    // count read, and the ")" is consumed even when the list is full.
    EXPECT_EQ(lex.ParseFloatList(4, v), 2);
    EXPECT_EQ(Next(), "x");   // the ")" was consumed
    Load("( 1 2 3 4 ) x");
    EXPECT_EQ(lex.ParseFloatList(4, v), 4);
    EXPECT_EQ(Next(), "x");
    Load("( ) x");
    EXPECT_EQ(lex.ParseFloatList(0, v), 0);
    EXPECT_EQ(Next(), "x");
    Load("( 1 2");
    // Without a closing ")" the result is 0, although two values were read.
    EXPECT_EQ(lex.ParseFloatList(4, v), 0);

    Load("( ( 1 2 ) ( 3 4 ) ( 5 6 ) )");
    // Values are stored row after row with the innermost group running fastest, so the last number
    // of the third pair lands in v[5].
    EXPECT_TRUE(lex.ParseFloatMatrix(3, 2, v));
    EXPECT_EQ(v[5], 6.0f);
    Load("( ( ( 1 2 ) ( 3 4 ) ) ( ( 5 6 ) ( 7 8 ) ) )");
    EXPECT_TRUE(lex.ParseFloatMatrix3(2, 2, 2, v));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], static_cast<float>(i + 1));

    Load("( 1 2 ]");
    EXPECT_THROW(lex.ParseFloatArray(2, v), hxException);
    EXPECT_EQ(LastError(), "file p, line 1: expected ')' but found ']'");

    // The descriptors repeat for each record. In this test the 0x80 field keeps the bit pattern of
    // a float and the 0 field an integer, so words alternate float, integer, float, integer.
    int32_t descriptors[2] = {0x80, 0};
    uint32_t words[4] = {};
    Load("0.5 7 -1.5 -3");
    lex.ParseRecords(2, descriptors, 2, words);
    EXPECT_EQ(words[0], std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(words[1], 7u);
    EXPECT_EQ(words[2], std::bit_cast<uint32_t>(-1.5f));
    EXPECT_EQ(static_cast<int32_t>(words[3]), -3);
}
