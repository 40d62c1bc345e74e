// Client models: presenting without and with a model definition, a master out of sight, freed
// handles, the model callback's checks, overlays and the restore of the render-world entity.
#include "framework/files/File.h"
#include "matchmod/entity/ClientModel.h"
#include "matchmod/anim/AnimManager.h"
#include "tests/matchmod/SavedBytes.h"
#include "tests/matchmod/anim/ClipText.h"
#include "tests/matchmod/entity/ClientFixture.h"

#include <cmath>
#include <string>
#include <vector>

// Exercises client models from spawn through per-frame presenting, the model callback, overlays
// and restore, and reads the results from the fixture's recording render world. A test makes its
// entity through the type record, sets fields or the game clock by hand and calls one step, such
// as FrameUpdate, SubmitVisuals or StepAnimation. It then looks at the entity's handle, the live
// record under that handle and the created, updated and freed counters. Tests that use the "head"
// definition declare it before they spawn an entity naming it, because the model and skin are
// resolved during spawn.
class ClientModelTest : public ClientFixture {
protected:
    wzClientModel* Model(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Make<wzClientModel>("wzClientModel", pairs);
    }
    wzAnimatedClientEntity* Animated(std::initializer_list<std::pair<const char*, const char*>> pairs = {}) {
        return Make<wzAnimatedClientEntity>("wzAnimatedClientEntity", pairs);
    }
    // The mesh, the clip and the definition must agree: both joint lists hold "origin" as the root
    // and "jaw" as its child, and the definition names the mesh and clip by the paths used here.
    // Tests that expect numJoints to be 2 count these two joints.
    void DefineHead() {
        hxTestRenderModel& mesh = models.Define("models/head.md5mesh");
        mesh.jointNames = {"origin", "jaw"};
        mesh.jointParents = {-1, 0};
        mesh.defaultPose.resize(2);
        // The overlay test depends on this kind: a model that is not cached takes no overlay.
        mesh.dynamicKind = DM_CACHED;
        // A two-frame clip of the head's skeleton for the anim "talk".
        ClipText clip;
        clip.joints = {{"origin", -1, 0, 0, {0, 0, 0}, {0, 0, 0}}, {"jaw", 0, 0, 0, {0, 0, 2}, {0, 0, 0}}};
        clip.frames.assign(2, {});
        TestFileSystem().Put("anim/head_talk.md5anim", clip.Text());
        renderDecls.DefineModel("head", "{ mesh models/head.md5mesh skin skins/head_pale anim talk anim/head_talk.md5anim }");
    }
    // The base goes first because it deletes the client entities; only then can the definitions,
    // clips and files they were built from be dropped.
    void TearDown() override {
        ClientFixture::TearDown();
        renderDecls.ClearModelDefs();
        animationLib.FreeAll();
        TestFileSystem().Clear();
    }
};

TEST_F(ClientModelTest, AModelWithoutAModelKeyIsStillPresentedOnItsFirstFrame) {
    wzClientModel* plain = Model({{"classname", "prop"}, {"origin", "1 2 3"}});
    EXPECT_EQ(plain->renderEntity.model, nullptr);
    // Spawn alone does not put a plain model in the render world. The first FrameUpdate does, even
    // though there is no model to draw.
    EXPECT_EQ(plain->modelDefHandle, -1);
    EXPECT_EQ(plain->classname, "prop");
    // The render record carries the entity number because the model callback gets only the record
    // and finds its entity by that number.
    EXPECT_EQ(plain->renderEntity.entityNum, plain->entityNumber);
    plain->FrameUpdate();
    ASSERT_NE(plain->modelDefHandle, -1);
    EXPECT_EQ(world.live.at(plain->modelDefHandle).origin, hxVec3(1, 2, 3));
    EXPECT_EQ(plain->AnimatorOf(), nullptr);
    hxVec3 offset(7, 7, 7);
    hxMat3 axis = hxMat3::IDENTITY;
    // With no animator there is no offset to give: the call returns false and must leave its
    // outputs alone, which the 7s would reveal.
    EXPECT_FALSE(plain->VisualOffset(offset, axis));
    EXPECT_EQ(offset, hxVec3(7, 7, 7));
    // Freed, it comes back with a new handle at the next frame.
    const int first = plain->modelDefHandle;
    plain->FreeRenderHandles();
    EXPECT_EQ(plain->modelDefHandle, -1);
    EXPECT_EQ(world.freed, 1);
    plain->FrameUpdate();
    EXPECT_NE(plain->modelDefHandle, -1);
    // The test world's handles only count up and are never reused, so a fresh record is sure to
    // differ from the freed one.
    EXPECT_NE(plain->modelDefHandle, first);
    EXPECT_FALSE(plain->AssignCustomShader(nullptr));
    EXPECT_TRUE(plain->AssignCustomShader("textures/glow"));
    EXPECT_STREQ(plain->renderEntity.customShader->GetName(), "textures/glow");
}

