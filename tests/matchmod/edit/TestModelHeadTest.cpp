// The test model's head: spawned from "def_head" on "joint_head" with the model's sounds, the
// "copy_joint" keys read against both models, the copied joints set on the head each frame, the
// head's anim chosen with the body's, a longer head line keeping the body cycling, and the head
// renamed and removed with the model.
#include "matchmod/edit/TestModel.h"

#include "matchmod/game/GameCvars.h"
#include "matchmod/anim/AnimBlend.h"
#include "matchmod/physics/ClipModel.h"
#include "matchmod/physics/Physics.h"
#include "matchmod/script/Event.h"
#include "tests/matchmod/af/AFFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<hxTestSkeleton::Joint>& HeadJoints() {
    static const std::vector<hxTestSkeleton::Joint> joints = {
        {"origin", -1, {0, 0, 0}}, {"chest", 0, {0, 0, 1}}, {"head", 0, {0, 0, 4}}, {"jaw", 0, {0, 0, 2}}};
    return joints;
}

// A still clip of the head, frames long at 24 a second.
ClipText HeadClip(int frames) {
    ClipText c;
    for (const auto& j : HeadJoints()) {
        c.joints.push_back(ClipJointText{j.name, j.parent, 0, 0, {j.origin.x, j.origin.y, j.origin.z}, {0, 0, 0}});
    }
    c.frames.assign(size_t(frames), {});
    return c;
}

class TestModelHeadTest : public AFFixture {
protected:
    void SetUp() override {
        AFFixture::SetUp();
        TestFileSystem().Put("anim/head_idle.md5anim", HeadClip(3).Text());
        TestFileSystem().Put("anim/head_rise.md5anim", HeadClip(73).Text());
        skeleton->Add("tm_head", HeadJoints(),
                      "anim idle anim/head_idle.md5anim\nanim rise anim/head_rise.md5anim\n");
        decls.DefineEntity("tm_head", {{"spawnclass", "hxAFAttachment"}, {"model", "tm_head"}});
        decls.DefineEntity("tm_statue", {{"spawnclass", "hxStaticEntity"}});
        g_testModelAnimate.SetInteger(0);
        gameLocal.gameTime = 1000;
        TestCommon().Clear();
    }
    void TearDown() override {
        hxTestModel::SetCurrent(nullptr);
        AFFixture::TearDown();
    }
    hxTestModel* Model(std::initializer_list<std::pair<const char*, const char*>> pairs) {
        gameLocal.spawnArgs.Set("model", "fig");
        gameLocal.spawnArgs.Set("joint_head", "head");
        return Spawn<hxTestModel>(pairs);
    }
    static bool Printed(const std::string& text) { return TestCommon().printed.find(text) != std::string::npos; }
};

}  // namespace

TEST_F(TestModelHeadTest, TheHeadHangsOnItsJointWithTheSoundsAndTheCopyKeysOfBothModels) {
    hxTestModel* model =
        Model({{"name", "tm"}, {"def_head", "tm_head"}, {"snd_footstep", "step"}, {"copy_joint chest", "1"},
               {"copy_joint_world head", "1"}, {"copy_joint leg", "1"}, {"copy_joint nose", "1"}});
    ASSERT_NE(model, nullptr);
    hxAFAttachment* head = model->Head();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->NameText(), "tm_head");
    EXPECT_STREQ(head->spawnArgs.GetString("classname"), "tm_head");
    EXPECT_STREQ(head->spawnArgs.GetString("snd_footstep"), "step");
    EXPECT_EQ(head->OwnerBody(), model);
    EXPECT_EQ(head->AttachJoint(), model->animator.FindJoint("head"));
    EXPECT_EQ(model->HeadAnimator(), &head->animator);

    // "leg" is not on the head and "nose" on neither model: each warns and is left out.
    struct Want {
        int mode;
        const char* joint;
    };
    const Want wants[] = {{2, "chest"}, {4, "head"}};
    ASSERT_EQ(model->copiedJoints.Num(), 2);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model->copiedJoints[i].mode, wants[i].mode);
        EXPECT_EQ(model->copiedJoints[i].bodyJoint, model->animator.FindJoint(wants[i].joint));
        EXPECT_EQ(model->copiedJoints[i].attachmentJoint, head->animator.FindJoint(wants[i].joint));
    }
    EXPECT_TRUE(Warned("Unknown copy_joint 'leg' on head"));
    EXPECT_TRUE(Warned("Unknown copy_joint 'nose'"));

    // A frame sets the copies on the head: the body's chest relative to its parent.
    model->FrameUpdate();
    const hxJointModifier* chest = head->animator.FindJointModifier(head->animator.FindJoint("chest"));
    ASSERT_NE(chest, nullptr);
    hxVec3 offset;
    hxMat3 axis;
    ASSERT_TRUE(model->animator.JointLocalTransformAt(model->animator.FindJoint("chest"), gameLocal.gameTime, offset, axis));
    EXPECT_TRUE(Near(chest->offset, offset, 1e-4f));
    EXPECT_NE(head->animator.FindJointModifier(head->animator.FindJoint("head")), nullptr);

    // The model goes and takes its head with it, renamed first.
    const hxEntityHandle headHandle(head);
    delete model;
    EXPECT_STREQ(head->NameText(), "tm_head_oldhead");
    hxEvent::ServiceEvents();
    EXPECT_EQ(headHandle.GetEntity(), nullptr);
}

