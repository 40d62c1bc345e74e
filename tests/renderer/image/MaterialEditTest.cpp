// The editor tools' material interface: a GUI given by file name, and the first stage's image size.
#include "renderer/image/MaterialEdit.h"

#include "gui/UserInterface.h"
#include "renderer/image/Image.h"
#include "tests/renderer/image/MaterialTestSupport.h"
#include "tests/support/EngineRecorders.h"

namespace {

class MaterialEditTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // Lookups by SetGui go to guis, which records the names asked for.
        savedGuis = uiManager;
        uiManager = &guis;
    }
    void TearDown() override {
        // guis ends with this fixture, so the global must not be left pointing at it.
        uiManager = savedGuis;
        MaterialFixture::TearDown();
    }
    hxStateGuiManager guis;
    hxUserInterfaceManager* savedGuis = nullptr;
};

TEST_F(MaterialEditTest, GivesAGuiAndAnswersTheFirstStagesImageSize) {
    TestFileSystem().Put("textures/wide.tga", Tga(16, 4));
    // Two stages, of which the first has the 16 by 4 picture whose size is asked for below; bare
    // has no stage at all.
    Load("textures/screen { { blend add map textures/wide } { blend add map textures/a } }\n"
         "textures/bare { }\n");
    hxMaterial* screen = const_cast<hxMaterial*>(declManagerLocal.FindMaterial("textures/screen", false));
    const hxMaterial* bare = declManagerLocal.FindMaterial("textures/bare", false);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(bare, nullptr);
    // The picture is read in here, before its size is asked for.
    screen->GetStage(0)->image->LoadContents(false, false);
    EXPECT_EQ(materialEdit->ImageWidth(screen), 16);
    EXPECT_EQ(materialEdit->ImageHeight(screen), 4);
    // Neither a material with no stages nor a null one is an error: the size is 0.
    EXPECT_EQ(materialEdit->ImageWidth(bare), 0);
    EXPECT_EQ(materialEdit->ImageHeight(nullptr), 0);

    materialEdit->SetGui(screen, "guis/editor.gui");
    ASSERT_EQ(guis.lookups, std::vector<std::string>{"guis/editor.gui"});
    EXPECT_EQ(screen->GlobalGui(), guis.Gui("guis/editor.gui"));
    EXPECT_TRUE(hxMaterial::HoldsGui(screen->GlobalGui()));
    // A second GUI takes the first one's place.
    materialEdit->SetGui(screen, "guis/other.gui");
    EXPECT_EQ(screen->GlobalGui(), guis.Gui("guis/other.gui"));
    // HoldsGui answers for the GUIs that materials hold now, so the replaced one is no longer
    // known to it.
    EXPECT_FALSE(hxMaterial::HoldsGui(guis.Gui("guis/editor.gui")));
}

}  // namespace
