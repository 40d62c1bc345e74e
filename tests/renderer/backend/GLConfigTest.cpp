// OpenGL start-up without a window: the mode sizes, the gamma table, the extension checks of a
// recording driver, the draw-path choice and the mode list.
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/GLConfig.h"
#include "tests/support/RealCVars.h"
#include "tests/support/RecordingGL.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// What a driver offers that passes every required check.
const char* const FULL_EXTENSIONS =
    "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_cube_map GL_ARB_texture_env_dot3 "
    "GL_ARB_texture_compression GL_EXT_texture_compression_s3tc GL_EXT_draw_range_elements GL_ARB_vertex_program "
    "GL_ARB_fragment_program GL_EXT_stencil_wrap";

// Each test works on globals: it fills glConfig and the recording driver's integers, runs one
// renderer start-up function, then reads back the flags in glConfig, the qgl entry points or the
// text TestCommon collected. Because those globals outlive a test, SetUp saves glConfig and the
// chosen draw path, and TearDown puts them back. The console variables start once for the whole
// suite, so TearDown resets the ones it names by hand. Check is the shared way into the extension
// checks and turns their exception into the error text.
class GLConfigTest : public testing::Test {
protected:
    static void SetUpTestSuite() { hxRealCVars::Start(); }
    static void TearDownTestSuite() { hxRealCVars::Stop(); }

    void SetUp() override {
        saved = glConfig;
        savedRenderer = tr.backEndRenderer;
        // Messages pile up in TestCommon, so they are dropped here; otherwise a search of the
        // printed text could match an earlier test's output.
        TestCommon().Clear();
        // With four texture units the multitexture check passes. MissingRequiredFeaturesEndStartUp
        // lowers this to one to make the same extension list fail.
        recgl::Get().integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        recgl::Get().integers[GL_MAX_TEXTURE_IMAGE_UNITS_ARB] = 16;
    }
    void TearDown() override {
        glConfig = saved;
        tr.backEndRenderer = savedRenderer;
        hxRealCVars::Set("r_renderer", "best");
        hxRealCVars::Set("r_mode", "3");
    }

    // Runs the checks over an extension string; answers the error text, empty when none.
    static std::string Check(const char* extensions, const char* version = "2.1") {
        glConfig.extensions_string = extensions;
        glConfig.version_string = version;
        try {
            R_CheckPortableExtensions();
        } catch (const hxException&) {
            // The errors are not cleared between calls of Check, so the newest entry is the one
            // that belongs to this exception.
            return TestCommon().errors.back();
        }
        return "";
    }

    // As a member, the scope exists before SetUp writes the driver's integers and lasts until
    // after TearDown.
    hxRecordingGLScope gl;
    hxGLConfig saved;
    int savedRenderer = 0;
};

