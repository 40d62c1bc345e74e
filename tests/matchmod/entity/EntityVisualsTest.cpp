// The entity's render entity in the render world: the refresh, when the record is handed over
// and withdrawn, the model, skin, colour and shader-parm setters, hiding, surfaces and the model
// callback.
#include "matchmod/actor/Actor.h"
#include "matchmod/mapents/Misc.h"
#include "matchmod/physics/Physics_Actor.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"
#include "tests/matchmod/entity/EntityFixture.h"
#include "tests/support/EngineRecorders.h"
#include "tests/support/RenderDecls.h"

#include <string>

namespace {

// Counts the refreshes it goes through: each one re-hooks the model callback.
class RefreshCounter : public hxEntity {
    HX_CLASS_PROTOTYPE(RefreshCounter)

public:
    void Spawn() {}
    // The base version is not called, so a refresh of this class raises the counter and installs
    // no callback. Tests compare the counter before and after a call, because spawning may already
    // have raised it.
    void HookModelCallback() override { hooks++; }
    int hooks = 0;
};

HX_CLASS_DECLARATION(hxEntity, RefreshCounter)

// Actor physics whose master turned by a yaw the test gives.
class TurnedPhysics : public hxPhysics_Actor {
public:
    // Gives the tests write access to the inherited yaw, so a turning master can be imitated
    // without moving one.
    void SetMasterDeltaYaw(float yaw) { masterDeltaYaw = yaw; }
};

class Rider : public hxActor {
    HX_CLASS_PROTOTYPE(Rider)

public:
    // The physics is a member of the rider and is told its owner before it is installed, so the
    // entity does not run on a physics that has no owner yet.
    void Spawn() {
        riderPhysics.SetOwnerEntity(this);
        InstallPhysics(&riderPhysics);
    }
    TurnedPhysics riderPhysics;
};

HX_CLASS_DECLARATION(hxActor, Rider)

class EntityVisualsTest : public EntityFixture {
protected:
    // Puts the test's model manager and render world in place of the globals. Both frame flags
    // start true, the state in which SubmitVisuals updates a definition that already exists; the
    // prediction test turns them off one at a time.
    void SetUp() override {
        EntityFixture::SetUp();
        savedModels = renderModelManager;
        renderModelManager = &models;
        gameLocal.renderWorld = &world;
        gameLocal.newFrame = true;
        gameLocal.isLastFrame = true;
        models.Define("models/box.mesh").AddBox(hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 16)), nullptr);
    }
    // Undoes SetUp in reverse. The globals must stop pointing at the fixture's members before
    // those are destroyed, and the tests delete their entities in their own bodies, while the
    // world and the models are still installed.
    void TearDown() override {
        gameLocal.renderWorld = nullptr;
        renderModelManager = savedModels;
        EntityFixture::TearDown();
    }
    // An entity with a model that has been handed to the render world and thinks no more.
    hxEntity* Shown(std::initializer_list<std::pair<const char*, const char*>> pairs = {{"model", "models/box.mesh"}}) {
        hxEntity* entity = Thing(pairs);
        // The submit creates the definition and clears the think flags, so a flag seen later in a
        // test comes from the call under test and not from spawning.
        entity->SubmitVisuals();
        return entity;
    }

    // Members are destroyed in reverse order of declaration, so the world goes before the models
    // that its definitions may refer to.
    hxTestModelManager models;
    hxRenderWorldLocal world;

private:
    hxRenderModelManager* savedModels = nullptr;
};

TEST_F(EntityVisualsTest, ShaderParmIndicesOutsideTheTwelveWarnAndChangeNothing) {
    hxEntity* entity = Shown();
    // Without this starting point the check for "no refresh" in the loop would prove nothing.
    ASSERT_EQ(entity->thinkFlags, 0u);
    for (int index : {12, -1, 1000}) {
        // Cleared on each pass, so the count of one warning belongs to the index being tried.
        TestCommon().Clear();
        entity->AssignShaderParm(index, 9.0f);
        ASSERT_EQ(TestCommon().warnings.size(), 1u) << index;
        EXPECT_NE(TestCommon().warnings[0].find("shader parm index (" + std::to_string(index) + ") out of range"),
                  std::string::npos);
        EXPECT_EQ(entity->thinkFlags, 0u) << "no refresh for " << index;
    }
    // Has to run before the valid write below, which puts the same 9 into slot 11.
    for (float parm : entity->renderEntity.shaderParms) EXPECT_NE(parm, 9.0f);
    // Index 11 is the last valid one, next to the refused 12. It stores the value and asks for a
    // visual update.
    entity->AssignShaderParm(11, 9.0f);
    EXPECT_EQ(entity->renderEntity.shaderParms[11], 9.0f);
    EXPECT_EQ(entity->thinkFlags, TH_UPDATEVISUALS);
    delete entity;
}

