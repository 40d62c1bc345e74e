// The ARB program table without a GL context: lookups by name without extension, rows added on
// demand, missing files, the reload that only reads, the path's start-up and the full table.
#include "renderer/backend/ARBProgramIndex.h"
#include "renderer/backend/DrawARB2.h"
#include "renderer/backend/GLConfig.h"
#include "tests/support/TestFileSystem.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks up, adds and reloads rows of the global ARB program table while glConfig says that GL is
// not running, so files can be read but no program is compiled. A lookup answers with a row's
// ident and appends a row when target and name are new, so the row count tells a match from an
// addition. The fixture resets the table on both sides of each test, because added rows would
// shift the counts that the next one expects.
class ARBProgramTableTest : public testing::Test {
protected:
    void SetUp() override {
        savedConfig = glConfig;
        // Set before the table is reset and used, so that nothing in these tests reaches for a GL
        // entry point.
        glConfig.isInitialized = false;
        R_ResetARBProgramTable();
        TestCommon().Clear();
        TestFileSystem().Clear();
    }
    void TearDown() override {
        R_ResetARBProgramTable();
        TestFileSystem().Clear();
        glConfig = savedConfig;
    }
    hxGLConfig savedConfig;
};

TEST_F(ARBProgramTableTest, NamesMatchWithoutTheirExtensionsAndPerTarget) {
    const struct {
        int target;
        const char* name;
        int ident;
    } cases[] = {
        {ARB_TARGET_VERTEX, "interaction.vp", 1}, {ARB_TARGET_FRAGMENT, "interaction.fp", 11},
        {ARB_TARGET_FRAGMENT, "test", 14},        {ARB_TARGET_VERTEX, "test", 10},
        {ARB_TARGET_VERTEX, "SHADOW", 5},         {ARB_TARGET_FRAGMENT, "arbFP_glasswarp.txt", 18},
        {ARB_TARGET_VERTEX, "md5wBasicFog", 47},
    };
    // No files exist in this test, so built-in rows answer with their idents without reading
    // anything. Letter case and extension are ignored, and the target separates equal names:
    // "test" is 14 for fragment and 10 for vertex.
    for (const auto& c : cases) EXPECT_EQ(R_FindARBProgram(c.target, c.name), c.ident) << c.name;
    EXPECT_EQ(R_NumARBPrograms(), 47);   // every one was a built-in row
}

TEST_F(ARBProgramTableTest, ANewNameIsAppendedAndItsMissingFileLeavesIdentZero) {
    EXPECT_EQ(R_FindARBProgram(ARB_TARGET_VERTEX, "nosuch.vp"), 0);
    EXPECT_NE(TestCommon().printed.find("glprogs/nosuch.vp: File not found\n"), std::string::npos);
    // The row stays although its file is missing. It is the 48th, at index 47, and keeps the name
    // as it was given, extension included.
    ASSERT_EQ(R_NumARBPrograms(), 48);
    EXPECT_STREQ(R_ARBProgramRow(47)->name, "nosuch.vp");
    // Found again without a second row; a fragment lookup of the name is a row of its own.
    EXPECT_EQ(R_FindARBProgram(ARB_TARGET_VERTEX, "NoSuch.vfp"), 0);
    EXPECT_EQ(R_NumARBPrograms(), 48);
    // The same name for the other target does not match the vertex row, so the table grows to 49.
    R_FindARBProgram(ARB_TARGET_FRAGMENT, "nosuch");
    EXPECT_EQ(R_NumARBPrograms(), 49);
}

