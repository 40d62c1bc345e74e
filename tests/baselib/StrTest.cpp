// hxStr storage, assignment, appending, case, comparison, search and substrings.
#include "baselib/text/Str.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Checks a string class that keeps short texts inside the object and longer ones in a heap block
// sized in steps of 32 bytes. The tests assert exact texts, lengths and allocated sizes, and
// ExpectSound adds the structural rules after operations that may move or resize the storage. This
// helper supports it by asking whether the text pointer falls within the object's own bytes.
// Inputs gather at the edges: lengths around 20 and multiples of 32, sources that lie inside the
// destination, null texts and positions outside the text. Comparison, search and case conversion
// are also tested as static functions on plain texts.
bool InInternalBuffer(const hxStr& s) {
    const char* self = reinterpret_cast<const char*>(&s);
    return s.Text() >= self && s.Text() < self + sizeof(hxStr);
}

// The invariants every operation keeps.
void ExpectSound(const hxStr& s) {
    // This check puts a NUL at Length and the next rules out an earlier one, so a length that is
    // wrong in either direction is caught.
    EXPECT_EQ(s.Text()[s.Length()], '\0');
    EXPECT_EQ(static_cast<int32_t>(std::strlen(s.Text())), s.Length());
    EXPECT_LE(s.Length() + 1, s.Allocated());
    // The size tells the kind of storage. The internal size of 20 is no multiple of 32, so a heap
    // block cannot be mistaken for it.
    if (s.Allocated() == hxStr::kInternalSize) {
        EXPECT_TRUE(InInternalBuffer(s));
    } else {
        EXPECT_FALSE(InInternalBuffer(s));
        EXPECT_EQ(s.Allocated() % hxStr::kGranularity, 0);
    }
}

}  // namespace

TEST(StrTest, StorageByLength) {
    struct Case {
        int length;
        int allocated;
    };
    // Lengths sit on both sides of the steps: 19 characters and the NUL fill the 20 bytes, 20
    // characters need 21 and get 32, 32 characters need 33 and get 64.
    const Case cases[] = {{0, 20}, {19, 20}, {20, 32}, {31, 32}, {32, 64}, {63, 64}, {64, 96}, {200, 224}};
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        hxStr s(text.c_str());
        EXPECT_EQ(s.Allocated(), c.allocated) << c.length;
        EXPECT_EQ(s.Text(), text);
        ExpectSound(s);
        hxStr assigned;
        assigned = text.c_str();
        EXPECT_EQ(assigned.Allocated(), c.allocated) << c.length;
        hxStr copied(s);
        EXPECT_EQ(copied.Allocated(), c.allocated) << c.length;
        // The copy owns separate storage; with a shared pointer, a change to one string would show
        // in the other.
        EXPECT_NE(copied.Text(), s.Text());
        ExpectSound(copied);
    }
}

TEST(StrTest, GrowsOneCharAtATimeInStepsOf32AndNeverShrinks) {
    hxStr s;
    int32_t lastAllocated = s.Allocated();
    for (int i = 1; i <= 300; i++) {
        s.AppendChar(static_cast<char>('a' + i % 26));
        // i characters need i + 1 bytes, and adding 31 before the division rounds up: i = 31 gives
        // 63 / 32 * 32 = 32, i = 32 gives 64.
        int32_t expected = (i + 1 <= 20) ? 20 : (i + 1 + 31) / 32 * 32;
        ASSERT_EQ(s.Allocated(), expected) << i;
        ASSERT_GE(s.Allocated(), lastAllocated);
        lastAllocated = s.Allocated();
    }
    ExpectSound(s);
    // The block has reached 320 bytes for 301 in use, and neither a short assignment nor SetEmpty
    // gives it back.
    s = "short";
    EXPECT_EQ(s.Allocated(), lastAllocated);
    s.SetEmpty();
    EXPECT_EQ(s.Allocated(), lastAllocated);
    EXPECT_EQ(s.Length(), 0);
    ExpectSound(s);
}

