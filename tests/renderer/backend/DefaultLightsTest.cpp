// The default light materials of the project's data: both parse, each has its falloff image and
// one light stage whose projection image loads from the data folder.
#include "renderer/image/Image.h"
#include "tests/renderer/image/MaterialTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Loads the two default light materials from the project's data folder and checks that their
// falloff and projection images resolve and load. DataFile reads a file from disk, giving an empty
// string if it cannot be opened; the test parses the material text, then hands each projection
// image to the test file system so that the renderer's loader finds it.
std::string DataFile(const std::string& relative) {
    std::ifstream in(std::filesystem::path(ORVAN_TEST_DATA) / ".." / ".." / "data" / "zvbase" / relative,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using DefaultLightsTest = MaterialFixture;

TEST_F(DefaultLightsTest, PointAndProjectedLightsHaveTheirFalloffAndProjectionImages) {
    const std::string materials = DataFile("materials/lights.mtr");
    ASSERT_FALSE(materials.empty());
    Load(materials);
    const struct {
        const char* name;
        const char* falloff;
        const char* projection;
    } cases[] = {{"lights/defaultPointLight", "_quadratic", "textures/lights/defaultpointlight.tga"},
                 {"lights/defaultProjectedLight", "_noFalloff", "textures/lights/defaultprojectedlight.tga"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before LoadContents below, which reads the image through this file system.
        TestFileSystem().Put(c.projection, DataFile(c.projection));
        const hxMaterial* m = declManagerLocal.FindMaterial(c.name, false);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(Defaulted(m));
        ASSERT_NE(m->GetLightFalloffImage(), nullptr);
        EXPECT_STREQ(m->GetLightFalloffImage()->name.Text(), c.falloff);
        ASSERT_EQ(m->GetNumStages(), 1);
        hxImage* image = m->GetStage(0)->image;
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::string(image->name.Text()) + ".tga", c.projection);   // images are named without extension
        EXPECT_EQ(image->repeat, TR_CLAMP_TO_ZERO);
        // The defaulted flag and upload size checked next describe the result of this load.
        image->LoadContents(false, false);
        EXPECT_FALSE(image->defaulted);
        EXPECT_EQ(image->uploadWidth, 64);
    }
    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(TestCommon().warnings.empty()) << TestCommon().warnings.front();
}

}  // namespace
