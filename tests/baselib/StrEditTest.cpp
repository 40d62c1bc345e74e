// hxStr editing and character classes.
#include "baselib/text/Str.h"
#include "baselib/containers/List.h"
#include "tests/support/ReturningCommon.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Walks the 256 byte values, so the cast to char also yields negative arguments where char is
// signed; a lookup that used such a value as an index directly would read outside its table.
// Everything below 0x20 is expected to be unprintable, and the list adds the exceptions from 0x7F
// up.
TEST(StrEditTest, PrintableTable) {
    const int notPrintable[] = {0x7F, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8B, 0x90, 0x91, 0x92,
                                0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x9B, 0xA0, 0xA2, 0xA6, 0xA8, 0xAA, 0xAC,
                                0xAD, 0xB1, 0xB2, 0xB6, 0xB8, 0xBA, 0xBC, 0xBD, 0xBE};
    for (int c = 0; c < 256; c++) {
        bool expected = c >= 0x20 && std::find(std::begin(notPrintable), std::end(notPrintable), c) ==
                                         std::end(notPrintable);
        EXPECT_EQ(hxStr::IsPrintableChar(static_cast<char>(c)), expected) << std::hex << c;
    }
}

// IsNumeric checks form, not value: one optional leading '-', then digits with at most one '.'.
// Digits are not required, so "", "-" and "." pass, and a caller that converts the text must cope
// with those.
TEST(StrEditTest, CharacterClasses) {
    const struct {
        const char* text;
        bool numeric;
    } numbers[] = {{"", true},     {"-", true},    {".", true},    {"-12.5", true}, {"007", true},
                   {"1.", true},   {"-.5", true},  {"1.2.3", false}, {"+1", false}, {" 1", false},
                   {"1e5", false}, {"--1", false}, {"1-", false}};
    for (const auto& c : numbers) {
        EXPECT_EQ(hxStr::IsNumeric(c.text), c.numeric) << c.text;
    }
    EXPECT_FALSE(hxStr::HasLower("ABC"));
    EXPECT_TRUE(hxStr::HasLower("ABc"));
    EXPECT_TRUE(hxStr::HasUpper("abC"));
    EXPECT_FALSE(hxStr::HasUpper("abc1_"));
    // Letters above 0x7F belong to neither case here, although MakeCanonicalPath does fold 0xC9 to
    // 0xE9.
    EXPECT_FALSE(hxStr::HasLower("\xE9\xE9"));
    EXPECT_FALSE(hxStr::HasUpper("\xE9\xC9"));
    EXPECT_FALSE(hxStr::HasLower(nullptr));
    EXPECT_FALSE(hxStr::HasUpper(nullptr));
    // Brute force: exactly the 26 letters count.
    for (int c = 1; c < 256; c++) {
        // The loop starts at 1 because a zero here would make the text empty rather than a
        // one-character string.
        char text[2] = {static_cast<char>(c), 0};
        EXPECT_EQ(hxStr::HasLower(text), c >= 'a' && c <= 'z') << c;
        EXPECT_EQ(hxStr::HasUpper(text), c >= 'A' && c <= 'Z') << c;
    }
}

TEST(StrEditTest, ReplaceChars) {
    hxStr s("a/b\\c/d");
    s.ReplaceChar('/', '-');
    EXPECT_EQ(s, "a-b\\c-d");
    // The first argument is a set of characters, not a substring: both the '-' left by the
    // previous call and the original '\\' become '.'.
    s.ReplaceCharsOf("-\\", '.');
    EXPECT_EQ(s, "a.b.c.d");
    EXPECT_EQ(s.Length(), 7);
}

// Replace scans from the left over the original text and returns the number of replacements.
// Matches do not overlap, so "aaa" with "aa" gives one replacement and a leftover 'a'. Inserted
// text is not searched again, otherwise "abc" to "abcabc" would not end. An empty search text
// matches nothing.
TEST(StrEditTest, Replace) {
    const struct {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* result;
        int32_t count;
    } cases[] = {
        {"aaaa", "aa", "b", "bb", 2},
        {"aaa", "aa", "b", "ba", 1},
        {"abc", "x", "y", "abc", 0},
        {"abc", "b", "", "ac", 1},
        {"a.b.c", ".", "::", "a::b::c", 2},
        {"abc", "", "z", "abc", 0},
        {"", "a", "b", "", 0},
        {"xx", "x", "a much longer replacement", "a much longer replacementa much longer replacement", 2},
        {"abab", "abab", "", "", 1},
        {"abcabc", "abc", "abcabc", "abcabcabcabc", 2},
    };
    for (const auto& c : cases) {
        hxStr s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << c.text;
        EXPECT_EQ(s, c.result) << c.text;
        // The length is checked apart from the text because both must follow the edit, as when
        // "xx" grows from 2 to 50 characters.
        EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.result)));
    }
}

