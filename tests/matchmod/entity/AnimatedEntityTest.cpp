// The animated entity: joint queries and their warnings, the animation step and its frame
// commands, model assignment, and the joint script events.
#include "framework/decl/DeclSkin.h"
#include "matchmod/Game.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/game/SaveGame.h"
#include "matchmod/anim/DeclModelDef.h"
#include "matchmod/entity/AnimatedEntity.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/TestRenderModel.h"
#include "tests/support/TestSkeleton.h"

// Exercises hxAnimatedEntity by calling its methods and sending it script events, then reading the
// results from the entity, its animator, its render entity and the recorded warnings. Puppet
// spawns an entity and binds it to a two-joint skeleton built in memory; the tests on model
// definitions and saving use a local three-joint skeleton instead and go through the "model" key.
// The fixture owns Puppet's skeleton, so a second call to Puppet in one test would destroy the
// skeleton the first entity is bound to.
class AnimatedEntityTest : public EntityFixture {
protected:
    hxAnimatedEntity* Puppet(const char* origin = "0 0 50") {
        hxAnimatedEntity* entity = Spawn<hxAnimatedEntity>({{"name", "puppet"}, {"origin", origin}});
        // The root sits at the model's origin and the hand 5 units along y from it, as joints 0
        // and 1. Offsets expected in the tests below are built on these numbers.
        skeleton = std::make_unique<hxTestSkeleton>(
            std::vector<hxTestSkeleton::Joint>{{"root", -1, {0, 0, 0}}, {"hand", 0, {0, 5, 0}}});
        entity->renderEntity.model = skeleton->Bind(entity->animator);
        return entity;
    }
    // Gone before the fixture puts its managers back.
    void TearDown() override {
        skeleton.reset();
        EntityFixture::TearDown();
    }
    std::unique_ptr<hxTestSkeleton> skeleton;
};

TEST_F(AnimatedEntityTest, JointQueriesAnswerInWorldSpaceAndRefuseJointsTheModelLacks) {
    hxAnimatedEntity* puppet = Puppet();
    hxVec3 origin;
    hxMat3 axis;
    // The hand's model offset (0, 5, 0) plus the entity's origin (0, 0, 50) gives (0, 5, 50).
    ASSERT_TRUE(puppet->JointWorldTransform(1, gameLocal.gameTime, origin, axis));
    EXPECT_EQ(origin, hxVec3(0, 5, 50));
    // The model has joints 0 and 1, so 2 is the first number past the end.
    for (int joint : {-1, 2, 511}) EXPECT_FALSE(puppet->JointWorldTransform(joint, 0, origin, axis)) << joint;
    // No anims are read: none to pose from, and a bad joint is refused either way.
    EXPECT_FALSE(puppet->JointTransformForAnim(1, 1, 0, origin, axis));
    EXPECT_FALSE(puppet->JointTransformForAnim(-1, 1, 0, origin, axis));

    // With joint transforms off every query answers the centre of mass and the render axis.
    g_perfTest_noJointTransform.SetInteger(1);
    // Joint -1 was refused a few lines above. With the switch on the number isn't checked, so it
    // succeeds, as does joint 7 below.
    EXPECT_TRUE(puppet->JointWorldTransform(-1, 0, origin, axis));
    EXPECT_EQ(origin, puppet->physics->CenterOfMassWorld());
    EXPECT_TRUE(puppet->JointTransformForAnim(7, 1, 0, origin, axis));
    // The cvar is global and would otherwise go on short-circuiting joint queries in later tests.
    g_perfTest_noJointTransform.SetInteger(0);
}

TEST_F(AnimatedEntityTest, GetJointPosOfAnUnknownJointWarnsAndGivesZero) {
    hxAnimatedEntity* puppet = Puppet();
    TestCommon().Clear();
    // Script events hand their result back through the return value that ReturnedVector reads, so
    // it must be read before another event overwrites it.
    puppet->ProcessEvent(&EV_GetJointPos, -1);
    EXPECT_EQ(ReturnedVector(), hxVec3(0, 0, 0));
    ASSERT_EQ(TestCommon().warnings.size(), 1u);
    EXPECT_EQ(TestCommon().warnings[0], "Joint # -1 out of range on entity 'puppet'");
    puppet->ProcessEvent(&EV_GetJointAngle, 9);
    EXPECT_EQ(ReturnedVector(), hxVec3(0, 0, 0));
    // The angle query adds a warning of its own to the one from the position query.
    EXPECT_EQ(TestCommon().warnings.size(), 2u);

    TestCommon().Clear();
    puppet->ProcessEvent(&EV_GetJointPos, 1);
    EXPECT_EQ(ReturnedVector(), hxVec3(0, 5, 50));
    EXPECT_TRUE(TestCommon().warnings.empty());
}