TEST(StrTest, ReallocateRoundsToMultiplesOf32) {
    // An explicit request leaves the internal buffer even when the text would fit there: asking
    // for 1 byte gives a block of 32, not 20.
    const int32_t cases[][2] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}};
    for (const auto& c : cases) {
        hxStr s("keep me");
        s.Reallocate(c[0], true);
        EXPECT_EQ(s.Allocated(), c[1]);
        EXPECT_EQ(s.Text(), std::string("keep me"));
        ExpectSound(s);
    }
    // Asked for less than a kept text needs, the block still holds the whole text.
    const std::string forty(40, 'k');
    hxStr longText(forty.c_str());
    // The 40 characters and their NUL need 41 bytes, so the result is 64 and not the 32 that the
    // request would round to.
    longText.Reallocate(1, true);
    EXPECT_EQ(longText.Allocated(), 64);
    EXPECT_EQ(longText.Text(), forty);
    ExpectSound(longText);

    hxStr s("abc");
    // Unlike Reallocate, EnsureCapacity does nothing when the present storage suffices: 20 is met
    // by the internal buffer, 21 takes the first heap step.
    s.EnsureCapacity(20);
    EXPECT_EQ(s.Allocated(), 20);
    s.EnsureCapacity(21);
    EXPECT_EQ(s.Allocated(), 32);
    EXPECT_EQ(s.Text(), std::string("abc"));
}

TEST(StrTest, FreeDataAndReset) {
    hxStr shortText("abc");
    // FreeData gives up a heap block only, so a text in the internal buffer survives it; Reset
    // empties both kinds.
    shortText.FreeData();
    EXPECT_EQ(shortText.Text(), std::string("abc"));
    EXPECT_EQ(shortText.Length(), 3);
    shortText.Reset();
    EXPECT_EQ(shortText.Text(), std::string(""));
    EXPECT_EQ(shortText.Length(), 0);

    hxStr longText("a text long enough for a heap block");
    // Here the text goes with its block, and the string must fall back to a valid empty internal
    // buffer because it is assigned to again below.
    longText.FreeData();
    EXPECT_EQ(longText.Length(), 0);
    EXPECT_EQ(longText.Allocated(), 20);
    ExpectSound(longText);
    longText = "another text long enough for a heap block";
    longText.Reset();
    EXPECT_EQ(longText.Allocated(), 20);
    ExpectSound(longText);
}

TEST(StrTest, NumberConstruction) {
    EXPECT_EQ(hxStr(int32_t{0}), "0");
    // The smallest value is written as a difference because 2147483648 alone does not fit an int.
    // Its magnitude does not fit int32_t either, so a conversion cannot simply negate it.
    EXPECT_EQ(hxStr(int32_t{-2147483647 - 1}), "-2147483648");
    // Trailing zeros and a bare decimal point are dropped, -0 keeps its sign, and 1e-7 is too
    // small to show a digit. The largest float prints 39 digits, which also takes the result out
    // of the internal buffer.
    const struct {
        float value;
        const char* text;
    } cases[] = {{1.5f, "1.5"}, {2.0f, "2"}, {0.0f, "0"}, {-0.0f, "-0"}, {100.0f, "100"}, {0.25f, "0.25"},
                 {-3.125f, "-3.125"}, {1e-7f, "0"}, {3.4028235e38f, "340282346638528859811704183484516925440"},
                 {-3.4028235e38f, "-340282346638528859811704183484516925440"}};
    for (const auto& c : cases) {
        hxStr s(c.value);
        EXPECT_EQ(s, c.text);
        ExpectSound(s);
    }
    EXPECT_EQ(hxStr(__builtin_inff()), "inf");
    EXPECT_EQ(hxStr(-__builtin_inff()), "-inf");
    hxStr nan(__builtin_nanf(""));
    // Either sign is accepted, since the sign shown for a NaN is not fixed.
    EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan.Text();
}

TEST(StrTest, NullTexts) {
    hxStr fromNull(static_cast<const char*>(nullptr));
    EXPECT_EQ(fromNull.Length(), 0);
    ExpectSound(fromNull);

    hxStr s("a text long enough for a heap block");
    int32_t allocated = s.Allocated();
    // A null text assigns like an empty one and keeps the block already allocated.
    s.Assign(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Allocated(), allocated);
    ExpectSound(s);

    hxStr t("abc");
    t.AppendText(nullptr);
    // A null source adds nothing even with a positive count, and a zero count adds nothing from a
    // valid text.
    t.AppendCounted(nullptr, 5);
    t.AppendCounted("xyz", 0);
    EXPECT_EQ(t, "abc");
    EXPECT_EQ(static_cast<const char*>(nullptr) + hxStr("x"), "x");
    EXPECT_EQ(hxStr("x") + static_cast<const char*>(nullptr), "x");
}