// 111 by 222 is a marker that matches no mode: a case expecting it back says that R_GetModeSize
// left both arguments untouched. Mode 25 still has a size and 26 has none, which pins the upper
// end of the table. At the lower end -1 answers a size of its own, while -2 changes nothing.
TEST_F(GLConfigTest, ModeSizes) {
    const struct {
        int mode;
        int width;
        int height;
    } cases[] = {{3, 640, 480}, {0, 320, 240}, {25, 1920, 1200}, {12, 852, 480}, {-1, 720, 486}, {30, 111, 222},
                 {26, 111, 222}, {-2, 111, 222}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        int width = 111;
        int height = 222;
        R_GetModeSize(c.mode, width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(GLConfigTest, GammaTable) {
    uint16_t table[256];
    R_BuildGammaTable(1.0f, 1.0f, table);
    // 257 is 65535 / 255, so neutral settings spread the 8-bit index evenly over 16 bits: 0 stays
    // 0 and 255 becomes 65535.
    for (int i = 0; i < 256; i++) EXPECT_EQ(table[i], i * 257) << i;

    // brightness 2 saturates from entry 128 on
    R_BuildGammaTable(2.0f, 1.0f, table);
    // Entry 100 doubles to 200, still within 255, and gives 51400. Entry 128 doubles to 256, one
    // past the range, and must clamp rather than wrap.
    EXPECT_EQ(table[100], 200 * 257);
    EXPECT_EQ(table[128], 65535);
    EXPECT_EQ(table[255], 65535);

    // against the closed form with gamma 2
    R_BuildGammaTable(1.0f, 2.0f, table);
    for (int i : {0, 1, 64, 200, 255}) {
        // Gamma 2 is a square root of the index scaled to 0..1, and the added 0.5 rounds to the
        // nearest step. For entry 64 the root is about 0.50098, which gives 32832.
        const double expected = std::floor(65535.0 * std::sqrt(i / 255.0) + 0.5);
        EXPECT_EQ(table[i], static_cast<uint16_t>(expected)) << i;
    }
}

TEST_F(GLConfigTest, AFullDriverPassesAndReportsEachCheck) {
    EXPECT_EQ(Check(FULL_EXTENSIONS), "");
    EXPECT_TRUE(glConfig.multitextureAvailable);
    EXPECT_EQ(glConfig.maxTextureUnits, 4);
    EXPECT_TRUE(glConfig.ARBFragmentProgramAvailable);
    // The list names no shading-language extension, so this flag must stay false while start-up
    // still succeeds.
    EXPECT_FALSE(glConfig.GLSLAvailable);
    // The wrapping operation is chosen because the list holds GL_EXT_stencil_wrap.
    EXPECT_EQ(tr_stencilIncr, GL_INCR_WRAP_EXT);
    const std::string& printed = TestCommon().printed;
    EXPECT_NE(printed.find("...using GL_ARB_vertex_program\n"), std::string::npos);
    // A missing optional extension is only reported with the "X.." mark; it does not end start-up.
    EXPECT_NE(printed.find("X..GL_NV_register_combiners not found\n"), std::string::npos);
    // The list has no GL_EXT_texture_lod, so this line comes from Check's default version "2.1"
    // being at least 1.4.
    EXPECT_NE(printed.find("...using GL_1.4_texture_lod_bias\n"), std::string::npos);
    // the vertex-program entries were looked up
    EXPECT_NE(qgl.qglDisableVertexAttribArrayARB, nullptr);
}

TEST_F(GLConfigTest, MissingRequiredFeaturesEndStartUp) {
    // The extension is still listed, but a single texture unit makes multitexture count as
    // unavailable.
    recgl::Get().integers[GL_MAX_TEXTURE_UNITS_ARB] = 1;
    EXPECT_EQ(Check(FULL_EXTENSIONS), "#str_106780");
    // The flag can be read after the failure because the exception leaves in glConfig what the
    // checks had already written.
    EXPECT_FALSE(glConfig.multitextureAvailable);
    // Back to four units, so that the errors below come from the missing names alone.
    recgl::Get().integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;

    const struct {
        const char* extensions;
        const char* error;
    } cases[] = {
        {"GL_ARB_multitexture GL_ARB_texture_compression GL_EXT_draw_range_elements", "Texture compression unavailable"},
        {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc",
         "Required GL_EXT_draw_range_elements extension is not supported by this driver"},
        {"GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_cube_map GL_ARB_texture_env_dot3 "
         "GL_ARB_texture_compression GL_EXT_texture_compression_s3tc GL_EXT_draw_range_elements",
         "#str_106780"},
    };
    // The cases also fix an order. The second list lacks multitexture as well as
    // GL_EXT_draw_range_elements, yet the latter is what gets reported, so that check ends
    // start-up before the general "#str_106780" error is reached. The third list lacks only the
    // program extensions among the required ones and does reach it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(Check(c.extensions), c.error);
    }
}

// A match counts only when a space or an end of the list stands on both sides. In "GL_ARB_sync_foo
// GL_ARB_sync" the first hit is merely the start of a longer name, so the search has to go on past
// it instead of giving up.
TEST_F(GLConfigTest, AnExtensionIsFoundOnlyByItsWholeName) {
    const struct {
        const char* list;
        bool found;
    } cases[] = {
        {"GL_ARB_sync", true},
        {"GL_EXT_a GL_ARB_sync GL_EXT_b", true},
        {"GL_EXT_a GL_ARB_sync", true},
        {" GL_ARB_sync ", true},
        {"GL_ARB_sync_foo", false},
        {"GL_ARB_sync_foo GL_EXT_a", false},
        {"XGL_ARB_sync", false},
        {"GL_ARB_syn", false},
        {"GL_ARB_sync_foo GL_ARB_sync", true},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        glConfig.extensions_string = c.list;
        EXPECT_EQ(R_CheckExtension("GL_ARB_sync"), c.found);
    }
    glConfig.extensions_string = "GL_ARB_sync";
    EXPECT_FALSE(R_CheckExtension(""));
}

// Names the driver lists with their "GL_" prefix are found, and their entries looked up.
TEST_F(GLConfigTest, NvProgramsAndDepthBoundsAreFoundByTheirListedNames) {
    // This first pass shows both flags false with the shorter list, so the later true values must
    // come from the added names.
    Check(FULL_EXTENSIONS);
    EXPECT_FALSE(glConfig.nvProgramsAvailable);
    EXPECT_FALSE(glConfig.depthBoundsTestAvailable);
    const std::string listed =
        std::string(FULL_EXTENSIONS) + " GL_NV_vertex_program GL_NV_fragment_program GL_EXT_depth_bounds_test";
    EXPECT_EQ(Check(listed.c_str()), "");
    EXPECT_TRUE(glConfig.nvProgramsAvailable);
    EXPECT_TRUE(glConfig.depthBoundsTestAvailable);
    EXPECT_NE(TestCommon().printed.find("...using GL_EXT_depth_bounds_test\n"), std::string::npos);
    EXPECT_NE(qgl.qglDepthBoundsEXT, nullptr);
    EXPECT_NE(qgl.qglBindProgramNV, nullptr);
}

TEST_F(GLConfigTest, LodBiasFromTheVersionOrTheExtension) {
    // Version 1.3 is below 1.4, which leaves the extension as the only way to get the feature.
    Check(FULL_EXTENSIONS, "1.3");
    EXPECT_FALSE(glConfig.textureLODBiasAvailable);
    EXPECT_NE(TestCommon().printed.find("X..GL_1.4_texture_lod_bias not found"), std::string::npos);
    const std::string withLod = std::string(FULL_EXTENSIONS) + " GL_EXT_texture_lod";
    Check(withLod.c_str(), "1.3");
    EXPECT_TRUE(glConfig.textureLODBiasAvailable);
}

TEST_F(GLConfigTest, TheRendererChoiceFallsBackToTheBestAllowedPath) {
    const struct {
        const char* name;
        bool arb2, nv20, nv10, r200;
        int path;
        const char* actual;
    } cases[] = {
        {"nv20", true, false, false, false, 4, "ARB2"}, {"NV20", false, true, true, false, 2, "NV20"},
        {"arb", true, true, true, true, 0, "ARB"},      {"best", false, false, true, false, 1, "NV10"},
        {"r200", false, false, false, true, 3, "R200"}, {"junk", false, false, false, false, 0, "ARB"},
        {"best", true, true, true, true, 4, "ARB2"},
    };
    // The paths count as 0 ARB, 1 NV10, 2 NV20, 3 R200 and 4 ARB2. A named path is kept when it is
    // allowed, in either case of letters; "arb" needs no permission and holds even when better
    // paths are open. A refused or unknown name is treated like "best": "nv20" with only ARB2
    // allowed ends at 4, and "junk" with nothing allowed ends at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.path);
        glConfig.allowARB2Path = c.arb2;
        glConfig.allowNV20Path = c.nv20;
        glConfig.allowNV10Path = c.nv10;
        glConfig.allowR200Path = c.r200;
        hxRealCVars::Set("r_renderer", c.name);
        tr.rendererChoicePending = true;   // as start-up asks, whatever the variable's mark
        tr.SetbackEndRenderer();
        EXPECT_EQ(tr.backEndRenderer, c.path);
        EXPECT_STREQ(cvarSystem->GetCVarString("r_actualRenderer"), c.actual);
        // Making the choice uses up the variable's modified mark, so the last call of this test
        // sees no changed setting.
        EXPECT_FALSE(cvarSystem->FindCVar("r_renderer")->IsModified());
        bool fixed = false;
        bool nv = false;
        // The query answers true for every path but ARB2, and nv is set only for NV10 and NV20;
        // R200 and ARB therefore answer true with nv false.
        EXPECT_EQ(tr.QueryBackEndFlags(fixed, nv), c.path != 4);
        EXPECT_EQ(nv, c.path == 1 || c.path == 2);
    }
    // unchanged settings choose nothing again
    TestCommon().Clear();
    tr.SetbackEndRenderer();
    EXPECT_EQ(TestCommon().printed, "");
}

TEST_F(GLConfigTest, ListModesPrintsEveryDescription) {
    R_ListModes();
    const std::string& printed = TestCommon().printed;
    EXPECT_NE(printed.find("Mode  3: 640x480\n"), std::string::npos);
    EXPECT_NE(printed.find("Mode  10: 640x360\n"), std::string::npos);
    // One line break per mode means that no heading is printed and no mode is skipped.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), NUM_VIDEO_MODES);
}

}  // namespace

