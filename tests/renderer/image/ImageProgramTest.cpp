// Image programs: the canonical text, the operations over generated files, the depth they hand
// back, the nesting bound, the stale-output marker and the "imageStats" usage.
#include "tests/renderer/image/ImageTestSupport.h"

#include "baselib/containers/CmdArgs.h"
#include "baselib/text/Lexer.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/world/StaticMemory.h"

#include <array>
#include <string>

namespace {

using ImageProgramTest = ImageManagerFixture;

// The lexer is given the byte length without the terminating zero. R_ReadImageProgramText works on
// the text alone, so the named files need not exist in the test file system.
std::string ReadText(const char* program) {
    hxLexer src(0x9C);
    src.LoadMemory(program, static_cast<int32_t>(std::strlen(program)), "program");
    return R_ReadImageProgramText(src);
}

// A 32-bit TGA of one colour, rows stored top first.
std::string ColourTga(int width, int height, std::array<uint8_t, 4> rgba) {
    // The 18-byte header starts out zeroed, so each field not set below stays 0: no image ID and
    // no colour map. Type 2 is uncompressed true colour. Width and height are little-endian pairs:
    // a width of 256 is stored as 0 then 1.
    std::string file(18, '\0');
    file[2] = 2;
    file[12] = static_cast<char>(width & 0xFF);
    file[13] = static_cast<char>(width >> 8);
    file[14] = static_cast<char>(height & 0xFF);
    file[15] = static_cast<char>(height >> 8);
    file[16] = 32;
    // Bit 5 of the descriptor puts the first row at the top; without it a TGA reader takes the
    // rows as bottom first.
    file[17] = 0x20;
    file.resize(18 + static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    // TGA stores blue, green, red, alpha, so {30, 60, 90, 10} is written as 90, 60, 30, 10.
    for (size_t i = 18; i < file.size(); i += 4) {
        file[i] = static_cast<char>(rgba[2]);
        file[i + 1] = static_cast<char>(rgba[1]);
        file[i + 2] = static_cast<char>(rgba[0]);
        file[i + 3] = static_cast<char>(rgba[3]);
    }
    return file;
}

// Runs a program on construction and owns the pixels it hands back, releasing them when it goes
// out of scope. A failed run leaves pixels null, which the destructor passes on without harm.
struct ProgramRun {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    uint32_t stamp = 0;
    // Starting at TD_DEFAULT means that a program which never writes the depth reads the same as
    // one which writes TD_DEFAULT; TD_BUMP can only come from the run.
    int depth = TD_DEFAULT;
    explicit ProgramRun(const char* text) { R_RunImageProgram(text, &pixels, &width, &height, &stamp, &depth); }
    ~ProgramRun() { R_StaticRelease(pixels); }
    // Needs non-null pixels, so tests assert on the pointer before calling it.
    std::array<uint8_t, 4> First() const { return {pixels[0], pixels[1], pixels[2], pixels[3]}; }
};

// The canonical form has one space after an opening parenthesis and after each comma, and none
// before a comma or a closing parenthesis. The case of the operation name is kept, as HEIGHTMAP
// shows.
TEST_F(ImageProgramTest, CanonicalText) {
    const struct {
        const char* text;
        const char* canonical;
    } cases[] = {
        {"HEIGHTMAP( textures/a , 2 )", "HEIGHTMAP( textures/a, 2)"},
        {"heightmap ( textures/a , 4 )", "heightmap( textures/a, 4)"},
        // the closing parenthesis stands where the scale should be
        {"heightmap( textures/a )", "heightmap( textures/a )"},
        {"addnormals( textures/a, smoothnormals( textures/b ) )",
         "addnormals( textures/a, smoothnormals( textures/b))"},
        {"scale( textures/a, 1, 0.5, 0, 1 )", "scale( textures/a, 1, 0.5, 0, 1)"},
        {"textures/plain", "textures/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadText(c.text), c.canonical);
    }
}

// Alpha from makeAlpha is the colour average, (30 + 60 + 90) / 3 = 60, over white, while
// makeIntensity copies red to all four channels. Doubling 200 gives 400 and adding 100 to it gives
// 300, and both clamp to 255.
TEST_F(ImageProgramTest, ChannelOperations) {
    TestFileSystem().Put("textures/c.tga", ColourTga(4, 4, {30, 60, 90, 10}));
    TestFileSystem().Put("textures/d.tga", ColourTga(4, 4, {200, 200, 200, 200}));
    TestFileSystem().Put("textures/e.tga", ColourTga(2, 2, {100, 100, 100, 100}));
    const struct {
        const char* program;
        std::array<uint8_t, 4> first;
    } cases[] = {
        {"makeAlpha( textures/c )", {255, 255, 255, 60}},
        {"makeIntensity( textures/c )", {30, 30, 30, 30}},
        {"invertAlpha( textures/c )", {30, 60, 90, 245}},
        {"invertColor( textures/c )", {225, 195, 165, 10}},
        {"scale( textures/d, 2, 0.5, 0, 1 )", {255, 100, 0, 200}},
        // the second, smaller image is point-sampled up before the saturating add
        {"add( textures/d, textures/e )", {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ProgramRun run(c.program);
        ASSERT_NE(run.pixels, nullptr);
        // This holds for add too, where the second operand is 2 x 2: the result takes the size of
        // the first.
        EXPECT_EQ(run.width, 4);
        EXPECT_EQ(run.First(), c.first);
        EXPECT_EQ(run.depth, TD_DEFAULT);
    }
}

TEST_F(ImageProgramTest, NormalOperationsMakeBumpDepth) {
    TestFileSystem().Put("textures/h.tga", ColourTga(4, 4, {50, 50, 50, 255}));
    for (const char* program : {"heightmap( textures/h, 4 )", "smoothnormals( heightmap( textures/h, 4 ) )",
                                "addnormals( heightmap( textures/h, 4 ), heightmap( textures/h, 2 ) )"}) {
        SCOPED_TRACE(program);
        ProgramRun run(program);
        ASSERT_NE(run.pixels, nullptr);
        EXPECT_EQ(run.depth, TD_BUMP);
    }
    // Equal heights have no slope, so the normal points straight up; its blue byte is 254, not
    // 255.
    ProgramRun flat("heightmap( textures/h, 4 )");
    EXPECT_EQ(flat.First(), (std::array<uint8_t, 4>{128, 128, 254, 255}));
}

TEST_F(ImageProgramTest, DownsizeUnlessSkipped) {
    TestFileSystem().Put("textures/big.tga", ColourTga(256, 128, {9, 9, 9, 9}));
    {
        ProgramRun run("downsize( textures/big, 1 )");
        EXPECT_EQ(run.width, 128);
        EXPECT_EQ(run.height, 64);
    }
    // Set only after the first run, so one program is seen both ways: 256 x 128 halves to 128 x
    // 64, then keeps its full size.
    hxRealCVars::Set("r_skipDownsize", "1");
    ProgramRun run("downsize( textures/big, 1 )");
    EXPECT_EQ(run.width, 256);
    EXPECT_EQ(run.height, 128);
}

TEST_F(ImageProgramTest, MissingOperandFails) {
    TestFileSystem().Put("textures/a.tga", ColourTga(4, 4, {1, 2, 3, 4}));
    // One missing operand is enough: the add fails even though its first image loads.
    for (const char* program : {"textures/none", "add( textures/a, textures/none )", "heightmap( textures/none, 2 )",
                                "makeAlpha( textures/none )"}) {
        SCOPED_TRACE(program);
        ProgramRun run(program);
        EXPECT_EQ(run.pixels, nullptr);
    }
    // The loop above already ran this program, so its warnings are cleared to make sure the one
    // checked comes from this run.
    TestCommon().Clear();
    ProgramRun run("heightmap( textures/none, 2 )");
    ASSERT_FALSE(TestCommon().warnings.empty());
    EXPECT_EQ(TestCommon().warnings.back(), "Failed to read \"textures/none\" during 'heightmap' parse!");
}

TEST_F(ImageProgramTest, DeepNestingFailsWithAWarning) {
    TestFileSystem().Put("textures/a.tga", ColourTga(4, 4, {1, 2, 3, 4}));
    // Builds balanced text: two levels give "invertColor( invertColor( textures/a ) )".
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; i++) text += "invertColor( ";
        text += "textures/a";
        for (int i = 0; i < levels; i++) text += " )";
        return text;
    };
    {
        // The bound is inclusive: exactly MAX_IMAGE_PROGRAM_DEPTH levels still load, and one more
        // fails.
        ProgramRun run(nested(MAX_IMAGE_PROGRAM_DEPTH).c_str());
        EXPECT_NE(run.pixels, nullptr);
    }
    TestCommon().Clear();
    ProgramRun run(nested(MAX_IMAGE_PROGRAM_DEPTH + 1).c_str());
    EXPECT_EQ(run.pixels, nullptr);
    EXPECT_FALSE(TestCommon().warnings.empty());

    // thousands of levels neither overflow the stack nor load anything
    std::string hostile;
    for (int i = 0; i < 4000; i++) hostile += "add(";
    ProgramRun deep(hostile.c_str());
    EXPECT_EQ(deep.pixels, nullptr);

    // through the image object the program shows the default pattern
    std::string tooDeep;
    for (int i = 0; i < 40; i++) tooDeep += "add(";
    tooDeep += "textures/a";
    // The manager returns an image object even for a program that cannot run, so the failure shows
    // in the defaulted flag and not as a null pointer.
    hxImage* image = manager->LoadImageFile(tooDeep.c_str(), TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT, CF_2D, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->defaulted);
}

TEST_F(ImageProgramTest, StaleMarker) {
    TestFileSystem().Put("textures/old.tga", ColourTga(4, 4, {1, 1, 1, 1}), 100);
    TestFileSystem().Put("textures/new.tga", ColourTga(4, 4, {1, 1, 1, 1}), 300);
    const struct {
        const char* program;
        bool marker;
    } cases[] = {
        {"invertColor( textures/old )", false},
        {"invertColor( textures/new )", true},
        {"invertColor( textures/none )", false},
        // a plain file is no operation: nothing sets the marker
        {"textures/new", false},
    };
    // The reference time lies between the two file times, 100 and 300, so only the newer source
    // sets the marker. A missing source does not count as newer.
    programReferenceTime = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // Reset for each case, or the true left by the second could show up in the third, which
        // expects false.
        programImageWriteMarker = false;
        ProgramRun run(c.program);
        EXPECT_EQ(programImageWriteMarker, c.marker);
    }
    // Both values are shared with the code that runs programs, so they are put back to keep later
    // tests from seeing them.
    programReferenceTime = -1;
    programImageWriteMarker = false;
}

TEST_F(ImageProgramTest, TimestampIsTheNewestSource) {
    TestFileSystem().Put("textures/old.tga", ColourTga(4, 4, {1, 1, 1, 1}), 100);
    TestFileSystem().Put("textures/new.tga", ColourTga(4, 4, {1, 1, 1, 1}), 300);
    const struct {
        const char* program;
        uint32_t stamp;
    } cases[] = {
        {"add( textures/new, textures/old )", 300u},
        {"add( textures/old, textures/none )", IMAGE_FILE_MISSING},   // a missing source is "missing"
        {"textures/none", IMAGE_FILE_MISSING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        uint32_t stamp = 0;
        // The other outputs may be null when only the timestamp is wanted. In the first case the
        // newer file comes first, so a result of 300 shows that the later 100 does not replace it.
        R_RunImageProgram(c.program, nullptr, nullptr, nullptr, &stamp, nullptr);
        EXPECT_EQ(stamp, c.stamp);
    }
}

TEST_F(ImageProgramTest, ImageStatsUsage) {
    // One bound is given where the command needs two, so the usage line must be the whole of the
    // printed text.
    hxCmdArgs args("imageStats 0.2", false);
    TestCommon().Clear();
    ImageStatsCommand(args);
    EXPECT_EQ(TestCommon().printed, "Usage - imageStats <lo> <hi>\n");
}

}  // namespace
