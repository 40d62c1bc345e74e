// The manager's questions about a material's images: its first stage's image and the editor
// image's size, scaled back up by image_downSize, with 2 x 2 for an image that has none.
#include "tests/renderer/image/MaterialTestSupport.h"

namespace {

class ImageEditorTest : public MaterialFixture {
protected:
    // Parse starts the declarations again, which loads their images at once: the files go first.
    void SetUp() override {
        MaterialFixture::SetUp();
        TestFileSystem().Put("textures/ed2.tga", Tga(32, 16));
        TestFileSystem().Put("textures/big.tga", Tga(64, 64));
    }
};

TEST_F(ImageEditorTest, EditorImageSizeAndFirstStage) {
    const hxMaterial* m = Parse("{\nqer_editorimage textures/ed2\n{ map textures/ed2 }\n}");
    int w = 0;
    ASSERT_NE(m, nullptr);
    int h = 0;
    manager->GetEditorImageDimensions(m, w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(manager->MaterialFirstStageImage(m), manager->LookupImage("textures/ed2"));

    hxRealCVars::Set("image_downSize", "1");
    hxRealCVars::Set("image_downSizeLimit", "16");
    const hxMaterial* big = Parse("{\nqer_editorimage textures/big\n}", "textures/big_m");
    manager->GetEditorImageDimensions(big, w, h);
    EXPECT_EQ(w, 32);   // loaded at 16, reported shifted by one
    EXPECT_EQ(h, 32);
    EXPECT_EQ(manager->MaterialFirstStageImage(big), manager->LookupImage("textures/big"));

    TestCommon().Clear();
    manager->GetEditorImageDimensions(nullptr, w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_FALSE(TestCommon().warnings.empty());
}

}  // namespace
