// The image console commands: elapsed-time text, folder classes, the listings' filters, sorted
// lines and oversized classes, reloading's usage, the reference search and the cube converter.
#include "tests/renderer/image/ImageTestSupport.h"

#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/image/ImageCommands.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/world/RenderMemory.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/TriSurface.h"
#include "tests/renderer/image/MaterialTestSupport.h"

#include <string>
#include <vector>

namespace {

using ImageCommandsTest = ImageManagerFixture;

// The search resumes one character after each match, so overlapping matches count separately: "aa"
// occurs twice in "aaa". An empty search string would give the text's length plus one.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Calls the handler directly with the whole line, command name included. The output is cleared
// first and returned by value, so each result holds one command's text and survives the next run.
std::string RunCommand(void (*handler)(const hxCmdArgs&), const char* line) {
    TestCommon().Clear();
    handler(hxCmdArgs(line, false));
    return TestCommon().printed;
}

// Parts that are zero are left out, so 86400 gives only "1d ". From one second up the fraction is
// dropped (59.5 gives "59s "), while 0.25 keeps it and has no trailing space. 90061 is 86400 +
// 3600 + 60 + 1 and shows all four parts.
TEST(ImageCommandTextTest, FormatElapsedTime) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{86400.0f, "1d "}, {59.5f, "59s "}, {3725.0f, "1h 2m 5s "}, {0.25f, "0.25s"}, {90061.0f, "1d 1h 1m 1s "}};
    for (const auto& c : cases) EXPECT_STREQ(FormatElapsedTime(c.seconds), c.text) << c.seconds;
}

// Case does not matter, and a specific folder wins over the general one: models/characters is 0,
// while models/other falls through to 7. An image program such as addnormals is classed by its
// function name, and a name that fits no other class ends at 16.
TEST(ImageCommandTextTest, Classes) {
    const struct {
        const char* name;
        int klass;
    } cases[] = {{"models/characters/x", 0}, {"MODELS/GIBS/a", 5},   {"models/other", 7}, {"gfx/env/sky", 11},
                 {"fonts/english", 13},      {"addnormals( a, b)", 14}, {"textures/a", 15}, {"sprites/a", 16}};
    for (const auto& c : cases) EXPECT_EQ(ClassifyImageName(c.name), c.klass) << c.name;
}

// Registers an image that looks uploaded to the listings without loading any pixels: they get a
// texture number, a format and a size to work with. The manager keeps the image, so callers don't
// free the pointer.
hxImage* Sized(hxImageManagerLocal& manager, const char* name, int width, int height) {
    hxImage* image = manager.AllocImage(name);
    image->textureNumber = 1;
    image->textureType = TT_2D;
    image->internalFormat = GL_RGBA8;
    image->uploadWidth = width;
    image->uploadHeight = height;
    return image;
}

TEST_F(ImageCommandsTest, ListImagesTouchedAndSorted) {
    hxImage* a = Sized(*manager, "textures/a", 64, 64);
    Sized(*manager, "textures/b", 32, 32);
    // Only this image has a bind count, so the built-in images stay out of the "touched" listing
    // too.
    a->bindCount = 2;
    std::string first = RunCommand(R_ListImages_f, "listImages touched");
    EXPECT_EQ(Count(first, "textures/a"), 1);
    EXPECT_EQ(Count(first, "textures/b"), 0);
    EXPECT_NE(first.find(" 1 images ("), std::string::npos);
    // The first listing resets the bind counts it reports, so an immediate second one finds
    // nothing.
    std::string second = RunCommand(R_ListImages_f, "listImages touched");
    EXPECT_EQ(Count(second, "textures/a"), 0);
    EXPECT_NE(second.find(" 0 images ("), std::string::npos);

    const int all = manager->NumImages();
    std::string sorted = RunCommand(R_ListImages_f, "listImages sorted");
    // One ruled line is expected for every ten images. With the 17 built-in images and the two
    // added here, 19 / 10 gives one.
    EXPECT_EQ(Count(sorted, "-------- "), all / 10);
    EXPECT_LT(sorted.find("textures/a"), sorted.find("textures/b"));   // larger first
    EXPECT_NE(sorted.find(" " + std::to_string(all) + " images (" + std::to_string(all) + " total)\n"),
              std::string::npos);
    EXPECT_NE(sorted.find(" total megabytes of images\n\n\n"), std::string::npos);
    EXPECT_NE(RunCommand(R_ListImages_f, "listImages nonsense").find("usage: listImages"), std::string::npos);
}