TEST_F(AnimatedEntityTest, JointEventsDriveTheAnimatorsModifiers) {
    hxAnimatedEntity* puppet = Puppet();
    puppet->ProcessEvent(&EV_GetJointHandle, "hand");
    // A joint handle is the joint's index returned as a float; -1 stands for a name the model
    // lacks.
    EXPECT_EQ(ReturnedFloat(), 1.0f);
    puppet->ProcessEvent(&EV_GetJointHandle, "foot");
    EXPECT_EQ(ReturnedFloat(), -1.0f);

    const hxVec3 up(0, 0, 3);
    // A local position is added to the joint's own offset: (0, 5, 0) + (0, 0, 3) = (0, 5, 3).
    puppet->ProcessEvent(&EV_SetJointPos, 1, int(JOINTMOD_LOCAL), &up);
    hxVec3 offset;
    hxMat3 axis;
    ASSERT_TRUE(puppet->animator.JointTransformAt(1, 0, offset, axis));
    EXPECT_EQ(offset, hxVec3(0, 5, 3));
    const hxVec3 turn(0, 90, 0);
    // The angles are pitch, yaw and roll, so this is a yaw of 90 degrees, which turns the forward
    // axis from +x to +y. Hence axis[0].y close to 1.
    puppet->ProcessEvent(&EV_SetJointAngle, 1, int(JOINTMOD_WORLD_OVERRIDE), &turn);
    puppet->animator.JointTransformAt(1, 0, offset, axis);
    EXPECT_NEAR(axis[0].y, 1.0f, 1e-5f);
    // Drops the position and the angle together, which brings the offset back to (0, 5, 0).
    puppet->ProcessEvent(&EV_ClearJoint, 1);
    puppet->animator.JointTransformAt(1, 0, offset, axis);
    EXPECT_EQ(offset, hxVec3(0, 5, 0));

    // The hand collapses onto the root; an unknown target does nothing.
    puppet->ProcessEvent(&EV_CollapseJoints, "hand", "nope");
    puppet->animator.JointTransformAt(1, 0, offset, axis);
    EXPECT_EQ(offset, hxVec3(0, 5, 0));
    puppet->ProcessEvent(&EV_CollapseJoints, "hand", "root");
    // A collapse shows at the next build.
    puppet->animator.MarkJointsDirty();
    puppet->animator.JointTransformAt(1, 0, offset, axis);
    EXPECT_EQ(offset, hxVec3(0, 0, 0));
    // Takes back the collapse as well, and needs no separate call to mark the joints dirty.
    puppet->ProcessEvent(&EV_ClearAllJoints);
    puppet->animator.JointTransformAt(1, 0, offset, axis);
    EXPECT_EQ(offset, hxVec3(0, 5, 0));
    // Handles the model lacks are ignored by the animator.
    puppet->ProcessEvent(&EV_SetJointPos, 40, int(JOINTMOD_LOCAL), &up);
    EXPECT_FALSE(puppet->animator.JointTransformAt(40, 0, offset, axis));
}

TEST_F(AnimatedEntityTest, HiddenEntitiesPoseWithoutFrameCommandsUnlessTriggerAnimIsSet) {
    hxAnimatedEntity* puppet = Puppet();
    puppet->EnableThinking(TH_ANIMATE);
    // The columns are the two entity flags and whether the frame-command step is expected to run.
    // Being hidden suppresses it, unless the trigger flag is set too.
    const struct {
        bool hidden;
        bool triggerAnim;
        int runs;
    } cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        puppet->SetFlag(EF_HIDDEN, c.hidden);
        puppet->SetFlag(EF_TRIGGER_ANIM, c.triggerAnim);
        // Each round starts from the same state: a frame built for the current time, animating on,
        // visual updates off. Without this reset the flags checked below could be left over from
        // the previous row.
        puppet->animator.BuildFrame(gameLocal.gameTime, true);
        puppet->EnableThinking(TH_ANIMATE);
        puppet->DisableThinking(TH_UPDATEVISUALS);
        puppet->StepAnimation();
        // The frame-command step finds nothing playing: one last build is due, animating stops
        // and the final pose is presented.
        SCOPED_TRACE(std::to_string(c.hidden) + std::to_string(c.triggerAnim));
        EXPECT_EQ(puppet->animator.StopBuildPending(), c.runs == 1);
        // In the hidden row without the trigger flag nothing may change: no last build is pending,
        // animating stays on and no visual update is asked for.
        EXPECT_EQ((puppet->thinkFlags & TH_ANIMATE) == 0, c.runs == 1);
        EXPECT_EQ((puppet->thinkFlags & TH_UPDATEVISUALS) != 0, c.runs == 1);
    }
}

