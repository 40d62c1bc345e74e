// hxStr path and file-name operations and wildcard matching, on tables of cases.
#include "baselib/text/Str.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Edit = void (hxStr::*)();
using Part = void (hxStr::*)(hxStr&) const;

// An input text and its expected result, used both for edits in place and for parts written to
// another string.
struct EditCase {
    const char* text;
    const char* result;
};

// Applies one member function, given by pointer, to a fresh string per case. The name is passed
// separately because a member pointer has no readable form for the failure message.
void ExpectEdits(Edit edit, const char* name, std::initializer_list<EditCase> cases) {
    for (const EditCase& c : cases) {
        hxStr s(c.text);
        (s.*edit)();
        EXPECT_STREQ(s.Text(), c.result) << name << "(" << c.text << ")";
        EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.result))) << name << "(" << c.text << ")";
    }
}

// Runs a const part function twice on the same string: first into a separate result, then with the
// string as its own result. That order matters, since the second call overwrites the input. An
// implementation that clears the result before it has read the source fails the second check.
void ExpectParts(Part part, const char* name, std::initializer_list<EditCase> cases) {
    for (const EditCase& c : cases) {
        hxStr s(c.text);
        // Old contents longer than the expected parts reveal a result that is only partly
        // overwritten, or left alone when the part is empty.
        hxStr result("stale contents of the result string");
        (s.*part)(result);
        EXPECT_STREQ(result.Text(), c.result) << name << "(" << c.text << ")";
        EXPECT_EQ(result.Length(), static_cast<int32_t>(std::strlen(c.result)));
        // The string itself as its result.
        (s.*part)(s);
        EXPECT_STREQ(s.Text(), c.result) << name << " in place (" << c.text << ")";
    }
}

}  // namespace

TEST(StrPathTest, InPlaceEdits) {
    ExpectEdits(&hxStr::ToForwardSlashes, "ToForwardSlashes", {{"a\\b/c\\", "a/b/c/"}, {"", ""}});
    ExpectEdits(&hxStr::ToBackSlashes, "ToBackSlashes", {{"a\\b/c/", "a\\b\\c\\"}});
    // The cut is at the last dot wherever it stands, even in a directory name: "dir.d/file"
    // becomes "dir". Paths with dotted directories and no extension lose their file name this way.
    ExpectEdits(&hxStr::RemoveExtension, "RemoveExtension",
                {{"maps/dm1.map", "maps/dm1"}, {"dir.d/file", "dir"}, {"a.b.c", "a.b"}, {"abc", "abc"},
                 {".x", ""}, {"", ""}});
    ExpectEdits(&hxStr::RemoveAllExtensions, "RemoveAllExtensions", {{"a.b.c", "a"}, {"abc", "abc"}, {"", ""}});
    ExpectEdits(&hxStr::RemoveDirectory, "RemoveDirectory",
                {{"a/b/c.txt", "c.txt"}, {"a\\b", "b"}, {"abc/", ""}, {"abc", "abc"}, {"/x", "x"}, {"", ""},
                 {"a/b\\c", "c"}});
    // The last slash goes together with the name, and only that one, so "a//" becomes "a/".
    // Without a slash the whole text is taken as the file name and the result is empty.
    ExpectEdits(&hxStr::RemoveFileName, "RemoveFileName",
                {{"a/b/c.txt", "a/b"}, {"abc/", "abc"}, {"abc", ""}, {"/abc", ""}, {"a", ""}, {"", ""},
                 {"a\\b", "a"}, {"a//", "a/"}, {"/", ""}});
    // Lowers case, including 0xC9 to 0xE9, turns backslashes around and drops the last extension
    // only, so the dot in "A.b/" survives.
    ExpectEdits(&hxStr::MakeCanonicalPath, "MakeCanonicalPath",
                {{"Maps\\DM1.Map", "maps/dm1"}, {"A.b/C.d", "a.b/c"}, {"\xC9T\xC9", "\xE9t\xE9"}});
    // The pair ^1 and the last extension are removed, then what is neither letter nor digit
    // becomes '_': "a-b c.d.e" loses ".e" and the inner dot is replaced. 0xE9 counts as a letter
    // and stays, 0xD7 does not.
    ExpectEdits(&hxStr::ToSafeName, "ToSafeName",
                {{"^1Red Team.cfg", "Red_Team"}, {"a-b c.d.e", "a_b_c_d"}, {"x9\xE9!", "x9\xE9_"},
                 {"\xD7", "_"}, {"^^", "_"}, {"", ""}});
}