TEST_F(TestModelHeadTest, AHeadThatCannotBeMadeEndsTheSpawnAndAMissingJointLeavesTheModelHeadless) {
    struct Case {
        const char* headDef;
        const char* joint;
        const char* warning;
        bool thinks;
    };
    const Case cases[] = {
        {"tm_nosuch", "head", "hxTestModel::Spawn() - Unknown head model 'tm_nosuch'", false},
        {"tm_head", "nose", "Joint 'nose' not found for 'joint_head'", true},
        {"tm_statue", "head", "is not an attachment", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headDef);
        TestCommon().Clear();
        hxTestModel* model = Model({{"name", "tm"}, {"def_head", c.headDef}, {"joint_head", c.joint}});
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(Warned(c.warning));
        EXPECT_EQ(model->Head(), nullptr);
        EXPECT_EQ(model->physics == &model->parametric, c.thinks);
        EXPECT_EQ((model->thinkFlags & TH_THINK) != 0, c.thinks);
        delete model;
        hxEvent::ServiceEvents();
    }
}

TEST_F(TestModelHeadTest, TheHeadPlaysItsAnimOfTheSameNameOrIdleAndALongerOneKeepsTheBodyCycling) {
    hxTestModel* model = Model({{"name", "tm"}, {"def_head", "tm_head"}});
    ASSERT_NE(model, nullptr);
    hxTestModel::SetCurrent(model);
    hxAnimator* head = model->HeadAnimator();
    ASSERT_NE(head, nullptr);

    // The body's rise lasts a second, the head's three.
    model->TestAnim("rise");
    EXPECT_EQ(model->headAnim, head->FindAnim("rise"));
    EXPECT_EQ(model->animTime, 3000);
    model->FrameUpdate();
    const hxAnimBlend* body = model->animator.CurrentAnim(ANIMCHANNEL_ALL);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Cycles(), -1) << "the body cycles while the head speaks";
    const hxAnimBlend* headBlend = head->CurrentAnim(ANIMCHANNEL_ALL);
    ASSERT_NE(headBlend, nullptr);
    EXPECT_EQ(headBlend->AnimIndex(), head->FindAnim("rise"));

    // A body anim the head lacks falls back to the head's idle; stepping names the head's anim.
    model->TestAnim("af_pose");
    EXPECT_EQ(model->headAnim, head->FindAnim("idle"));
    EXPECT_FALSE(Printed("Missing 'idle' anim for head."));
    TestCommon().Clear();
    model->NextAnim();
    EXPECT_TRUE(Printed("head '")) << TestCommon().printed;
}

// A model whose animation carries its "origin" joint 2 units a frame along x: its clip box goes
// with the joint, less the definition's offset, turned by the model's axis.
TEST_F(TestModelHeadTest, TheClipBoxFollowsTheOriginJointWithoutTheDefinitionsOffset) {
    ClipText slide;
    slide.components = 1;
    slide.joints.push_back(ClipJointText{"origin", -1, 1, 0, {0, 0, 0}, {0, 0, 0}});
    slide.joints.push_back(ClipJointText{"body", 0, 0, 0, {0, 0, 20}, {0, 0, 0}});
    for (int f = 0; f < 25; f++) slide.frames.push_back({2.0f * float(f)});
    TestFileSystem().Put("anim/tm_slide.md5anim", slide.Text());
    skeleton->Add("tm_slider", {{"origin", -1, {0, 0, 0}}, {"body", 0, {0, 0, 20}}},
                  "offset ( 0 0 6 )\nanim slide anim/tm_slide.md5anim\n");
    for (const char* angle : {"0", "90"}) {
        gameLocal.gameTime = 1000;
        gameLocal.spawnArgs.Set("model", "tm_slider");
        hxTestModel* model = Spawn<hxTestModel>({{"name", "slider"}, {"origin", "100 50 0"}, {"angle", angle},
                                                 {"mins", "-4 -4 0"}, {"maxs", "4 4 8"}});
        ASSERT_NE(model, nullptr);
        hxTestModel::SetCurrent(model);
        model->TestAnim("slide");
        model->FrameUpdate();   // the anim starts
        gameLocal.gameTime += 500;   // 12 frames in: 24 units along the model's x
        model->FrameUpdate();
        const hxClipModel* clip = model->physics->ClipModelAt(0);
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(clip->IsLinked());
        const hxVec3 along = model->physics->AxisOf(0)[0];
        EXPECT_TRUE(Near(clip->origin, model->physics->OriginOf(0) + along * 24.0f, 0.01f))
            << angle << ": " << clip->origin.x << " " << clip->origin.y << " " << clip->origin.z;
        hxTestModel::SetCurrent(nullptr);
        delete model;
    }
}

// "testAnim" with a base name plays one of its numbered anims and names the anim as it was typed,
// in its line too; stepping names the anim's full name.
TEST_F(TestModelHeadTest, ATestedAnimIsNamedAsTyped) {
    TestFileSystem().Put("anim/fig_wave.md5anim", FigureClip(12, 0.0f).Text());
    skeleton->Add("tm_waver", FigureJoints(), "anim wave1 anim/fig_wave.md5anim\n");
    gameLocal.spawnArgs.Set("model", "tm_waver");
    hxTestModel* model = Spawn<hxTestModel>({{"name", "waver"}});
    ASSERT_NE(model, nullptr);
    TestCommon().Clear();
    model->TestAnim("wave");
    EXPECT_EQ(model->anim, model->animator.FindAnim("wave1"));
    EXPECT_STREQ(model->animName.Text(), "wave");
    EXPECT_TRUE(Printed("anim 'wave', 0.")) << TestCommon().printed;
    EXPECT_TRUE(Printed(" seconds, 12 frames\n")) << TestCommon().printed;
    TestCommon().Clear();
    model->NextAnim();
    EXPECT_STREQ(model->animName.Text(), "wave1");
    EXPECT_TRUE(Printed("anim 'wave1', ")) << TestCommon().printed;
    delete model;
}
