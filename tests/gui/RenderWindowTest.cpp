// Render windows: the camera's field of view, the lights a definition names, and the rebuild
// the "needUpdate" state key asks for.
#include "tests/gui/GuiFixture.h"

#include "gui/RenderWindow.h"

#include <cmath>

namespace {

using RenderWindowTest = GuiTest;

TEST_F(RenderWindowTest, CameraLightsAndRebuilds) {
    hxUserInterfaceLocal* gui = Load("guis/render.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                        " renderDef r { rect 10,20,320,240 model \"models/crate\" "
                                                        "lightColor2 1,0,0,1 needUpdate \"dirty\" shaderParm1_11 \"0.5\" }\n}\n");
    hxRenderWindow* r = dynamic_cast<hxRenderWindow*>(Child(gui, "r"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::vector<bool>(r->lightEnabled, r->lightEnabled + 5), (std::vector<bool>{true, false, true, false, false}));
    EXPECT_STREQ(r->shaderParms[1][11].Text(), "0.5");
    EXPECT_EQ(r->FindVariable("shaderParm12", false), nullptr);
    EXPECT_EQ(r->FindVariable("SHADERPARM3", false), &r->shaderParms[0][3]);
    EXPECT_EQ(r->BuildCount(), 0);
    gui->DrawFrame(0);
    EXPECT_EQ(r->BuildCount(), 1);
    EXPECT_EQ(r->renderView.fovX, 90.0f);
    EXPECT_NEAR(r->renderView.fovY, 73.74f, 0.01f);
    EXPECT_EQ(r->renderView.x, 10);
    EXPECT_EQ(r->renderView.width, 320);
    EXPECT_EQ(r->renderView.viewOrigin.x, -128.0f);
    gui->DrawFrame(100);
    EXPECT_EQ(r->BuildCount(), 1);
    gui->SetStateFlag("dirty", true);
    gui->DrawFrame(200);
    EXPECT_EQ(r->BuildCount(), 2);
    EXPECT_STREQ(gui->StateText("dirty"), "0");
    EXPECT_FALSE(Warned("no model set"));
    Load("guis/nomodel.gui", "windowDef Desktop { rect 0,0,640,480\n renderDef r { rect 0,0,10,10 } }\n")->DrawFrame(0);
    EXPECT_TRUE(Warned("Window 'r' in gui 'guis/nomodel.gui': no model set"));
}

}  // namespace