// The extension may come with or without its dot. AddExtensionIfMissing takes any dot in the path
// as an existing extension, so "dir.d/file" stays as it is, while ReplaceExtension cuts at that
// dot and gives "dir.map". An empty extension still adds the dot.
TEST(StrPathTest, Extensions) {
    const struct {
        const char* text;
        const char* extension;
        const char* added;
        const char* replaced;
    } cases[] = {
        {"dm1", "map", "dm1.map", "dm1.map"},
        {"dm1", ".map", "dm1.map", "dm1.map"},
        {"dir.d/file", "map", "dir.d/file", "dir.map"},
        {"dm1", "", "dm1.", "dm1."},
        {"a.jpg", "tga", "a.jpg", "a.tga"},
        {"a", "tga", "a.tga", "a.tga"},
        {"", "x", ".x", ".x"},
    };
    for (const auto& c : cases) {
        hxStr added(c.text);
        added.AddExtensionIfMissing(c.extension);
        EXPECT_EQ(added, c.added) << c.text << " + " << c.extension;
        hxStr replaced(c.text);
        replaced.ReplaceExtension(c.extension);
        EXPECT_EQ(replaced, c.replaced) << c.text << " + " << c.extension;
    }
}

TEST(StrPathTest, Parts) {
    // DirectoryOf keeps the final slash, unlike RemoveFileName, so directory and name can be
    // joined again directly.
    ExpectParts(&hxStr::DirectoryOf, "DirectoryOf",
                {{"a/b/c.txt", "a/b/"}, {"abc", ""}, {"abc/", "abc/"}, {"a\\b", "a\\"}, {"", ""}, {"/", "/"}});
    // A slash at the very end does not count as the separator: "a/b/" gives "b/", where
    // RemoveDirectory would leave nothing.
    ExpectParts(&hxStr::FileNameOf, "FileNameOf",
                {{"a/b/c.txt", "c.txt"}, {"abc", "abc"}, {"a/b/", "b/"}, {"dir/", "dir/"}, {"a\\b", "b"},
                 {"", ""}, {"/", "/"}, {"/x", "x"}});
    // The base name ends at the first dot or comma after the last slash, so "c.tar.gz" gives "c".
    ExpectParts(&hxStr::BaseNameOf, "BaseNameOf",
                {{"a/b/c.tar.gz", "c"}, {"a/b,c", "b"}, {"/.x", ""}, {"abc", "abc"}, {"a\\b.c", "b"},
                 {"", ""}, {"dir.d/file", "file"}});
    // The search for the last dot does not stop at a slash, so "dir.d/file" has the extension
    // "d/file".
    ExpectParts(&hxStr::ExtensionOf, "ExtensionOf",
                {{"a.txt", "txt"}, {"abc.", ""}, {".abc", "abc"}, {"x", ""}, {"dir.d/file", "d/file"},
                 {"", ""}, {"a.b.c", "c"}, {".", ""}});
}

// AppendPath puts a '/' between the parts unless the text is empty or already ends in one, and
// skips one leading '/' of the element. Backslashes in the element are converted, but not
// recognised as separators at the joint: "a" with "\\b" gives "a//b", and "base\\" still gets a
// slash. A null or empty element changes nothing.
TEST(StrPathTest, AppendAndPrepend) {
    const struct {
        const char* text;
        const char* element;
        const char* result;
    } cases[] = {
        {"", "a", "a"},           {"base", "/maps", "base/maps"}, {"base/", "x\\y", "base/x/y"},
        {"base\\", "x", "base\\/x"}, {"a", "\\b", "a//b"},       {"a", "", "a"},
        {"a", nullptr, "a"},      {"a/", "//b", "a//b"},
    };
    for (const auto& c : cases) {
        hxStr s(c.text);
        s.AppendPath(c.element);
        // Streaming a null character pointer is undefined, so the message substitutes a word for
        // it.
        EXPECT_EQ(s, c.result) << c.text << " + " << (c.element ? c.element : "null");
        EXPECT_EQ(s.Length(), static_cast<int32_t>(std::strlen(c.result)));
    }
    hxStr own("a path that lives in a heap block");
    // The element points into the string being extended. Growing may move the block and appending
    // overwrites the old terminator, so the element has to be kept apart first.
    own.AppendPath(own.Text() + 2);
    EXPECT_EQ(own, "a path that lives in a heap block/path that lives in a heap block");

    hxStr relative("maps/x");
    relative.PrependPathIfRelative("base/");
    EXPECT_EQ(relative, "base/maps/x");
    // The base is put in front exactly as given, so it needs its own trailing slash. A leading
    // slash of either kind makes a path absolute, and an empty path counts as relative.
    hxStr noSeparator("maps");
    noSeparator.PrependPathIfRelative("base");
    EXPECT_EQ(noSeparator, "basemaps");
    hxStr absolute("/maps/x");
    absolute.PrependPathIfRelative("base/");
    EXPECT_EQ(absolute, "/maps/x");
    hxStr backslash("\\maps");
    backslash.PrependPathIfRelative("base/");
    EXPECT_EQ(backslash, "\\maps");
    hxStr empty;
    empty.PrependPathIfRelative("base/");
    EXPECT_EQ(empty, "base/");
}