TEST_F(ImageCommandsTest, OversizedClasses) {
    // The three sizes separate the two commands' rules. The wide image is large both ways and is
    // reported by both, the thin one is large in one direction only and appears just in the wozar
    // listing, and 256 by 256 is in neither.
    Sized(*manager, "textures/wide", 1024, 512);
    Sized(*manager, "textures/thin", 1024, 128);
    Sized(*manager, "textures/fits", 256, 256);
    const std::string listed = RunCommand(R_ListImages_f, "listImages oversized");
    const size_t warning = listed.find("  The following images may be oversized\n");
    // Fatal because substr would throw if the heading were not found and its position were npos.
    ASSERT_NE(warning, std::string::npos);
    // The ordinary listing above the heading can name all three images, so a missing name means
    // something only in the text after it.
    const std::string tail = listed.substr(warning);
    EXPECT_NE(tail.find("textures/wide"), std::string::npos);
    EXPECT_EQ(tail.find("textures/thin"), std::string::npos);
    EXPECT_EQ(tail.find("textures/fits"), std::string::npos);
    // The class total counts every image under textures/, oversized or not. The built-in names
    // begin with an underscore and do not add to it.
    EXPECT_NE(listed.find(" Classification World Geometry contains 3 images"), std::string::npos);
    EXPECT_NE(listed.find(" Classification Fonts contains 0 images"), std::string::npos);

    const std::string wozar = RunCommand(R_ListImagesWozar_f, "listImagesWozar only oversized");
    EXPECT_NE(wozar.find("textures/wide"), std::string::npos);
    EXPECT_NE(wozar.find("textures/thin"), std::string::npos);
    EXPECT_NE(wozar.find("textures/fits"), std::string::npos);
    // "only" needs a filter word after it; on its own it prints the usage text.
    EXPECT_NE(RunCommand(R_ListImagesWozar_f, "listImagesWozar only").find("usage: listImagesWozar"), std::string::npos);
    // Sorting by dimensions adds summary lines that group images of equal size, here a single one
    // at 1024x512.
    const std::string dims = RunCommand(R_ListImagesWozar_f, "listImagesWozar only oversized sort dims");
    EXPECT_NE(dims.find("   1024x512 :    1 images @ "), std::string::npos);
    const std::string brief = RunCommand(R_ListImagesWozar_f, "listImagesWozar brief");
    EXPECT_EQ(brief.find("textures/wide"), std::string::npos);
}

TEST_F(ImageCommandsTest, ReloadAndReferencesUsage) {
    EXPECT_EQ(RunCommand(R_ReloadImages_f, "reloadImages sometimes"), "USAGE: reloadImages <all|reload|rebuild>\n");
    EXPECT_EQ(RunCommand(R_ListImageReferences_f, "listImageReferences"), "ListImageReferences <image pattern>\n");
    Sized(*manager, "textures/base/floor", 8, 8);
    // no declarations loaded: the search lists images only
    hxDeclManager* savedDecls = declManager;
    declManager = nullptr;
    const std::string found = RunCommand(R_ListImageReferences_f, "listImageReferences textures/ base/*");
    declManager = savedDecls;
    EXPECT_EQ(found.find("Searching for 'textures/base/*'\n\n"), 0u);
    EXPECT_NE(found.find("1.\tFound image textures/base/floor\n"), std::string::npos);
}

