// hxLexer: token types, comments, joining, escapes, numbers, punctuation and line counts, the
// messages for malformed text, and reading that never passes the end of a memory text.
#include "baselib/text/Lexer.h"
#include "framework/files/FileSystem.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks how the lexer splits text into tokens and what it reports on malformed text. Tests that
// look only at results go through Lex, which reads a text to its end and returns Tok copies, and
// Texts joins those with "|" so that one comparison covers both the split and the contents. Tests
// of unreading, offsets, loading and files drive an hxLexer directly. Messages arrive in the
// shared TestCommon object and files in the shared TestFileSystem, so both are cleared before
// their contents are judged. An error throws out of Lex unless a flag suppresses it or turns it
// into a warning.
struct Tok {
    int32_t type;
    std::string text;
    int32_t subtype;
    int32_t line;
    int32_t linesCrossed;
};

// Every token of the text; the text is copied into a buffer of exactly its length, with no
// NUL after it, so the sanitizer catches any read past the end.
std::vector<Tok> Lex(const std::string& text, uint32_t flags = 0, bool* ok = nullptr) {
    // For an empty text this vector may hand out a null pointer with length 0, which the lexer has
    // to accept as a text without tokens.
    std::vector<char> exact(text.begin(), text.end());
    hxLexer lex(exact.data(), static_cast<int32_t>(exact.size()), "test", flags);
    std::vector<Tok> out;
    hxToken t;
    while (lex.ReadToken(&t)) {
        // Copied by length, not up to the first NUL, because an escape such as \0 can put a zero
        // byte inside a token.
        out.push_back({t.type, std::string(t.Text(), static_cast<size_t>(t.Length())), t.subtype, t.line, t.linesCrossed});
    }
    // Reached only when reading ends without an exception; otherwise the caller's value stays as
    // it was. It is therefore of use together with a flag that stops errors from throwing.
    if (ok) *ok = !lex.HadError();
    return out;
}

std::string Texts(const std::vector<Tok>& toks) {
    std::string s;
    for (const Tok& t : toks) s += (s.empty() ? "" : "|") + t.text;
    return s;
}

class LexerTest : public testing::Test {
protected:
    // The message lists outlive a test, so old entries would upset the checks for counts,
    // emptiness and the first warning.
    void SetUp() override { TestCommon().Clear(); }
    // The one message of the last run, through the error banner.
    std::string LastError() { return TestCommon().errors.empty() ? "" : TestCommon().errors.back(); }
};

}  // namespace

TEST_F(LexerTest, EmptyAndCommentOnlyTextsYieldNothing) {
    // An unclosed block comment counts as white space up to the end of the text and is no error.
    // The lone slash is the one text here that gives a token.
    const char* texts[] = {"", "   \n\t ", "// only a comment", "/* open comment", "/* a */ // b\n", "/"};
    for (const char* text : texts) {
        std::vector<Tok> toks = Lex(text);
        if (std::strcmp(text, "/") == 0) {
            ASSERT_EQ(toks.size(), 1u);   // a lone slash is punctuation
            EXPECT_EQ(toks[0].subtype, PUNCT_SLASH);
        } else {
            EXPECT_TRUE(toks.empty()) << text;
        }
    }
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(LexerTest, CommentsAndLineCounts) {
    std::vector<Tok> toks = Lex("a // one\nb/* x\n y */c\n\n/**/d");
    ASSERT_EQ(Texts(toks), "a|b|c|d");
    EXPECT_EQ(toks[1].line, 2);
    EXPECT_EQ(toks[1].linesCrossed, 1);
    EXPECT_EQ(toks[2].line, 3);   // the block comment's line feed counts
    EXPECT_EQ(toks[2].linesCrossed, 1);
    EXPECT_EQ(toks[3].line, 5);
    EXPECT_EQ(toks[3].linesCrossed, 2);

    toks = Lex("/* a /* b */ c");
    EXPECT_EQ(Texts(toks), "c");
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "file test, line 1: nested comment");
}