TEST(StrEditTest, RemoveLeadingAndTrailing) {
    hxStr s("//a/");
    s.RemoveLeadingChar('/');
    EXPECT_EQ(s, "a/");
    EXPECT_EQ(s.Length(), 2);
    hxStr slashes("///");
    slashes.RemoveLeadingChar('/');
    EXPECT_EQ(slashes, "");
    hxStr unchanged("abc");
    unchanged.RemoveLeadingChar('\0');
    EXPECT_EQ(unchanged, "abc");

    hxStr kv("key=value");
    // The searched character itself stays, which is why the second call changes nothing.
    kv.RemoveLeadingUntilChar('=');
    EXPECT_EQ(kv, "=value");
    kv.RemoveLeadingUntilChar('=');
    EXPECT_EQ(kv, "=value");
    hxStr none("abc");
    // When the character is absent the whole text is consumed, so a caller that wants to keep such
    // text has to look for the character first.
    none.RemoveLeadingUntilChar('=');
    EXPECT_EQ(none, "");
    EXPECT_EQ(none.Length(), 0);

    hxStr trailing("a...");
    trailing.RemoveTrailingChar('.');
    EXPECT_EQ(trailing, "a");
    hxStr dots("...");
    dots.RemoveTrailingChar('.');
    EXPECT_EQ(dots.Length(), 0);

    hxStr ws("name \t\r\n");
    ws.RemoveTrailingWhitespace();
    EXPECT_EQ(ws, "name");
    // 0xA0 is negative as a signed char, so a plain signed comparison with ' ' would strip it. It
    // has to stay, while the control characters 0x01 and 0x1F below go as whitespace.
    hxStr high("name\xA0");
    high.RemoveTrailingWhitespace();
    EXPECT_EQ(high, "name\xA0");
    hxStr control("x\x01\x1F ");
    control.RemoveTrailingWhitespace();
    EXPECT_EQ(control, "x");
}

// The leading quote decides: a closing quote is removed only when an opening one was there, so
// abc" keeps its quote. For a lone quote the text is already empty when the end is looked at, and
// the result is "".
TEST(StrEditTest, RemoveQuotes) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {{"\"abc\"", "abc"}, {"\"abc", "abc"}, {"abc\"", "abc\""}, {"\"\"", ""},
                 {"\"", ""},         {"", ""},         {"a\"b\"", "a\"b\""}};
    for (const auto& c : cases) {
        hxStr s(c.text);
        EXPECT_EQ(s.RemoveQuotes(), c.result) << c.text;
        EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.result)));
    }
}

// The Once forms report whether they removed something; the Repeated forms go on until the affix
// no longer matches. An empty affix counts as no match, since it would fit at every step and the
// repeated removal would not finish. An affix longer than the text is refused without a change.
TEST(StrEditTest, PrefixesAndSuffixes) {
    hxStr s("ababX");
    s.RemovePrefixRepeated("ab");
    EXPECT_EQ(s, "X");
    hxStr once("ababX");
    EXPECT_TRUE(once.RemovePrefixOnce("ab"));
    EXPECT_EQ(once, "abX");
    EXPECT_FALSE(once.RemovePrefixOnce("X"));
    EXPECT_FALSE(once.RemovePrefixOnce(""));
    EXPECT_FALSE(once.RemovePrefixOnce("abXY"));
    EXPECT_EQ(once, "abX");
    once.RemovePrefixRepeated("");
    EXPECT_EQ(once, "abX");

    hxStr line("line\n\n");
    EXPECT_TRUE(line.RemoveSuffixOnce("\n"));
    EXPECT_EQ(line, "line\n");
    EXPECT_FALSE(line.RemoveSuffixOnce(""));
    EXPECT_FALSE(line.RemoveSuffixOnce("longer than the line\n"));
    line.RemoveSuffixRepeated("\n");
    EXPECT_EQ(line, "line");
    EXPECT_EQ(line.Length(), 4);
    line.RemoveSuffixRepeated("");
    EXPECT_EQ(line, "line");

    // The prefix pass leaves "name_x__x_", and the suffix pass then takes "_x_" off twice.
    hxStr both("_x_name_x__x_");
    both.RemovePrefixRepeated("_x_");
    both.RemoveSuffixRepeated("_x_");
    EXPECT_EQ(both, "name");
}