// Case and slash direction are ignored. Where two paths differ, the one that still has a slash
// ahead sorts first, so "textures/b/c.tga" comes before "textures/a.tga"; otherwise the lowered
// characters decide. That is why '_' (95) precedes "A", which is compared as 'a' (97).
TEST(StrPathTest, ComparePaths) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"Maps\\DM1", "maps/dm1", 0},
        {"a/b", "a/c", -1},
        {"textures/b/c.tga", "textures/a.tga", -1},
        {"textures/a.tga", "textures/b/c.tga", 1},
        {"textures/a/x", "textures/b/y", -1},
        {"b", "a", 1},
        {"", "", 0},
        {"ab", "abc", -1},
        {"_", "A", -1},
        {"a\\z", "a/z", 0},
        {"x\\", "x/", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hxStr::ComparePaths(c.a, c.b), c.result) << c.a << " " << c.b;
        // Swapping the arguments must flip the sign, as a sort order requires.
        EXPECT_EQ(hxStr::ComparePaths(c.b, c.a), -c.result) << c.b << " " << c.a;
        EXPECT_EQ(hxStr::ComparePathsLimited(c.a, c.b, -1), c.result) << c.a << " " << c.b;
    }
    // Five characters cover just "maps/", which is equal; the sixth brings in 'a' against 'b'. A
    // limit of 0 compares nothing, while the -1 used above means no limit.
    EXPECT_EQ(hxStr::ComparePathsLimited("maps/a", "MAPS\\b", 5), 0);
    EXPECT_EQ(hxStr::ComparePathsLimited("maps/a", "MAPS\\b", 6), -1);
    EXPECT_EQ(hxStr::ComparePathsLimited("x", "y", 0), 0);
}

TEST(StrPathTest, EndsWithNoCaseAndCanonical) {
    EXPECT_TRUE(hxStr::EndsWithNoCase("model.MD5mesh", ".md5mesh"));
    EXPECT_FALSE(hxStr::EndsWithNoCase("atxt", ".txt"));
    EXPECT_FALSE(hxStr::EndsWithNoCase("xt", "txt"));
    EXPECT_TRUE(hxStr::EndsWithNoCase("name", ""));
    EXPECT_TRUE(hxStr::EndsWithNoCase("", ""));
    // Case folding stops at the ASCII letters here, so 0xC9 and 0xE9 differ even though
    // MakeCanonicalPath makes them equal.
    EXPECT_FALSE(hxStr::EndsWithNoCase("a\xC9", "\xE9"));

    hxStr result("stale");
    // All extensions are dropped here, whereas MakeCanonicalPath removes only the last, so the two
    // can give different names for a file such as this one.
    hxStr::CanonicalPathOf("Models\\Weapon.old.lwo", result);
    EXPECT_EQ(result, "models/weapon");
    hxStr::CanonicalPathOf("", result);
    EXPECT_EQ(result, "");
    hxStr::CanonicalPathOf("A\\B\\C", result);
    EXPECT_EQ(result, "a/b/c");
}