TEST_F(LexerTest, TokenTypesAndSubtypes) {
    std::vector<Tok> toks = Lex("name _x9 \"str\" 'c' 42 ;");
    ASSERT_EQ(toks.size(), 6u);
    EXPECT_EQ(toks[0].type, TOKEN_NAME);
    // The subtype depends on the type: length for names and strings, character code for literals,
    // flag bits for numbers and an id for punctuation.
    EXPECT_EQ(toks[0].subtype, 4);
    EXPECT_EQ(toks[1].type, TOKEN_NAME);
    EXPECT_EQ(toks[2].type, TOKEN_STRING);
    EXPECT_EQ(toks[2].text, "str");
    EXPECT_EQ(toks[2].subtype, 3);
    EXPECT_EQ(toks[3].type, TOKEN_LITERAL);
    EXPECT_EQ(toks[3].subtype, 'c');
    EXPECT_EQ(toks[4].type, TOKEN_NUMBER);
    EXPECT_EQ(toks[5].type, TOKEN_PUNCTUATION);
    EXPECT_EQ(toks[5].subtype, PUNCT_SEMICOLON);

    toks = Lex("\xBF\xE9t\xA1");   // 0xBF and 0xE9 are letters, 0xA1 punctuation
    ASSERT_EQ(toks.size(), 2u);
    EXPECT_EQ(toks[0].type, TOKEN_NAME);
    EXPECT_EQ(toks[0].text, "\xBF\xE9t");
    EXPECT_EQ(toks[1].subtype, PUNCT_INVERTED_BANG);

    toks = Lex("'\xE9'");
    // 0xE9 is 233, and as a signed byte 233 - 256 = -23.
    EXPECT_EQ(toks[0].subtype, -23);   // the first character as a signed byte
}

TEST_F(LexerTest, PunctuationLongestFirst) {
    // The longest entry that fits wins. ">>>" gives ">>" and ">", since ">>=" doesn't match, and
    // ".." falls apart into two dots because no entry has exactly two.
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {">>=", ">>="}, {">>>", ">>|>"}, {"...", "..."}, {"..", ".|."}, {"a->b", "a|->|b"},
        {"x::y", "x|::|y"}, {"<<=<=<", "<<=|<=|<"}, {"&&&", "&&|&"}, {"!==", "!=|="}, {"^=^", "^=|^"},
        {"#$##", "#|$|##"}, {"\\", "\\"},
    };
    for (const Case& c : cases) EXPECT_EQ(Texts(Lex(c.text)), c.tokens) << c.text;
    EXPECT_EQ(Lex(">>=")[0].subtype, PUNCT_SHIFT_RIGHT_EQUALS);
    EXPECT_EQ(Lex("]")[0].subtype, PUNCT_CLOSE_BRACKET);
}

TEST_F(LexerTest, StringJoiningAndItsFlags) {
    std::vector<Tok> toks = Lex("\"abc\"\n  \"def\" x");
    ASSERT_EQ(Texts(toks), "abcdef|x");
    // The subtype is the length of the joined text, 3 + 3, not that of the first piece.
    EXPECT_EQ(toks[0].subtype, 6);
    EXPECT_EQ(toks[1].line, 2);   // the line feed inside the joined gap counts

    EXPECT_EQ(Texts(Lex("\"a\" /* c */ // d\n \"b\"")), "ab");
    EXPECT_EQ(Texts(Lex("\"a\" 'b'")), "a|b");   // different quotes never join
    EXPECT_EQ(Texts(Lex("'a' 'b'", LEXF_LONG_LITERALS)), "ab");
    EXPECT_EQ(Texts(Lex("\"abc\"\n\"def\"", LEXF_NO_STRING_JOINING)), "abc|def");

    // With both flags set, strings join only across a backslash. "ab" and "cd" have one between
    // them and merge, while "ef" follows after a mere blank and stays separate.
    const uint32_t bs = LEXF_NO_STRING_JOINING | LEXF_BACKSLASH_JOINING;
    EXPECT_EQ(Texts(Lex("\"ab\" \\\n \"cd\" \"ef\"", bs)), "abcd|ef");
    // Looking for the backslash means reading ahead. When there is none the lexer must step back,
    // or "x" would be lost.
    EXPECT_EQ(Texts(Lex("\"ab\" x", bs)), "ab|x");
    EXPECT_EQ(Texts(Lex("\"ab\"", bs)), "ab");
    EXPECT_THROW(Lex("\"ab\" \\ x", bs), hxException);
    EXPECT_EQ(LastError(), "file test, line 1: expecting string after '' terminated line");
    // A backslash at the very end is an error too, as no string can follow it.
    EXPECT_THROW(Lex("\"ab\" \\", bs), hxException);
}