TEST_F(ImageCommandsTest, ReloadShowsEachImageOnTheEditorToolsProgress) {
    class Recording final : public wzToolsStub {
    public:
        void ProgressText(const char* text) override { events.emplace_back(text); }
        void CloseProgress() override { events.emplace_back("close"); }
        std::vector<std::string> events;
    } tools;
    hxImage* a = Sized(*manager, "textures/a", 8, 8);
    Sized(*manager, "textures/b", 8, 8);
    // A rebuild handles only images marked as referenced in this level, so clearing all the marks
    // and setting one leaves a single image for it to report.
    for (int i = 0; i < manager->NumImages(); i++) manager->ImageAt(i)->referencedThisLevel = false;
    a->referencedThisLevel = true;
    int at = 0;
    while (manager->ImageAt(at) != a) at++;
    // The loop above finds the image's index without assuming where new images are placed. Shown
    // positions start at 1: index 17 among 19 images reads "18/19".
    const std::string count = std::to_string(manager->NumImages());
    wzTools* const saved = editorTools;
    editorTools = &tools;
    RunCommand(R_ReloadImages_f, "reloadImages rebuild");
    // Copied because the same recorder is cleared and used again for the second run. The global is
    // restored before the checks, as the recorder lives on this test's stack.
    const std::vector<std::string> rebuilt = tools.events;
    tools.events.clear();
    RunCommand(R_ReloadImages_f, "reloadImages all");
    editorTools = saved;
    // the position counts every image, also those a rebuild skips
    const std::vector<std::string> onlyA = {std::to_string(at + 1) + "/" + count + ": textures/a\n", "close"};
    EXPECT_EQ(rebuilt, onlyA);
    // Reloading all reports each image once and then closes the progress display, hence the one
    // extra event.
    ASSERT_EQ(tools.events.size(), static_cast<size_t>(manager->NumImages()) + 1u);
    EXPECT_EQ(tools.events[0], "1/" + count + ": " + manager->ImageAt(0)->name.Text() + "\n");
    EXPECT_EQ(tools.events.back(), "close");
}

TEST_F(ImageCommandsTest, CombineCubeImagesStopsAtTheFirstMissingFrame) {
    for (int frame = 1; frame <= 3; frame++) {
        for (int side = 1; side <= 6; side++) {
            char name[64];
            // The side digit is followed directly by the four-digit frame number, so side 1 of
            // frame 4 is env/sky10004.tga.
            std::snprintf(name, sizeof(name), "env/sky%i%04i.tga", side, frame);
            TestFileSystem().Put(name, Tga(4, 4, static_cast<uint8_t>(side * 10)));
        }
    }
    const std::string out = RunCommand(R_CombineCubeImages_f, "combineCubeImages env/sky");
    for (int frame = 1; frame <= 3; frame++) {
        char name[64];
        std::snprintf(name, sizeof(name), "env/skyCM%04i.tga", frame);
        ASSERT_TRUE(TestFileSystem().Has(name)) << name;
        // The six 4 by 4 faces are stacked into one image 4 wide and 24 high. At 4 bytes a pixel
        // that is 384 bytes, plus the 18-byte TGA header: 402.
        EXPECT_EQ(TestFileSystem().Get(name).size(), 18u + 4u * 24u * 4u);
    }
    EXPECT_FALSE(TestFileSystem().Has("env/skyCM0004.tga"));
    EXPECT_NE(out.find("reading env/sky10004.tga\nnot found.\n"), std::string::npos);
    EXPECT_NE(RunCommand(R_CombineCubeImages_f, "combineCubeImages").find("usage: combineCubeImages <baseName>\n"),
              std::string::npos);
}

TEST_F(ImageCommandsTest, CombineCubeImagesRefusesMixedFacesAndUnsafeNames) {
    for (int side = 1; side <= 6; side++) {
        char name[64];
        std::snprintf(name, sizeof(name), "env/odd%i0001.tga", side);
        // One face of a different size is enough for the whole frame to be dropped, even though
        // the other five match.
        TestFileSystem().Put(name, side == 4 ? Tga(8, 4) : Tga(4, 4));
    }
    RunCommand(R_CombineCubeImages_f, "combineCubeImages env/odd");
    EXPECT_FALSE(TestFileSystem().Has("env/oddCM0001.tga"));
    // A base name that climbs through ".." is turned away before the first file is tried, so no
    // "reading" line is printed.
    const std::string unsafe = RunCommand(R_CombineCubeImages_f, "combineCubeImages ../../etc/x");
    EXPECT_EQ(unsafe.find("reading"), std::string::npos);
}

