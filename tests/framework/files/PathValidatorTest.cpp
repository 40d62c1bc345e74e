// The relative-path check: what climbs out of the tree or names another root is refused.
#include "framework/files/PathValidator.h"

#include "framework/files/FileSystemLocal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs tables of names through three independent checks: whether a path stays inside its tree,
// whether a text is a single plain folder name, and whether the components of a path are short
// enough. A failing row prints its text, or its length where the text is long. Null is refused by
// all three.
struct PathCase {
    const char* path;
    bool safe;
};

// Both slashes separate components, and ".." counts only as a whole component. "a/.." is refused
// although it would end at the root, and a colon is refused wherever it stands.
const PathCase kCases[] = {
    {"", true},
    {"default.cfg", true},
    {"maps/box.map", true},
    {"maps\\box.map", true},
    {"a/./b", true},
    {"..x/y", true},          // a component that merely begins with dots
    {"x../y", true},
    {"a/b..c", true},
    {"..", false},
    {"../x", false},
    {"a/../../x", false},
    {"a/..", false},
    {"a\\..\\x", false},
    {"/etc/passwd", false},
    {"\\x", false},
    {"c:x", false},
    {"C:/x", false},
    {"a::b", false},
    {"::x", false},
};

TEST(PathValidator, RefusesEscapesAndForeignRoots) {
    for (const PathCase& c : kCases) {
        EXPECT_EQ(hxIsSafeRelativePath(c.path), c.safe) << c.path;
    }
    EXPECT_FALSE(hxIsSafeRelativePath(nullptr));
}

TEST(PathValidator, RefusesNulInsideCountedName) {
    // The 12 bytes include the null at index 6. Read as a C string this would be just "maps/a",
    // which is accepted, so the counted form must look past the null.
    const std::string withNul("maps/a\0/../x", 12);
    EXPECT_FALSE(hxIsSafeRelativePath(withNul.data(), withNul.size()));
    EXPECT_TRUE(hxIsSafeRelativePath("maps/a", 6));
}

}  // namespace

// Stricter than the path check: "a..b" and "." fail here, though paths may contain "b..c" or a "."
// component.
TEST(PlainGameFolder, OnlyOneFolderName) {
    const std::string longest(MAX_GAME_FOLDER_NAME, 'a');
    const struct {
        std::string text;
        bool plain;
    } cases[] = {
        {"", true},           {"ruvu", true},      {"my_mod-2", true},   {longest, true},
        {longest + "a", false}, {"../x", false},   {"..", false},        {"a..b", false},
        {"a/b", false},       {"/x", false},       {"a\\b", false},      {"c:", false},
        {"::x", false},       {".", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hxIsPlainGameFolder(c.text.c_str()), c.plain) << c.text;
    EXPECT_FALSE(hxIsPlainGameFolder(nullptr));
}

// The limit applies per component and not to the total, so three names of full length pass
// together.
TEST(PathComponentsFit, EachNameWithinTheOSLimit) {
    const std::string longest(MAX_PATH_COMPONENT, 'a');
    const struct {
        std::string path;
        bool fits;
    } cases[] = {
        {"", true},
        {longest, true},
        {longest + "b", false},
        {longest + "/" + longest + "\\" + longest, true},
        {"a/" + longest + "b/c", false},
        {"a\\" + longest + "b", false},
        {longest + "b/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hxPathComponentsFit(c.path.c_str()), c.fits) << c.path.size();
    EXPECT_FALSE(hxPathComponentsFit(nullptr));
}