TEST_F(LexerTest, EscapesAndBackslashes) {
    // Numeric escapes without an x are decimal: \65 is "A". A character that comes out as a
    // backslash is stored as "/", also when written as \x5c or \92. Hex digits run on past f, so g
    // counts as 16 and \xg gives the byte 0x10.
    struct Case {
        const char* text;
        std::string value;
    } cases[] = {
        {"\"a\\\\b\"", "a/b"},      {"\"\\n\\r\\t\\v\\b\\f\\a\"", "\n\r\t\v\b\f\a"},
        {"\"\\'\\\"\\?\"", "'\"?"}, {"\"\\x41\"", "A"},
        {"\"\\65\"", "A"},          {"\"\\xg\"", std::string(1, '\x10')},
        {"\"\\x5c\"", "/"},         {"\"\\92\"", "/"},
        {"\"a\\0b\"", std::string("a\0b", 3)}, {"\"\\x00\"", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        std::vector<Tok> toks = Lex(c.text);
        ASSERT_EQ(toks.size(), 1u) << c.text;
        EXPECT_EQ(toks[0].text, c.value) << c.text;
        // Embedded zero bytes count towards the length, so the text made from a\0b has subtype 3.
        EXPECT_EQ(toks[0].subtype, static_cast<int32_t>(c.value.size())) << c.text;
    }
    EXPECT_TRUE(TestCommon().warnings.empty());

    std::vector<Tok> toks = Lex("\"\\300\"");
    // 300 doesn't fit in a byte, so it is held at 255 and a warning is given; reading goes on.
    EXPECT_EQ(toks[0].text, "\xFF");
    toks = Lex("\"\\xffffffffffffff1\"");   // saturates instead of wrapping below 256
    EXPECT_EQ(toks[0].text, "\xFF");
    ASSERT_EQ(TestCommon().warnings.size(), 2u);
    EXPECT_EQ(TestCommon().warnings[0], "file test, line 1: too large value in escape character");

    // Even without escapes a backslash in a string is stored as "/".
    EXPECT_EQ(Lex("\"a\\b\"", LEXF_NO_ESCAPES)[0].text, "a/b");
    EXPECT_EQ(Lex("\"a\\\"", LEXF_NO_ESCAPES)[0].text, "a/");   // the backslash cannot escape the quote

    EXPECT_THROW(Lex("\"\\q\""), hxException);
    EXPECT_EQ(LastError(), "file test, line 1: unknown escape char");
    // As a warning, reading goes on with a zero byte and the character read as it is.
    toks = Lex("\"\\q\"", LEXF_ERRORS_AS_WARNINGS);
    ASSERT_EQ(toks.size(), 1u);
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the expected
    // string at once.
    EXPECT_EQ(toks[0].text, std::string("\0q", 2));
}

TEST_F(LexerTest, LiteralLengthWarning) {
    // The length is only worth a warning: the two-character literal is still delivered whole.
    EXPECT_EQ(Lex("'ab'")[0].text, "ab");
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "file test, line 1: literal is not one character long");
    TestCommon().Clear();
    Lex("'ab'", LEXF_LONG_LITERALS);
    Lex("'ab'", LEXF_SUPPRESS_WARNINGS);
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(LexerTest, Numbers) {
    // The flag sets shared by the rows below. NUMBER_DOUBLE is part of dbl, so the XOR in the
    // table takes it out before the single or extended flag goes in.
    const int32_t dec = NUMBER_DECIMAL | NUMBER_INTEGER;
    const int32_t oct = NUMBER_OCTAL | NUMBER_INTEGER;
    const int32_t dbl = NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_DOUBLE;
    // Suffix letters set flags but are left out of the text, and at most two are taken: "10uuu"
    // leaves one "u" behind. "08" splits because 8 is no octal digit, and "1E5" because only a
    // small e starts an exponent. A colon after an address sets the port flag even when no digits
    // follow.
    struct Case {
        const char* text;
        const char* tokens;
        int32_t subtype;   // of the first token
        uint32_t flags;
    } cases[] = {
        {"0", "0", oct, 0},
        {"017", "017", oct, 0},
        {"08", "0|8", oct, 0},
        {"0x1F", "0x1F", NUMBER_HEX | NUMBER_INTEGER, 0},
        {"0Xab", "0Xab", NUMBER_HEX | NUMBER_INTEGER, 0},
        {"0b101", "0b101", NUMBER_BINARY | NUMBER_INTEGER, 0},
        {"123", "123", dec, 0},
        {".5", ".5", dbl, 0},
        {"1.", "1.", dbl, 0},
        {"0.5", "0.5", dbl, 0},
        {"1e5", "1e5", dbl, 0},
        {"2.5e-2", "2.5e-2", dbl, 0},
        {"1E5", "1|E5", dec, 0},
        {"2.5f", "2.5", (dbl ^ NUMBER_DOUBLE) | NUMBER_SINGLE, 0},
        {"2.5L", "2.5", (dbl ^ NUMBER_DOUBLE) | NUMBER_EXTENDED, 0},
        {"10ul", "10", dec | NUMBER_LONG | NUMBER_UNSIGNED, 0},
        {"10LU", "10", dec | NUMBER_LONG | NUMBER_UNSIGNED, 0},
        {"10uuu", "10|u", dec | NUMBER_UNSIGNED, 0},
        {"0x10u", "0x10", NUMBER_HEX | NUMBER_INTEGER | NUMBER_UNSIGNED, 0},
        {"123abc", "123|abc", dec, 0},
        {"123abc", "123abc", 6, LEXF_NUMBER_NAMES},
        {"1.#INF", "1.#INF", dbl | NUMBER_INFINITE, LEXF_FLOAT_SPECIALS},
        {"1.#IND", "1.#IND", dbl | NUMBER_INDEFINITE, LEXF_FLOAT_SPECIALS},
        {"1.#QNAN0", "1.#QNAN0", dbl | NUMBER_NAN, LEXF_FLOAT_SPECIALS},
        {"1.#SNAN", "1.#SNAN", dbl | NUMBER_NAN, LEXF_FLOAT_SPECIALS},
        {"1.#NAN", "1.#NAN", dbl | NUMBER_NAN, LEXF_FLOAT_SPECIALS},
        {"1.#AB", "1.#AB", dbl, LEXF_FLOAT_SPECIALS},   // the text ends inside the special
        {"1.2.3.4", "1.2.3.4", NUMBER_IP_ADDRESS, LEXF_IP_ADDRESSES},
        {"10.0.0.1:1234", "10.0.0.1:1234", NUMBER_IP_ADDRESS | NUMBER_IP_PORT, LEXF_IP_ADDRESSES},
        {"10.0.0.1:", "10.0.0.1:", NUMBER_IP_ADDRESS | NUMBER_IP_PORT, LEXF_IP_ADDRESSES},
    };
    for (const Case& c : cases) {
        std::vector<Tok> toks = Lex(c.text, c.flags);
        EXPECT_EQ(Texts(toks), c.tokens) << c.text;
        // Must stop the test here, as the next checks read the first element.
        ASSERT_FALSE(toks.empty()) << c.text;
        EXPECT_EQ(toks[0].subtype, c.subtype) << c.text;
        // 6 is the length of "123abc", the one row read as a name, and so serves as its mark. A
        // new name row of another length would need a different test here.
        EXPECT_EQ(toks[0].type, c.subtype == 6 ? TOKEN_NAME : TOKEN_NUMBER) << c.text;
    }
    EXPECT_TRUE(TestCommon().errors.empty());
}

TEST_F(LexerTest, MalformedTextIsReported) {
    // The address rows fail with two dots and with four. A string cut off right after a backslash
    // is reported as a bad escape, not as a missing quote.
    struct Case {
        const char* text;
        uint32_t flags;
        const char* message;
    } cases[] = {
        {"\"abc", 0, "missing trailing quote"},
        {"'a", 0, "missing trailing quote"},
        {"\"ab\ncd\"", 0, "newline inside string"},
        {"\"ab\\", 0, "unknown escape char"},
        {"1.2.3", 0, "more than one dot in number"},
        {"1.2.3", LEXF_IP_ADDRESSES, "ip address should have three dots"},
        {"1.2.3.4.5", LEXF_IP_ADDRESSES, "ip address should have three dots"},
        {"1.#INF", 0, "parsed 1.#INF"},
        {"@", 0, "unknown punctuation @"},
        {"\x01", 0, nullptr},   // a control byte is white space
    };
    // Each malformed text runs in three modes: throwing, suppressed, and turned into warnings. The
    // message text has to be the same in the first and the last.
    for (const Case& c : cases) {
        TestCommon().Clear();
        if (!c.message) {
            EXPECT_TRUE(Lex(c.text, c.flags).empty());
            EXPECT_TRUE(TestCommon().errors.empty());
            continue;
        }
        EXPECT_THROW(Lex(c.text, c.flags), hxException) << c.text;
        EXPECT_EQ(LastError(), std::string("file test, line 1: ") + c.message) << c.text;

        // Suppressed: nothing reported, the error flag set, no crash.
        TestCommon().Clear();
        // Starts as true so that the check below proves Lex has written to it.
        bool ok = true;
        Lex(c.text, c.flags | LEXF_SUPPRESS_ERRORS, &ok);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_TRUE(TestCommon().errors.empty());
        // A suppressed error must not come back as a warning either.
        EXPECT_TRUE(TestCommon().warnings.empty()) << c.text;

        Lex(c.text, c.flags | LEXF_ERRORS_AS_WARNINGS);
        ASSERT_FALSE(TestCommon().warnings.empty()) << c.text;
        // Reading goes on after a warning and may add more, so only the first one is compared.
        EXPECT_EQ(TestCommon().warnings[0], std::string("file test, line 1: ") + c.message);
    }
}

TEST_F(LexerTest, ErrorCarriesTheLine) {
    EXPECT_THROW(Lex("a\nb\n\n  @"), hxException);
    EXPECT_EQ(LastError(), "file test, line 4: unknown punctuation @");
}

TEST_F(LexerTest, PathNamesAndWordsOnly) {
    EXPECT_EQ(Texts(Lex("../maps/x.map", LEXF_PATH_NAMES)), "../maps/x.map");
    // In path mode backslashes are stored as "/", and a colon belongs to the name, so "d:e" stays
    // in one piece.
    EXPECT_EQ(Texts(Lex("a\\b\\c.tga d:e", LEXF_PATH_NAMES)), "a/b/c.tga|d:e");
    EXPECT_EQ(Texts(Lex("\\x", LEXF_PATH_NAMES)), "/x");
    // Without the flag the same path breaks up into names and punctuation, and ".." gives two
    // single dots.
    EXPECT_EQ(Texts(Lex("../maps/x.map")), ".|.|/|maps|/|x|.|map");
    // In words mode an opening brace can begin a word and a minus can stand inside it, but a
    // closing brace ends it and becomes a token of its own.
    EXPECT_EQ(Texts(Lex("{a-b}", LEXF_WORDS_ONLY)), "{a-b|}");
    EXPECT_EQ(Texts(Lex("12 \"s t\" 'l' -x", LEXF_WORDS_ONLY)), "12|s t|l|-x");
    EXPECT_EQ(Lex("12", LEXF_WORDS_ONLY)[0].type, TOKEN_NAME);
}

TEST_F(LexerTest, MemoryTextEndsAtItsLength) {
    // The buffer goes on past the given length with no NUL in sight: nothing beyond is read.
    const char text[] = {'a', 'b', ' ', '"', 'c', 'd', 'e', 'f'};
    hxLexer lex(text, 2, "mem", 0);
    hxToken t;
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "ab");
    EXPECT_FALSE(lex.ReadToken(&t));
    // The end is reported once the failed read has moved past the last token.
    EXPECT_TRUE(lex.EndOfFile());

    // A cut inside a string, comment or number ends there too.
    struct Case {
        // Counted from the start of the array, while the lexer begins two characters in. A length
        // of 5 thus leaves a blank, a quote and "c"; a length of 4 leaves the blank and the quote.
        int32_t length;
        const char* first;
    } cases[] = {{5, nullptr}, {4, nullptr}};
    for (const Case& c : cases) {
        // Both cuts leave the string open. Errors are suppressed, so the failure shows in the
        // return value and the error flag instead of an exception.
        hxLexer cut(text + 2, c.length - 2, "mem", LEXF_SUPPRESS_ERRORS);
        EXPECT_FALSE(cut.ReadToken(&t));
        EXPECT_TRUE(cut.HadError());
    }
    const char number[] = {'0', 'x', '1', 'F', 'F'};
    // More hex digits follow directly after the cut, so a scan that ignored the length would
    // return "0x1FF".
    hxLexer hex(number, 3, "mem", 0);
    ASSERT_TRUE(hex.ReadToken(&t));
    EXPECT_EQ(t, "0x1");
    const char dots[] = {'1', '.', '#', 'I', 'N', 'F'};
    hxLexer special(dots, 5, "mem", LEXF_FLOAT_SPECIALS);
    ASSERT_TRUE(special.ReadToken(&t));
    EXPECT_EQ(t, "1.#IN");
    const char punct[] = {'>', '>', '='};
    // The "=" just past the cut would complete ">>=", so matching the longer entries has to
    // respect the length as well.
    hxLexer p(punct, 2, "mem", 0);
    ASSERT_TRUE(p.ReadToken(&t));
    EXPECT_EQ(t, ">>");
    const char comment[] = {'/', '*', 'x', '*', '/'};
    // The cut removes the final slash. The comment is then open to the end, which gives no token
    // and no error.
    hxLexer cm(comment, 4, "mem", 0);
    EXPECT_FALSE(cm.ReadToken(&t));

    // An embedded NUL ends the text before its length.
    hxLexer nul("a\0b", 3, "mem", 0);
    ASSERT_TRUE(nul.ReadToken(&t));
    EXPECT_FALSE(nul.ReadToken(&t));
}