TEST_F(ARBProgramTableTest, AReloadWithoutGLReadsEveryFileAndCompilesNothing) {
    TestFileSystem().Put("glprogs/interaction.vfp", "!!ARBvp1.0\nEND\n!!ARBfp1.0\nEND\n");
    TestFileSystem().Put("glprogs/shadow.vp", "!!ARBvp1.0\nEND\n");
    TestFileSystem().loadingAllowed = true;   // the reload leaves loading refused again
    R_ReloadARBPrograms();
    EXPECT_FALSE(TestFileSystem().loadingAllowed);
    const std::string& printed = TestCommon().printed;
    EXPECT_NE(printed.find("------------ R_ReloadARBPrograms ------------\n"), std::string::npos);
    // The reload goes through all 47 built-in rows and prints each name, whether or not its file
    // is there.
    for (int row = 0; row < 47; row++) {
        EXPECT_NE(printed.find(std::string("glprogs/") + R_ARBProgramRow(row)->name), std::string::npos) << row;
    }
    // Present files are read and left uncompiled; the missing ones report themselves.
    EXPECT_EQ(printed.find("glprogs/shadow.vp: File not found"), std::string::npos);
    EXPECT_NE(printed.find("glprogs/md5wShadow.vp: File not found"), std::string::npos);
    // Rows whose files were found keep their idents even though nothing was compiled: 5 for
    // shadow.vp and 1 for the interaction vertex program, which comes from the combined .vfp file.
    EXPECT_EQ(R_ARBProgramRow(37)->ident, 5u);
    EXPECT_EQ(R_ARBProgramRow(2)->ident, 1u);
    EXPECT_EQ(R_ARBProgramRow(33)->ident, 0u);   // md5wShadow.vp was missing
}

TEST_F(ARBProgramTableTest, TheTableIsFullAfterTwoHundredRows) {
    // Starts at the current count, 47, so each pass adds one row and the last one added has index
    // MAX_GLPROGS - 1.
    for (int i = R_NumARBPrograms(); i < MAX_GLPROGS; i++) {
        R_FindARBProgram(ARB_TARGET_VERTEX, ("extra" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(R_NumARBPrograms(), MAX_GLPROGS);
    // The refused name raises an error and must leave the table as it was, so that the lookup
    // below still finds its row.
    EXPECT_ANY_THROW(R_FindARBProgram(ARB_TARGET_VERTEX, "oneTooMany"));
    ASSERT_FALSE(TestCommon().errors.empty());
    EXPECT_EQ(TestCommon().errors.back(), "R_FindARBProgram: MAX_GLPROGS");
    // A name already there is still found.
    EXPECT_EQ(R_FindARBProgram(ARB_TARGET_VERTEX, "interaction"), 1);
}

TEST_F(ARBProgramTableTest, StartUpAllowsThePathAndNotesTheCardsThatPreferAnother) {
    const struct {
        const char* renderer;
        bool programs;
        bool nv20;
        bool allowed;
        bool preferNV20;
        bool simple;
    } cases[] = {
        {"Mesa llvmpipe", true, false, true, false, false},
        {"ATI Radeon 9600 PRO", true, false, true, false, true},
        {"radeon 9700", true, true, true, false, true},
        {"GeForce FX 5200", true, true, true, true, false},
        {"GeForce FX 5600", true, false, true, false, false},   // NV20 not allowed: no preference
        {"NVIDIA NV34", true, true, true, true, false},
        {"anything", false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        TestCommon().Clear();
        glConfig.renderer_string = c.renderer;
        // Both kinds of program are switched together; the path needs them, and the last row shows
        // it refused when they are absent.
        glConfig.ARBVertexProgramAvailable = glConfig.ARBFragmentProgramAvailable = c.programs;
        glConfig.allowNV20Path = c.nv20;
        glConfig.prefersSimpleLighting = true;   // cleared by an allowed path unless it applies
        R_ARB2_Init();
        EXPECT_EQ(glConfig.allowARB2Path, c.allowed);
        // The flag is not reset between rows, so R_ARB2_Init has to clear it itself: the GeForce
        // FX 5200 row sets it and the next row expects false.
        EXPECT_EQ(glConfig.preferNV20OverARB2, c.preferNV20);
        const std::string& printed = TestCommon().printed;
        // The capital A keeps the two texts apart: "Available." does not occur inside "Not
        // available.", so a refusal cannot pass for a success.
        EXPECT_NE(printed.find(c.allowed ? "Available.\n" : "Not available.\n"), std::string::npos);
        // Checked for an allowed path alone, since a refused one does not settle this field.
        if (c.allowed) {
            EXPECT_EQ(glConfig.prefersSimpleLighting, c.simple);
        }
        // Compares whether the message was found with whether it should be, so a message printed
        // for the wrong card fails as well.
        EXPECT_EQ(printed.find(std::string(c.renderer) + ": prefers simple lighting\n") != std::string::npos,
                  c.simple);
    }
}

}  // namespace