TEST_F(ClientModelTest, AnAnimatedModelOfADefinitionIsInTheRenderWorldDuringSpawnWithItsSkin) {
    DefineHead();
    // The first row takes the skin from the definition; in the second the entity's own "skin" key
    // wins over it.
    const struct {
        const char* skin;   // null: no key
        const char* expected;
    } cases[] = {{nullptr, "skins/head_pale"}, {"skins/head_scarred", "skins/head_scarred"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        wzAnimatedClientEntity* head =
            c.skin != nullptr ? Animated({{"model", "head"}, {"skin", c.skin}}) : Animated({{"model", "head"}});
        // No frame has run yet, so this handle can only come from spawn.
        ASSERT_NE(head->modelDefHandle, -1);
        const hxRenderEntityParms& shown = world.live.at(head->modelDefHandle);
        EXPECT_EQ(shown.callback, &wzClientModel::ModelCallback);
        EXPECT_EQ(shown.numJoints, 2);
        ASSERT_NE(head->renderEntity.customSkin, nullptr);
        EXPECT_STREQ(head->renderEntity.customSkin->GetName(), c.expected);
        EXPECT_EQ(head->AnimatorOf(), &head->animator);
        // The callback builds the skeleton when the pose changed, and only then.
        head->animator.CycleAnim(0, head->animator.FindAnim("talk"), gameLocal.gameTime, 0);
        // The result of this first call is left unchecked. It uses up whatever spawn and CycleAnim
        // left pending, so that the next call has nothing to build.
        wzClientModel::ModelCallback(&head->renderEntity, nullptr);
        EXPECT_FALSE(wzClientModel::ModelCallback(&head->renderEntity, nullptr));
        // The clock stands still here, so the dirty mark alone makes the pose count as changed,
        // and one build uses it up.
        head->animator.MarkJointsDirty();
        EXPECT_TRUE(wzClientModel::ModelCallback(&head->renderEntity, nullptr));
        EXPECT_FALSE(wzClientModel::ModelCallback(&head->renderEntity, nullptr));
    }
    // A name that is no definition is taken as a plain model, without a callback.
    wzAnimatedClientEntity* prop = Animated({{"model", "models/head.md5mesh"}});
    // Define serves as a lookup here: the comparison relies on it giving back the same object for
    // a name already defined.
    EXPECT_EQ(prop->renderEntity.model, &models.Define("models/head.md5mesh"));
    EXPECT_EQ(prop->renderEntity.callback, nullptr);
    EXPECT_EQ(prop->modelDefHandle, -1);
}

TEST_F(ClientModelTest, ABoundModelKeepsItsOldRecordWhileItsMasterIsOutOfSight) {
    hxEntity* master = Thing({{"name", "master"}, {"origin", "10 0 0"}});
    wzClientModel* badge = Model();
    badge->Bind(master, -1, false);
    badge->FrameUpdate();
    ASSERT_NE(badge->modelDefHandle, -1);
    const int updates = world.updated;
    master->SetFlag(EF_HIDDEN, true);
    // The master moves while hidden, so a submit that ignored the flag would have a new place to
    // send and would raise the update count.
    master->PlaceAt(hxVec3(50, 0, 0));
    badge->SubmitVisuals();
    EXPECT_EQ(world.updated, updates);
    // Shown again, so that the next refusal can only come from the master's missing handle.
    master->SetFlag(EF_HIDDEN, false);
    // A master with a model that is not in the render world freezes the whole frame.
    master->renderEntity.model = &models.Define("models/crate.mesh");
    master->modelDefHandle = -1;
    badge->FrameUpdate();
    EXPECT_EQ(world.updated, updates);
    // Any value but -1 will do: only the master's handle is looked at, and 3 is not a record made
    // for it.
    master->modelDefHandle = 3;
    badge->FrameUpdate();
    EXPECT_EQ(world.updated, updates + 1);
    // The badge lands exactly on the master's new origin, so the bind leaves it no offset, and the
    // move made while hidden shows only now.
    EXPECT_EQ(world.live.at(badge->modelDefHandle).origin, hxVec3(50, 0, 0));
    // Both fields were set by hand, so they are put back before the fixture destroys the master.
    master->renderEntity.model = nullptr;
    master->modelDefHandle = -1;
}

TEST_F(ClientModelTest, TheCallbackRefusesAnEmptySlotAndAnythingButAClientModelAndIdlesWhileSkipping) {
    DefineHead();
    wzAnimatedClientEntity* head = Animated({{"model", "head"}});
    head->animator.CycleAnim(0, head->animator.FindAnim("talk"), gameLocal.gameTime, 0);
    // A copy, so that the number can be spoiled while the head's own record stays usable for the
    // checks further down.
    hxRenderEntityParms orphan = head->renderEntity;
    orphan.entityNum = 4000;
    EXPECT_THROW(wzClientModel::ModelCallback(&orphan, nullptr), hxException);
    EXPECT_NE(TestCommon().errors.back().find("callback with NULL client entity '4000'"), std::string::npos);
    orphan.entityNum = -5;
    EXPECT_THROW(wzClientModel::ModelCallback(&orphan, nullptr), hxException);
    // With the editor active the same bad number is no error: the callback just reports that
    // nothing was built.
    TestCommon().editorActive = true;
    EXPECT_FALSE(wzClientModel::ModelCallback(&orphan, nullptr));
    TestCommon().editorActive = false;

    gameLocal.inCinematic = true;
    gameLocal.skipCinematic = true;
    head->animator.MarkJointsDirty();
    EXPECT_FALSE(wzClientModel::ModelCallback(&head->renderEntity, nullptr));
    gameLocal.skipCinematic = false;
    // Marked again so that the result does not depend on whether the skipped call kept or consumed
    // the earlier mark. inCinematic is still true, so it is skipping, not the cinematic itself,
    // that idles the callback.
    head->animator.MarkJointsDirty();
    EXPECT_TRUE(wzClientModel::ModelCallback(&head->renderEntity, nullptr));
    gameLocal.inCinematic = false;
}

TEST_F(ClientModelTest, OverlaysNeedACachedModelInTheWorldAndTurnByARandomAngle) {
    DefineHead();
    wzClientModel* still = Model({{"model", "models/crate.mesh"}});
    // Presented first, so that being absent from the render world cannot be the reason its overlay
    // is refused.
    still->FrameUpdate();
    still->ProjectOverlay(hxVec3(0, 0, 0), hxVec3(0, 0, -1), 8.0f, "decals/burn");
    wzAnimatedClientEntity* head = Animated({{"model", "head"}, {"origin", "0 0 32"}});
    // The opposite case: a cached mesh, but no frame has run, so there is no handle to project
    // onto.
    wzClientModel* unshown = Model({{"model", "models/head.md5mesh"}});
    unshown->ProjectOverlay(hxVec3(0, 0, 0), hxVec3(0, 0, -1), 8.0f, "decals/burn");
    head->ProjectOverlay(hxVec3(0, 0, 40), hxVec3(1, 0, 0), 8.0f, "decals/burn");
    EXPECT_EQ(world.overlays.size(), 1u);
    // A size of zero is refused. The planes scale by one over the size, so it could give no usable
    // mapping.
    head->ProjectOverlay(hxVec3(0, 0, 40), hxVec3(1, 0, 0), 0.0f, "decals/burn");
    head->ProjectOverlay(hxVec3(0, 0, 40), hxVec3(1, 0, 0), 8.0f, "decals/burn");
    ASSERT_EQ(world.overlays.size(), 2u);
    for (const ClientWorld::Overlay& overlay : world.overlays) {
        EXPECT_EQ(overlay.handle, head->modelDefHandle);
        EXPECT_STREQ(overlay.material->GetName(), "decals/burn");
        // The hit point maps to the overlay's centre; the axes lie across the direction and one
        // overlay spans its size.
        const hxVec3 local(0, 0, 8);
        // The head stands at z = 32 and the hit is at z = 40, hence 8 in model space. Distance 0.5
        // is the middle of a 0 to 1 texture range, a zero x part keeps the plane across the (1, 0,
        // 0) direction, and a normal of length 1/8 makes 8 units span one whole overlay.
        for (const hxPlane& plane : overlay.planes) {
            EXPECT_NEAR(plane.Distance(local), 0.5f, 1e-5f);
            EXPECT_NEAR(plane.a, 0.0f, 1e-6f);
            EXPECT_NEAR(plane.Normal().Length(), 1.0f / 8.0f, 1e-5f);
        }
    }
    // Both hits had identical arguments, so only the random turn can make the planes differ.
    EXPECT_NE(world.overlays[0].planes[0].Normal(), world.overlays[1].planes[0].Normal());
}

TEST_F(ClientModelTest, ARestoreBringsBackOnlyAModelThatWasInTheRenderWorld) {
    DefineHead();
    wzAnimatedClientEntity* shown = Animated({{"model", "head"}, {"classname", "head_def"}});
    wzClientModel* hidden = Model({{"model", "models/crate.mesh"}});
    // The head got its handle during spawn, while the crate was never presented and still has -1,
    // which covers both outcomes.
    for (wzClientModel* saved : {static_cast<wzClientModel*>(shown), hidden}) {
        const bool wasShown = saved->modelDefHandle != -1;
        const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { saved->Save(&save); });
        hxFile_Memory file("save");
        file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        hxRestoreGame restore(&file);
        // Constructed but never spawned, so its animator has no model definition and any callback
        // or joints could only have leaked in from the save.
        wzAnimatedClientEntity restored;
        const int before = world.created;
        restored.Restore(&restore);
        ASSERT_FALSE(restore.Failed());
        EXPECT_EQ(restored.modelDefHandle != -1, wasShown);
        EXPECT_EQ(world.created, before + (wasShown ? 1 : 0));
        EXPECT_EQ(restored.classname, saved->classname);
        EXPECT_EQ(restored.renderEntity.model, saved->renderEntity.model);
        // Nothing of the animator is saved: without a model it gives no callback or joints.
        EXPECT_EQ(restored.animator.ModelDef(), nullptr);
        EXPECT_EQ(restored.renderEntity.callback, nullptr);
        EXPECT_EQ(restored.renderEntity.joints, nullptr);
        EXPECT_EQ(restored.renderEntity.numJoints, 0);
        // Gives the record back before the local entity goes out of scope at the end of this pass.
        restored.FreeRenderHandles();
    }
    // The animated level saves nothing of its own.
    EXPECT_EQ(wzAnimatedClientEntity::Type.save, wzClientModel::Type.save);
    EXPECT_EQ(wzAnimatedClientEntity::Type.restore, wzClientModel::Type.restore);
}