TEST_F(LexerTest, WhiteSpaceAndOffsets) {
    const char* text = "  a /*c*/ b";
    hxLexer lex(text, static_cast<int32_t>(std::strlen(text)), "ws", 0);
    hxToken t;
    ASSERT_TRUE(lex.ReadToken(&t));
    // The token points into the caller's own text, not into a copy, so these pointers are valid
    // only as long as that text is.
    EXPECT_EQ(t.whiteSpaceStart, text);
    EXPECT_EQ(t.whiteSpaceEnd, text + 2);
    ASSERT_TRUE(lex.ReadToken(&t));
    hxStr ws;
    // White space includes comments. The gap runs from offset 3, just after "a", to offset 10,
    // where "b" begins, which makes 7 characters. The file offset is 11 because "b" has been read.
    EXPECT_EQ(lex.GetLastWhiteSpace(ws), 7);
    EXPECT_EQ(ws, " /*c*/ ");
    EXPECT_EQ(lex.GetLastWhiteSpaceStart(), 3);
    EXPECT_EQ(lex.GetLastWhiteSpaceEnd(), 10);
    EXPECT_EQ(lex.GetFileOffset(), 11);
    EXPECT_STREQ(lex.GetFileName(), "ws");
    EXPECT_EQ(lex.GetFileTime(), 0u);

    // Goes back to the start of the loaded text without loading it again.
    lex.Reset();
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "a");
}