TEST_F(EntityVisualsTest, HidingTwiceFreesOnceAndShowingCreatesAtTheNextSubmit) {
    hxEntity* entity = Shown();
    const int first = entity->modelDefHandle;
    // A handle of -1 means that the render world holds no definition for the entity, so the test
    // needs a real one to begin with.
    ASSERT_NE(first, -1);
    entity->Conceal();
    EXPECT_EQ(entity->modelDefHandle, -1);
    EXPECT_EQ(world.NumEntityDefs(), 0);
    EXPECT_TRUE(entity->IsConcealed());
    // The handle is already -1 here, so a second free would have nothing valid to name; the
    // world's count has to stay at 0.
    entity->Conceal();
    EXPECT_EQ(world.NumEntityDefs(), 0);
    // It still thinks once more while hidden, but shows nothing.
    entity->SubmitVisuals();
    EXPECT_EQ(entity->modelDefHandle, -1);
    // Showing again lifts the hidden state and leaves the handle at -1; the definition comes from
    // the submit that follows.
    entity->Reveal();
    EXPECT_EQ(entity->modelDefHandle, -1);   // not before the submit
    entity->SubmitVisuals();
    EXPECT_NE(entity->modelDefHandle, -1);
    EXPECT_EQ(world.NumEntityDefs(), 1);
    delete entity;
}

TEST_F(EntityVisualsTest, AModelSetWhileHiddenWaitsForShow) {
    hxEntity* entity = Shown({});
    entity->Conceal();
    // Uses up the refresh that hiding asked for, so the update flag checked below can be credited
    // to AssignModel.
    entity->SubmitVisuals();
    entity->AssignModel("models/box.mesh");
    // The model and its bounds go into the entity's own record at once, even while it is hidden.
    // What waits is the handover to the world.
    EXPECT_EQ(entity->renderEntity.model, models.LookupModelNoDefault("models/box.mesh"));
    EXPECT_EQ(entity->renderEntity.bounds, hxBounds(hxVec3(-4, -4, 0), hxVec3(4, 4, 16)));
    EXPECT_TRUE(entity->thinkFlags & TH_UPDATEVISUALS);
    entity->SubmitVisuals();
    EXPECT_EQ(world.NumEntityDefs(), 0);
    entity->Reveal();
    entity->SubmitVisuals();
    EXPECT_EQ(world.NumEntityDefs(), 1);
    delete entity;
}

TEST_F(EntityVisualsTest, AssigningAModelResetsItAndDropsCallbackAndJoints) {
    hxEntity* entity = Shown();
    hxTestRenderModel& box = models.Define("models/box.mesh");
    // The resets are compared as a difference, since spawning with the same model may have counted
    // some already.
    const int resets = box.resets;
    // A callback and a joint count are planted by hand, because an entity without an animator
    // would have neither and their removal could not be seen.
    entity->renderEntity.callback = &hxEntity::ModelCallback;
    entity->renderEntity.numJoints = 3;
    const int before = entity->modelDefHandle;
    ASSERT_NE(before, -1);
    // The name is the one the entity already has: an equal name does not cut the assignment short,
    // and the reset and the cleanup still happen.
    entity->AssignModel("models/box.mesh");
    EXPECT_EQ(box.resets, resets + 1);
    EXPECT_EQ(entity->renderEntity.callback, nullptr);
    EXPECT_EQ(entity->renderEntity.joints, nullptr);
    EXPECT_EQ(entity->renderEntity.numJoints, 0);
    EXPECT_EQ(entity->modelDefHandle, -1);   // the old definition went first
    EXPECT_EQ(world.NumEntityDefs(), 0);
    // No model: zero bounds.
    entity->AssignModel("");
    EXPECT_EQ(entity->renderEntity.model, nullptr);
    EXPECT_EQ(entity->renderEntity.bounds, hxBounds::ZERO);
    delete entity;
}