// A driver's extension list longer than one print (Mesa's is): the line comes out whole.
TEST_F(GLConfigTest, GfxInfoPrintsLongExtensionListsWhole) {
    // The three lists come to 59, 8689 and 26489 characters, from one that fits easily to one many
    // times longer than a usual print buffer.
    for (const size_t names : {size_t{3}, size_t{400}, size_t{1200}}) {
        std::string list;
        for (size_t i = 0; i < names; i++) list += (i > 0 ? " GL_TEST_extension_" : "GL_TEST_extension_") + std::to_string(i);
        // The window system's list starts with its own prefix and has another length, so the two
        // lines cannot be mistaken for each other.
        const std::string window = "EGL_" + list.substr(0, list.size() / 2);
        glConfig.extensions_string = list.c_str();
        glConfig.wgl_extensions_string = window.c_str();
        TestCommon().Clear();
        R_PrintGfxInfo();
        const std::string& printed = TestCommon().printed;
        // The searched text runs from the line before the lists to the label after them, so a cut
        // or an extra line break anywhere inside makes the search fail.
        EXPECT_NE(printed.find("\nGL_EXTENSIONS: " + list + "\nWGL_EXTENSIONS: " + window + "\nGL_MAX_TEXTURE_SIZE: "),
                  std::string::npos) << names << " names, " << list.size() << " characters";
    }
}