TEST_F(LexerTest, UnreadAndLoadingRules) {
    hxLexer lex("a b", 3, "u", 0);
    hxToken t;
    ASSERT_TRUE(lex.ReadToken(&t));
    lex.unreadToken(&t);
    // There is room for a single given-back token. A second one is a fatal error, a different
    // exception type from that of parse errors, and the token already held survives it, as the
    // next read shows.
    EXPECT_THROW(lex.unreadToken(&t), hxTestFatalError);
    EXPECT_EQ(LastError(), "hxLexer::unreadToken, unread token twice\n");
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "a");
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "b");

    EXPECT_THROW(lex.LoadMemory("x", 1, "again", 1), hxException);
    EXPECT_EQ(LastError(), "hxLexer::LoadMemory: another script already loaded");
    EXPECT_THROW(lex.LoadFile("x"), hxException);
    EXPECT_EQ(LastError(), "hxLexer::LoadFile: another script already loaded");

    hxLexer empty;
    EXPECT_THROW(empty.ReadToken(&t), hxException);
    EXPECT_EQ(LastError(), "hxLexer::ReadToken: no file loaded");

    hxLexer start;
    start.LoadMemory("\nx", 2, "s", 10);
    ASSERT_TRUE(start.ReadToken(&t));
    // Counting starts at the line number given to LoadMemory, and the leading line feed makes 10
    // into 11.
    EXPECT_EQ(t.line, 11);
}