TEST(StrTest, AssignFromOwnText) {
    hxStr s("abcdef");
    s.Assign(s.Text());
    EXPECT_EQ(s, "abcdef");
    // Source and destination overlap here, so the characters must be moved in a way that tolerates
    // overlap, and the length taken from the tail and not from the old text.
    s.Assign(s.Text() + 3);
    EXPECT_EQ(s, "def");
    EXPECT_EQ(s.Length(), 3);
    ExpectSound(s);

    hxStr big("0123456789012345678901234567890123456789");
    // The same on a heap block: the last 10 of 40 characters move to its front, so the block must
    // not be freed before they are read.
    big.Assign(big.Text() + 30);
    EXPECT_EQ(big, "0123456789");
    ExpectSound(big);

    hxStr self("self assigned string that lives on the heap");
    self = self;
    EXPECT_EQ(self, "self assigned string that lives on the heap");
    ExpectSound(self);
}

TEST(StrTest, AppendAndInsert) {
    hxStr s(std::string(19, 'a').c_str());
    EXPECT_EQ(s.Allocated(), 20);
    // The 19 characters and the NUL fill the internal buffer exactly, so this one character forces
    // the move to the heap.
    s.AppendText("x");
    EXPECT_EQ(s.Allocated(), 32);
    EXPECT_EQ(s.Length(), 20);
    ExpectSound(s);

    hxStr counted("ab");
    counted.AppendCounted("cdef", 2);
    EXPECT_EQ(counted, "abcd");
    // A count past the source's NUL must not leave the length beyond the text.
    counted.AppendCounted("xy", 10);
    EXPECT_EQ(counted, "abcdxy");
    EXPECT_EQ(counted.Length(), 6);
    ExpectSound(counted);

    hxStr other("12");
    counted.AppendString(other);
    EXPECT_EQ(counted, "abcdxy12");

    hxStr digits("12");
    digits.InsertChar(' ', 0);
    EXPECT_EQ(digits, " 12");
    hxStr ab("ab");
    // Positions outside the text are clamped: 99 appends and -5 inserts at the front. Position 2
    // in "-ab!" lies before the 'b'.
    ab.InsertChar('!', 99);
    EXPECT_EQ(ab, "ab!");
    ab.InsertChar('-', -5);
    EXPECT_EQ(ab, "-ab!");
    ab.InsertChar('+', 2);
    EXPECT_EQ(ab, "-a+b!");
    ExpectSound(ab);

    EXPECT_EQ(hxStr("ab") + hxStr("cd"), "abcd");
    EXPECT_EQ(hxStr("ab") + "cd", "abcd");
    EXPECT_EQ("ab" + hxStr("cd"), "abcd");
}

TEST(StrTest, AppendOwnTextWhileGrowing) {
    // Growing frees the old block, which here is also the source.
    hxStr s("0123456789012345678");
    // With 19 characters the source is the internal buffer itself, and the 38-character result has
    // to go to a heap block.
    s.AppendText(s.Text());
    EXPECT_EQ(s, "01234567890123456780123456789012345678");
    ExpectSound(s);
    hxStr t("abcdefghijklmnopqrstuvwxyz0123");
    // 30 characters use 31 of 32 bytes; four more need 35, so the block is replaced while the
    // source still points at offset 26 of the old one.
    t.AppendCounted(t.Text() + 26, 4);
    EXPECT_EQ(t, "abcdefghijklmnopqrstuvwxyz01230123");
    hxStr u("abcdefghijklmnopqrst");
    u.AppendString(u);
    EXPECT_EQ(u, "abcdefghijklmnopqrstabcdefghijklmnopqrst");
    ExpectSound(u);
}