TEST_F(EntityVisualsTest, ColourAndSkinSettersRefresh) {
    RefreshCounter* entity = Spawn<RefreshCounter>();
    ASSERT_NE(entity, nullptr);
    // The vec3 form calls the three-float form, which refreshes, and refreshes again.
    int hooks = entity->hooks;
    entity->AssignColorVec3(hxVec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(entity->hooks, hooks + 2);
    EXPECT_EQ(entity->ColorVec3(), hxVec3(0.1f, 0.2f, 0.3f));
    hooks = entity->hooks;
    entity->AssignColorVec4(hxVec4(1, 0.5f, 0.25f, 0.125f));
    EXPECT_EQ(entity->hooks, hooks + 1);
    EXPECT_EQ(entity->ColorVec4(), hxVec4(1, 0.5f, 0.25f, 0.125f));

    hxRenderDeclManager decls2;
    const hxDeclSkin* skin = decls2.FindSkin("skins/red", true);
    hooks = entity->hooks;
    entity->AssignSkin(skin);
    EXPECT_EQ(entity->SkinOf(), skin);
    EXPECT_EQ(entity->hooks, hooks + 1);
    // A null skin is a valid argument and takes the override away. It also drops the pointer into
    // decls2, which is local to this test.
    entity->AssignSkin(nullptr);
    EXPECT_EQ(entity->SkinOf(), nullptr);
    delete entity;
}

TEST_F(EntityVisualsTest, SurfacesHideAndShowByMaterialName) {
    hxRenderDeclManager decls2;
    hxTestRenderModel& panel = models.Define("models/panel.mesh");
    const hxMaterial* glass = decls2.FindMaterial("glass", true);
    const hxMaterial* frame = decls2.FindMaterial("frame", true);
    // The surfaces are numbered in the order they are added: 0 glass, 1 frame, 2 glass. Each has
    // the mask bit of its number.
    for (const hxMaterial* m : {glass, frame, glass}) panel.AddBox(hxBounds(hxVec3(0, 0, 0), hxVec3(1, 1, 1)), m);
    hxEntity* entity = Shown({{"model", "models/panel.mesh"}});
    entity->HideSurfaceNamed("glass");
    // One name hides all the surfaces that use the material: glass sits on 0 and 2, which gives 1
    // + 4, or 0b101.
    EXPECT_EQ(entity->renderEntity.hideSurfaceMask, 0b101u);
    EXPECT_EQ(entity->thinkFlags, 0u);   // no refresh: the next update carries it
    entity->HideSurfaceNamed("");
    entity->HideSurfaceNamed("frame");
    EXPECT_EQ(entity->renderEntity.hideSurfaceMask, 0b111u);
    // Clears bits 0 and 2 and leaves the frame's bit 1 alone, so 0b111 becomes 0b010.
    entity->ShowSurfaceNamed("glass");
    EXPECT_EQ(entity->renderEntity.hideSurfaceMask, 0b010u);
    delete entity;

    // Without a model nothing changes.
    hxEntity* bare = Shown({});
    bare->HideSurfaceNamed("glass");
    EXPECT_EQ(bare->renderEntity.hideSurfaceMask, 0u);
    delete bare;
}

TEST_F(EntityVisualsTest, PredictionFramesCreateAMissingRenderEntityButWaitToUpdate) {
    // Stands for a frame that is new but not the last of its batch. A missing definition is still
    // created in it, while a change to an existing one is held back.
    gameLocal.isLastFrame = false;
    hxEntity* entity = Thing({{"model", "models/box.mesh"}});
    entity->SubmitVisuals();
    const int handle = entity->modelDefHandle;
    ASSERT_NE(handle, -1);
    // Red goes from 1 to 0, so slot 0 tells the old state from the new. The world keeps its own
    // copy of the record, which is why it can lag behind the entity's.
    entity->AssignColorRGB(0, 1, 0);
    entity->SubmitVisuals();
    EXPECT_EQ(world.GetRenderEntity(handle)->shaderParms[0], 1.0f);   // not yet
    // The flag has to survive the held submit; if it were cleared, the last frame would have no
    // reason to send the change.
    EXPECT_TRUE(entity->thinkFlags & TH_UPDATEVISUALS);
    gameLocal.isLastFrame = true;
    entity->SubmitVisuals();
    EXPECT_EQ(world.GetRenderEntity(handle)->shaderParms[0], 0.0f);
    EXPECT_EQ(entity->thinkFlags, 0u);
    // A frame run again for prediction presents nothing.
    entity->AssignColorRGB(0.5f, 1, 0);
    // isLastFrame is still true here, so newFrame alone stops the submit: slot 0 in the world
    // stays 0 and does not become 0.5.
    gameLocal.newFrame = false;
    entity->SubmitVisuals();
    EXPECT_EQ(world.GetRenderEntity(handle)->shaderParms[0], 0.0f);
    delete entity;
}

TEST_F(EntityVisualsTest, TheModelRefreshLeavesTheSoundEmitterWhereItWas) {
    hxRecordingSoundSystem sound;
    hxSoundSystem* savedSound = soundSystem;
    soundSystem = &sound;
    hxEntity* entity = Thing({{"origin", "1 2 3"}});
    hxSoundShader hum;
    ASSERT_TRUE(entity->StartSoundShaderOnChannel(&hum, 1, 0, false, nullptr));
    hxSoundEmitter* emitter = soundSystem->EmitterForIndex(1, entity->refSound.emitterHandle);
    ASSERT_NE(emitter, nullptr);
    // Moves the physics without a refresh, so the emitter still holds the spawn origin 1 2 3 and
    // the two refresh calls below can be told apart.
    entity->physics->PlaceOrigin(hxVec3(50, 0, 0), -1);
    entity->RefreshModel();
    EXPECT_EQ(static_cast<hxRecordingSoundEmitter*>(emitter)->origin, hxVec3(1, 2, 3));
    // The count goes back to -1, so areas found for the old place are not kept after the move.
    EXPECT_EQ(entity->numPVSAreas, -1);
    EXPECT_TRUE(entity->thinkFlags & TH_UPDATEVISUALS);
    entity->RefreshVisualsAndSound();
    EXPECT_EQ(static_cast<hxRecordingSoundEmitter*>(emitter)->origin, hxVec3(50, 0, 0));
    // The entity goes while the recording system is still installed, since its emitter belongs to
    // that system and not to the saved one.
    delete entity;
    soundSystem = savedSound;
}

TEST_F(EntityVisualsTest, ABoundActorSyncedFromPhysicsTurnsWithItsMaster) {
    hxEntity* master = Thing({{"name", "cart"}});
    Rider* rider = Spawn<Rider>({{"name", "rider"}});
    ASSERT_NE(rider, nullptr);
    rider->riderPhysics.SetMasterDeltaYaw(30.0f);
    // Unbound: no turn, but the refresh.
    rider->SubmitVisuals();
    rider->SyncFromPhysics(false);
    EXPECT_EQ(rider->ViewAngleDelta().yaw, 0.0f);
    EXPECT_TRUE(rider->thinkFlags & TH_UPDATEVISUALS);
    // Binding is what makes the yaw count: the same call that left the view at 0 now adds the
    // master's 30 degrees.
    rider->AttachTo(master, true);
    rider->SyncFromPhysics(false);
    EXPECT_EQ(rider->ViewAngleDelta().yaw, 30.0f);
    // The argument true takes the turn back, as after a blocked move: 0 + 30 - 30 = 0.
    rider->SyncFromPhysics(true);
    EXPECT_EQ(rider->ViewAngleDelta().yaw, 0.0f);
    delete rider;
    delete master;
}

TEST_F(EntityVisualsTest, TheModelCallbackFindsItsEntityByNumber) {
    hxEntity* entity = Thing({{"model", "models/box.mesh"}});
    // No animator: nothing to rebuild.
    EXPECT_FALSE(hxEntity::ModelCallback(&entity->renderEntity, nullptr));
    hxRenderEntityParms orphan = entity->renderEntity;
    // The copy differs from the real record in its number alone, and no entity in this test has
    // number 700, so the lookup by number has to fail.
    orphan.entityNum = 700;
    TestCommon().Clear();
    EXPECT_THROW(hxEntity::ModelCallback(&orphan, nullptr), hxException);
    EXPECT_STREQ(TestCommon().LastErrorText(), "hxEntity::ModelCallback: callback with NULL game entity '700'");
    // Where errors do not end the map (an editor runs) the answer is false.
    TestCommon().editorActive = true;
    EXPECT_FALSE(hxEntity::ModelCallback(&orphan, nullptr));
    // TestCommon is shared between tests, so the editor state must not outlast this one.
    TestCommon().editorActive = false;
    delete entity;
}

}  // namespace