// A token given back comes back whole, whatever the token it is read into held before: short
// and long texts, into a fresh token, one holding a long text and one holding a short one.
TEST_F(LexerTest, AGivenBackTokenComesBackWhole) {
    const std::string longName = "a_name_longer_than_the_inline_buffer_of_a_string";
    // The leading blanks and line feeds give the white space pointers and line counts distinct
    // values, so a field that got lost would show.
    const std::string text = "  x\n\n  " + longName + " 12 \"s t\"";
    const std::string before[] = {"", longName + longName, "q"};
    for (const std::string& held : before) {
        SCOPED_TRACE(held);
        hxLexer lex(text.data(), static_cast<int32_t>(text.size()), "u", 0);
        hxToken first;
        while (lex.ReadToken(&first)) {
            // Giving the token back and reading it again leaves the lexer where it was, so the
            // loop still moves on by one token per round.
            lex.unreadToken(&first);
            hxToken again;
            // Changes only the text of the target, to see whether a long or short previous content
            // disturbs the copy.
            again = held.c_str();
            ASSERT_TRUE(lex.ReadToken(&again));
            EXPECT_STREQ(again.Text(), first.Text());
            EXPECT_EQ(again.Length(), first.Length());
            EXPECT_EQ(again.type, first.type);
            EXPECT_EQ(again.subtype, first.subtype);
            EXPECT_EQ(again.line, first.line);
            EXPECT_EQ(again.linesCrossed, first.linesCrossed);
            EXPECT_EQ(again.whiteSpaceStart, first.whiteSpaceStart);
            EXPECT_EQ(again.whiteSpaceEnd, first.whiteSpaceEnd);
            if (again.type == TOKEN_NUMBER) {
                // The numeric value has to survive the round trip along with the text and the
                // flags.
                EXPECT_EQ(again.GetIntValue(), 12);
            }
            // The copy owns its text: changing it leaves the next give-back intact.
            again.AppendText("!");
            EXPECT_NE(again.Length(), first.Length());
        }
    }
}

