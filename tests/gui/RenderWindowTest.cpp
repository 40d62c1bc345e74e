// Render windows: the camera's field of view, the lights a definition names, the rebuild the
// "needUpdate" state key asks for, and the animation cycle and attachments of the models.
#include "tests/gui/GuiFixture.h"

#include "baselib/containers/Dict.h"
#include "baselib/geometry/Joint.h"
#include "framework/GameBinding.h"
#include "gui/RenderWindow.h"
#include "matchmod/Game.h"
#include "renderer/RenderDefs.h"
#include "tests/support/NullRenderModel.h"

#include <cmath>
#include <string>
#include <vector>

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

// A model of two joints; "hand" is joint 1.
class hxTwoJointModel final : public hxNullRenderModel {
public:
    int JointCount() const override { return 2; }
    int FindJoint(const char* name) const override { return std::string(name) == "hand" ? 1 : -1; }
    uint32_t SurfaceUsesMaterial(const char* material) const override { return std::string(material) == "skin/cap" ? 4u : 0u; }
};

// The editing interface: every spawn dictionary gets the model, the definition "walker" has a
// walk of 1,000 ms, and each pose is recorded with the time it was asked for; joint 1 stands at
// (0, 0, 10) turned a quarter about z.
class hxAnimatingGameEdit final : public hxGameEdit {
public:
    void RenderEntityFromSpawnArgs(hxRenderEntityParms* out, const hxDict* args) override {
        *out = hxRenderEntityParms();
        if (args->GetString("model")[0] != '\0') out->model = &model;
        args->GetVector("origin", "0 0 0", out->origin);
    }
    const hxDict* FindEntityDefDict(const char* name, bool) override { return std::string(name) == "walker" ? &walker : nullptr; }
    const hxMD5Anim* AnimFromEntityDef(const char* def, const char* anim) override {
        return std::string(def) == "walker" && std::string(anim) == "walk" ? walk : nullptr;
    }
    int AnimLength(const hxMD5Anim* anim) override { return anim != nullptr ? 1000 : 0; }
    void ANIM_CreateAnimFrame(const hxRenderModel*, const hxMD5Anim*, int count, hxJointMat* joints, int time,
                             const hxVec3&, bool) override {
        posed.push_back(time);
        for (int i = 0; i < count; i++) {
            joints[i].SetRotation(hxQuat(0.0f, 0.0f, 0.0f, 1.0f));
            joints[i].SetTranslation(hxVec3(0.0f, 0.0f, 0.0f));
        }
        // A quarter turn about z: x goes to y.
        hxJointMat& hand = joints[1];
        for (float& v : hand.mat) v = 0.0f;
        hand(0, 1) = 1.0f;    // the transpose of the rotation's rows
        hand(1, 0) = -1.0f;
        hand(2, 2) = 1.0f;
        hand.SetTranslation(hxVec3(0.0f, 0.0f, 10.0f));
    }

    hxTwoJointModel model;
    hxDict walker;
    const hxMD5Anim* walk = reinterpret_cast<const hxMD5Anim*>(&model);   // any non-null handle
    std::vector<int> posed;
};

TEST_F(RenderWindowTest, AnEndedCycleStartsAgainAtTheDrawTime) {
    hxAnimatingGameEdit edit;
    edit.walker.Set("hidesurface", "skin/cap");
    hxGameEdit* saved = gameEdit;
    gameEdit = &edit;
    hxUserInterfaceLocal* gui = Load("guis/anim.gui", "windowDef Desktop { rect 0,0,640,480\n"
                                                      " renderDef r { rect 0,0,320,240 model \"models/walker\" anim \"walk\" "
                                                      "animClass \"walker\" modelOrigin 5,0,0,0 modelRotate 0,90,0,0 "
                                                      "model1 \"models/gun\" joint1 \"hand\" }\n}\n");
    hxRenderWindow* r = dynamic_cast<hxRenderWindow*>(Child(gui, "r"));
    ASSERT_NE(r, nullptr);
    for (int t : {0, 400, 1200, 1500}) gui->DrawFrame(t);
    EXPECT_EQ(edit.posed, (std::vector<int>{0, 400, 0, 300}));
    EXPECT_EQ(r->entities[0].numJoints, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->entities[0].joints) % 16, 0u);
    EXPECT_EQ(r->entities[0].hideSurfaceMask, 4u);
    // The attachment rides the hand: the main origin plus the joint turned by the main axis
    // (a yaw of 90), its axis the joint's turn after the main one.
    const hxRenderEntityParms& gun = r->entities[1];
    EXPECT_NEAR(gun.origin.x, 5.0f, 1e-4f);
    EXPECT_NEAR(gun.origin.z, 10.0f, 1e-4f);
    const hxVec3 forward = hxVec3(1.0f, 0.0f, 0.0f) * gun.axis;
    EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-4f);

    // A definition without that animation leaves the model in its pose.
    edit.posed.clear();
    Load("guis/still.gui", "windowDef Desktop { rect 0,0,640,480\n renderDef r { rect 0,0,10,10 model \"m\" anim \"run\" "
                           "animClass \"walker\" } }\n")->DrawFrame(0);
    EXPECT_TRUE(edit.posed.empty());
    gameEdit = saved;
}

}  // namespace