TEST(StrPathTest, FilePathHash) {
    // Worked out: 'a' is 97 and the weight of the first position is 119, so 97 * 119 = 11543,
    // whose low ten bits are 279. The hash ends at the first dot, which makes "A.txt" equal to
    // "a".
    EXPECT_EQ(hxStr("a").FilePathHash(), 279);
    EXPECT_EQ(hxStr("A.txt").FilePathHash(), 279);
    EXPECT_EQ(hxStr("").FilePathHash(), 0);
    // Oracle: the sum written out, case- and slash-independent.
    const char* names[] = {"Maps\\DM1.map", "maps/dm1", "textures/base_wall/a_long_name_with_many_chars_in_it",
                           "\xC9\xE9\x80x"};
    for (const char* name : names) {
        uint32_t sum = 0;
        for (int i = 0; name[i] && name[i] != '.'; i++) {
            unsigned char u = static_cast<unsigned char>(name[i]);
            // A zero entry in the table means that the character has no lower-case form and stands
            // for itself. The signed casts matter: bytes above 0x7F enter the sum as negative
            // numbers.
            int c = hxStr::LowerCaseTable[u] ? static_cast<signed char>(hxStr::LowerCaseTable[u])
                                             : static_cast<signed char>(name[i]);
            if (c == '\\') c = '/';
            // Negative products wrap in the unsigned sum, which leaves the low ten bits well
            // defined.
            sum += static_cast<uint32_t>(c * (i + 119));
        }
        EXPECT_EQ(hxStr(name).FilePathHash(), static_cast<int32_t>(sum & 1023)) << name;
    }
    EXPECT_EQ(hxStr("Maps\\DM1.map").FilePathHash(), hxStr("maps/dm1").FilePathHash());
}

// The name has to satisfy the filter only up to the filter's end, so "ab" matches "abc" and an
// empty filter matches anything. After '*' the first place where the following literal text fits
// is taken, without a second try: "*a?c" settles on the first 'a' of "abxabc", then meets 'x'
// instead of 'c' and fails.
TEST(StrPathTest, MatchWildcard) {
    // In a class, a ']' followed by another ']' is a member and not the end, so "[]]]" matches
    // "]". '!' does not negate: "[!-]]" is the range from '!' to ']', which holds '@' but not '^'.
    // A '-' before the closing bracket is an ordinary member. "[[" outside a class stands for a
    // literal '['.
    const struct {
        const char* filter;
        const char* name;
        bool caseSensitive;
        bool match;
    } cases[] = {
        {"*", "anything", true, true},
        {"*", "", true, true},
        {"", "abc", true, true},
        {"a*c", "abc", true, true},
        {"a*c", "abd", true, false},
        {"*a?c", "abxabc", true, false},
        {"d?1", "dm1", true, true},
        {"[a-c]x", "bx", true, true},
        {"[a-c]x", "dx", true, false},
        {"[[x", "[x", true, true},
        {"[[x", "ax", true, false},
        {"ABC", "abc", false, true},
        {"ABC", "abc", true, false},
        {"ab", "abc", true, true},
        {"abc?", "abc", true, true},
        {"[ab", "a", true, true},
        {"[ab", "c", true, false},
        {"[]]]", "]", true, true},
        {"[]]]", "x", true, false},
        {"[xyz]", "y", true, true},
        {"[A-C]", "b", false, true},
        {"[A-C]", "b", true, false},
        {"*.map", "maps/dm1.map", true, true},
        {"*.map", "maps/dm1.ma", true, false},
        {"*[[x", "ab[x", true, true},
        {"a**b", "axb", true, true},
        {"maps/*/dm?", "maps/mp/dm1x", true, true},
        {"*DM", "maps/dm1", false, true},
        {"[!-]]", "]", true, true},
        {"[!-]]", "@", true, true},
        {"[!-]]", "^", true, false},
        {"[a-]", "-", true, true},
        // Past the end of the name: only '*', '?', the filter's end can still match.
        {"abc??", "abc", true, true},
        {"abc?*", "abc", true, true},
        {"abc?d", "abc", true, false},
        {"abc[\x80-z]", "abc", true, true},
        {"abc[\x80-z]d", "abc", true, false},
        {"abc*d", "abc", true, false},
        // A class open at the filter's end.
        {"[a-", "a", true, true},
        {"[", "a", true, false},
    };
    // When the name is used up, a class is tested against its zero terminator. In "[\x80-z]" the
    // lower bound is negative as a signed char, so zero lies within the range and the filter
    // matches; a literal 'd' after it still fails.
    for (const auto& c : cases) {
        EXPECT_EQ(hxStr::MatchWildcard(c.filter, c.name, c.caseSensitive), c.match)
            << c.filter << " ~ " << c.name << (c.caseSensitive ? " (case)" : " (no case)");
    }
}