TEST_F(LexerTest, PunctuationLookups) {
    hxLexer lex;
    EXPECT_STREQ(lex.GetPunctuationFromId(99), "unkown punctuation");
    EXPECT_STREQ(lex.GetPunctuationFromId(PUNCT_ARROW), "->");
    EXPECT_EQ(lex.GetPunctuationId("=="), 9);
    // Unknown punctuation gives 0. The lookup wants the whole string, so "=!" is not found
    // although both characters are punctuation.
    EXPECT_EQ(lex.GetPunctuationId("=!"), 0);

    // An own table: same-length entries keep their order, longer ones come first.
    static const hxPunctuation table[] = {{"<", 1}, {"<-", 2}, {"<--", 3}, {"@", 4}, {"@", 5}, {nullptr, 0}};
    hxLexer own("<--<-<@", 7, "own", 0);
    own.SetPunctuations(table);
    hxToken t;
    std::vector<int32_t> numbers;
    while (own.ReadToken(&t)) numbers.push_back(t.subtype);
    // "<--<-<@" splits into "<--", "<-", "<" and "@". Two entries match "@", and the earlier one,
    // 4, wins here as well as in the lookup by text.
    EXPECT_EQ(numbers, (std::vector<int32_t>{3, 2, 1, 4}));
    EXPECT_EQ(own.GetPunctuationId("@"), 4);

    // After FreeSource the own tables are gone; reading punctuation reports instead of crashing.
    own.FreeSource();
    own.LoadMemory("@", 1, "own", 1);
    EXPECT_THROW(own.ReadToken(&t), hxException);
    // A null table brings back the default punctuation. Reset then returns to the "@" after the
    // failed read.
    own.SetPunctuations(nullptr);
    own.Reset();
    EXPECT_THROW(own.ReadToken(&t), hxException);   // '@' is not default punctuation
}