TEST_F(AnimatedEntityTest, APlainModelLeavesNoCallbackOrJoints) {
    hxAnimatedEntity* puppet = Puppet();
    // Replaces the two-joint model that Puppet bound. The animator has to let go of it, or the
    // render entity would carry joints that don't belong to the plain model.
    puppet->AssignModel("models/plain.lwo");
    EXPECT_EQ(puppet->animator.RenderModel(), nullptr);
    EXPECT_EQ(puppet->renderEntity.callback, nullptr);
    EXPECT_EQ(puppet->renderEntity.numJoints, 0);
}

// The entity's record comes back without callback and joints; the animated level, restored after
// it, hooks both again from its animator.
TEST_F(AnimatedEntityTest, ARestoredEntityTakesItsCallbackAndJointsFromItsAnimator) {
    hxTestSkeleton skeletons;
    skeletons.Add("model_guard", {{"root", -1}, {"arm", 0}, {"hand", 1}});
    hxAnimatedEntity* guard = Spawn<hxAnimatedEntity>({{"name", "guard"}, {"model", "model_guard"}});
    ASSERT_NE(guard, nullptr);
    ASSERT_EQ(guard->renderEntity.callback, &hxEntity::ModelCallback);
    // The two levels are written in this order and read back in the same order below, since both
    // share one stream. The qualified names pick one level's own function at a time, with no
    // virtual dispatch.
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) {
        guard->hxEntity::Save(&save);
        guard->hxAnimatedEntity::Save(&save);
    });
    // Restored in place, as the record names the entity's own slot.
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    // Only the base level is read here, which makes the halfway state visible: callback and joints
    // are empty until the animated level follows.
    guard->hxEntity::Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(guard->renderEntity.callback, nullptr);
    EXPECT_EQ(guard->renderEntity.joints, nullptr);
    EXPECT_EQ(guard->renderEntity.numJoints, 0);
    guard->hxAnimatedEntity::Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(guard->renderEntity.callback, &hxEntity::ModelCallback);
    EXPECT_EQ(guard->renderEntity.numJoints, 3);
    int count = 0;
    hxJointMat* joints = nullptr;
    guard->animator.JointFrame(count, joints);
    // The pointers are compared, not the matrices: the render entity has to use the animator's own
    // joint buffer.
    EXPECT_EQ(guard->renderEntity.joints, joints);
}

TEST_F(AnimatedEntityTest, AModelDefinitionGivesTheAnimatorItsJointsAndItsSkinWhenNoneIsSet) {
    hxTestSkeleton skeletons;
    hxTestRenderModel& posed = skeletons.Add("model_guard", {{"root", -1}, {"arm", 0}, {"hand", 1}});
    hxDeclModelDef& def = *skeletons.decls.ModelDef("model_guard");
    hxDeclSkin skin;
    // The definition now points to a skin on this test's stack.
    def.defaultSkin = &skin;
    hxAnimatedEntity* guard = Spawn<hxAnimatedEntity>({{"name", "guard"}, {"model", "model_guard"}});
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->renderEntity.model, &posed);
    EXPECT_EQ(guard->animator.ModelDef(), &def);
    EXPECT_EQ(guard->renderEntity.numJoints, 3);
    // The spawn set no skin, so the definition's default was taken.
    EXPECT_EQ(guard->renderEntity.customSkin, &skin);
    EXPECT_NE(guard->renderEntity.callback, nullptr);

    // An explicit skin stays.
    hxDeclSkin own;
    guard->renderEntity.customSkin = &own;
    guard->AssignModel("model_guard");
    EXPECT_EQ(guard->renderEntity.customSkin, &own);
    // Unlike AssignModel, this replaces an explicit skin with the definition's.
    guard->RestoreDefaultSkin();
    EXPECT_EQ(guard->renderEntity.customSkin, &skin);
    // The editor's model refresh brings the definition's skin back too.
    guard->renderEntity.customSkin = &own;
    GameEditLocal()->EntityRefreshModel(guard);
    EXPECT_EQ(guard->renderEntity.customSkin, &skin);
    // The guard's render entity points to a skin that is local to this test, so the guard has to
    // go before the test returns.
    delete guard;
    decls.modelDefs.clear();
}