// The inline construction and appending give what the general forms give, at every length
// around the internal buffer and the 32-byte steps: a copy of a heap string that was shortened
// moves into the internal buffer, and appending part of its own text without growth is exact.
TEST(StrTest, InlineConstructionAndAppendMatchTheGeneralForms) {
    // Lengths 0 to 70 cross the storage changes at 20, 32 and 64 characters.
    for (int length = 0; length <= 70; length++) {
        std::string text;
        // Steps of 7 through 26 letters repeat only after 26 characters, so text copied from a
        // wrong nearby offset shows up.
        for (int i = 0; i < length; i++) text += char('a' + (i * 7) % 26);
        hxStr built(text.c_str());
        hxStr assigned;
        assigned.Assign(text.c_str());
        EXPECT_EQ(built.Allocated(), assigned.Allocated()) << length;
        EXPECT_EQ(built.Text(), text);
        ExpectSound(built);

        hxStr longOne(std::string(40, 'z').c_str());
        longOne = text.c_str();                  // a heap block holding a text of any length
        hxStr copied(longOne);
        hxStr copyAssigned;
        copyAssigned.Assign(longOne);
        // Both ways of copying must choose the same size, although the source holds a block of at
        // least 64 bytes whatever its length.
        EXPECT_EQ(copied.Allocated(), copyAssigned.Allocated()) << length;
        EXPECT_EQ(copied.Text(), text);
        ExpectSound(copied);

        for (int cut = 0; cut <= length; cut += 5) {
            hxStr appended(text.c_str());
            std::string expected = text + text.substr(static_cast<size_t>(cut));
            // The source ends at the very NUL that the append overwrites, so its length has to be
            // known before the first character is written.
            appended.AppendText(appended.Text() + cut);
            EXPECT_EQ(appended.Text(), expected) << length << " from " << cut;
            ExpectSound(appended);
            hxStr byChars(text.c_str());
            for (char c : text.substr(static_cast<size_t>(cut))) byChars.AppendChar(c);
            EXPECT_EQ(byChars.Text(), expected);
            // Growing by single characters must end at the size given by the rounding rule: 20
            // while the text and NUL fit, then the next multiple of 32.
            EXPECT_EQ(byChars.Allocated(), expected.size() + 1 <= 20 ? 20 : int32_t((expected.size() + 1 + 31) / 32 * 32));
        }
    }
}

TEST(StrTest, CaseTables) {
    // Independent form of the table: ranges of letters with their pairs.
    auto expectedLower = [](int c) -> int {
        // Letters in these ranges lie 32 apart, as 0x41 and 0x61 do. 0xD7 and 0xF7 fall inside the
        // ranges but have no case, so they drop through to 0.
        if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
        if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c;
        switch (c) {
            case 0x8A: case 0x8C: case 0x8D: case 0x8E: case 0x8F: return c + 16;
            case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return c;
            // These pairs follow no common distance. 0xBF lowers to 0xAF, a smaller byte, and 0xDF
            // and 0xFF both give 0xDF in either table.
            case 0xA3: case 0xB3: return 0xB3;
            case 0xA5: case 0xB9: return 0xB9;
            case 0xAF: case 0xBF: return 0xAF;
            case 0xDF: case 0xFF: return 0xDF;
        }
        // Zero marks a byte without case. ToLower returns such a byte unchanged, as the checks on
        // '1' and 0xD7 below show.
        return 0;
    };
    auto expectedUpper = [](int c) -> int {
        if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c;
        if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
        switch (c) {
            case 0x8A: case 0x8C: case 0x8D: case 0x8E: return c;
            case 0x8F: return 0x8E;
            case 0x9A: case 0x9C: case 0x9D: case 0x9E: case 0x9F: return c - 16;
            case 0xA3: case 0xB3: return 0xA3;
            case 0xA5: case 0xB9: return 0xA5;
            case 0xAF: case 0xBF: return 0xBF;
            case 0xDF: case 0xFF: return 0xDF;
        }
        return 0;
    };
    for (int c = 0; c < 256; c++) {
        // The cast brings entries above 0x7F into 128 to 255, the range the expectations use,
        // where a signed char would be negative.
        EXPECT_EQ(static_cast<unsigned char>(hxStr::LowerCaseTable[c]), expectedLower(c)) << std::hex << c;
        EXPECT_EQ(static_cast<unsigned char>(hxStr::UpperCaseTable[c]), expectedUpper(c)) << std::hex << c;
    }
    EXPECT_EQ(hxStr::ToLower('\xC9'), '\xE9');
    EXPECT_EQ(hxStr::ToLower('1'), '1');
    EXPECT_EQ(hxStr::ToLower('\xD7'), '\xD7');
    EXPECT_EQ(hxStr::ToLower('\xBF'), '\xAF');
    EXPECT_EQ(hxStr::ToUpper('\x8F'), '\x8E');
    EXPECT_EQ(hxStr::ToUpper('q'), 'Q');

    hxStr s("MiXeD \xC9\xD7 123");
    s.ToLower();
    EXPECT_EQ(s, "mixed \xE9\xD7 123");
    EXPECT_EQ(s.Length(), 12);
}