// Adds to the material fixture what placing entities needs: frame data, surface pools and a world
// of its own that stands in for tr.primaryWorld. The entities hold plain pointers to models owned
// by this fixture, which dictates the order of the teardown.
class ImageReferencesTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        R_InitFrameData();
        R_InitSurfacePools();
        savedWorld = tr.primaryWorld;
        tr.primaryWorld = &world;
    }
    void TearDown() override {
        tr.primaryWorld = savedWorld;
        // The entities go before the models they point to, and both before the frame data and the
        // base fixture. Slots can be empty, hence the null check. The loop uses the member, so it
        // still works after a test has set tr.primaryWorld to null.
        for (int h = 0; h < world.EntityDefSlots(); h++) {
            if (world.EntityDef(h) != nullptr) world.FreeEntityDef(h);
        }
        models.clear();
        R_ShutdownFrameData();
        MaterialFixture::TearDown();
    }
    // An entity whose one-surface model is drawn with the material of that name.
    void Place(const char* modelName, const char* surfaceMaterial, const hxMaterial* custom = nullptr) {
        auto model = std::make_unique<hxRenderModelStatic>();
        model->StartEmpty(modelName);
        hxModelSurface surface;
        surface.material = declManager->FindMaterial(surfaceMaterial, false);
        model->surfaces.push_back(surface);
        hxRenderEntityParms parms;
        // The entity stores the bare pointer. Moving the unique_ptr into the vector later, or the
        // vector growing, does not move the model itself, so the pointer stays valid until models
        // is cleared.
        parms.model = model.get();
        parms.customShader = custom;
        parms.bounds = hxBounds(hxVec3(-4, -4, -4), hxVec3(4, 4, 4));
        world.CreateEntityDef(parms);
        models.push_back(std::move(model));
    }

    hxRenderWorldLocal world;
    hxRenderWorld* savedWorld = nullptr;
    std::vector<std::unique_ptr<hxRenderModelStatic>> models;
};

TEST_F(ImageReferencesTest, MaterialsUsingTheImageListTheModelsThatDrawThem) {
    Load("textures/floor { { blend diffusemap map textures/a } }\n"
         "textures/wall { { blend diffusemap map textures/b } }\n");
    const hxMaterial* floor = declManager->FindMaterial("textures/floor", false);
    // Fatal because a null pointer passed as the custom material would mean "no override", and
    // models/painted would then be drawn as the wall.
    ASSERT_NE(floor, nullptr);
    Place("models/slab", "textures/floor");
    Place("models/brick", "textures/wall");
    Place("models/painted", "textures/wall", floor);                                          // drawn as the floor
    Place("models/covered", "textures/floor", declManager->FindMaterial("textures/wall", false));   // drawn as the wall
    const std::string out = RunCommand(R_ListImageReferences_f, "listImageReferences textures/a");
    EXPECT_NE(out.find("1.\tFound image textures/a\n\tFound material textures/floor\n"), std::string::npos) << out;
    // The search goes by the material actually drawn: the custom one if given, otherwise the
    // surface's own. So models/painted is listed although its surface names the wall, and
    // models/covered is not although its surface names the floor.
    for (const char* listed : {"models/slab", "models/painted"}) {
        EXPECT_EQ(Count(out, std::string("\t\tFound model ") + listed + "\n"), 1) << listed;
    }
    for (const char* absent : {"models/brick", "models/covered", "textures/wall"}) {
        EXPECT_EQ(Count(out, absent), 0) << absent;
    }
    // Without a world the materials are still listed.
    tr.primaryWorld = nullptr;
    const std::string bare = RunCommand(R_ListImageReferences_f, "listImageReferences textures/a");
    EXPECT_EQ(Count(bare, "Found material textures/floor\n"), 1);
    EXPECT_EQ(Count(bare, "Found model"), 0);
}

}  // namespace