TEST(StrEditTest, RemoveNonPrintable) {
    // The literal is split because "\x02b" would be read as the single hex escape 0x2B.
    hxStr s("a\x01\x02" "b");
    s.RemoveNonPrintable();
    EXPECT_EQ(s, "ab");
    EXPECT_EQ(s.Length(), 2);
    hxStr del("\x7F");
    del.RemoveNonPrintable();
    EXPECT_EQ(del, "");
    // Of the bytes above 0x7F only those in the unprintable list go: 0x82, 0x83, 0xA0 and 0x9B are
    // removed and 0xE9 stays.
    hxStr mixed("\x82\x83x\xA0y\xE9\x9B");
    mixed.RemoveNonPrintable();
    EXPECT_EQ(mixed, "xy\xE9");
}

namespace {

// Copies the elements into standard strings so that a whole result can be compared, and printed on
// failure, as one vector. Space separates and the apostrophe opens and closes a group.
std::vector<std::string> SplitToVector(const char* text) {
    hxList<hxStr> list;
    hxStr::Split(text, list, ' ', '\'');
    std::vector<std::string> out;
    for (int i = 0; i < list.Num(); i++) {
        out.push_back(list[i].Text());
    }
    return out;
}

}  // namespace

TEST(StrEditTest, Split) {
    using V = std::vector<std::string>;
    // A separator ends an element even when it is empty, so " " gives one empty element, but the
    // end of the text adds one only if characters are pending: "a b " gives two. Characters
    // directly before a closed group are dropped ("ab'cd' e" yields "cd" and "e"), while those
    // directly after it start a new element.
    const struct {
        const char* text;
        V elements;
    } cases[] = {
        {"look_joint 'left hand' spine", {"look_joint", "left hand", "spine"}},
        {"a  b", {"a", "", "b"}},
        {"f 'x y'", {"f", "x y"}},
        {"a b ", {"a", "b"}},
        {"ab'cd' e", {"cd", "e"}},
        // A separator after a group ends nothing more; a second one gives an empty element,
        // as two separators in a row do.
        {"'a' ", {"a"}},
        {"'a'  b", {"a", "", "b"}},
        {"'' x", {"", "x"}},
        {"f 'x y' 'z' w", {"f", "x y", "z", "w"}},
        {"'a'b c", {"a", "b", "c"}},
        {"", {}},
        {" ", {""}},
        {"''", {""}},
        {"'a''b'", {"a", "b"}},
        {"one", {"one"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitToVector(c.text), c.elements) << c.text;
    }
    hxList<hxStr> list;
    // The old element shows that a null text still empties the list.
    list.Append(hxStr("stale"));
    hxStr::Split(nullptr, list, ' ', '\'');
    EXPECT_EQ(list.Num(), 0);

    hxStr member("x:y::z");
    member.Split(list, ':', '"');
    ASSERT_EQ(list.Num(), 4);
    EXPECT_EQ(list[2], "");
    EXPECT_EQ(list[3], "z");
}

TEST(StrEditTest, SplitOwnElement) {
    hxList<hxStr> list;
    list.Append(hxStr("a 'b c' d"));
    // The source text belongs to an element of the list that is about to be refilled, so Split
    // must not lose it when it discards the old contents.
    hxStr::Split(list[0].Text(), list, ' ', '\'');
    ASSERT_EQ(list.Num(), 3);
    EXPECT_EQ(list[1], "b c");
    EXPECT_EQ(list[2], "d");
}

TEST(StrEditTest, SplitWithUnclosedGroupReportsAndStops) {
    // The recorder is shared between tests, so it has to be emptied before messages are counted.
    TestCommon().Clear();
    hxList<hxStr> list;
    EXPECT_THROW(hxStr::Split("a 'b c", list, ' ', '\''), hxException);
    ASSERT_EQ(TestCommon().errors.size(), 1u);
    EXPECT_EQ(TestCommon().errors[0], "Couldn't find expected char ' in hxStr::Split\n");

    // Where errors come back, the scan ends at the open group instead of finding it again.
    hxReturningCommonScope scope;
    hxStr::Split("a 'b c", list, ' ', '\'');
    EXPECT_EQ(scope.common.errors, 1);
    ASSERT_EQ(list.Num(), 1);
    EXPECT_EQ(list[0], "a");
    // "x" is ended by the space, and "y" is kept although the group after it does not close,
    // unlike the "ab" of "ab'cd'". The error count runs on over the scope, hence 2.
    hxStr::Split("x y'", list, ' ', '\'');
    EXPECT_EQ(scope.common.errors, 2);
    ASSERT_EQ(list.Num(), 2);
    EXPECT_EQ(list[1], "y");
}