TEST(StrTest, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        // Limit for the two limited forms: -1 means none, and 0 compares nothing, so "abc" and
        // "xyz" come out equal.
        int n;
        // Results are exactly -1, 0 or 1, so returning a raw character difference would fail.
        int exact, exactLimited, noCase, noCaseLimited;
    };
    // "_" (0x5F) sorts after "A" (0x41) exactly but before it without case, because folding goes
    // to lower case (0x61). Bytes from 0x80 up count as negative and sort before ASCII.
    const Case cases[] = {
        {"abc", "abd", -1, -1, -1, -1, -1},
        {"b", "a", -1, 1, 1, 1, 1},
        {"", "", -1, 0, 0, 0, 0},
        {"HeLLo", "hello", -1, -1, -1, 0, 0},
        {"_", "A", -1, 1, 1, -1, -1},
        {"abcX", "abcY", 3, -1, 0, -1, 0},
        {"ABCX", "abcy", 3, -1, -1, -1, 0},
        {"abc", "xyz", 0, -1, 0, -1, 0},
        {"abc", "abcd", -1, -1, -1, -1, -1},
        {"abcd", "abc", -1, 1, 1, 1, 1},
        {"ab", "ab", 5, 0, 0, 0, 0},
        {"\xE9", "a", -1, -1, -1, -1, -1},
        {"\xE9", "A", -1, -1, -1, -1, -1},
        {"x\xC9", "xZ", -1, -1, -1, -1, -1},
        {"zzz", "aaaa", -1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hxStr::Compare(c.a, c.b), c.exact) << c.a << " " << c.b;
        EXPECT_EQ(hxStr::CompareLimited(c.a, c.b, c.n), c.exactLimited) << c.a << " " << c.b;
        EXPECT_EQ(hxStr::CompareNoCase(c.a, c.b), c.noCase) << c.a << " " << c.b;
        EXPECT_EQ(hxStr::CompareNoCaseLimited(c.a, c.b, c.n), c.noCaseLimited) << c.a << " " << c.b;
        // Oracle for the exact comparison: strcmp over signed chars is the sign of the first difference.
        hxStr sa(c.a);
        EXPECT_EQ(sa.Compare(c.b), c.exact);
        EXPECT_EQ(sa == c.b, c.exact == 0);
        EXPECT_EQ(sa != hxStr(c.b), c.exact != 0);
        EXPECT_EQ(c.b == sa, c.exact == 0);
    }
}

TEST(StrTest, NoCaseComparisonAgreesWithLowerCasingAsciiLetters) {
    // Includes the direct neighbours of the letter ranges, '@' and '[' around A-Z and '`' and '{'
    // around a-z, where a fold that is off by one would show.
    const char alphabet[] = "AZaz_@[`{09 \x80\xE9";
    for (char x : std::string(alphabet)) {
        for (char y : std::string(alphabet)) {
            char a[2] = {x, 0}, b[2] = {y, 0};
            // The cast makes bytes from 0x80 up negative whether or not plain char is signed, so
            // the expected order is the same on any platform.
            auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : static_cast<signed char>(c); };
            int d = fold(x) - fold(y);
            int expected = d > 0 ? 1 : d < 0 ? -1 : 0;
            EXPECT_EQ(hxStr::CompareNoCase(a, b), expected) << int(x) << " " << int(y);
        }
    }
}