TEST_F(LexerTest, LoadFileThroughTheFileSystem) {
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("scripts/a.txt", "x = 1;\n", 1234);
    hxLexer lex("scripts/a.txt", 0, false);
    ASSERT_TRUE(lex.IsLoaded());
    EXPECT_STREQ(lex.GetFileName(), "scripts/a.txt");
    EXPECT_EQ(lex.GetFileTime(), 1234u);
    // The constructor reads the whole file and closes it, so no file stays open while tokens are
    // read.
    EXPECT_EQ(fs.openFiles, 0);
    hxToken t;
    int n = 0;
    while (lex.ReadToken(&t)) ++n;
    EXPECT_EQ(n, 4);

    hxLexer missing("scripts/none.txt", 0, false);
    // A missing file raises no error from this constructor; the caller has to ask IsLoaded.
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_TRUE(TestCommon().errors.empty());

    // The base folder is shared by all lexers. With it set, "a.txt" is found as "scripts/a.txt".
    hxLexer::SetBaseFolder("scripts");
    hxLexer based("a.txt", 0, false);
    EXPECT_TRUE(based.IsLoaded());
    hxLexer os("scripts/a.txt", 0, true);   // an OS path ignores the base folder
    EXPECT_TRUE(os.IsLoaded());
    hxFile* f = nullptr;
    // On success the open file belongs to the caller, who must close it, or the count checked at
    // the end would not be 0.
    EXPECT_TRUE(hxLexer::OpenScriptFile(&f, "a.txt", false));
    fs.CloseFile(f);
    // Has to be cleared again, or later tests would have their paths looked up under this folder.
    // The failed open below confirms that it is gone.
    hxLexer::SetBaseFolder("");
    EXPECT_FALSE(hxLexer::OpenScriptFile(&f, "a.txt", false));
    EXPECT_EQ(fs.openFiles, 0);
}

TEST_F(LexerTest, LongMessagesAreCutNotOverrun) {
    // The number is 3006 characters long and the error message quotes it, so the message has to be
    // cut. The checks fix its beginning and a range for its length, not the exact point of the
    // cut.
    std::string text = "1." + std::string(3000, '5') + "#INF";
    EXPECT_THROW(Lex(text), hxException);
    const std::string prefix = "file test, line 1: parsed 1.555";
    EXPECT_EQ(LastError().compare(0, prefix.size(), prefix), 0);
    EXPECT_LT(LastError().size(), 1100u);
    EXPECT_GT(LastError().size(), 1000u);
}

TEST_F(LexerTest, TokenFileBesideAnOsPath) {
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("/abs/a.txt", "x");
    {
        // The inner block ends the lexer's life before the checks, so anything it still writes or
        // closes on destruction is done by then.
        hxLexer lex("/abs/a.txt", LEXF_WRITE_TOKEN_FILE, true);
        hxToken t;
        while (lex.ReadToken(&t)) {
        }
    }
    // The output name is the source path with "c" added. The expected content is two bytes, since
    // "x" is not a hex digit and ends the escape.
    EXPECT_EQ(fs.Get("/abs/a.txtc"), std::string("\x0Bx"));
    EXPECT_TRUE(fs.lastWriteBase.empty());   // written by OS path, not under fs_savepath
    EXPECT_EQ(fs.openFiles, 0);
}

TEST_F(LexerTest, ShortFileReadEndsTheText) {
    // The storage delivers fewer bytes than the length it reported: only those are scanned.
    hxTestFileSystem& fs = TestFileSystem();
    fs.Clear();
    fs.Put("short.txt", "abc defgh ijk");
    // Must be set before the lexer is built, because the constructor reads the file. It is put
    // back right after, as the file system object is shared with other tests.
    fs.readLimit = 3;
    hxLexer lex("short.txt", 0, false);
    fs.readLimit = -1;
    hxToken t;
    ASSERT_TRUE(lex.ReadToken(&t));
    EXPECT_EQ(t, "abc");
    // The reported length was 13, but only "abc" arrived. Scanning by the reported length would
    // run into bytes that were never filled in.
    EXPECT_FALSE(lex.ReadToken(&t));
    EXPECT_TRUE(lex.EndOfFile());
}