TEST_F(ClientModelTest, ARestoredModelTakesItsCallbackAndJointsFromItsOwnAnimator) {
    DefineHead();
    wzAnimatedClientEntity* shown = Animated({{"model", "head"}});
    ASSERT_EQ(shown->renderEntity.callback, &wzClientModel::ModelCallback);
    const std::vector<uint8_t> bytes = Saved([&](hxSaveGame& save) { shown->Save(&save); });
    wzAnimatedClientEntity* target = Animated({{"model", "head"}});
    // The handle, callback and joints are wiped so that the values checked below can only have
    // been set by Restore.
    target->FreeRenderHandles();
    target->renderEntity.callback = nullptr;
    target->renderEntity.joints = nullptr;
    target->renderEntity.numJoints = 0;
    hxFile_Memory file("save");
    file.SetData(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    hxRestoreGame restore(&file);
    target->Restore(&restore);
    ASSERT_FALSE(restore.Failed());
    EXPECT_EQ(target->renderEntity.callback, &wzClientModel::ModelCallback);
    EXPECT_EQ(target->renderEntity.numJoints, 2);
    hxJointMat* joints = nullptr;
    int count = 0;
    target->animator.JointFrame(count, joints);
    // The joints must be the target's own array. The saved entity has another, and a pointer to
    // that would dangle once that entity is gone.
    EXPECT_EQ(target->renderEntity.joints, joints);
    ASSERT_NE(target->modelDefHandle, -1);
    // The record in the world has the callback too, so Restore fills in these fields before it
    // creates the entity there.
    EXPECT_EQ(world.live.at(target->modelDefHandle).callback, &wzClientModel::ModelCallback);
    EXPECT_EQ(world.live.at(target->modelDefHandle).numJoints, 2);
}

TEST_F(ClientModelTest, AStillModelRunsItsFrameCommandsButIsNotPlacedAgainInThatStep) {
    DefineHead();
    wzAnimatedClientEntity* head = Animated({{"model", "head"}});
    ASSERT_NE(head->modelDefHandle, -1);
    gameLocal.previousTime = 1000;
    gameLocal.gameTime = 1016;
    head->worldOrigin = hxVec3(0, 0, 64);
    // The anim plays out 41 ms after it starts.
    head->animator.PlayAnim(0, head->animator.FindAnim("talk"), 1000, 0);
    int updates = world.updated;
    // This step runs from 1000 to 1016, only 16 of the anim's 41 ms, so the pose is still moving
    // and the step itself submits the new origin.
    head->StepAnimation();
    EXPECT_EQ(world.updated, updates + 1);
    EXPECT_EQ(world.live.at(head->modelDefHandle).origin, hxVec3(0, 0, 64));
    EXPECT_FALSE(head->animator.StopBuildPending());

    // Nothing can have moved: the commands run and find the anim over, the placement waits for
    // the frame's presenting.
    gameLocal.previousTime = 1016;
    gameLocal.gameTime = 2000;
    EXPECT_FALSE(head->animator.FrameHasChanged(gameLocal.gameTime));
    updates = world.updated;
    // Moved so that a placement made by the step would show; the count must stay put until
    // FrameUpdate sends this origin.
    head->worldOrigin = hxVec3(0, 0, 96);
    head->StepAnimation();
    EXPECT_TRUE(head->animator.StopBuildPending());
    EXPECT_EQ(world.updated, updates);
    head->FrameUpdate();
    EXPECT_EQ(world.live.at(head->modelDefHandle).origin, hxVec3(0, 0, 96));

    // Without a model the step does nothing at all.
    wzAnimatedClientEntity* empty = Animated();
    empty->StepAnimation();
    EXPECT_FALSE(empty->animator.StopBuildPending());
}