TEST(StrTest, Search) {
    EXPECT_EQ(hxStr::FindChar("", 'a', 0), -1);
    EXPECT_EQ(hxStr::FindChar("abcabc", 'c', 0), 2);
    EXPECT_EQ(hxStr::FindChar("abcabc", 'c', 3), 5);
    // The last argument is an exclusive end: only index 3 is searched here, and the 'c' at 5 is
    // missed. An end past the text, as in the next check, is harmless.
    EXPECT_EQ(hxStr::FindChar("abcabc", 'c', 3, 4), -1);
    EXPECT_EQ(hxStr::FindChar("abcabc", 'c', 0, 100), 2);
    // A start before the text searches from its first character and reads nothing before it.
    const char guarded[] = {'a', 'x', 'b', '\0'};
    // The searched text is just "b", with the 'x' directly in front of it; a start of -1 that was
    // not clamped would find it.
    EXPECT_EQ(hxStr::FindChar(guarded + 2, 'x', -1), -1);
    EXPECT_EQ(hxStr::FindChar(guarded + 2, 'b', -5), 0);
    EXPECT_EQ(hxStr::FindText(guarded + 2, "xb", true, -1), -1);
    EXPECT_EQ(hxStr::FindText(guarded + 2, "b", true, -3), 0);
    EXPECT_EQ(hxStr::FindText("abc", "", true, -2), 0);
    EXPECT_EQ(hxStr::FindText("abc", "", true, 0), 0);
    // An empty text is found at the clamped start, but not when the end lies before the start.
    EXPECT_EQ(hxStr::FindText("abc", "", true, 2, 1), -1);
    EXPECT_EQ(hxStr::FindText("Hello", "LL", false, 0), 2);
    EXPECT_EQ(hxStr::FindText("Hello", "LL", true, 0), -1);
    EXPECT_EQ(hxStr::FindText("Hello", "lo", true, 0), 3);
    // The whole match must end within the limit: "lo" takes indexes 3 and 4, so an end of 4 fails
    // and 5 succeeds.
    EXPECT_EQ(hxStr::FindText("Hello", "lo", true, 0, 4), -1);
    EXPECT_EQ(hxStr::FindText("Hello", "lo", true, 0, 5), 3);
    EXPECT_EQ(hxStr::FindText("abab", "ab", true, 1), 2);
    EXPECT_EQ(hxStr::FindText("ab", "abc", true, 0), -1);
    // Only a-z fold: bytes of the upper half compare exactly.
    EXPECT_EQ(hxStr::FindText("x\xE9y", "\xC9", false, 0), -1);
    EXPECT_EQ(hxStr::FindText("x\xE9y", "X\xE9Y", false, 0), 0);

    hxStr s("path/to/file");
    EXPECT_EQ(s.FindChar('/'), 4);
    EXPECT_EQ(s.FindChar('/', 5), 7);
    EXPECT_EQ(s.FindText("TO", false), 5);
    EXPECT_EQ(s.FindLast('/'), 7);
    EXPECT_EQ(s.FindLast('x'), -1);
    EXPECT_EQ(hxStr().FindLast('x'), -1);
    EXPECT_TRUE(s.ContainsChar('f'));
    EXPECT_FALSE(s.ContainsChar('z'));
    // The terminating NUL does not count as a character of the text.
    EXPECT_FALSE(s.ContainsChar('\0'));
    EXPECT_TRUE(s.ContainsAnyOf("xyz/"));
    EXPECT_FALSE(s.ContainsAnyOf("xyz"));
    EXPECT_FALSE(s.ContainsAnyOf(""));
}

TEST(StrTest, Substrings) {
    hxStr s("abcdef");
    EXPECT_EQ(s.Substring(2, 100), "cdef");
    EXPECT_EQ(s.Substring(1, 2), "bc");
    EXPECT_EQ(s.Substring(6, 1), "");
    EXPECT_EQ(s.Substring(0, 0), "");
    // A negative start moves to 0 without shortening the count, so two characters are still
    // returned.
    EXPECT_EQ(s.Substring(-3, 2), "ab");
    EXPECT_EQ(hxStr().Substring(0, 5), "");

    hxStr result("previous text");
    // An empty result is reported as a null pointer, and the destination is cleared too, so its
    // previous text cannot pass for a result.
    EXPECT_EQ(s.SubstringInto(6, 1, result), nullptr);
    EXPECT_EQ(result, "");
    result = "previous";
    EXPECT_EQ(s.SubstringInto(0, 0, result), nullptr);
    EXPECT_EQ(result, "");
    EXPECT_STREQ(s.SubstringInto(3, 2, result), "de");
    EXPECT_EQ(result, "de");
    hxStr self("abcdef");
    // Source and destination are one string, so the wanted part must be taken before the old text
    // is cleared.
    EXPECT_STREQ(self.SubstringInto(2, 2, self), "cd");

    EXPECT_EQ(s.Suffix(3), "def");
    // A count beyond the length gives the whole text, for Suffix as for Prefix.
    EXPECT_EQ(hxStr("abc").Suffix(10), "abc");
    EXPECT_EQ(s.Prefix(2), "ab");
    EXPECT_EQ(s.Prefix(20), "abcdef");
}
